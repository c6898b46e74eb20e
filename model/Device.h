#pragma once
// The facts of the GWX4410 and of this configurator that every layer shares:
// who the program is, the gateway's data array, where the two images load, and
// the names of a configuration's files. Each fact is stated here once.

#include "model/Version.h"

#include <QString>

namespace Device {
inline const QString SoftwareCode = QStringLiteral("CFX4410");
inline const QString SoftwareDescription = QStringLiteral("OPC UA Server / CAN - Converter");
inline const QString SoftwareVersion = QStringLiteral(CFX_SOFTWARE_VERSION);
inline const QString HardwareCode = QStringLiteral("GWX4410");
inline const QString ManualCode = QStringLiteral("UMX4410");
inline const QString DefaultAddress = QStringLiteral("192.168.2.205");

// The program's name: of its settings file, and of its folders when installed.
inline const QString ProgramName = QStringLiteral("Marquetor");

// The folder of the user's files (beside the program when portable) that holds the firmware image.
inline constexpr const char *MasterFolder = "MASTER";

// The comment every configuration file ends with.
inline constexpr const char *VersionComment = "SW_VERSION = " CFX_SOFTWARE_VERSION;
} // namespace Device

namespace Image {
// The gateway's internal data array: positions in the table files are places in it.
inline constexpr int DataArraySize = 2000;

// A variable at `position` of `length` bytes, as written to the image, that the
// device would read past the end of its data array.
inline bool runsPastEnd(quint16 position, quint16 length)
{
    return int(position) + int(length) > DataArraySize;
}

// Where the gateway loads bank1.bin and bank2.bin.
inline constexpr quint32 ParameterImageAddress = 0x07000;
inline constexpr quint32 TableImageAddress = 0x80000;

// Names of the configuration's files.
inline constexpr const char *ParGenFile = "ParGen.xml";
inline constexpr const char *OpcUaServerFile = "OPC_UA_Server.xml";
inline constexpr const char *CanRecFramesFile = "CAN_Rec_Frames.xml";
inline constexpr const char *CanSendFramesFile = "CAN_Send_Frames.xml";
inline constexpr const char *BinFolder = "bin";
inline constexpr const char *ParameterImageFile = "bank1.bin";
inline constexpr const char *TableImageFile = "bank2.bin";
} // namespace Image
