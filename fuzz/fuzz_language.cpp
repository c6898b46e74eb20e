// The language file reader over arbitrary bytes.

#include "FuzzSupport.h"
#include "language/TextDecoding.h"
#include "language/ULanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static LanguageTable table;
    table.Init_Lang_Table();
    const LangFileReport report = table.applyLangText(decodeText(fuzzBytes(data, size)));
    FUZZ_CHECK(table.size() == LanguageTable::Lang_Table_Size);
    for (const int index : report.storedIndices)
        FUZZ_CHECK(index >= 0 && index < LanguageTable::Lang_Table_Size);
    return 0;
}
