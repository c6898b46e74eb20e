/*
 * Takes an advisory flock, shared or exclusive, on a descriptor opened on the folder itself,
 * polling until a deadline. lock() opens that descriptor and then calls take(), change() calls
 * take() again on the held descriptor, and unlock() releases by closing it. Off Unix, lock() and
 * take() only record the mode and report Locked.
 */
#include "common/FolderLock.h"

#include "common/FileAccess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#endif

FolderLock::Outcome FolderLock::lock(const QString &folder, Mode mode, std::chrono::milliseconds wait)
{
    // Whatever was held before is released first, so a lock on another folder is never kept
    // alongside.
    unlock();
#ifdef Q_OS_UNIX
    m_fd.reset(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_fd) {
        m_reason = systemReason(errno);
        return Failed;
    }
    // On Busy or Failed the descriptor is closed, so isLocked() stays false.
    const Outcome outcome = take(mode, wait);
    if (outcome != Locked)
        m_fd.reset();
    return outcome;
#else
    Q_UNUSED(folder);
    Q_UNUSED(wait);
    m_mode = mode;
    return Locked;
#endif
}

FolderLock::Outcome FolderLock::change(Mode mode, std::chrono::milliseconds wait)
{
    // Without a held lock this fails and leaves reason() as it was.
    return isLocked() ? take(mode, wait) : Failed;
}

FolderLock::Outcome FolderLock::take(Mode mode, std::chrono::milliseconds wait)
{
#ifdef Q_OS_UNIX
    // Polled rather than blocking, so that the wait has a bound.
    const QDeadlineTimer deadline(wait);
    for (;;) {
        // LOCK_NB makes a conflicting holder fail at once with EWOULDBLOCK, instead of blocking.
        if (::flock(m_fd.get(), (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            m_mode = mode;
            return Locked;
        }
        // A file system without locks must not shut the user out of the configuration.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
            m_mode = mode;
            return Locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_reason = systemReason(errno);
            return Failed;
        }
        // The deadline is checked after an attempt, so a wait of 0 still tries once; otherwise
        // attempts repeat every 20 ms.
        if (deadline.hasExpired())
            return Busy;
        QThread::msleep(20);
    }
#else
    Q_UNUSED(wait);
    m_mode = mode;
    return Locked;
#endif
}

void FolderLock::unlock()
{
#ifdef Q_OS_UNIX
    m_fd.reset(); // closing the last descriptor drops the lock
#endif
}
