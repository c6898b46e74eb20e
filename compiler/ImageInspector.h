#pragma once
// Reading compiled images back, in words. Every read is bounds-checked: a
// truncated or corrupted image is reported as such, never read past its end.

#include "compiler/ImageCompiler.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// bank1.bin decoded; the fields past `size` only when it is whole (2048 bytes).
struct DecodedParameters
{
    qint64 size = 0;
    bool whole = false;
    quint32 storedChecksum = 0;
    quint32 computedChecksum = 0;
    quint32 bitRate = 0;
    quint32 bitRateCopy = 0;
    std::array<quint8, 4> ipAddress{};
    std::array<quint8, 4> subnetMask{};
    std::array<quint8, 4> gateway{};
    std::array<quint8, 4> dns{};
    std::array<quint16, 3> ports{};
    quint32 frameCount = 0;
    quint32 tableImageAddress = 0;
    quint32 opcUaBlockAddress = 0;
};

struct DecodedVariable
{
    VariableRecord record; // Name holds the name when nameReadable
    bool nameReadable = false;
};

// bank2.bin decoded, as far as it goes.
struct DecodedTable
{
    qint64 size = 0;
    bool headerRead = false;        // long enough for the frame table and the OPC UA header
    QList<FrameSlot> frames;        // the used slots, in order
    quint16 port = 0;
    quint16 variableCount = 0;
    quint32 variablesAddress = 0;
    quint32 ntpAddress = 0;
    quint32 ntpPollTime = 0;
    std::optional<QString> ntpServer; // nothing when unreadable
    bool recordsRead = false;       // the variable records fit in the image
    QList<DecodedVariable> variables;
};

struct ImageInspection
{
    std::optional<DecodedParameters> bank1; // nothing when missing
    std::optional<DecodedTable> bank2;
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
// The same without the JSON report, for those that read the decoded values.
ImageInspection decodeImages(const std::optional<QByteArray> &bank1, const std::optional<QByteArray> &bank2);

// Reads binFolder/bank1.bin and bank2.bin and decodes them.
ImageInspection inspectImageFolder(const QString &binFolder);

// The report in words, one item a line; the problems are not part of it.
QString inspectionText(const ImageInspection &inspection);
