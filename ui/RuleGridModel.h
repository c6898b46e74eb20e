#pragma once
// The item model over a rule table. Model row i and column j show table cell
// (i + 1, j + 1): the table's row 0 is the horizontal header and its column 0
// the vertical header, so neither can be edited, while the row operations keep
// counting rows and columns as the table does.
//
// Checkbox columns answer Qt::CheckStateRole; list columns carry the shared
// list model of their entries, so one list of 2001 entries exists once however
// many columns and rows use it.

#include "common/RuleTable.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <functional>

class QStringListModel;

// How a data column looks and is edited.
struct RuleColumn
{
    ColumnKind kind = ColumnKind::Text;
    int width = 64;
    QColor tint = Qt::white;
    QStringList entries; // the fixed entries of a list column
};

class RuleGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // A table of `dataRows` rules; columns[k] describes data column k + 1.
    RuleGridModel(RuleTable::Variant variant, int dataRows, const QList<RuleColumn> &columns,
                  QObject *parent = nullptr);
    ~RuleGridModel() override;

    const RuleTable &table() const { return m_table; }
    const RuleColumn &column(int tableColumn) const;

    // The model index of table cell (row, column); invalid for row 0 or column 0.
    QModelIndex cellIndex(int row, int column) const;
    static int tableRow(const QModelIndex &index) { return index.isValid() ? index.row() + 1 : 0; }
    static int tableColumn(const QModelIndex &index) { return index.isValid() ? index.column() + 1 : 0; }

    // The shared entries of a list column, or nullptr for other columns.
    QStringListModel *listModel(int tableColumn) const;

    // Cell edits that repaint the cell.
    void setText(int row, int column, const QString &text);
    void setChecked(int row, int column, bool checked);
    void setReadOnly(int row, int column, bool readOnly);

    // Header texts of columns 0 .. C-1 and hints of columns 1 .. C-1 (hints[k]
    // for column k + 1, shown over the header cell).
    void setHeaders(const QStringList &headers);
    void setHints(const QStringList &hints);
    QString hint(int tableColumn) const;

    // Runs `change` on the table and repaints rows first .. last (all rows and
    // the headers when no range is given). The table's shape must stay.
    void editRows(int first, int last, const std::function<void(RuleTable &)> &change);
    void editTable(const std::function<void(RuleTable &)> &change);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A cell changed through setData, the way the grid's editors and check
    // boxes change it; edits made through the table functions do not say so.
    void cellEdited(int row, int column);

private:
    void rowsChanged(int first, int last);

    RuleTable m_table;
    QList<RuleColumn> m_columns;            // per table column, column 0 included
    QList<QStringListModel *> m_listModels; // per table column; shared between equal lists
    QStringList m_hints;                    // per table column
};
