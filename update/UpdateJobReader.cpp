/*
 * Turns the job text into an UpdaterJob whose images are already in memory. readUpdaterJob reads
 * the file with a size cap, and parseUpdaterJob parses it and makes the image root canonical.
 * readJob then reads the ports and each Operation in document order through readOperation, which
 * checks the fields, resolves and confines the image path and reads the whole image. The first
 * refusal ends the read with its sentence in `error`, and operations read before it stay in the
 * job.
 */
#include "update/UpdateJobReader.h"

#include "common/NumberText.h"
#include "common/XmlFile.h"
#include "language/LanguageTable.h"
#include "update/UpdateProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString text(pugi::xml_node parent, const char *name)
{
    // A missing element gives an empty string, so callers treat missing and empty alike.
    return childText(parent, name).value_or(QString());
}

bool flag(pugi::xml_node parent, const char *name)
{
    // Any nonzero number sets the flag. A missing element reads as empty text.
    return numberText(text(parent, name), 0) != 0;
}

// A number element: its default when missing or empty, nothing when the text breaks the rule.
std::optional<qint32> number(pugi::xml_node parent, const char *name, qint32 fallback)
{
    const auto t = childText(parent, name);
    // Blank-only text counts as absent, so "  " takes the default instead of failing.
    if (!t || trimBlanks(*t).isEmpty())
        return fallback;
    return parseNumberText(*t);
}

std::optional<quint16> port(pugi::xml_node root, const char *name, quint16 fallback)
{
    const auto n = number(root, name, fallback);
    // Only 1 to 65535 pass: "0" or "70000" give nothing, while a missing element gives `fallback`.
    if (!n || *n < 1 || *n > 0xFFFF)
        return std::nullopt;
    return quint16(*n);
}

// "0x00, 0x01" -> two bytes; nothing when a part is not a byte.
std::optional<QByteArray> byteList(const QString &t)
{
    QByteArray out;
    // An empty list is not an error here; readOperation refuses it for internal data.
    if (trimBlanks(t).isEmpty())
        return out;
    for (const QString &part : t.split(QLatin1Char(','))) {
        const auto v = parseNumberText(trimBlanks(part));
        // Each trimmed part must be 0 to 255, so "0x01, 0x100" fails at its second part.
        if (!v || *v < 0 || *v > 0xFF)
            return std::nullopt;
        out.append(char(*v));
    }
    return out;
}

// The job may name files with backslashes; off Windows they separate folders too.
QString resolveImagePath(const QString &name, const QString &baseDir)
{
    QString path = name;
#ifndef Q_OS_WIN
    // Backslashes are replaced only when the name as written does not exist. "Bin\Img.bin" then
    // becomes "Bin/Img.bin", while a real file whose name holds a backslash is still found.
    if (!QFileInfo::exists(path) && path.contains(QLatin1Char('\\')))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    if (QDir::isRelativePath(path))
        path = QDir(baseDir).filePath(path);
    // cleanPath folds "..", so "../x" lands outside `baseDir`; the image-root check in
    // readOperation then refuses it.
    return QDir::cleanPath(path);
}

// Where the job names its images: the job's text (for line numbers) and the
// only folder images may come from (the configurator writes no other).
struct JobSource
{
    QByteArray xml;
    QString baseDir;
    QString imageRoot; // canonical
};

int lineOf(const QByteArray &xml, ptrdiff_t offset)
{
    if (offset < 0 || offset > xml.size())
        return 0;
    return int(QByteArrayView(xml).first(qsizetype(offset)).count('\n')) + 1;
}

// Reads one Operation; returns the reason when it cannot be performed.
QString readOperation(pugi::xml_node node, const JobSource &source, int number1, UpdaterOperation &op)
{
    const pugi::xml_node nameNode = node.child("Ope_FileName");
    const int line = lineOf(source.xml, (nameNode ? nameNode : node).offset_debug());
    const QString which = line > 0 ? QStringLiteral("Operation %1 (line %2 of the job)").arg(number1).arg(line)
                                   : QStringLiteral("Operation %1").arg(number1);
    op.fileName = text(node, "Ope_FileName");
    if (trimBlanks(op.fileName).isEmpty())
        return QStringLiteral("%1 names no file.").arg(which);

    // The fallback -1 makes a missing or blank address fail the same check as a negative one.
    const auto start = number(node, "Ope_Start_Address", -1);
    if (!start || *start < 0)
        return QStringLiteral("%1: the start address \"%2\" is not a number.").arg(which, text(node, "Ope_Start_Address"));
    op.startAddress = quint32(*start);

    op.resolvedPath = resolveImagePath(op.fileName, source.baseDir);
    const QFileInfo info(op.resolvedPath);
    const QString shown = QDir::toNativeSeparators(op.resolvedPath);
    // exists() follows links, so a dangling link is not caught here but by the link test below.
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("%1: the file %2 does not exist.").arg(which, shown);
    if (info.isSymLink())
        return QStringLiteral("%1: %2 is a symbolic link; only files are sent.").arg(which, shown);
    const QString canonical = info.canonicalFilePath();
    // An empty root, one that could not be made canonical, refuses every image. The added '/'
    // stops a sibling "/opt/apps" from passing for root "/opt/app".
    if (source.imageRoot.isEmpty() || !canonical.startsWith(source.imageRoot + u'/'))
        return QStringLiteral("%1: %2 is outside the folder %3; images are sent only from there.")
            .arg(which, shown, QDir::toNativeSeparators(source.imageRoot));
    // At most one byte more than the device holds is read, whatever size the file reports.
    const quint64 room = UpdateProtocol::DeviceMemorySize > op.startAddress ? UpdateProtocol::DeviceMemorySize - op.startAddress : 0;
    // Links::Refuse repeats the link check at the moment of reading, so a path that changed after
    // the checks above is still refused.
    const RegularFileRead read = readRegularFile(op.resolvedPath, UpdateProtocol::DeviceMemorySize, Links::Refuse);
    switch (read.status) {
    case RegularFileRead::Read:
        break;
    case RegularFileRead::Missing:
        return QStringLiteral("%1: the file %2 does not exist.").arg(which, shown);
    case RegularFileRead::Link:
        return QStringLiteral("%1: %2 is a symbolic link; only files are sent.").arg(which, shown);
    case RegularFileRead::NotRegular:
        return QStringLiteral("%1: %2 is not a file.").arg(which, shown);
    case RegularFileRead::TooLarge:
        return QStringLiteral("%1: the file %2 does not fit the device memory at %3 (%4 bytes there).")
            .arg(which, shown, UpdateProtocol::addressText(op.startAddress)).arg(room);
    case RegularFileRead::Unreadable:
        return QStringLiteral("%1: the file %2 cannot be read: %3").arg(which, shown, read.reason);
    }
    op.data = read.bytes;
    // TooLarge only guards the whole memory. The image must also fit from its start address;
    // starting at the last byte leaves room for one byte.
    if (quint64(op.data.size()) > room)
        return QStringLiteral("%1: the file %2 (%3 bytes) does not fit the device memory at %4 (%5 bytes there).")
            .arg(which, shown).arg(op.data.size()).arg(UpdateProtocol::addressText(op.startAddress)).arg(room);
    if (op.data.isEmpty())
        return QStringLiteral("%1: the file %2 is empty.").arg(which, shown);

    op.bankType = numberText(text(node, "Ope_Bank_Type"), 0);
    op.memoryType = numberText(text(node, "Ope_Memory_Type"), 0);
    op.readBack = flag(node, "Ope_Read_Back");
    op.goToAppAfter = flag(node, "Ope_GoToApp_After");
    op.eraseMemory = flag(node, "Ope_Erase_Memory");

    op.writeCss = flag(node, "Ope_Write_CSS");
    if (op.writeCss) {
        // These are read only when the flag is set, so the CSS fields of a clear flag are never
        // checked.
        const auto address = number(node, "Ope_Address_CSS", -1);
        const auto command = number(node, "Ope_Command_CSS", -1);
        if (!address || *address < 0 || quint32(*address) >= UpdateProtocol::DeviceMemorySize)
            return QStringLiteral("%1: the CSS address is not inside the device memory.").arg(which);
        if (!command || *command < 0 || *command > 0xFF)
            return QStringLiteral("%1: the CSS command is not a byte.").arg(which);
        op.addressCss = quint32(*address);
        op.commandCss = quint8(*command);
    }
    op.writeInternalData = flag(node, "Ope_Write_Internal_Data");
    if (op.writeInternalData) {
        const auto address = number(node, "Ope_WID_Address", -1);
        const auto data = byteList(text(node, "Ope_WID_Data"));
        if (!data || data->isEmpty())
            return QStringLiteral("%1: the internal data are not a list of bytes.").arg(which);
        // The sum is taken in 64 bits so a large address cannot wrap. Four bytes starting two
        // below the memory's end are refused.
        if (!address || *address < 0 || quint64(*address) + quint64(data->size()) > UpdateProtocol::DeviceMemorySize)
            return QStringLiteral("%1: the internal data address is not inside the device memory.").arg(which);
        op.widAddress = quint32(*address);
        op.widData = *data;
    }
    return {};
}

UpdaterJobRead readJob(const pugi::xml_document &doc, const JobSource &source)
{
    UpdaterJobRead r;
    const pugi::xml_node root = firstTopLevelNode(doc);
    r.job.title = text(root, "Title");
    r.job.deviceAddressText = text(root, "IP_Address_Dev");
    const auto boot = port(root, "Boot_Port", UpdateProtocol::DefaultBootPort);
    if (!boot) {
        r.error = QStringLiteral("The update job's Boot_Port \"%1\" is not a port number.").arg(text(root, "Boot_Port"));
        return r;
    }
    r.job.bootPort = *boot;
    // Unlike Boot_Port, a bad Boot_Port_Sec is not an error: it becomes 2007.
    r.job.bootPortSec = port(root, "Boot_Port_Sec", 2007).value_or(2007);

    int n = 0;
    // Operations are numbered from 1 in document order, and children with other names are ignored.
    for (pugi::xml_node node : root.child("Operations").children("Operation")) {
        UpdaterOperation op;
        const QString why = readOperation(node, source, ++n, op);
        if (!why.isEmpty()) {
            r.error = why;
            return r;
        }
        r.job.operations.append(op);
    }
    // A job with no operations still returns its title, address and ports alongside the error.
    if (r.job.operations.isEmpty())
        r.error = QStringLiteral("The update job holds no operations.");
    return r;
}

} // namespace

qint64 UpdaterJob::totalBytes() const
{
    qint64 n = 0;
    for (const UpdaterOperation &op : operations)
        n += op.data.size();
    return n;
}

UpdaterJobRead readUpdaterJob(const QString &path)
{
    UpdaterJobRead r;
    const QString shown = QDir::toNativeSeparators(path);
    const RegularFileRead read = readRegularFile(path, MaxXmlFileBytes);
    if (read.status == RegularFileRead::Missing) {
        r.error = QStringLiteral("The update job %1 does not exist.").arg(shown);
        return r;
    }
    if (!read.ok()) {
        r.error = QStringLiteral("The update job cannot be read: %1").arg(regularFileProblem(read, shown, MaxXmlFileBytes));
        return r;
    }
    // The job's folder is both the base for relative names and the only image root.
    const QString folder = QFileInfo(path).absolutePath();
    return parseUpdaterJob(read.bytes, folder, folder);
}

UpdaterJobRead parseUpdaterJob(const QByteArray &xml, const QString &baseDir, const QString &imageRoot)
{
    pugi::xml_document doc;
    const XmlLoadResult load = parseXml(xml, doc);
    if (!load.loaded()) {
        UpdaterJobRead r;
        r.error = QStringLiteral("The update job is not valid XML: %1").arg(load.reason);
        return r;
    }
    // Only a null root falls back to `baseDir`. An empty non-null root, or a folder that does not
    // exist, becomes empty when made canonical and so refuses every image.
    return readJob(doc, {xml, baseDir, QFileInfo(imageRoot.isNull() ? baseDir : imageRoot).canonicalFilePath()});
}

std::optional<QHostAddress> deviceAddress(const QString &text)
{
    // IPv4 text goes through ipv4Address first. QHostAddress is then accepted only for IPv6, so
    // IPv4 text that ipv4Address refuses is not let through by Qt's own parser.
    if (const std::optional<quint32> four = ipv4Address(text))
        return QHostAddress(*four);
    QHostAddress six;
    if (six.setAddress(trimBlanks(text)) && six.protocol() == QAbstractSocket::IPv6Protocol)
        return six;
    return std::nullopt;
}

QString deviceAddressRefusal(const QHostAddress &address, const LanguageTable &texts)
{
    enum : int { TxtUnspecified = 3770, TxtBroadcast = 3771, TxtMulticast = 3772 };
    bool four = false;
    const quint32 v4 = address.toIPv4Address(&four);
    Ipv4Scope scope = Ipv4Scope::Host;
    // Host is the default, so an IPv6 address is refused only when it is "::" or multicast.
    // Addresses Qt converts to IPv4 are classified by ipv4Scope.
    if (four)
        scope = ipv4Scope(v4);
    else if (address.isEqual(QHostAddress::AnyIPv6, QHostAddress::StrictConversion))
        scope = Ipv4Scope::Unspecified;
    else if (address.isMulticast())
        scope = Ipv4Scope::Multicast;
    const QString shown = address.toString();
    switch (scope) {
    case Ipv4Scope::Host: return {};
    case Ipv4Scope::Unspecified: return texts.text(TxtUnspecified).arg(shown);
    case Ipv4Scope::Broadcast: return texts.text(TxtBroadcast).arg(shown);
    case Ipv4Scope::Multicast: return texts.text(TxtMulticast).arg(shown);
    }
    return {};
}
