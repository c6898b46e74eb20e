#pragma once
// The OPC UA variable types, one table for every reader: the Type list of the
// variables window, the length rule, the check, the compiler's type code, the
// image decoder and the database import. A type added here is known to all.

#include <QStringView>
#include <QtGlobal>

#include <array>
#include <string_view>

namespace OpcUa {

// What a type's value is, for the database import that picks a type by it.
enum class ValueKind { Boolean, Signed, Unsigned, Real, Text };

struct VariableType
{
    const char *name;  // as the Type cell and the file hold it, never translated
    quint32 code;      // VarType of the image's variable record
    int length;        // the Length the type sets
    bool fixedLength;  // the length follows from the type and cannot be typed
    ValueKind kind;
    const char *dataType; // the OPC UA built-in data type: its browse name and its numeric NodeId in namespace 0
    quint32 dataTypeId;
};

inline constexpr int TextLength = 10; // the starting length of the text types

// In the Type list's order.
inline constexpr std::array<VariableType, 13> VariableTypes{{
    {"Boolean", 0, 1, true, ValueKind::Boolean, "Boolean", 1},
    {"Signed Byte", 1, 1, true, ValueKind::Signed, "SByte", 2},
    {"Byte", 2, 1, true, ValueKind::Unsigned, "Byte", 3},
    {"Int16", 3, 2, true, ValueKind::Signed, "Int16", 4},
    {"UInt16", 4, 2, true, ValueKind::Unsigned, "UInt16", 5},
    {"Int32", 5, 4, true, ValueKind::Signed, "Int32", 6},
    {"UInt32", 6, 4, true, ValueKind::Unsigned, "UInt32", 7},
    {"Int64", 7, 8, true, ValueKind::Signed, "Int64", 8},
    {"UInt64", 8, 8, true, ValueKind::Unsigned, "UInt64", 9},
    {"Float", 9, 4, true, ValueKind::Real, "Float", 10},
    {"Double", 10, 8, true, ValueKind::Real, "Double", 11},
    {"String", 11, TextLength, false, ValueKind::Text, "String", 12},
    {"ByteString", 14, TextLength, false, ValueKind::Text, "ByteString", 15},
}};

// A Type text outside the list compiles as this code (Boolean).
inline constexpr quint32 UnknownTypeCode = 0;

// The type whose name is exactly `name` (no trimming, case counts), or nullptr.
const VariableType *variableType(QStringView name);
const VariableType *variableType(std::string_view utf8Name);
// The type of an image code, or nullptr for a code no type has.
const VariableType *variableTypeOfCode(quint32 code);
// The first type in list order of `kind` and `length` bytes, or nullptr.
const VariableType *variableTypeOf(ValueKind kind, int length);

// The image code of a Type text as the compiler writes it; nullptr (no
// attribute) and any text outside the list give UnknownTypeCode.
quint32 typeCodeOf(const char *utf8Name);

} // namespace OpcUa
