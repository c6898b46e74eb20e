#pragma once
// Reading compiled images back, in words. Every read is bounds-checked: a
// truncated or corrupted image is reported as such, never read past its end.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct ImageInspection
{
    QJsonObject report;  // {"bank1": {...}, "bank2": {...}, "problems": [...]}
    QStringList problems; // empty when both images are whole and consistent
    // The size of the table image bank2 holds: the end of its last record or
    // text, whatever follows it (device memory read back holds more); -1 when
    // its records cannot be laid out.
    qint64 tableImageEnd = -1;
    bool ok() const { return problems.isEmpty(); }
};

// Decodes the two images; nothing stands for a missing file.
ImageInspection inspectImages(const std::optional<QByteArray> &bank1, const std::optional<QByteArray> &bank2);

// Reads binFolder/bank1.bin and bank2.bin and decodes them.
ImageInspection inspectImageFolder(const QString &binFolder);

// The report in words, one item a line; the problems are not part of it.
QString inspectionText(const ImageInspection &inspection);
