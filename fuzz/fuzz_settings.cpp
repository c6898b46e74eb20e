// The settings reader over arbitrary bytes; whatever it reads is written and
// read back to the same values.

#include "FuzzSupport.h"
#include "app/Settings.h"
#include "app/ProgramState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProgramState first;
    readSettingsFrom(fuzzBytes(data, size), first);
    ProgramState second;
    readSettingsFrom(settingsDocument(first), second);
    FUZZ_CHECK(second.configurationName == first.configurationName);
    FUZZ_CHECK(second.deviceAddress == first.deviceAddress);
    FUZZ_CHECK(second.language == first.language);
    FUZZ_CHECK(second.internetEnabled == first.internetEnabled);
    FUZZ_CHECK(second.updateEnabled == first.updateEnabled);
    FUZZ_CHECK(second.jumpToNextField == first.jumpToNextField);
    FUZZ_CHECK(second.doubleClickAutoSize == first.doubleClickAutoSize);
    return 0;
}
