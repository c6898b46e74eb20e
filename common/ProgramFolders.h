#pragma once
// Where a program keeps its files, in one of two modes.
//
// Portable: the program's folder carries a `portable` marker file (or the
// settings file of a portable folder made before the marker existed), and
// everything lies beside the program, as in the build's runtime folder and
// the tar.gz.
//
// Installed: any other folder. The settings live in the user's configuration
// folder (~/.config/<name>), the user's files in the user's data folder
// (~/.local/share/<name>), and the files shipped with the program are read
// from <prefix>/share/<lower-case name>, for programs in <prefix>/bin or in
// <prefix>/lib/<lower-case name>, where the helper programs are.

#include <QString>

struct ProgramFolders
{
    static constexpr char PortableMarker[] = "portable";

    bool portable = true;
    QString program;  // the folder of the running executable
    QString settings; // holds the settings file
    QString data;     // the user's files: configurations, firmware, languages, the update job
    QString shipped;  // the files shipped with the program, read only
    QString helpers;  // the helper programs (the updater)

    // Everything in `folder`.
    static ProgramFolders portableIn(const QString &folder);
    // The installed layout of a program in `programFolder`, for the user whose
    // folders QStandardPaths names (it follows HOME and the XDG variables).
    static ProgramFolders installedAt(const QString &programFolder, const QString &name);
    // The mode `programFolder` asks for: portable when it holds the marker or
    // the settings file `<name>.xml`.
    static ProgramFolders of(const QString &programFolder, const QString &name);
};
