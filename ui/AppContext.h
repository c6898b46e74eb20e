#pragma once
// What every window reads: the program state and the language table, both owned
// by the main window for the whole run.

#include "common/RowOperations.h"
#include "app/ProgramState.h"
#include "language/LanguageTable.h"

struct AppContext
{
    ProgramState state;
    LanguageTable lang;
    RowBuffer rowBuffer; // the last copied table row, shared by every table window

    const QString &text(int index) const { return lang.text(index); }
};

// A window whose texts come from the language table.
class Translatable
{
public:
    virtual ~Translatable() = default;
    virtual void retranslate() = 0;
};
