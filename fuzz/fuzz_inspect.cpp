// Reading images back over arbitrary bytes: two bytes give the length of the
// parameter image, the rest of the input is the table image.

#include "FuzzSupport.h"
#include "compiler/ImageInspector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t first = std::min<size_t>(size - 2, size_t(data[0] | (data[1] << 8)));
    const QByteArray bank1 = fuzzBytes(data + 2, first);
    const QByteArray bank2 = fuzzBytes(data + 2 + first, size - 2 - first);
    inspectionText(inspectImages(bank1, bank2));
    return 0;
}
