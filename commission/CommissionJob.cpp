/*
 * Builds in memory the operations of a commissioning update. compileForUpdate checks and compiles
 * a configuration folder, then reads the two images the compile left in bin. readFirmwareImage
 * loads a bounded firmware file. commissionJob lays these out as updater operations with their
 * addresses and bank types. Every file read goes through readBoundedFile, which turns a refused
 * read into a message naming the file. No step throws: each reports failure in its result, so a
 * caller checks ok() before passing the data on.
 */
#include "commission/CommissionJob.h"

#include "common/FileAccess.h"
#include "common/ProgramFolders.h"
#include "compiler/ImageCompiler.h"
#include "model/ConfigurationAccess.h"
#include "model/ConfigurationCheck.h"
#include "language/LanguageTable.h"
#include "update/UpdateJob.h"
#include "update/UpdateProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace JobOperation;

// fileName keeps the native-separator form of the path for messages, while resolvedPath keeps the
// path as given; the CSS fields and goToAppAfter keep their defaults and are set by the caller
// where needed.
UpdaterOperation operation(const QString &path, quint32 address, int bankType, const QByteArray &data, bool readBack)
{
    UpdaterOperation op;
    op.fileName = QDir::toNativeSeparators(path);
    op.resolvedPath = path;
    op.startAddress = address;
    op.data = data;
    op.bankType = bankType;
    op.readBack = readBack;
    return op;
}

} // namespace

FileRead readBoundedFile(const QString &path, qint64 maxBytes)
{
    // The bound is handed to readRegularFile itself; on a refusal the problem text gets a closing
    // period, giving errors such as "<path> does not exist.".
    const RegularFileRead read = readRegularFile(path, maxBytes);
    FileRead r;
    if (read.ok())
        r.data = read.bytes;
    else
        r.error = regularFileProblem(read, QDir::toNativeSeparators(path), maxBytes) + u'.';
    return r;
}

UpdateImages compileForUpdate(const QString &dir)
{
    UpdateImages out;
    // The editors' checks on the files as saved come first, as in the window.
    LanguageTable texts;
    texts.reset();
    // Read while no other program changes it, so the images come from one state of the tables.
    ConfigurationAccess access;
    // A non-empty result is the reason the folder cannot be opened for reading; the access object
    // stays in scope until return, so the check, the compile and both reads below all happen while
    // it is held.
    if (const auto busy = access.open(dir, ConfigurationAccess::Read, texts)) {
        out.message = QDir::toNativeSeparators(dir) + QStringLiteral(": ") + *busy;
        return out;
    }
    // The check runs before anything is compiled, so a refused file stops the update with nothing
    // written to bin.
    if (const auto failure = firstConfigurationFailure(dir, texts)) {
        out.message = *failure;
        return out;
    }
    const CompileOutcome compiled = compileConfiguration(dir);
    if (!compiled.ok) {
        out.message = compiled.message;
        return out;
    }
    // What the updater sends is what the compile step left in bin/.
    const QDir bin(QDir(dir).filePath(QLatin1String(Image::BinFolder)));
    const FileRead bank1 = readBoundedFile(bin.filePath(QLatin1String(Image::ParameterImageFile)), UpdateProtocol::DeviceMemorySize);
    const FileRead bank2 = readBoundedFile(bin.filePath(QLatin1String(Image::TableImageFile)), UpdateProtocol::DeviceMemorySize);
    // When both reads fail only bank1's error is reported, prefixed as in "The compiled image
    // <path> does not exist.".
    if (!bank1.ok() || !bank2.ok()) {
        out.message = QStringLiteral("The compiled image %1").arg(bank1.ok() ? bank2.error : bank1.error);
        return out;
    }
    // ok is set only after both images are read, so a caller never sees one bank without the
    // other.
    out.ok = true;
    out.bank1 = bank1.data;
    out.bank2 = bank2.data;
    return out;
}

QString defaultFirmwarePath()
{
    const ProgramFolders folders = ProgramFolders::of(QCoreApplication::applicationDirPath(), Device::ProgramName);
    return QDir(QDir(folders.data).filePath(QLatin1String(Device::MasterFolder))).filePath(FirmwareImageName);
}

FileRead readFirmwareImage(const QString &path)
{
    // The bound is the memory left above FirmwareAddress, so the image fits where it loads; an
    // empty file reads successfully, which is why it is refused separately below.
    FileRead r = readBoundedFile(path, UpdateProtocol::DeviceMemorySize - FirmwareAddress);
    if (!r.ok())
        r.error = QStringLiteral("The firmware image %1").arg(r.error);
    else if (r.data.isEmpty())
        r.error = QStringLiteral("The firmware image %1 is empty.").arg(QDir::toNativeSeparators(path));
    return r;
}

UpdaterJob commissionJob(CommissionMode mode, bool readBack, const UpdateImages &images, const QByteArray &firmware,
                         const QString &configurationPath, const QString &firmwarePath)
{
    UpdaterJob job;
    // Firmware and Both put the firmware first, with the CSS write of CssFirmwareValid at
    // CssAddress; Configuration and Both then add bank1 and bank2, so Both gives three operations
    // in that order.
    if (mode != CommissionMode::Configuration) {
        UpdaterOperation op = operation(firmwarePath, FirmwareAddress, FirmwareBankType, firmware, readBack);
        op.writeCss = true;
        op.addressCss = CssAddress;
        op.commandCss = CssFirmwareValid;
        job.operations << op;
    }
    // Each of the three modes adds at least one operation, so the list is never empty when last()
    // marks the final one.
    if (mode != CommissionMode::Firmware) {
        const QDir bin(QDir(configurationPath).filePath(QLatin1String(Image::BinFolder)));
        job.operations << operation(bin.filePath(QLatin1String(Image::ParameterImageFile)), Image::ParameterImageAddress,
                                    ConfigurationBankType, images.bank1, readBack)
                       << operation(bin.filePath(QLatin1String(Image::TableImageFile)), Image::TableImageAddress,
                                    ConfigurationBankType, images.bank2, readBack);
    }
    // Only the last operation sends the device back to its application.
    job.operations.last().goToAppAfter = true;
    return job;
}
