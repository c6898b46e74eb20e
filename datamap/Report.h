#pragma once
// The commissioning report of a configuration folder, as a PDF on A4:
// configuration name, date and program version; the communication parameters
// as the compiler takes them; the three tables (long ones go on over pages
// with their header repeated); the map picture; the warnings; the size and
// CRC-32 of bank1.bin and bank2.bin when they exist. Needs a QGuiApplication.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

class LanguageTable;

// Writes the report of `folder` to `pdfPath` through the safe writer; the
// reason on failure. A table or image that cannot be read writes nothing.
std::optional<QString> writeReport(const QString &folder, const QString &pdfPath, const LanguageTable &texts,
                                   const QDateTime &when = QDateTime::currentDateTime());

// The report of `folder` as PDF bytes into `pdf`; the reason on failure.
std::optional<QString> renderReport(const QString &folder, QByteArray &pdf, const LanguageTable &texts,
                                    const QDateTime &when = QDateTime::currentDateTime());

// Why the report of `folder` cannot be made: a table that does not load, or an
// image in bin/ that is there but not a readable regular file.
std::optional<QString> reportInputProblem(const QString &folder);
