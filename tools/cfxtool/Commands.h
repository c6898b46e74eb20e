#pragma once
// The subcommands of cfxtool. Each takes its own arguments (after the
// subcommand name) and returns the process exit code.

#include "model/ConfigurationAccess.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <optional>

class QCoreApplication;
class QTextStream;

int runLang(const QStringList &args);
int runCheck(const QStringList &args);
int runCompile(const QStringList &args);
int runInspect(const QStringList &args);
int runExportCsv(const QStringList &args);
int runImportCsv(const QStringList &args);
int runUpdate(const QStringList &args);
int runImportDbc(const QStringList &args);
int runMap(const QStringList &args);
int runReport(const QStringList &args);
int runExportDbc(const QStringList &args);
int runExportNodeSet(const QStringList &args);
int runDiff(const QStringList &args);
int runVerify(const QStringList &args);
// cfxtool update and cfxtool verify: one runner over the devices.
int runFleetCommand(const QStringList &args, bool verify);
int runReplay(const QStringList &args);
// The application `report` runs in; the other commands run a QCoreApplication.
std::unique_ptr<QCoreApplication> reportApplication(int &argc, char **argv);

// Writes an output file of a command: `-` is standard output, anything else
// goes through the safe writer. The reason on failure.
std::optional<QString> writeOutput(const QString &path, const QByteArray &bytes);

// Opens the configuration folder `dir` for a command in `mode`; false, with
// the reason on `err`, when another program keeps it.
bool openConfiguration(ConfigurationAccess &access, const QString &dir, ConfigurationAccess::Mode mode, QTextStream &err);
