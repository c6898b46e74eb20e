#pragma once
// A panel with a clickable header that shows or hides its content, for the
// scrolling panel stacks of the editor windows.

#include <QWidget>

class QToolButton;

class CollapsiblePanel : public QWidget
{
    Q_OBJECT
public:
    explicit CollapsiblePanel(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QWidget *content() const { return m_content; }
    QToolButton *header() const { return m_header; }

    void setExpanded(bool expanded);

private:
    QToolButton *m_header;
    QWidget *m_content;
};
