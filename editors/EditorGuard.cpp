#include "editors/EditorGuard.h"

#include "model/ConfigurationFile.h"
#include "ui/AppContext.h"
#include "ui/Modal.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum Text {
    TxtDiscardChanges = 3003,
    TxtReplaceUnread = 3004,
    TxtBackupFailed = 3005,
};

} // namespace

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
