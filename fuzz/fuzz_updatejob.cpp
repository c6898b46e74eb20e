// The updater's job reader over arbitrary bytes.

#include "FuzzSupport.h"
#include "update/UpdateJobReader.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // File names resolve against a folder that holds nothing, so no image is ever read.
    static const QString nowhere = QDir::tempPath() + QStringLiteral("/cfx-fuzz-no-such-folder");
    const UpdaterJobRead read = parseUpdaterJob(fuzzBytes(data, size), nowhere);
    FUZZ_CHECK(read.ok() || !read.error.isEmpty());
    return 0;
}
