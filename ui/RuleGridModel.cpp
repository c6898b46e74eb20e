/*
 * Builds the item model over a RuleTable and keeps, per table column, a description, a shared list
 * model and a hint, each with a leading entry for column 0. Table and model coordinates differ by
 * one: cellIndex maps table (row, column) to model (row - 1, column - 1), and tableRow/tableColumn
 * map back. The table setters emit dataChanged for one cell, or for a clipped row range through
 * rowsChanged, and only setData also emits cellEdited. data, flags and setData check whether the
 * column is a checkbox column to choose between text and check state.
 */
#include "ui/RuleGridModel.h"

#include <QBrush>
#include <QStringListModel>

namespace {

// kinds[k] is the kind of columns[k], in the same order the caller gave the columns.
QList<ColumnKind> kindsOf(const QList<RuleColumn> &columns)
{
    QList<ColumnKind> kinds;
    kinds.reserve(columns.size());
    for (const RuleColumn &column : columns)
        kinds.append(column.kind);
    return kinds;
}

} // namespace

RuleGridModel::RuleGridModel(RuleTable::Variant variant, int dataRows, const QList<RuleColumn> &columns,
                             QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(variant, dataRows, kindsOf(columns))
{
    // A default RuleColumn at index 0 lets m_columns be indexed by table column, so columns[k]
    // lands at index k + 1.
    m_columns.append(RuleColumn{});
    m_columns.append(columns);
    // Columns that are not lists keep nullptr here, which is what listModel returns for them.
    m_listModels.fill(nullptr, m_columns.size());
    m_hints.resize(m_columns.size());

    // Equal lists share one model, so the eight byte columns of a table hold
    // one list of 2001 entries, not eight.
    QList<QStringListModel *> distinct;
    // Each list column is compared with the lists made so far; with eight equal byte columns, the
    // first creates a model and the other seven find it.
    for (int c = 1; c < m_columns.size(); ++c) {
        if (m_columns[c].kind != ColumnKind::List)
            continue;
        for (QStringListModel *list : std::as_const(distinct)) {
            if (list->stringList() == m_columns[c].entries) {
                m_listModels[c] = list;
                // Copying the model's QStringList shares its implicitly shared data, so the column
                // holds no second copy of the entries.
                m_columns[c].entries = list->stringList(); // share the data as well
                break;
            }
        }
        if (!m_listModels[c]) {
            // Parented to this model, so it is deleted with it.
            m_listModels[c] = new QStringListModel(m_columns[c].entries, this);
            distinct.append(m_listModels[c]);
        }
    }
}

RuleGridModel::~RuleGridModel() = default;

const RuleColumn &RuleGridModel::column(int tableColumn) const
{
    // Out-of-range columns get a static default description instead of an out-of-bounds access.
    static const RuleColumn none;
    return tableColumn >= 0 && tableColumn < m_columns.size() ? m_columns[tableColumn] : none;
}

QModelIndex RuleGridModel::cellIndex(int row, int column) const
{
    // Table (1, 1) maps to model (0, 0); header cells give an invalid index, so the setters below
    // emit nothing for them.
    return row >= 1 && column >= 1 ? index(row - 1, column - 1) : QModelIndex();
}

QStringListModel *RuleGridModel::listModel(int tableColumn) const
{
    return tableColumn >= 0 && tableColumn < m_listModels.size() ? m_listModels[tableColumn] : nullptr;
}

void RuleGridModel::setText(int row, int column, const QString &text)
{
    m_table.setText(row, column, text);
    const QModelIndex cell = cellIndex(row, column);
    if (cell.isValid())
        emit dataChanged(cell, cell);
}

void RuleGridModel::setChecked(int row, int column, bool checked)
{
    m_table.setChecked(row, column, checked);
    const QModelIndex cell = cellIndex(row, column);
    if (cell.isValid())
        emit dataChanged(cell, cell);
}

void RuleGridModel::setReadOnly(int row, int column, bool readOnly)
{
    m_table.setReadOnly(row, column, readOnly);
    const QModelIndex cell = cellIndex(row, column);
    if (cell.isValid())
        emit dataChanged(cell, cell);
}

void RuleGridModel::setHeaders(const QStringList &headers)
{
    m_table.setHeaders(headers);
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RuleGridModel::setHints(const QStringList &hints)
{
    // Column c takes hints[c - 1]; missing hints become empty and then show no tooltip, and
    // m_hints[0] stays empty.
    for (int c = 1; c < m_hints.size(); ++c)
        m_hints[c] = c - 1 < hints.size() ? hints[c - 1] : QString();
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString RuleGridModel::hint(int tableColumn) const
{
    return tableColumn >= 1 && tableColumn < m_hints.size() ? m_hints[tableColumn] : QString();
}

void RuleGridModel::editRows(int first, int last, const std::function<void(RuleTable &)> &change)
{
    change(m_table);
    rowsChanged(first, last);
}

void RuleGridModel::editTable(const std::function<void(RuleTable &)> &change)
{
    change(m_table);
    // Rows 1 to rowCount - 1 are all the data rows; header row 0 is repainted through
    // headerDataChanged below.
    rowsChanged(1, m_table.rowCount() - 1);
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void RuleGridModel::rowsChanged(int first, int last)
{
    // With 512 data rows, a range 0 to 600 is clipped to 1 to 512; an empty range or a table with
    // no data columns emits nothing.
    first = qMax(first, 1);
    last = qMin(last, m_table.rowCount() - 1);
    if (first > last || columnCount() == 0)
        return;
    emit dataChanged(cellIndex(first, 1), cellIndex(last, m_table.columnCount() - 1));
}

int RuleGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.dataRowCount();
}

int RuleGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.dataColumnCount();
}

QVariant RuleGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !checkIndex(index))
        return {};
    const int row = tableRow(index);
    const int column = tableColumn(index);
    // A checkbox column shows no text, but EditRole still returns the cell's text.
    const bool checkbox = m_table.kind(column) == ColumnKind::Checkbox;
    switch (role) {
    case Qt::DisplayRole:
        if (checkbox)
            return {};
        return m_table.text(row, column);
    case Qt::EditRole:
        return m_table.text(row, column);
    case Qt::CheckStateRole:
        if (checkbox)
            return m_table.isChecked(row, column) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        return QBrush(m_columns[column].tint);
    case Qt::TextAlignmentRole:
        if (checkbox)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

bool RuleGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !checkIndex(index))
        return false;
    const int row = tableRow(index);
    const int column = tableColumn(index);
    // Read-only cells refuse every role.
    if (m_table.isReadOnly(row, column))
        return false;
    const bool checkbox = m_table.kind(column) == ColumnKind::Checkbox;
    if (role == Qt::CheckStateRole && checkbox) {
        m_table.setChecked(row, column, value.toInt() == Qt::Checked);
    } else if (role == Qt::EditRole && !m_table.isCheckboxCell(row, column)) {
        m_table.setText(row, column, value.toString());
    } else {
        return false;
    }
    emit dataChanged(index, index);
    // Emitted only here, after the repaint, so the grid's own edits are told apart from
    // programmatic ones.
    emit cellEdited(row, column);
    return true;
}

Qt::ItemFlags RuleGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !checkIndex(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int row = tableRow(index);
    const int column = tableColumn(index);
    // Read-only cells stay selectable but are neither checkable nor editable.
    if (m_table.isReadOnly(row, column))
        return result;
    // Checkbox columns are toggled through the check state rather than opened in an editor.
    return result | (m_table.kind(column) == ColumnKind::Checkbox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant RuleGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        // Section 0 is table column 1; header(0) is the corner text.
        if (role == Qt::DisplayRole)
            return m_table.header(section + 1);
        if (role == Qt::ToolTipRole) {
            const QString text = hint(section + 1);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        return {};
    }
    if (section < 0 || section >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_table.text(section + 1, 0);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}
