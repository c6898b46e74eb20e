#include "common/XmlFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned ReadFlags = pugi::parse_full | pugi::parse_ws_pcdata_single;

QString positionOf(const QByteArray &bytes, ptrdiff_t offset)
{
    int line = 1;
    int column = 1;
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
    doc.reset();
    return {XmlLoadResult::Malformed,
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(parsed.description()), positionOf(bytes, parsed.offset))};
}

XmlLoadResult loadXmlFile(const QString &path, pugi::xml_document &doc)
{
    doc.reset();
    const QFileInfo info(path);
    if (!info.exists())
        return {XmlLoadResult::Missing, {}};
    if (!info.isFile())
        return {XmlLoadResult::Unreadable, QCoreApplication::translate("XmlFile", "not a file")};
    if (info.size() > MaxXmlFileBytes)
        return {XmlLoadResult::Unreadable, QCoreApplication::translate("XmlFile", "file too large (%1 bytes)").arg(info.size())};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {XmlLoadResult::Unreadable, file.errorString()};
    // Failures are told by reading and parsing the plain way, which says why and where.
    const auto readPlainly = [&file, &doc]() -> XmlLoadResult {
        file.close();
        if (!file.open(QIODevice::ReadOnly))
            return {XmlLoadResult::Unreadable, file.errorString()};
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {XmlLoadResult::Unreadable, file.errorString()};
        return parseXml(bytes, doc);
    };
    // Read straight into a buffer the document takes over, as pugixml's own
    // load_file does: the text is not copied a second time.
    const qint64 size = file.size();
    void *buffer = pugi::get_memory_allocation_function()(size_t(std::max<qint64>(size, 1)));
    if (!buffer)
        return {XmlLoadResult::Unreadable, QCoreApplication::translate("XmlFile", "out of memory")};
    if (file.read(static_cast<char *>(buffer), size) != size || !file.atEnd()) {
        pugi::get_memory_deallocation_function()(buffer);
        return readPlainly(); // changed while read
    }
    // The document owns the text from here, parsed or not.
    if (doc.load_buffer_inplace_own(buffer, size_t(size), ReadFlags, pugi::encoding_auto))
        return {XmlLoadResult::Loaded, {}};
    return readPlainly();
}

pugi::xml_node firstTopLevelNode(const pugi::xml_document &doc)
{
    return doc.first_child();
}

std::optional<QString> childText(pugi::xml_node parent, const char *name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
            return QString::fromUtf8(child.text().get());
    }
    return std::nullopt;
}

std::optional<QString> attributeText(pugi::xml_node element, const char *name)
{
    const pugi::xml_attribute a = element.attribute(name);
    if (!a)
        return std::nullopt;
    return QString::fromUtf8(a.value());
}

QByteArray serializeXml(const pugi::xml_document &doc)
{
    ByteWriter writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.out;
}

std::optional<QString> saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    // Unbuffered, so a short write (a full disk, a file-size limit) shows here
    // instead of being lost in a flush that commit() does not report.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
        done += n;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> saveXmlFile(const pugi::xml_document &doc, const QString &path)
{
    return saveFileAtomically(path, serializeXml(doc));
}
