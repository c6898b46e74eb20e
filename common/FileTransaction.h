#pragma once
// Several files of one folder replaced together: after a kill at any moment,
// the folder holds either every old file or every new one.
//
// commit() writes each new file beside its place under a fixed temporary name
// (".txn.<name>"), then the journal (".txn-journal", written atomically, so it
// is either whole or absent) naming the files, then renames each temporary
// over its file, then removes the journal. recoverFolder(), run by the next
// access before it reads, finishes the renames when the journal is there and
// otherwise removes the temporaries, so a killed commit takes effect whole or
// not at all. Callers hold the folder's exclusive lock (FolderLock) for both.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class FileTransaction
{
public:
    explicit FileTransaction(const QString &folder) : m_folder(folder) {}

    // Adds the file `name` (in the folder, no separator) to be written with `bytes`.
    void replace(const QString &name, const QByteArray &bytes) { m_files.append({name, bytes}); }

    // Writes every added file, all or none; the reason on failure. A target
    // that is not a regular file or link, or one the user may not write, is
    // refused before anything is written.
    std::optional<QString> commit();

    // For kill tests: the commit after this call stops dead (as a kill would)
    // after `steps` steps, each a file written, created, renamed or removed;
    // -1 lets it run. The number of steps of the last commit is kept.
    static void stopAfterSteps(int steps);
    static int lastCommitSteps();

private:
    struct File
    {
        QString name;
        QByteArray bytes;
    };
    QString m_folder;
    QList<File> m_files;
};

// Whether `folder` holds what a killed commit left (a journal or temporaries).
bool folderNeedsRecovery(const QString &folder);

// Completes or undoes what a killed commit left in `folder` and removes its
// temporaries, and those of a killed single-file write; the reason on failure.
std::optional<QString> recoverFolder(const QString &folder);
