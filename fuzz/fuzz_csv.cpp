// CSV import over arbitrary bytes into each of the three tables, and the same
// bytes as a clipboard block: never a crash, a refused file leaves the table
// as it was, and an accepted one exports and imports back to the same table.

#include "FuzzSupport.h"
#include "exchange/CellBlock.h"
#include "exchange/TableExchange.h"
#include "language/LanguageTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LanguageTable texts = [] {
        LanguageTable t;
        t.reset();
        return t;
    }();
    const QByteArray bytes = fuzzBytes(data, size);
    for (const TableKind &kind : tableKinds()) {
        RuleTable table = kind.format.emptyTable();
        table.setText(1, kind.format.keyColumn, QStringLiteral("before"));
        const QByteArray before = tableDocument(table, kind.format);
        const TableImport import = importCsv(bytes, kind, table, texts);
        if (import.failed()) {
            FUZZ_CHECK(tableDocument(table, kind.format) == before);
            FUZZ_CHECK(!importProblemsMessage(import, kind, texts).isEmpty());
            continue;
        }
        RuleTable again = kind.format.emptyTable();
        const TableImport back = importCsv(exportCsv(table, kind.format), kind, again, texts);
        FUZZ_CHECK(!back.failed());
        FUZZ_CHECK(tableDocument(again, kind.format) == tableDocument(table, kind.format));
        for (int row = 1; row <= exportedRowCount(table); ++row) {
            for (int column = 1; column < table.columnCount(); ++column)
                FUZZ_CHECK(again.text(row, column) == table.text(row, column)
                           && again.isChecked(row, column) == table.isChecked(row, column));
        }
    }

    // The same text pasted as a block at a cell chosen by its first byte.
    RuleTable table = tableKinds().first().format.emptyTable();
    QList<EntryIndex> lists(table.columnCount());
    lists[2] = EntryIndex({QStringLiteral("Float"), QStringLiteral("Int16")});
    const int row = size ? data[0] % table.rowCount() : 1;
    const PastePlan plan = planPaste(table, row, 1 + (size > 1 ? data[1] % 8 : 0), QString::fromUtf8(bytes), lists);
    applyPaste(table, plan);
    if (plan.problem)
        FUZZ_CHECK(!pasteProblemMessage(*plan.problem, table, texts).isEmpty());
    return 0;
}
