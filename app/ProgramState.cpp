/*
 * Fills in a ProgramState: the folder paths derived from a ProgramFolders value, the settings and
 * updater paths, the language search list, and the four file paths of the open configuration.
 * startUp runs the steps in a fixed order. It sets the folders, resets the configuration and
 * update fields, and reads settings, which set configurationName and language. It then loads the
 * language table, keeps the stored configuration only when its folder exists, and derives the file
 * paths. openConfiguration and startUp both end in deriveFiles, which keeps the file paths in step
 * with configurationPath.
 */
#include "app/ProgramState.h"

#include "app/Settings.h"
#include "language/LanguageTable.h"
#include "model/Device.h"

#include <QDir>
#include <QFileInfo>

void ProgramState::setProgramFolder(const QString &exePath)
{
    setFolders(ProgramFolders::portableIn(exePath));
}

void ProgramState::setFolders(const ProgramFolders &where)
{
    folders = where;
    programFolder = where.program;
    const QDir data(where.data);
    masterFolder = data.filePath(QLatin1String(Device::MasterFolder));
    projectsFolder = data.filePath(QStringLiteral("PROJECTS"));
    languageFolder = data.filePath(QStringLiteral("LANGUAGE"));
    // In portable mode each missing folder is made one level below data, so a missing data folder
    // is not created. Installed mode makes the whole chain. Neither result is checked.
    for (const QString &folder : {masterFolder, projectsFolder, languageFolder}) {
        if (QFileInfo(folder).isDir())
            continue;
        if (where.portable)
            data.mkdir(QFileInfo(folder).fileName());
        else
            QDir().mkpath(folder);
    }
    // Only the installed layout gets its settings folder created here; portable mode creates none.
    if (!where.portable && !QFileInfo(where.settings).isDir())
        QDir().mkpath(where.settings);
}

QString ProgramState::settingsFile() const
{
    return QDir(folders.settings).filePath(Device::ProgramName + QStringLiteral(".xml"));
}

QString ProgramState::updateJobFile() const
{
    return QDir(folders.data).filePath(QStringLiteral("Ethernet_Update.xml"));
}

QString ProgramState::updaterProgram() const
{
#ifdef Q_OS_WIN
    return QDir(folders.helpers).filePath(QStringLiteral("Ethernet_Update.exe"));
#else
    return QDir(folders.helpers).filePath(QStringLiteral("Ethernet_Update"));
#endif
}

QStringList ProgramState::languageFolders() const
{
    QStringList all{languageFolder};
    const QString shipped = QDir(folders.shipped).filePath(QStringLiteral("LANGUAGE"));
    // cleanPath makes equivalent spellings of one folder compare equal, so when the user and
    // shipped folders coincide the folder is listed only once.
    if (QDir::cleanPath(shipped) != QDir::cleanPath(languageFolder))
        all << shipped;
    return all;
}

QString ProgramState::configurationFolder(const QString &name) const
{
    return projectsFolder + u'/' + name;
}

void ProgramState::deriveFiles()
{
    auto file = [this](const char *name) {
        // With no configuration open, each path is empty rather than a bare file name, so callers
        // can test for emptiness.
        return configurationPath.isEmpty() ? QString() : configurationPath + u'/' + QLatin1String(name);
    };
    parGenFile = file(Image::ParGenFile);
    opcUaServerFile = file(Image::OpcUaServerFile);
    receiveFramesFile = file(Image::CanRecFramesFile);
    sendFramesFile = file(Image::CanSendFramesFile);
}

void ProgramState::openConfiguration(const QString &name)
{
    configurationName = name;
    // The path is built whether or not the folder exists. Only startUp checks that the folder
    // exists.
    configurationPath = name.isEmpty() ? QString() : configurationFolder(name);
    deriveFiles();
}

void ProgramState::startUp(const QString &exePath, LanguageTable &table)
{
    startUp(ProgramFolders::portableIn(exePath), table);
}

void ProgramState::startUp(const ProgramFolders &where, LanguageTable &table)
{
    setFolders(where);
    configurationName.clear();
    configurationPath.clear();
    // updateOption and readBack are not stored in settings, so every start resets them here.
    updateOption = 0;
    readBack = true;

    // Settings must be read before the table loads, because they supply the language that
    // table.load uses.
    readSettings(settingsFile(), *this);
    table.load(languageFolders(), language);

    // A stored configuration whose folder is gone leaves configurationPath empty, but
    // configurationName keeps the stored text.
    if (!configurationName.isEmpty() && QFileInfo(configurationFolder(configurationName)).isDir())
        configurationPath = configurationFolder(configurationName);
    else
        configurationPath.clear();
    deriveFiles();
}
