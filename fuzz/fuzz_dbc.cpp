// The CAN database reader over arbitrary bytes: it either reads a database or
// gives one error with a line and column inside the text; what it reads can
// be planned and applied to empty tables without leaving them.
//
// The three tables are built once and last: each input that reads plans
// against them empty, and the rows its plan filled are emptied again after.

#include "FuzzSupport.h"
#include "dbc/DbcReader.h"
#include "dbc/ImportPlan.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "model/TableFile.h"

#include <algorithm>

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
    static RuleTable receive = receiveFrames().format.emptyTable();
    static RuleTable send = sendFrames().format.emptyTable();
    static RuleTable variables = OpcUa::format().emptyTable();
    const Plan plan = planImport(*r.database, pickMessages(*r.database, all, all), ArrayOrder::Big, receive, send, variables);
    applyPlan(plan, receive, send, variables);
    FUZZ_CHECK(!checkFrames(receive, receiveFrames()));
    FUZZ_CHECK(!checkFrames(send, sendFrames()));
    FUZZ_CHECK(!checkVariables(variables));

    const auto receiveRows = std::count_if(plan.frames.begin(), plan.frames.end(),
                                           [](const PlannedFrame &f) { return f.table == Table::Receive; });
    clearRows(receive, 1, int(receiveRows) + 1);
    clearRows(send, 1, int(plan.frames.size() - receiveRows) + 1);
    clearRows(variables, 1, int(plan.variables.size()) + 1);
    FUZZ_CHECK(savedRowCount(receive, receiveFrames().format) == 0 && savedRowCount(send, sendFrames().format) == 0
               && savedRowCount(variables, OpcUa::format()) == 0);
    return 0;
}
