/*
 * Runs one export for a window: a save dialog opened in the configuration folder picks the target,
 * the configuration's own files are refused, the map files are loaded with the window's unsaved
 * tables taking the place of those on disk, the WindowExport's `make` turns the rows into text for
 * the chosen filter, and the text is written with saveFileAtomically. dbcWindowExport and
 * nodeSetWindowExport build the two WindowExport values that the windows pass in.
 */
#include "editors/ExportActions.h"

#include "common/FileAccess.h"
#include "export/DbcExport.h"
#include "export/NodeSetExport.h"
#include "model/ConfigurationAccess.h"
#include "ui/AppContext.h"
#include "ui/Modal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

constexpr int TxtOwnFile = 3702;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString configurationName(const AppContext &context)
{
    // QDir::absolutePath gives the folder's own path, and fileName keeps its last part: a folder
    // ending in "Plant" proposes "Plant.dbc".
    return QFileInfo(QDir(context.state.configurationPath).absolutePath()).fileName();
}

} // namespace

bool runWindowExport(QWidget &window, AppContext &context, const QHash<QString, QByteArray> &unsaved,
                     const WindowExport &exportKind)
{
    const QString folder = context.state.configurationPath;
    // With no configuration path, the dialog starts in the home folder.
    QFileDialog dialog(&window, exportKind.caption, folder.isEmpty() ? QDir::homePath() : folder,
                       exportKind.filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(exportKind.suffix);
    dialog.selectFile(exportKind.fileName);
    // A cancelled dialog or an empty selection writes nothing and returns false.
    if (Modal::exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().first();
    if (isConfigurationFile(folder, path)) {
        Modal::showError(&window, context.text(TxtOwnFile).arg(shown(path)));
        return false;
    }
    // The rows reflect the tables as the window holds them; a load failure stops the export before
    // any file is touched.
    const DataMap::MapFiles files = DataMap::loadMapFiles(folder, unsaved);
    if (files.failure) {
        Modal::showError(&window, *files.failure);
        return false;
    }
    // indexOf gives -1 when the chosen filter's text is not in the list, and qMax turns that into
    // 0, the first filter.
    const int filter = qMax(0, int(exportKind.filters.indexOf(dialog.selectedNameFilter())));
    const ExportedText exported = exportKind.make(files.rows, filter);
    if (const auto error = saveFileAtomically(path, exported.text)) {
        Modal::showError(&window, QStringLiteral("%1\n%2").arg(shown(path), *error));
        return false;
    }
    // The file is already written at this point, so the warning about left-out rows still ends in
    // true.
    if (!exported.leftOut.isEmpty()) {
        QStringList lines{context.text(ExportTexts::WrittenWithout).arg(shown(path))};
        for (const Export::LeftOut &l : exported.leftOut)
            lines.append(Export::leftOutText(l, context.lang));
        Modal::showWarning(&window, lines.join(u'\n'));
    }
    return true;
}

WindowExport dbcWindowExport(const AppContext &context)
{
    using namespace ExportTexts;
    return {context.text(DbcCaption), {context.text(DbcLittleFilter), context.text(DbcBigFilter)}, QStringLiteral("dbc"),
            configurationName(context) + QStringLiteral(".dbc"), [](const DataMap::TakenRows &rows, int filter) {
                DbcExport::Options options;
                // Only filter index 1, the second filter, selects big array order; index 0 and any
                // other index give little order.
                options.order = filter == 1 ? DbcExport::ArrayOrder::Big : DbcExport::ArrayOrder::Little;
                DbcExport::Result r = DbcExport::exportDbc(rows, options);
                return ExportedText{std::move(r.text), std::move(r.leftOut)};
            }};
}

WindowExport nodeSetWindowExport(const AppContext &context)
{
    using namespace ExportTexts;
    const QString name = configurationName(context);
    return {context.text(NodeSetCaption), {context.text(NodeSetFilter)}, QStringLiteral("xml"),
            name + QStringLiteral(".NodeSet2.xml"), [name](const DataMap::TakenRows &rows, int) {
                NodeSetExport::Result r = NodeSetExport::exportNodeSet(rows.variables, NodeSetExport::defaultNamespaceUri(name));
                return ExportedText{std::move(r.text), std::move(r.refused)};
            }};
}
