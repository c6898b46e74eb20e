/*
 * Window for the OPC UA variable table. The TableWindow base builds the grid from the static
 * layout and OpcUa::format(), and this class adds a NodeSet export button to the base's strip. A
 * change in the Type column reruns the free setVariableLength on that row through the rule model.
 * A paste reruns it too, but restores the pasted Length. Loading goes through loadOpcUaVariables,
 * and checkTable maps the row that checkVariables reports to a message in the context's language.
 */
#include "editors/VariablesWindow.h"

#include "editors/ExportActions.h"
#include "model/OpcUaVariables.h"
#include "model/TableHeaders.h"
#include "ui/RuleGridWidget.h"
#include "ui/Widgets.h"

#include <QPushButton>

namespace {

const TableWindowLayout &windowLayout()
{
    using namespace ColumnTint;
    // Built once, on first use, and shared by every window of this kind.
    static const TableWindowLayout l{
        "FOPC_UA_Server_Access",
        "ASG",
        {1200, 337},
        40,
        {
            {50, Orange, {}},
            {120, Cyan, OpcUa::typeNames()},
            {100, Green, {}},
            {100, Green, {}},
            {280, Pink, {}},
            {100, Pink, OpcUa::accessNames()},
            {280, Qt::white, {}},
        },
        {
            1400,
            1401,
            {1402, 1403, 1404, 1405, 1406, 1407},
            {1408, 1409, 1410, 1411, 1412, 1413},
            TableHeaders::OpcUa,
            {1421, 1422, 1423, 1424, 1425, 1430, 1426},
            1428,
            true,
            3001,
        },
        &ProgramState::opcUaServerFile,
        false,
    };
    return l;
}

} // namespace

VariablesWindow::VariablesWindow(AppContext &context, QWidget *parent)
    : TableWindow(context, OpcUa::format(), windowLayout(), parent)
    , ASG(grid())
{
    connect(ASG, &RuleGridWidget::comboChanged, this, &VariablesWindow::ASGComboChange);
    Btn_ExportNodeSet = addStripButton("Btn_ExportNodeSet");
    connect(Btn_ExportNodeSet, &QPushButton::clicked, this, &VariablesWindow::onExportNodeSetClicked);
    // The qualified, non-virtual call sets the button's caption and hint once at construction. It
    // must come after addStripButton, because retranslate dereferences Btn_ExportNodeSet.
    VariablesWindow::retranslate();
}

void VariablesWindow::retranslate()
{
    // Base texts first, then the export button's caption and hint.
    TableWindow::retranslate();
    Btn_ExportNodeSet->setText(m_context.text(ExportTexts::NodeSetCaption));
    Widgets::setHint(Btn_ExportNodeSet, m_context.text(ExportTexts::NodeSetHint));
}

void VariablesWindow::onExportNodeSetClicked()
{
    // Exports filesAsEdited(), the variables as this window holds them, using the NodeSet export
    // that nodeSetWindowExport describes.
    runWindowExport(*this, m_context, filesAsEdited(), nodeSetWindowExport(m_context));
}

void VariablesWindow::setVariableLength(int row)
{
    // Edits the range row..row through the rule model; the lambda's ::setVariableLength is the
    // free function applied to the table, not this member.
    ASG->ruleModel()->editRows(row, row, [row](RuleTable &table) { ::setVariableLength(table, row); });
}

void VariablesWindow::ASGComboChange(int row, int column)
{
    if (column == OpcUa::Type)
        setVariableLength(row);
}

void VariablesWindow::afterPaste(int row)
{
    if (!ASG->table().isDataRow(row))
        return;
    // The pasted Length is saved before the type rule rewrites the row and is set again
    // afterwards, so only the other effects of the Type apply.
    const QString length = ASG->table().text(row, OpcUa::Length);
    setVariableLength(row);
    ASG->ruleModel()->setText(row, OpcUa::Length, length);
}

TableLoad VariablesWindow::loadFile(const QString &path, RuleTable &table) const
{
    return loadOpcUaVariables(path, table);
}

std::optional<QString> VariablesWindow::checkTable(const RuleTable &table) const
{
    if (const auto row = ::checkVariables(table))
        return opcUaCheckMessage(*row, m_context.lang);
    return std::nullopt;
}
