/*
 * Describes the OPC UA variable table and keeps its Length column in step with the Type. format
 * gives the shape the shared table loader reads; opcUaVariablesFromDocument loads through it and
 * then applies the type rule to each loaded row for its read-only lock. checkVariables walks the
 * rows in order and reports the first enabled one whose type, position or end in the data array
 * fails.
 */
#include "model/OpcUaVariables.h"

#include "common/NumberText.h"
#include "language/LanguageTable.h"

namespace OpcUa {

const QStringList &typeNames()
{
    // Built once from VariableTypes, so the list entries follow that array's order.
    static const QStringList names = [] {
        QStringList list;
        for (const VariableType &t : VariableTypes)
            list.append(QString::fromLatin1(t.name));
        return list;
    }();
    return names;
}

const QStringList &accessNames()
{
    static const QStringList names{QStringLiteral("Read Only"), QString::fromLatin1(DefaultAccess)};
    return names;
}

const TableFormat &format()
{
    static const TableFormat f{
        "OPC_UA_Server",
        "OPC_UA_Server_Variables",
        Rows,
        RuleTable::Variant::CheckboxCells,
        {ColumnKind::Checkbox, ColumnKind::List, ColumnKind::Text, ColumnKind::Text, ColumnKind::Text,
         ColumnKind::List, ColumnKind::Text},
        {{"Enable", QStringLiteral("Y")},
         {"Type", {}},
         {"Position", {}},
         {"Length", {}},
         {"Name", {}},
         {"ReadWrite", {}},
         {"Mnemonic", {}}},
        Type,
    };
    return f;
}

} // namespace OpcUa

void setVariableLength(RuleTable &table, int row)
{
    using namespace OpcUa;
    if (!table.isDataRow(row))
        return;
    // A known type sets Length to its size and locks the cell when the type's length is fixed; an
    // unknown type leaves both as they were.
    if (const VariableType *type = variableType(table.text(row, Type))) {
        table.setText(row, Length, QString::number(type->length));
        table.setReadOnly(row, Length, type->fixedLength);
    }
    if (table.text(row, ReadWrite).isEmpty())
        table.setText(row, ReadWrite, QString::fromLatin1(DefaultAccess));
}

TableLoad opcUaVariablesFromDocument(const pugi::xml_document &doc, RuleTable &table)
{
    using namespace OpcUa;
    const TableLoad load = tableFromDocument(doc, format(), table);
    // The type rule runs on every loaded row for the lock; the file's own
    // Length and ReadWrite (empty when missing) then stand.
    const int loaded = qMin(load.fileRows, table.dataRowCount());
    // Saving the texts and putting them back keeps the file's values while the lock set by
    // setVariableLength stays; capping by dataRowCount stops a file with more rows than the table
    // at its last data row.
    for (int row = 1; row <= loaded; ++row) {
        const QString length = table.text(row, Length);
        const QString access = table.text(row, ReadWrite);
        setVariableLength(table, row);
        table.setText(row, Length, length);
        table.setText(row, ReadWrite, access);
    }
    return load;
}

TableLoad loadOpcUaVariables(const QString &path, RuleTable &table)
{
    pugi::xml_document doc;
    const XmlLoadResult file = loadXmlFile(path, doc);
    if (file.loaded())
        return opcUaVariablesFromDocument(doc, table);
    // On a read failure the table is cleared and only file is filled in, so callers see the reason
    // alongside an empty table.
    clearTable(table);
    TableLoad result;
    result.file = file;
    return result;
}

std::optional<OpcUaCheckFailure> checkVariables(const RuleTable &variables)
{
    using namespace OpcUa;
    // Rows start at 1 as in the loader; a row with a blank Type or an unchecked Enable is passed
    // over.
    for (int row = 1; row < variables.rowCount(); ++row) {
        if (trimBlanks(variables.text(row, Type)).isEmpty() || !variables.isChecked(row, Enable))
            continue;
        if (!variableType(variables.text(row, Type)))
            return OpcUaCheckFailure{row, TxtTypeNotInList};
        // Position must be a whole number from 0 to 1999; text numberText cannot read gives the
        // fallback -1 and fails here.
        const qint32 position = numberText(variables.text(row, Position), -1);
        if (position < 0 || position >= Image::DataArraySize)
            return OpcUaCheckFailure{row, TxtPositionRange};
        // The saved row always carries Length; text that is not a number is written as 1.
        if (Image::runsPastEnd(quint16(position), quint16(parseNumberText(variables.text(row, Length)).value_or(1))))
            return OpcUaCheckFailure{row, TxtPastEnd};
    }
    return std::nullopt;
}

QString opcUaCheckMessage(const OpcUaCheckFailure &failure, const LanguageTable &texts)
{
    // The message's numbers are filled with the row and the array size, 2000.
    return fillNumbers(texts.text(failure.text), {failure.row, Image::DataArraySize});
}
