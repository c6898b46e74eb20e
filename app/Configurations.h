#pragma once
// Configurations on disk: one folder per configuration under PROJECTS, named
// after the configuration, with a bin folder for the compiled images.

#include <QString>
#include <QStringList>

enum class CreateOutcome {
    Created,
    EmptyName,     // text 107
    AlreadyExists, // text 106
    NotCreated,    // text 105: the name is not one plain folder name, or the system refused it
};

// True when `name` can only ever name one folder directly inside PROJECTS:
// not "." or "..", no path separator, no control character, and on Windows
// none of the characters it forbids in file names.
bool isPlainFolderName(const QString &name);

// Creates the configuration folder `name` under `projectsPath` and its bin folder.
CreateOutcome createConfiguration(const QString &projectsPath, const QString &name);

// The configuration folders under `projectsPath`, sorted without regard to case.
QStringList configurationNames(const QString &projectsPath);

// Position of the first entry equal to `name` when both are folded to upper case, or -1.
int indexOfConfiguration(const QStringList &names, const QString &name);

// The configuration name that `projectPath` stands for ("" when none is open).
QString configurationNameOf(const QString &projectsPath, const QString &projectPath);
