/*
 * Window that edits the OPC UA variable table in a grid, which TableWindow builds from the static
 * layout below and OpcUa::format(). Choosing a value in the Type column reruns the free
 * VarSetLength on that row through the rule model. A paste reruns the same rule but puts the
 * pasted Length back. Files load through loadOpcUaVariables, and checkTable turns the row that
 * Controllo_dati reports into a message in the context's language.
 */
#include "editors/UOPC_UA_Server_Access.h"

#include "editors/OpcUaVariables.h"
#include "ui/RuleGridWidget.h"

namespace {

// Built once, on first use, and returned by reference, so every window of this kind shares the
// same layout object.
const TableWindowLayout &windowLayout()
{
    static const QColor cyan(0xE0, 0xFA, 0xFE);
    static const QColor green(0xA8, 0xFF, 0xA8);
    static const QColor pink(0xFC, 0xD6, 0xF4);
    static const TableWindowLayout l{
        "FOPC_UA_Server_Access",
        "ASG",
        {1200, 337},
        40,
        {
            {50, QColor(0xFF, 0xD8, 0xB0), {}},
            {120, cyan, OpcUa::typeNames()},
            {100, green, {}},
            {100, green, {}},
            {280, pink, {}},
            {100, pink, OpcUa::accessNames()},
            {280, Qt::white, {}},
        },
        {
            1400,
            1401,
            {1402, 1403, 1404, 1405, 1406, 1407},
            {1408, 1409, 1410, 1411, 1412, 1413},
            {1414, 1415, 1416, 1417, 1418, 1419, 1429, 1420},
            {1421, 1422, 1423, 1424, 1425, 1430, 1426},
            1428,
            true,
            3001,
        },
        &ShellState::File_OPC_UA_Server,
        false,
    };
    return l;
}

} // namespace

TFOPC_UA_Server_Access::TFOPC_UA_Server_Access(AppContext &context, QWidget *parent)
    : TableWindow(context, OpcUa::format(), windowLayout(), parent)
    , ASG(grid())
{
    connect(ASG, &RuleGridWidget::comboChanged, this, &TFOPC_UA_Server_Access::ASGComboChange);
}

void TFOPC_UA_Server_Access::VarSetLength(int row)
{
    // The one-row range row..row is edited through the rule model, whose lambda runs the free
    // ::VarSetLength on the table; the leading :: picks the free function, not this member.
    ASG->ruleModel()->editRows(row, row, [row](RuleTable &table) { ::VarSetLength(table, row); });
}

void TFOPC_UA_Server_Access::ASGComboChange(int row, int column)
{
    if (column == OpcUa::Type)
        VarSetLength(row);
}

void TFOPC_UA_Server_Access::afterPaste(int row)
{
    // Only data rows, as the table reports them, get the type rule.
    if (!ASG->table().isDataRow(row))
        return;
    // The Length is read before the type rule overwrites it and written back afterwards. The row
    // therefore keeps its pasted Length, while whatever else the rule sets still follows the Type.
    const QString length = ASG->table().text(row, OpcUa::Length);
    VarSetLength(row);
    ASG->ruleModel()->setText(row, OpcUa::Length, length);
}

TableLoad TFOPC_UA_Server_Access::loadFile(const QString &path, RuleTable &table) const
{
    return loadOpcUaVariables(path, table);
}

std::optional<QString> TFOPC_UA_Server_Access::checkTable(const RuleTable &table) const
{
    if (const auto row = ::Controllo_dati(table))
        return opcUaCheckMessage(*row, m_context.lang);
    return std::nullopt;
}
