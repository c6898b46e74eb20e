#pragma once
// The data checks of the editors run over a configuration folder, as each
// editor runs its own on OK: what a build script or `cfxtool check` reports.

#include <QString>
#include <QStringList>

class LanguageTable;

// One line "<file name>: <message>" for each file of `folder` that exists and
// fails to load or to pass its editor's check, in editor order; empty when
// every present file passes. Messages come from `texts`.
QStringList checkConfigurationFolder(const QString &folder, const LanguageTable &texts);
