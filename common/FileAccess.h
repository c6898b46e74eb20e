#pragma once
// Reading and writing files in folders the program did not make itself.
//
// Configurations travel as plain folders (archives, shares) and may hold
// symbolic links, FIFOs or files that never end. Every file the program
// writes goes through saveFileAtomically, which never writes through a link;
// files read from such folders go through readRegularFile, which never
// blocks and never reads more than asked.

#include <QByteArray>
#include <QString>

class QFile;

#include <optional>

// The largest file any reader of the program accepts, and so the largest any
// writer writes: a file past it would lock every command out of its folder.
inline constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

// Writes bytes to `path` atomically: into a new file beside it, of an
// unpredictable name and created exclusively, then renamed over `path`.
// A link at `path` is replaced by the file, never written through; a FIFO,
// device, socket or folder at `path` is refused and left as it is, and so are
// more than MaxFileBytes. An existing file keeps its permissions; one the user
// may not write is not replaced.
// When the folder refuses new files but `path` is a regular file the user may
// write, it is written in place instead (never through a link). Returns the
// system's reason on failure; the old file is then whole (or, in place, as
// far as the system allowed).
std::optional<QString> saveFileAtomically(const QString &path, const QByteArray &bytes);

struct RegularFileRead
{
    enum Status { Read, Missing, Link, NotRegular, TooLarge, Unreadable };
    Status status = Missing;
    QByteArray bytes; // Read: the whole file
    QString reason;   // Unreadable: the system's reason

    bool ok() const { return status == Read; }
};

enum class Links { Follow, Refuse };

// Reads the regular file `path` when it holds at most `maxBytes` bytes. Never
// blocks on a FIFO or device, and reads at most `maxBytes` + 1 bytes whatever
// size the file reports. With Links::Refuse, a link at `path` is not followed.
RegularFileRead readRegularFile(const QString &path, qint64 maxBytes, Links links = Links::Follow);

// Opens the regular file `path` in `file` for reading piece by piece (a log of
// any length), never blocking on a FIFO or device; status Read when it is open.
RegularFileRead openRegularFile(const QString &path, QFile &file, Links links = Links::Follow);

// One line for the user on why `read` failed, naming `shownPath`.
QString regularFileProblem(const RegularFileRead &read, const QString &shownPath, qint64 maxBytes);

// Why `read` failed, for a line that names the file already ("path: reason").
QString regularFileReason(const RegularFileRead &read, qint64 maxBytes);

// The system's words for an errno value.
QString systemReason(int error);
