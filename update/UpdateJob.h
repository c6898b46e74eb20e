#pragma once
// The update job Ethernet_Update.xml: what the updater beside the program
// writes to the device, and where. Written whole before every update.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

enum class UpdateMode {
    FirmwareAndConfiguration = 0,
    Firmware = 1,
    Configuration = 2,
};

struct UpdateJobInput
{
    std::array<QString, 4> addressFields; // joined by "." exactly as typed
    UpdateMode mode = UpdateMode::FirmwareAndConfiguration;
    bool readBack = true;
    QString masterPath;  // folder of the firmware image
    QString projectPath; // the open configuration
};

inline const QString FirmwareImageName = QStringLiteral("ImgX4410.sim");

// What an operation of the job carries besides its image, shared with the
// headless update that holds the same operations in memory. The configuration
// images go to the compiler's ParameterImageAddress and TableImageAddress.
namespace JobOperation {
inline constexpr quint32 FirmwareAddress = 0x8000;
inline constexpr int FirmwareBankType = 1;
inline constexpr int ConfigurationBankType = 2;
inline constexpr quint32 CssAddress = 0x07A00;     // written after the firmware...
inline constexpr quint8 CssFirmwareValid = 0x02;   // ...to mark it valid
} // namespace JobOperation

// The device address as the job names it.
QString jobAddress(const std::array<QString, 4> &fields);

QByteArray updateJobDocument(const UpdateJobInput &input);

// The files the job of `input` sends, in the order of its operations.
QStringList updateJobFiles(const UpdateJobInput &input);
// The first of them that is not an existing file, or nothing when all are there.
std::optional<QString> missingUpdateFile(const UpdateJobInput &input);

// Writes the job to `path` atomically; returns the system's reason on failure.
std::optional<QString> saveUpdateJob(const QString &path, const UpdateJobInput &input);
