// The command line of `cfxtool update` and the devices file over arbitrary
// text (the input split at 0x1E: the arguments, one a line, then the devices
// file): never a crash, every refusal says why, and every device either
// reader accepts has an address that names one host.

#include "FuzzSupport.h"
#include "commission/DeviceList.h"
#include "commission/UpdateOptions.h"
#include "language/LanguageTable.h"
#include "update/UpdateJobReader.h"

namespace {

bool namesOneHost(const QHostAddress &address)
{
    static const LanguageTable texts = [] {
        LanguageTable t;
        t.reset();
        return t;
    }();
    return !address.isNull() && deviceAddressRefusal(address, texts).isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzParts(fuzzBytes(data, size), 2);
    QStringList args;
    for (const QByteArray &line : parts[0].split('\n'))
        args.append(QString::fromUtf8(line));
    if (parts[0].isEmpty())
        args.clear();
    const UpdateOptionsRead read = parseUpdateOptions(args);
    if (!read.ok()) {
        FUZZ_CHECK(read.exitCode != 0);
    } else if (!read.options.fleet) {
        FUZZ_CHECK(namesOneHost(read.options.device.endpoint.address));
        FUZZ_CHECK(parseEndpoint(read.options.device.endpoint.text()).has_value());
    } else {
        FUZZ_CHECK(read.options.run.jobs >= 1 && read.options.run.jobs <= 1024);
    }

    // Relative folders resolve against one that holds nothing: the reader never opens them.
    static const QString nowhere = QStringLiteral("/nonexistent/cfx-fuzz");
    const DeviceListRead list = parseDeviceList(parts[1], nowhere, QStringLiteral("devices.txt"));
    if (list.ok()) {
        FUZZ_CHECK(duplicateDevice(list.devices, QStringLiteral("devices.txt")).isEmpty());
        for (const DeviceEntry &device : list.devices) {
            FUZZ_CHECK(device.line >= 1);
            FUZZ_CHECK(namesOneHost(device.endpoint.address));
            FUZZ_CHECK(device.endpoint.port >= 1);
        }
    } else {
        FUZZ_CHECK(list.devices.isEmpty() || !list.error.isEmpty());
    }
    return 0;
}
