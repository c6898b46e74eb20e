/*
 * Manages configuration folders under a projects folder: checking that a name is one folder entry,
 * creating the folder with a bin folder inside, listing existing folders sorted without regard to
 * case, finding a name in such a list without regard to case, and turning a full path back into a
 * name. The functions keep no state. They share one convention: a configuration's path is the
 * projects path, a slash, then the name. createConfiguration builds that path and
 * configurationNameOf takes it apart.
 */
#include "app/Configurations.h"

#include <QDir>
#include <QFileInfo>

bool isPlainFolderName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        // Code points below 32 are the control characters. A slash or backslash would make the
        // name a path, so "a/b" is rejected.
        if (c.unicode() < 32 || c == u'/' || c == u'\\')
            return false;
#ifdef Q_OS_WIN
        if (QStringView(u"<>:\"|?*").contains(c))
            return false;
#endif
    }
    return true;
}

CreateOutcome createConfiguration(const QString &projectsPath, const QString &name)
{
    // isPlainFolderName also rejects an empty name, so this check runs first to give an empty name
    // its own EmptyName outcome instead of NotCreated.
    if (name.isEmpty())
        return CreateOutcome::EmptyName;
    if (!isPlainFolderName(name))
        return CreateOutcome::NotCreated;
    const QString folder = projectsPath + u'/' + name;
    if (QFileInfo(folder).isDir())
        return CreateOutcome::AlreadyExists;
    // One level only: a missing PROJECTS folder is the system's refusal, not ours to mend.
    if (!QDir(projectsPath).mkdir(name))
        return CreateOutcome::NotCreated;
    // The result of mkpath is not checked, so Created is returned even when bin could not be made.
    QDir().mkpath(folder + QStringLiteral("/bin")); // a failure shows when the images are written
    return CreateOutcome::Created;
}

QStringList configurationNames(const QString &projectsPath)
{
    // Hidden is included so that dot-named folders on Unix also appear in the list.
    QStringList names = QDir(projectsPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort(Qt::CaseInsensitive);
    return names;
}

int indexOfConfiguration(const QStringList &names, const QString &name)
{
    // Both sides are upper-cased, so "alpha" finds "ALPHA". The first match in list order wins.
    const QString wanted = name.toUpper();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].toUpper() == wanted)
            return i;
    }
    return -1;
}

QString configurationNameOf(const QString &projectsPath, const QString &projectPath)
{
    const QString prefix = projectsPath + u'/';
    // The prefix includes the slash, so projectsPath itself or a sibling such as projectsPath +
    // "X/a" gives an empty name. Everything after the slash is returned unchanged, including any
    // further slashes.
    if (projectPath.isEmpty() || !projectPath.startsWith(prefix))
        return {};
    return projectPath.mid(prefix.size());
}
