// The CAN database reader over arbitrary bytes: it either reads a database or
// gives one error with a line and column inside the text; what it reads can
// be planned and applied to empty tables without leaving them.
//
// The three empty tables are built once; each input that reads plans against
// copies of them, shared until the plan changes a row.

#include "FuzzSupport.h"
#include "dbc/DbcReader.h"
#include "dbc/ImportPlan.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Dbc::ReadResult r = Dbc::readDatabase(fuzzBytes(data, size));
    if (!r.ok()) {
        FUZZ_CHECK(r.line >= 1 && r.column >= 1);
        FUZZ_CHECK(r.error.startsWith(QStringLiteral("line %1, column %2: ").arg(r.line).arg(r.column)));
        return 0;
    }
    using namespace DbcImport;
    const Selection all{Selection::Kind::All, {}};
    static const RuleTable emptyReceive = receiveFrames().format.emptyTable();
    static const RuleTable emptySend = sendFrames().format.emptyTable();
    static const RuleTable emptyVariables = OpcUa::format().emptyTable();
    RuleTable receive = emptyReceive;
    RuleTable send = emptySend;
    RuleTable variables = emptyVariables;
    const Plan plan = planImport(*r.database, pickMessages(*r.database, all, all), ArrayOrder::Big, receive, send, variables);
    applyPlan(plan, receive, send, variables);
    FUZZ_CHECK(!checkFrames(receive, receiveFrames()));
    FUZZ_CHECK(!checkFrames(send, sendFrames()));
    FUZZ_CHECK(!checkVariables(variables));
    return 0;
}
