/*
 * Builds a ProgramFolders value. portableIn points every folder at the cleaned program folder.
 * installedAt derives the shipped and helper folders from the install prefix and the user folders
 * from QStandardPaths. of() picks one of the two by the files present in the program folder.
 */
#include "common/ProgramFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ProgramFolders ProgramFolders::portableIn(const QString &folder)
{
    const QString here = QDir::cleanPath(folder);
    // The values follow the field order: portable, program, settings, data, shipped, helpers.
    return {true, here, here, here, here, here};
}

namespace {
// A user folder; without a usable answer from the environment, the one under
// the home folder, never a relative or root folder.
QString userFolder(QStandardPaths::StandardLocation location, const char *underHome)
{
    const QString found = QStandardPaths::writableLocation(location);
    // An empty or relative answer falls back to the home folder plus `underHome`, for example
    // "/home/u/.config".
    return QDir::isAbsolutePath(found) ? found : QDir::homePath() + QLatin1String(underHome);
}
} // namespace

ProgramFolders ProgramFolders::installedAt(const QString &programFolder, const QString &name)
{
    ProgramFolders f;
    f.portable = false;
    f.program = QDir::cleanPath(programFolder);
    const QString own = name.toLower();
    // <prefix>/lib/<own> holds the helpers; every other folder is <prefix>/bin.
    const QFileInfo at(f.program);
    // For "/opt/x/lib/tool" with name "Tool", the prefix is "/opt/x", so shipped is
    // "/opt/x/share/tool" and helpers is "/opt/x/lib/tool"; "/opt/x/bin" gives the same prefix.
    const bool inLib = at.fileName() == own && QFileInfo(at.path()).fileName() == QLatin1String("lib");
    const QString prefix = QDir::cleanPath(f.program + (inLib ? QLatin1String("/../..") : QLatin1String("/..")));
    f.shipped = prefix + QLatin1String("/share/") + own;
    f.helpers = prefix + QLatin1String("/lib/") + own;
    // The user folders keep the name's case; only shipped and helpers use the lower-case form.
    f.settings = userFolder(QStandardPaths::GenericConfigLocation, "/.config") + u'/' + name;
    f.data = userFolder(QStandardPaths::GenericDataLocation, "/.local/share") + u'/' + name;
    return f;
}

ProgramFolders ProgramFolders::of(const QString &programFolder, const QString &name)
{
    const QDir folder(programFolder);
    const bool portable = QFileInfo::exists(folder.filePath(QLatin1String(PortableMarker)))
                          || QFileInfo::exists(folder.filePath(name + QLatin1String(".xml")));
    return portable ? portableIn(programFolder) : installedAt(programFolder, name);
}
