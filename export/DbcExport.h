#pragma once
// The CAN database (.dbc) export: the gateway as a node of the bus, with the
// frames it receives and sends and the OPC UA variables they carry.
//
// Every enabled frame becomes one message: a receive frame is sent by the node
// BUS and received by the gateway, a send frame is sent by the gateway. A
// variable becomes one signal of every frame that carries all its bytes, in a
// row and in order (the order of a value's bytes in the data array given by
// ArrayOrder; Intel or Motorola as the frame holds them). Mapped frame bytes
// no signal covers become one raw 8-bit signal each. Each variable signal
// carries the variable's Name in the string attribute
// DbcImport::VariableAttribute, so the import names its variables as they were.
// What cannot be described is left out and listed with its reason.
//
// The rows are those the compiler takes (DataMap::TakenRows); the text is the
// same for the same rows, byte for byte.

#include "datamap/DataMap.h"
#include "dbc/ImportPlan.h"
#include "export/ExportNames.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace DbcExport {

using DbcImport::ArrayOrder;

inline constexpr const char *DefaultNode = "GW";
inline constexpr const char *BusNode = "BUS";

// Reasons a row is left out; texts of the language table.
enum Reason {
    SpreadOverFrames = 3610,
    NotInOrder = 3611,
    PartlyOnBus = 3612,
    NoSignalForm = 3613,
    SharedBytes = 3614,
    SameAsReceiveFrame = 3615, // %1: the row of the receive frame exported with that identifier
    SameAsSendFrame = 3616,    // %1: the same of the send frames
    BadDimension = 3617,
    BadIdentifier = 3618,
};

struct Options
{
    ArrayOrder order = ArrayOrder::Little;
    QString node = QString::fromLatin1(DefaultNode);
};

struct Result
{
    QByteArray text;
    QList<Export::LeftOut> leftOut;
    int messages = 0;
    int variableSignals = 0;
    int rawSignals = 0;

    bool complete() const { return leftOut.isEmpty(); }
};

// Whether `name` can name the gateway's node: an identifier of the database
// (a letter or '_', then letters, digits and '_') other than BUS.
bool isNodeName(const QString &name);

Result exportDbc(const DataMap::TakenRows &rows, const Options &options = {});

} // namespace DbcExport
