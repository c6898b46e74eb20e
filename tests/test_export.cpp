// The CAN database and OPC UA NodeSet exports: whole files against expected
// ones, what is left out and why, the round trip through the project's own
// database reader and import plan, and the NodeSet's nodes for every type.

#include "ExportConfigs.h"

#include "common/NumberText.h"
#include "dbc/DbcReader.h"
#include "dbc/ImportPlan.h"
#include "export/DbcExport.h"
#include "export/NodeSetExport.h"

#include <QTest>

#include <pugixml.hpp>

using namespace ExportConfigs;
using DbcImport::ArrayOrder;

// Registering both types lets `Config` and `ArrayOrder` serve as data columns with
// `QTest::addColumn` and `QFETCH`; without it those columns do not compile.
Q_DECLARE_METATYPE(ExportConfigs::Config)
Q_DECLARE_METATYPE(DbcImport::ArrayOrder)

namespace {

// Motor status: a little-endian UInt16 and a Float whose bytes stand reversed
// in the frame, an Int32 split between two frames, a String, an Int32 whose
// bytes are shuffled; a 29-bit frame of raw bytes; a send frame on timer and
// one whose Mnemonic is no identifier.
Config mixed()
{
    Config c;
    c.variables = {var("UInt16", 10, "Speed"),   var("Float", 20, "Temp"),          var("Int32", 30, "Split"),
                   var("Int16", 40, "Setpoint", true), var("Byte", 42, "Mode", true), disabled(var("Double", 60, "Off")),
                   var("String", 70, "Label"),   var("Int32", 50, "Jumbled")};
    // In a frame's byte list, each number is a byte position. A position inside an enabled
    // variable carries that variable's byte. A position no variable covers is a raw byte, and -1
    // leaves the byte empty. Here Split's positions 30 to 33 fall half in 0x181 and half in
    // 0x18FF0001, and Jumbled's 50 to 53 are listed as 50, 52, 51, 53.
    c.receive = {rx("0x181", false, {10, 11, 23, 22, 21, 20, 30, 31}, "Motor status"), rx("0x18FF0001", true, {32, 33, -1}),
                 rx("0x182", false, {70, 71, 72, 73}, "Label frame"), rx("0x183", false, {50, 52, 51, 53})};
    // The variables flagged true are exactly those carried on send frames. Positions 43 and 44
    // belong to no variable, so the 29-bit send frame carries only raw bytes.
    c.send = {tx("0x201", false, {40, 41, 42, -1}, 100, "Set"), tx("0x1ABCDE00", true, {43, 44}, 0, "2nd out!")};
    return c;
}

QString tableName(Export::Table t)
{
    // Gives the word that `described()` writes first. Any value other than `Variables` and
    // `Receive` reads as "send".
    return QString::fromLatin1(t == Export::Table::Variables ? "variable" : t == Export::Table::Receive ? "receive" : "send");
}

// "variable 3 3610", with the reason's argument after it when there is one.
QStringList described(const QList<Export::LeftOut> &list)
{
    QStringList out;
    for (const Export::LeftOut &l : list)
        out << QStringLiteral("%1 %2 %3%4").arg(tableName(l.table)).arg(l.row).arg(l.reason).arg(l.argument.isNull() ? QString() : u' ' + l.argument);
    return out;
}

QString orderName(ArrayOrder order)
{
    return QString::fromLatin1(order == ArrayOrder::Little ? "little" : "big");
}

// ---- Round trip ---------------------------------------------------------

struct Tables
{
    // One configuration's three tables, either built from a `Config` or filled by the import, so
    // both sides are compared through the same helpers.
    RuleTable variables;
    RuleTable receive;
    RuleTable send;
};

// Each enabled frame: identifier, Type, Dim, and the timer of a send frame.
QStringList framesOf(const RuleTable &table, const FrameTable &kind)
{
    QStringList out;
    // Table rows are 1-based and end at the saved row count for the table's format, so trailing
    // blank rows are not visited.
    for (int row = 1; row <= savedRowCount(table, kind.format); ++row) {
        if (table.text(row, Can::Enable) != u"Y")
            continue;
        QString timer;
        // This tells send from receive by the address of the `FrameTable`, so it depends on
        // `sendFrames()` handing back the same object each call. Receive frames get an empty
        // timer, and a send frame not on timer gets "off".
        if (&kind == &sendFrames())
            timer = table.text(row, Can::Send::OnTimer) == u"Y" ? table.text(row, Can::Send::Time) : QStringLiteral("off");
        out << QStringLiteral("%1 %2 dim %3 %4")
                   .arg(parseNumberText(table.text(row, Can::CobId)).value_or(-1))
                   .arg(table.text(row, Can::Type), table.text(row, Can::Dimension), timer);
    }
    return out;
}

// Each enabled variable: name, type, length, access; sorted, as the import orders them by frame.
QStringList variablesOf(const RuleTable &t)
{
    QStringList out;
    for (int row = 1; row <= savedRowCount(t, OpcUa::format()); ++row) {
        if (t.isChecked(row, OpcUa::Enable))
            out << QStringList{t.text(row, OpcUa::Name), t.text(row, OpcUa::Type), t.text(row, OpcUa::Length),
                               t.text(row, OpcUa::ReadWrite)}.join(u'|');
    }
    out.sort();
    return out;
}

// For every byte of every enabled frame: the variable whose byte it carries
// and that byte's significance ("Speed#1"), or "-".
QStringList frameBytesOf(const Tables &t, ArrayOrder order)
{
    QStringList out;
    // Walks the receive frames first, then the send frames, each with its own format, giving one
    // line per enabled frame in that order.
    for (const auto &[table, kind] : {std::pair{&t.receive, &receiveFrames()}, std::pair{&t.send, &sendFrames()}}) {
        for (int row = 1; row <= savedRowCount(*table, kind->format); ++row) {
            if (table->text(row, Can::Enable) != u"Y")
                continue;
            QStringList bytes;
            for (int k = 0; k < table->text(row, Can::Dimension).toInt(); ++k) {
                // An empty or unparsable byte entry becomes -1, which lies inside no variable
                // here, so it prints "-".
                const int position = parseNumberText(table->text(row, kind->firstByte + k)).value_or(-1);
                QString who = QStringLiteral("-");
                for (int v = 1; v <= savedRowCount(t.variables, OpcUa::format()); ++v) {
                    const int p = t.variables.text(v, OpcUa::Position).toInt();
                    const int n = t.variables.text(v, OpcUa::Length).toInt();
                    // Every enabled variable is checked. If variables overlap, the last one whose
                    // range holds the position wins.
                    if (t.variables.isChecked(v, OpcUa::Enable) && position >= p && position < p + n)
                        who = t.variables.text(v, OpcUa::Name) + u'#'
                              + QString::number(order == ArrayOrder::Little ? position - p : n - 1 - (position - p));
                }
                bytes << who;
            }
            out << bytes.join(u' ');
        }
    }
    return out;
}

// Configurations whose every variable is on one frame, Read Only on a
// receive frame and Read/Write on a send frame: what the import gives back.
Config widths()
{
    Config c;
    // The first name holds a quote and a backslash, so the round trip also covers how the database
    // text carries them. The send identifier 0x1FFFFFFF is the largest 29-bit value.
    c.variables = {var("Byte", 0, "Motor \"speed\" \\ rpm"), var("Int16", 1, "I16"), var("UInt32", 3, "U32"),
                   var("Boolean", 7, "Flag"), var("Double", 100, "Target", true)};
    c.receive = {rx("0x181", false, {0, 1, 2, 3, 4, 5, 6, 7}, "Status")};
    c.send = {tx("0x1FFFFFFF", true, {100, 101, 102, 103, 104, 105, 106, 107}, 250, "Target out")};
    return c;
}

Config frameOrders()
{
    Config c;
    c.variables = {var("Int32", 10, "Reversed"), var("Float", 20, "Forward"), var("UInt16", 30, "Out", true),
                   var("Int16", 40, "Wide", true)};
    // Reversed is listed from its last position down and Forward from its first up. On the send
    // side Out has an empty byte after its two, and Wide lists 41 before 40.
    c.receive = {rx("0x10", false, {13, 12, 11, 10}), rx("0x11", false, {20, 21, 22, 23})};
    c.send = {tx("0x12", false, {30, 31, -1, 32}, 0, "Out"), tx("0x7FF", false, {41, 40}, 5, "Wide")};
    return c;
}

Config everyNumericType()
{
    Config c;
    // Int64 and UInt64 each fill a whole 8-byte frame, and UInt64's frame has a 29-bit identifier.
    // Float sits alone on a frame of Dim 4 with a 10 ms timer.
    c.variables = {var("Signed Byte", 0, "SB"), var("Byte", 1, "B"),      var("Int16", 2, "I16"),
                   var("UInt16", 4, "U16"),     var("Boolean", 6, "Bool"), var("Int64", 8, "I64"),
                   var("UInt64", 16, "U64"),    var("Int32", 24, "I32", true), var("UInt32", 28, "U32", true),
                   var("Double", 32, "D", true), var("Float", 40, "F", true)};
    c.receive = {rx("0x300", false, {0, 1, 2, 3, 4, 5, 6, 7}), rx("0x301", false, {8, 9, 10, 11, 12, 13, 14, 15}),
                 rx("0x302", true, {16, 17, 18, 19, 20, 21, 22, 23})};
    c.send = {tx("0x303", false, {24, 25, 26, 27, 28, 29, 30, 31}), tx("0x304", false, {32, 33, 34, 35, 36, 37, 38, 39}),
              tx("0x305", false, {40, 41, 42, 43}, 10)};
    return c;
}

Config rawAndMissingBytes()
{
    Config c;
    c.variables = {var("UInt16", 6, "X")};
    // X (UInt16 at 6) takes bytes 6 and 7 of 0x50. Position 5 there is raw and -1 is empty. 0x51
    // is switched off, and 0x60 carries only empty bytes.
    c.receive = {rx("0x50", false, {5, -1, 6, 7}), disabled(rx("0x51", false, {9}))};
    c.send = {tx("0x60", false, {-1, -1})};
    return c;
}

Config configNamed(const QString &name)
{
    if (name == u"mixed")
        return mixed();
    if (name == u"widths")
        return widths();
    if (name == u"frame orders")
        return frameOrders();
    if (name == u"every numeric type")
        return everyNumericType();
    // Any name not matched above, including "raw" and "raw and missing bytes", gives this
    // configuration.
    return rawAndMissingBytes();
}

// The database read back and imported, with the gateway's node, into empty tables.
Tables importedFrom(const QByteArray &dbc, ArrayOrder order)
{
    // `qFatal` ends the whole run, not just the current data row, so a broken export stops every
    // later round trip too.
    const Dbc::ReadResult read = Dbc::readDatabase(dbc);
    if (!read.ok())
        qFatal("the export does not read back: %s", qPrintable(read.error));
    // Notes from the reader mean it skipped something it could not read. The round trip demands
    // that nothing was skipped.
    if (!read.database->notes.isEmpty())
        qFatal("the reader passed over part of the export");
    Tables t{OpcUa::format().emptyTable(), receiveFrames().format.emptyTable(), sendFrames().format.emptyTable()};
    // Two empty selections are passed, and "GW" is the node name these tests export under, so the
    // picks come from the messages as sent to or from that node.
    const DbcImport::Selection none;
    const DbcImport::Picks picks = DbcImport::pickMessages(*read.database, none, none, QStringLiteral("GW"));
    // The same `ArrayOrder` decides how the import lays a signal's bytes onto positions.
    // `importGivesTheConfigurationBack` relies on this when it imports with the other order.
    const DbcImport::Plan plan = DbcImport::planImport(*read.database, picks, order, t.receive, t.send, t.variables);
    if (!plan.complete())
        qFatal("the import leaves part of the export out");
    // The plan is built against the empty tables first, then applied to them. A plan that is not
    // complete has already stopped the run.
    DbcImport::applyPlan(plan, t.receive, t.send, t.variables);
    return t;
}

// ---- NodeSet ------------------------------------------------------------

pugi::xml_node child(pugi::xml_node parent, const char *name)
{
    return parent.child(name);
}

QString textOf(pugi::xml_node node)
{
    // For a missing node pugixml gives an empty text rather than failing, so absent elements
    // compare as "".
    return QString::fromUtf8(node.text().get());
}

QString attributeOf(pugi::xml_node node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// The targets of a node's references of one type and direction.
QStringList referencesOf(pugi::xml_node node, const char *type, bool forward = true)
{
    QStringList out;
    for (pugi::xml_node r : child(node, "References").children("Reference")) {
        // A Reference without `IsForward` counts as forward, since `as_string` falls back to
        // "true".
        const bool isForward = QString::fromUtf8(r.attribute("IsForward").as_string("true")) == u"true";
        if (attributeOf(r, "ReferenceType") == QLatin1String(type) && isForward == forward)
            out << textOf(r);
    }
    return out;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void writesTheExpectedDatabase_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<ArrayOrder>("order");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("leftOut");
        // The byte order changes the file's text but not what is left out, so both mixed rows
        // expect the same list. Its reasons match those expected below for a variable spread over
        // two frames (Split), a text (Label) and bytes in no order (Jumbled).
        const QStringList mixedLeftOut{"variable 3 3610", "variable 7 3613", "variable 8 3611"};
        QTest::newRow("mixed, little-endian array") << "mixed" << ArrayOrder::Little << "export/mixed-little.dbc" << mixedLeftOut;
        QTest::newRow("mixed, big-endian array") << "mixed" << ArrayOrder::Big << "export/mixed-big.dbc" << mixedLeftOut;
        QTest::newRow("raw and missing bytes") << "raw" << ArrayOrder::Little << "export/raw.dbc" << QStringList{};
    }

    void writesTheExpectedDatabase()
    {
        QFETCH(QString, config);
        QFETCH(ArrayOrder, order);
        QFETCH(QString, expected);
        const DbcExport::Result r = DbcExport::exportDbc(configNamed(config).rows(), {order, QStringLiteral("GW")});
        // With `CFX_WRITE_EXPECTED` set, the fixture is rewritten from this export before the
        // compare, so the compare then passes by construction. Only a failed write fails the test.
        if (qEnvironmentVariableIsSet("CFX_WRITE_EXPECTED") && !writeFile(fixturePath(expected), r.text))
            QFAIL("cannot write the expected file");
        // Both sides are compared as text, so a mismatch shows the differing lines instead of
        // bytes.
        QCOMPARE(QString::fromUtf8(r.text), QString::fromUtf8(readFixture(expected)));
        QTEST(described(r.leftOut), "leftOut");
    }

    void listsWhatItCannotDescribe_data()
    {
        QTest::addColumn<Config>("config");
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<int>("variableSignals");
        // Builds a `Config` from three lists, with no send frames unless given.
        const auto frames = [](QList<QStringList> variables, QList<QStringList> receive, QList<QStringList> send = {}) {
            return Config{variables, receive, send};
        };
        QTest::newRow("spread over two frames")
            << frames({var("Int32", 0, "A")}, {rx("0x100", false, {0, 1}), rx("0x101", false, {2, 3})}) << QStringList{"variable 1 3610"} << 0;
        QTest::newRow("in no order within the frame")
            << frames({var("Int32", 0, "A")}, {rx("0x100", false, {0, 2, 1, 3})}) << QStringList{"variable 1 3611"} << 0;
        QTest::newRow("in order but not in a row")
            << frames({var("UInt16", 0, "A")}, {rx("0x100", false, {0, -1, 1})}) << QStringList{"variable 1 3611"} << 0;
        QTest::newRow("only some bytes in a frame")
            << frames({var("Int32", 0, "A")}, {rx("0x100", false, {0, 1})}) << QStringList{"variable 1 3612"} << 0;
        QTest::newRow("a text on the bus")
            << frames({var("String", 0, "T", false, 2)}, {rx("0x100", false, {0, 1})}) << QStringList{"variable 1 3613"} << 0;
        QTest::newRow("a length its type does not have")
            << frames({var("Int32", 0, "A", false, 2)}, {rx("0x100", false, {0, 1})}) << QStringList{"variable 1 3613"} << 0;
        // UInt16 A covers positions 0 and 1, and Byte B sits on 1. The second variable is refused,
        // while the first still gives its one signal.
        QTest::newRow("two variables on one byte")
            << frames({var("UInt16", 0, "A"), var("Byte", 1, "B")}, {rx("0x100", false, {0, 1})}) << QStringList{"variable 2 3614"} << 1;
        // "0x100" and "256" are the same number. The first receive row keeps it, and every later
        // row, receive or send, is refused with argument "1", the receive row that holds it.
        QTest::newRow("one identifier twice")
            << frames({}, {rx("0x100", false, {0}), rx("0x100", false, {1})}, {tx("0x100", false, {2}), tx("256", false, {3})})
            << QStringList{"receive 2 3615 1", "send 1 3615 1", "send 2 3615 1"} << 0;
        // The same number with a different identifier length is a different identifier, so nothing
        // is refused.
        QTest::newRow("11 and 29 bits are two identifiers")
            << frames({}, {rx("0x100", false, {0}), rx("0x100", true, {1})}) << QStringList{} << 0;
        // 0x800 (2048) is one above the largest 11-bit value 0x7FF, and 0x20000000 is one above
        // the largest 29-bit value. 0x7FF itself is accepted.
        QTest::newRow("an identifier its type cannot hold")
            << frames({}, {rx("0x800", false, {0}), rx("0x20000000", true, {1}), rx("0x7FF", false, {2})})
            << QStringList{"receive 1 3618", "receive 2 3618"} << 0;
        // The fourth entry of a frame row is its Dim. It is overwritten to 0 and to 9 to fall just
        // outside the accepted 1 to 8.
        QStringList dim0 = rx("0x100", false, {0}), dim9 = rx("0x101", false, {1});
        dim0[3] = "0";
        dim9[3] = "9";
        QTest::newRow("a Dim outside 1 to 8") << frames({}, {dim0, dim9}) << QStringList{"receive 1 3617", "receive 2 3617"} << 0;
        // A switched-off variable or frame is ignored, and so is a variable on no frame. The
        // disabled row's repeat of 0x100 is no clash either.
        QTest::newRow("switched off, or off the bus")
            << frames({disabled(var("Int32", 0, "Off")), var("UInt16", 50, "Server only")},
                      {rx("0x100", false, {0, 1}), disabled(rx("0x100", false, {2, 3})), rx("0x101", false, {2, 3})})
            << QStringList{} << 0;
        // A variable on both a receive and a send frame gives one signal in each, so it counts
        // twice. The send frame's reversed bytes are still accepted.
        QTest::newRow("one variable in two frames")
            << frames({var("UInt16", 0, "A")}, {rx("0x100", false, {0, 1})}, {tx("0x200", false, {1, 0})}) << QStringList{} << 2;
    }

    void listsWhatItCannotDescribe()
    {
        QFETCH(Config, config);
        const DbcExport::Result r = DbcExport::exportDbc(config.rows());
        QTEST(described(r.leftOut), "leftOut");
        QTEST(r.variableSignals, "variableSignals");
        // `complete()` must be true exactly when nothing was left out.
        QCOMPARE(r.complete(), r.leftOut.isEmpty());
        // Whatever is left out, the rest is a database the reader takes whole.
        const Dbc::ReadResult read = Dbc::readDatabase(r.text);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.database->notes.size(), 0);
        // Every message the export counts must be read back: the database stays whole even with
        // rows refused.
        QCOMPARE(read.database->messages.size(), r.messages);
    }

    void leftOutReadsAsWords()
    {
        LanguageTable texts;
        texts.reset();
        // The row's name holds "%1" to show it is put into the sentence as it stands, not taken as
        // a further placeholder.
        const Export::LeftOut l{Export::Table::Send, 4, QStringLiteral("Out %1"), DbcExport::SameAsReceiveFrame, QStringLiteral("2")};
        QCOMPARE(Export::leftOutText(l, texts), QStringLiteral("send frame row 4 (Out %1): its identifier is that of receive frame row 2"));
    }

    void namesMessagesAndSignals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("kept") << "Motor_1" << "Motor_1";
        // Blanks at both ends go. Each other character that cannot stand in an identifier becomes
        // one underscore, with no merging, so "(A)" ends as "_A_".
        QTest::newRow("blanks and signs") << " Motor status (A) " << "Motor_status__A_";
        QTest::newRow("leading digit") << "2nd" << "_2nd";
        QTest::newRow("letters outside ASCII") << "Dré" << "Dr_";
        // When no usable character is left, the given name is used instead; an empty text takes
        // the same path.
        QTest::newRow("nothing left") << " -- " << "RX_1";
        QTest::newRow("empty") << "" << "RX_1";
    }

    void namesMessagesAndSignals()
    {
        QFETCH(QString, text);
        QTEST(Export::identifierOf(text, QStringLiteral("RX_1")), "identifier");
    }

    void makesNamesUnique()
    {
        // Two frames of one Mnemonic, two variables of one Name in a frame.
        Config c{{var("Byte", 0, "v"), var("Byte", 1, "v"), var("Byte", 2, "Byte4")},
                 {rx("0x1", false, {0, 1, 2, -1}, "m"), rx("0x2", false, {3}, "m"), rx("0x3", false, {3}, "m_2")},
                 {}};
        // Position 3 belongs to no variable, so this byte is raw. Its signal wants the name Byte4,
        // which variable 3 already has, so it becomes Byte4_2.
        c.receive[0][8] = "3"; // the fourth byte is raw: its own name is taken already
        const Dbc::ReadResult read = Dbc::readDatabase(DbcExport::exportDbc(c.rows()).text);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QStringList messages, signalNames;
        for (const Dbc::Message &m : read.database->messages)
            messages << m.name;
        for (const Dbc::Signal &s : read.database->messages.value(0).signalList)
            signalNames << s.name + u'=' + s.attributes.value(DbcImport::VariableAttribute);
        // The second "m" becomes "m_2". The third frame's own "m_2" is then taken, so it becomes
        // "m_2_2". Names are settled in frame order.
        QCOMPARE(messages, (QStringList{"m", "m_2", "m_2_2"}));
        QCOMPARE(signalNames, (QStringList{"v=v", "v_2=v", "Byte4=Byte4", "Byte4_2="}));
    }

    void refusesNodeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("GW") << "GW" << true;
        QTest::newRow("underscore") << "_Gateway_2" << true;
        // "BUS" is refused because the export names the other node BUS, as `writesTheNodeName`
        // shows.
        QTest::newRow("the bus") << "BUS" << false;
        QTest::newRow("blank") << "Gate way" << false;
        QTest::newRow("leading digit") << "4410" << false;
        QTest::newRow("empty") << "" << false;
    }

    void refusesNodeNames()
    {
        QFETCH(QString, name);
        QTEST(DbcExport::isNodeName(name), "valid");
    }

    void writesTheNodeName()
    {
        const Dbc::ReadResult read = Dbc::readDatabase(DbcExport::exportDbc(widths().rows(), {ArrayOrder::Little, "Gateway"}).text);
        QVERIFY2(read.ok(), qPrintable(read.error));
        const Dbc::Database &db = *read.database;
        // The gateway node comes first, then BUS. Receive frames are sent by BUS and received by
        // the gateway, and send frames go the other way.
        QCOMPARE(db.nodes, (QStringList{"Gateway", "BUS"}));
        QCOMPARE(db.messages.value(0).sender, QStringLiteral("BUS"));
        QCOMPARE(db.messages.value(0).signalList.value(0).receivers, QStringList{"Gateway"});
        QCOMPARE(db.messages.value(1).sender, QStringLiteral("Gateway"));
        QCOMPARE(db.messages.value(1).signalList.value(0).receivers, QStringList{"BUS"});
        // The send frame's 250 ms timer becomes its cycle time. The receive frame gets 0.
        QCOMPARE(db.messageAttribute(db.messages.value(1), "GenMsgCycleTime"), std::optional<QString>("250"));
        QCOMPARE(db.messageAttribute(db.messages.value(0), "GenMsgCycleTime"), std::optional<QString>("0"));
    }

    void importGivesTheConfigurationBack_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<ArrayOrder>("order");
        // Each configuration is run in both orders. The names must match those `configNamed`
        // knows, or they silently fall to the raw configuration.
        for (const char *name : {"widths", "frame orders", "every numeric type", "raw and missing bytes"}) {
            for (const ArrayOrder order : {ArrayOrder::Little, ArrayOrder::Big})
                QTest::addRow("%s, %s", name, qPrintable(orderName(order))) << QString::fromLatin1(name) << order;
        }
    }

    void importGivesTheConfigurationBack()
    {
        QFETCH(QString, config);
        QFETCH(ArrayOrder, order);
        const Config c = configNamed(config);
        const DbcExport::Result r = DbcExport::exportDbc(c.rows(), {order, QStringLiteral("GW")});
        // A round trip only makes sense for an export that left nothing out.
        QVERIFY(r.complete());
        const Tables original{c.variableTable(), c.receiveTable(), c.sendTable()};
        const Tables back = importedFrom(r.text, order);
        QCOMPARE(framesOf(back.receive, receiveFrames()), framesOf(original.receive, receiveFrames()));
        QCOMPARE(framesOf(back.send, sendFrames()), framesOf(original.send, sendFrames()));
        QCOMPARE(variablesOf(back.variables), variablesOf(original.variables));
        QCOMPARE(frameBytesOf(back, order), frameBytesOf(original, order));
        // Another byte order on the way back puts the variables' bytes the other way round.
        const ArrayOrder other = order == ArrayOrder::Little ? ArrayOrder::Big : ArrayOrder::Little;
        // Importing with the opposite order flips each multi-byte variable's significance, as in
        // "Speed#1" becoming "Speed#0". Every configuration here has at least one variable longer
        // than a byte, so the lists must differ.
        QVERIFY(frameBytesOf(importedFrom(r.text, other), order) != frameBytesOf(original, order));
    }

    void writesEveryTypeAndAccess()
    {
        Config c;
        for (const OpcUa::VariableType &type : OpcUa::VariableTypes) {
            QString name = QString::fromLatin1(type.name).remove(u' ');
            // One variable per type, named after the type without blanks, at positions 0, 10, 20
            // and so on. Every second one is Read/Write.
            c.variables << var(QString::fromLatin1(type.name), int(c.variables.size()) * 10, name, c.variables.size() % 2 == 1);
        }
        c.variables << disabled(var("Byte", 500, "Off"));
        // The namespace URI is passed already percent-encoded and must be written as it stands.
        const NodeSetExport::Result r = NodeSetExport::exportNodeSet(c.rows().variables, "urn:gwx4410:Plant%20A");
        QVERIFY(r.complete());
        // The switched-off variable is not written, so only the 13 types count.
        QCOMPARE(r.variables, 13);
        if (qEnvironmentVariableIsSet("CFX_WRITE_EXPECTED") && !writeFile(fixturePath("export/every-type.NodeSet2.xml"), r.text))
            QFAIL("cannot write the expected file");
        QCOMPARE(QString::fromUtf8(r.text), QString::fromUtf8(readFixture("export/every-type.NodeSet2.xml")));

        pugi::xml_document doc;
        QVERIFY(doc.load_buffer(r.text.constData(), size_t(r.text.size())));
        const pugi::xml_node set = doc.document_element();
        QCOMPARE(QString::fromUtf8(set.name()), QStringLiteral("UANodeSet"));
        QCOMPARE(attributeOf(set, "xmlns"), QStringLiteral("http://opcfoundation.org/UA/2011/03/UANodeSet.xsd"));
        QCOMPARE(textOf(child(child(set, "NamespaceUris"), "Uri")), QStringLiteral("urn:gwx4410:Plant%20A"));
        QHash<QString, QString> aliases;
        for (pugi::xml_node a : child(set, "Aliases").children("Alias"))
            aliases.insert(attributeOf(a, "Alias"), textOf(a));

        const pugi::xml_node gateway = child(set, "UAObject");
        QCOMPARE(attributeOf(gateway, "NodeId"), QStringLiteral("ns=1;i=1"));
        QCOMPARE(referencesOf(gateway, "Organizes", false), QStringList{"i=85"});
        QCOMPARE(referencesOf(gateway, "HasTypeDefinition"), QStringList{"i=58"});

        // The data type of each Type, as OPC UA numbers them, and the access by turns.
        const QStringList dataTypes{"Boolean i=1", "SByte i=2", "Byte i=3",  "Int16 i=4",  "UInt16 i=5",
                                    "Int32 i=6",   "UInt32 i=7", "Int64 i=8", "UInt64 i=9", "Float i=10",
                                    "Double i=11", "String i=12", "ByteString i=15"};
        QStringList seen, components;
        int n = 0;
        for (pugi::xml_node v : set.children("UAVariable")) {
            const QString name = textOf(child(v, "DisplayName"));
            components << QStringLiteral("ns=1;s=") + name;
            QCOMPARE(attributeOf(v, "NodeId"), QStringLiteral("ns=1;s=") + name);
            QCOMPARE(attributeOf(v, "BrowseName"), QStringLiteral("1:") + name);
            QCOMPARE(attributeOf(v, "ParentNodeId"), QStringLiteral("ns=1;i=1"));
            QCOMPARE(attributeOf(v, "ValueRank"), QStringLiteral("-1"));
            // AccessLevel alternates exactly as the Read/Write flag did when the variables were
            // built: "1" for even indexes and "3" for odd ones.
            QCOMPARE(attributeOf(v, "AccessLevel"), QString::fromLatin1(n % 2 ? "3" : "1"));
            QCOMPARE(referencesOf(v, "HasTypeDefinition"), QStringList{"i=63"});
            QCOMPARE(referencesOf(v, "HasComponent", false), QStringList{"ns=1;i=1"});
            // The `DataType` attribute holds an alias name, which the document's Aliases table
            // resolves to the node it stands for.
            seen << attributeOf(v, "DataType") + u' ' + aliases.value(attributeOf(v, "DataType"));
            ++n;
        }
        QCOMPARE(seen, dataTypes);
        // The gateway's forward HasComponent references list the variables in the same order as
        // the UAVariable elements.
        QCOMPARE(referencesOf(gateway, "HasComponent"), components);
        QCOMPARE(aliases.value("HasComponent"), QStringLiteral("i=47"));
        QCOMPARE(aliases.value("HasTypeDefinition"), QStringLiteral("i=40"));
        QCOMPARE(aliases.value("Organizes"), QStringLiteral("i=35"));
    }

    void refusesNamesItCannotWrite()
    {
        Config c;
        // Expected refusals by row: 2 empty, 3 leading digit, 4 blank, 5 repeats row 1 (argument
        // "1"), 7 has ";", 8 is 129 characters, and 11 has a leading blank, which is refused, not
        // trimmed. Row 6 shows that letters outside ASCII are accepted here, unlike in database
        // identifiers.
        const QStringList names{"ok", "", "1abc", "a b", "ok", "Grüße", "x;y", QString(129, u'a'), "a.b-c_d", "_", " ok"};
        for (const QString &name : names)
            c.variables << var("Byte", int(c.variables.size()), name);
        const NodeSetExport::Result r = NodeSetExport::exportNodeSet(c.rows().variables, "urn:x");
        QCOMPARE(described(r.refused), (QStringList{"variable 2 3625", "variable 3 3625", "variable 4 3625", "variable 5 3626 1",
                                                    "variable 7 3625", "variable 8 3625", "variable 11 3625"}));
        pugi::xml_document doc;
        QVERIFY(doc.load_buffer(r.text.constData(), size_t(r.text.size())));
        QStringList written;
        for (pugi::xml_node v : doc.document_element().children("UAVariable"))
            written << textOf(child(v, "DisplayName"));
        QCOMPARE(written, (QStringList{"ok", "Grüße", "a.b-c_d", "_"}));
        // Only the written variables are counted, not the refused ones.
        QCOMPARE(r.variables, 4);
    }

    void namesTheNamespaceAfterTheConfiguration()
    {
        // The configuration name is percent-encoded into the URI, so a blank becomes %20 while an
        // underscore stays as it is.
        QCOMPARE(NodeSetExport::defaultNamespaceUri("Plant A"), QStringLiteral("urn:gwx4410:Plant%20A"));
        QCOMPARE(NodeSetExport::defaultNamespaceUri("Linea_1"), QStringLiteral("urn:gwx4410:Linea_1"));
    }
};

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
