// CSV import over arbitrary bytes into each of the three tables, and the same
// bytes as a clipboard block: never a crash, a refused file leaves the table
// as it was, and an accepted one exports and imports back to the same table.
//
// A table of 250 or 512 rows costs far more to build than most inputs cost
// to read: each kind's tables are built once and every input starts from a
// copy, shared until the import changes it. The pasted block lands in a table
// of 12 rows, which takes every path of the paste a full one does.

#include "FuzzSupport.h"
#include "exchange/CellBlock.h"
#include "exchange/TableExchange.h"
#include "language/LanguageTable.h"

namespace {

struct KindTables
{
    RuleTable empty;
    RuleTable before;  // one row, so that a refused import has something to keep
    QByteArray beforeDocument;
};

const QList<KindTables> &kindTables()
{
    static const QList<KindTables> all = [] {
        QList<KindTables> tables;
        for (const TableKind &kind : tableKinds()) {
            KindTables t{kind.format.emptyTable(), kind.format.emptyTable(), {}};
            t.before.setText(1, kind.format.keyColumn, QStringLiteral("before"));
            t.beforeDocument = tableDocument(t.before, kind.format);
            tables.append(t);
        }
        return tables;
    }();
    return all;
}

const RuleTable &pasteTable()
{
    static const RuleTable table = [] {
        TableFormat format = tableKinds().first().format;
        format.rows = 12;
        return format.emptyTable();
    }();
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LanguageTable texts = [] {
        LanguageTable t;
        t.reset();
        return t;
    }();
    const QByteArray bytes = fuzzBytes(data, size);
    for (qsizetype k = 0; k < tableKinds().size(); ++k) {
        const TableKind &kind = tableKinds()[k];
        const KindTables &lasting = kindTables()[k];
        RuleTable table = lasting.before;
        const TableImport import = importCsv(bytes, kind, table, texts);
        if (import.failed()) {
            FUZZ_CHECK(tableDocument(table, kind.format) == lasting.beforeDocument);
            FUZZ_CHECK(!importProblemsMessage(import, kind, texts).isEmpty());
            continue;
        }
        RuleTable again = lasting.empty;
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
    RuleTable table = pasteTable();
    QList<EntryIndex> lists(table.columnCount());
    lists[2] = EntryIndex({QStringLiteral("Float"), QStringLiteral("Int16")});
    const int row = size ? data[0] % table.rowCount() : 1;
    const PastePlan plan = planPaste(table, row, 1 + (size > 1 ? data[1] % 8 : 0), QString::fromUtf8(bytes), lists);
    applyPaste(table, plan);
    if (plan.problem)
        FUZZ_CHECK(!pasteProblemMessage(*plan.problem, table, texts).isEmpty());
    return 0;
}
