#pragma once
// Small configurations for the tests of the exports, written as table rows:
// the three tables, their files as the windows save them, and the rows the
// compiler takes from those files.

#include "TableRows.h"
#include "TestFiles.h"
#include "common/XmlFile.h"
#include "datamap/DataMap.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"

#include <QDir>
#include <QList>
#include <QStringList>

#include <initializer_list>

namespace ExportConfigs {

// Frame bytes: array positions, -1 for "None"; the Dim is their number.
using Bytes = std::initializer_list<int>;

inline QStringList byteCells(Bytes bytes)
{
    QStringList cells;
    for (const int b : bytes)
        cells << (b < 0 ? QStringLiteral("None") : QString::number(b));
    while (cells.size() < 8)
        cells << QStringLiteral("None");
    return cells;
}

inline QString canType(bool extended)
{
    return QString::fromLatin1(extended ? Can::Type29Bit : Can::Type11Bit);
}

// A receive frame row.
inline QStringList rx(const QString &id, bool extended, Bytes bytes, const QString &mnemonic = {})
{
    return QStringList{"Y", id, canType(extended), QString::number(bytes.size()), "0"} + byteCells(bytes) + QStringList{mnemonic};
}

// A send frame row, on timer with `period` ms when it is above 0, else on change.
inline QStringList tx(const QString &id, bool extended, Bytes bytes, int period = 0, const QString &mnemonic = {})
{
    return QStringList{"Y", id, canType(extended), QString::number(bytes.size()), period > 0 ? "N" : "Y", "N",
                       period > 0 ? "Y" : "N", period > 0 ? QString::number(period) : QString()}
           + byteCells(bytes) + QStringList{mnemonic};
}

// A variable row; the length is the type's unless given.
inline QStringList var(const QString &type, int position, const QString &name, bool readWrite = false, int length = -1)
{
    const OpcUa::VariableType *t = OpcUa::variableType(type);
    const int n = length >= 0 ? length : t ? t->length : 1;
    return {"Y", type, QString::number(position), QString::number(n), name, readWrite ? "Read/Write" : "Read Only", QString()};
}

// A row switched off.
inline QStringList disabled(QStringList row)
{
    row[0] = QStringLiteral("N");
    return row;
}

struct Config
{
    QList<QStringList> variables;
    QList<QStringList> receive;
    QList<QStringList> send;

    RuleTable table(const QList<QStringList> &rows, const TableFormat &format) const
    {
        RuleTable t = format.emptyTable();
        for (int i = 0; i < rows.size(); ++i)
            setRow(t, i + 1, rows[i]);
        return t;
    }
    RuleTable variableTable() const { return table(variables, OpcUa::format()); }
    RuleTable receiveTable() const { return table(receive, receiveFrames().format); }
    RuleTable sendTable() const { return table(send, sendFrames().format); }

    // The three files as the windows save them, by file name.
    QList<QPair<QString, QByteArray>> files() const
    {
        return {{"OPC_UA_Server.xml", tableDocument(variableTable(), OpcUa::format())},
                {"CAN_Rec_Frames.xml", tableDocument(receiveTable(), receiveFrames().format)},
                {"CAN_Send_Frames.xml", tableDocument(sendTable(), sendFrames().format)}};
    }

    void writeTo(const QString &folder) const
    {
        for (const auto &[name, bytes] : files()) {
            if (!writeFile(QDir(folder).filePath(name), bytes))
                qFatal("cannot write %s", qPrintable(name));
        }
    }

    // The rows as the compiler takes them from those files.
    DataMap::TakenRows rows() const
    {
        const auto f = files();
        pugi::xml_document docs[3];
        for (int i = 0; i < 3; ++i) {
            if (!parseXml(f[i].second, docs[i]).loaded())
                qFatal("table document does not parse");
        }
        return DataMap::takeMapRows(&docs[0], &docs[1], &docs[2]);
    }
};

} // namespace ExportConfigs
