// A table editor's loader and check over arbitrary bytes (which table is set
// when the target is built); whatever it loads is saved and loaded back to
// the same rows.
//
// The tables hold 12 rows instead of 250 or 512: every path of the loader,
// the check and the saver is the same (rows past the last are still counted),
// and an input then costs what it holds instead of a pass over thousands of
// empty cells. Both tables live for the whole run, as in a window.

#include "FuzzSupport.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"

namespace {

#if defined(CFX_FUZZ_OPCUA)
const TableFormat &tableFormat() { return OpcUa::format(); }
void check(const RuleTable &table) { checkVariables(table); }
#elif defined(CFX_FUZZ_RECEIVE)
const TableFormat &tableFormat() { return receiveFrames().format; }
void check(const RuleTable &table) { checkFrames(table, receiveFrames()); }
#else
const TableFormat &tableFormat() { return sendFrames().format; }
void check(const RuleTable &table) { checkFrames(table, sendFrames()); }
#endif

// A NUL cannot stand in an XML file: the saved text ends there.
QString asSaved(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

const TableFormat &smallFormat()
{
    static const TableFormat format = [] {
        TableFormat f = tableFormat();
        f.rows = 12;
        return f;
    }();
    return format;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TableFormat &format = smallFormat();
    static RuleTable table = format.emptyTable();
    static RuleTable again = format.emptyTable();
    pugi::xml_document doc;
    parseXml(fuzzBytes(data, size), doc);
    tableFromDocument(doc, format, table);
    check(table);

    pugi::xml_document saved;
    FUZZ_CHECK(parseXml(tableDocument(table, format), saved).loaded());
    FUZZ_CHECK(!tableFromDocument(saved, format, again).failed());
    const int rows = savedRowCount(table, format);
    FUZZ_CHECK(savedRowCount(again, format) <= rows);
    for (int row = 1; row <= savedRowCount(again, format); ++row) {
        for (int column = 1; column < table.columnCount(); ++column) {
            if (table.isCheckboxCell(row, column))
                FUZZ_CHECK(again.isChecked(row, column) == table.isChecked(row, column));
            else
                FUZZ_CHECK(again.text(row, column) == asSaved(table.text(row, column)));
        }
    }
    return 0;
}
