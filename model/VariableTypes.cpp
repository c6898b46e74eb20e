/*
 * Linear lookups over the VariableTypes table by name, image code, or kind and length, each
 * returning the first match in list order or nullptr.
 */
#include "model/VariableTypes.h"

#include <QLatin1StringView>

namespace OpcUa {

const VariableType *variableType(QStringView name)
{
    for (const VariableType &t : VariableTypes) {
        if (name == QLatin1StringView(t.name))
            return &t;
    }
    return nullptr;
}

const VariableType *variableType(std::string_view utf8Name)
{
    for (const VariableType &t : VariableTypes) {
        if (utf8Name == t.name)
            return &t;
    }
    return nullptr;
}

const VariableType *variableTypeOfCode(quint32 code)
{
    for (const VariableType &t : VariableTypes) {
        if (t.code == code)
            return &t;
    }
    return nullptr;
}

const VariableType *variableTypeOf(ValueKind kind, int length)
{
    for (const VariableType &t : VariableTypes) {
        // (Text, 10) gives String, never ByteString, because String comes first.
        if (t.kind == kind && t.length == length)
            return &t;
    }
    return nullptr;
}

quint32 typeCodeOf(const char *utf8Name)
{
    // "Float" gives 9, while "float" or a null pointer gives UnknownTypeCode, because names
    // compare exactly.
    const VariableType *type = utf8Name ? variableType(std::string_view(utf8Name)) : nullptr;
    return type ? type->code : UnknownTypeCode;
}

} // namespace OpcUa
