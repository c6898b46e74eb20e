// The import plan: positions, types, byte-order mapping, limits, reasons and
// the all-or-nothing rule; and a compiled import read back from bank2.bin.

#include "compiler/ImageCompiler.h"
#include "dbc/ImportPlan.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "language/LanguageTable.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace DbcImport;

namespace {

// Empty receive, send and variable tables, each made from its own format; each test fills the rows
// it needs and then plans against all three.
struct Tables
{
    RuleTable receive = receiveFrames().format.emptyTable();
    RuleTable send = sendFrames().format.emptyTable();
    RuleTable variables = OpcUa::format().emptyTable();
};

// Parses a fixture and aborts the whole run on a parse error, so a broken fixture fails loudly
// instead of producing a misleading plan.
Dbc::Database database(const QByteArray &text)
{
    // The prefix declares GW and ECU as nodes, so fixtures can name them as senders and receivers
    // without repeating the header.
    const Dbc::ReadResult r = Dbc::readDatabase("VERSION \"\"\nBU_: GW ECU\n" + text);
    if (!r.ok())
        qFatal("fixture does not read: %s", qPrintable(r.error));
    return *r.database;
}

Selection selection(const QString &text)
{
    // An unparsable text falls back to a default-constructed Selection, so the cases never have to
    // unwrap an optional.
    return Selection::parse(text).value_or(Selection{});
}

const char *reasonName(Reason r)
{
    // Short names keep the expected "skipped" lists readable; the switch has no default, so each
    // enumerator needs a case here.
    switch (r) {
    case Reason::NotInDatabase: return "not in database";
    case Reason::NoDataBytes: return "no data bytes";
    case Reason::LongerThan8: return "longer than 8";
    case Reason::IdentifierTooLarge: return "identifier too large";
    case Reason::SameIdentifier: return "same identifier";
    case Reason::MultiplexedSignal: return "multiplexed";
    case Reason::NotWholeBytes: return "not whole bytes";
    case Reason::PastMessageEnd: return "past message end";
    case Reason::FloatLength: return "float length";
    case Reason::SharedBytes: return "shared bytes";
    case Reason::ReceiveTableFull: return "receive table full";
    case Reason::SendTableFull: return "send table full";
    case Reason::VariableTableFull: return "variable table full";
    case Reason::ArrayFull: return "array full";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// The plan in a few words per row, for tables of cases.
QStringList framesOf(const Plan &p)
{
    QStringList out;
    for (const PlannedFrame &f : p.frames) {
        QStringList positions;
        for (int x : f.positions)
            positions.append(QString::number(x));
        // Example: "R 1 11 4 [0,1,2,3]" is a receive frame with identifier 1, an 11-bit
        // identifier, four data bytes, and data byte k stored at the k-th listed array position; "
        // every 250" is appended only for a nonzero cycle time.
        out.append(QStringLiteral("%1 %2 %3 %4 [%5]%6")
                       .arg(f.table == Table::Receive ? "R" : "S")
                       .arg(f.id)
                       .arg(f.extended ? "29" : "11")
                       .arg(f.dlc)
                       .arg(positions.join(','))
                       .arg(f.cycleTime ? QStringLiteral(" every %1").arg(f.cycleTime) : QString()));
    }
    return out;
}

QStringList variablesOf(const Plan &p)
{
    QStringList out;
    for (const PlannedVariable &v : p.variables)
        out.append(QStringLiteral("%1 %2 @%3 %4 %5").arg(v.name, v.type).arg(v.position).arg(v.length).arg(v.readWrite ? "RW" : "RO"));
    return out;
}

QStringList skippedOf(const Plan &p)
{
    QStringList out;
    for (const Skipped &s : p.skipped)
        out.append((s.signal.isNull() ? s.message : s.message + '.' + s.signal) + ": " + reasonName(s.reason));
    return out;
}

// Existing rows: a receive frame and a variable.
void addFrame(RuleTable &t, const FrameTable &kind, int row, const QString &cobId, const QString &type, QList<int> bytes)
{
    t.setText(row, Can::CobId, cobId);
    t.setText(row, Can::Type, type);
    t.setText(row, Can::Dimension, QString::number(bytes.size()));
    // The time column is set to 0, so existing rows never carry a cycle time.
    t.setText(row, kind.timeColumn, "0");
    // Data byte k goes into the column k places after the first byte column, so the list order is
    // the byte order of the frame.
    for (int k = 0; k < bytes.size(); ++k)
        t.setText(row, kind.firstByte + k, QString::number(bytes[k]));
}

void addVariable(RuleTable &t, int row, const QString &name, int position, int length)
{
    // Existing variables are always plain Bytes; only their position and length matter to the
    // planner.
    t.setText(row, OpcUa::Type, "Byte");
    t.setText(row, OpcUa::Position, QString::number(position));
    t.setText(row, OpcUa::Length, QString::number(length));
    t.setText(row, OpcUa::Name, name);
}

} // namespace

// Covers planning, where each message lands in the three tables and the data array, and what a
// compiled image holds once the plan is applied.
class TestDbcImport : public QObject
{
    Q_OBJECT
private slots:
    void plansMessages_data()
    {
        QTest::addColumn<QByteArray>("dbc");
        QTest::addColumn<QString>("receive");
        QTest::addColumn<QString>("send");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("big");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("skipped");

        // A four-byte message with a 16-bit word whose layout each row supplies, plus a signed
        // byte at bit 16 (byte 2); bytes 0 to 3 are planned even though byte 3 carries no signal.
        const QByteArray twoSignals = "BO_ 1 A: 4 ECU\n SG_ W : %1 (1,0) [0|0] \"\" GW\n SG_ B : 16|8@1- (1,0) [0|0] \"\" GW\n";
        // Substitutes the word's "start|length@order sign" layout into the shared fixture.
        const auto word = [&](const char *layout) { return QByteArray(twoSignals).replace("%1", layout); };

        // Intel is little-endian on the bus, so with a little-endian array the frame bytes map
        // straight through.
        QTest::newRow("Intel into little-endian")
            << word("0|16@1+") << "all" << "none" << "" << false << QStringList{"R 1 11 4 [0,1,2,3]"}
            << QStringList{"A.W UInt16 @0 2 RO", "A.B Signed Byte @2 1 RO"} << QStringList{};
        // Motorola start bit 7 is the top bit of byte 0, so the word fills bytes 0 and 1
        // big-endian; swapping them ([1,0]) makes the array hold it little-endian.
        QTest::newRow("Motorola into little-endian")
            << word("7|16@0+") << "all" << "none" << "" << false << QStringList{"R 1 11 4 [1,0,2,3]"}
            << QStringList{"A.W UInt16 @0 2 RO", "A.B Signed Byte @2 1 RO"} << QStringList{};
        // Same big-endian bytes into a big-endian array need no swap; the "-" sign turns the type
        // into Int16.
        QTest::newRow("Motorola into big-endian")
            << word("7|16@0-") << "all" << "none" << "" << true << QStringList{"R 1 11 4 [0,1,2,3]"}
            << QStringList{"A.W Int16 @0 2 RO", "A.B Signed Byte @2 1 RO"} << QStringList{};
        // The mirror of the Motorola case: a little-endian word is swapped to sit big-endian in
        // the array.
        QTest::newRow("Intel into big-endian")
            << word("0|16@1+") << "all" << "none" << "" << true << QStringList{"R 1 11 4 [1,0,2,3]"}
            << QStringList{"A.W UInt16 @0 2 RO", "A.B Signed Byte @2 1 RO"} << QStringList{};
        // The sign makes the 32-bit value Int32, and a message sent by GW lands in the send table
        // with a read-write variable; four bytes reverse completely.
        QTest::newRow("32 bits, Intel into big-endian, sent")
            << QByteArray("BO_ 2 L: 4 GW\n SG_ V : 0|32@1- (1,0) [0|0] \"\" ECU\n") << "none" << "all" << "" << true
            << QStringList{"S 2 11 4 [3,2,1,0]"} << QStringList{"L.V Int32 @0 4 RW"} << QStringList{};
        // A 64-bit Motorola signal fills the whole message and its bytes reverse into a
        // little-endian array; the receive selection picks the message by its decimal identifier.
        QTest::newRow("64 bits, Motorola, second half of nothing")
            << QByteArray("BO_ 3 Q: 8 ECU\n SG_ V : 7|64@0+ (1,0) [0|0] \"\" GW\n") << "3" << "none" << "" << false
            << QStringList{"R 3 11 8 [7,6,5,4,3,2,1,0]"} << QStringList{"Q.V UInt64 @0 8 RO"} << QStringList{};
        // Value type 1 is accepted only at 32 bits and type 2 at 64, so the 16-bit H is skipped
        // while its message still gets all eight positions; D's positions continue after F's, at
        // 8.
        QTest::newRow("floats and doubles")
            << QByteArray("BO_ 4 F: 8 ECU\n SG_ X : 0|32@1- (1,0) [0|0] \"\" GW\n SG_ H : 32|16@1- (1,0) [0|0] \"\" GW\n"
                          "BO_ 5 D: 8 ECU\n SG_ Y : 0|64@1- (1,0) [0|0] \"\" GW\n"
                          "SIG_VALTYPE_ 4 X : 1;\nSIG_VALTYPE_ 4 H : 1;\nSIG_VALTYPE_ 5 Y : 2;\n")
            << "all" << "none" << "" << false << QStringList{"R 4 11 8 [0,1,2,3,4,5,6,7]", "R 5 11 8 [8,9,10,11,12,13,14,15]"}
            << QStringList{"F.X Float @0 4 RO", "D.Y Double @8 8 RO"} << QStringList{"F.H: float length"};
        // None of these spans exactly whole bytes, so the frame is planned but no variable is;
        // Low, as Motorola from start bit 16, starts at the lowest bit of byte 2 and runs into
        // byte 1.
        QTest::newRow("bit fields and unaligned signals")
            << QByteArray("BO_ 6 Bits: 3 ECU\n SG_ Nibble : 0|4@1+ (1,0) [0|0] \"\" GW\n SG_ Odd : 3|8@1+ (1,0) [0|0] \"\" GW\n"
                          " SG_ Twelve : 8|12@1+ (1,0) [0|0] \"\" GW\n SG_ Low : 16|8@0+ (1,0) [0|0] \"\" GW\n")
            << "all" << "none" << "" << false << QStringList{"R 6 11 3 [0,1,2]"} << QStringList{}
            << QStringList{"Bits.Nibble: not whole bytes", "Bits.Odd: not whole bytes", "Bits.Twelve: not whole bytes",
                           "Bits.Low: not whole bytes"};
        // The multiplexor itself becomes a variable but multiplexed signals do not; Far needs
        // bytes 3 and 4 of a four-byte message, and Again overlaps Sel's byte 0.
        QTest::newRow("multiplexing, past the end, shared bytes")
            << QByteArray("BO_ 7 Mux: 4 ECU\n SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" GW\n SG_ P0 m0 : 8|16@1+ (1,0) [0|0] \"\" GW\n"
                          " SG_ Sub m1M : 8|8@1+ (1,0) [0|0] \"\" GW\n SG_ Far : 24|16@1+ (1,0) [0|0] \"\" GW\n"
                          " SG_ Again : 0|8@1+ (1,0) [0|0] \"\" GW\n")
            << "all" << "none" << "" << false << QStringList{"R 7 11 4 [0,1,2,3]"} << QStringList{"Mux.Sel Byte @0 1 RO"}
            << QStringList{"Mux.P0: multiplexed", "Mux.Sub: multiplexed", "Mux.Far: past message end", "Mux.Again: shared bytes"};
        // Bit 31 marks an extended identifier (2147483904 is that bit plus 256); 2048 is past 11
        // bits and so is taken as 29-bit without the mark; 536870912 and the marked 3758096384
        // need more than 29 bits; Twin repeats Top's 2047.
        QTest::newRow("identifiers")
            << QByteArray("BO_ 2147483904 Marked: 1 ECU\nBO_ 2048 Unmarked: 1 ECU\nBO_ 2047 Top: 1 ECU\n"
                          "BO_ 536870912 Huge: 1 ECU\nBO_ 3758096384 MarkedHuge: 1 ECU\nBO_ 2047 Twin: 1 ECU\n")
            << "all" << "none" << "" << false
            << QStringList{"R 256 29 1 [0]", "R 2048 29 1 [1]", "R 2047 11 1 [2]"} << QStringList{}
            << QStringList{"Huge: identifier too large", "MarkedHuge: identifier too large", "Twin: same identifier"};
        // A zero-length message and a 64-byte one are both left out, with no frame planned.
        QTest::newRow("lengths") << QByteArray("BO_ 8 Empty: 0 ECU\nBO_ 9 Fd: 64 ECU\n") << "all" << "none" << ""
                                 << false << QStringList{} << QStringList{}
                                 << QStringList{"Empty: no data bytes", "Fd: longer than 8"};
        // With node GW, messages GW sends (or is listed for through BO_TX_BU_) go to the send
        // table and those GW receives go to the receive table; Other involves only ECU and is not
        // picked. The scale does not change the raw UInt16 type.
        QTest::newRow("by node, with a cycle time")
            << QByteArray("BO_ 10 Out: 2 GW\n SG_ V : 0|16@1+ (0.5,-3) [0|0] \"V\" ECU\n"
                          "BO_ 11 In: 1 ECU\n SG_ V : 0|8@1+ (1,0) [0|0] \"\" GW\n"
                          "BO_ 12 Other: 1 ECU\n SG_ V : 0|8@1+ (1,0) [0|0] \"\" ECU\n"
                          "BO_ 13 Listed: 1 ECU\nBO_TX_BU_ 13 : ECU, GW;\n"
                          "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 10000;\nBA_DEF_DEF_ \"GenMsgCycleTime\" 0;\n"
                          "BA_ \"GenMsgCycleTime\" BO_ 10 250;\n")
            << "none" << "none" << "GW" << false << QStringList{"S 10 11 2 [0,1] every 250", "R 11 11 1 [2]", "S 13 11 1 [3]"}
            << QStringList{"Out.V UInt16 @0 2 RW", "In.V Byte @2 1 RO"} << QStringList{};
        // Selection items match message names and decimal or hex identifiers (0x14 is 20); frames
        // come out in database order, and unmatched items are reported.
        QTest::newRow("by name and identifier; unknown items")
            << QByteArray("BO_ 20 A: 1 ECU\nBO_ 21 B: 1 ECU\nBO_ 22 C: 1 ECU\n") << "B,0x14,Nope" << "22,99" << ""
            << false << QStringList{"R 20 11 1 [0]", "R 21 11 1 [1]", "S 22 11 1 [2]"} << QStringList{}
            << QStringList{"Nope: not in database", "99: not in database"};
        // The independent-signals pseudo-message is neither planned nor reported as skipped; Real
        // is picked twice, once as received through "all" and once as sent by GW.
        QTest::newRow("the pseudo-message of independent signals")
            << QByteArray("BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n SG_ Lost : 0|8@1+ (1,0) [0|0] \"\" GW\n"
                          "BO_ 40 Real: 1 GW\n")
            << "all" << "none" << "GW" << false << QStringList{"R 40 11 1 [0]", "S 40 11 1 [1]"} << QStringList{}
            << QStringList{};
        const QByteArray longName(140, 'N');
        // Names are cut to 128 characters, so the 140-character message name drops the signal
        // part; a repeated name gets "~2" and is cut two characters earlier to stay within that
        // limit.
        QTest::newRow("long and equal names")
            << QByteArray("BO_ 30 " + longName + ": 2 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" GW\n SG_ B : 8|8@1+ (1,0) [0|0] \"\" GW\n"
                          "BO_ 31 M: 1 ECU\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" GW\n"
                          "BO_ 32 M: 1 ECU\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" GW\n")
            << "all" << "none" << "" << false << QStringList{"R 30 11 2 [0,1]", "R 31 11 1 [2]", "R 32 11 1 [3]"}
            << QStringList{QString(longName.left(128)) + " Byte @0 1 RO", QString(longName.left(126)) + "~2 Byte @1 1 RO",
                           "M.X Byte @2 1 RO", "M.X~2 Byte @3 1 RO"}
            << QStringList{};
        // The marked identifier 2147483904 is 256 as 29-bit and does not clash with the 11-bit
        // 256; 2164260863 is the mark plus 16777215, the largest value the expectation shows here.
        QTest::newRow("same extended identifier twice")
            << QByteArray("BO_ 2147483904 Ext: 1 ECU\nBO_ 256 Std: 1 ECU\nBO_ 2147483904 ExtTwin: 1 ECU\n"
                          "BO_ 2164260863 Top: 1 GW\nBO_ 2164260863 TopTwin: 1 GW\n")
            << "Ext,Std,ExtTwin" << "Top,TopTwin" << "" << false
            << QStringList{"R 256 29 1 [0]", "R 256 11 1 [1]", "S 16777215 29 1 [2]"} << QStringList{}
            << QStringList{"ExtTwin: same identifier", "TopTwin: same identifier"};
        // GenMsgCycleTime defined on signals, and its defaults, do not give the sent frame a cycle
        // time.
        QTest::newRow("signal attributes' defaults are no cycle time")
            << QByteArray("BO_ 50 Out: 1 GW\n SG_ V : 0|8@1+ (1,0) [0|0] \"\" ECU\n"
                          "BA_DEF_ SG_ \"GenSigCycleTime\" INT 0 10000;\nBA_DEF_ SG_ \"GenMsgCycleTime\" INT 0 10000;\n"
                          "BA_DEF_DEF_ \"GenSigCycleTime\" 100;\nBA_DEF_DEF_ \"GenMsgCycleTime\" 200;\n")
            << "none" << "all" << "" << false << QStringList{"S 50 11 1 [0]"} << QStringList{"Out.V Byte @0 1 RW"}
            << QStringList{};
    }

    void plansMessages()
    {
        QFETCH(QByteArray, dbc);
        QFETCH(QString, receive);
        QFETCH(QString, send);
        QFETCH(QString, node);
        QFETCH(bool, big);
        const Dbc::Database db = database(dbc);
        Tables t;
        // Messages are picked first and then planned against the current tables, whose rows and
        // positions the plan must avoid.
        const Plan plan = planImport(db, pickMessages(db, selection(receive), selection(send), node),
                                     big ? ArrayOrder::Big : ArrayOrder::Little, t.receive, t.send, t.variables);
        QTEST(framesOf(plan), "frames");
        QTEST(variablesOf(plan), "variables");
        QTEST(skippedOf(plan), "skipped");
    }

    // Rows already there keep their places; new frames take the first gap that holds them.
    void keepsExistingRowsAndPositions()
    {
        Tables t;
        // Occupies array positions 0 to 3 and the 11-bit identifier 0x100 (256).
        addFrame(t.receive, receiveFrames(), 1, "0x100", Can::Type11Bit, {0, 1, 2, 3});
        // 0x1ABCDEF is 28036591, the identifier SameSend repeats; it occupies positions 14 and 15.
        addFrame(t.send, sendFrames(), 1, "0x1ABCDEF", Can::Type29Bit, {14, 15});
        // Occupies positions 10 to 13, leaving gaps 4 to 9 and from 16 on.
        addVariable(t.variables, 1, "Old", 10, 4);
        const Dbc::Database db = database("BO_ 256 Same: 1 ECU\nBO_ 28036591 SameSend: 1 GW\n"
                                          "BO_ 1 Eight: 8 ECU\n SG_ V : 0|8@1+ (1,0) [0|0] \"\" GW\n"
                                          "BO_ 2 Six: 6 ECU\nBO_ 3 Old: 1 ECU\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" GW\n");
        Plan plan = planImport(db, pickMessages(db, selection("Same,Eight,Six,Old"), selection("SameSend")), ArrayOrder::Little,
                               t.receive, t.send, t.variables);
        // Eight needs 8 positions, so the 4–9 gap is too small and it takes 16–23; Six fits 4–9
        // exactly; Old then finds every earlier gap filled and takes 24.
        QCOMPARE(framesOf(plan), (QStringList{"R 1 11 8 [16,17,18,19,20,21,22,23]", "R 2 11 6 [4,5,6,7,8,9]",
                                              "R 3 11 1 [24]"}));
        // Clashes with existing rows are reported like clashes within the database.
        QCOMPARE(skippedOf(plan), (QStringList{"Same: same identifier", "SameSend: same identifier"}));
        QCOMPARE(variablesOf(plan), (QStringList{"Eight.V Byte @16 1 RO", "Old.X Byte @24 1 RO"}));

        // New rows are appended after row 1, in plan order: Eight in row 2, Six in row 3, Old in
        // row 4.
        applyPlan(plan, t.receive, t.send, t.variables);
        QCOMPARE(t.receive.text(1, Can::CobId), QStringLiteral("0x100"));
        QCOMPARE(t.receive.text(2, Can::CobId), QStringLiteral("0x1"));
        QCOMPARE(t.receive.text(2, Can::Type), QString(Can::Type11Bit));
        // Six's sixth data byte sits at position 9; the seventh column holds the no-byte marker
        // because the frame has only six bytes.
        QCOMPARE(t.receive.text(3, Can::Receive::Byte1 + 5), QStringLiteral("9"));
        QCOMPARE(t.receive.text(3, Can::Receive::Byte1 + 6), QString(Can::NoByte));
        // The frame's mnemonic is the message name, even though a variable called Old already
        // exists.
        QCOMPARE(t.receive.text(4, Can::Receive::Mnemonic), QStringLiteral("Old"));
        QCOMPARE(t.variables.text(1, OpcUa::Name), QStringLiteral("Old"));
        QCOMPARE(t.variables.text(3, OpcUa::Name), QStringLiteral("Old.X"));
        QCOMPARE(t.variables.text(3, OpcUa::ReadWrite), QStringLiteral("Read Only"));
        QVERIFY(t.variables.isReadOnly(3, OpcUa::Length));
        // Both checks return nothing after applying, so the result is a valid table set.
        QVERIFY(!checkFrames(t.receive, receiveFrames()));
        QVERIFY(!checkVariables(t.variables));
    }

    // What does not fit is left out whole; smaller messages after it still come in.
    void respectsLimits_data()
    {
        // Each row fills one limit almost to the edge, so only part of the three messages fits.
        QTest::addColumn<int>("receiveRows");
        QTest::addColumn<int>("variableRows");
        QTest::addColumn<int>("usedPositions");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QStringList>("skipped");

        // With 511 rows filled only one frame fits; Pair comes first and takes it, and the smaller
        // messages after it are refused.
        QTest::newRow("receive table full") << 511 << 0 << 0 << QStringList{"R 1 11 2 [0,1]"}
                                            << QStringList{"Small: receive table full", "Tiny: receive table full"};
        // Pair needs two variable rows and is left out whole, yet Small (one variable) and Tiny
        // (none) still come in; the filler variables all sit at position 1999.
        QTest::newRow("variable table full") << 0 << 249 << 0 << QStringList{"R 2 11 1 [0]", "R 3 11 1 [1]"}
                                             << QStringList{"Pair: variable table full"};
        // A block over positions 0 to 1997 leaves exactly Pair's two positions; nothing remains
        // for Small or Tiny.
        QTest::newRow("data array full") << 0 << 0 << 1998 << QStringList{"R 1 11 2 [1998,1999]"}
                                         << QStringList{"Small: array full", "Tiny: array full"};
    }

    void respectsLimits()
    {
        QFETCH(int, receiveRows);
        QFETCH(int, variableRows);
        QFETCH(int, usedPositions);
        Tables t;
        // Filler frames have no data bytes, so they take rows but no array positions.
        for (int row = 1; row <= receiveRows; ++row)
            addFrame(t.receive, receiveFrames(), row, QString::number(1000 + row), Can::Type29Bit, {});
        for (int row = 1; row <= variableRows; ++row)
            addVariable(t.variables, row, QStringLiteral("V%1").arg(row), 1999, 1);
        if (usedPositions)
            addVariable(t.variables, variableRows + 1, "Block", 0, usedPositions);
        const Dbc::Database db = database("BO_ 1 Pair: 2 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" GW\n SG_ B : 8|8@1+ (1,0) [0|0] \"\" GW\n"
                                          "BO_ 2 Small: 1 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" GW\n"
                                          "BO_ 3 Tiny: 1 ECU\n");
        const Plan plan = planImport(db, pickMessages(db, selection("all"), selection("none")), ArrayOrder::Little,
                                     t.receive, t.send, t.variables);
        QTEST(framesOf(plan), "frames");
        QTEST(skippedOf(plan), "skipped");
        // Any skipped message makes the plan incomplete.
        QVERIFY(!plan.complete());

        applyPlan(plan, t.receive, t.send, t.variables);
        // Applying a partial plan must still keep each table within its row limit.
        QVERIFY(savedRowCount(t.receive, receiveFrames().format) <= Can::Rows);
        QVERIFY(savedRowCount(t.variables, OpcUa::format()) <= OpcUa::Rows);
        QVERIFY(!checkVariables(t.variables));
    }

    void parsesSelections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("all") << "all" << true << int(Selection::Kind::All) << QStringList{};
        QTest::newRow("none") << "none" << true << int(Selection::Kind::None) << QStringList{};
        // Spaces after commas are dropped, and items stay as written, whether they are numbers or
        // names.
        QTest::newRow("list") << "0x181, Engine,12" << true << int(Selection::Kind::List) << QStringList{"0x181", "Engine", "12"};
        // An empty item invalidates the whole selection, as does an empty text.
        QTest::newRow("empty item") << "A,,B" << false << 0 << QStringList{};
        QTest::newRow("empty") << "" << false << 0 << QStringList{};
    }

    void parsesSelections()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<Selection> s = Selection::parse(text);
        QCOMPARE(s.has_value(), valid);
        if (valid) {
            QTEST(int(s->kind), "kind");
            QTEST(s->items, "items");
        }
    }

    void everyReasonHasAText()
    {
        LanguageTable texts;
        texts.reset();
        // Walks the enumerators as consecutive integers, so any reason added after ArrayFull would
        // also have to move this upper bound.
        for (int r = int(Reason::NotInDatabase); r <= int(Reason::ArrayFull); ++r)
            QVERIFY2(!reasonText(Reason(r), texts).isEmpty(), qPrintable(QString::number(r)));
    }

    // The compiled frame slots carry each variable's bytes to its position, in the chosen order.
    void compiledImageHoldsEachVariableAtItsPosition_data()
    {
        // Each order must still give every variable its on-bus value once the array is read back
        // in that order.
        QTest::addColumn<bool>("big");
        QTest::newRow("little-endian") << false;
        QTest::newRow("big-endian") << true;
    }

    void compiledImageHoldsEachVariableAtItsPosition()
    {
        QFETCH(bool, big);
        // Intel (291) and Whole (1000) are received, and Motorola is sent with the extended mark
        // on 512; byte 3 of Intel and byte 7 of Motorola carry no signal but still get positions.
        const Dbc::Database db = database(
            "BO_ 291 Intel: 8 ECU\n SG_ W : 0|16@1+ (1,0) [0|0] \"\" GW\n SG_ B : 16|8@1- (1,0) [0|0] \"\" GW\n"
            " SG_ D : 32|32@1+ (1,0) [0|0] \"\" GW\n"
            "BO_ 2147484160 Motorola: 8 GW\n SG_ W : 7|16@0+ (1,0) [0|0] \"\" ECU\n SG_ L : 23|32@0- (1,0) [0|0] \"\" ECU\n"
            " SG_ B : 55|8@0+ (1,0) [0|0] \"\" ECU\n"
            "BO_ 1000 Whole: 8 ECU\n SG_ Q : 7|64@0+ (1,0) [0|0] \"\" GW\n");
        Tables t;
        addVariable(t.variables, 1, "Old", 0, 3); // positions 0-2 are taken
        const Plan plan = planImport(db, pickMessages(db, selection("Intel,Whole"), selection("Motorola")),
                                     big ? ArrayOrder::Big : ArrayOrder::Little, t.receive, t.send, t.variables);
        QVERIFY(plan.complete());
        // Three variables from Intel, three from Motorola and one from Whole.
        QCOMPARE(plan.variables.size(), 7);
        applyPlan(plan, t.receive, t.send, t.variables);

        QTemporaryDir dir;
        // Each table is saved under its image file name so the folder compiles like a real one;
        // each save returns nothing when it succeeds.
        QVERIFY(!saveTable(QDir(dir.path()).filePath(Image::CanRecFramesFile), t.receive, receiveFrames().format));
        QVERIFY(!saveTable(QDir(dir.path()).filePath(Image::CanSendFramesFile), t.send, sendFrames().format));
        QVERIFY(!saveTable(QDir(dir.path()).filePath(Image::OpcUaServerFile), t.variables, OpcUa::format()));
        const CompiledImages images = compileFolder(dir.path());
        QVERIFY2(images.ok, qPrintable(images.message));
        const QByteArray &bank2 = images.bank2;

        // Every frame slot, as the gateway reads it: a payload 0x11 0x22 ... lands in the data array.
        const uchar payload[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        QByteArray array(Image::DataArraySize, '\0');
        // Reads little-endian fields of bank2; the image's frame slots and variable records are
        // laid out little-endian.
        const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bank2.constData() + at); };
        const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bank2.constData() + at); };
        QList<quint32> identifiers;
        // Slot layout as read here: identifier at offset 0, data length at 14, and one 16-bit
        // array position per data byte from 16.
        for (int slot = 0; slot < 3; ++slot) {
            const qsizetype at = slot * Image::FrameSlotSize;
            identifiers.append(u32(at));
            const int dim = uchar(bank2[at + 14]);
            QCOMPARE(dim, 8);
            for (int k = 0; k < dim; ++k) {
                // Writing payload byte k to its position simulates the gateway storing a received
                // frame.
                const quint16 position = u16(at + 16 + 2 * k);
                QVERIFY(position < Image::DataArraySize);
                QCOMPARE(array[position], '\0'); // no two frame bytes share a position
                array[position] = char(payload[k]);
            }
        }
        // Received frames come first, in plan order, then the sent one with its extended mark kept
        // in bit 31.
        QCOMPARE(identifiers, (QList<quint32>{291, 1000, 0x80000200u}));

        // Each variable's value as the bus carries it, by the signal's byte order.
        const QMap<QString, quint64> onBus{
            {"Intel.W", 0x2211}, {"Intel.B", 0x33}, {"Intel.D", 0x88776655},
            {"Motorola.W", 0x1122}, {"Motorola.L", 0x33445566}, {"Motorola.B", 0x77},
            {"Whole.Q", 0x1122334455667788ull},
        };
        // Variable records follow the frame table and a variable header; record 0 is the old
        // variable, so planned variable i is record i + 1.
        const qsizetype records = Image::FrameTableSize + Image::OpcUaHeaderSize;
        // Offset 2 of the variable header holds the record count.
        QCOMPARE(u16(Image::FrameTableSize + 2), 8); // the old variable and the seven new ones
        for (int i = 0; i < plan.variables.size(); ++i) {
            const PlannedVariable &v = plan.variables[i];
            const qsizetype record = records + (i + 1) * Image::OpcUaVarRecordSize;
            QCOMPARE(int(u16(record + 4)), v.position);
            QCOMPARE(int(u16(record + 6)), v.length);
            quint64 value = 0;
            for (int k = 0; k < v.length; ++k) {
                const quint64 byte = uchar(array[v.position + k]);
                // Assembles the value the way the array order says: big-endian puts the first byte
                // highest. Example: Intel.W's bytes 0x11 0x22, swapped into a big-endian array,
                // read back as 0x2211.
                value |= byte << (8 * (big ? v.length - 1 - k : k));
            }
            QVERIFY2(onBus.contains(v.name), qPrintable(v.name));
            QCOMPARE(value, onBus.value(v.name));
        }
    }

    // A variable's mnemonic says how its raw value scales, readably.
    void mnemonicsSayTheScale_data()
    {
        QTest::addColumn<QByteArray>("scale"); // (factor,offset) [..] "unit"
        QTest::addColumn<QString>("mnemonic");
        // The factor is written after "×" and the offset with its sign, both using typographic
        // signs; a factor of 1 and an offset of 0 are omitted, and the unit comes last.
        QTest::newRow("factor, negative offset, unit") << QByteArray("(10,-1000) [0|0] \"Wh/km\"") << "×10 −1000 Wh/km";
        QTest::newRow("fraction and positive offset") << QByteArray("(0.5,40) [0|0] \"\"") << "×0.5 +40";
        QTest::newRow("negative factor") << QByteArray("(-0.25,0) [0|0] \"A\"") << "×−0.25 A";
        QTest::newRow("unit only") << QByteArray("(1,0) [0|0] \"km/h\"") << "km/h";
        QTest::newRow("nothing to say") << QByteArray("(1,0) [0|0] \"\"") << "";
    }

    void mnemonicsSayTheScale()
    {
        QFETCH(QByteArray, scale);
        QFETCH(QString, mnemonic);
        // This fixture has no VERSION or BU_ header and names an undeclared sender, and it must
        // still read.
        const Dbc::ReadResult r = Dbc::readDatabase("BO_ 1 M: 1 N\n SG_ S : 0|8@1+ " + scale + " GW\n");
        QVERIFY2(r.ok(), qPrintable(r.error));
        const RuleTable empty = receiveFrames().format.emptyTable();
        // Everything is received and the send selection is default-constructed; the single byte
        // signal gives exactly one variable.
        const Plan plan = planImport(*r.database, pickMessages(*r.database, Selection{Selection::Kind::All, {}}, {}),
                                     ArrayOrder::Little, empty, sendFrames().format.emptyTable(), OpcUa::format().emptyTable());
        QCOMPARE(plan.variables.size(), 1);
        QCOMPARE(plan.variables[0].mnemonic, mnemonic);
    }
};

QTEST_GUILESS_MAIN(TestDbcImport)
#include "test_dbc_import.moc"
