/*
 * Derives the program's folder and file paths from one executable folder and the name of the open
 * configuration. startUp runs a fixed order: folders, reset values, settings file, language table,
 * a check that the stored configuration folder still exists, and then Set_Files, which builds the
 * four file paths from Project_Path.
 */
#include "common/ShellState.h"

#include "common/Settings.h"
#include "language/ULanguage.h"

#include <QDir>
#include <QFileInfo>

void ShellState::setProgramFolder(const QString &exePath)
{
    Exe_Path = QDir::cleanPath(exePath);
    const QDir exe(Exe_Path);
    Master_Path = exe.filePath(QStringLiteral("MASTER"));
    Projects_Path = exe.filePath(QStringLiteral("PROJECTS"));
    Language_Path = exe.filePath(QStringLiteral("LANGUAGE"));
    for (const QString &folder : {Master_Path, Projects_Path, Language_Path}) {
        if (!QFileInfo(folder).isDir())
            exe.mkdir(QFileInfo(folder).fileName());
    }
}

QString ShellState::settingsFile() const
{
    return QDir(Exe_Path).filePath(QStringLiteral("Marquetor.xml"));
}

QString ShellState::configurationFolder(const QString &name) const
{
    return Projects_Path + u'/' + name;
}

void ShellState::Set_Files()
{
    auto file = [this](const char *name) {
        // With no open configuration each file path is empty, not a bare file name relative to the
        // current folder.
        return Project_Path.isEmpty() ? QString() : Project_Path + u'/' + QLatin1String(name);
    };
    File_ParGen = file("ParGen.xml");
    File_OPC_UA_Server = file("OPC_UA_Server.xml");
    File_CAN_Rec_Frames = file("CAN_Rec_Frames.xml");
    File_CAN_Send_Frames = file("CAN_Send_Frames.xml");
}

void ShellState::openConfiguration(const QString &name)
{
    Project_Name = name;
    Project_Path = name.isEmpty() ? QString() : configurationFolder(name);
    Set_Files();
}

void ShellState::startUp(const QString &exePath, LanguageTable &table)
{
    setProgramFolder(exePath);
    // Cleared before readSettings, so a settings file without a stored configuration leaves none
    // open.
    Project_Name.clear();
    Project_Path.clear();
    Update_Option = 0;
    Read_Back = true;

    readSettings(settingsFile(), *this);
    table.Load_Lang(Language_Path, Language);

    // A stored name whose folder is gone keeps Project_Name but leaves Project_Path empty, so
    // hasOpenConfiguration reports none.
    if (!Project_Name.isEmpty() && QFileInfo(configurationFolder(Project_Name)).isDir())
        Project_Path = configurationFolder(Project_Name);
    else
        Project_Path.clear();
    Set_Files();
}
