#include "ui/RuleGridWidget.h"

#include "ui/RuleGridDelegate.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QShowEvent>

namespace {

// The numbering column has a fixed width: its size hint needs no measuring of
// hundreds of row numbers, which would slow every table window's creation.
class NumberHeader : public QHeaderView
{
public:
    explicit NumberHeader(QWidget *parent)
        : QHeaderView(Qt::Vertical, parent)
    {
    }

    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize() * count()}; }
};

} // namespace

RuleGridWidget::RuleGridWidget(RuleTable::Variant variant, int dataRows, int numberWidth,
                               const QList<RuleColumn> &columns, QWidget *parent)
    : QTableView(parent)
    , m_model(new RuleGridModel(variant, dataRows, columns, this))
    , m_delegate(new RuleGridDelegate(m_model, this))
{
    setVerticalHeader(new NumberHeader(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);

    // Fixed heights: no per-row measuring on 512 rows.
    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(DefaultRowHeight);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setSectionsClickable(false);
    rows->setFixedWidth(numberWidth);
    setModel(m_model); // after the headers are set up, so no section is measured twice
    setItemDelegate(m_delegate);

    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(1);
    for (int c = 1; c < m_model->table().columnCount(); ++c)
        setColumnWidth(c - 1, m_model->column(c).width);

    // Header double clicks go to cellDoubleClicked only; the header's own
    // resize on a section edge would bypass the window's setting.
    header->viewport()->installEventFilter(this);
    rows->viewport()->installEventFilter(this);

    connect(m_delegate, &RuleGridDelegate::entryChosen, this, [this](const QModelIndex &index) {
        emit comboChanged(RuleGridModel::tableRow(index), RuleGridModel::tableColumn(index));
    });

    // The corner above the numbering column is that column's header cell.
    m_corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner) {
        m_corner->installEventFilter(this);
        const auto caption = [this] { m_corner->setText(table().header(0)); };
        connect(m_model, &QAbstractItemModel::headerDataChanged, m_corner, caption);
        caption();
    }

    setCurrentCell(1, 1);
}

void RuleGridWidget::paintCorner()
{
    QStyleOptionHeader option;
    option.initFrom(m_corner);
    option.state = QStyle::State_None;
    if (m_corner->isEnabled())
        option.state |= QStyle::State_Enabled;
    if (m_corner->isActiveWindow())
        option.state |= QStyle::State_Active;
    if (m_corner->isDown())
        option.state |= QStyle::State_Sunken;
    option.rect = m_corner->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = m_corner->text();
    option.textAlignment = Qt::AlignCenter;
    QPainter painter(m_corner);
    m_corner->style()->drawControl(QStyle::CE_Header, &option, &painter, m_corner);
}

int RuleGridWidget::currentRow() const
{
    return RuleGridModel::tableRow(currentIndex());
}

int RuleGridWidget::currentColumn() const
{
    return RuleGridModel::tableColumn(currentIndex());
}

void RuleGridWidget::setCurrentCell(int row, int column)
{
    const QModelIndex cell = m_model->cellIndex(row, column);
    if (cell.isValid())
        setCurrentIndex(cell);
}

int RuleGridWidget::gridColumnWidth(int column) const
{
    return column == 0 ? verticalHeader()->width() : columnWidth(column - 1);
}

void RuleGridWidget::setGridColumnWidth(int column, int width)
{
    if (column == 0)
        verticalHeader()->setFixedWidth(width);
    else if (column > 0 && column < table().columnCount())
        setColumnWidth(column - 1, width);
}

void RuleGridWidget::showEvent(QShowEvent *event)
{
    // A window restored from the task bar is not a new showing.
    if (!event->spontaneous())
        m_doCopy = false;
    QTableView::showEvent(event);
}

void RuleGridWidget::keyPressEvent(QKeyEvent *event)
{
    // An Enter that an editor lets through reaches the grid before the editor
    // has committed; closeEditor passes it on once the edit is over.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() == QAbstractItemView::EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (m_keyPress && m_keyPress(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RuleGridWidget::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter in an editor ends the edit with SubmitModelCache; the window's key
    // handler then sees that Enter as if typed on the grid.
    if (hint == QAbstractItemDelegate::SubmitModelCache && m_keyPress) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        m_keyPress(&enter);
    }
}

void RuleGridWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (cell.isValid())
        emit cellDoubleClicked(RuleGridModel::tableRow(cell), RuleGridModel::tableColumn(cell));
}

bool RuleGridWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        if (watched == horizontalHeader()->viewport()) {
            const int section = horizontalHeader()->logicalIndexAt(pos);
            if (section >= 0)
                emit cellDoubleClicked(0, section + 1);
            return true;
        }
        if (watched == verticalHeader()->viewport()) {
            const int section = verticalHeader()->logicalIndexAt(pos);
            if (section >= 0)
                emit cellDoubleClicked(section + 1, 0);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}
