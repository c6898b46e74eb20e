#pragma once
// The data checks of the editors run over a configuration folder, as each
// editor runs its own on OK: what a build script or `cfxtool check` reports.

#include <QString>
#include <QStringList>
#include <optional>

class LanguageTable;

// One line "<file name>: <message>" for each file of `folder` that exists and
// fails to load or to pass its editor's check, in editor order; empty when
// every present file passes. Messages come from `texts`.
QStringList checkConfigurationFolder(const QString &folder, const LanguageTable &texts);

// "the communication parameters were never saved: save them once in Set Communication"
inline constexpr int TxtParametersNeverSaved = 3801;

// "ParGen.xml: " and that text: why a configuration without ParGen.xml goes to no device.
QString parametersNeverSavedMessage(const LanguageTable &texts);

// The gate before a configuration is compiled for a device: a missing
// ParGen.xml (the device would get the compiler's defaults, not what Set
// Communication shows), then the first line checkConfigurationFolder would
// give; nothing when the folder may be compiled. A file that is not XML or
// cannot be read fails like a refused check. Missing table files pass (the
// compiler gives their defaults). Reads only `folder`; writes nothing.
std::optional<QString> firstConfigurationFailure(const QString &folder, const LanguageTable &texts);
