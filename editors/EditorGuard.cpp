#include "editors/EditorGuard.h"

#include "model/ConfigurationFile.h"
#include "ui/AppContext.h"
#include "ui/Modal.h"

#include "common/FileAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

enum Text {
    TxtDiscardChanges = 3003,
    TxtReplaceUnread = 3004,
    TxtBackupFailed = 3005,
    TxtChangedOnDisk = 3703,
};

// The file's bytes themselves, or a mark of why there are none: comparing
// them costs far less than a digest at every opening of a window. Only a file
// far larger than any table is kept as a digest.
EditorGuard::FileState stateOf(const QString &path)
{
    constexpr qsizetype KeptBytes = 1024 * 1024;
    RegularFileRead read = readRegularFile(path, MaxFileBytes);
    if (!read.ok())
        return {int(read.status), false, {}};
    if (read.bytes.size() > KeptBytes)
        return {-1, true, QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha256)};
    return {-1, false, std::move(read.bytes)};
}

} // namespace

void EditorGuard::loaded(bool reported, const QString &path)
{
    m_reported = reported;
    m_loadedState = stateOf(path);
}

void EditorGuard::saved(const QString &path)
{
    m_reported = false;
    m_loadedState = stateOf(path);
}

std::unique_ptr<ConfigurationAccess> EditorGuard::beginLoad(const QString &path) const
{
    auto access = std::make_unique<ConfigurationAccess>();
    // A shorter wait than a save's: the window opens with the files as they are.
    if (access->open(QFileInfo(path).absolutePath(), ConfigurationAccess::Read, m_context.lang, std::chrono::milliseconds(1000)))
        return nullptr;
    return access;
}

std::unique_ptr<ConfigurationAccess> EditorGuard::beginSave(const QString &path) const
{
    auto access = std::make_unique<ConfigurationAccess>();
    if (const auto busy = access->open(QFileInfo(path).absolutePath(), ConfigurationAccess::Change, m_context.lang)) {
        Modal::showError(m_window, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), *busy));
        return nullptr;
    }
    if (!mayReplace(path))
        return nullptr;
    if (stateOf(path) != m_loadedState
        && !Modal::askYesNo(m_window, m_context.text(TxtChangedOnDisk).arg(QDir::toNativeSeparators(path))))
        return nullptr;
    return access;
}

EditorGuard::EditorGuard(QWidget *window, const AppContext &context)
    : m_window(window)
    , m_context(context)
{
}

bool EditorGuard::mayDiscard(bool modified) const
{
    return !modified || Modal::askYesNo(m_window, m_context.text(TxtDiscardChanges));
}

bool EditorGuard::mayReplace(const QString &path) const
{
    if (!m_reported || !QFileInfo::exists(path))
        return true; // nothing left to lose
    const QString shown = QDir::toNativeSeparators(path);
    if (!Modal::askYesNo(m_window, QStringLiteral("%1\n%2").arg(shown, m_context.text(TxtReplaceUnread))))
        return false;
    if (const auto error = keepBackup(path)) {
        Modal::showError(m_window, QStringLiteral("%1\n%2\n%3").arg(shown, m_context.text(TxtBackupFailed), *error));
        return false;
    }
    return true;
}
