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

// The gate before a configuration is compiled for a device: the first line
// checkConfigurationFolder would give, or nothing when the folder may be
// compiled. A file that is not XML, cannot be read, or does not begin with its
// root element fails like a refused check, since the compiler would read it as
// defaults. Missing files pass (the compiler gives their defaults). Reads only
// `folder`; writes nothing.
std::optional<QString> firstConfigurationFailure(const QString &folder, const LanguageTable &texts);
