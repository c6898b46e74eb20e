/*
 * Moves rule tables between XML documents and RuleTable grids, and builds the messages around
 * that. Loading clears the table, finds the row elements under the root or under the format's list
 * element, and fills grid rows from 1 on, attribute k going to column k + 1. Saving writes rows 1
 * up to the first row whose key column is blank. rowsLostOnSave reports filled rows below that
 * point before a save would drop them, and fillNumbers and tableGapMessage fill the texts' %d and
 * %s markers.
 */
#include "editors/TableFile.h"

#include "common/NumberText.h"
#include "editors/EditorFile.h"

#include <QCoreApplication>
#include <cstring>

namespace {

bool isElement(pugi::xml_node node)
{
    return node.type() == pugi::node_element;
}

// Searches direct children only; returns a null node when none is an element of that name.
pugi::xml_node firstElementNamed(pugi::xml_node parent, const char *name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isElement(child) && std::strcmp(child.name(), name) == 0)
            return child;
    }
    return {};
}

// Per attribute: the attribute's own text when present. Otherwise the format's missing value, but
// for an attribute with onlyIfYes set only when the text already in that column of the row is "Y",
// else an empty value. E.g. onlyIfYes 3 with column 3 reading "N" leaves the cell blank.
void fillRow(const TableFormat &format, pugi::xml_node element, int row, RuleTable &table)
{
    for (int k = 0; k < format.attributes.size(); ++k) {
        const TableAttribute &a = format.attributes[k];
        const int column = k + 1;
        QString value;
        if (const auto present = attributeText(element, a.name))
            value = *present;
        else if (a.onlyIfYes == 0 || table.text(row, a.onlyIfYes) == u"Y")
            value = a.missing;
        if (table.isCheckboxCell(row, column))
            table.setChecked(row, column, value != u"N"); // only an explicit "N" clears a box
        else
            table.setText(row, column, value);
    }
}

} // namespace

// A table of the format's shape with the defaults clearTable gives it.
RuleTable TableFormat::emptyTable() const
{
    RuleTable table(variant, rows, kinds);
    clearTable(table);
    return table;
}

// After clearData, column 1 of every data row is set checked and every data cell made editable;
// row 0 and column 0 are skipped.
void clearTable(RuleTable &table)
{
    table.clearData();
    for (int row = 1; row < table.rowCount(); ++row) {
        table.setChecked(row, 1, true);
        for (int column = 1; column < table.columnCount(); ++column)
            table.setReadOnly(row, column, false);
    }
}

// The table is cleared first, so any early return leaves it empty rather than holding an earlier
// file.
TableLoad tableFromDocument(const pugi::xml_document &doc, const TableFormat &format, RuleTable &table)
{
    clearTable(table);

    TableLoad result;
    result.file = {XmlLoadResult::Loaded, {}};
    const pugi::xml_node root = firstTopLevelNode(doc);
    if (!beginsWithRootElement(doc)) {
        // A declaration or comment first: the rows behind it are not what the
        // compiler reads either, so nothing is shown rather than a guess.
        result.problem = notRootFirstReason();
        return result;
    }
    pugi::xml_node rows = root;
    // Formats with a list name keep their rows one level down, in the first child element of that
    // name; otherwise the root's own children are the rows.
    if (format.list) {
        rows = firstElementNamed(root, format.list);
        if (!rows) {
            result.problem = QCoreApplication::translate("TableFile", "the element %1 has no element %2")
                                 .arg(QString::fromUtf8(root.name()), QString::fromUtf8(format.list));
            return result;
        }
    }
    int row = 1;
    for (pugi::xml_node element = rows.first_child(); element; element = element.next_sibling()) {
        if (!isElement(element))
            continue; // comments and blanks between rows are no rules
        // fileRows counts every element row, including those past the table's capacity, which are
        // counted but not filled; the caller compares it to tell that rows were dropped.
        ++result.fileRows;
        if (row < table.rowCount())
            fillRow(format, element, row++, table);
    }
    return result;
}

// An unloaded file still clears the table and returns its file status without a problem text.
TableLoad loadTable(const QString &path, const TableFormat &format, RuleTable &table)
{
    pugi::xml_document doc;
    const XmlLoadResult file = loadXmlFile(path, doc);
    if (file.loaded())
        return tableFromDocument(doc, format, table);
    // Missing, or unreadable: the empty table.
    clearTable(table);
    TableLoad result;
    result.file = file;
    return result;
}

// Counts from row 1 while the trimmed key column holds text. E.g. keys in rows 1 to 3, row 4
// blank, row 5 filled: returns 3.
int savedRowCount(const RuleTable &table, const TableFormat &format)
{
    int row = 1;
    while (row < table.rowCount() && !trimBlanks(table.text(row, format.keyColumn)).isEmpty())
        ++row;
    return row - 1;
}

// The comment is appended after the root element, so the document still begins with its root, as
// tableFromDocument requires. Checkbox cells become "Y" or "N", the others their text.
QByteArray tableDocument(const RuleTable &table, const TableFormat &format)
{
    pugi::xml_document doc;
    pugi::xml_node rows = doc.append_child(format.root);
    doc.append_child(pugi::node_comment).set_value(TableFileComment);
    if (format.list)
        rows = rows.append_child(format.list);

    const int count = savedRowCount(table, format);
    for (int row = 1; row <= count; ++row) {
        pugi::xml_node element = rows.append_child("row");
        for (int k = 0; k < format.attributes.size(); ++k) {
            const int column = k + 1;
            const QString value = table.isCheckboxCell(row, column)
                                      ? QString(table.isChecked(row, column) ? u'Y' : u'N')
                                      : table.text(row, column);
            element.append_attribute(format.attributes[k].name).set_value(value.toUtf8().constData());
        }
    }
    return serializeXml(doc);
}

namespace {

// Checkbox states do not count; only non-blank text in a non-checkbox column makes a row hold
// something.
bool holdsText(const RuleTable &table, int row)
{
    for (int column = 1; column < table.columnCount(); ++column) {
        if (table.kind(column) != ColumnKind::Checkbox && !trimBlanks(table.text(row, column)).isEmpty())
            return true;
    }
    return false;
}

} // namespace

// emptyRow is the first row a save leaves out, and every row from there on that holds text is
// lost. E.g. a blank key in row 4 with text elsewhere in rows 4, 6 and 7 gives {4, [4, 6, 7]}.
// Nothing is returned when no row would be lost.
std::optional<TableGap> rowsLostOnSave(const RuleTable &table, const TableFormat &format)
{
    TableGap gap{savedRowCount(table, format) + 1, {}};
    for (int row = gap.emptyRow; row < table.rowCount(); ++row) {
        if (holdsText(table, row))
            gap.lostRows.append(row);
    }
    if (gap.lostRows.isEmpty())
        return std::nullopt;
    return gap;
}

// Collapses runs where each number is one more than the last: [3, 4, 5, 8] gives "3-5, 8". An
// empty list gives an empty string.
QString rowList(const QList<int> &rows)
{
    QStringList parts;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i;
        while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1)
            ++end;
        parts.append(end == i ? QString::number(rows[i])
                              : QStringLiteral("%1-%2").arg(rows[i]).arg(rows[end]));
        i = end + 1;
    }
    return parts.join(QStringLiteral(", "));
}

// fillNumbers leaves %s alone; then only the first %s is replaced by the row list.
QString tableGapMessage(const QString &text, const TableGap &gap)
{
    QString message = fillNumbers(text, {gap.emptyRow});
    const qsizetype at = message.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        message.replace(at, 2, rowList(gap.lostRows));
    return message;
}

// Compares the shape, then the text and checked state of every data cell; row 0 and column 0 are
// not compared.
bool sameRules(const RuleTable &a, const RuleTable &b)
{
    if (a.rowCount() != b.rowCount() || a.columnCount() != b.columnCount())
        return false;
    for (int row = 1; row < a.rowCount(); ++row) {
        for (int column = 1; column < a.columnCount(); ++column) {
            if (a.text(row, column) != b.text(row, column) || a.isChecked(row, column) != b.isChecked(row, column))
                return false;
        }
    }
    return true;
}

std::optional<QString> saveTable(const QString &path, const RuleTable &table, const TableFormat &format)
{
    return saveFileAtomically(path, tableDocument(table, format));
}

// A small printf-like filler: %% becomes %, and each %d takes the next number in order. Any other
// % pair, a trailing %, and a %d with the numbers used up are copied as written. E.g. "Row %d of
// %d" with {4} gives "Row 4 of %d".
QString fillNumbers(const QString &text, std::initializer_list<int> numbers)
{
    QString out;
    out.reserve(text.size() + 16);
    auto next = numbers.begin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%' && i + 1 < text.size()) {
            const QChar d = text[i + 1];
            if (d == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (d == u'd' && next != numbers.end()) {
                out += QString::number(*next++);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
