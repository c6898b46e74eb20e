#include "app/ProgramState.h"

#include "app/Settings.h"
#include "language/LanguageTable.h"
#include "model/Device.h"

#include <QDir>
#include <QFileInfo>

void ProgramState::setProgramFolder(const QString &exePath)
{
    programFolder = QDir::cleanPath(exePath);
    const QDir exe(programFolder);
    masterFolder = exe.filePath(QLatin1String(Device::MasterFolder));
    projectsFolder = exe.filePath(QStringLiteral("PROJECTS"));
    languageFolder = exe.filePath(QStringLiteral("LANGUAGE"));
    for (const QString &folder : {masterFolder, projectsFolder, languageFolder}) {
        if (!QFileInfo(folder).isDir())
            exe.mkdir(QFileInfo(folder).fileName());
    }
}

QString ProgramState::settingsFile() const
{
    return QDir(programFolder).filePath(QStringLiteral("Marquetor.xml"));
}

QString ProgramState::configurationFolder(const QString &name) const
{
    return projectsFolder + u'/' + name;
}

void ProgramState::deriveFiles()
{
    auto file = [this](const char *name) {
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
    configurationPath = name.isEmpty() ? QString() : configurationFolder(name);
    deriveFiles();
}

void ProgramState::startUp(const QString &exePath, LanguageTable &table)
{
    setProgramFolder(exePath);
    configurationName.clear();
    configurationPath.clear();
    updateOption = 0;
    readBack = true;

    readSettings(settingsFile(), *this);
    table.load(languageFolder, language);

    if (!configurationName.isEmpty() && QFileInfo(configurationFolder(configurationName)).isDir())
        configurationPath = configurationFolder(configurationName);
    else
        configurationPath.clear();
    deriveFiles();
}
