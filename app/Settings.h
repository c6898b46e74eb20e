#pragma once
// The settings file Marquetor.xml beside the program:
//
//   <Conf_Settings>
//     <lastproj><projectname/></lastproj>
//     <lastipadd><ipaddress/></lastipadd>
//     <lastlang><language/></lastlang>
//     <lastinternet><enable_internet/><enable_update/>
//                   <enable_jump_field_tables/><Double_Click_Auto_Size/></lastinternet>
//   </Conf_Settings>
//
// The reader takes the first top-level node as the root whatever it is and
// reads each value on its own: a missing one takes its default, a present but
// empty one is empty. A flag is on only when its text is exactly "1".

#include <QByteArray>
#include <QString>
#include <optional>

struct ProgramState;

// Reads the settings into `state`; a missing or unreadable file gives every default.
void readSettings(const QString &path, ProgramState &state);
void readSettingsFrom(const QByteArray &bytes, ProgramState &state);

// The settings document for `state`.
QByteArray settingsDocument(const ProgramState &state);

// Writes the settings file, replacing it atomically; returns the system's reason on failure.
std::optional<QString> writeSettings(const QString &path, const ProgramState &state);
