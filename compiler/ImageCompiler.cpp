/*
 * Builds two binary images for the device from up to four XML configuration files: a fixed-size
 * parameter image, and a table image that holds the CAN frame slots followed by the OPC UA server
 * block. compile resets the member records, then reads ParGen, the received frames, the sent
 * frames and the OPC UA server file in that order through the loader it is given. It checks the
 * frame count and the block size against their limits and only then writes both images with the
 * bounds-checked LeWriter. A missing file leaves its record at its defaults; an unreadable or
 * malformed one ends the run with a message. The entry points at the end wrap compile for
 * in-memory texts, for folders, and for writing the images beside a configuration.
 */
#include "compiler/ImageCompiler.h"

#include "common/NumberText.h"
#include "compiler/ImagePair.h"
#include "model/ConfigurationFile.h"
#include "model/VariableTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <climits>
#include <cstring>
#include <string_view>

namespace {

using namespace Image;

// Field layouts. The record sizes are what the firmware reads; a field added
// or widened here without the matching size change must not compile.
inline constexpr qsizetype SlotFieldsSize = 4 + 4 + 4 + 1 + 1 + 1 + 1 + 8 * 2;
static_assert(SlotFieldsSize == FrameSlotSize && FrameSlotSize == 32);
static_assert(2 + 2 + 4 + 4 + 4 == OpcUaHeaderSize && OpcUaHeaderSize == 16);
static_assert(4 + 2 + 2 + 4 + 4 == OpcUaVarRecordSize && OpcUaVarRecordSize == 16);
static_assert(Par::Checksum + 4 == ParameterImageSize && ParameterImageSize == 2048);
// The parameter fields must not overlap: the run of eights ends before Dns, and the Dns bytes end
// before the block address field.
static_assert(Par::Dns + 4 <= Par::OpcUaBlockAddress && Par::Eights + Par::EightsCount <= Par::Dns);
static_assert(FrameTableSize == 0x8000 && OpcUaBlockAddress == 0x88000);
// The table check covers only the frame table and the OPC UA header; compile limits the variable
// part at run time through OpcUaBlockRoom.
static_assert(ParameterImageSize <= BufferSize && FrameTableSize + OpcUaHeaderSize < BufferSize);

// Bounds-checked little-endian writer over a fixed buffer: a write that does not
// fit writes nothing and marks the writer failed.
class LeWriter
{
public:
    // A start position outside the buffer fails the writer at once, so every later write is
    // refused.
    LeWriter(QByteArray &buffer, qsizetype position)
        : m_data(reinterpret_cast<quint8 *>(buffer.data()))
        , m_size(buffer.size())
        , m_pos(position)
        , m_ok(position >= 0 && position <= buffer.size())
    {
    }

    // A failed seek keeps the old position, but the writer stays failed, so nothing lands at the
    // wrong offset.
    void seek(qsizetype position)
    {
        if (position < 0 || position > m_size)
            m_ok = false;
        else
            m_pos = position;
    }
    void u8(quint8 v)
    {
        if (room(1))
            m_data[m_pos++] = v;
    }
    void u16(quint16 v) { little(v); }
    void u32(quint32 v) { little(v); }
    void bytes(const std::array<quint8, 4> &b)
    {
        for (quint8 v : b)
            u8(v);
    }
    void fill(qsizetype count, quint8 v)
    {
        // A negative count writes nothing and leaves the writer's state unchanged.
        if (count >= 0 && room(count)) {
            std::memset(m_data + m_pos, v, size_t(count));
            m_pos += count;
        }
    }
    // 8-bit text: the low byte of each UTF-16 unit, then a 0 byte.
    void text(const QString &t)
    {
        // Needs room for every unit plus the terminator, so "ab" takes 3 bytes; a text that does
        // not fit writes none of its bytes.
        if (!room(t.size() + 1))
            return;
        for (const QChar c : t)
            m_data[m_pos++] = quint8(c.unicode() & 0xFF);
        m_data[m_pos++] = 0;
    }

    bool ok() const { return m_ok; }
    qsizetype position() const { return m_pos; }
    const quint8 *data() const { return m_data; }

private:
    template <typename T>
    void little(T v)
    {
        if (room(sizeof(T))) {
            // qToLittleEndian stores through an unaligned pointer, so a field may start at any
            // byte offset.
            qToLittleEndian(v, m_data + m_pos);
            m_pos += sizeof(T);
        }
    }
    bool room(qsizetype n)
    {
        // Once failed, the writer stays failed; comparing n with the space left avoids overflow in
        // m_pos + n.
        if (!m_ok || n > m_size - m_pos)
            m_ok = false;
        return m_ok;
    }

    quint8 *m_data;
    qsizetype m_size;
    qsizetype m_pos;
    bool m_ok;
};

const char *attr(pugi::xml_node node, const char *name)
{
    const pugi::xml_attribute a = node.attribute(name);
    // Null for an absent attribute, which callers treat differently from a present but empty
    // value.
    return a ? a.value() : nullptr;
}

bool isExactly(const char *value, std::string_view expected)
{
    // Null never matches, so an absent attribute is never equal to the expected text.
    return value && std::string_view(value) == expected;
}

// Number text of an attribute value (UTF-8). Plain decimals of up to nine
// digits, nearly every value a file holds, are read on the spot.
std::optional<qint32> numberOf(const char *utf8)
{
    qint32 value = 0;
    int k = 0;
    // Nine digits always fit a qint32. "42" returns here, while "", "0x10", " 7" or a ten-digit
    // value fall through to parseNumberText.
    for (; k < 9 && utf8[k] >= '0' && utf8[k] <= '9'; ++k)
        value = value * 10 + (utf8[k] - '0');
    if (k > 0 && utf8[k] == '\0')
        return value;
    return parseNumberText(std::string_view(utf8));
}

std::optional<qint64> number64Of(const char *utf8)
{
    return parseNumberText64(std::string_view(utf8));
}

// The attribute, trimmed of characters up to 32, equals `expected`. Such
// characters are single bytes in UTF-8, so trimming the bytes is the same.
bool trimmedIs(const char *value, const char *expected)
{
    if (!value)
        return false;
    const char *begin = value;
    const char *end = value + std::strlen(value);
    // Example: " 2.0B (29 bits)\t" trims to "2.0B (29 bits)" and matches.
    while (begin < end && static_cast<unsigned char>(*begin) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(end[-1]) <= 32)
        --end;
    const size_t len = std::strlen(expected);
    return size_t(end - begin) == len && std::memcmp(begin, expected, len) == 0;
}

// The attributes of a frame row, gathered in one pass over the row: a table
// file holds 1024 rows of up to 17 attributes, and looking each one up on its
// own would cost more than parsing the file.
enum FrameAttribute { AEnable, ACOBID, ACAN_Type, ADim, ATimeOut, ATime, AOnChange, AOnCMD, AOnTimer, AByte1, ACount = AByte1 + 8 };

// `name` equals the literal; stops at the first difference, so it never reads
// past the end of either.
template <size_t N>
bool nameIs(const char *name, const char (&literal)[N])
{
    // The comparison includes the literal's terminating zero, so "Time" matches only a name that
    // ends there and not "TimeOut".
    for (size_t i = 0; i < N; ++i) {
        if (name[i] != literal[i])
            return false;
    }
    return true;
}

int frameAttributeOf(const char *name)
{
    // Switching on the first byte keeps most names to one or two comparisons; any unknown name
    // gives -1 and is ignored.
    switch (name[0]) {
    case 'B':
        // The && chain stops at the first mismatch, so a short name such as "B" ends at its
        // terminator. "Byte3" maps to AByte1 + 2.
        if (name[1] == 'y' && name[2] == 't' && name[3] == 'e' && name[4] >= '1' && name[4] <= '8' && name[5] == '\0')
            return AByte1 + (name[4] - '1');
        return -1;
    case 'C': return nameIs(name, "COBID") ? ACOBID : nameIs(name, "CAN_Type") ? ACAN_Type : -1;
    case 'D': return nameIs(name, "Dim") ? ADim : -1;
    case 'E': return nameIs(name, "Enable") ? AEnable : -1;
    case 'O':
        return nameIs(name, "OnChange") ? AOnChange : nameIs(name, "OnCMD") ? AOnCMD : nameIs(name, "OnTimer") ? AOnTimer : -1;
    case 'T': return nameIs(name, "Time") ? ATime : nameIs(name, "TimeOut") ? ATimeOut : -1;
    default: return -1;
    }
}

// Like pugixml's own lookup, the first of two equally named attributes wins.
std::array<const char *, ACount> frameAttributes(pugi::xml_node row)
{
    std::array<const char *, ACount> values{};
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute()) {
        const int i = frameAttributeOf(a.name());
        // values starts all null, so a slot already filled keeps the first attribute of that name.
        if (i >= 0 && !values[size_t(i)])
            values[size_t(i)] = a.value();
    }
    return values;
}

} // namespace

// ---- Image ---------------------------------------------------------------

quint32 Image::bitRateOfIndex(qint32 index)
{
    static constexpr quint32 Rates[] = {10000, 20000, 50000, 62500, 100000, 125000, 250000, 500000, 800000, 1000000};
    // Any index outside the table gives 1000000, the same as the last entry; index 0 gives 10000.
    if (index < 0 || index >= qint32(std::size(Rates)))
        return 1000000;
    return Rates[index];
}

const char *fileNameOf(InputFile file)
{
    switch (file) {
    case InputFile::ParGen: return ParGenFile;
    case InputFile::OpcUaServer: return OpcUaServerFile;
    case InputFile::CanRecFrames: return CanRecFramesFile;
    case InputFile::CanSendFrames: return CanSendFramesFile;
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// ---- ImageCompiler ----------------------------------------------------------

QString ImageCompiler::nameOf(InputFile file) const
{
    // An empty std::function, as compileTexts passes, falls back to the plain file name.
    if (m_displayName && *m_displayName)
        return (*m_displayName)(file);
    return QString::fromLatin1(fileNameOf(file));
}

bool ImageCompiler::load(InputFile file, bool &present)
{
    // Outside a compile run there is no loader: every file counts as missing.
    const XmlLoadResult result = m_load ? (*m_load)(file, m_doc) : XmlLoadResult{XmlLoadResult::Missing, {}};
    // A missing file counts as success with present false, so the caller keeps its defaults.
    present = result.loaded();
    switch (result.status) {
    case XmlLoadResult::Loaded:
    case XmlLoadResult::Missing:
        return true;
    case XmlLoadResult::Malformed:
        m_error = QStringLiteral("%1 is not well-formed XML: %2").arg(nameOf(file), result.reason);
        return false;
    case XmlLoadResult::Unreadable:
        m_error = QStringLiteral("%1 cannot be read: %2").arg(nameOf(file), result.reason);
        return false;
    }
    return false;
}

std::optional<QString> ImageCompiler::compile(const InputLoader &load,
                                                  const std::function<QString(InputFile)> &displayName)
{
    // The loader and name function are held by pointer only during this call; finish clears them,
    // so nothing points at the caller's objects after compile returns.
    m_load = &load;
    m_displayName = &displayName;
    m_error.clear();
    m_parameterImage.clear();
    m_tableImage.clear();

    // Every return passes through finish, which frees the parsed document and drops any partial
    // images on failure.
    auto finish = [this](std::optional<QString> failure) {
        m_doc.reset();
        m_load = nullptr;
        m_displayName = nullptr;
        if (failure) {
            m_parameterImage.clear();
            m_tableImage.clear();
        }
        return failure;
    };

    // Reset first, so a second compile on the same object inherits nothing from the first.
    resetParameters();
    resetOpcUaServer();
    resetFrames();
    if (!readParameters())
        return finish(m_error);

    // readFrames gives -1 when a file fails to load, and otherwise the number of enabled rows,
    // which may exceed FrameSlots.
    const int frameCount = readFrames();
    if (frameCount < 0)
        return finish(m_error);
    // Rows past the last slot were counted but not stored, so the message can report the full
    // number.
    if (frameCount > FrameSlots) {
        return finish(QStringLiteral("%1 and %2 hold %3 enabled frames together; the gateway has room for %4.")
                          .arg(nameOf(InputFile::CanRecFrames), nameOf(InputFile::CanSendFrames))
                          .arg(frameCount)
                          .arg(FrameSlots));
    }
    m_parameters.FrameCount = quint32(frameCount);

    // The fixed block address makes every text address in the server records absolute.
    if (!readOpcUaServer(OpcUaBlockAddress))
        return finish(m_error);
    if (const qint64 size = opcUaBlockSize(); size > OpcUaBlockRoom) {
        return finish(QStringLiteral("The OPC UA variables of %1 with the NTP server of %2 need %3 bytes in the "
                                     "table image; it has room for %4.")
                          .arg(nameOf(InputFile::OpcUaServer), nameOf(InputFile::ParGen))
                          .arg(size)
                          .arg(OpcUaBlockRoom));
    }

    // Each image in a buffer of its own size: the limits above keep both
    // within BufferSize, and the writers must fill them exactly.
    QByteArray parameters(ParameterImageSize, '\0');
    const std::optional<qsizetype> parameterEnd = putParameters(parameters, 0);
    // The table buffer is exactly the frame table plus the computed block size, so both writers
    // together must end at its last byte.
    QByteArray table(FrameTableSize + opcUaBlockSize(), '\0');
    std::optional<qsizetype> tableEnd = putFrames(table, 0);
    if (tableEnd)
        tableEnd = putOpcUaServer(table, *tableEnd);
    // A failed writer gives nullopt, which compares unequal to any size.
    if (parameterEnd != parameters.size() || tableEnd != table.size()) // unreachable
        return finish(QStringLiteral("The images do not fit in %1 bytes.").arg(BufferSize));
    m_parameterImage = std::move(parameters);
    m_tableImage = std::move(table);
    return finish(std::nullopt);
}

std::optional<QString> ImageCompiler::saveImages(const QString &projectPath) const
{
    // Only a successful compile leaves a parameter image of full size, because finish clears both
    // images on failure.
    if (m_parameterImage.size() != ParameterImageSize)
        return QStringLiteral("no compiled images");
    return writeImagePair(QDir(projectPath).filePath(QLatin1String(BinFolder)), m_parameterImage, m_tableImage);
}

void ImageCompiler::resetParameters()
{
    m_parameters = ParameterRecord{};
}

void ImageCompiler::resetOpcUaServer()
{
    m_server = OpcUaServerRecord{};
}

void ImageCompiler::resetFrames()
{
    // Every slot goes back to defaults, so unused slots are written with default values.
    m_frames.fill(FrameSlot{});
}

bool ImageCompiler::readParameters()
{
    bool present = false;
    if (!load(InputFile::ParGen, present))
        return false;
    if (!present)
        return true;

    const pugi::xml_node root = configurationRoot(m_doc);
    auto number = [&root](const char *name, qint32 fallback) {
        const std::optional<QString> text = childText(root, name);
        // An absent child uses the fallback; a present one is passed to numberText with the same
        // fallback.
        return text ? numberText(*text, fallback) : fallback;
    };
    // Only the exact text "1" turns an option on; an absent element compares unequal to "1" and
    // counts as off.
    auto isOn = [&root](const char *name) { return childText(root, name) == QStringLiteral("1"); };
    auto address = [&number](const char *const names[4], const std::array<qint32, 4> &fallback) {
        std::array<quint8, 4> a{};
        for (int i = 0; i < 4; ++i)
            a[i] = quint8(number(names[i], fallback[i]));
        return a;
    };

    static const char *const Ip[4] = {"OPC_UA_Server_IP1", "OPC_UA_Server_IP2", "OPC_UA_Server_IP3", "OPC_UA_Server_IP4"};
    static const char *const Sm[4] = {"OPC_UA_Server_SM1", "OPC_UA_Server_SM2", "OPC_UA_Server_SM3", "OPC_UA_Server_SM4"};
    static const char *const Gat[4] = {"OPC_UA_Server_GAT1", "OPC_UA_Server_GAT2", "OPC_UA_Server_GAT3",
                                       "OPC_UA_Server_GAT4"};
    static const char *const Dns[4] = {"OPC_UA_Server_DNS1", "OPC_UA_Server_DNS2", "OPC_UA_Server_DNS3",
                                       "OPC_UA_Server_DNS4"};

    m_parameters.IpAddress = address(Ip, {192, 168, 0, 10});
    m_parameters.SubnetMask = address(Sm, {255, 255, 255, 0});
    const std::array<quint8, 4> gateway = address(Gat, {192, 168, 0, 1});
    // With the option off the image gets the fixed bytes in place of the values read; the DNS
    // address below works the same way.
    m_parameters.Gateway = isOn("OPC_UA_Server_EN_GAT") ? gateway : std::array<quint8, 4>{255, 255, 255, 255};
    const std::array<quint8, 4> dns = address(Dns, {8, 8, 8, 8});
    m_parameters.Dns = isOn("OPC_UA_Server_EN_DNS") ? dns : std::array<quint8, 4>{0, 0, 0, 0};

    m_server.Port = quint16(number("OPC_UA_Server_Port", 4840));
    m_server.NTP = childText(root, "NTP_Server_URL").value_or(QString());
    m_server.ntpPollTime = quint32(number("NTP_Poll_Time", 1000));
    // CAN_BAUDRATE holds an index, and its fallback 9 gives 1000000 through bitRateOfIndex.
    m_parameters.BitRate = bitRateOfIndex(number("CAN_BAUDRATE", 9));
    return true;
}

std::optional<FrameSlot> takeFrameRow(pugi::xml_node row, bool send)
{
    const std::array<const char *, ACount> a = frameAttributes(row);
    // A row with no Enable attribute is taken; only an Enable that is present and not exactly "Y"
    // skips the row.
    if (a[AEnable] && !isExactly(a[AEnable], "Y"))
        return std::nullopt;

    FrameSlot f;
    if (a[ACOBID])
        f.Identifier = quint32(number64Of(a[ACOBID]).value_or(0)); // the low 32 bits
    // The type text is compared after trimming, unlike the "Y" flags, which must match exactly.
    if (trimmedIs(a[ACAN_Type], "2.0B (29 bits)"))
        f.Identifier |= Extended29Bit;
    f.Dim = 8;
    // Dim is 8 when the attribute is absent or not a number.
    if (a[ADim])
        f.Dim = quint8(numberOf(a[ADim]).value_or(8));

    // Send rows always carry FlagSend and may have timing flags and a Time; receive rows carry
    // only TimeOut.
    if (send) {
        f.Flags = FlagSend;
        if (isExactly(a[AOnChange], "Y"))
            f.Flags |= FlagOnChange;
        if (isExactly(a[AOnCMD], "Y"))
            f.Flags |= FlagOnCMD;
        if (isExactly(a[AOnTimer], "Y"))
            f.Flags |= FlagOnTimer;
        if (a[ATime])
            f.Time = quint32(numberOf(a[ATime]).value_or(0));
    } else if (a[ATimeOut]) {
        f.TimeOut = quint32(numberOf(a[ATimeOut]).value_or(0));
    }

    // A byte past Dim stays unmapped whatever its attribute holds.
    for (int n = 0; n < 8 && n < f.Dim; ++n) {
        if (const char *v = a[size_t(AByte1 + n)]) {
            const std::optional<qint32> position = numberOf(v);
            f.Bytes[size_t(n)] = position ? quint16(*position) : Unmapped;
        }
    }
    return f;
}

std::optional<VariableRecord> takeVariableRow(pugi::xml_node row)
{
    // Unlike frame rows, the Enable attribute must be present and exactly "Y"; a row without it is
    // skipped.
    if (!isExactly(attr(row, "Enable"), "Y"))
        return std::nullopt;
    VariableRecord v;
    v.VarType = OpcUa::typeCodeOf(attr(row, "Type"));
    if (const char *t = attr(row, "Position"))
        v.Position = quint16(numberOf(t).value_or(0));
    // A Length that is present but not a number gives 1; an absent one keeps the record's default.
    if (const char *t = attr(row, "Length"))
        v.Length = quint16(numberOf(t).value_or(1));
    if (isExactly(attr(row, "ReadWrite"), "Read/Write"))
        v.Options |= OptionReadWrite;
    if (const char *t = attr(row, "Name"))
        v.Name = QString::fromUtf8(t);
    return v;
}

int ImageCompiler::readFrameRows(pugi::xml_node root, bool send, int slot)
{
    // Rows are the element children of the root, whatever their names.
    for (pugi::xml_node row = root.first_child(); row; row = row.next_sibling()) {
        // Comments and text between the rows are passed over.
        if (row.type() != pugi::node_element)
            continue;
        const std::optional<FrameSlot> f = takeFrameRow(row, send);
        if (!f)
            continue;
        // Past the last slot the rows are only counted, for the refusal.
        if (slot < FrameSlots)
            m_frames[size_t(slot)] = *f;
        // Capped at INT_MAX, so counting a huge number of rows cannot overflow.
        if (slot < INT_MAX)
            ++slot;
    }
    return slot;
}

int ImageCompiler::readFrames()
{
    int slot = 0;
    bool present = false;
    if (!load(InputFile::CanRecFrames, present))
        return -1;
    if (present)
        slot = readFrameRows(configurationRoot(m_doc), false, slot);
    if (!load(InputFile::CanSendFrames, present))
        return -1;
    if (present)
        slot = readFrameRows(configurationRoot(m_doc), true, slot);
    return slot;
}

bool ImageCompiler::readOpcUaServer(quint32 blockAddress)
{
    bool present = false;
    if (!load(InputFile::OpcUaServer, present))
        return false;

    QList<VariableRecord> variables;
    if (present) {
        auto elementChild = [](pugi::xml_node parent, const char *name) {
            // Returns the first direct element child with exactly that name, or a null node.
            for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
                if (n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0)
                    return n;
            }
            return pugi::xml_node();
        };
        // The root element, as every reader takes it; a second top-level
        // element (not XML by the standard) is no way around it.
        const pugi::xml_node server = configurationRoot(m_doc);
        if (std::strcmp(server.name(), "OPC_UA_Server") != 0) {
            m_error = QStringLiteral("%1 has no top-level element OPC_UA_Server.").arg(nameOf(InputFile::OpcUaServer));
            return false;
        }
        const pugi::xml_node list = elementChild(server, "OPC_UA_Server_Variables");
        if (!list) {
            m_error = QStringLiteral("%1: the element OPC_UA_Server has no element OPC_UA_Server_Variables.")
                          .arg(nameOf(InputFile::OpcUaServer));
            return false;
        }

        // Counted before the Enable check, so disabled rows still advance the number shown in the
        // message.
        int tableRow = 0; // element rows, as the table window numbers them
        for (pugi::xml_node row = list.first_child(); row; row = row.next_sibling()) {
            if (row.type() == pugi::node_element)
                ++tableRow;
            // Non-element children have no Enable attribute and are dropped here.
            std::optional<VariableRecord> v = takeVariableRow(row);
            if (!v)
                continue;
            // The device would read past its array.
            if (runsPastEnd(*v)) {
                m_error = QStringLiteral("%1: the variable of row %2 at position %3 with length %4 runs past the "
                                         "end of the %5-byte data array.")
                              .arg(nameOf(InputFile::OpcUaServer))
                              .arg(tableRow)
                              .arg(v->Position)
                              .arg(v->Length)
                              .arg(DataArraySize);
                return false;
            }
            variables.append(std::move(*v));
        }
    }
    m_server.Variables = std::move(variables);
    m_server.variableCount = quint16(m_server.Variables.size()); // a count past 16 bits is refused by the size limit

    // Empty texts share the one empty string byte after the records.
    const qint64 n = m_server.Variables.size();
    const qint64 emptyString = qint64(blockAddress) + OpcUaHeaderSize + OpcUaVarRecordSize * n;
    qint64 next = emptyString + 1;
    // The address just past the header, where the first record starts.
    m_server.variableCountAddress = blockAddress + quint32(OpcUaHeaderSize);
    if (!m_server.NTP.isEmpty()) {
        m_server.ntpAddress = quint32(next);
        // size() counts UTF-16 units, which matches the one byte per unit that LeWriter::text
        // writes, plus its terminator.
        next += m_server.NTP.size() + 1;
    } else {
        m_server.ntpAddress = quint32(emptyString);
    }
    for (VariableRecord &v : m_server.Variables) {
        if (!v.Name.isEmpty()) {
            v.nameAddress = quint32(next);
            next += v.Name.size() + 1;
        } else {
            v.nameAddress = quint32(emptyString);
        }
    }
    return true;
}

qint64 ImageCompiler::opcUaBlockSize() const
{
    // Must match the layout readOpcUaServer assigned and putOpcUaServer writes; with no variables
    // and no NTP text this gives 16 + 0 + 1 = 17.
    qint64 size = OpcUaHeaderSize + OpcUaVarRecordSize * qint64(m_server.Variables.size()) + 1;
    if (!m_server.NTP.isEmpty())
        size += m_server.NTP.size() + 1;
    for (const VariableRecord &v : m_server.Variables) {
        if (!v.Name.isEmpty())
            size += v.Name.size() + 1;
    }
    return size;
}

std::optional<qsizetype> ImageCompiler::putParameters(QByteArray &buffer, qsizetype position) const
{
    LeWriter w(buffer, position);
    // Zeroes the whole image first, so gaps between fields read as 0 and an image that does not
    // fit fails before any field is written.
    w.fill(ParameterImageSize, 0);
    if (!w.ok())
        return std::nullopt;

    const ParameterRecord &p = m_parameters;
    // Offsets are relative to position, so the same layout works at any start.
    auto at = [&w, position](qsizetype offset) { w.seek(position + offset); };
    at(Par::BitRate);
    w.u32(p.BitRate);
    at(Par::BitRateCopy);
    w.u32(p.BitRate);
    at(Par::Fixed9600);
    w.u32(9600);
    at(Par::IpAddress);
    w.bytes(p.IpAddress);
    at(Par::SubnetMask);
    w.bytes(p.SubnetMask);
    at(Par::Gateway);
    w.bytes(p.Gateway);
    at(Par::Ports);
    // Three consecutive 16-bit fields start at Par::Ports.
    w.u16(ApplicationPort);
    w.u16(ServicePort);
    w.u16(ServicePort);
    at(Par::FrameCount);
    w.u32(p.FrameCount);
    at(Par::TableImageAddress);
    w.u32(TableImageAddress);
    at(Par::Eights);
    w.fill(Par::EightsCount, 8);
    at(Par::Dns);
    w.bytes(p.Dns);
    at(Par::OpcUaBlockAddress);
    w.u32(OpcUaBlockAddress);

    // The checksum is the byte sum of everything before Par::Checksum, wrapping at 32 bits. It is
    // read back from the buffer, so it must come after every other write.
    quint32 sum = 0;
    const quint8 *bytes = w.data() + position;
    for (qsizetype i = 0; i < Par::Checksum; ++i)
        sum += bytes[i];
    at(Par::Checksum);
    w.u32(sum);
    if (!w.ok())
        return std::nullopt;
    return position + ParameterImageSize;
}

std::optional<qsizetype> ImageCompiler::putFrames(QByteArray &buffer, qsizetype position) const
{
    LeWriter w(buffer, position);
    // Each slot writes 4 + 4 + 4 + 1 + 1 + 1 + 1 + 16 = 32 bytes in the order SlotFieldsSize
    // counts them; every slot is written, used or not.
    for (const FrameSlot &f : m_frames) {
        w.u32(f.Identifier);
        w.u32(f.Time);
        w.u32(f.TimeOut);
        w.u8(0);
        w.u8(f.Flags);
        w.u8(f.Dim);
        w.u8(0);
        for (quint16 b : f.Bytes)
            w.u16(b);
    }
    if (!w.ok())
        return std::nullopt;
    return w.position();
}

std::optional<qsizetype> ImageCompiler::putOpcUaServer(QByteArray &buffer, qsizetype position) const
{
    const OpcUaServerRecord &s = m_server;
    LeWriter w(buffer, position);
    w.u16(s.Port);
    w.u16(s.variableCount);
    w.u32(s.variableCountAddress);
    w.u32(s.ntpAddress);
    w.u32(s.ntpPollTime);
    for (const VariableRecord &v : s.Variables) {
        w.u32(v.VarType);
        w.u16(v.Position);
        w.u16(v.Length);
        w.u32(v.Options);
        w.u32(v.nameAddress);
    }
    // The shared empty-string byte sits right after the records, where readOpcUaServer pointed
    // empty texts, and the texts follow in the order their addresses were assigned.
    w.u8(0);
    if (!s.NTP.isEmpty())
        w.text(s.NTP);
    for (const VariableRecord &v : s.Variables) {
        if (!v.Name.isEmpty())
            w.text(v.Name);
    }
    if (!w.ok())
        return std::nullopt;
    return w.position();
}

// ---- Entry points --------------------------------------------------------

namespace {

CompiledImages compileWith(const InputLoader &load, const std::function<QString(InputFile)> &displayName)
{
    ImageCompiler compiler;
    CompiledImages out;
    // On failure out keeps ok unset and carries only the message.
    if (const std::optional<QString> failure = compiler.compile(load, displayName)) {
        out.message = *failure;
        return out;
    }
    out.ok = true;
    out.bank1 = compiler.parameterImage();
    out.bank2 = compiler.tableImage();
    return out;
}

InputLoader folderLoader(const QString &folder)
{
    // The folder is captured by value, so the loader stays valid after this function returns.
    return [folder](InputFile file, pugi::xml_document &doc) {
        return loadXmlFile(QDir(folder).filePath(QLatin1String(fileNameOf(file))), doc);
    };
}

std::function<QString(InputFile)> folderNames(const QString &folder)
{
    return [folder](InputFile file) {
        return QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(fileNameOf(file))));
    };
}

} // namespace

CompiledImages compileTexts(const ConfigurationTexts &texts)
{
    // texts is captured by reference; the loader is used only inside compileWith below, while
    // texts is still alive.
    const InputLoader load = [&texts](InputFile file, pugi::xml_document &doc) -> XmlLoadResult {
        const std::optional<QByteArray> *bytes = nullptr;
        switch (file) {
        case InputFile::ParGen: bytes = &texts.parGen; break;
        case InputFile::OpcUaServer: bytes = &texts.opcUaServer; break;
        case InputFile::CanRecFrames: bytes = &texts.canRecFrames; break;
        case InputFile::CanSendFrames: bytes = &texts.canSendFrames; break;
        }
        // A text left unset counts as a missing file, so that file's defaults apply.
        if (!bytes || !*bytes) {
            doc.reset();
            return {XmlLoadResult::Missing, {}};
        }
        return parseXml(**bytes, doc);
    };
    // With an empty name function, messages use the plain file names.
    return compileWith(load, {});
}

CompiledImages compileFolder(const QString &folder)
{
    return compileWith(folderLoader(folder), folderNames(folder));
}

std::optional<QString> compileFolderInto(const QString &folder, ImageCompiler &compiler)
{
    return compiler.compile(folderLoader(folder), folderNames(folder));
}

CompileOutcome compileConfiguration(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return {false, QStringLiteral("The configuration folder %1 does not exist.").arg(QDir::toNativeSeparators(folder))};

    ImageCompiler compiler;
    if (const std::optional<QString> failure = compiler.compile(folderLoader(folder), folderNames(folder)))
        return {false, *failure};

    const QString bin = QDir(folder).filePath(QLatin1String(BinFolder));
    // Checked before saving, so no image is written when the bin path leads out of the
    // configuration.
    if (!binFolderStaysInside(bin)) {
        return {false, QStringLiteral("The images are not written: %1 is a link that does not lead to a folder inside the configuration.")
                           .arg(QDir::toNativeSeparators(bin)), TxtBinLeadsOutside, QDir::toNativeSeparators(bin)};
    }
    if (const std::optional<QString> failure = compiler.saveImages(folder)) {
        return {false, QStringLiteral("The images could not be written to %1: %2")
                           .arg(QDir::toNativeSeparators(bin), *failure)};
    }
    // The reported sizes come from the images just saved.
    return {true, QStringLiteral("Wrote %1 (%2 bytes) and %3 (%4 bytes).")
                      .arg(QDir::toNativeSeparators(QDir(bin).filePath(QLatin1String(ParameterImageFile))))
                      .arg(compiler.parameterImage().size())
                      .arg(QDir::toNativeSeparators(QDir(bin).filePath(QLatin1String(TableImageFile))))
                      .arg(compiler.tableImage().size())};
}
