// The communication parameters loader and check over arbitrary bytes; what
// it loads is saved and loaded back to the same values.

#include "FuzzSupport.h"
#include "model/CommunicationSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pugi::xml_document doc;
    parseXml(fuzzBytes(data, size), doc);
    const CommunicationSettings values = parGenFromDocument(doc);
    const auto failure = checkSettings(values);
    FUZZ_CHECK(!failure || (*failure >= 922 && *failure <= 1136));

    pugi::xml_document again;
    FUZZ_CHECK(parseXml(parGenDocument(values), again).loaded());
    FUZZ_CHECK(parGenFromDocument(again) == values);
    return 0;
}
