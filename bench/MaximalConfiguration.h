/*
 * Builds a largest-case set of the four configuration texts once per process and can write them
 * into a folder as the files the compiler reads. maximalConfiguration generates the texts, and
 * configuration caches them in a function-local static. writeConfiguration writes the cached copy
 * under the image file names. Every text ends with the same version comment.
 */
#pragma once
// A maximal configuration for the benchmarks: 512 + 512 enabled frames with
// every attribute present, 250 variables with 32-character names, an NTP
// server name; in memory, or written into a folder.

#include "compiler/ImageCompiler.h"

#include <QDir>
#include <QFile>

// The files as the table windows write them: every attribute present.
inline ConfigurationTexts maximalConfiguration()
{
    // The general parameters are one fixed literal. The frame and variable texts are generated row
    // by row.
    ConfigurationTexts t;
    t.parGen = QByteArray(
        "<Par_Gen><OPC_UA_Server_IP1>192</OPC_UA_Server_IP1><OPC_UA_Server_IP2>168</OPC_UA_Server_IP2>"
        "<OPC_UA_Server_IP3>0</OPC_UA_Server_IP3><OPC_UA_Server_IP4>10</OPC_UA_Server_IP4>"
        "<OPC_UA_Server_SM1>255</OPC_UA_Server_SM1><OPC_UA_Server_SM2>255</OPC_UA_Server_SM2>"
        "<OPC_UA_Server_SM3>255</OPC_UA_Server_SM3><OPC_UA_Server_SM4>0</OPC_UA_Server_SM4>"
        "<OPC_UA_Server_GAT1>192</OPC_UA_Server_GAT1><OPC_UA_Server_GAT2>168</OPC_UA_Server_GAT2>"
        "<OPC_UA_Server_GAT3>0</OPC_UA_Server_GAT3><OPC_UA_Server_GAT4>1</OPC_UA_Server_GAT4>"
        "<OPC_UA_Server_EN_GAT>1</OPC_UA_Server_EN_GAT><OPC_UA_Server_DNS1>8</OPC_UA_Server_DNS1>"
        "<OPC_UA_Server_DNS2>8</OPC_UA_Server_DNS2><OPC_UA_Server_DNS3>4</OPC_UA_Server_DNS3>"
        "<OPC_UA_Server_DNS4>4</OPC_UA_Server_DNS4><OPC_UA_Server_EN_DNS>1</OPC_UA_Server_EN_DNS>"
        "<OPC_UA_Server_Port>4840</OPC_UA_Server_Port><NTP_Server_URL>ntp1.plant-network.example.org</NTP_Server_URL>"
        "<NTP_Poll_Time>60000</NTP_Poll_Time><CAN_BAUDRATE>6</CAN_BAUDRATE></Par_Gen><!--SW_VERSION = 1.001-->");

    // Writes eight byte attributes per row. Values continue from row to row and wrap at 2000: row
    // 1 gives 9 to 16, and row 249 gives 1993 to 1999 and then 0.
    auto bytes = [](int row) {
        QByteArray b;
        for (int n = 1; n <= 8; ++n)
            b += " Byte" + QByteArray::number(n) + "=\"" + QByteArray::number((row * 8 + n) % 2000) + "\"";
        return b;
    };
    QByteArray rec = "<Receive_Frames>";
    QByteArray send = "<Transmit_Frames>";
    for (int row = 0; row < 512; ++row) {
        // Receive identifiers are written in hexadecimal with a 0x prefix: row 0 is 0x100 and row
        // 511 is 0x1ff.
        rec += "<row Enable=\"Y\" COBID=\"0x" + QByteArray::number(0x100 + row, 16) +
               "\" CAN_Type=\"2.0A (11 bits)\" Dim=\"8\" TimeOut=\"1000\"" + bytes(row) +
               " Mnemonic=\"Receive frame number " + QByteArray::number(row) + "\"/>";
        // Transmit identifiers are decimal, starting at 65536, with the 29-bit type. Their bytes
        // use rows 512 to 1023, so the values continue after the receive frames.
        send += "<row Enable=\"Y\" COBID=\"" + QByteArray::number(0x10000 + row) +
                "\" CAN_Type=\"2.0B (29 bits)\" Dim=\"8\" OnChange=\"Y\" OnCMD=\"N\" OnTimer=\"Y\" Time=\"100\"" +
                bytes(row + 512) + " Mnemonic=\"Send frame number " + QByteArray::number(row) + "\"/>";
    }
    t.canRecFrames = rec + "</Receive_Frames><!--SW_VERSION = 1.001-->";
    t.canSendFrames = send + "</Transmit_Frames><!--SW_VERSION = 1.001-->";

    QByteArray vars = "<OPC_UA_Server><OPC_UA_Server_Variables>";
    for (int row = 0; row < 250; ++row) {
        // The prefix has 27 characters and the five-digit number brings it to exactly 32, so
        // left(32) keeps every name whole and unique. Row 0, for example, ends in _10000.
        const QByteArray name = ("Plant_A_Line_3_Temperature_" + QByteArray::number(10000 + row)).left(32);
        // Positions step by 4 with a length of 4, so the 250 variables sit back to back over bytes
        // 0 to 999.
        vars += "<row Enable=\"Y\" Type=\"Float\" Position=\"" + QByteArray::number(row * 4) +
                "\" Length=\"4\" Name=\"" + name + "\" ReadWrite=\"Read/Write\" Mnemonic=\"Variable\"/>";
    }
    t.opcUaServer = vars + "</OPC_UA_Server_Variables></OPC_UA_Server><!--SW_VERSION = 1.001-->";
    return t;
}

inline const ConfigurationTexts &configuration()
{
    // Built on the first call and shared by every benchmark, so generating the texts stays out of
    // the timed loops.
    static const ConfigurationTexts t = maximalConfiguration();
    return t;
}

inline bool writeConfiguration(const QString &folder)
{
    const ConfigurationTexts &t = configuration();
    // The pointers refer into the cached static, which lives until the program ends.
    const std::pair<const char *, const QByteArray *> files[] = {
        {Image::ParGenFile, &*t.parGen},
        {Image::OpcUaServerFile, &*t.opcUaServer},
        {Image::CanRecFramesFile, &*t.canRecFrames},
        {Image::CanSendFramesFile, &*t.canSendFrames},
    };
    for (const auto &[name, bytes] : files) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        // A failed open or a short write stops at that file and returns false. Files already
        // written stay in place.
        if (!f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size())
            return false;
    }
    return true;
}
