#pragma once
// The configuration compiler: turns the four files of a configuration into the
// two images the gateway loads.
//
// Data flow of one run: compile loads ParGen.xml, CAN_Rec_Frames.xml,
// CAN_Send_Frames.xml and OPC_UA_Server.xml in turn into one document, fills
// the parameter record, the 1024 frame slots and the OPC UA server record,
// lays out the device addresses of the texts, then serialises the parameter
// image (2048 bytes with its checksum) and the table image (frame table, then
// the OPC UA block) field by field, little-endian. saveImages writes both
// files as a pair: both new or both as they were, even after a kill.
//
// bank1.bin is loaded at ParameterImageAddress, bank2.bin at TableImageAddress;
// every text address inside bank2.bin is absolute, so the image only makes
// sense at that address.

#include "common/XmlFile.h"
#include "model/Device.h"
#include "model/TableFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace Image {

inline constexpr qsizetype BufferSize = 131072;        // room for one output image
inline constexpr qsizetype ParameterImageSize = 2048;  // bank1.bin
inline constexpr int FrameSlots = 1024;
inline constexpr qsizetype FrameSlotSize = 32;
inline constexpr qsizetype FrameTableSize = FrameSlots * FrameSlotSize;
inline constexpr qsizetype OpcUaHeaderSize = 16;
inline constexpr qsizetype OpcUaVarRecordSize = 16;
inline constexpr qsizetype OpcUaBlockRoom = BufferSize - FrameTableSize;

inline constexpr quint32 OpcUaBlockAddress = TableImageAddress + quint32(FrameTableSize);

inline constexpr quint16 Unmapped = 0xFFFF; // a data byte with no place in the data array
inline constexpr quint32 Extended29Bit = 0x80000000u;

// Frame flags (offset 13 of a slot).
inline constexpr quint8 FlagSend = 0x01;
inline constexpr quint8 FlagOnChange = 0x02;
inline constexpr quint8 FlagOnTimer = 0x04;
inline constexpr quint8 FlagOnCMD = 0x08;

inline constexpr quint32 OptionReadWrite = 0x01;

// Offsets in the parameter image.
namespace Par {
inline constexpr qsizetype BitRate = 0x000;
inline constexpr qsizetype BitRateCopy = 0x004;
inline constexpr qsizetype Fixed9600 = 0x00C;
inline constexpr qsizetype IpAddress = 0x028;
inline constexpr qsizetype SubnetMask = 0x02C;
inline constexpr qsizetype Gateway = 0x030;
inline constexpr qsizetype Ports = 0x034; // three u16: 10000, 10001, 10001
inline constexpr qsizetype FrameCount = 0x070;
inline constexpr qsizetype TableImageAddress = 0x0C8;
inline constexpr qsizetype Eights = 0x1B4; // eight bytes of 8
inline constexpr qsizetype EightsCount = 8;
inline constexpr qsizetype Dns = 0x58C;
inline constexpr qsizetype OpcUaBlockAddress = 0x620;
inline constexpr qsizetype Checksum = 0x7FC;
} // namespace Par

inline constexpr quint16 ApplicationPort = 10000;
inline constexpr quint16 ServicePort = 10001;


// Bit rate in bit/s of a CAN_BAUDRATE index; every index outside 0..9 gives 1000000.
quint32 bitRateOfIndex(qint32 index);

} // namespace Image

// One frame slot of the table image.
struct FrameSlot
{
    quint32 Identifier = 0; // bit 31 marks a 29-bit identifier
    quint32 Time = 0;       // send period
    quint32 TimeOut = 0;    // receive time-out
    quint8 Flags = 0;
    quint8 Dim = 0;
    std::array<quint16, 8> Bytes{Image::Unmapped, Image::Unmapped, Image::Unmapped, Image::Unmapped,
                                 Image::Unmapped, Image::Unmapped, Image::Unmapped, Image::Unmapped};
};

struct VariableRecord
{
    quint32 VarType = 0;
    quint16 Position = 0;
    quint16 Length = 0;
    quint32 Options = 0;
    quint32 nameAddress = 0;
    QString Name; // not in the record; its bytes follow the records
};

struct OpcUaServerRecord
{
    quint16 Port = 4840;
    quint16 variableCount = 0;
    QList<VariableRecord> Variables;
    quint32 variableCountAddress = 0;
    QString NTP;
    quint32 ntpAddress = 0;
    quint32 ntpPollTime = 10;
};

// The values of the parameter image; bytes not named here are 0 or fixed.
struct ParameterRecord
{
    quint32 BitRate = 250000;
    std::array<quint8, 4> IpAddress{192, 168, 2, 205};
    std::array<quint8, 4> SubnetMask{255, 255, 255, 0};
    std::array<quint8, 4> Gateway{255, 255, 255, 255};
    std::array<quint8, 4> Dns{0, 0, 0, 0};
    quint32 FrameCount = 0;
};

// One row of a table file as the compiler takes it: nothing for a row it
// skips (not enabled). The data map reads rows through these too, so both
// agree on Enable, Dim, "None" and text that is not a number.
std::optional<FrameSlot> takeFrameRow(pugi::xml_node row, bool send);
std::optional<VariableRecord> takeVariableRow(pugi::xml_node row);

// A variable the device would read past the end of its data array.
inline bool runsPastEnd(const VariableRecord &v)
{
    return Image::runsPastEnd(v.Position, v.Length);
}

// The four input files of a compile run.
enum class InputFile { ParGen, OpcUaServer, CanRecFrames, CanSendFrames };

// Loads one input file into the document: Missing when it does not exist.
using InputLoader = std::function<XmlLoadResult(InputFile, pugi::xml_document &)>;

const char *fileNameOf(InputFile file);

// One compile run. All state is rebuilt from defaults by compile; the
// readers load their files through the run's loader into one document in turn.
class ImageCompiler
{
public:
    // Compiles; on failure returns the message for the user (file and reason).
    // A file that is present but not well-formed, an OPC_UA_Server.xml without
    // its two elements, more than 1024 taken frames, an enabled variable whose
    // Position + Length exceeds the data array or an OPC UA block over 98304
    // bytes each end the run. `displayName` names a file in messages
    // (defaults to its bare file name).
    std::optional<QString> compile(const InputLoader &load,
                                          const std::function<QString(InputFile)> &displayName = {});

    // Writes projectPath/bin/bank1.bin and bank2.bin from the last successful
    // compile as a pair; returns the system's reason on failure.
    std::optional<QString> saveImages(const QString &projectPath) const;

    void resetParameters();
    void resetOpcUaServer();
    void resetFrames();
    // The readers return false when their file exists but cannot be used (see error()).
    bool readParameters();
    // The frame count (taken rows of both files), or -1. Rows past the last slot
    // are counted but not stored.
    int readFrames();
    bool readOpcUaServer(quint32 blockAddress);

    // Writers: each returns the new position, or nothing when the buffer lacks room.
    std::optional<qsizetype> putParameters(QByteArray &buffer, qsizetype position) const;
    std::optional<qsizetype> putFrames(QByteArray &buffer, qsizetype position) const;
    std::optional<qsizetype> putOpcUaServer(QByteArray &buffer, qsizetype position) const;

    // Size in bytes of the OPC UA block as laid out by readOpcUaServer.
    qint64 opcUaBlockSize() const;

    const QString &error() const { return m_error; }
    const ParameterRecord &parameters() const { return m_parameters; }
    const OpcUaServerRecord &opcUaServer() const { return m_server; }
    const std::array<FrameSlot, Image::FrameSlots> &frames() const { return m_frames; }

    // Results of the last successful compile.
    const QByteArray &parameterImage() const { return m_parameterImage; }
    const QByteArray &tableImage() const { return m_tableImage; }

private:
    // Loads `file`; false with m_error set when it exists but cannot be parsed or read.
    bool load(InputFile file, bool &present);
    int readFrameRows(pugi::xml_node root, bool send, int slot);
    QString nameOf(InputFile file) const;

    const InputLoader *m_load = nullptr;
    const std::function<QString(InputFile)> *m_displayName = nullptr;
    pugi::xml_document m_doc;
    QString m_error;

    ParameterRecord m_parameters;
    OpcUaServerRecord m_server;
    std::array<FrameSlot, Image::FrameSlots> m_frames;
    QByteArray m_parameterImage;
    QByteArray m_tableImage;
};

// ---- Entry points -------------------------------------------------------

struct CompileOutcome
{
    CompileOutcome(bool ok = false, QString message = {}, int textIndex = 0, QString subject = {})
        : ok(ok), message(std::move(message)), textIndex(textIndex), subject(std::move(subject))
    {
    }
    bool ok = false;
    QString message; // English, names the file and the reason, for the user
    // Refusals a window shows in the user's language: the text, then `subject` on its own line.
    int textIndex = 0;
    QString subject;
};

// The text shown when the folder bin is a link that leads out of its configuration.
inline constexpr int TxtBinLeadsOutside = 3050;

// Compiles the configuration folder `folder` (its ParGen.xml, OPC_UA_Server.xml,
// CAN_Rec_Frames.xml, CAN_Send_Frames.xml; missing ones give defaults) and writes
// folder/bin/bank1.bin and bank2.bin. On failure nothing is written.
CompileOutcome compileConfiguration(const QString &folder);

// The contents of the four files; nothing stands for a missing file.
struct ConfigurationTexts
{
    std::optional<QByteArray> parGen;
    std::optional<QByteArray> opcUaServer;
    std::optional<QByteArray> canRecFrames;
    std::optional<QByteArray> canSendFrames;
};

struct CompiledImages
{
    bool ok = false;
    QString message;     // on failure
    QByteArray bank1;    // parameter image, 2048 bytes
    QByteArray bank2;    // table image
};

// Compiles in memory, writing nothing.
CompiledImages compileTexts(const ConfigurationTexts &texts);

// Compiles the files of `folder` in memory, writing nothing.
CompiledImages compileFolder(const QString &folder);

// Compiles the files of `folder` into `compiler`, writing nothing, so that its
// records (frames(), opcUaServer()) hold what the images would; the reason on failure.
std::optional<QString> compileFolderInto(const QString &folder, ImageCompiler &compiler);

// Replaces binFolder/bank1.bin and binFolder/bank2.bin as a pair (see
// compiler/ImagePair.h): after a failure or a kill both files are as they
// were, or both new. Creates binFolder (one level) when missing. Refuses a
// binFolder that is a link leading out of its configuration, and an image
// whose place holds something other than a file. Returns the reason on failure.
std::optional<QString> writeImagePair(const QString &binFolder, const QByteArray &bank1, const QByteArray &bank2);
