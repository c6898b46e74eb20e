#pragma once
// The subcommands of cfxtool. Each takes its own arguments (after the
// subcommand name) and returns the process exit code.

#include <QStringList>

int runLang(const QStringList &args);
int runCheck(const QStringList &args);
int runCompile(const QStringList &args);
int runInspect(const QStringList &args);
int runExportCsv(const QStringList &args);
int runImportCsv(const QStringList &args);
int runUpdate(const QStringList &args);
int runImportDbc(const QStringList &args);
