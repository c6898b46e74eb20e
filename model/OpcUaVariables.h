#pragma once
// OPC_UA_Server.xml: the variables the gateway's OPC UA server publishes, each
// a stretch of the internal data array with a type, a name and an access.
//
//   <OPC_UA_Server><OPC_UA_Server_Variables>
//     <row Enable="Y" Type="Float" Position="10" Length="4" Name="..." ReadWrite="Read/Write" Mnemonic="..."/>
//   </OPC_UA_Server_Variables></OPC_UA_Server><!--SW_VERSION = 1.001-->
//
// The table is a checkbox-cell table: Enable is a box of its own. A row is a
// variable when its Type is not blank; saving ends at the first row without.

#include "model/TableFile.h"
#include "model/VariableTypes.h"

#include <optional>

class LanguageTable;

namespace OpcUa {

inline constexpr int Rows = 250;

// Table columns.
enum Column { Number = 0, Enable = 1, Type = 2, Position = 3, Length = 4, Name = 5, ReadWrite = 6, Mnemonic = 7 };

// Texts of the check messages: "Error row %d!! Position Must be Between 0 and %d",
// "Error row %d!! Position + Length must not exceed %d".
inline constexpr int TxtPositionRange = 1427;
inline constexpr int TxtPastEnd = 3200;
// "Error row %d!! Type must be an entry of the list"
inline constexpr int TxtTypeNotInList = 3802;

// The type names in list order (VariableTypes), never translated, and the access names.
const QStringList &typeNames();
const QStringList &accessNames(); // "Read Only", "Read/Write"
inline constexpr const char *DefaultAccess = "Read/Write";

const TableFormat &format();

} // namespace OpcUa

// The type rule for `row`: a type of VariableTypes writes its length and locks
// the Length cell when the length is fixed ("String" and "ByteString" write 10
// and unlock it), any other text leaves the Length cell alone; an empty R/W
// cell becomes "Read/Write".
void setVariableLength(RuleTable &table, int row);

// Loads the variables: the file's Length and ReadWrite stand as written, while
// the Length cell's lock follows the type.
TableLoad loadOpcUaVariables(const QString &path, RuleTable &table);
TableLoad opcUaVariablesFromDocument(const pugi::xml_document &doc, RuleTable &table);

struct OpcUaCheckFailure
{
    int row;
    int text; // OpcUa::TxtTypeNotInList, TxtPositionRange or TxtPastEnd

    bool operator==(const OpcUaCheckFailure &) const = default;
};

// The data check: the first enabled variable whose Type is not exactly an
// entry of VariableTypes (the compiler would publish it as Boolean), whose
// Position is not 0 to 1999, or whose Position + Length (the Length as the
// compiler writes it) exceeds the data array; nothing when all pass.
std::optional<OpcUaCheckFailure> checkVariables(const RuleTable &variables);
// The message of a failed check, as the window shows it.
QString opcUaCheckMessage(const OpcUaCheckFailure &failure, const LanguageTable &texts);
