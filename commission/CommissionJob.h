#pragma once
// What a headless update sends to one device: the configuration compiled as
// "Update Device UDP" compiles it, the firmware image when the mode asks for
// it, laid out in the operations the update window's job file names (the same
// addresses, CSS byte, read-back and GoToApp on the last operation), but held
// in memory: no job file is written.

#include "update/UpdateJobReader.h"

#include <QByteArray>
#include <QString>

enum class CommissionMode { Configuration, Firmware, Both };

struct FileRead
{
    QByteArray data;
    QString error;  // names the file: "<path> does not exist.", "... is not a regular file.", ...
    bool ok() const { return error.isEmpty(); }
};

// Reads a regular file of at most `maxBytes`, whatever size it reports; FIFOs,
// devices and folders are refused without blocking. The error names the file.
FileRead readBoundedFile(const QString &path, qint64 maxBytes);

struct UpdateImages
{
    bool ok = false;
    QString message;   // why not, for the user
    QByteArray bank1;  // parameter image
    QByteArray bank2;  // table image
};

// The compile step of an update: runs the editors' checks on the saved files,
// then compiles `dir` exactly as the main window's update step does (the images
// land in dir/bin) and hands over the images written there. On failure (a
// refused check names its file) nothing is compiled or sent.
UpdateImages compileForUpdate(const QString &dir);

// The firmware image MASTER/ImgX4410.sim among the user's files (beside the
// program when portable).
QString defaultFirmwarePath();

// Reads a firmware image: not empty, and fitting the device memory above its address.
FileRead readFirmwareImage(const QString &path);

// The operations of one update, in the order the update window's job lists them.
// `images` is used for Configuration and Both, `firmware` for Firmware and Both.
UpdaterJob commissionJob(CommissionMode mode, bool readBack, const UpdateImages &images, const QByteArray &firmware,
                         const QString &configurationPath = {}, const QString &firmwarePath = {});
