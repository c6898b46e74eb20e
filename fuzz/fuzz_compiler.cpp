// The whole compiler over four generated files (the input split at 0x1E);
// every image it makes reads back whole.

#include "FuzzSupport.h"
#include "compiler/ImageInspector.h"
#include "compiler/ImageCompiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzParts(fuzzBytes(data, size), 4);
    ConfigurationTexts texts;
    // An empty part stands for a missing file.
    auto part = [&parts](int i) { return parts[i].isEmpty() ? std::nullopt : std::optional<QByteArray>(parts[i]); };
    texts.parGen = part(0);
    texts.opcUaServer = part(1);
    texts.canRecFrames = part(2);
    texts.canSendFrames = part(3);
    const CompiledImages images = compileTexts(texts);
    if (images.ok) {
        FUZZ_CHECK(images.bank1.size() == 2048);
        const ImageInspection inspection = inspectImages(images.bank1, images.bank2);
        if (!inspection.ok()) {
            for (const QString &problem : inspection.problems)
                std::fprintf(stderr, "%s\n", qPrintable(problem));
        }
        FUZZ_CHECK(inspection.ok());
    } else {
        FUZZ_CHECK(!images.message.isEmpty());
    }
    return 0;
}
