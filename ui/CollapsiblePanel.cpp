/*
 * A panel whose bold header button shows and hides the content widget below it. The header is
 * checkable and starts checked, so the panel opens expanded. Its toggled signal calls setExpanded,
 * which also serves callers setting the state directly.
 */
#include "ui/CollapsiblePanel.h"

#include <QToolButton>
#include <QVBoxLayout>

CollapsiblePanel::CollapsiblePanel(QWidget *parent)
    : QWidget(parent)
    , m_header(new QToolButton(this))
    , m_content(new QWidget(this))
{
    m_header->setObjectName(QStringLiteral("PanelHeader"));
    m_header->setCheckable(true);
    m_header->setChecked(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::DownArrow);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setStyleSheet(QStringLiteral(
        "QToolButton#PanelHeader { text-align: left; font-weight: bold; padding: 4px; color: #4d4a3e;"
        "  border: 1px solid #c9c5b2; border-radius: 3px; background: #ebe8d9; }"
        "QToolButton#PanelHeader:hover { border-color: #ff8000; }"));
    m_content->setObjectName(QStringLiteral("PanelContent"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_header);
    layout->addWidget(m_content);

    connect(m_header, &QToolButton::toggled, this, &CollapsiblePanel::setExpanded);
}

void CollapsiblePanel::setTitle(const QString &title)
{
    m_header->setText(title);
}

QString CollapsiblePanel::title() const
{
    return m_header->text();
}

// setChecked emits toggled only on a change, so calling this from the header's own toggled signal
// does not loop. The arrow points down when open and right when closed.
void CollapsiblePanel::setExpanded(bool expanded)
{
    m_header->setChecked(expanded);
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}
