// Row operations on a full 512-row table, and filling and showing the grid,
// both at the size of the largest table (512 rules, 18 columns, eight lists
// of 2001 entries).

#include "common/RowOperations.h"
#include "ui/AppContext.h"
#include "ui/RuleGridActions.h"
#include "ui/RuleGridWidget.h"

#include <QApplication>

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int Rows = 512;

QList<RuleColumn> sendColumns()
{
    const QStringList positions = noneAndNumbers(2000);
    QList<RuleColumn> columns = {
        {ColumnKind::Checkbox, 50, QColor(255, 216, 176), {}},
        {ColumnKind::Text, 90, QColor(224, 250, 254), {}},
        {ColumnKind::List, 90, QColor(224, 250, 254), {"2.0A (11 bits)", "2.0B (29 bits)"}},
        {ColumnKind::Text, 70, QColor(224, 250, 254), {}},
        {ColumnKind::Checkbox, 65, QColor(168, 255, 168), {}},
        {ColumnKind::Checkbox, 50, QColor(168, 255, 168), {}},
        {ColumnKind::Checkbox, 55, QColor(168, 255, 168), {}},
        {ColumnKind::Text, 70, QColor(168, 255, 168), {}},
    };
    for (int k = 0; k < 8; ++k)
        columns.append({ColumnKind::List, 48, QColor(252, 214, 244), positions});
    columns.append({ColumnKind::Text, 110, Qt::white, {}});
    return columns;
}

QList<ColumnKind> kinds(const QList<RuleColumn> &columns)
{
    QList<ColumnKind> result;
    for (const RuleColumn &column : columns)
        result.append(column.kind);
    return result;
}

// Every cell of every rule holds a typical value.
void fill(RuleTable &table)
{
    for (int row = 1; row < table.rowCount(); ++row) {
        for (int column = 1; column < table.columnCount(); ++column) {
            if (table.kind(column) == ColumnKind::Checkbox)
                table.setChecked(row, column, (row + column) % 2 == 0);
            else if (table.kind(column) == ColumnKind::List)
                table.setText(row, column, QString::number(row + column));
            else
                table.setText(row, column, QStringLiteral("0x%1 rule %2").arg(row, 0, 16).arg(row));
        }
    }
}

enum Operation { Insert, Delete, Copy, Paste };

// args: operation, variant (0 text table, 1 checkbox-cell table), row.
void BM_RowOperation(benchmark::State &state)
{
    const auto operation = Operation(state.range(0));
    const auto variant = state.range(1) ? RuleTable::Variant::CheckboxCells : RuleTable::Variant::Text;
    const int row = int(state.range(2));
    RuleTable table(variant, Rows, kinds(sendColumns()));
    fill(table);
    RowBuffer buffer;
    copyRuleRow(table, Rows / 2, buffer);
    for (auto _ : state) {
        switch (operation) {
        case Insert:
            insertRuleRow(table, row, true);
            break;
        case Delete:
            deleteRuleRow(table, row, true);
            break;
        case Copy:
            copyRuleRow(table, row, buffer);
            break;
        case Paste:
            benchmark::DoNotOptimize(pasteRuleRow(table, row, true, buffer, true));
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RowOperation)
    ->ArgNames({"op", "cells", "row"})
    ->Args({Insert, 0, 1})
    ->Args({Delete, 0, 1})
    ->Args({Copy, 0, 1})
    ->Args({Paste, 0, 1})
    ->Args({Insert, 1, 1})
    ->Args({Delete, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// The row buttons on a shown grid: the operation and the model's notice to the
// view; the repaint follows in the event loop (measured separately below).
void BM_RowButtonOnShownGrid(benchmark::State &state)
{
    RuleGridWidget grid(RuleTable::Variant::Text, Rows, 40, sendColumns());
    grid.resize(1100, 337);
    grid.ruleModel()->editTable(fill);
    grid.show();
    QCoreApplication::processEvents();
    bool insert = true;
    for (auto _ : state) {
        if (insert)
            insertRuleRow(grid, 1, true);
        else
            deleteRuleRow(grid, 1, true);
        insert = !insert;
    }
}
BENCHMARK(BM_RowButtonOnShownGrid)->Unit(benchmark::kMicrosecond);

// Painting the visible part of a full grid, as after any row button.
void BM_RepaintFullGrid(benchmark::State &state)
{
    RuleGridWidget grid(RuleTable::Variant::Text, Rows, 40, sendColumns());
    grid.resize(1100, 337);
    grid.ruleModel()->editTable(fill);
    grid.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        grid.viewport()->repaint();
}
BENCHMARK(BM_RepaintFullGrid)->Unit(benchmark::kMicrosecond);

// The grid is shown; a new opening loads 512 full rules into it.
void BM_FillShownGrid(benchmark::State &state)
{
    RuleGridWidget grid(RuleTable::Variant::Text, Rows, 40, sendColumns());
    grid.resize(1100, 337);
    grid.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        grid.ruleModel()->editTable([](RuleTable &table) {
            table.clearData();
            fill(table);
        });
        grid.viewport()->repaint();
    }
}
BENCHMARK(BM_FillShownGrid)->Unit(benchmark::kMillisecond);

// From nothing: build the grid, fill 512 full rules and paint it on screen.
void BM_BuildFillAndShow(benchmark::State &state)
{
    const QList<RuleColumn> columns = sendColumns();
    for (auto _ : state) {
        auto grid = std::make_unique<RuleGridWidget>(RuleTable::Variant::Text, Rows, 40, columns);
        grid->resize(1100, 337);
        grid->ruleModel()->editTable(fill);
        grid->show();
        grid->repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BuildFillAndShow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
