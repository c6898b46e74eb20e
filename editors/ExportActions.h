#pragma once
// "Export CAN database…" of the two frame windows and "Export OPC UA
// NodeSet…" of the variables window: a file dialog, then the export of the
// configuration as the window holds it (its unsaved tables in place of their
// files), written through the safe writer. What the export left out is shown
// in one warning, row by row.

#include "datamap/DataMap.h"
#include "export/ExportNames.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
struct AppContext;

struct ExportedText
{
    QByteArray text;
    QList<Export::LeftOut> leftOut;
};

struct WindowExport
{
    QString caption;
    QStringList filters;   // the first is chosen at first
    QString suffix;        // added to a name typed without one
    QString fileName;      // proposed
    // The text from the rows, with the index of the filter chosen.
    std::function<ExportedText(const DataMap::TakenRows &rows, int filter)> make;
};

// Runs one export from `window`; false when nothing was written.
bool runWindowExport(QWidget &window, AppContext &context, const QHash<QString, QByteArray> &unsaved,
                     const WindowExport &exportKind);

// The window texts of the exports.
namespace ExportTexts {
inline constexpr int DbcCaption = 3600;
inline constexpr int DbcHint = 3601;
inline constexpr int DbcLittleFilter = 3602;
inline constexpr int DbcBigFilter = 3603;
inline constexpr int NodeSetCaption = 3604;
inline constexpr int NodeSetHint = 3605;
inline constexpr int NodeSetFilter = 3606;
inline constexpr int WrittenWithout = 3607; // "%1 is written without what it cannot describe:"
} // namespace ExportTexts

// The exports as the windows run them.
WindowExport dbcWindowExport(const AppContext &context);
WindowExport nodeSetWindowExport(const AppContext &context);
