// The language file reader over arbitrary bytes.

#include "FuzzSupport.h"
#include "language/TextDecoding.h"
#include "language/LanguageTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of the English table shares its texts until a line changes one.
    static const LanguageTable english = [] {
        LanguageTable t;
        t.reset();
        return t;
    }();
    LanguageTable table = english;
    const LanguageFileReport report = table.applyText(decodeText(fuzzBytes(data, size)));
    FUZZ_CHECK(table.size() == LanguageTable::Size);
    for (const int index : report.storedIndices)
        FUZZ_CHECK(index >= 0 && index < LanguageTable::Size);
    return 0;
}
