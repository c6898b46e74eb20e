// Opening each table window on a full file until the table is shown, and
// checking and saving a full table.

#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "editors/VariablesWindow.h"
#include "editors/ReceiveFramesWindow.h"
#include "editors/SendFramesWindow.h"
#include "ui/AppContext.h"
#include "ui/RuleGridWidget.h"

#include <QApplication>
#include <QDialog>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

enum Kind { OpcUaTable, ReceiveTable, SendTable };

// SendTable breaks out of the switch so the final return covers it, and every path returns a
// format.
const TableFormat &formatOf(Kind kind)
{
    switch (kind) {
    case OpcUaTable:
        return OpcUa::format();
    case ReceiveTable:
        return receiveFrames().format;
    case SendTable:
        break;
    }
    return sendFrames().format;
}

// Every row filled, every column holding a value that passes the check.
RuleTable fullTable(Kind kind)
{
    const TableFormat &format = formatOf(kind);
    RuleTable table = format.emptyTable();
    // Row 0 and column 0 are never written: rows 1 to rowCount()-1 are filled, and cells[k] goes
    // to column k+1.
    for (int row = 1; row < table.rowCount(); ++row) {
        const QString n = QString::number(row);
        QStringList cells;
        // The CAN identifier is 0x100 plus the row, so row 5 gives "0x105".
        if (kind == OpcUaTable)
            cells = {"Y", "UInt32", n, "4", "Variable " + n, "Read/Write", "Mnemonic of variable " + n};
        else if (kind == ReceiveTable)
            cells = {"Y", "0x" + QString::number(0x100 + row, 16), "2.0A (11 bits)", "8", "1000"};
        else
            cells = {"Y", "0x" + QString::number(0x100 + row, 16), "2.0A (11 bits)", "8", "Y", "N", "Y", "500"};
        // Frame tables get eight numeric cells after the fixed ones, kept below 2000 by the
        // modulo; row 3 gives 24 to 31.
        for (int k = 0; k < 8 && kind != OpcUaTable; ++k)
            cells << QString::number((row * 8 + k) % 2000);
        if (kind != OpcUaTable)
            cells << "Frame " + n;
        for (int k = 0; k < cells.size(); ++k) {
            // A checkbox cell is checked for "Y" and unchecked for anything else, such as "N"; all
            // other cells take the text.
            if (table.isCheckboxCell(row, k + 1))
                table.setChecked(row, k + 1, cells[k] == u"Y");
            else
                table.setText(row, k + 1, cells[k]);
        }
    }
    return table;
}

// Builds a context whose three file paths lie in a fresh temporary folder, opens the window of the
// given kind, and writes a full table to that window's file. dir is declared first, so it is built
// before the others and destroyed last.
struct Setup
{
    QTemporaryDir dir;
    AppContext context;
    std::unique_ptr<TableWindow> window;

    explicit Setup(Kind kind)
    {
        context.lang.reset();
        context.state.opcUaServerFile = dir.filePath("OPC_UA_Server.xml");
        context.state.receiveFramesFile = dir.filePath("CAN_Rec_Frames.xml");
        context.state.sendFramesFile = dir.filePath("CAN_Send_Frames.xml");
        if (kind == OpcUaTable)
            window = std::make_unique<VariablesWindow>(context);
        else if (kind == ReceiveTable)
            window = std::make_unique<ReceiveFramesWindow>(context);
        else
            window = std::make_unique<SendFramesWindow>(context);
        // The file is written after the window is constructed; the window reads it when shown.
        saveTable(window->filePath(), fullTable(kind), formatOf(kind));
    }
};

// arg: table kind. One opening: load the full file, show and paint the table.
void BM_OpenWindow(benchmark::State &state)
{
    // Setup runs outside the timed loop, so writing the file is not measured.
    Setup s(Kind(state.range(0)));
    for (auto _ : state) {
        s.window->show(); // loads the file
        // repaint paints at once inside the iteration, and processEvents handles what showing
        // queued before the hide.
        s.window->grid()->viewport()->repaint();
        QApplication::processEvents();
        s.window->hide();
    }
    // The row count is read from the table left after the last show, which confirms the file was
    // loaded.
    state.counters["rows"] = s.window->grid()->table().dataRowCount();
}
BENCHMARK(BM_OpenWindow)->Arg(OpcUaTable)->Arg(ReceiveTable)->Arg(SendTable)->Unit(benchmark::kMillisecond);

// The floor of an opening: a dialog of the same size holding a plain table
// view over a model of the same rows and columns, shown and painted.
void BM_OpenPlainTableDialog(benchmark::State &state)
{
    Setup s(Kind(state.range(0)));
    const RuleTable &table = s.window->grid()->table();
    // The model has one row per data row and one column per column after column 0. Its cell text
    // is row times column: row 3, column 4 shows "12".
    QStandardItemModel model(table.dataRowCount(), table.columnCount() - 1);
    for (int row = 1; row < table.rowCount(); ++row) {
        for (int column = 1; column < table.columnCount(); ++column)
            model.setItem(row - 1, column - 1, new QStandardItem(QStringLiteral("%1").arg(row * column)));
    }
    QDialog dialog;
    auto *view = new QTableView(&dialog);
    view->setModel(&model);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    // The dialog takes the window's size, so the same area is painted.
    dialog.resize(s.window->size());
    for (auto _ : state) {
        dialog.show();
        view->viewport()->repaint();
        QApplication::processEvents();
        dialog.hide();
    }
}
BENCHMARK(BM_OpenPlainTableDialog)->Arg(OpcUaTable)->Arg(ReceiveTable)->Arg(SendTable)->Unit(benchmark::kMillisecond);

// arg: table kind. The check of OK followed by the save of the whole file.
void BM_CheckAndSave(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    Setup s(kind);
    // The table is built once; each iteration only checks and saves it.
    const RuleTable table = fullTable(kind);
    for (auto _ : state) {
        const FrameTable &frames = kind == ReceiveTable ? receiveFrames() : sendFrames();
        // checkVariables passes when it returns no value and checkFrames passes when its result is
        // false; a true result from saveTable counts as a failed save.
        bool passed = kind == OpcUaTable ? !checkVariables(table).has_value() : !checkFrames(table, frames);
        if (!passed || saveTable(s.window->filePath(), table, formatOf(kind)))
            state.SkipWithError("check or save failed");
        // DoNotOptimize keeps the check from being dropped as unused.
        benchmark::DoNotOptimize(passed);
    }
}
BENCHMARK(BM_CheckAndSave)->Arg(OpcUaTable)->Arg(ReceiveTable)->Arg(SendTable)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QApplication is needed because the benchmarks create widgets.
    return runBenchmarks<QApplication>(argc, argv);
}
