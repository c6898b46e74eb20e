#pragma once
// Files and bytes for the tests: a whole file written or read in one call, the
// fixtures, and a repeatable byte pattern.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Writes `bytes` as the whole file at `path`, making its folder first.
// False when the file cannot be written whole.
[[nodiscard]] inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The whole file at `path`; "<unreadable>" when it cannot be read, so that a
// missing file never passes for an empty one.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A file of tests/fixtures, by its path there ("dbc/clean.dbc").
inline QString fixturePath(const QString &name)
{
    return QStringLiteral(CFX_FIXTURES "/") + name;
}

inline QByteArray readFixture(const QString &name)
{
    return readFile(fixturePath(name));
}

// `size` bytes in which neighbouring 256-byte blocks differ, so that a chunk
// written to the wrong place shows; another `seed` gives other bytes.
inline QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed + (i >> 8)) & 0xFF);
    return bytes;
}
