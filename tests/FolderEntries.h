#pragma once
// What a folder holds, for tests that check nothing was left behind or
// written outside.

#include <QDir>
#include <QDirIterator>
#include <QStringList>

// Every entry under `folder` (hidden ones too), as sorted paths relative to it.
inline QStringList entriesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}
