// The two CAN log readers and the receive path over any bytes: every frame
// read is a CAN 2.0 frame, the counts add up, and every value reads back.

#include "FuzzSupport.h"
#include "replay/Replay.h"

#include <QBuffer>

namespace {

// Rows on standard and extended identifiers, with and without time-outs, one
// short of its frame, over variables of every type; made once.
const Replay::Setup &setup()
{
    static const Replay::Setup s = [] {
        Replay::Setup out;
        auto rule = [&out](quint32 id, bool extended, quint32 timeOut, int dim, int first) {
            Replay::ReceiveRule r{id, extended, timeOut, dim, {}};
            for (int k = 0; k < 8; ++k)
                r.positions[size_t(k)] = k == 3 ? Image::Unmapped : quint16(first + k);
            out.rules.append(r);
        };
        rule(0x123, false, 0, 8, 0);
        rule(0x123, true, 50, 8, 8);
        rule(0x1, false, 1, 4, 16);
        rule(0x1FFFFFFF, true, 0, 8, 20);
        int position = 0;
        for (const OpcUa::VariableType &type : OpcUa::VariableTypes) {
            out.variables.append({QString::fromLatin1(type.name), &type, position % 24, type.length});
            position += 3;
        }
        return out;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = fuzzBytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Replay::CanLogReader reader(&buffer);
    Replay::Replayer replayer(setup(), size % 2 ? Replay::ByteOrder::Big : Replay::ByteOrder::Little);
    qint64 changes = 0;
    replayer.setChangeSink([&](qint64, int) { ++changes; });

    Replay::CanFrame frame;
    qint64 frames = 0;
    while (reader.next(frame)) {
        ++frames;
        FUZZ_CHECK(frame.length <= 8);
        FUZZ_CHECK(frame.id <= (frame.extended ? 0x1FFFFFFFu : 0x7FFu));
        FUZZ_CHECK(!frame.remote || frame.length == 0);
        replayer.take(frame);
    }
    FUZZ_CHECK(!reader.error());
    replayer.finish();
    const Replay::Summary s = replayer.summary();
    FUZZ_CHECK(s.frames == frames && reader.frames() == frames);
    qint64 notTaken = 0;
    for (const Replay::NotTaken &n : s.notTaken)
        notTaken += n.count;
    FUZZ_CHECK(s.taken + notTaken == s.frames);
    FUZZ_CHECK(s.shortFrames <= s.taken);
    FUZZ_CHECK(reader.fdFrames() <= reader.skippedLines());
    FUZZ_CHECK(changes <= (s.taken + s.timeouts) * replayer.setup().variables.size());
    for (const Replay::Value &v : replayer.values())
        Replay::valueJson(v);
    return 0;
}
