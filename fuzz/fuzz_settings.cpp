// The settings reader over arbitrary bytes; whatever it reads is written and
// read back to the same values.

#include "FuzzSupport.h"
#include "shell/Settings.h"
#include "shell/ShellState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ShellState first;
    readSettingsFrom(fuzzBytes(data, size), first);
    ShellState second;
    readSettingsFrom(settingsDocument(first), second);
    FUZZ_CHECK(second.Project_Name == first.Project_Name);
    FUZZ_CHECK(second.Device_IP == first.Device_IP);
    FUZZ_CHECK(second.Language == first.Language);
    FUZZ_CHECK(second.Enable_Internet == first.Enable_Internet);
    FUZZ_CHECK(second.Enable_Update == first.Enable_Update);
    FUZZ_CHECK(second.Enable_Jump_Field_Tables == first.Enable_Jump_Field_Tables);
    FUZZ_CHECK(second.Double_Click_Auto_Size == first.Double_Click_Auto_Size);
    return 0;
}
