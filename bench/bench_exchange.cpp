// CSV export and import of a full table (512 send rules, every cell filled),
// each beside the table file's own save and load as a floor, and undo of a
// row delete on a full table shown in its grid.

#include "model/CanFrames.h"
#include "exchange/TableExchange.h"
#include "language/LanguageTable.h"
#include "ui/GridHistory.h"
#include "ui/RuleGridActions.h"
#include "ui/RuleGridWidget.h"

#include <QApplication>
#include <QUndoStack>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

const TableKind &send()
{
    return *tableKind(u"send");
}

// Every rule with every cell as a user would fill it.
RuleTable fullTable()
{
    RuleTable table = send().format.emptyTable();
    for (int row = 1; row < table.rowCount(); ++row) {
        QStringList cells{"Y", QStringLiteral("0x%1").arg(0x100 + row, 0, 16), "2.0A (11 bits)", "8", "Y", "N", "Y",
                          QString::number(row * 10)};
        for (int k = 0; k < 8; ++k)
            cells << QString::number((row * 8 + k) % 2000);
        cells << QStringLiteral("rule %1, \"quoted\" note").arg(row);
        for (int k = 0; k < cells.size(); ++k)
            table.setText(row, k + 1, cells[k]);
    }
    return table;
}

const LanguageTable &texts()
{
    static const LanguageTable t = [] {
        LanguageTable l;
        l.reset();
        return l;
    }();
    return t;
}

void BM_ExportCsv(benchmark::State &state)
{
    const RuleTable table = fullTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(exportCsv(table, send().format));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

// Floor: the same rows written as the table file.
void BM_SaveTableDocument(benchmark::State &state)
{
    const RuleTable table = fullTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(tableDocument(table, send().format));
}
BENCHMARK(BM_SaveTableDocument)->Unit(benchmark::kMillisecond);

void BM_ImportCsv(benchmark::State &state)
{
    const QByteArray csv = exportCsv(fullTable(), send().format);
    RuleTable table = send().format.emptyTable();
    for (auto _ : state) {
        const TableImport import = importCsv(csv, send(), table, texts());
        if (import.failed())
            state.SkipWithError("refused");
    }
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);

// Floor: the same rows read from the table file.
void BM_LoadTableDocument(benchmark::State &state)
{
    const QByteArray xml = tableDocument(fullTable(), send().format);
    RuleTable table = send().format.emptyTable();
    for (auto _ : state) {
        pugi::xml_document doc;
        parseXml(xml, doc);
        benchmark::DoNotOptimize(send().fromDocument(doc, table));
    }
}
BENCHMARK(BM_LoadTableDocument)->Unit(benchmark::kMillisecond);

QList<RuleColumn> sendColumns()
{
    QList<RuleColumn> columns;
    const QStringList positions = noneAndNumbers(2000);
    for (int c = 1; c <= send().format.kinds.size(); ++c) {
        const ColumnKind kind = send().format.kinds[c - 1];
        QStringList entries;
        if (kind == ColumnKind::List)
            entries = c == Can::Type ? Can::typeNames() : positions;
        columns.append({kind, 60, Qt::white, entries});
    }
    return columns;
}

// Delete Row on row 1 of a full, shown table, recorded; then undo it (timed).
void BM_UndoRowDelete(benchmark::State &state)
{
    RuleGridWidget grid(RuleTable::Variant::Text, Can::Rows, 40, sendColumns());
    grid.resize(1100, 337);
    grid.ruleModel()->editTable([](RuleTable &table) { table = fullTable(); });
    grid.show();
    QCoreApplication::processEvents();
    GridHistory history(*grid.ruleModel());
    for (auto _ : state) {
        state.PauseTiming();
        deleteRuleRow(grid, 1, true);
        history.record();
        state.ResumeTiming();
        history.undo();
    }
    // Each undo took the delete back: row 1 is the first rule again.
    if (history.stack()->count() != 1 || grid.table().text(1, Can::CobId) != QStringLiteral("0x101"))
        state.SkipWithError("the delete was not undone");
}
BENCHMARK(BM_UndoRowDelete)->Unit(benchmark::kMicrosecond);

// Floor: the row delete itself on the same shown table.
void BM_RowDeleteOnShownGrid(benchmark::State &state)
{
    RuleGridWidget grid(RuleTable::Variant::Text, Can::Rows, 40, sendColumns());
    grid.resize(1100, 337);
    grid.ruleModel()->editTable([](RuleTable &table) { table = fullTable(); });
    grid.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        deleteRuleRow(grid, 1, true);
}
BENCHMARK(BM_RowDeleteOnShownGrid)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
