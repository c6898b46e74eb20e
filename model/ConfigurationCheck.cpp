/*
 * Runs each editor's data check over the files of a configuration folder. editorFiles pairs each
 * file name with a check that loads the file and returns either the load failure's reason or the
 * first refused value as a message. failures walks that list in order, skips missing files and
 * stops once it has `limit` lines. checkConfigurationFolder collects every line, while
 * firstConfigurationFailure first demands ParGen.xml and then asks for a single line.
 */
#include "model/ConfigurationCheck.h"

#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "model/CommunicationSettings.h"
#include "model/Device.h"
#include "language/LanguageTable.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <limits>
#include <optional>

namespace {

using FileCheck = std::function<std::optional<QString>(const QString &path, const LanguageTable &texts)>;

struct EditorFile
{
    const char *name;
    FileCheck check;
};

// A load failure is returned as it is, before any check, so an unreadable file never reaches
// checkSettings.
std::optional<QString> checkParGen(const QString &path, const LanguageTable &texts)
{
    const CommunicationSettingsLoad load = loadParGen(path);
    if (load.failed())
        return load.reason();
    if (const auto failed = checkSettings(load.values))
        return texts.text(*failed);
    return std::nullopt;
}

std::optional<QString> checkOpcUaServer(const QString &path, const LanguageTable &texts)
{
    RuleTable table = OpcUa::format().emptyTable();
    const TableLoad load = loadOpcUaVariables(path, table);
    if (load.failed())
        return load.reason();
    if (const auto row = checkVariables(table))
        return opcUaCheckMessage(*row, texts);
    return std::nullopt;
}

std::optional<QString> checkFrames(const QString &path, const FrameTable &kind, const LanguageTable &texts)
{
    // Both frame files share this loader and differ only by `kind`, which supplies the columns,
    // the check and the texts.
    RuleTable table = kind.format.emptyTable();
    const TableLoad load = loadTable(path, kind.format, table);
    if (load.failed())
        return load.reason();
    if (const auto failure = checkFrames(table, kind))
        return frameCheckMessage(*failure, kind, texts);
    return std::nullopt;
}

const QList<EditorFile> &editorFiles()
{
    // This order is the order of the report lines, and it decides which failure
    // firstConfigurationFailure returns when several files fail.
    static const QList<EditorFile> files = {
        {Image::ParGenFile, checkParGen},
        {Image::OpcUaServerFile, checkOpcUaServer},
        {Image::CanRecFramesFile,
         [](const QString &path, const LanguageTable &texts) { return checkFrames(path, receiveFrames(), texts); }},
        {Image::CanSendFramesFile,
         [](const QString &path, const LanguageTable &texts) { return checkFrames(path, sendFrames(), texts); }},
    };
    return files;
}

} // namespace

namespace {

// The failure lines of `folder`, up to `limit` of them.
QStringList failures(const QString &folder, const LanguageTable &texts, qsizetype limit)
{
    QStringList lines;
    const QDir dir(folder);
    for (const EditorFile &file : editorFiles()) {
        // The limit is tested before each file, so with limit 1 the walk ends right after the
        // first failing file and later files are never loaded.
        if (lines.size() >= limit)
            break;
        const QString path = dir.filePath(QLatin1String(file.name));
        if (!QFileInfo::exists(path))
            continue;
        if (const auto message = file.check(path, texts))
            lines << QStringLiteral("%1: %2").arg(QLatin1String(file.name), *message);
    }
    return lines;
}

} // namespace

QString parametersNeverSavedMessage(const LanguageTable &texts)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(Image::ParGenFile), texts.text(TxtParametersNeverSaved));
}

QStringList checkConfigurationFolder(const QString &folder, const LanguageTable &texts)
{
    return failures(folder, texts, std::numeric_limits<qsizetype>::max());
}

std::optional<QString> firstConfigurationFailure(const QString &folder, const LanguageTable &texts)
{
    // Without the file the device would get the compiler's defaults, not
    // what Set Communication shows before its first save.
    if (!QFileInfo::exists(QDir(folder).filePath(QLatin1String(Image::ParGenFile))))
        return parametersNeverSavedMessage(texts);
    const QStringList lines = failures(folder, texts, 1);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first();
}
