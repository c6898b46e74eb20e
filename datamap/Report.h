#pragma once
// The commissioning report of a configuration folder, as a PDF on A4:
// configuration name, date and program version; the communication parameters
// as the compiler takes them; the three tables (long ones go on over pages
// with their header repeated); the map picture; the warnings; the size and
// CRC-32 of bank1.bin and bank2.bin when they exist. Needs a QGuiApplication.

#include <QDateTime>
#include <QString>
#include <optional>

class LanguageTable;

// Writes the report of `folder` to `pdfPath` (atomically); the reason on failure.
std::optional<QString> writeReport(const QString &folder, const QString &pdfPath, const LanguageTable &texts,
                                   const QDateTime &when = QDateTime::currentDateTime());
