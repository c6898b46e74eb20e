// The boot protocol's datagrams and the device's handler: the wire layout,
// round trips, and every kind of bad datagram the device must survive.

#include "common/Checksum.h"
#include "update/DeviceSimulator.h"
#include "update/UpdateProtocol.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace UpdateProtocol;

Q_DECLARE_METATYPE(UpdateProtocol::Packet)
Q_DECLARE_METATYPE(UpdateProtocol::DecodeError)

namespace {

// Four bytes, least significant first: le32(0x01020304) is 04 03 02 01, the byte order of the wire
// fields and of the trailing CRC.
QByteArray le32(quint32 v)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char(v >> (8 * i)));
    return out;
}

// Re-seals a datagram whose header or payload a case has changed.
QByteArray resealed(QByteArray d)
{
    // The last CrcSize bytes are dropped and the CRC of everything before them appended, so a
    // datagram changed in its header or payload still passes the checksum and reaches the check
    // the case means to hit. The input must already end in CrcSize bytes.
    d.chop(CrcSize);
    return d + le32(crc32Of(d));
}

QByteArray withByte(QByteArray d, qsizetype at, char value)
{
    // Works on a copy, so one good datagram can feed several cases.
    d[at] = value;
    return d;
}

} // namespace

class TestUpdaterProtocol : public QObject
{
    Q_OBJECT

private slots:
    void crcIsTheEthernetOne()
    {
        // 0xCBF43926 is the standard CRC-32 check value for "123456789"; empty input gives 0.
        QCOMPARE(crc32Of("123456789"), 0xCBF43926u);
        QCOMPARE(crc32Of({}), 0u);
    }

    // Field by field, little-endian: a device written from the document must agree.
    void wireLayout()
    {
        const QByteArray d = encode(writeRequest(0x04030201, 0x00080400, QByteArray("\xAA\xBB", 2)));
        // Byte offsets: 0-1 magic, 2 version, 3 holds 02 for this write, 4-7 sequence, 8-11
        // address, 12-13 payload length 2, then two zero bytes, 16 in all. The malformed and
        // handler cases rely on the version at 2 and the length at 12.
        const QByteArray header = QByteArray::fromHex("4755" "01" "02" "01020304" "00040800" "0200" "00" "00");
        QCOMPARE(d.left(HeaderSize), header);
        QCOMPARE(d.mid(HeaderSize, 2), QByteArray("\xAA\xBB", 2));
        // The CRC covers header and payload and is appended little-endian.
        QCOMPARE(d.right(4), le32(crc32Of(d.left(HeaderSize + 2))));
        QCOMPARE(d.size(), HeaderSize + 2 + CrcSize);
    }

    void roundTrip_data()
    {
        QTest::addColumn<Packet>("packet");
        QTest::newRow("hello") << helloRequest(0);
        // The largest sequence, and a full MaxPayload chunk that ends exactly at the memory's end.
        QTest::newRow("write, full chunk, top of memory")
            << writeRequest(0xFFFFFFFF, DeviceMemorySize - MaxPayload, QByteArray(MaxPayload, '\x5A'));
        QTest::newRow("write, one byte") << writeRequest(7, 0x07000, QByteArray(1, '\0'));
        QTest::newRow("read") << readRequest(8, 0x80000, 1024);
        QTest::newRow("commit") << commitRequest(9, 0x07000, 2048, 0xDEADBEEF);
        QTest::newRow("go to app") << goToAppRequest(10);
        Packet reply = replyTo(readRequest(11, 0x80000, 3), Ok, QByteArray("abc"));
        QTest::newRow("read reply") << reply;
        QTest::newRow("refusal") << replyTo(writeRequest(12, 0xFFFFF, "xy"), OutOfRange);
        QTest::newRow("hello reply") << replyTo(helloRequest(13), Ok, encodeHello({DeviceMemorySize, quint16(MaxPayload)}));
    }

    void roundTrip()
    {
        QFETCH(Packet, packet);
        // Every header field and the payload must come back unchanged through encode and decode.
        const Decoded d = decode(encode(packet));
        QVERIFY2(d.ok(), qPrintable(decodeErrorText(d.error)));
        QCOMPARE(d.packet.type, packet.type);
        QCOMPARE(d.packet.status, packet.status);
        QCOMPARE(d.packet.sequence, packet.sequence);
        QCOMPARE(d.packet.address, packet.address);
        QCOMPARE(d.packet.length, packet.length);
        QCOMPARE(d.packet.payload, packet.payload);
    }

    void helloAndCommitPayloads()
    {
        const auto hello = decodeHello(encodeHello({0x100000, 1024}));
        QVERIFY(hello);
        QCOMPARE(hello->memorySize, 0x100000u);
        QCOMPARE(hello->maxPayload, quint16(1024));
        // A 7-byte hello payload and a 9-byte commit payload are both refused.
        QVERIFY(!decodeHello(QByteArray(7, 0)));
        const auto commit = decodeCommit(commitRequest(1, 0, 2048, 0x01020304).payload);
        QVERIFY(commit);
        QCOMPARE(commit->length, 2048u);
        QCOMPARE(commit->crc, 0x01020304u);
        QVERIFY(!decodeCommit(QByteArray(9, 0)));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<DecodeError>("error");

        // A valid 4-byte write; each row breaks one thing in a copy of it.
        const QByteArray good = encode(writeRequest(1, 0x07000, "abcd"));
        QTest::newRow("empty") << QByteArray() << DecodeError::TooShort;
        QTest::newRow("header only") << good.left(HeaderSize) << DecodeError::TooShort;
        // Header plus CRC with no payload is the smallest datagram, so one byte less is TooShort.
        QTest::newRow("one byte short of a bare header") << good.left(HeaderSize + CrcSize - 1) << DecodeError::TooShort;
        // Resealed so the checksum is right and only the magic fails.
        QTest::newRow("bad magic") << resealed(withByte(good, 0, 'X')) << DecodeError::BadMagic;
        // Not resealed: turning payload byte 'a' into 'b' leaves the old CRC, so the result is
        // BadChecksum.
        QTest::newRow("flipped payload bit") << withByte(good, HeaderSize, 'b') << DecodeError::BadChecksum;
        QTest::newRow("flipped CRC") << withByte(good, good.size() - 1, char(good.back() ^ 1)) << DecodeError::BadChecksum;
        // The 24-byte datagram is cut to 22, padded with 4 zeros and resealed, which drops those
        // zeros again. The result is the header, abcd, two stale CRC bytes and a fresh CRC: six
        // payload bytes against a length field of 4.
        QTest::newRow("truncated payload") << resealed(good.left(good.size() - 2) + QByteArray(4, 0)) << DecodeError::BadSize;
        // Byte 12 is the length field; 5 claims one byte more than the 4 present.
        QTest::newRow("length says more") << resealed(withByte(good, 12, 5)) << DecodeError::BadSize;
        QByteArray huge = encode(writeRequest(1, 0, QByteArray(MaxPayload, 'x')));
        // One extra byte after the header makes the payload MaxPayload + 1, past the limit.
        huge.insert(HeaderSize, 'x');
        QTest::newRow("payload over the limit") << resealed(huge) << DecodeError::BadSize;
        // Byte 2 is the version; resealing leaves only the version check to fail.
        QTest::newRow("other version") << resealed(withByte(good, 2, 2)) << DecodeError::BadVersion;
    }

    void malformed()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(DecodeError, error);
        QCOMPARE(decode(datagram).error, error);
    }

    // What the device answers and does with each request; it refuses rather than writes.
    void handler_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("status");          // -1: no reply
        QTest::addColumn<quint32>("changedAt");   // where memory changed; 0xFFFFFFFF: nowhere
        QTest::addColumn<QByteArray>("replyPayload");

        const quint32 none = 0xFFFFFFFF;
        // The memory's last byte is 0xFFFFF, so a 1-byte write there is accepted and changes
        // exactly that byte; two bytes from it would reach 0x100000.
        QTest::newRow("write last byte") << encode(writeRequest(1, 0xFFFFF, "x")) << int(Ok) << 0xFFFFFu << QByteArray();
        QTest::newRow("write across the end") << encode(writeRequest(1, 0xFFFFF, "xy")) << int(OutOfRange) << none << QByteArray();
        // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, and the range check must refuse it rather than see
        // an end beyond the start.
        QTest::newRow("write whose end wraps around") << encode(writeRequest(1, 0xFFFFFFFF, "xy")) << int(OutOfRange) << none << QByteArray();
        QTest::newRow("write past the memory") << encode(writeRequest(1, 0x100000, "x")) << int(OutOfRange) << none << QByteArray();
        QTest::newRow("write without payload") << encode(writeRequest(1, 0, {})) << int(BadLength) << none << QByteArray();
        // Unwritten memory reads back as 0xFF.
        QTest::newRow("read last byte") << encode(readRequest(1, 0xFFFFF, 1)) << int(Ok) << none << QByteArray(1, '\xFF');
        QTest::newRow("read across the end") << encode(readRequest(1, 0xFFFFF, 2)) << int(OutOfRange) << none << QByteArray();
        QTest::newRow("read nothing") << encode(readRequest(1, 0, 0)) << int(BadLength) << none << QByteArray();
        QTest::newRow("read more than a chunk") << encode(readRequest(1, 0, MaxPayload + 1)) << int(BadLength) << none << QByteArray();
        Packet readWithPayload = writeRequest(1, 0, "ab");
        readWithPayload.type = Read;
        // A Read built from a write packet carries a payload, which a read request must not have.
        QTest::newRow("read carrying bytes") << encode(readWithPayload) << int(BadLength) << none << QByteArray();
        // Erased memory is 0xFF, so the CRC of four 0xFF bytes matches and the commit is Ok
        // without changing memory.
        QTest::newRow("commit of erased memory") << encode(commitRequest(1, 0x07000, 4, crc32Of("\xFF\xFF\xFF\xFF"))) << int(Ok) << none << QByteArray();
        QTest::newRow("commit, wrong CRC") << encode(commitRequest(1, 0x07000, 4, 0)) << int(CrcMismatch) << none << QByteArray();
        QTest::newRow("commit of nothing") << encode(commitRequest(1, 0x07000, 0, 0)) << int(BadLength) << none << QByteArray();
        QTest::newRow("commit across the end") << encode(commitRequest(1, 0xFFFFF, 2, 0)) << int(OutOfRange) << none << QByteArray();
        Packet shortCommit = commitRequest(1, 0, 4, 0);
        shortCommit.payload.chop(1);
        QTest::newRow("commit, short payload") << encode(shortCommit) << int(BadLength) << none << QByteArray();
        Packet unknown = helloRequest(1);
        unknown.type = 0x7F;
        QTest::newRow("unknown command") << encode(unknown) << int(UnknownCommand) << none << QByteArray();
        // A reply sent to the device and a datagram failing the checksum get no answer at all,
        // while a sound datagram of another version gets a BadVersion reply.
        QTest::newRow("a reply sent to the device") << encode(replyTo(writeRequest(1, 0, "x"), Ok)) << -1 << none << QByteArray();
        QTest::newRow("bad checksum") << withByte(encode(writeRequest(1, 0, "x")), HeaderSize, 'y') << -1 << none << QByteArray();
        QTest::newRow("other version") << resealed(withByte(encode(writeRequest(1, 0, "x")), 2, 9)) << int(BadVersion) << none << QByteArray();
        QTest::newRow("go to app") << encode(goToAppRequest(1)) << int(Ok) << none << QByteArray();
    }

    void handler()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, status);
        QFETCH(quint32, changedAt);
        QFETCH(QByteArray, replyPayload);

        DeviceSimulator device;
        const QByteArray before = device.memory();
        const DeviceSimulator::Outcome out = device.handle(datagram);
        // A status of -1 means no reply is expected.
        QCOMPARE(out.reply.has_value(), status >= 0);
        if (out.reply) {
            const Decoded r = decode(*out.reply);
            QVERIFY(r.ok());
            QVERIFY(r.packet.isReply());
            QCOMPARE(int(r.packet.status), status);
            // The reply echoes the request's sequence, 1 in every row.
            QCOMPARE(r.packet.sequence, 1u);
            QCOMPARE(r.packet.payload, replyPayload);
        }
        QCOMPARE(device.memory().size(), before.size());
        // The first changed byte must be at changedAt; changedAt then becomes 0xFFFFFFFE, which no
        // index here can equal, so a second changed byte fails.
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (device.memory()[i] != before[i]) {
                QCOMPARE(quint32(i), changedAt);
                changedAt = 0xFFFFFFFF - 1; // only one byte may change
            }
        }
        // 0xFFFFFFFF means nothing was meant to change and nothing did; 0xFFFFFFFE means the
        // expected byte changed. Any other value is an expected change that never happened.
        QVERIFY(changedAt >= 0xFFFFFFFF - 1);
        // memoryChanged must be set exactly when a byte changed.
        QCOMPARE(out.memoryChanged, changedAt == 0xFFFFFFFF - 1);
    }

    void writeThenReadGivesTheBytesBack()
    {
        DeviceSimulator device;
        // Seven bytes repeated 100 times give a 700-byte chunk, sent in one write and read in one
        // read.
        const QByteArray chunk = QByteArray("GWX4410").repeated(100);
        QVERIFY(decode(*device.handle(encode(writeRequest(1, 0x80000, chunk))).reply).ok());
        const Decoded read = decode(*device.handle(encode(readRequest(2, 0x80000, quint16(chunk.size())))).reply);
        QCOMPARE(read.packet.payload, chunk);
        const auto commit = device.handle(encode(commitRequest(3, 0x80000, quint32(chunk.size()), crc32Of(chunk))));
        QCOMPARE(int(decode(*commit.reply).packet.status), int(Ok));
        QVERIFY(commit.committed);
    }

    // Writes become live at GoToApp or Switch, once kept; a failed keep is
    // StorageFailed with the old live memory, and the next switch tries again.
    void switchKeepsTheMemoryBeforeItAnswers_data()
    {
        QTest::addColumn<bool>("storeWorks");
        QTest::addColumn<quint8>("command");
        QTest::newRow("kept at go to application") << true << quint8(GoToApp);
        QTest::newRow("kept at switch") << true << quint8(Switch);
        QTest::newRow("storage fails") << false << quint8(GoToApp);
    }
    void switchKeepsTheMemoryBeforeItAnswers()
    {
        QFETCH(bool, storeWorks);
        QFETCH(quint8, command);
        // Builds the request that makes writes live, by the row's command, for a given sequence.
        auto request = [command](quint32 sequence) {
            return encode(command == Switch ? switchRequest(sequence) : goToAppRequest(sequence));
        };
        DeviceSimulator device;
        const QByteArray erased = device.liveMemory();
        QList<QByteArray> stored;
        // Records the four bytes at 0x07000 it is asked to keep, and fails with a message when
        // storeWorks is false.
        device.setStore([&](const QByteArray &memory) -> std::optional<QString> {
            stored << memory.mid(0x07000, 4);
            return storeWorks ? std::nullopt : std::optional<QString>(QStringLiteral("disk on fire"));
        });
        const QByteArray chunk("ABCD");
        QVERIFY(device.handle(encode(writeRequest(1, 0x07000, chunk))).memoryChanged);
        const auto commit = device.handle(encode(commitRequest(2, 0x07000, 4, crc32Of(chunk))));
        QCOMPARE(int(decode(*commit.reply).packet.status), int(Ok));
        QVERIFY(commit.committed);
        // Committed, not live yet.
        QVERIFY(stored.isEmpty());
        QVERIFY(device.hasUnstoredChanges());
        QCOMPARE(device.liveMemory(), erased);

        const auto live = device.handle(request(3));
        // The store is called once with the committed chunk, whether it then succeeds or fails.
        QCOMPARE(stored, QList<QByteArray>{chunk});
        QCOMPARE(int(decode(*live.reply).packet.status), int(storeWorks ? Ok : StorageFailed));
        QCOMPARE(live.switched, storeWorks);
        QCOMPARE(device.hasUnstoredChanges(), !storeWorks);
        QCOMPARE(device.liveMemory().mid(0x07000, 4), storeWorks ? chunk : erased.mid(0x07000, 4));
        // A failed store's message reaches the outcome summary.
        if (!storeWorks)
            QVERIFY2(live.summary.contains("disk on fire"), qPrintable(live.summary));

        // Nothing new: kept already, or tried again.
        const auto again = device.handle(request(4));
        // After a successful keep nothing is left unstored, so the store is not called again;
        // after a failure the second request tries again and fails again.
        QCOMPARE(stored.size(), storeWorks ? 1 : 2);
        QCOMPARE(int(decode(*again.reply).packet.status), int(storeWorks ? Ok : StorageFailed));
    }

    // Random and mutated datagrams: no crash, no growth, and writes stay inside the memory.
    void survivesRandomBytes()
    {
        DeviceSimulator device;
        // A fixed seed makes any failing datagram reproducible.
        QRandomGenerator rng(4410);
        const QList<QByteArray> seeds = {encode(writeRequest(1, 0xFFF00, QByteArray(256, 'w'))), encode(readRequest(2, 0xFFF00, 256)),
                                         encode(commitRequest(3, 0, 16, 0)), encode(helloRequest(4)), encode(goToAppRequest(5))};
        for (int i = 0; i < 20000; ++i) {
            QByteArray d;
            if (i % 2) {
                // Odd rounds send a random length from 0 to MaxDatagram + 63 of random bytes, so
                // some are longer than any valid datagram.
                d.resize(rng.bounded(0, int(MaxDatagram) + 64));
                for (char &c : d)
                    c = char(rng.bounded(256));
            } else {
                // Sound framing around nonsense fields reaches past the decoder.
                d = seeds[rng.bounded(int(seeds.size()))];
                // Three random bytes in the header or payload are overwritten; the CRC bytes are
                // left for resealed() to replace.
                for (int k = 0; k < 3; ++k)
                    d[rng.bounded(int(d.size() - CrcSize))] = char(rng.bounded(256));
                d = resealed(d);
            }
            const auto out = device.handle(d);
            // Any reply must fit within MaxDatagram.
            if (out.reply)
                QVERIFY(out.reply->size() <= MaxDatagram);
        }
        // The memory never grows or shrinks, even with the seeds' writes and reads near its end.
        QCOMPARE(device.memory().size(), qsizetype(DeviceMemorySize));
    }

    // Only a run's committed writes go live: bytes never committed block the
    // switch, and Hello drops what a cut run left in the working memory.
    void onlyWholeRunsGoLive_data()
    {
        QTest::addColumn<QList<QByteArray>>("requests"); // before the final Switch
        QTest::addColumn<int>("status");                 // of the Switch
        QTest::addColumn<bool>("live");                  // whether the chunk became live

        const QByteArray chunk("ABCD");
        const QByteArray write = encode(writeRequest(1, 0x07000, chunk));
        const QByteArray commit = encode(commitRequest(2, 0x07000, 4, crc32Of(chunk)));
        QTest::newRow("committed") << QList<QByteArray>{write, commit} << int(Ok) << true;
        // Written bytes without a commit block the switch with Uncommitted.
        QTest::newRow("never committed") << QList<QByteArray>{write} << int(Uncommitted) << false;
        // A commit with the wrong CRC leaves the write uncommitted.
        QTest::newRow("commit does not match") << QList<QByteArray>{write, encode(commitRequest(2, 0x07000, 4, 0))} << int(Uncommitted) << false;
        // Committing only the 0x08000 write leaves 0x07000 uncommitted, and the refused switch
        // makes neither live, as the 0x08000 check below shows.
        QTest::newRow("commit covers another range") << QList<QByteArray>{write, encode(writeRequest(3, 0x08000, chunk)), encode(commitRequest(4, 0x08000, 4, crc32Of(chunk)))}
                                                     << int(Uncommitted) << false;
        // A Hello after the commit drops the committed bytes, so the switch has nothing to make
        // live and answers Ok.
        QTest::newRow("a new run began") << QList<QByteArray>{write, commit, encode(helloRequest(3))} << int(Ok) << false;
        // The commit after Hello refers to bytes Hello already dropped, so nothing goes live and
        // the switch still answers Ok.
        QTest::newRow("a new run began before the commit") << QList<QByteArray>{write, encode(helloRequest(3)), commit} << int(Ok) << false;
    }
    void onlyWholeRunsGoLive()
    {
        QFETCH(QList<QByteArray>, requests);
        QFETCH(int, status);
        QFETCH(bool, live);

        DeviceSimulator device;
        const QByteArray erased = device.liveMemory();
        // Replies are ignored; only the Switch's outcome is checked.
        for (const QByteArray &r : requests)
            device.handle(r);
        const auto done = device.handle(encode(switchRequest(9)));
        QCOMPARE(int(decode(*done.reply).packet.status), status);
        QCOMPARE(done.switched, live);
        QCOMPARE(device.liveMemory().mid(0x07000, 4), live ? QByteArray("ABCD") : erased.mid(0x07000, 4));
        QCOMPARE(device.liveMemory().mid(0x08000, 4), erased.mid(0x08000, 4));
    }
};

QTEST_GUILESS_MAIN(TestUpdaterProtocol)
#include "test_updater_protocol.moc"
