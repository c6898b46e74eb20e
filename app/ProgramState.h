#pragma once
// The program state: the values the main window keeps for the whole run and
// every other window reads. It is built from an explicit program folder, so a
// test can run the whole program state in a temporary folder.

#include "common/ProgramFolders.h"
#include "model/Device.h"

#include <QString>
#include <QStringList>

class LanguageTable;

struct ProgramState
{
    static inline const QString DefaultDeviceAddress = Device::DefaultAddress;
    static inline const QString DefaultLanguage = QStringLiteral("English");

    // Where the program runs and keeps its files (all one folder when portable).
    ProgramFolders folders;
    QString programFolder;
    QString masterFolder;
    QString projectsFolder;
    QString languageFolder; // the user's language files; they win over the shipped ones

    // The open configuration; configurationPath empty means none is open.
    QString configurationName;
    QString configurationPath;

    QString parGenFile;
    QString opcUaServerFile;
    QString receiveFramesFile;
    QString sendFramesFile;

    QString deviceAddress = DefaultDeviceAddress;
    QString language = DefaultLanguage;
    bool internetEnabled = false;
    bool updateEnabled = false;
    bool jumpToNextField = false;
    bool doubleClickAutoSize = false;

    int updateOption = 0;
    bool readBack = true;

    // Sets programFolder and the three folders beside it, creating those that are
    // missing (one level; a failure is silent, later steps report their own).
    void setProgramFolder(const QString &exePath);
    // The same for either mode; an installed program's folders are made with
    // their parents.
    void setFolders(const ProgramFolders &where);

    QString settingsFile() const;
    // The update job handed to the updater.
    QString updateJobFile() const;
    // The updater program.
    QString updaterProgram() const;
    // Where language files and flags are looked up, the first holding a name winning.
    QStringList languageFolders() const;
    QString configurationFolder(const QString &name) const;

    // Derives the four configuration file paths from configurationPath.
    void deriveFiles();

    // Opens the configuration `name`: configurationName, configurationPath and the files.
    // An empty name leaves no configuration open.
    void openConfiguration(const QString &name);

    bool hasOpenConfiguration() const { return !configurationPath.isEmpty(); }

    // The start-up of the shell: program folder, settings file, language table,
    // the stored configuration when its folder still exists, the file paths.
    void startUp(const QString &exePath, LanguageTable &table);
    void startUp(const ProgramFolders &where, LanguageTable &table);
};
