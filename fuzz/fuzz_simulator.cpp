// The simulated device's packet handler over arbitrary datagrams: it answers
// or drops them, only a write changes the memory, and a Commit is answered Ok
// only once the memory is kept.
//
// The first byte of an input steers it. Bit 0 clear: the rest is sealed
// before it goes in (magic, version, a length that matches the payload, and
// the CRC repaired), so that mutations reach the handler instead of dying at
// the checksum. Bit 1 set: keeping the memory fails.

#include "FuzzSupport.h"
#include "common/Checksum.h"
#include "update/DeviceSimulator.h"

#include <QtEndian>

#include <cstring>

namespace {

using namespace UpdateProtocol;

QByteArray sealed(QByteArray d)
{
    if (d.size() < HeaderSize + CrcSize)
        d.append(QByteArray(HeaderSize + CrcSize - d.size(), '\0'));
    if (d.size() > MaxDatagram)
        d.truncate(MaxDatagram);
    qToLittleEndian<quint16>(Magic, d.data());
    d[2] = char(Version);
    const qsizetype payload = d.size() - HeaderSize - CrcSize;
    if (payload > 0)
        qToLittleEndian<quint16>(quint16(payload), d.data() + 12);
    qToLittleEndian<quint32>(crc32Of(QByteArrayView(d).first(d.size() - CrcSize)), d.data() + d.size() - CrcSize);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DeviceSimulator device;
    static QByteArray kept = device.liveMemory();
    static bool storeFails = false;
    static const bool once = [] {
        device.setStore([](const QByteArray &memory) -> std::optional<QString> {
            if (storeFails)
                return QStringLiteral("no room");
            kept = memory;
            return std::nullopt;
        });
        return true;
    }();
    (void)once;
    if (size == 0)
        return 0;

    const quint8 steer = data[0];
    storeFails = steer & 2;
    QByteArray datagram = fuzzBytes(data + 1, size - 1);
    if (!(steer & 1))
        datagram = sealed(datagram);

    const QByteArray before = device.memory();
    const QByteArray liveBefore = device.liveMemory();
    const DeviceSimulator::Outcome outcome = device.handle(datagram);
    FUZZ_CHECK(device.memory().size() == before.size());
    const bool same = device.memory().constData() == before.constData() || device.memory() == before;
    if (outcome.reply) {
        const Decoded reply = decode(*outcome.reply);
        FUZZ_CHECK(reply.ok() && reply.packet.isReply());
        // The working memory changes by a Write, or by Hello back to the live memory.
        const bool restarted = reply.packet.command() == Hello && device.memory().constData() == device.liveMemory().constData();
        FUZZ_CHECK(outcome.memoryChanged || same || restarted);
        if (reply.packet.command() == Commit && reply.packet.status == Ok)
            FUZZ_CHECK(outcome.committed);
        // ReadLive answers the live memory, whatever a run left in the working one.
        if (reply.packet.command() == ReadLive && reply.packet.status == Ok)
            FUZZ_CHECK(reply.packet.payload == liveBefore.mid(reply.packet.address, reply.packet.payload.size()));
        // The live memory changes only by a switch, and then to what was kept.
        if (outcome.switched) {
            FUZZ_CHECK(reply.packet.status == Ok && !device.hasUnstoredChanges());
            FUZZ_CHECK(std::memcmp(kept.constData(), device.liveMemory().constData(), size_t(kept.size())) == 0);
        } else {
            FUZZ_CHECK(device.liveMemory().constData() == liveBefore.constData() || device.liveMemory() == liveBefore);
        }
        if (reply.packet.status == StorageFailed)
            FUZZ_CHECK(storeFails && device.hasUnstoredChanges());
    } else {
        FUZZ_CHECK(same);
    }
    return 0;
}
