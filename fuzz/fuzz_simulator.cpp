// The simulated device's packet handler over arbitrary datagrams: it answers
// or drops them, and only a write may change the memory.

#include "FuzzSupport.h"
#include "update/DeviceSimulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DeviceSimulator device;
    const QByteArray before = device.memory();
    const DeviceSimulator::Outcome outcome = device.handle(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    FUZZ_CHECK(device.memory().size() == before.size());
    FUZZ_CHECK(outcome.memoryChanged || device.memory() == before);
    return 0;
}
