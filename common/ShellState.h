#pragma once
// The shell state: the values the main window keeps for the whole run and
// every other window reads. It is built from an explicit program folder, so a
// test can run the whole program state in a temporary folder.

#include <QString>

class LanguageTable;

struct ShellState
{
    static inline const QString SW_Code = QStringLiteral("CFX4410");
    static inline const QString SW_Desc = QStringLiteral("OPC UA Server / CAN - Converter");
    static inline const QString SW_Version = QStringLiteral("1.001");
    static inline const QString HW_Code = QStringLiteral("GWX4410");
    static inline const QString Manual_Code = QStringLiteral("UMX4410");
    static inline const QString Default_Device_IP = QStringLiteral("192.168.2.205");
    static inline const QString Default_Language = QStringLiteral("English");

    // Folders beside the program.
    QString Exe_Path;
    QString Master_Path;
    QString Projects_Path;
    QString Language_Path;

    // The open configuration; Project_Path empty means none is open.
    QString Project_Name;
    QString Project_Path;

    QString File_ParGen;
    QString File_OPC_UA_Server;
    QString File_CAN_Rec_Frames;
    QString File_CAN_Send_Frames;

    QString Device_IP = Default_Device_IP;
    QString Language = Default_Language;
    bool Enable_Internet = false;
    bool Enable_Update = false;
    bool Enable_Jump_Field_Tables = false;
    bool Double_Click_Auto_Size = false;

    int Update_Option = 0;
    bool Read_Back = true;

    // Sets Exe_Path and the three folders beside it, creating those that are
    // missing (one level; a failure is silent, later steps report their own).
    void setProgramFolder(const QString &exePath);

    QString settingsFile() const;
    QString configurationFolder(const QString &name) const;

    // Derives the four configuration file paths from Project_Path.
    void Set_Files();

    // Opens the configuration `name`: Project_Name, Project_Path and the files.
    // An empty name leaves no configuration open.
    void openConfiguration(const QString &name);

    bool hasOpenConfiguration() const { return !Project_Path.isEmpty(); }

    // The start-up of the shell: program folder, settings file, language table,
    // the stored configuration when its folder still exists, the file paths.
    void startUp(const QString &exePath, LanguageTable &table);
};
