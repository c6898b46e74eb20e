// The configuration compiler: the bytes of bank1.bin and bank2.bin from small
// inline configurations, its refusals, the paired write and the read-back.

#include "compiler/ImageInspector.h"
#include "compiler/ImageCompiler.h"
#include "model/OpcUaVariables.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads four bytes at `at` as a little-endian unsigned value, so 10 27 00 00 gives 0x2710, that is
// 10000. Casting to quint8 first keeps bytes above 0x7F from sign-extending into the higher bits.
quint32 u32(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(b.at(at + i))) << (8 * i);
    return v;
}

// Little-endian 16-bit value at `at`; E8 12 gives 0x12E8, that is 4840.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8));
}

// Hex text may carry spaces for readability, as in "81010000 0000"; they are dropped before
// decoding.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A ParGen.xml text: the given elements under a Par_Gen root, followed by the trailing version
// comment.
QByteArray parGen(const QByteArray &elements)
{
    return "<Par_Gen>" + elements + "</Par_Gen><!--SW_VERSION = 1.001-->";
}

QByteArray table(const char *root, const QByteArray &rows)
{
    return "<" + QByteArray(root) + ">" + rows + "</" + QByteArray(root) + "><!--SW_VERSION = 1.001-->";
}

// An OPC_UA_Server.xml text with the rows two levels down, under OPC_UA_Server and then
// OPC_UA_Server_Variables.
QByteArray variables(const QByteArray &rows)
{
    return "<OPC_UA_Server><OPC_UA_Server_Variables>" + rows +
           "</OPC_UA_Server_Variables></OPC_UA_Server><!--SW_VERSION = 1.001-->";
}

// A null array, which `{}` gives, stands for a file that does not exist. An empty but non-null
// text stands for a file that exists and is empty.
std::optional<QByteArray> orMissing(const QByteArray &text)
{
    return text.isNull() ? std::nullopt : std::optional<QByteArray>(text);
}

// Compiles and checks what must hold for every image: the length of bank1.bin,
// its checksum over bytes 0 to 2043, and the length of bank2.bin as laid out.
CompiledImages compile(const QByteArray &par, const QByteArray &rec, const QByteArray &send, const QByteArray &opc)
{
    // compileTexts takes the texts as ParGen, OPC UA, receive, send, while compile takes them as
    // ParGen, receive, send, OPC UA.
    const CompiledImages c = compileTexts({orMissing(par), orMissing(opc), orMissing(rec), orMissing(send)});
    if (c.ok) {
        // The checks run in a lambda because QCOMPARE and QVERIFY return from the enclosing
        // function on failure, and that function must return void. A failure still marks the test
        // failed, and compile still returns c.
        [&] {
            QCOMPARE(c.bank1.size(), 2048);
            quint32 sum = 0;
            for (int i = 0; i < 2044; ++i)
                sum += quint8(c.bank1[i]);
            QCOMPARE(u32(c.bank1, 2044), sum);
            // 32785 is the smallest table image: 1024 slots of 32 bytes, a 16-byte header and one
            // empty-string byte. 131072 is its largest size.
            QVERIFY(c.bank2.size() >= 32785);
            QVERIFY(c.bank2.size() <= 131072);
        }();
    }
    return c;
}

QByteArray emptySlot()
{
    // An unused frame slot: 16 zero bytes, then 16 bytes of 0xFF where the eight 16-bit byte
    // mappings go.
    return QByteArray(16, '\0') + QByteArray(16, '\xFF');
}

} // namespace

class TestCompiler : public QObject
{
    Q_OBJECT

private slots:
    // ---- bank1.bin --------------------------------------------------------

    void emptyConfigurationGivesTheDefaultParameterImage()
    {
        // With no file at all, every field takes its built-in default. The fields put below are
        // the only nonzero bytes of the 2048.
        QByteArray expected(2048, '\0');
        auto put = [&expected](int at, const char *bytes) { expected.replace(at, hex(bytes).size(), hex(bytes)); };
        // 0x03D090 is 250000, the bit rate used when ParGen.xml is missing.
        put(0, "90 D0 03");
        put(4, "90 D0 03");
        put(12, "80 25");
        put(40, "C0 A8 02 CD");
        put(44, "FF FF FF");
        put(48, "FF FF FF FF");
        put(52, "10 27 11 27 11 27");
        put(202, "08");
        put(436, "08 08 08 08 08 08 08 08");
        put(1569, "80 08");
        // The checksum works out as follows. 144+208+3 twice is 710. Adding 165, 567, 765, 1020,
        // 167, 8, 64 and 136 brings the sum to 3602, that is 0x0E12.
        put(2044, "12 0E");

        const CompiledImages c = compile({}, {}, {}, {});
        QVERIFY(c.ok);
        QCOMPARE(c.bank1.toHex(' '), expected.toHex(' '));
        QCOMPARE(u32(c.bank1, 2044), 3602u);
        // The same input always gives the same images.
        const CompiledImages again = compile({}, {}, {}, {});
        QCOMPARE(again.bank1, c.bank1);
        QCOMPARE(again.bank2, c.bank2);
    }

    void bitRate_data()
    {
        QTest::addColumn<QByteArray>("par");
        QTest::addColumn<quint32>("rate");
        QTest::newRow("no ParGen.xml") << QByteArray() << 250000u;
        QTest::newRow("element missing") << parGen("") << 1000000u;
        QTest::newRow("index 0") << parGen("<CAN_BAUDRATE>0</CAN_BAUDRATE>") << 10000u;
        QTest::newRow("index 3") << parGen("<CAN_BAUDRATE>3</CAN_BAUDRATE>") << 62500u;
        QTest::newRow("index 6") << parGen("<CAN_BAUDRATE>6</CAN_BAUDRATE>") << 250000u;
        QTest::newRow("index 8 as hex") << parGen("<CAN_BAUDRATE>$8</CAN_BAUDRATE>") << 800000u;
        QTest::newRow("leading blanks") << parGen("<CAN_BAUDRATE>  7</CAN_BAUDRATE>") << 500000u;
        QTest::newRow("trailing blank") << parGen("<CAN_BAUDRATE>7 </CAN_BAUDRATE>") << 1000000u;
        QTest::newRow("index 12") << parGen("<CAN_BAUDRATE>12</CAN_BAUDRATE>") << 1000000u;
        QTest::newRow("index -1") << parGen("<CAN_BAUDRATE>-1</CAN_BAUDRATE>") << 1000000u;
        QTest::newRow("not a number") << parGen("<CAN_BAUDRATE>abc</CAN_BAUDRATE>") << 1000000u;
        QTest::newRow("empty") << parGen("<CAN_BAUDRATE></CAN_BAUDRATE>") << 1000000u;
        QTest::newRow("64-bit value") << parGen("<CAN_BAUDRATE>4294967299</CAN_BAUDRATE>") << 1000000u;
    }
    void bitRate()
    {
        QFETCH(QByteArray, par);
        QFETCH(quint32, rate);
        const CompiledImages c = compile(par, {}, {}, {});
        QVERIFY(c.ok);
        QCOMPARE(u32(c.bank1, 0), rate);
        QCOMPARE(u32(c.bank1, 4), rate);
    }

    void parameterFields_data()
    {
        QTest::addColumn<QByteArray>("par");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");

        // Offsets 40, 44 and 48 hold the IP, SM and gateway octets, one byte each in order, and
        // 1420 holds the DNS octets. Unset octets of an existing file take their defaults.
        QTest::newRow("IP defaults of an existing file") << parGen("") << 40 << hex("C0 A8 00 0A FF FF FF 00");
        // Each octet keeps its low byte: 300 is 0x12C and leaves 0x2C; -1 leaves 0xFF and 0x1F0
        // leaves 0xF0.
        QTest::newRow("IP4 300 keeps its low byte")
            << parGen("<OPC_UA_Server_IP1>10</OPC_UA_Server_IP1><OPC_UA_Server_IP4>300</OPC_UA_Server_IP4>") << 40
            << hex("0A A8 00 2C");
        QTest::newRow("negative and hex octets")
            << parGen("<OPC_UA_Server_SM1>-1</OPC_UA_Server_SM1><OPC_UA_Server_SM4>0x1F0</OPC_UA_Server_SM4>") << 44
            << hex("FF FF FF F0");
        QTest::newRow("empty octet takes the default")
            << parGen("<OPC_UA_Server_IP2></OPC_UA_Server_IP2>") << 40 << hex("C0 A8 00 0A");
        // The gateway octets are written only when EN_GAT is exactly 1. Otherwise offset 48 holds
        // FF FF FF FF, even when GAT octets are given or the flag is written as " 1".
        QTest::newRow("gateway off ignores its octets")
            << parGen("<OPC_UA_Server_GAT1>10</OPC_UA_Server_GAT1><OPC_UA_Server_EN_GAT>0</OPC_UA_Server_EN_GAT>") << 48
            << hex("FF FF FF FF");
        QTest::newRow("gateway on without octets") << parGen("<OPC_UA_Server_EN_GAT>1</OPC_UA_Server_EN_GAT>") << 48
                                                    << hex("C0 A8 00 01");
        QTest::newRow("gateway on with octets")
            << parGen("<OPC_UA_Server_EN_GAT>1</OPC_UA_Server_EN_GAT><OPC_UA_Server_GAT1>10</OPC_UA_Server_GAT1>"
                      "<OPC_UA_Server_GAT4>254</OPC_UA_Server_GAT4>")
            << 48 << hex("0A A8 00 FE");
        QTest::newRow("gateway flag must be exactly 1")
            << parGen("<OPC_UA_Server_EN_GAT> 1</OPC_UA_Server_EN_GAT>") << 48 << hex("FF FF FF FF");
        // Unlike the gateway, a DNS server that is off is written as zeros. Once it is on, unset
        // octets default to 8.
        QTest::newRow("DNS flag missing") << parGen("<OPC_UA_Server_DNS1>1</OPC_UA_Server_DNS1>") << 1420
                                          << hex("00 00 00 00");
        QTest::newRow("DNS on without octets") << parGen("<OPC_UA_Server_EN_DNS>1</OPC_UA_Server_EN_DNS>") << 1420
                                               << hex("08 08 08 08");
        QTest::newRow("DNS octet above 255 is cut")
            << parGen("<OPC_UA_Server_EN_DNS>1</OPC_UA_Server_EN_DNS><OPC_UA_Server_DNS3>300</OPC_UA_Server_DNS3>")
            << 1420 << hex("08 08 2C 08");
        // The first element is taken as the root whatever its name, and comments before it are
        // skipped. Elements nested one level deeper are not read.
        QTest::newRow("root of another name is read the same")
            << QByteArray("<Other><OPC_UA_Server_IP3>7</OPC_UA_Server_IP3></Other>") << 40 << hex("C0 A8 07 0A");
        QTest::newRow("first node a comment: the root behind it is read")
            << QByteArray("<!--x--><Par_Gen><OPC_UA_Server_IP3>7</OPC_UA_Server_IP3><CAN_BAUDRATE>0</CAN_BAUDRATE>"
                          "</Par_Gen>")
            << 0 << hex("10 27 00 00");
        QTest::newRow("a child's child does not count")
            << parGen("<Group><OPC_UA_Server_IP3>7</OPC_UA_Server_IP3></Group>") << 40 << hex("C0 A8 00 0A");
        // Byte 202 keeps its default 08 when ParGen.xml exists, as it does in the empty image.
        QTest::newRow("fixed fields stay with a file") << parGen("") << 200 << hex("00 00 08 00");
    }
    void parameterFields()
    {
        QFETCH(QByteArray, par);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        const CompiledImages c = compile(par, {}, {}, {});
        QVERIFY(c.ok);
        QCOMPARE(c.bank1.mid(offset, bytes.size()).toHex(' '), bytes.toHex(' '));
    }

    void frameCountGoesToBank1()
    {
        // A row without Enable takes a slot like Enable='Y'. Receive rows fill slots before send
        // rows, so slots 0 to 2 are receive (byte 13 is 0) and slots 3 and 4 are send (byte 13 is
        // 1). The count 5 goes to bank1 at 0x70.
        const QByteArray rec = table("Receive_Frames", "<row COBID='1'/><row COBID='2' Enable='N'/><row COBID='3'/><row/>");
        const QByteArray send = table("Transmit_Frames", "<row COBID='4'/><row Enable='Y'/>");
        const CompiledImages c = compile({}, rec, send, {});
        QVERIFY(c.ok);
        QCOMPARE(u32(c.bank1, 0x70), 5u);
        for (int slot = 0; slot < 5; ++slot)
            QCOMPARE(quint8(c.bank2[slot * 32 + 13]), slot < 3 ? 0 : 1);
        QCOMPARE(u32(c.bank2, 1 * 32), 3u); // the disabled row took no slot
        QCOMPARE(c.bank2.mid(5 * 32, 32), emptySlot());
    }

    // ---- bank2.bin --------------------------------------------------------

    void emptyTableImage_data()
    {
        QTest::addColumn<QByteArray>("par");
        QTest::addColumn<QByteArray>("opc");
        QTest::addColumn<QByteArray>("header");
        // The header fields are little-endian: port (16 bits), variable count (16), address of the
        // first record (32), address of the NTP server text (32) and poll time (32). Both
        // addresses are 0x88010, the byte right after the header, which holds the single empty
        // string. The poll time is 10 without ParGen.xml and 1000 with one.
        QTest::newRow("no files") << QByteArray() << QByteArray() << hex("E8 12 00 00 10 80 08 00 10 80 08 00 0A 00 00 00");
        QTest::newRow("ParGen.xml without NTP elements")
            << parGen("") << QByteArray() << hex("E8 12 00 00 10 80 08 00 10 80 08 00 E8 03 00 00");
        // 70000 keeps its low 16 bits, 0x1170, that is 4464; -2 is stored as 0xFFFFFFFE.
        QTest::newRow("port and poll time cut to their widths")
            << parGen("<OPC_UA_Server_Port>70000</OPC_UA_Server_Port><NTP_Poll_Time>-2</NTP_Poll_Time>")
            << QByteArray() << hex("70 11 00 00 10 80 08 00 10 80 08 00 FE FF FF FF");
        QTest::newRow("OPC_UA_Server.xml without enabled rows")
            << QByteArray() << variables("<row Enable='N' Type='Byte'/>")
            << hex("E8 12 00 00 10 80 08 00 10 80 08 00 0A 00 00 00");
    }
    void emptyTableImage()
    {
        QFETCH(QByteArray, par);
        QFETCH(QByteArray, opc);
        QFETCH(QByteArray, header);
        const CompiledImages c = compile(par, {}, {}, opc);
        QVERIFY(c.ok);
        // Addresses in bank2 count from 0x80000, so image offset 0x8010 is address 0x88010.
        QCOMPARE(c.bank2.size(), 32785);
        for (int slot = 0; slot < 1024; ++slot)
            QCOMPARE(c.bank2.mid(slot * 32, 32), emptySlot());
        QCOMPARE(c.bank2.mid(32768, 16).toHex(' '), header.toHex(' '));
        QCOMPARE(c.bank2.at(32784), '\0');
    }

    void workedExample()
    {
        const QByteArray par = parGen("<OPC_UA_Server_Port>4840</OPC_UA_Server_Port>"
                                      "<NTP_Server_URL>192.168.0.1</NTP_Server_URL><NTP_Poll_Time>1000</NTP_Poll_Time>");
        // Two records follow the header, at 32784 and 32800. Each holds a 32-bit type code, a
        // 16-bit position, a 16-bit length, a 32-bit access (1 for Read/Write) and a 32-bit name
        // address.
        const QByteArray opc = variables(
            "<row Enable='Y' Type='Float' Position='10' Length='4' Name='Temp' ReadWrite='Read Only' Mnemonic=''/>"
            "<row Enable='Y' Type='Int16' Position='20' Length='2' Name='' ReadWrite='Read/Write' Mnemonic='m'/>");
        const CompiledImages c = compile(par, {}, {}, opc);
        QVERIFY(c.ok);
        // The texts start at 32816 with the shared empty byte (0x88030), which the unnamed second
        // variable points at. The NTP text follows at 0x88031 and takes 12 bytes with its zero,
        // which puts "Temp" at 0x8803D. The image ends at 32816 + 1 + 12 + 5 = 32834.
        QCOMPARE(c.bank2.size(), 32834);
        QCOMPARE(c.bank2.mid(32768, 16).toHex(' '), hex("E8 12 02 00 10 80 08 00 31 80 08 00 E8 03 00 00").toHex(' '));
        QCOMPARE(c.bank2.mid(32784, 16).toHex(' '), hex("09 00 00 00 0A 00 04 00 00 00 00 00 3D 80 08 00").toHex(' '));
        QCOMPARE(c.bank2.mid(32800, 16).toHex(' '), hex("03 00 00 00 14 00 02 00 01 00 00 00 30 80 08 00").toHex(' '));
        QCOMPARE(c.bank2.mid(32816), QByteArray("\0" "192.168.0.1\0" "Temp\0", 18));
    }

    // One receive or send row against the 32 bytes of slot 0.
    void frameSlot_data()
    {
        // In the slot, bytes 0 to 3 hold the identifier, with bit 31 set for 29-bit frames. Then
        // come Time and TimeOut, 32 bits each. Byte 13 holds the flags, with bit 0 for send, and
        // byte 14 holds Dim. Eight 16-bit byte mappings follow, with 0xFFFF for none.
        QTest::addColumn<QByteArray>("rec");
        QTest::addColumn<QByteArray>("send");
        QTest::addColumn<QByteArray>("slot");
        const auto rec = [](const char *row) { return table("Receive_Frames", row); };
        const auto send = [](const char *row) { return table("Transmit_Frames", row); };
        const QByteArray none;

        QTest::newRow("receive frame as the window writes it")
            << rec("<row Enable='Y' COBID='0x181' CAN_Type='2.0A (11 bits)' Dim='4' TimeOut='100' Byte1='10' "
                   "Byte2='11' Byte3='12' Byte4='13' Byte5='None' Byte6='None' Byte7='None' Byte8='None' Mnemonic=''/>")
            << none << hex("81010000 00000000 64000000 00000400 0A000B000C000D00 FFFFFFFFFFFFFFFF");
        // Dim 3 maps only Byte1 to Byte3; Byte4 and Byte8 lie past it and stay 0xFFFF. 1999 is
        // 0x07CF. None gives 0xFFFF, while 0 is a real mapping.
        QTest::newRow("bytes past Dim, None and 0")
            << rec("<row COBID='1' Dim='3' Byte1='0' Byte2='1999' Byte3='None' Byte4='10' Byte8='5'/>") << none
            << hex("01000000 00000000 00000000 00000300 0000CF07FFFFFFFF FFFFFFFFFFFFFFFF");
        QTest::newRow("no attributes: taken, Dim 8, nothing mapped")
            << rec("<row/>") << none << hex("00000000 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // COBID 291 is 0x123, and the 29-bit type sets the top bit, giving 0x80000123. Blanks
        // around the type are trimmed, but the match is case-sensitive.
        QTest::newRow("29-bit with blanks around the type")
            << rec("<row COBID='291' CAN_Type='  2.0B (29 bits)\t'/>") << none
            << hex("23010080 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        QTest::newRow("29-bit type in lower case is 11-bit")
            << rec("<row COBID='291' CAN_Type='2.0b (29 bits)'/>") << none
            << hex("23010000 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // A negative COBID keeps its two's-complement low 32 bits. A TimeOut that large gives 0,
        // and a Dim that is no number falls back to 8.
        QTest::newRow("negative COBID, huge TimeOut, odd Dim")
            << rec("<row COBID='-1' TimeOut='99999999999' Dim='abc' Byte1=''/>") << none
            << hex("FFFFFFFF 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // 3000000000 is 0xB2D05E00, stored little-endian as 00 5E D0 B2.
        QTest::newRow("COBID read 64 bits wide: decimal above int max")
            << rec("<row COBID='3000000000'/>") << none
            << hex("005ED0B2 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        QTest::newRow("COBID read 64 bits wide: low 32 bits of a wide hex")
            << rec("<row COBID='0x1234567880000000'/>") << none
            << hex("00000080 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // This one is a send row, so byte 13 is 1 even with no trigger.
        QTest::newRow("COBID past 64 bits is 0")
            << none << send("<row COBID='0x10000000000000000'/>")
            << hex("00000000 00000000 00000000 00010800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // $7FF reads as 0x7FF, and Dim 264 keeps its low byte, 8. -2 is 0xFFFFFFFE, 70000 keeps
        // its low 16 bits 0x1170, and -1 is 0xFFFF. x10 reads as hex 0x10, and the leading blanks
        // before 7 are skipped.
        QTest::newRow("widths cut: Dim 264, byte 70000, negative TimeOut")
            << rec("<row COBID='$7FF' Dim='264' TimeOut='-2' Byte1='70000' Byte2='-1' Byte3='x10' Byte4='  7'/>") << none
            << hex("FF070000 00000000 FEFFFFFF 00000800 7011FFFF10000700 FFFFFFFFFFFFFFFF");
        QTest::newRow("Dim 0 maps nothing")
            << rec("<row COBID='5' Dim='0' Byte1='1'/>") << none
            << hex("05000000 00000000 00000000 00000000 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        QTest::newRow("receive row ignores Time")
            << rec("<row COBID='5' Time='500' OnTimer='Y'/>") << none
            << hex("05000000 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // Only a missing Enable or exactly 'Y' takes a slot. 'N', '' and 'y' are skipped, so COBID
        // 4 lands in slot 0.
        QTest::newRow("skipped receive rows use no slot")
            << rec("<row Enable='N' COBID='1'/><row Enable='' COBID='2'/><row Enable='y' COBID='3'/>"
                   "<row Enable='Y' COBID='4' Dim='1' Byte1='9'/>")
            << none << hex("04000000 00000000 00000000 00000100 0900FFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // A send slot gets Time but not TimeOut, here 0x1F4 = 500. OnChange and OnTimer add their
        // bits to the send bit, giving flags 0x07.
        QTest::newRow("send OnChange and OnTimer with Time")
            << none
            << send("<row Enable='Y' COBID='0x201' CAN_Type='2.0A (11 bits)' Dim='2' OnChange='Y' OnCMD='N' "
                    "OnTimer='Y' Time='500' TimeOut='7' Byte1='100' Byte2='None'/>")
            << hex("01020000 F4010000 00000000 00070200 6400FFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        QTest::newRow("send with every trigger off")
            << none << send("<row COBID='1' OnChange='N' OnCMD='N' OnTimer='N'/>")
            << hex("01000000 00000000 00000000 00010800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        // OnCMD alone gives 0x09, the send bit plus 0x08. A Time that is no number gives 0.
        QTest::newRow("send OnCMD only; triggers must be exactly Y")
            << none << send("<row COBID='1' OnChange='y' OnCMD='Y' OnTimer=' Y' Time='abc'/>")
            << hex("01000000 00000000 00000000 00090800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
        QTest::newRow("rows are elements of any name; comments are not rows")
            << rec("<!--note--><rule COBID='6'/>") << none
            << hex("06000000 00000000 00000000 00000800 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF");
    }
    void frameSlot()
    {
        QFETCH(QByteArray, rec);
        QFETCH(QByteArray, send);
        QFETCH(QByteArray, slot);
        const CompiledImages c = compile({}, rec, send, {});
        QVERIFY2(c.ok, qPrintable(c.message));
        // With exactly one frame, slot 1 stays unused and bank1 counts 1.
        QCOMPARE(c.bank2.left(32).toHex(' '), slot.toHex(' '));
        QCOMPARE(c.bank2.mid(32, 32), emptySlot());
        QCOMPARE(u32(c.bank1, 0x70), 1u);
    }

    void typeCodes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<quint32>("code");
        const std::pair<const char *, quint32> known[] = {
            {"Boolean", 0}, {"Signed Byte", 1}, {"Byte", 2},   {"Int16", 3},   {"UInt16", 4},
            {"Int32", 5},   {"UInt32", 6},      {"Int64", 7},  {"UInt64", 8},  {"Float", 9},
            {"Double", 10}, {"String", 11},     {"ByteString", 14},
        };
        for (const auto &[name, code] : known)
            QTest::newRow(name) << QByteArray(name) << code;
        // Any name not matched exactly, including a missing attribute, gives code 0, the code of
        // Boolean.
        QTest::newRow("lower case") << QByteArray("float") << 0u;
        QTest::newRow("trailing blank") << QByteArray("Float ") << 0u;
        QTest::newRow("empty") << QByteArray("") << 0u;
        QTest::newRow("no attribute") << QByteArray() << 0u;
    }
    void typeCodes()
    {
        QFETCH(QByteArray, type);
        QFETCH(quint32, code);
        const QByteArray attribute = type.isNull() ? QByteArray() : " Type='" + type + "'";
        const CompiledImages c = compile({}, {}, {}, variables("<row Enable='Y'" + attribute + "/>"));
        QVERIFY(c.ok);
        QCOMPARE(u32(c.bank2, 32784), code);
        // The compiler and OpcUa::typeCodeOf must agree; a missing attribute is passed as a null
        // pointer.
        QCOMPARE(OpcUa::typeCodeOf(type.isNull() ? nullptr : type.constData()), code);
    }

    void variableRecord_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("record"); // the first record, without its name address

        // Missing or non-numeric Position and Length give 0, and access is 1 only for exactly
        // Read/Write. 65537 and 65538 keep their low 16 bits, 1 and 2.
        QTest::newRow("missing Position and Length") << QByteArray("<row Enable='Y' Type='Byte'/>") << 1
                                                     << hex("02000000 0000 0000 00000000");
        QTest::newRow("Position and Length not numbers")
            << QByteArray("<row Enable='Y' Position='abc' Length='' ReadWrite='Read/Write'/>") << 1
            << hex("00000000 0000 0100 01000000");
        QTest::newRow("widths cut") << QByteArray("<row Enable='Y' Position='65537' Length='65538'/>") << 1
                                    << hex("00000000 0100 0200 00000000");
        QTest::newRow("access must be exactly Read/Write")
            << QByteArray("<row Enable='Y' Position='$10' Length='2' ReadWrite='read/write'/>") << 1
            << hex("00000000 1000 0200 00000000");
        // Variables need Enable to be exactly 'Y'. Unlike frame rows, a row without Enable is left
        // out, so only the Double row counts.
        QTest::newRow("rows without Enable or with N are left out")
            << QByteArray("<row Type='Byte'/><row Enable='N' Type='Int16'/><row Enable='y'/>"
                          "<row Enable='Y' Type='Double' Position='8' Length='8'/>")
            << 1 << hex("0A000000 0800 0800 00000000");
    }
    void variableRecord()
    {
        QFETCH(QByteArray, rows);
        QFETCH(int, count);
        QFETCH(QByteArray, record);
        const CompiledImages c = compile({}, {}, {}, variables(rows));
        QVERIFY(c.ok);
        // The count sits at header offset 2, and the first record follows the 16-byte header at
        // 32784.
        QCOMPARE(int(u16(c.bank2, 32770)), count);
        QCOMPARE(c.bank2.mid(32784, 12).toHex(' '), record.toHex(' '));
    }

    void textsAndTheirAddresses()
    {
        // Empty names share the empty string byte; U+0141 keeps its low byte;
        // a character above U+FFFF is two UTF-16 units and so two bytes.
        const QByteArray opc = variables("<row Enable='Y' Name=''/><row Enable='Y' Name='\xC5\x81od'/>"
                                         "<row Enable='Y'/><row Enable='Y' Name='\xF0\x9F\x98\x80'/>");
        const CompiledImages c = compile(parGen("<NTP_Server_URL> pool </NTP_Server_URL>"), {}, {}, opc);
        QVERIFY(c.ok);
        // With four records, the texts start at 0x88000 + 16 + 64 = 0x88050 with the shared empty
        // byte. The untrimmed " pool " then takes 7 bytes with its zero, the second name 4 and the
        // fourth 3.
        const quint32 empty = 0x88000 + 16 + 4 * 16;
        QCOMPARE(u32(c.bank2, 32768 + 8), empty + 1); // NTP, untrimmed
        QCOMPARE(u32(c.bank2, 32784 + 12), empty);
        QCOMPARE(u32(c.bank2, 32800 + 12), empty + 1 + 7);
        QCOMPARE(u32(c.bank2, 32816 + 12), empty);
        QCOMPARE(u32(c.bank2, 32832 + 12), empty + 1 + 7 + 4);
        // Turning the address back into an image offset: 0x88050 - 0x80000 = 0x8050, that is
        // 32848.
        const qsizetype e = empty - 0x80000;
        QCOMPARE(c.bank2.mid(e), QByteArray("\0 pool \0Aod\0\x3D\x00\0", 15));
    }

    // ---- Refusals ------------------------------------------------------

    void limits_data()
    {
        QTest::addColumn<int>("receiveRows");
        QTest::addColumn<int>("sendRows");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("inMessage");
        // One variable: 16 header + 16 record + 1 empty byte + name + 0 = 98304 at most.
        QTest::newRow("512 + 512 frames") << 512 << 512 << 0 << true << QStringList();
        // More than 1024 frames in all is refused, and the message names the total and the limit.
        QTest::newRow("513 + 512 frames") << 513 << 512 << 0 << false << QStringList{"1025", "1024"};
        QTest::newRow("1100 receive frames") << 1100 << 0 << 0 << false << QStringList{"1100", "1024"};
        QTest::newRow("block of exactly 98304 bytes") << 0 << 0 << 98270 << true << QStringList();
        QTest::newRow("block one byte over") << 0 << 0 << 98271 << false << QStringList{"98305", "98304"};
        // A name far past the limit is refused, and the message names the limit and the file.
        QTest::newRow("1 MB name") << 0 << 0 << (1 << 20) << false << QStringList{"98304", "OPC_UA_Server.xml"};
    }
    void limits()
    {
        QFETCH(int, receiveRows);
        QFETCH(int, sendRows);
        QFETCH(int, nameLength);
        QFETCH(bool, ok);
        QFETCH(QStringList, inMessage);
        const QByteArray rec = table("Receive_Frames", QByteArray("<row COBID='1'/>").repeated(receiveRows));
        const QByteArray send = table("Transmit_Frames", QByteArray("<row COBID='2'/>").repeated(sendRows));
        const QByteArray opc =
            nameLength ? variables("<row Enable='Y' Name='" + QByteArray(nameLength, 'n') + "'/>") : QByteArray();
        const CompiledImages c = compile({}, rec, send, opc);
        QCOMPARE(c.ok, ok);
        for (const QString &part : inMessage)
            QVERIFY2(c.message.contains(part), qPrintable(c.message));
        if (ok) {
            QCOMPARE(u32(c.bank1, 0x70), quint32(receiveRows + sendRows));
            // A block of exactly 98304 bytes fills bank2 to 32768 + 98304 = 131072.
            if (nameLength)
                QCOMPARE(c.bank2.size(), 131072);
            else
                QCOMPARE(u32(c.bank2, 1023 * 32), 2u);
        } else {
            // A refused compile gives no bytes at all for either image.
            QVERIFY(c.bank1.isEmpty() && c.bank2.isEmpty());
        }
    }

    void unusableFiles_data()
    {
        QTest::addColumn<int>("which"); // 0 ParGen, 1 receive, 2 send, 3 OPC UA
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("inMessage");
        QTest::newRow("ParGen.xml unclosed") << 0 << QByteArray("<Par_Gen>\n<CAN_BAUDRATE>3</CAN_BAUDRATE>\n")
                                             << QStringList{"ParGen.xml", "line 2, column"};
        // An empty ParGen.xml is a present file and is refused, whereas a missing one takes the
        // defaults.
        QTest::newRow("ParGen.xml empty") << 0 << QByteArray("") << QStringList{"ParGen.xml", "line 1"};
        QTest::newRow("receive mismatched tags") << 1 << QByteArray("<Receive_Frames><row></Receive_Frames>")
                                                 << QStringList{"CAN_Rec_Frames.xml", "line 1"};
        QTest::newRow("send with bad attribute") << 2 << QByteArray("<Transmit_Frames><row COBID=1/></Transmit_Frames>")
                                                 << QStringList{"CAN_Send_Frames.xml", "line 1"};
        QTest::newRow("OPC UA binary") << 3 << QByteArray("\x00\x01\x02", 3) << QStringList{"OPC_UA_Server.xml"};
        // OPC_UA_Server must be the first top-level element, and OPC_UA_Server_Variables must be
        // its direct child. Unlike ParGen.xml, a root of another name is refused.
        QTest::newRow("OPC UA without OPC_UA_Server") << 3 << QByteArray("<Other><OPC_UA_Server_Variables/></Other>")
                                                      << QStringList{"OPC_UA_Server.xml", "OPC_UA_Server"};
        QTest::newRow("OPC UA element behind another root")
            << 3 << QByteArray("<Other/><OPC_UA_Server><OPC_UA_Server_Variables/></OPC_UA_Server>")
            << QStringList{"OPC_UA_Server.xml", "OPC_UA_Server"};
        QTest::newRow("OPC UA without the variables element")
            << 3 << QByteArray("<OPC_UA_Server><Variables/></OPC_UA_Server>")
            << QStringList{"OPC_UA_Server.xml", "OPC_UA_Server_Variables"};
        QTest::newRow("OPC UA variables nested too deep")
            << 3 << QByteArray("<OPC_UA_Server><x><OPC_UA_Server_Variables/></x></OPC_UA_Server>")
            << QStringList{"OPC_UA_Server.xml", "OPC_UA_Server_Variables"};
    }
    void unusableFiles()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, inMessage);
        ConfigurationTexts texts;
        (which == 0 ? texts.parGen : which == 1 ? texts.canRecFrames : which == 2 ? texts.canSendFrames : texts.opcUaServer) = text;
        const CompiledImages c = compileTexts(texts);
        QVERIFY(!c.ok);
        QVERIFY(c.bank1.isEmpty() && c.bank2.isEmpty());
        for (const QString &part : inMessage)
            QVERIFY2(c.message.contains(part), qPrintable(c.message));
    }

    void opcUaElementFoundAfterOtherTopLevelNodes()
    {
        // The XML declaration and the comments at both levels are passed over on the way to the
        // variables.
        const CompiledImages c = compile({}, {}, {},
                                         "<?xml version='1.0'?><!--c--><OPC_UA_Server><!--d--><OPC_UA_Server_Variables>"
                                         "<row Enable='Y' Type='Byte'/></OPC_UA_Server_Variables></OPC_UA_Server>");
        QVERIFY2(c.ok, qPrintable(c.message));
        QCOMPARE(u16(c.bank2, 32770), quint16(1));
    }

    // ---- Writing the configuration folder ------------------------------

    void compileConfigurationWritesBothImages()
    {
        QTemporaryDir dir;
        const QByteArray rec = table("Receive_Frames", "<row COBID='0x181' Dim='4' Byte1='10'/>");
        QVERIFY(writeFile(dir.filePath("CAN_Rec_Frames.xml"), rec));
        // bin does not exist yet, so compileConfiguration must make it.
        QVERIFY(!QFileInfo::exists(dir.filePath("bin")));

        const CompileOutcome outcome = compileConfiguration(dir.path());
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        const CompiledImages expected = compile({}, rec, {}, {});
        QCOMPARE(readFile(dir.filePath("bin/bank1.bin")), expected.bank1);
        QCOMPARE(readFile(dir.filePath("bin/bank2.bin")), expected.bank2);
        // Nothing but the two images is left in bin.
        QCOMPARE(QDir(dir.filePath("bin")).entryList(QDir::Files), (QStringList{"bank1.bin", "bank2.bin"}));
    }

    // Every failure leaves earlier images byte-for-byte as they were.
    void failuresKeepTheEarlierImages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("obstacle"); // a directory put in the way of an image
        QTest::addColumn<QString>("inMessage");
        QTest::newRow("malformed ParGen.xml") << "ParGen.xml" << QByteArray("<Par_Gen>") << QString() << "ParGen.xml";
        QTest::newRow("OPC UA element missing") << "OPC_UA_Server.xml" << QByteArray("<OPC_UA_Server/>") << QString()
                                                << "OPC_UA_Server_Variables";
        QTest::newRow("too many frames") << "CAN_Send_Frames.xml"
                                         << table("Transmit_Frames", QByteArray("<row/>").repeated(1025)) << QString()
                                         << "1025";
        // A null text makes CAN_Rec_Frames.xml a folder with content, so it cannot be read as a
        // file.
        QTest::newRow("input file is a folder") << "CAN_Rec_Frames.xml" << QByteArray() << QString() << "CAN_Rec_Frames.xml";
        QTest::newRow("bank1.bin cannot be replaced") << QString() << QByteArray() << "bank1.bin" << "bin";
        QTest::newRow("bank2.bin cannot be replaced") << QString() << QByteArray() << "bank2.bin" << "bin";
    }
    void failuresKeepTheEarlierImages()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, obstacle);
        QFETCH(QString, inMessage);

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        const QByteArray old1("old parameter image");
        const QByteArray old2("old table image");
        QVERIFY(writeFile(dir.filePath("bin/bank1.bin"), old1));
        QVERIFY(writeFile(dir.filePath("bin/bank2.bin"), old2));
        QVERIFY(writeFile(dir.filePath("ParGen.xml"), parGen("<CAN_BAUDRATE>3</CAN_BAUDRATE>")));
        if (!file.isEmpty()) {
            if (text.isNull())
                QVERIFY(QDir(dir.path()).mkpath(file + "/x"));
            else
                QVERIFY(writeFile(dir.filePath(file), text));
        }
        // The obstacle replaces one old image with a non-empty folder of the same name.
        const QString blocked = dir.filePath("bin/" + obstacle);
        if (!obstacle.isEmpty()) {
            // A folder with content cannot be replaced by a file.
            QVERIFY(QFile::remove(blocked));
            QVERIFY(QDir().mkpath(blocked + "/keep"));
        }

        const CompileOutcome outcome = compileConfiguration(dir.path());
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.message.contains(inMessage), qPrintable(outcome.message));
        // The image blocked by the folder cannot be read back as a file. The other image must keep
        // its old bytes, so one failed replacement leaves the pair as it was.
        if (obstacle != "bank1.bin")
            QCOMPARE(readFile(dir.filePath("bin/bank1.bin")), old1);
        if (obstacle != "bank2.bin")
            QCOMPARE(readFile(dir.filePath("bin/bank2.bin")), old2);
        // The folder obstacle keeps its image's name, so the listing shows both names and nothing
        // else.
        QStringList left = QDir(dir.filePath("bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(left, (QStringList{"bank1.bin", "bank2.bin"}));
    }

    void binFolderThatCannotBeMade()
    {
        QTemporaryDir dir;
        // A file named bin stands where the folder must be made, and it must survive unchanged.
        QVERIFY(writeFile(dir.filePath("bin"), "a file where the folder belongs"));
        const CompileOutcome outcome = compileConfiguration(dir.path());
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.message.contains("bin"), qPrintable(outcome.message));
        QCOMPARE(readFile(dir.filePath("bin")), QByteArray("a file where the folder belongs"));
    }

    void missingConfigurationFolderIsNotCreated()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Plant_A");
        const CompileOutcome outcome = compileConfiguration(folder);
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.message.contains("Plant_A"));
        // A configuration folder that does not exist is not created on failure.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // ---- Reading images back -------------------------------------------

    void inspectDecodesAnImage()
    {
        // ParGen.xml exists without CAN_BAUDRATE, so the rate is 1000000. EN_GAT is absent, so the
        // gateway is reported as null, and DNS is on with its default octets.
        const QByteArray par = parGen("<NTP_Server_URL>192.168.0.1</NTP_Server_URL><OPC_UA_Server_EN_DNS>1</OPC_UA_Server_EN_DNS>");
        const QByteArray rec = table("Receive_Frames", "<row COBID='0x181' Dim='2' TimeOut='50' Byte1='10' Byte2='None'/>");
        const QByteArray send = table("Transmit_Frames", "<row COBID='291' CAN_Type='2.0B (29 bits)' OnChange='Y' "
                                                         "OnTimer='Y' Time='500' Dim='1' Byte1='3'/>");
        const QByteArray opc = variables("<row Enable='Y' Type='Float' Position='10' Length='4' Name='Temp'/>"
                                         "<row Enable='Y' Type='UInt16' ReadWrite='Read/Write'/>");
        const CompiledImages c = compile(par, rec, send, opc);
        QVERIFY(c.ok);
        const ImageInspection in = inspectImages(c.bank1, c.bank2);
        QVERIFY2(in.ok(), qPrintable(in.problems.join('\n')));

        const QJsonObject b1 = in.report["bank1"].toObject();
        QCOMPARE(b1["checksum"].toObject()["ok"].toBool(), true);
        QCOMPARE(b1["bitRate"].toInteger(), 1000000);
        QCOMPARE(b1["ipAddress"].toString(), QString("192.168.0.10"));
        QVERIFY(b1["gateway"].isNull());
        QCOMPARE(b1["dns"].toString(), QString("8.8.8.8"));
        QCOMPARE(b1["frameCount"].toInteger(), 2);

        const QJsonObject b2 = in.report["bank2"].toObject();
        const QJsonArray frames = b2["frames"].toArray();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0]["direction"].toString(), QString("receive"));
        QCOMPARE(frames[0]["identifier"].toString(), QString("0x181"));
        QCOMPARE(frames[0]["timeOut"].toInteger(), 50);
        // A None byte mapping is reported as null.
        QCOMPARE(frames[0]["bytes"].toArray(), (QJsonArray{10, QJsonValue()}));
        QCOMPARE(frames[1]["format"].toString(), QString("29-bit"));
        QCOMPARE(frames[1]["identifier"].toString(), QString("0x123"));
        QCOMPARE(frames[1]["flags"].toArray(), (QJsonArray{"OnChange", "OnTimer"}));
        QCOMPARE(frames[1]["time"].toInteger(), 500);

        const QJsonObject server = b2["opcUa"].toObject();
        QCOMPARE(server["ntpServer"].toString(), QString("192.168.0.1"));
        const QJsonArray vars = server["variables"].toArray();
        QCOMPARE(vars.size(), 2);
        QCOMPARE(vars[0]["type"].toString(), QString("Float"));
        QCOMPARE(vars[0]["name"].toString(), QString("Temp"));
        QCOMPARE(vars[1]["access"].toString(), QString("Read/Write"));
        QCOMPARE(vars[1]["name"].toString(), QString(""));

        const QString text = inspectionText(in);
        QVERIFY2(text.contains("variable 1: Float, position 10, length 4, Read Only, name \"Temp\" at 0x8803D"),
                 qPrintable(text));
        QVERIFY2(text.contains("frame 2: send, identifier 0x123 (29-bit), flags OnChange OnTimer, time 500 ms, "
                               "1 data bytes at 3"),
                 qPrintable(text));
    }

    // Every truncation and a sweep of single-byte corruptions are reported,
    // never read past the end (run under the sanitizers to see it).
    void inspectReportsDamage()
    {
        const CompiledImages c =
            compile(parGen("<NTP_Server_URL>ntp</NTP_Server_URL>"), {}, {},
                    variables("<row Enable='Y' Name='Temp'/><row Enable='Y' Name='Level'/>"));
        QVERIFY(c.ok);
        QVERIFY(inspectImages(c.bank1, c.bank2).ok());

        // bank1 must be exactly 2048 bytes; any shorter length, or one byte more, is reported.
        for (int length : {0, 1, 2047})
            QVERIFY(!inspectImages(c.bank1.left(length), c.bank2).ok());
        QVERIFY(!inspectImages(c.bank1 + '\0', c.bank2).ok());
        QVERIFY(!inspectImages(c.bank1, c.bank2 + '\0').ok());
        // Every cut of bank2 is reported. Below 32700 the length steps by 997, then by one through
        // the slots' end, the header, the records and the texts.
        for (qsizetype length = 0; length < c.bank2.size(); length += (length < 32700 ? 997 : 1)) {
            const ImageInspection in = inspectImages(c.bank1, c.bank2.left(length));
            QVERIFY2(!in.ok(), qPrintable(QString::number(length)));
        }

        QByteArray flipped = c.bank1;
        // Changing one bit at byte 40 breaks the checksum.
        flipped[40] = char(flipped[40] ^ 1);
        const ImageInspection bad = inspectImages(flipped, c.bank2);
        QVERIFY(!bad.ok());
        QVERIFY(bad.problems.join('\n').contains("checksum"));

        // Addresses and counts pointing anywhere.
        for (qsizetype at = 32768; at < 32768 + 16 + 32; ++at) {
            for (char value : {'\xFF', '\x7F', '\x00'}) {
                QByteArray damaged = c.bank2;
                damaged[at] = value;
                inspectImages(c.bank1, damaged);
                inspectImages(std::nullopt, damaged);
            }
        }
        // With neither image there is nothing to inspect, and that is reported as a problem.
        QVERIFY(!inspectImages(std::nullopt, std::nullopt).ok());
    }

    // Every type of the one table is known alike to the Type list, the length
    // rule, the compiler and the decoder: a type added to the table alone is
    // covered here.
    void variableTypesRoundTrip_data()
    {
        QTest::addColumn<int>("index");
        // One row per entry of OpcUa::VariableTypes, named after its type.
        for (int i = 0; i < int(OpcUa::VariableTypes.size()); ++i)
            QTest::newRow(OpcUa::VariableTypes[size_t(i)].name) << i;
    }
    void variableTypesRoundTrip()
    {
        QFETCH(int, index);
        const OpcUa::VariableType &type = OpcUa::VariableTypes[size_t(index)];
        const QString name = QString::fromLatin1(type.name);
        // typeNames lists the types in table order, and variableType returns the table entry
        // itself.
        QCOMPARE(OpcUa::typeNames().value(index), name);
        QCOMPARE(OpcUa::variableType(name), &type);
        QCOMPARE(OpcUa::typeCodeOf(type.name), type.code);
        QCOMPARE(OpcUa::variableTypeOfCode(type.code), &type); // codes are unique
        QVERIFY(type.length >= 1);

        RuleTable t = OpcUa::format().emptyTable();
        t.setText(1, OpcUa::Type, name);
        // setVariableLength fills the Length of row 1 from its Type, and makes the cell read-only
        // only for types of fixed length.
        setVariableLength(t, 1);
        QCOMPARE(t.text(1, OpcUa::Length), QString::number(type.length));
        QCOMPARE(t.isReadOnly(1, OpcUa::Length), type.fixedLength);

        const QByteArray row = "<row Enable='Y' Type='" + QByteArray(type.name) + "' Position='7' Length='"
                               + QByteArray::number(type.length) + "' Name='v'/>";
        // Compiled with the type's own length and decoded again, the type's name, code and length
        // come back unchanged.
        const CompiledImages c = compile({}, {}, {}, variables(row));
        QVERIFY(c.ok);
        QCOMPARE(u32(c.bank2, 32784), type.code);
        const ImageInspection in = inspectImages(c.bank1, c.bank2);
        QVERIFY2(in.ok(), qPrintable(in.problems.join('\n')));
        const QJsonObject v = in.report["bank2"].toObject()["opcUa"].toObject()["variables"].toArray().at(0).toObject();
        QCOMPARE(v["type"].toString(), name);
        QCOMPARE(v["typeCode"].toInteger(), qint64(type.code));
        QCOMPARE(v["length"].toInteger(), qint64(type.length));
    }
};

// The test main creates only a QCoreApplication; no widget is shown.
QTEST_GUILESS_MAIN(TestCompiler)
#include "test_compiler.moc"
