// The CAN database and OPC UA NodeSet exports over three generated table files
// (the input split at 0x1E): whatever the rows, the database is one the
// project's reader takes whole, and the NodeSet is well-formed XML with one
// variable node per variable written. The input's length chooses the array
// byte order (odd: big-endian), so each input is exported and read back once.

#include "FuzzSupport.h"
#include "common/XmlFile.h"
#include "dbc/DbcReader.h"
#include "export/DbcExport.h"
#include "export/NodeSetExport.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzParts(fuzzBytes(data, size), 3);
    pugi::xml_document docs[3];
    for (int i = 0; i < 3; ++i)
        parseXml(parts[i], docs[i]);
    const DataMap::TakenRows rows = DataMap::takeMapRows(&docs[0], &docs[1], &docs[2]);

    {
        const DbcImport::ArrayOrder order = size % 2 ? DbcImport::ArrayOrder::Big : DbcImport::ArrayOrder::Little;
        const DbcExport::Result r = DbcExport::exportDbc(rows, {order, QStringLiteral("GW")});
        const Dbc::ReadResult read = Dbc::readDatabase(r.text);
        FUZZ_CHECK(read.ok());
        FUZZ_CHECK(read.database->notes.isEmpty());
        FUZZ_CHECK(read.database->messages.size() == r.messages);
        for (const Dbc::Message &m : read.database->messages) {
            FUZZ_CHECK(m.length >= 1 && m.length <= 8);
            for (const Dbc::Signal &s : m.signalList) {
                const int first = s.startBit / 8;
                FUZZ_CHECK(s.length % 8 == 0 && first >= 0 && first + s.length / 8 <= m.length);
            }
        }
    }

    const NodeSetExport::Result n = NodeSetExport::exportNodeSet(rows.variables, QStringLiteral("urn:gwx4410:fuzz"));
    pugi::xml_document nodeSet;
    FUZZ_CHECK(nodeSet.load_buffer(n.text.constData(), size_t(n.text.size())));
    const auto variables = nodeSet.document_element().children("UAVariable");
    FUZZ_CHECK(std::distance(variables.begin(), variables.end()) == n.variables);
    FUZZ_CHECK(n.variables + n.refused.size() == rows.variables.size());
    return 0;
}
