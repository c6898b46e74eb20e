#pragma once
// A lock on a folder, for one writer or many readers at a time across
// processes. It is taken on the folder itself (flock), so nothing is left in
// the folder: it may be copied, archived or renamed as it is. The lock goes
// with the process, so a killed holder never leaves the folder locked.

#include "common/PosixFile.h"

#include <QString>

#include <chrono>

class FolderLock
{
public:
    enum Mode { Shared, Exclusive };
    enum Outcome { Locked, Busy, Failed };

    FolderLock() = default;
    ~FolderLock() { unlock(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock on `folder` in `mode`, waiting up to `wait` for holders
    // that keep it. Failed (with reason()) when the folder cannot be opened.
    Outcome lock(const QString &folder, Mode mode, std::chrono::milliseconds wait);

    // Turns a held lock into `mode`; Exclusive waits like lock().
    Outcome change(Mode mode, std::chrono::milliseconds wait);

    void unlock();
    bool isLocked() const { return bool(m_fd); }
    Mode mode() const { return m_mode; }
    const QString &reason() const { return m_reason; }

private:
    Outcome take(Mode mode, std::chrono::milliseconds wait);

#ifdef Q_OS_UNIX
    Fd m_fd;
#endif
    Mode m_mode = Shared;
    QString m_reason;
};
