/*
 * Implements the guarded file reads and the atomic save in two ways: with POSIX calls on Unix and
 * with QSaveFile and QFileInfo elsewhere. On Unix, calls relative to a folder descriptor and
 * O_NOFOLLOW keep links from being followed. saveFileAtomically checks the target's type and write
 * permission, writes a randomly named temporary beside it, syncs it and renames it over the
 * target. When the folder refuses new files, it falls back to writeInPlace. openRegular is the
 * shared gate for both readers; systemReason and the two regularFile texts turn errno values and
 * statuses into words.
 */
#include "common/FileAccess.h"
#include "common/PosixFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace {

#ifdef Q_OS_UNIX

// The folder refuses new files: the regular file `name` is written in place.
std::optional<QString> writeInPlace(int dirFd, const QByteArray &name, const QByteArray &bytes)
{
    // O_NOFOLLOW makes the open fail on a link and O_NONBLOCK keeps it from waiting on a FIFO; the
    // fstat below then rejects anything but a regular file.
    Fd fd(::openat(dirFd, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return systemReason(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return systemReason(errno);
    if (!S_ISREG(st.st_mode))
        return systemReason(EINVAL);
    // Overwritten first and cut after, so a full disk finds the old blocks still there.
    if (const int e = writeAllAt(fd.get(), bytes.constData(), bytes.size(), 0))
        return systemReason(e);
    // ftruncate cuts off whatever is left of a longer old file, and fsync makes the bytes durable
    // before success is returned.
    if (::ftruncate(fd.get(), off_t(bytes.size())) != 0 || ::fsync(fd.get()) != 0)
        return systemReason(errno);
    return std::nullopt;
}

#endif

} // namespace

namespace {

QString tooLargeToWrite()
{
    return QCoreApplication::translate("FileAccess", "more than %1 bytes, which no reader of the program accepts; nothing written")
        .arg(MaxFileBytes);
}

QString notRegularTarget()
{
    return QCoreApplication::translate("FileAccess", "not a regular file (a FIFO, device or socket); it is left as it is");
}

} // namespace

#ifdef Q_OS_UNIX

std::optional<QString> saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The size limit is checked before anything is opened, so an oversized write touches nothing.
    if (bytes.size() > MaxFileBytes)
        return tooLargeToWrite();
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    // All later calls are relative to this folder descriptor, so the check, the temporary and the
    // rename all happen in the same folder even if the path's folders change meanwhile.
    Fd dir(::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return systemReason(errno);

    struct stat target {};
    // AT_SYMLINK_NOFOLLOW examines a link itself, so a link at the target is neither folder nor
    // regular file. It passes the checks below and is replaced, with a new file mode of 0666 under
    // the umask.
    const bool exists = ::fstatat(dir.get(), name.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return systemReason(errno);
    const bool regular = exists && S_ISREG(target.st_mode);
    if (exists && S_ISDIR(target.st_mode))
        return systemReason(EISDIR);
    // A FIFO or device stays what it is: replacing /dev/null by a file breaks the machine.
    if (exists && !regular && !S_ISLNK(target.st_mode))
        return notRegularTarget();
    // A file made read-only is kept so: replacing it would go round its protection.
    if (regular && ::faccessat(dir.get(), name.constData(), W_OK, AT_EACCESS) != 0)
        return systemReason(errno);

    QByteArray temporary;
    Fd out;
    // Up to 16 names are tried. O_EXCL fails with EEXIST on a taken name, and only that error
    // leads to another try. A name is a dot, the target's name, a random 64-bit number in base 36
    // and .tmp, for example .settings.json.3k9x.tmp.
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".tmp";
        out.reset(::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           regular ? (target.st_mode & 0777) : 0666));
        if (!out && errno != EEXIST)
            break;
    }
    // EACCES or EPERM from a folder without write permission lead to an in-place write, but only
    // over an existing regular file. After 16 taken names, errno is EEXIST and is reported.
    if (!out) {
        const int e = errno;
        if ((e == EACCES || e == EPERM) && regular)
            return writeInPlace(dir.get(), name, bytes);
        return systemReason(e);
    }

    // Any failure after creation closes and removes the temporary, so the target is untouched and
    // no stray file is left.
    auto discard = [&](int error) -> std::optional<QString> {
        out.reset();
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return systemReason(error);
    };
    // The creation mode kept only the 0777 bits and was cut by the umask; fchmod restores the
    // target's full bits, including setuid, setgid and sticky.
    if (regular && ::fchmod(out.get(), target.st_mode & 07777) != 0)
        return discard(errno);
    if (const int e = writeAllAt(out.get(), bytes.constData(), bytes.size(), 0))
        return discard(e);
    if (::fsync(out.get()) != 0)
        return discard(errno);
    // close is checked because some file systems report write errors only there; release hands the
    // descriptor to close so the Fd no longer holds it.
    if (::close(out.release()) != 0)
        return discard(errno);
    // rename() replaces a link at `name` itself, not the file it points to.
    if (::renameat(dir.get(), temporary.constData(), dir.get(), name.constData()) != 0)
        return discard(errno);
    ::fsync(dir.get());
    return std::nullopt;
}

namespace {

// The descriptor of `path` opened non-blocking for reading when it is a regular
// file (so that a FIFO answers at once), with its status in `st`; otherwise -1,
// and `r` says why.
int openRegular(const QString &path, Links links, RegularFileRead &r, struct stat &st)
{
    // Links::Refuse adds O_NOFOLLOW. O_NONBLOCK makes a FIFO without a writer open at once instead
    // of waiting.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Fd fd(::open(QFile::encodeName(path).constData(), flags));
    if (!fd) {
        const int e = errno;
        // O_NOFOLLOW reports a link as ELOOP, or EMLINK on some systems. lstat confirms that the
        // name is a link before Link is returned; any other error becomes Unreadable with the
        // system's reason.
        if (e == ENOENT)
            r.status = RegularFileRead::Missing;
        else if (links == Links::Refuse && (e == ELOOP || e == EMLINK)
                 && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            r.status = RegularFileRead::Link;
        else
            r = {RegularFileRead::Unreadable, {}, systemReason(e)};
        return -1;
    }
    if (::fstat(fd.get(), &st) != 0) {
        r = {RegularFileRead::Unreadable, {}, systemReason(errno)};
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        r = {RegularFileRead::NotRegular, {}, {}};
        return -1;
    }
    r = {RegularFileRead::Read, {}, {}};
    return fd.release();
}

} // namespace

RegularFileRead openRegularFile(const QString &path, QFile &file, Links links)
{
    RegularFileRead r;
    struct stat st {};
    Fd fd(openRegular(path, links, r, st));
    if (!fd)
        return r;
    // A regular file: reads may wait for the disk again.
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile owns the descriptor once it is open, so fd lets go of it; if
    // the open fails, fd still closes it.
    if (!file.open(fd.get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return {RegularFileRead::Unreadable, {}, file.errorString()};
    fd.release();
    return r;
}

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes, Links links)
{
    RegularFileRead r;
    struct stat st {};
    Fd fd(openRegular(path, links, r, st));
    if (!fd)
        return r;
    // A reported size over the limit is refused without reading anything.
    if (st.st_size > maxBytes)
        return {RegularFileRead::TooLarge, {}, {}};

    // The reported size is not trusted (files under /proc report 0 and never end).
    // Reads start at 16 KiB (a multiple of what any /proc file wants) and double.
    QByteArray bytes(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(st.st_size + 1, 16384))), Qt::Uninitialized);
    // The buffer starts at the reported size plus one, at least 16384 and at most maxBytes + 1;
    // the extra byte shows a file that reaches past the limit. With maxBytes 1 MiB and a /proc
    // file reporting 0, it grows 16384, 32768, 65536 and so on, up to 1048577.
    qint64 done = 0;
    for (;;) {
        // A full buffer grows only while it is within the limit; a full buffer of maxBytes + 1
        // bytes means the file is too large.
        if (done == bytes.size()) {
            if (done > maxBytes)
                return {RegularFileRead::TooLarge, {}, {}};
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, done * 2)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {RegularFileRead::Unreadable, {}, systemReason(errno)};
        if (n == 0)
            break;
        done += n;
    }
    if (done > maxBytes)
        return {RegularFileRead::TooLarge, {}, {}};
    // Only the bytes actually read are kept.
    bytes.truncate(qsizetype(done));
    return {RegularFileRead::Read, bytes, {}};
}

#else

std::optional<QString> saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (bytes.size() > MaxFileBytes)
        return tooLargeToWrite();
    // QSaveFile writes through a link at the target: refuse one.
    if (QFileInfo(path).isSymLink())
        return QStringLiteral("%1 is a link").arg(QDir::toNativeSeparators(path));
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile() && !QFileInfo(path).isDir())
        return notRegularTarget();
    QSaveFile file(path);
    // QSaveFile does the temporary-and-rename here; the direct-write fallback lets it write the
    // target in place when no temporary can be made beside it.
    file.setDirectWriteFallback(true);
    // Unbuffered, so a short write (a full disk) shows here and not in a flush commit() hides.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // A short write cancels the save, which leaves the old file as it was.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // commit replaces the target with what was written.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

RegularFileRead openRegularFile(const QString &path, QFile &file, Links links)
{
    // The link test comes first because exists and isFile follow a link to its target.
    const QFileInfo info(path);
    if (links == Links::Refuse && info.isSymLink())
        return {RegularFileRead::Link, {}, {}};
    if (!info.exists())
        return {RegularFileRead::Missing, {}, {}};
    if (!info.isFile())
        return {RegularFileRead::NotRegular, {}, {}};
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return {RegularFileRead::Unreadable, {}, file.errorString()};
    return {RegularFileRead::Read, {}, {}};
}

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes, Links links)
{
    QFile file;
    RegularFileRead r = openRegularFile(path, file, links);
    if (r.status != RegularFileRead::Read)
        return r;
    // Reading maxBytes + 1 bytes tells a file just over the limit apart from one exactly at it.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {RegularFileRead::Unreadable, {}, file.errorString()};
    if (bytes.size() > maxBytes)
        return {RegularFileRead::TooLarge, {}, {}};
    return {RegularFileRead::Read, bytes, {}};
}

#endif

QString systemReason(int error)
{
    // The generic category gives the C library's text for the errno value, decoded from the local
    // 8-bit encoding.
    return QString::fromLocal8Bit(std::generic_category().message(error));
}

QString regularFileProblem(const RegularFileRead &read, const QString &shownPath, qint64 maxBytes)
{
    switch (read.status) {
    // Read gives an empty text, so an empty result means there is nothing to report.
    case RegularFileRead::Read: return {};
    case RegularFileRead::Missing: return QStringLiteral("%1 does not exist").arg(shownPath);
    case RegularFileRead::Link: return QStringLiteral("%1 is a symbolic link").arg(shownPath);
    case RegularFileRead::NotRegular: return QStringLiteral("%1 is not a regular file").arg(shownPath);
    case RegularFileRead::TooLarge: return QStringLiteral("%1 holds more than %2 bytes").arg(shownPath).arg(maxBytes);
    case RegularFileRead::Unreadable: return QStringLiteral("%1 cannot be read: %2").arg(shownPath, read.reason);
    }
    return {};
}

QString regularFileReason(const RegularFileRead &read, qint64 maxBytes)
{
    switch (read.status) {
    case RegularFileRead::Read: return {};
    // Missing uses the system's ENOENT text, so it reads like the other system reasons.
    case RegularFileRead::Missing: return systemReason(ENOENT);
    case RegularFileRead::Link: return QCoreApplication::translate("FileAccess", "a symbolic link");
    case RegularFileRead::NotRegular: return QCoreApplication::translate("FileAccess", "not a regular file");
    case RegularFileRead::TooLarge: return QCoreApplication::translate("FileAccess", "more than %1 bytes").arg(maxBytes);
    case RegularFileRead::Unreadable: return read.reason;
    }
    // Reached only when status holds a value outside the enum.
    return {};
}
