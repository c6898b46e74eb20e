#pragma once
// The OPC UA variable window: the 250 variables of OPC_UA_Server.xml in a
// checkbox-cell table. Choosing a type sets its length (`setVariableLength`); a
// pasted row keeps its pasted length while the lock follows its type.

#include "editors/TableWindow.h"

class VariablesWindow : public TableWindow
{
    Q_OBJECT
public:
    VariablesWindow(AppContext &context, QWidget *parent = nullptr);

    // The type rule on `row` of the grid.
    void setVariableLength(int row);

    // "Export OPC UA NodeSet…": the variables as this window holds them.
    void onExportNodeSetClicked();
    void retranslate() override;

    RuleGridWidget *ASG;
    QPushButton *Btn_ExportNodeSet;

protected:
    TableLoad loadFile(const QString &path, RuleTable &table) const override;
    std::optional<QString> checkTable(const RuleTable &table) const override;
    void afterPaste(int row) override;

private:
    void ASGComboChange(int row, int column);
};
