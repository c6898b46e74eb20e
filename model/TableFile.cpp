/*
 * Moves rule tables between XML documents and RuleTable cells as a TableFormat describes them.
 * Loading finds the element that holds the rows, lets fillRow overwrite one table row per element
 * child in order, then clears the rows the file did not reach. Saving writes the rows up to
 * savedRowCount, the same count rowsLostOnSave uses to find rows in use beyond it. fillNumbers and
 * tableGapMessage build the messages for gaps and failed checks.
 */
#include "model/TableFile.h"

#include "common/NumberRuns.h"
#include "common/NumberText.h"
#include "common/RowOperations.h"
#include "model/ConfigurationFile.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace {

bool isElement(pugi::xml_node node)
{
    return node.type() == pugi::node_element;
}

// The first element child with this exact, case-sensitive name, or a null node when there is none;
// tableFromDocument treats a null node as a missing list.
pugi::xml_node firstElementNamed(pugi::xml_node parent, const char *name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isElement(child) && std::strcmp(child.name(), name) == 0)
            return child;
    }
    return {};
}

// Sets a cell's text unless it holds that text already: a window opened again
// on the same file keeps its strings instead of freeing and making them anew.
void keepOrSetText(RuleTable &table, int row, int column, QAnyStringView text)
{
    if (!QAnyStringView::equal(table.text(row, column), text))
        table.setText(row, column, text.toString());
}

// Every cell of the row from the element, editable; nothing of what the row held stays.
void fillRow(const TableFormat &format, pugi::xml_node element, int row, RuleTable &table)
{
    // Files written by the windows hold the attributes in the format's order:
    // while they do, each is the next one and needs no search. The names of a
    // format differ, so an attribute met that way is also the first of its name.
    pugi::xml_attribute next = element.first_attribute();
    for (int k = 0; k < format.attributes.size(); ++k) {
        const TableAttribute &a = format.attributes[k];
        const int column = k + 1;
        pugi::xml_attribute found;
        if (next && std::strcmp(next.name(), a.name) == 0) {
            found = next;
            next = next.next_attribute();
        } else {
            // Once one attribute is out of order, the in-order walk stops and every later
            // attribute is looked up by name, so a reordered file still loads, only more slowly.
            next = pugi::xml_attribute();
            found = element.attribute(a.name);
        }
        // A missing attribute takes the format's default unless onlyIfYes names a column whose
        // text, filled earlier in this same loop, is not exactly "Y"; in that case the cell stays
        // empty.
        const bool useMissing = !found && (a.onlyIfYes == 0 || table.text(row, a.onlyIfYes) == u"Y");
        table.setReadOnly(row, column, false);
        if (table.isCheckboxCell(row, column)) {
            // Only an explicit "N" clears a box.
            const bool cleared = found ? std::strcmp(found.value(), "N") == 0 : useMissing && a.missing == u"N";
            // For example Enable="n" or Enable="no" leaves the box checked, while a missing Enable
            // clears the box only when the default applies and that default is "N".
            table.setChecked(row, column, !cleared);
            keepOrSetText(table, row, column, QStringView());
        } else if (found) {
            keepOrSetText(table, row, column, QUtf8StringView(found.value()));
        } else {
            keepOrSetText(table, row, column, useMissing ? QAnyStringView(a.missing) : QAnyStringView());
        }
    }
}

} // namespace

void clearRows(RuleTable &table, int first, int end)
{
    // Row 0 and rows past the table are never touched, so callers may pass any range; column 0 is
    // skipped as well.
    for (int row = std::max(first, 1); row < std::min(end, table.rowCount()); ++row) {
        for (int column = 1; column < table.columnCount(); ++column) {
            if (table.isCheckboxCell(row, column))
                table.setChecked(row, column, false);
            keepOrSetText(table, row, column, QStringView());
            table.setReadOnly(row, column, false);
        }
        // Column 1 is checked after the loop has cleared every box, so each cleared row starts
        // enabled.
        table.setChecked(row, 1, true);
    }
}

RuleTable TableFormat::emptyTable() const
{
    RuleTable table(variant, rows, kinds);
    clearTable(table);
    return table;
}

void clearTable(RuleTable &table)
{
    clearRows(table, 1, table.rowCount());
}

TableLoad tableFromDocument(const pugi::xml_document &doc, const TableFormat &format, RuleTable &table)
{
    TableLoad result;
    result.file = {XmlLoadResult::Loaded, {}};
    const pugi::xml_node root = configurationRoot(doc);
    pugi::xml_node rows = root;
    if (format.list) {
        rows = firstElementNamed(root, format.list);
        if (!rows) {
            result.problem = QCoreApplication::translate("TableFile", "the element %1 has no element %2")
                                 .arg(QString::fromUtf8(root.name()), QString::fromUtf8(format.list));
            clearTable(table);
            return result;
        }
    }
    int row = 1;
    for (pugi::xml_node element = rows.first_child(); element; element = element.next_sibling()) {
        if (!isElement(element))
            continue; // comments and blanks between rows are no rules
        ++result.fileRows;
        // Elements past the table's last row are counted but not read, so droppedRows can report
        // them. With rowCount 5 (rows 1 to 4) and a file of 6 rows, fileRows is 6 and rows 1 to 4
        // are filled.
        if (row < table.rowCount())
            fillRow(format, element, row++, table);
    }
    // fillRow overwrites every cell of the rows it reached, so clearing only the remaining rows
    // gives the same table as clearing the whole table first.
    clearRows(table, row, table.rowCount());
    return result;
}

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

int savedRowCount(const RuleTable &table, const TableFormat &format)
{
    int row = 1;
    // Blank means empty after trimBlanks. Key cells "A", " ", "B" in rows 1 to 3 give 1, and a
    // blank row 1 gives 0.
    while (row < table.rowCount() && !trimBlanks(table.text(row, format.keyColumn)).isEmpty())
        ++row;
    return row - 1;
}

QByteArray tableDocument(const RuleTable &table, const TableFormat &format)
{
    pugi::xml_document doc;
    pugi::xml_node rows = doc.append_child(format.root);
    // The version comment is appended to the document itself, so it comes after the root's closing
    // tag.
    doc.append_child(pugi::node_comment).set_value(TableFileComment);
    if (format.list)
        rows = rows.append_child(format.list);

    const int count = savedRowCount(table, format);
    for (int row = 1; row <= count; ++row) {
        pugi::xml_node element = rows.append_child("row");
        for (int k = 0; k < format.attributes.size(); ++k) {
            const int column = k + 1;
            // A checkbox cell is written as "Y" or "N" from its check mark and any other cell as
            // its untrimmed text, so each row carries all attributes in format order.
            const QString value = table.isCheckboxCell(row, column)
                                      ? QString(table.isChecked(row, column) ? u'Y' : u'N')
                                      : table.text(row, column);
            element.append_attribute(format.attributes[k].name).set_value(value.toUtf8().constData());
        }
    }
    return serializeXml(doc);
}

std::optional<TableGap> rowsLostOnSave(const RuleTable &table, const TableFormat &format)
{
    // emptyRow is the first row that is not saved. When every row is saved it equals rowCount, the
    // loop does not run and no gap is reported.
    TableGap gap{savedRowCount(table, format) + 1, {}};
    for (int row = gap.emptyRow; row < table.rowCount(); ++row) {
        if (isRowInUse(table, row))
            gap.lostRows.append(row);
    }
    if (gap.lostRows.isEmpty())
        return std::nullopt;
    return gap;
}

QString tableGapMessage(const QString &text, const TableGap &gap)
{
    // The first "%d" takes emptyRow. fillNumbers leaves "%s" as it is, and only the first "%s" is
    // then replaced by the runs of lost rows.
    QString message = fillNumbers(text, {gap.emptyRow});
    const qsizetype at = message.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        message.replace(at, 2, numberRuns(gap.lostRows));
    return message;
}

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

// Walks the text once and copies each character unless it starts "%%" or a "%d" with a number
// left. "Error row %d!! Position Must be Between 0 and %d" with {5, 1999} gives "Error row 5!!
// Position Must be Between 0 and 1999".
QString fillNumbers(const QString &text, std::initializer_list<int> numbers)
{
    QString out;
    out.reserve(text.size() + 16);
    auto next = numbers.begin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A "%" as the last character has nothing after it and is copied as it is.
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
