/*
 * Opens a configuration folder under a folder lock, exclusive for a change and shared for a read,
 * and puts right what a killed change left before the caller reads anything. open returns nothing
 * on success and a translated reason otherwise, releasing the lock on each failure path so a
 * failed open leaves the access closed. The helpers name the folder's files, compare a path
 * against them after resolving links, and save several files through one transaction.
 */
#include "model/ConfigurationAccess.h"

#include "language/LanguageTable.h"
#include "model/Device.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum Text {
    TxtBeingChanged = 3700,
    TxtCannotOpen = 3701,
};

} // namespace

std::optional<QString> ConfigurationAccess::open(const QString &folder, Mode mode, const LanguageTable &texts,
                                                 std::chrono::milliseconds wait)
{
    // Busy means another holder kept the folder past `wait`; any other outcome is reported with
    // the native folder path and the lock's reason.
    const auto problem = [&](FolderLock::Outcome outcome) -> std::optional<QString> {
        m_lock.unlock();
        if (outcome == FolderLock::Busy)
            return texts.text(TxtBeingChanged);
        return texts.text(TxtCannotOpen).arg(QDir::toNativeSeparators(folder), m_lock.reason());
    };
    FolderLock::Outcome outcome = m_lock.lock(folder, mode == Change ? FolderLock::Exclusive : FolderLock::Shared, wait);
    if (outcome != FolderLock::Locked)
        return problem(outcome);
    if (!folderNeedsRecovery(folder))
        return std::nullopt;
    // Putting a killed change right needs the folder alone; a reader then goes back to sharing it.
    if (mode == Read && (outcome = m_lock.change(FolderLock::Exclusive, wait)) != FolderLock::Locked)
        return problem(outcome);
    if (const auto failure = recoverFolder(folder)) {
        m_lock.unlock();
        return texts.text(TxtCannotOpen).arg(QDir::toNativeSeparators(folder), *failure);
    }
    if (mode == Read)
        m_lock.change(FolderLock::Shared, wait);
    return std::nullopt;
}

QStringList configurationFileNames()
{
    return {QLatin1String(Image::ParGenFile), QLatin1String(Image::OpcUaServerFile),
            QLatin1String(Image::CanRecFramesFile), QLatin1String(Image::CanSendFramesFile)};
}

bool isConfigurationFile(const QString &folder, const QString &path)
{
    const QFileInfo target(path);
    // A path that does not exist yet is resolved through its folder, so a file about to be created
    // still matches one of the configuration's names.
    const QString resolved = target.exists() ? target.canonicalFilePath()
                                             : QFileInfo(target.absolutePath()).canonicalFilePath() + u'/' + target.fileName();
    const QDir dir(QFileInfo(folder).canonicalFilePath());
    for (const QString &name : configurationFileNames()) {
        const QFileInfo own(dir.filePath(name));
        if ((own.exists() ? own.canonicalFilePath() : own.absoluteFilePath()) == resolved)
            return true;
    }
    return false;
}

std::optional<QString> saveConfigurationFiles(const QString &folder, const QList<QPair<QString, QByteArray>> &files)
{
    FileTransaction transaction(folder);
    for (const auto &[name, bytes] : files)
        transaction.replace(name, bytes);
    return transaction.commit();
}
