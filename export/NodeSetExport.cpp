/*
 * Writes OPC UA variable rows as a NodeSet2 XML document built with pugixml. exportNodeSet first
 * sifts the rows, refusing a Name that isIdentifier rejects or that an earlier kept row already
 * holds. It then appends the namespace URI, the model, the aliases, the gateway object and one
 * UAVariable per kept row, and serialises the tree through StringWriter. The kept rows are held as
 * pointers into `variables`, which must outlive the call. The gateway's HasComponent references
 * and the UAVariable elements both follow the kept rows' order.
 */
#include "export/NodeSetExport.h"

#include "dbc/ImportPlan.h"
#include "model/Device.h"
#include "model/VariableTypes.h"

#include <QHash>
#include <QUrl>

#include <pugixml.hpp>

#include <string>

namespace NodeSetExport {

namespace {

// Namespace 0 nodes the file refers to.
constexpr const char *ObjectsFolder = "i=85";
constexpr const char *BaseObjectType = "i=58";
constexpr const char *BaseDataVariableType = "i=63";

// A reference type's alias and its namespace 0 NodeId, written after the data type aliases.
struct Alias
{
    const char *name;
    const char *nodeId;
};
constexpr Alias ReferenceAliases[] = {{"Organizes", "i=35"}, {"HasTypeDefinition", "i=40"}, {"HasComponent", "i=47"}};

// pugixml takes char strings; toStdString yields UTF-8, which matches the encoding the declaration
// states.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A forward reference gets no IsForward attribute; only an inverse one is marked "false".
void addReference(pugi::xml_node references, const char *type, const std::string &target, bool forward = true)
{
    pugi::xml_node r = references.append_child("Reference");
    r.append_attribute("ReferenceType") = type;
    if (!forward)
        r.append_attribute("IsForward") = "false";
    r.text() = target.c_str();
}

// A type outside the list is published as Boolean, as the compiler writes it.
const OpcUa::VariableType &typeOf(const DataMap::VariableRow &v)
{
    const OpcUa::VariableType *type = OpcUa::variableTypeOfCode(v.typeCode);
    return type ? *type : *OpcUa::variableTypeOfCode(OpcUa::UnknownTypeCode);
}

// Collects what doc.save streams in chunks into one byte array.
struct StringWriter : pugi::xml_writer
{
    QByteArray bytes;
    void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), qsizetype(size)); }
};

} // namespace

QString defaultNamespaceUri(const QString &configurationName)
{
    return QStringLiteral("urn:gwx4410:") + QString::fromLatin1(QUrl::toPercentEncoding(configurationName));
}

bool isIdentifier(const QString &name)
{
    // isLetter and isLetterOrNumber accept non-ASCII letters too, unlike identifierOf.
    if (name.isEmpty() || name.size() > DbcImport::MaxNameLength || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-';
    });
}

QString nodeIdOf(const QString &name)
{
    return QStringLiteral("ns=1;s=") + name;
}

Result exportNodeSet(const QList<DataMap::VariableRow> &variables, const QString &namespaceUri)
{
    Result result;
    QList<const DataMap::VariableRow *> taken;
    QHash<QString, int> firstRow;
    // The identifier test comes first, so a refused Name never enters firstRow. A repeat names the
    // row of the first kept occurrence: rows 2 and 5 both "Speed" refuse row 5 with argument "2".
    for (const DataMap::VariableRow &v : variables) {
        if (!isIdentifier(v.name)) {
            result.refused.append({Export::Table::Variables, v.row, v.name, NotIdentifier, {}});
        } else if (const auto first = firstRow.constFind(v.name); first != firstRow.cend()) {
            result.refused.append({Export::Table::Variables, v.row, v.name, RepeatedName, QString::number(*first)});
        } else {
            firstRow.insert(v.name, v.row);
            // A pointer into `variables`, read again by the alias, reference and variable loops
            // below.
            taken.append(&v);
        }
    }

    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node set = doc.append_child("UANodeSet");
    set.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    set.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    set.append_attribute("xmlns") = SchemaNamespace;

    const std::string uri = utf8(namespaceUri);
    set.append_child("NamespaceUris").append_child("Uri").text() = uri.c_str();
    pugi::xml_node model = set.append_child("Models").append_child("Model");
    model.append_attribute("ModelUri") = uri.c_str();
    model.append_child("RequiredModel").append_attribute("ModelUri") = "http://opcfoundation.org/UA/";

    // Aliases of the data types used, in the order of the type list, then of the references.
    pugi::xml_node aliases = set.append_child("Aliases");
    for (const OpcUa::VariableType &type : OpcUa::VariableTypes) {
        // typeOf returns a reference into the type list, so comparing addresses tells whether this
        // type is used.
        const bool used = std::any_of(taken.cbegin(), taken.cend(), [&](const DataMap::VariableRow *v) { return &typeOf(*v) == &type; });
        if (!used)
            continue;
        pugi::xml_node a = aliases.append_child("Alias");
        a.append_attribute("Alias") = type.dataType;
        // The data type's numeric NodeId in namespace 0.
        a.text() = ("i=" + std::to_string(type.dataTypeId)).c_str();
    }
    for (const Alias &alias : ReferenceAliases) {
        pugi::xml_node a = aliases.append_child("Alias");
        a.append_attribute("Alias") = alias.name;
        a.text() = alias.nodeId;
    }

    // The "1:" prefix puts the browse name in namespace 1, the one NamespaceUris lists.
    const std::string gatewayName = utf8(Device::HardwareCode);
    pugi::xml_node gateway = set.append_child("UAObject");
    gateway.append_attribute("NodeId") = GatewayNodeId;
    gateway.append_attribute("BrowseName") = ("1:" + gatewayName).c_str();
    gateway.append_child("DisplayName").text() = gatewayName.c_str();
    pugi::xml_node gatewayReferences = gateway.append_child("References");
    addReference(gatewayReferences, "HasTypeDefinition", BaseObjectType);
    // The inverse Organizes reference places the gateway under the Objects folder.
    addReference(gatewayReferences, "Organizes", ObjectsFolder, false);
    for (const DataMap::VariableRow *v : std::as_const(taken))
        addReference(gatewayReferences, "HasComponent", utf8(nodeIdOf(v->name)));

    for (const DataMap::VariableRow *v : std::as_const(taken)) {
        const std::string name = utf8(v->name);
        // AccessLevel bits: 1 is CurrentRead, 3 adds CurrentWrite.
        const char *access = v->readWrite ? "3" : "1";
        pugi::xml_node node = set.append_child("UAVariable");
        node.append_attribute("NodeId") = utf8(nodeIdOf(v->name)).c_str();
        node.append_attribute("BrowseName") = ("1:" + name).c_str();
        node.append_attribute("ParentNodeId") = GatewayNodeId;
        node.append_attribute("DataType") = typeOf(*v).dataType;
        // ValueRank -1 makes every variable a scalar.
        node.append_attribute("ValueRank") = "-1";
        node.append_attribute("AccessLevel") = access;
        node.append_attribute("UserAccessLevel") = access;
        node.append_child("DisplayName").text() = name.c_str();
        pugi::xml_node references = node.append_child("References");
        addReference(references, "HasTypeDefinition", BaseDataVariableType);
        addReference(references, "HasComponent", GatewayNodeId, false);
    }
    // Kept rows only, so variables plus refused equals the number of rows given.
    result.variables = int(taken.size());

    StringWriter writer;
    // Indents by two spaces and writes UTF-8, as the declaration says.
    doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    result.text = std::move(writer.bytes);
    return result;
}

} // namespace NodeSetExport
