/*
 * Builds the update job XML that the separate updater reads. The update mode chooses the
 * operations: the firmware image comes from the master folder and the two configuration images
 * from the project's bin folder. Each operation becomes one Operation element under fixed device
 * settings. The same operation list also yields the files the job sends and the first of them that
 * is missing, so a caller can check the files before saving.
 */
#include "update/UpdateJob.h"

#include "common/XmlFile.h"
#include "compiler/ImageCompiler.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr const char *BootPort = "2008";
constexpr const char *BootPortSecondary = "2007";

struct Operation
{
    QString fileName;
    quint32 startAddress;
    int addressDigits; // as the job has always written it: 0x8000, 0x07000
    int bankType;
    bool writeCss;
};

// "0x" and `digits` upper-case hexadecimal digits, as the updater reads them.
QString hexText(quint32 value, int digits)
{
    // Pads but never cuts: hexText(0x8000, 4) gives "0x8000" and hexText(0x7A00, 5) gives
    // "0x07A00".
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

void put(pugi::xml_node parent, const char *name, const QString &text)
{
    parent.append_child(name).text().set(text.toUtf8().constData());
}

void put(pugi::xml_node parent, const char *name, const char *text)
{
    pugi::xml_node child = parent.append_child(name);
    // Empty text leaves an empty element rather than omitting it, so every field name is still
    // written.
    if (*text)
        child.text().set(text);
}

void putOperation(pugi::xml_node operations, const Operation &op, bool readBack, bool last)
{
    pugi::xml_node o = operations.append_child("Operation");
    put(o, "Ope_Protection_Enabled", "");
    put(o, "Ope_GoToBoot_Before", "0");
    put(o, "Ope_GoToApp_Before", "0");
    put(o, "Ope_IP_Address", "");
    put(o, "Ope_Port", BootPort);
    put(o, "Ope_Port_Sec", BootPortSecondary);
    put(o, "Ope_Erase_Memory", "0");
    put(o, "Ope_FileName", QDir::toNativeSeparators(op.fileName));
    put(o, "Ope_Start_Address", hexText(op.startAddress, op.addressDigits));
    put(o, "Ope_Memory_Type", "0");
    put(o, "Ope_Bank_Type", QString::number(op.bankType));
    put(o, "Ope_Read_Back", readBack ? "1" : "0");
    put(o, "Ope_Write_CSS", op.writeCss ? "1" : "0");
    put(o, "Ope_Address_CSS", hexText(JobOperation::CssAddress, 5));
    put(o, "Ope_Command_CSS", hexText(JobOperation::CssFirmwareValid, 2));
    put(o, "Ope_Write_Internal_Data", "0");
    put(o, "Ope_WID_Address", "0x07810");
    put(o, "Ope_WID_Command", "0x02");
    put(o, "Ope_WID_Data", "0x00, 0x00, 0x00, 0x01");
    // Only the last operation sends the device back to its application.
    put(o, "Ope_GoToApp_After", last ? "1" : "0");
}

} // namespace

QString jobAddress(const std::array<QString, 4> &fields)
{
    return fields[0] + u'.' + fields[1] + u'.' + fields[2] + u'.' + fields[3];
}

namespace {

QList<Operation> jobOperations(const UpdateJobInput &in)
{
    using namespace JobOperation;
    // The firmware start address is written with four hex digits and the configuration images'
    // addresses with five.
    const Operation firmware{QDir(in.masterPath).filePath(FirmwareImageName), FirmwareAddress, 4, FirmwareBankType, true};
    // Joined as text: the job holds the project path exactly as given.
    auto image = [&](const char *name) {
        return in.projectPath + u'/' + QLatin1String(Image::BinFolder) + u'/' + QLatin1String(name);
    };
    const Operation parameters{image(Image::ParameterImageFile), Image::ParameterImageAddress, 5,
                               ConfigurationBankType, false};
    const Operation tables{image(Image::TableImageFile), Image::TableImageAddress, 5,
                           ConfigurationBankType, false};

    QList<Operation> operations;
    // FirmwareAndConfiguration gives three operations (firmware, parameters, tables), Firmware
    // only the first, and Configuration only the last two.
    if (in.mode != UpdateMode::Configuration)
        operations << firmware;
    if (in.mode != UpdateMode::Firmware)
        operations << parameters << tables;
    return operations;
}

} // namespace

QStringList updateJobFiles(const UpdateJobInput &input)
{
    QStringList files;
    for (const Operation &op : jobOperations(input))
        files << op.fileName;
    return files;
}

std::optional<QString> missingUpdateFile(const UpdateJobInput &input)
{
    // Anything that is not a regular file counts as missing, whether it is a folder or a path that
    // does not exist.
    for (const QString &file : updateJobFiles(input)) {
        if (!QFileInfo(file).isFile())
            return file;
    }
    return std::nullopt;
}

QByteArray updateJobDocument(const UpdateJobInput &in)
{
    const QList<Operation> operations = jobOperations(in);

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Ethernet_Update");
    put(root, "Version", "1000");
    put(root, "Title", "Zelvan - CFX4410 Ethernet Update");
    put(root, "IP_Address_Dev", jobAddress(in.addressFields));
    put(root, "Application_Port", "10000");
    put(root, "Boot_Port", BootPort);
    put(root, "Boot_Port_Sec", BootPortSecondary);
    put(root, "Address_Protection", "0x07800");
    put(root.append_child("Protections"), "Protection", "0x1F7");
    pugi::xml_node ops = root.append_child("Operations");
    // Only the final index is marked last; of three operations, only the third returns the device
    // to its application.
    for (qsizetype i = 0; i < operations.size(); ++i)
        putOperation(ops, operations[i], in.readBack, i + 1 == operations.size());
    return serializeXml(doc);
}

std::optional<QString> saveUpdateJob(const QString &path, const UpdateJobInput &input)
{
    // Returns nothing on success, otherwise the reason the write failed.
    return saveFileAtomically(path, updateJobDocument(input));
}
