#pragma once
// What differs between two configurations, as the device sees them.
//
// Each side is read into a ConfigurationContent: a pair of images is decoded
// by the decoder behind `cfxtool inspect`; a configuration folder is compiled
// in memory first and its images decoded the same way, so the comparison is
// always of what the device gets. A folder also brings what the images do not
// carry: the row numbers of its files, its disabled rows and the Mnemonics.
//
// compareContents matches the communication parameters field by field, the
// frames of each table by COB-ID and Type (several frames with one key in
// order), the variables by Name, and lists the changes in the order of the
// tables: parameters, receive frames, send frames, variables.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

struct ParameterValue
{
    QString field; // "CAN bit rate", "IP address", ...
    QString value; // as a user reads it: "250 kbit/s", "192.168.2.205", "none"
};

struct FrameRule
{
    quint32 identifier = 0;
    bool extended = false; // 2.0B (29 bits)
    quint32 time = 0;      // send frames
    quint32 timeOut = 0;   // receive frames
    bool onChange = false;
    bool onCMD = false;
    bool onTimer = false;
    int dim = 8;
    std::array<int, 8> bytes{-1, -1, -1, -1, -1, -1, -1, -1}; // -1: None
    int row = 0;           // 1-based: the file's row, or the frame's place among its table's frames in the images
    bool enabled = true;
    QString mnemonic;

    // Everything but the row.
    bool sameAs(const FrameRule &o) const
    {
        return identifier == o.identifier && extended == o.extended && time == o.time && timeOut == o.timeOut
               && onChange == o.onChange && onCMD == o.onCMD && onTimer == o.onTimer && dim == o.dim && bytes == o.bytes
               && enabled == o.enabled && mnemonic == o.mnemonic;
    }
};

struct VariableRule
{
    QString name;
    QString type; // the type's name, or "code N" for a code no type has
    int position = 0;
    int length = 0;
    bool readWrite = false;
    int row = 0;
    bool enabled = true;
    QString mnemonic;

    // Everything but the row.
    bool sameAs(const VariableRule &o) const
    {
        return name == o.name && type == o.type && position == o.position && length == o.length && readWrite == o.readWrite
               && enabled == o.enabled && mnemonic == o.mnemonic;
    }
};

struct ConfigurationContent
{
    QList<ParameterValue> parameters;
    QList<FrameRule> receive;
    QList<FrameRule> send;
    QList<VariableRule> variables;
    bool fromFiles = false; // rows of the files, disabled rows and Mnemonics are known
    qint64 tableImageSize = 0; // the length of bank2.bin
    // The lengths and CRC-32s of the two images, when they were at hand whole.
    struct ImageChecksums
    {
        quint32 parameterLength = 0;
        quint32 parameterCrc = 0;
        quint32 tableLength = 0;
        quint32 tableCrc = 0;
    };
    std::optional<ImageChecksums> imageChecksums;
};

struct ContentRead
{
    std::optional<ConfigurationContent> content;
    QString error; // why the side cannot be read, naming it
    bool ok() const { return content.has_value(); }
};

// Decodes a pair of images (nothing stands for a missing one); an image the
// decoder finds truncated or corrupted is an error, with its problems.
ContentRead contentOfImages(const std::optional<QByteArray> &bank1, const std::optional<QByteArray> &bank2);

// The images read back from a device: bank1's bytes, and the memory from
// where bank2 loads, of which only the table image's own length counts.
ContentRead contentOfDeviceImages(const QByteArray &bank1, const QByteArray &tableRegion);

// Compiles the configuration folder in memory (writing nothing) and decodes
// the images, then adds the rows, disabled rows and Mnemonics of its files.
ContentRead contentOfConfiguration(const QString &folder);

// A folder holding bank1.bin or bank2.bin is a pair of images, one holding
// any of the four configuration files a configuration; readContent refuses
// a folder with neither.
bool isImageFolder(const QString &folder);
ContentRead readContent(const QString &folder);

struct ConfigurationChange
{
    QString area;  // "parameters", "receive", "send", "variable"
    QString key;   // COB-ID ("0x181", 29-bit ones in eight digits "0x18FF0002"), variable Name; empty for parameters
    QString field; // "Dim", "Byte3", "position", "CAN bit rate", "added", "removed", "renamed", "Enable", "Mnemonic", ...
    std::optional<QString> oldValue; // nothing for an added rule
    std::optional<QString> newValue; // nothing for a removed rule
    int oldRow = 0; // 1-based rows on each side; 0 where the side has none
    int newRow = 0;
    bool disabled = false; // between rows disabled on both sides: the images do not carry it

    bool operator==(const ConfigurationChange &) const = default;
};

// The changes that turn `from` into `to`; empty when the device gets the same.
// Disabled rows and Mnemonics count only when both sides come from files.
QList<ConfigurationChange> compareContents(const ConfigurationContent &from, const ConfigurationContent &to);

// "receive 0x18FF0002: Byte3 12 -> 14 (row 3 -> 3)", "parameters: CAN bit rate 250 kbit/s -> 500 kbit/s".
QString changeLine(const ConfigurationChange &change);
// {"area", "key", "field", "old", "new", "oldRow", "newRow"} (+ "disabled": true); null for a missing value or row.
QJsonObject changeJson(const ConfigurationChange &change);
