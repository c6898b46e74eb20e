#pragma once
// CAN_Rec_Frames.xml and CAN_Send_Frames.xml: the frames the gateway receives
// into and sends from its internal data array, one rule per row.
//
//   <Receive_Frames><row Enable="Y" COBID="0x181" CAN_Type="2.0A (11 bits)" Dim="4" TimeOut="0"
//     Byte1="10" ... Byte8="None" Mnemonic="..."/></Receive_Frames><!--SW_VERSION = 1.001-->
//
// Both are text tables (a checkbox column holds "Y"/"N") sharing one load, one
// check walk and one save; a FrameTable states what differs: the columns and
// attributes, their load defaults, where the time and the bytes sit, when the
// time is checked, and the texts of the messages.

#include "model/TableFile.h"


#include <array>
#include <optional>

class LanguageTable;

namespace Can {

inline constexpr int Rows = 512;

// Columns both tables share.
enum Column { Number = 0, Enable = 1, CobId = 2, Type = 3, Dimension = 4 };
// The rest of each table.
namespace Receive {
enum Column { TimeOut = 5, Byte1 = 6, Mnemonic = 14 };
}
namespace Send {
enum Column { OnChange = 5, OnCMD = 6, OnTimer = 7, Time = 8, Byte1 = 9, Mnemonic = 17 };
}

inline constexpr const char *Type11Bit = "2.0A (11 bits)";
inline constexpr const char *Type29Bit = "2.0B (29 bits)";
inline constexpr qint32 MaxCobId11 = 2047;
inline constexpr qint32 MaxCobId29 = 0x1FFFFFFF;
inline constexpr int MaxDimension = 8;
inline constexpr qint32 MaxTime = 100'000'000; // milliseconds
inline constexpr const char *NoByte = "None";

// The entries of the Type list.
const QStringList &typeNames();

} // namespace Can

// Message texts of one table's check; each message is `prefix` + row number + the rest.
struct FrameCheckTexts
{
    int prefix;                 // "Error row "
    int cobId11;
    int cobId29;
    int dimension;
    int time;
    std::array<int, 8> bytes;   // "!! Byte<k> must be between 0 and ", followed by 1999
    int orNone;                 // " or None", after the 1999
    int cobIdUntyped;           // a CobID above 2047 in a rule that is not 2.0B
    int type;                   // a Type neither blank nor an entry of the list
};

// Text of the rest of the message for a CobID above 2047 whose Type is not "2.0B (29 bits)".
inline constexpr int TxtCobIdNeeds29Bit = 3000;
// Text of the rest of the message for a Type that is neither blank nor an entry of the list.
inline constexpr int TxtCanTypeNotInList = 3803;

struct FrameTable
{
    TableFormat format;
    int timeColumn;     // TimeOut or Time
    int timeGate;       // 0: the time is always checked; else only when this column reads "Y"
    int firstByte;      // column of Byte1
    FrameCheckTexts texts;
};

const FrameTable &receiveFrames();
const FrameTable &sendFrames();

struct FrameCheckFailure
{
    int row;
    int text;        // the rest of the message after the row number
    bool byteRange;  // the rest goes on with 1999 and " or None"

    bool operator==(const FrameCheckFailure &) const = default;
};

// The data check: walks the rules up to the first blank CobID and checks each
// enabled one (Type, CobID, Dimension, time, then bytes 1 to Dimension); the
// first failure, or nothing when all pass. The Type, trimmed as the compiler
// reads it, is blank or an entry of the list. A CobID is checked against the identifier
// it is compiled to: 29 bits only with the Type "2.0B (29 bits)", 11 bits with
// any other Type, an empty one included.
std::optional<FrameCheckFailure> checkFrames(const RuleTable &frames, const FrameTable &kind);

// A rule typed into a row without a Type gets "2.0A (11 bits)", the Type the
// compiler gives it anyway: once its CobID is filled in and its Type is blank.
// True when the row changed.
bool giveDefaultType(RuleTable &frames, int row);

// The message of a failed check, as the window shows it.
QString frameCheckMessage(const FrameCheckFailure &failure, const FrameTable &kind, const LanguageTable &texts);
