/*
 * Turns bytes into a pugixml document and maps pugixml's failures to a status with a readable
 * reason, giving a parse error's byte offset as line and column. loadXmlFile reads the file
 * through readRegularFile and hands the bytes to parseXml. serializeXml collects pugixml's output
 * in a QByteArray through a small writer.
 */
#include "common/XmlFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// parse_ws_pcdata_single keeps a whitespace-only text node when it is an element's only child, so
// that element's text is read back as it was.
constexpr unsigned ReadFlags = pugi::parse_full | pugi::parse_ws_pcdata_single;

QString positionOf(const QByteArray &bytes, ptrdiff_t offset)
{
    int line = 1;
    int column = 1;
    // Clamped so an offset past the end of the bytes cannot read beyond the buffer.
    const qsizetype end = std::min<qsizetype>(qsizetype(offset), bytes.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

struct ByteWriter : pugi::xml_writer
{
    QByteArray out;
    void write(const void *data, size_t size) override
    {
        out.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    }
};

} // namespace

XmlLoadResult parseXml(const QByteArray &bytes, pugi::xml_document &doc)
{
    doc.reset();
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), ReadFlags, pugi::encoding_auto);
    if (parsed)
        return {XmlLoadResult::Loaded, {}};
    // Reset again so a failed parse leaves no partial tree behind.
    doc.reset();
    return {XmlLoadResult::Malformed,
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(parsed.description()), positionOf(bytes, parsed.offset))};
}

XmlLoadResult loadXmlFile(const QString &path, pugi::xml_document &doc)
{
    doc.reset();
    const RegularFileRead read = readRegularFile(path, MaxXmlFileBytes);
    switch (read.status) {
    case RegularFileRead::Read:
        return parseXml(read.bytes, doc);
    case RegularFileRead::Missing:
        return {XmlLoadResult::Missing, {}};
    case RegularFileRead::Link:
    case RegularFileRead::NotRegular:
        return {XmlLoadResult::Unreadable, QCoreApplication::translate("XmlFile", "not a file")};
    case RegularFileRead::TooLarge:
        return {XmlLoadResult::Unreadable, QCoreApplication::translate("XmlFile", "file larger than %1 bytes").arg(MaxXmlFileBytes)};
    case RegularFileRead::Unreadable:
        // Falls through to the reason readRegularFile gave.
        break;
    }
    return {XmlLoadResult::Unreadable, read.reason};
}

pugi::xml_node firstTopLevelNode(const pugi::xml_document &doc)
{
    return doc.first_child();
}

std::optional<QString> childText(pugi::xml_node parent, const char *name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        // Comments, processing instructions and text children are passed over; only elements are
        // matched by name.
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
            return QString::fromUtf8(child.text().get());
    }
    return std::nullopt;
}

QByteArray serializeXml(const pugi::xml_document &doc)
{
    ByteWriter writer;
    // format_raw with an empty indent writes everything on one line with no added whitespace.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.out;
}
