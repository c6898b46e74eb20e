/*
 * Replaces several files of one folder so that a kill at any moment leaves all old contents or all
 * new ones. commit() first checks every target, then writes each new content under a ".txn."
 * temporary, then saves a journal listing the names, renames each temporary over its target, syncs
 * the folder and removes the journal. recoverFolder(), on the next access, reads that journal,
 * finishes the renames it lists, and deletes the journal and any leftover temporaries. A
 * file-scope step counter, reset at the start of each commit and shared by every transaction, lets
 * kill tests halt a commit after a set number of steps.
 */
#include "common/FileTransaction.h"

#include "common/FileAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// While this file exists the renames it lists are due, so its presence is what marks a commit as
// made.
const QString JournalName = QStringLiteral(".txn-journal");
const QString TemporaryPrefix = QStringLiteral(".txn.");

// -1 means no limit. stepsDone counts the steps of the current commit, so lastCommitSteps()
// reports the last commit's count.
int stepLimit = -1;
int stepsDone = 0;

// One more step of the commit; false when the kill test wants it to stop here.
bool step()
{
    // With a limit of 3, the first three calls count and the fourth returns false, leaving the
    // folder as a kill after three steps would.
    if (stepLimit >= 0 && stepsDone >= stepLimit)
        return false;
    ++stepsDone;
    return true;
}

QString interrupted()
{
    return QStringLiteral("stopped by the kill test");
}

// The names a journal lists, or nothing when it is not one of ours.
std::optional<QStringList> journalNames(const QByteArray &journal)
{
    // The text "replace\na\nb\n" splits into "replace", "a", "b" and an empty last entry; the
    // first and last are checked and dropped, leaving "a" and "b". A journal with no names,
    // "replace\n", gives an empty list.
    QStringList lines = QString::fromUtf8(journal).split(u'\n');
    if (lines.size() < 2 || lines.takeFirst() != QLatin1String("replace") || lines.takeLast() != QLatin1String(""))
        return std::nullopt;
    for (const QString &name : lines) {
        // A single name that could reach outside the folder, or name the folder itself, rejects
        // the whole journal, so recovery renames nothing from it.
        if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
            return std::nullopt;
    }
    return lines;
}

std::optional<QString> renameOver(const QDir &dir, const QString &from, const QString &to)
{
    // POSIX rename replaces an existing target in one step, which the all-or-nothing rule relies
    // on.
    if (::rename(QFile::encodeName(dir.filePath(from)).constData(), QFile::encodeName(dir.filePath(to)).constData()) != 0)
        return systemReason(errno);
    return std::nullopt;
}

void syncFolder(const QDir &dir)
{
    // Syncing the directory writes its entries, the renames among them, to disk; a folder that
    // cannot be opened is passed over.
    const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Temporaries of a killed commit, and of a killed saveFileAtomically (".<name>.<random>.tmp").
bool isLeftover(const QString &name)
{
    // Matches, for example, ".data.x9k.tmp": a leading dot, a name, a part of lower-case letters
    // and digits, then ".tmp".
    static const QRegularExpression single(QStringLiteral("^\\..+\\.[0-9a-z]+\\.tmp$"));
    return name.startsWith(TemporaryPrefix) || single.match(name).hasMatch();
}

} // namespace

void FileTransaction::stopAfterSteps(int steps)
{
    stepLimit = steps;
}

int FileTransaction::lastCommitSteps()
{
    return stepsDone;
}

std::optional<QString> FileTransaction::commit()
{
    // Every check below runs before any temporary is written, so a refusal leaves the folder
    // untouched.
    stepsDone = 0;
    const QDir dir(m_folder);
    for (const File &f : m_files) {
        if (f.bytes.size() > MaxFileBytes)
            return saveFileAtomically(dir.filePath(f.name), f.bytes); // the writer's own refusal
        struct stat st {};
        const QByteArray path = QFile::encodeName(dir.filePath(f.name));
        // lstat does not follow links. A missing target passes, since the rename creates it, and a
        // link passes as well, since rename replaces the link itself.
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            return QDir::toNativeSeparators(dir.filePath(f.name)) + QStringLiteral(": ") + systemReason(EISDIR);
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return QDir::toNativeSeparators(dir.filePath(f.name)) + QStringLiteral(": ")
                   + QCoreApplication::translate("FileAccess", "not a regular file (a FIFO, device or socket); it is left as it is");
        // A read-only file is kept so: renaming over it would go round its protection.
        if (S_ISREG(st.st_mode) && ::access(path.constData(), W_OK) != 0)
            return QDir::toNativeSeparators(dir.filePath(f.name)) + QStringLiteral(": ") + systemReason(errno);
    }

    QByteArray journal = "replace\n";
    for (const File &f : m_files) {
        if (!step())
            return interrupted();
        // With no journal written yet, recoverFolder deletes the temporaries already written, so
        // the old files stay as they were.
        if (auto failure = saveFileAtomically(dir.filePath(TemporaryPrefix + f.name), f.bytes)) {
            recoverFolder(m_folder);
            return QDir::toNativeSeparators(dir.filePath(f.name)) + QStringLiteral(": ") + *failure;
        }
        // The new file keeps the permissions of the one it replaces.
        struct stat st {};
        // stat follows a link, so a linked target passes its file's mode on. The mask 07777 keeps
        // the permission bits with setuid, setgid and sticky. A failing chmod is ignored.
        if (::stat(QFile::encodeName(dir.filePath(f.name)).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::chmod(QFile::encodeName(dir.filePath(TemporaryPrefix + f.name)).constData(), st.st_mode & 07777);
        journal += f.name.toUtf8() + '\n';
    }
    // A stop here leaves every temporary and no journal, which recovery undoes.
    if (!step())
        return interrupted();
    // The journal is saved atomically, so it is whole or absent; its appearance is the point after
    // which recovery completes the commit rather than undoing it.
    if (auto failure = saveFileAtomically(dir.filePath(JournalName), journal)) {
        recoverFolder(m_folder);
        return QDir::toNativeSeparators(dir.filePath(JournalName)) + QStringLiteral(": ") + *failure;
    }
    // From here the change is made: a failure is finished by the next access.
    for (const File &f : m_files) {
        if (!step())
            return interrupted();
        // On failure the journal and the temporaries not yet renamed stay, so recoverFolder
        // renames them later.
        if (auto failure = renameOver(dir, TemporaryPrefix + f.name, f.name))
            return QDir::toNativeSeparators(dir.filePath(f.name)) + QStringLiteral(": ") + *failure;
    }
    // The sync comes before the journal's removal, so the journal never disappears from disk ahead
    // of the renames it lists.
    syncFolder(dir);
    if (!step())
        return interrupted();
    QFile::remove(dir.filePath(JournalName));
    return std::nullopt;
}

bool folderNeedsRecovery(const QString &folder)
{
    // Hidden is needed because the journal and every temporary begin with a dot.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
    return std::any_of(names.begin(), names.end(), [](const QString &n) { return n == JournalName || isLeftover(n); });
}

std::optional<QString> recoverFolder(const QString &folder)
{
    const QDir dir(folder);
    // Read with a 1 MiB limit and without following a link.
    const RegularFileRead journal = readRegularFile(dir.filePath(JournalName), 1024 * 1024, Links::Refuse);
    if (journal.ok()) {
        if (const auto names = journalNames(journal.bytes)) {
            for (const QString &name : *names) {
                struct stat st {};
                // A temporary that is gone or is not a regular file is skipped instead of renamed.
                if (::lstat(QFile::encodeName(dir.filePath(TemporaryPrefix + name)).constData(), &st) != 0
                    || !S_ISREG(st.st_mode))
                    continue; // renamed before the kill
                // Returning here keeps the journal, so the next recovery tries the remaining names
                // again.
                if (auto failure = renameOver(dir, TemporaryPrefix + name, name))
                    return QDir::toNativeSeparators(dir.filePath(name)) + QStringLiteral(": ") + *failure;
            }
            syncFolder(dir);
        }
    }
    // A journal that exists but cannot be read or is not in commit()'s form is removed as well;
    // its temporaries are then deleted below, leaving the old files.
    if (journal.status != RegularFileRead::Missing)
        QFile::remove(dir.filePath(JournalName));
    // Removal failures are not reported; the result is still success.
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (isLeftover(name))
            QFile::remove(dir.filePath(name));
    }
    return std::nullopt;
}
