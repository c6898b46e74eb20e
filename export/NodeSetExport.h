#pragma once
// The OPC UA NodeSet export: the enabled variables as a NodeSet2 XML file
// (UANodeSet schema) that SCADA, MES and historian tools import to create
// their tags before the gateway is online.
//
// One namespace (index 1: the namespace URI given), one object for the
// gateway organised under the Objects folder (ns=1;i=1), and one variable per
// enabled OPC UA variable, a component of the gateway object, with the string
// NodeId ns=1;s=<Name>, its Name as browse and display name, the data type of
// its Type, ValueRank -1 and AccessLevel 1 (Read Only) or 3 (Read/Write).
// A Name that is not an identifier, or repeats an earlier one, is refused
// with its row; the other variables are written. Same rows, same bytes.

#include "datamap/DataMap.h"
#include "export/ExportNames.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace NodeSetExport {

inline constexpr const char *SchemaNamespace = "http://opcfoundation.org/UA/2011/03/UANodeSet.xsd";
inline constexpr const char *GatewayNodeId = "ns=1;i=1";

enum Reason {
    NotIdentifier = 3625,
    RepeatedName = 3626, // %1: the row that has the Name first
};

// urn:gwx4410:<configuration name>, the name percent-encoded.
QString defaultNamespaceUri(const QString &configurationName);

// A letter or '_' first, then letters, digits, '_', '.' or '-'; 1 to 128 characters.
bool isIdentifier(const QString &name);

// The string NodeId of a variable.
QString nodeIdOf(const QString &name);

struct Result
{
    QByteArray text;
    QList<Export::LeftOut> refused;
    int variables = 0;

    bool complete() const { return refused.isEmpty(); }
};

Result exportNodeSet(const QList<DataMap::VariableRow> &variables, const QString &namespaceUri);

} // namespace NodeSetExport
