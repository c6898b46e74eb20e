// The replay core: the two log readers with their bent forms, the gateway's
// receive path over small configurations, and the values read by type.

#include "TestFiles.h"
#include "TableRows.h"
#include "replay/CanLog.h"
#include "replay/Replay.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace Replay;

namespace {

// Renders a frame as "time id[x] payload": the time as the reader gives it (microseconds, as the
// expected rows show), the id in lower-case hex, "x" for an extended id, then the payload in
// lower-case hex or "R" for a remote frame. Standard 0x123 carrying DE AD BE EF at 12.5 s gives
// "12500000 123 deadbeef".
QString frameText(const CanFrame &f)
{
    // Only the first f.length bytes are shown. A frame with no data gives an empty string, which
    // leaves a trailing space in the text, as in "13000000 0 ".
    QString data = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(f.data.data()), f.length).toHex());
    // The multi-argument arg() fills %2, %3 and %4 in order, so the "x" sits directly after the
    // hex id.
    return QStringLiteral("%1 %2%3 %4").arg(f.time).arg(QString::number(f.id, 16), f.extended ? "x" : "",
                                                       f.remote ? QStringLiteral("R") : data);
}

// What one pass of the reader leaves behind. The frame texts, the skipped-line and CAN FD counts,
// and a refusal text that is filled only when no frame was read.
struct LogRead
{
    QStringList frames;
    qint64 skipped = 0;
    qint64 fd = 0;
    QString refusal;
};

// Reads the whole text through CanLogReader until next() fails, then keeps the reader's counters.
// It asks for the no-frame reason only when frames() is zero, so the refusal stays empty for any
// log that yields a frame.
LogRead readLog(const QByteArray &text)
{
    // QBuffer needs a pointer to a non-const QByteArray, so the const input is copied. The copy is
    // declared before the buffer and the reader so that it outlives both.
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CanLogReader reader(&buffer);
    LogRead out;
    CanFrame f;
    while (reader.next(f))
        out.frames.append(frameText(f));
    out.skipped = reader.skippedLines();
    out.fd = reader.fdFrames();
    if (reader.frames() == 0)
        out.refusal = noFrameReason(reader, english());
    return out;
}

// A configuration folder with these receive rows and variables (row elements).
QString configuration(const QTemporaryDir &dir, const QByteArray &receiveRows, const QByteArray &variableRows)
{
    // || short-circuits, so a failed write of the receive file skips the variable file. Either
    // failure returns an empty path instead of the folder.
    const QString folder = dir.path();
    if (!writeFile(folder + "/CAN_Rec_Frames.xml", "<Receive_Frames>" + receiveRows + "</Receive_Frames>")
        || !writeFile(folder + "/OPC_UA_Server.xml",
                      "<OPC_UA_Server><OPC_UA_Server_Variables>" + variableRows + "</OPC_UA_Server_Variables></OPC_UA_Server>"))
        return {};
    return folder;
}

// Builds one receive row from Enable, COBID, the CAN_Type label for 11 or 29 bits, Dim, TimeOut
// and exactly eight ByteN attributes. As the receive-path rows show, ByteN names the array
// position the N-th frame byte goes to, and every N past the given list becomes "None". rx("0x10",
// false, 4, 0, {"0", "None", "2"}) yields Byte1="0", Byte2="None", Byte3="2" and Byte4 to Byte8
// "None".
QByteArray rx(const char *cobId, bool extended, int dim, int timeOut, const QList<QByteArray> &bytes, bool enabled = true)
{
    QByteArray row = QByteArray("<row Enable=\"") + (enabled ? "Y" : "N") + "\" COBID=\"" + cobId + "\" CAN_Type=\""
                     + (extended ? "2.0B (29 bits)" : "2.0A (11 bits)") + "\" Dim=\"" + QByteArray::number(dim)
                     + "\" TimeOut=\"" + QByteArray::number(timeOut) + "\"";
    for (int k = 0; k < 8; ++k)
        row += " Byte" + QByteArray::number(k + 1) + "=\"" + (k < bytes.size() ? bytes[k] : QByteArray("None")) + "\"";
    return row + "/>";
}

// Builds one read-only variable row. A length of 0 means "use the type's own length", taken
// through the pointer OpcUa::variableType returns, so the type name must be one it resolves.
QByteArray var(const char *type, int position, const char *name, int length = 0)
{
    return QByteArray("<row Enable=\"Y\" Type=\"") + type + "\" Position=\"" + QByteArray::number(position)
           + "\" Length=\"" + QByteArray::number(length ? length : OpcUa::variableType(QString::fromLatin1(type))->length) + "\" ReadWrite=\"Read Only\" Name=\"" + name + "\"/>";
}

// Keeps the variables' order and separates them with spaces. Null values are printed as "null"
// here, so valueText is only ever given values that were written.
QString valuesText(const QList<Value> &values)
{
    QStringList out;
    for (const Value &v : values)
        out.append(v.kind == Value::Kind::Null ? QStringLiteral("null") : valueText(v));
    return out.join(' ');
}

// Puts the summary counters on one line. Each identifier no row took is written in hex with "x"
// for extended, followed by its count, as in "124x:1".
QString summaryText(const Summary &s)
{
    QStringList notTaken;
    for (const NotTaken &n : s.notTaken)
        notTaken.append(QStringLiteral("%1%2:%3").arg(QString::number(n.id, 16), n.extended ? "x" : "").arg(n.count));
    return QStringLiteral("frames %1 taken %2 short %3 timeouts %4 skipped %5 not [%6]")
        .arg(s.frames)
        .arg(s.taken)
        .arg(s.shortFrames)
        .arg(s.timeouts)
        .arg(s.skippedLines)
        .arg(notTaken.join(' '));
}

// The error stays empty when both the setup and the run succeeded. In that case summary, values
// and changes hold the run's results.
struct Outcome
{
    QString summary;
    QString values;
    QStringList changes;
    QString error;
};

// Writes the configuration into a temporary folder, reads it with readSetup and returns only the
// error if it is refused. Otherwise it replays the log with the given byte order and optional stop
// time, recording every change and then the summary and the final values. The temporary folder
// lives until this function returns.
Outcome replay(const QByteArray &rows, const QByteArray &variables, const QByteArray &log,
               ByteOrder order = ByteOrder::Little, std::optional<qint64> stop = {})
{
    QTemporaryDir dir;
    const SetupRead setup = readSetup(configuration(dir, rows, variables));
    if (!setup.setup)
        return {{}, {}, {}, setup.error};
    Replayer replayer(*setup.setup, order);
    Outcome out;
    // The sink captures out and replayer by reference, so it is used only while this function
    // runs. As the timeline test shows, the times it receives count from the log's first frame,
    // not from the stamps themselves.
    replayer.setChangeSink([&](qint64 time, int v) {
        out.changes.append(QStringLiteral("%1 %2=%3").arg(secondsText(time), replayer.setup().variables[v].name,
                                                           valueText(replayer.value(v))));
    });
    // Without a stop time the whole log is replayed.
    if (stop)
        replayer.setStopTime(*stop);
    QByteArray bytes = log;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CanLogReader reader(&buffer);
    // replayLog pulls frames from the reader and feeds them to the replayer. Any refusal comes
    // back in run.error.
    const ReplayRun run = replayLog(reader, replayer, english());
    out.error = run.error.value_or(QString());
    out.summary = summaryText(run.summary);
    out.values = valuesText(replayer.values());
    return out;
}

} // namespace

// Each *_data slot fills a table of named rows, and the slot of the same name runs once per row,
// fetching the columns with QFETCH and comparing them with QTEST.
class TestReplay : public QObject
{
    Q_OBJECT
private slots:
    void candumpLines_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("fd");

        // The interface name does not matter ("can0" or "vcan1"). An id written with eight hex
        // digits is extended, so 1FFFFFFF prints as "1fffffffx".
        QTest::newRow("standard and extended") << QByteArray("(1436509052.249713) can0 123#DEADBEEF\n"
                                                             "(1436509052.250000) vcan1 1FFFFFFF#00\n")
                                               << QStringList{"1436509052249713 123 deadbeef", "1436509052250000 1fffffffx 00"} << 0 << 0;
        // The expected rows show the bent forms that are accepted: leading blanks, tabs, CRLF,
        // lower case, dots between bytes and empty data. A short fraction is scaled (12.5 →
        // 12500000), a seven-digit one is cut to microseconds (14.1234567 → 14123456), and a
        // trailing " R" after data leaves the frame a data frame. "00000001" still counts as
        // extended.
        QTest::newRow("bent: CRLF, tabs, lower case, dots, no data, few digits")
            << QByteArray("  (12.5)\tcan0\t7ff#de.ad.be.ef\r\n(13) can0 000#\r\n(14.1234567) can0 00000001#0102 R\n")
            << QStringList{"12500000 7ff deadbeef", "13000000 0 ", "14123456 1x 0102"} << 0 << 0;
        // "#R" and "#R8" both give remote frames with no payload. The eight-digit id again marks
        // the second one as extended.
        QTest::newRow("remote frames") << QByteArray("(1.0) can0 123#R\n(2.0) can0 12345678#R8\n")
                                       << QStringList{"1000000 123 R", "2000000 12345678x R"} << 0 << 0;
        // A "_C" suffix is accepted only after a full eight bytes. After one byte the line counts
        // as skipped.
        QTest::newRow("length code after eight bytes") << QByteArray("(1.0) can0 123#1122334455667788_C\n(1.0) can0 123#11_C\n")
                                                       << QStringList{"1000000 123 1122334455667788"} << 1 << 0;
        // A "##" line is CAN FD: it is skipped and also counted in fd. The 20000080 line is the
        // row's error frame and is skipped only, so skipped is 2 and fd is 1.
        QTest::newRow("CAN FD and error frames skipped")
            << QByteArray("(1.0) can0 123##1DEADBEEF\n(1.0) can0 20000080#0000000000000000\n(1.0) can0 321#01\n")
            << QStringList{"1000000 321 01"} << 2 << 1;
        // Seven lines are skipped: the comment, the four-digit id, 800 (past 11 bits), three data
        // digits, nine bytes, "(x)" and the missing ")". The two blank lines are not counted.
        QTest::newRow("not frames: junk, bad ids, odd digits, nine bytes, comments")
            << QByteArray("# comment\n(1.0) can0 1234#00\n(1.0) can0 800#00\n(1.0) can0 123#ABC\n"
                          "(1.0) can0 123#112233445566778899\n(x) can0 123#00\n(1.0 can0 123#00\n\n\n(2.0) can0 124#\n")
            << QStringList{"2000000 124 "} << 7 << 0;
    }

    // The columns are int, so the qint64 counters are cast to match the column's type that QTEST
    // checks.
    void candumpLines()
    {
        QFETCH(QByteArray, log);
        const LogRead read = readLog(log);
        QTEST(read.frames, "frames");
        QTEST(int(read.skipped), "skipped");
        QTEST(int(read.fd), "fd");
    }

    void ascLines_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("fd");

        // These six header lines, plus ErrorFrame, the CANFD line and End TriggerBlock, make the
        // nine skipped lines of the first row. The "base" line counts as skipped even though its
        // settings take effect.
        const QByteArray header = "date Wed Jun 3 10:00:00.000 am 2020\r\nbase hex  timestamps absolute\r\n"
                                  "internal events logged\r\n// version 9.0.0\r\nBegin Triggerblock Wed Jun 3 10:00:00.000 am 2020\r\n"
                                  "   0.000000 Start of measurement\r\n";
        // Text after the data ("Length = … ID = 291") is ignored, a trailing "x" marks an extended
        // id, lower-case "bb" is read, and "r" gives a remote frame. Seconds become microseconds:
        // 0.010000 → 10000.
        QTest::newRow("the common form")
            << header + "   0.010000 1  123             Rx   d 8 00 11 22 33 44 55 66 77  Length = 0 BitCount = 0 ID = 291\r\n"
                        "   0.020000 2  18FEF100x       Tx   d 2 AA bb\r\n"
                        "   0.030000 1  7FF             Rx   r\r\n"
                        "   0.040000 1  ErrorFrame\r\n"
                        "   0.050000 CANFD   1 Rx  123  1 0 8 8 11 22 33 44 55 66 77 88\r\n"
                        "End TriggerBlock\r\n"
            << QStringList{"10000 123 0011223344556677", "20000 18fef100x aabb", "30000 7ff R"} << 9 << 1;
        // With "base dec" the id 291 is 0x123 and the bytes 255 1 are ff01. With relative stamps
        // the times add up: 0.5 then 0.25 more gives 750000. The line carrying 256 is skipped
        // along with the base line, so 2 are skipped.
        QTest::newRow("decimal and relative")
            << QByteArray("base dec timestamps relative\n0.5 1 291 Rx d 2 255 1\n0.25 1 16x Rx d 1 16\n0.25 1 300 Rx d 1 256\n")
            << QStringList{"500000 123 ff01", "750000 10x 10"} << 2 << 0;
        // Three lines are skipped: four bytes declared but two given, a dlc of 9, and 800 without
        // "x" (past 11 bits). The same 800 with "x" is a valid extended id.
        QTest::newRow("short of bytes, dlc past 8, id past 11 bits")
            << QByteArray("0.1 1 123 Rx d 4 00 11\n0.2 1 123 Rx d 9 00 11 22 33 44 55 66 77 88\n0.3 1 800 Rx d 1 00\n0.4 1 800x Rx d 1 00\n")
            << QStringList{"400000 800x 00"} << 3 << 0;
    }

    void ascLines()
    {
        QFETCH(QByteArray, log);
        const LogRead read = readLog(log);
        QTEST(read.frames, "frames");
        QTEST(int(read.skipped), "skipped");
        QTEST(int(read.fd), "fd");
    }

    // Lines cross the buffer's refills; a line longer than the buffer is one skipped line.
    void longLogsAndLines()
    {
        // Each line is about 28 bytes.
        QByteArray log;
        const int count = 40000; // about 1.3 MB: several refills
        for (int k = 0; k < count; ++k)
            log += "(" + QByteArray::number(k) + ".000001) can0 123#" + QByteArray::number(k % 256, 16).rightJustified(2, '0') + "\n";
        // A 600 KiB line, one good frame, then 300 KiB with no final newline. The two long runs
        // are the two skipped lines, and the frame between them still counts.
        log += QByteArray(600 * 1024, 'z') + "\n(99999.0) can0 456#01\n" + QByteArray(300 * 1024, 'y');
        const LogRead read = readLog(log);
        QCOMPARE(read.frames.size(), count + 1);
        // The last counted frame is k = 39999, giving time 39999 × 1000000 + 1 = 39999000001 and
        // data 39999 % 256 = 63, i.e. "3f".
        QCOMPARE(read.frames[count - 1], QStringLiteral("%1 123 %2").arg(qint64(count - 1) * 1000000 + 1).arg((count - 1) % 256, 2, 16, QChar('0')));
        QCOMPARE(read.frames.last(), QStringLiteral("99999000000 456 01"));
        QCOMPARE(int(read.skipped), 2);
    }

    void logWithoutFrames_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("reason");
        // Blank lines alone count as an empty log, not as lines without frames.
        QTest::newRow("empty") << QByteArray("\n\n") << english().text(TxtEmptyLog);
        // Two CAN FD lines and nothing else give the FD reason with the count 2.
        QTest::newRow("only CAN FD") << QByteArray("(1.0) can0 123##0\n(1.0) can0 123##100\n") << english().text(TxtOnlyFdFrames).arg(2);
        // The length 14 is given explicitly because the literal holds zero bytes, which would
        // otherwise end it. Its two newlines make the two lines in the reason.
        QTest::newRow("binary junk") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\n\xff\xfe\n", 14) << english().text(TxtNoFrameLine).arg(2);
    }

    void logWithoutFrames()
    {
        QFETCH(QByteArray, log);
        const LogRead read = readLog(log);
        QVERIFY(read.frames.isEmpty());
        QTEST(read.refusal, "reason");
        // Checking for non-empty keeps the row from passing when the expected text and the refusal
        // are both empty.
        QVERIFY(!read.refusal.isEmpty());
    }

    // Every type in both byte orders, from the same eight bytes.
    void valuesByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("little");
        QTest::addColumn<QString>("big");
        const QByteArray counting = QByteArray::fromHex("0102030405060708");
        const QByteArray negative = QByteArray::fromHex("FEFFFFFFFFFFFFFF");
        // The byte 02 reads as true, so any non-zero byte counts as true, not only 1.
        QTest::newRow("Boolean") << "Boolean" << QByteArray::fromHex("02") << 1 << "true" << "true";
        QTest::newRow("Boolean false") << "Boolean" << QByteArray::fromHex("00") << 1 << "false" << "false";
        QTest::newRow("Signed Byte") << "Signed Byte" << negative << 1 << "-2" << "-2";
        QTest::newRow("Byte") << "Byte" << negative << 1 << "254" << "254";
        // FE FF reads as 0xFFFE = -2 little-endian and as 0xFEFF = -257 big-endian.
        QTest::newRow("Int16") << "Int16" << negative << 2 << "-2" << "-257";
        // 01 02 reads as 0x0201 = 513 little-endian and as 0x0102 = 258 big-endian.
        QTest::newRow("UInt16") << "UInt16" << counting << 2 << "513" << "258";
        QTest::newRow("Int32") << "Int32" << negative << 4 << "-2" << "-16777217";
        QTest::newRow("UInt32") << "UInt32" << counting << 4 << "67305985" << "16909060";
        QTest::newRow("Int64") << "Int64" << negative << 8 << "-2" << "-72057594037927937";
        // Eight bytes FE FF … FF read as 0xFFFFFFFFFFFFFFFE little-endian and as
        // 0xFEFFFFFFFFFFFFFF big-endian, both printed unsigned.
        QTest::newRow("UInt64") << "UInt64" << negative << 8 << "18446744073709551614" << "18374686479671623679";
        // 00 00 80 3F is 1.0 as little-endian float. Read big-endian it becomes the tiny denormal
        // 0x0000803F.
        QTest::newRow("Float") << "Float" << QByteArray::fromHex("0000803F") << 4 << "1" << "4.6006e-41";
        QTest::newRow("Float 0.1") << "Float" << QByteArray::fromHex("CDCCCC3D") << 4 << "0.1" << "-429492128";
        QTest::newRow("Float NaN") << "Float" << QByteArray::fromHex("0000C07F") << 4 << "NaN" << "6.9055e-41";
        QTest::newRow("Double") << "Double" << QByteArray::fromHex("000000000000F0BF") << 8 << "-1" << "3.045e-319";
        QTest::newRow("Double infinity") << "Double" << QByteArray::fromHex("000000000000F07F") << 8 << "Infinity" << "3.0418e-319";
        // The explicit length keeps the zero byte in the data. The text ends at that byte even
        // though the variable is six bytes long.
        QTest::newRow("String stops at 0") << "String" << QByteArray("Hi\0xyz", 6) << 6 << "Hi" << "Hi";
        QTest::newRow("ByteString") << "ByteString" << QByteArray::fromHex("00A0ff") << 3 << "00a0ff" << "00a0ff";
    }

    void valuesByType()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        // The bytes sit at position 100 of a zeroed array. A variable shorter than the row's data,
        // such as Signed Byte over eight bytes, reads only its own length.
        std::vector<quint8> array(Image::DataArraySize, 0);
        std::copy(bytes.begin(), bytes.end(), array.begin() + 100);
        // The aggregate fields are, in order, name, type, position and length. QVERIFY stops the
        // row before reading if the type name is unknown.
        Variable v{QStringLiteral("v"), OpcUa::variableType(type), 100, length};
        QVERIFY(v.type);
        QTEST(valueText(readValue(array.data(), v, ByteOrder::Little)), "little");
        QTEST(valueText(readValue(array.data(), v, ByteOrder::Big)), "big");
    }

    // Values within 32 bits, signed or unsigned, become JSON numbers. Values beyond that become
    // decimal strings, so a double never loses digits, as -2147483649 and the UInt64 maximum show.
    void jsonValues()
    {
        auto json = [](Value::Kind kind, qint64 i, quint64 u, double r, bool isFloat = false) {
            Value v;
            v.kind = kind;
            v.i = i;
            v.u = u;
            v.r = r;
            v.isFloat = isFloat;
            return valueJson(v);
        };
        QCOMPARE(json(Value::Kind::Signed, -2147483648LL, 0, 0), QJsonValue(-2147483648.0));
        QCOMPARE(json(Value::Kind::Signed, -2147483649LL, 0, 0), QJsonValue("-2147483649"));
        QCOMPARE(json(Value::Kind::Unsigned, 0, 4294967295u, 0), QJsonValue(4294967295.0));
        QCOMPARE(json(Value::Kind::Unsigned, 0, 18446744073709551615u, 0), QJsonValue("18446744073709551615"));
        // double(0.1f) is not exactly 0.1 as a double. With isFloat set the JSON value still
        // equals 0.1.
        QCOMPARE(json(Value::Kind::Real, 0, 0, double(0.1f), true), QJsonValue(0.1));
        // Infinities cannot be JSON numbers, so they become the string "-Infinity".
        QCOMPARE(json(Value::Kind::Real, 0, 0, -std::numeric_limits<double>::infinity()), QJsonValue("-Infinity"));
        QCOMPARE(json(Value::Kind::Boolean, 0, 1, 0), QJsonValue(true));
        // Int64 and UInt64 are decimal strings whatever their size.
        std::vector<quint8> array(Image::DataArraySize, 0);
        // Byte 0 is 5, and the other bytes stay zero, so each type reads 5.
        array[0] = 5;
        QCOMPARE(valueJson(readValue(array.data(), Variable{"v", OpcUa::variableType(u"Int64"), 0, 8}, ByteOrder::Little)), QJsonValue("5"));
        QCOMPARE(valueJson(readValue(array.data(), Variable{"v", OpcUa::variableType(u"UInt64"), 0, 8}, ByteOrder::Little)), QJsonValue("5"));
        QCOMPARE(valueJson(readValue(array.data(), Variable{"v", OpcUa::variableType(u"UInt32"), 0, 4}, ByteOrder::Little)), QJsonValue(5));
        QCOMPARE(json(Value::Kind::Null, 0, 0, 0), QJsonValue(QJsonValue::Null));
    }

    // Small configurations against small logs with known results.
    void receivePath_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QByteArray>("variables");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("values");

        // A standard and an extended 0x123 go to separate rows, so S = 0xAA = 170 and E = 0xBB =
        // 187. The extended 0x124 has no row and is listed as "124x:1".
        QTest::newRow("standard and extended identifiers do not mix")
            << rx("0x123", false, 1, 0, {"0"}) + rx("0x123", true, 1, 0, {"1"})
            << var("Byte", 0, "S") + var("Byte", 1, "E")
            << QByteArray("(0.0) can0 123#AA\n(0.1) can0 00000123#BB\n(0.2) can0 00000124#CC\n")
            << "frames 3 taken 2 short 0 timeouts 0 skipped 0 not [124x:1]" << "170 187";
        // A variable that no frame ever writes reads as null.
        QTest::newRow("a standard frame feeds no 2.0B row")
            << rx("0x123", true, 1, 0, {"1"}) << var("Byte", 1, "E") << QByteArray("(0.0) can0 123#AA\n")
            << "frames 1 taken 0 short 0 timeouts 0 skipped 0 not [123:1]" << "null";
        // Frame byte 1 (0x11 = 17) goes to A and byte 3 (0x33 = 51) to C. B at position 1 gets
        // nothing.
        QTest::newRow("None bytes are not written")
            << rx("0x10", false, 4, 0, {"0", "None", "2", "None"}) << var("Byte", 0, "A") + var("Byte", 1, "B") + var("Byte", 2, "C")
            << QByteArray("(5.0) can0 010#11223344\n")
            << "frames 1 taken 1 short 0 timeouts 0 skipped 0 not []" << "17 null 51";
        // The second frame writes only positions 0 and 1, leaving AA BB 03 04, i.e. 0x0403BBAA =
        // 67353514. It is counted short because it has fewer bytes than Dim 4.
        QTest::newRow("a short frame writes the bytes it has")
            << rx("0x10", false, 4, 0, {"0", "1", "2", "3"}) << var("UInt32", 0, "U")
            << QByteArray("(0.0) can0 010#01020304\n(0.5) can0 010#AABB\n")
            << "frames 2 taken 2 short 1 timeouts 0 skipped 0 not []" << "67353514";
        // With Dim 2 the third byte is not written, so C stays null. A frame longer than Dim is
        // not counted as short.
        QTest::newRow("bytes past Dim are not written")
            << rx("0x10", false, 2, 0, {"0", "1", "2"}) << var("Byte", 2, "C")
            << QByteArray("(0.0) can0 010#010203\n") << "frames 1 taken 1 short 0 timeouts 0 skipped 0 not []" << "null";
        // Both frames of the disabled row are listed as not taken, "10:2".
        QTest::newRow("a disabled row takes nothing")
            << rx("0x10", false, 1, 0, {"0"}, false) << var("Byte", 0, "A") << QByteArray("(0.0) can0 010#01\n(0.1) can0 010#02\n")
            << "frames 2 taken 0 short 0 timeouts 0 skipped 0 not [10:2]" << "null";
        // Both rows for 0x200 are fed, yet the frame counts as taken once. A is 34 12
        // little-endian = 0x1234 = 4660, and B gets frame byte 2, 0x12 = 18.
        QTest::newRow("two rows on one frame")
            << rx("0x200", false, 2, 0, {"0", "1"}) + rx("0x200", false, 2, 0, {"None", "5"})
            << var("UInt16", 0, "A") + var("Byte", 5, "B") << QByteArray("(0.0) can0 200#3412\n")
            << "frames 1 taken 1 short 0 timeouts 0 skipped 0 not []" << "4660 18";
        QTest::newRow("a remote frame takes no row")
            << rx("0x123", false, 1, 0, {"0"}) << var("Byte", 0, "A") << QByteArray("(0.0) can0 123#R\n")
            << "frames 1 taken 0 short 0 timeouts 0 skipped 0 not [123:1]" << "null";
        // A TimeOut of 100 acts as 100 ms here. Frames exactly 100000 µs apart never expire.
        QTest::newRow("time-out: a frame exactly TimeOut later is in time")
            << rx("0x1", false, 1, 100, {"0"}) << var("Byte", 0, "A")
            << QByteArray("(10.000000) can0 001#01\n(10.100000) can0 001#02\n(10.200000) can0 001#03\n")
            << "frames 3 taken 3 short 0 timeouts 0 skipped 0 not []" << "3";
        // The frame of another row, arriving 1 µs past A's deadline, runs the time-out first and
        // clears A to 0. Its own byte goes to position 1, where no variable lies.
        QTest::newRow("time-out: a microsecond later clears")
            << rx("0x1", false, 1, 100, {"0"}) + rx("0x2", false, 1, 0, {"1"}) << var("Byte", 0, "A")
            << QByteArray("(10.000000) can0 001#01\n(10.100001) can0 002#00\n")
            << "frames 2 taken 2 short 0 timeouts 1 skipped 0 not []" << "0";
        // The one-second gap clears A once. The next frame writes 7, and the one 50 ms later
        // writes 8 within the time.
        QTest::newRow("time-out: the row's next frame writes again")
            << rx("0x1", false, 1, 100, {"0"}) << var("Byte", 0, "A")
            << QByteArray("(0.0) can0 001#01\n(1.0) can0 001#07\n(1.05) can0 001#08\n")
            << "frames 3 taken 3 short 0 timeouts 1 skipped 0 not []" << "8";
        // The 1.0 stamp is taken at the clock of 5.0, so its deadline is 5.1. The frame at 5.1 is
        // in time and no time-out occurs.
        QTest::newRow("a frame stamped earlier keeps the clock")
            << rx("0x1", false, 1, 100, {"0"}) << var("Byte", 0, "A")
            << QByteArray("(5.0) can0 001#01\n(1.0) can0 001#02\n(5.1) can0 001#03\n")
            << "frames 3 taken 3 short 0 timeouts 0 skipped 0 not []" << "3";
    }

    void receivePath()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QByteArray, variables);
        QFETCH(QByteArray, log);
        const Outcome out = replay(rows, variables, log);
        // Every row in this table must replay without a refusal.
        QCOMPARE(out.error, QString());
        QTEST(out.summary, "summary");
        QTEST(out.values, "values");
    }

    // The timeline holds each change once, time-outs at their moment; the
    // values at a stop time are those of that moment.
    void timelineAndStopTime()
    {
        // Dim 2 with a 100 ms time-out: frame byte 1 goes to A at position 0 and byte 2 to B at
        // position 1.
        const QByteArray rows = rx("0x1", false, 2, 100, {"0", "1"});
        const QByteArray vars = var("Byte", 0, "A") + var("Byte", 1, "B");
        const QByteArray log = "(100.0) can0 001#0102\n(100.05) can0 001#0103\n(100.1) can0 001#0103\n(101.0) can0 001#0909\n";
        const Outcome all = replay(rows, vars, log);
        // 100.05 changes only B. 100.1 repeats the same bytes and logs nothing. The deadline 100.1
        // + 0.1 clears both at 0.2, before 101.0 writes 9 and 9.
        QCOMPARE(all.changes, (QStringList{"0.000000 A=1", "0.000000 B=2", "0.050000 B=3", "0.200000 A=0", "0.200000 B=0",
                                           "1.000000 A=9", "1.000000 B=9"}));
        QCOMPARE(replay(rows, vars, log, ByteOrder::Little, 50000).values, QStringLiteral("1 3"));
        // 200000 µs is exactly the deadline, which is still in time, so the values stay "1 3".
        QCOMPARE(replay(rows, vars, log, ByteOrder::Little, 200000).values, QStringLiteral("1 3"));
        // 1 µs later the time-out has run.
        QCOMPARE(replay(rows, vars, log, ByteOrder::Little, 200001).values, QStringLiteral("0 0"));
        // A stop time of 0 keeps only the first frame's values.
        QCOMPARE(replay(rows, vars, log, ByteOrder::Little, 0).values, QStringLiteral("1 2"));
        // Past the log's end the time-outs still run.
        QCOMPARE(replay(rows, vars, log, ByteOrder::Little, 5000000).values, QStringLiteral("0 0"));
        // With no stop time, no time-out runs after the last frame, so the final writes stay.
        QCOMPARE(replay(rows, vars, log).values, QStringLiteral("9 9"));
    }

    // Many rows with time-outs clear in the order of their deadlines, a
    // refreshed row at its new one, and equal deadlines in row order.
    void timeOutsInDeadlineOrder()
    {
        // Row k gets the k-th time-out in ms, so rows 2 and 5 share 30.
        const int timeOuts[] = {50, 10, 30, 20, 40, 30};
        QByteArray rows;
        QByteArray vars;
        QByteArray log;
        for (int k = 0; k < 6; ++k) {
            const QByteArray id = QByteArray::number(0x100 + k, 16);
            rows += rx(("0x" + id).constData(), false, 1, timeOuts[k], {QByteArray::number(k)});
            vars += var("Byte", k, QByteArray("V" + QByteArray::number(k)).constData());
            // k + 1 is one digit, so "0" plus it forms one data byte.
            log += "(0.0) can0 " + id + "#0" + QByteArray::number(k + 1) + "\n";
        }
        // The 0.005 refresh writes 9 to V1 and moves its deadline to 0.015. 7FF has no row and
        // only moves the clock past every deadline.
        log += "(0.005) can0 101#09\n(1.0) can0 7FF#00\n";
        const Outcome out = replay(rows, vars, log);
        // The first seven changes are the six initial writes and V1 = 9. V2 and V5 share 0.030 and
        // clear in row order.
        QCOMPARE(out.changes.mid(7), (QStringList{"0.015000 V1=0", "0.020000 V3=0", "0.030000 V2=0", "0.030000 V5=0",
                                                  "0.040000 V4=0", "0.050000 V0=0"}));
        QVERIFY(out.summary.contains("timeouts 6"));
    }

    void byteOrderOfTheArray()
    {
        const QByteArray rows = rx("0x1", false, 4, 0, {"10", "11", "12", "13"});
        const QByteArray vars = var("Int16", 10, "A") + var("Float", 10, "F");
        const QByteArray log = "(0) can0 001#3F800000\n";
        // The byte order applies when variables are read from the array, not when frame bytes are
        // placed. In big-endian, 3F 80 gives Int16 0x3F80 = 16256, and 3F800000 is the float 1.
        QCOMPARE(replay(rows, vars, log, ByteOrder::Big).values, QStringLiteral("16256 1"));
        // In little-endian, 3F 80 gives 0x803F = -32705, and the float is the denormal 0x0000803F.
        QCOMPARE(replay(rows, vars, log, ByteOrder::Little).values, QStringLiteral("-32705 4.6006e-41"));
    }

    // The rules come from the compile: a configuration it refuses is refused here.
    void refusedConfiguration()
    {
        // A UInt32 at 1998 spans bytes 1998 to 2001. The test expects readSetup to refuse it, with
        // replay returning that refusal instead of running the log.
        const Outcome out = replay(rx("0x1", false, 1, 0, {"0"}), var("UInt32", 1998, "Late"), "(0) can0 001#00\n");
        QVERIFY2(out.error.contains("runs past the end"), qPrintable(out.error));
    }

    void signalValues_data()
    {
        QTest::addColumn<int>("startBit");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("intel");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<QString>("value");
        // Frame bytes 12 34 56 78 9A BC DE F0.
        QTest::newRow("intel 16 at 0") << 0 << 16 << true << false << "13330";
        // Bits 4 to 7 are the high nibble of 0x12, i.e. 1.
        QTest::newRow("intel 4 at 4") << 4 << 4 << true << false << "1";
        // Bits 12 to 23 take the high nibble 3 of 0x34 and all of 0x56, giving 0x563 = 1379. The
        // sign bit is clear, so the value stays positive.
        QTest::newRow("intel 12 at 12, signed") << 12 << 12 << true << true << "1379";
        // Motorola from bit 7 reads 12 then 34, giving 0x1234 = 4660.
        QTest::newRow("motorola 16 from bit 7") << 7 << 16 << false << false << "4660";
        // Starting at bit 3 of byte 1 takes nibble 4, then 0x56, giving 0x456 = 1110.
        QTest::newRow("motorola 12 from bit 11, signed") << 11 << 12 << false << true << "1110";
        // The last byte F0 read as a signed 8-bit value is -16.
        QTest::newRow("motorola 8 from bit 63, signed") << 63 << 8 << false << true << "-16";
        // All eight bytes in Intel order give 0xF0DEBC9A78563412.
        QTest::newRow("intel 64") << 0 << 64 << true << false << "17356517385562371090";
        // A signal reaching past the eight bytes yields a value whose text is empty.
        QTest::newRow("past the frame") << 56 << 16 << true << false << "";
    }

    void signalValues()
    {
        QFETCH(int, startBit);
        QFETCH(int, length);
        QFETCH(bool, intel);
        QFETCH(bool, isSigned);
        // Only the four fields the rows vary are set. The others keep their defaults.
        Dbc::Signal s;
        s.startBit = startBit;
        s.length = length;
        s.order = intel ? Dbc::ByteOrder::Intel : Dbc::ByteOrder::Motorola;
        s.isSigned = isSigned;
        const QByteArray data = QByteArray::fromHex("123456789ABCDEF0");
        QTEST(valueText(signalValue(s, reinterpret_cast<const quint8 *>(data.constData()), 8)), "value");
    }
};

// The test runs without a GUI application. The moc include is needed because TestReplay, with
// Q_OBJECT, is defined in this .cpp.
QTEST_GUILESS_MAIN(TestReplay)
#include "test_replay.moc"
