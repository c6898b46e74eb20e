// The three table files without a window: loading with its defaults, the type
// rule, the checks with their messages, the saved bytes, and bad input.

#include "compiler/ImageCompiler.h"
#include "model/CanFrames.h"
#include "model/ConfigurationCheck.h"
#include "model/ConfigurationFile.h"
#include "model/OpcUaVariables.h"
#include "language/LanguageTable.h"
#include "TableRows.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Loads `xml` from a file, as the windows and the check do.
TableLoad parse(const QByteArray &xml, const TableFormat &format, RuleTable &table)
{
    // The directory is removed when it goes out of scope, which is only after the load below has
    // returned, so the file is always read while it still exists. Loading goes through a real path
    // rather than from bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath("table.xml");
    // qFatal ends the whole run, since no case can say anything if its input file was never
    // written.
    if (!writeFile(path, xml))
        qFatal("cannot write %s", qPrintable(path));
    // Compares addresses, not contents: this relies on OpcUa::format() handing back the same
    // object on every call. The OPC UA loader takes no format argument; every other format goes
    // through the generic loadTable.
    if (&format == &OpcUa::format())
        return loadOpcUaVariables(path, table);
    return loadTable(path, format, table);
}

// Any name other than "send" gives the receive frames. formatNamed catches "opcua" before it gets
// here.
const FrameTable &frameKind(const QString &name)
{
    return name == u"send" ? sendFrames() : receiveFrames();
}

// An unrecognised name falls through frameKind and silently means the receive table.
const TableFormat &formatNamed(const QString &name)
{
    return name == u"opcua" ? OpcUa::format() : frameKind(name).format;
}

// Rows of an untouched table: an enabled checkbox "Y" followed by empty cells, 14 cells in all for
// receive and 17 for send. They match what receiveRule and sendRule build.
const QStringList EmptyReceive = QStringList{"Y"} + QStringList(13, QString());
const QStringList EmptySend = QStringList{"Y"} + QStringList(16, QString());

// A fixed-size receive rule: cells 1..14 from the interesting ones.
QStringList receiveRule(const QString &cobId, const QString &type, const QString &dim, const QString &timeOut,
                        const QStringList &bytes = {}, const QString &enable = "Y")
{
    // Cell order is enable, CobID, type, dim, timeout, then Byte1..Byte8 and an empty last cell: 5
    // + 8 + 1 = 14. bytes.value(k) yields an empty string past the end of the list, so {"10",
    // "11"} leaves Byte3..Byte8 blank.
    QStringList cells{enable, cobId, type, dim, timeOut};
    for (int k = 0; k < 8; ++k)
        cells << bytes.value(k);
    cells << QString();
    return cells;
}

// Like receiveRule, but the fixed cells "Y" and "N" follow dim, and OnTimer and Time replace the
// timeout: 8 + 8 + 1 = 17 cells.
QStringList sendRule(const QString &cobId, const QString &type, const QString &dim, const QString &onTimer,
                     const QString &time, const QStringList &bytes = {}, const QString &enable = "Y")
{
    QStringList cells{enable, cobId, type, dim, "Y", "N", onTimer, time};
    for (int k = 0; k < 8; ++k)
        cells << bytes.value(k);
    cells << QString();
    return cells;
}

} // namespace

// Each slot with a _data partner runs once per newRow, and QFETCH reads that row's columns by
// name. The helpers in the anonymous namespace build the rows and XML the cases share.
class TestTablesCore : public QObject
{
    Q_OBJECT
private slots:
    // Only the first two %d are replaced, in order, with the numbers passed; a third %d is left as
    // written. "%%" collapses to one "%", and every other conversion, including a lone "%", passes
    // through unchanged.
    void fillNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filled");
        QTest::newRow("two numbers") << "Error row %d!! Position Must be Between 0 and %d"
                                     << "Error row 7!! Position Must be Between 0 and 2000";
        QTest::newRow("none") << "no number" << "no number";
        QTest::newRow("a third %d stays") << "%d %d %d" << "7 2000 %d";
        QTest::newRow("other conversions stay") << "%s %x %n %" << "%s %x %n %";
        QTest::newRow("percent sign") << "100%% row %d" << "100% row 7";
    }

    void fillNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, filled);
        // The leading :: reaches the free function, because inside the class the unqualified name
        // would resolve to this slot.
        QCOMPARE(::fillNumbers(text, {7, 2000}), filled);
    }

    // Load cases of the three files: the rows as the table shows them.
    void load_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("cells");

        // Wrapping pieces, so each OPC UA case only spells out its rows.
        const QByteArray list = "<OPC_UA_Server><OPC_UA_Server_Variables>";
        const QByteArray end = "</OPC_UA_Server_Variables></OPC_UA_Server>";
        // With no attributes at all, Enable defaults to "Y" and the other six cells stay empty.
        // The cells are Enable, Type, Position, Length, Name, ReadWrite and Mnemonic.
        QTest::newRow("opcua: every attribute missing") << "opcua" << list + "<row/>" + end << 1
                                                        << QStringList{"Y", "", "", "", "", "", ""};
        // Row 2 is compared: only the exact "N" unchecks Enable, while row 1's "n" leaves it on.
        QTest::newRow("opcua: only N clears Enable")
            << "opcua" << list + "<row Enable=\"n\"/><row Enable=\"N\"/>" + end << 2
            << QStringList{"N", "", "", "", "", "", ""};
        QTest::newRow("opcua: lower-case n checks Enable")
            << "opcua" << list + "<row Enable=\"n\"/>" + end << 1 << QStringList{"Y", "", "", "", "", "", ""};
        // The file's Length "5" is kept even though Int16 has a fixed length, and Position keeps
        // its leading blank. Loading does not apply the type rule that setVariableLength applies.
        QTest::newRow("opcua: file length and access stand")
            << "opcua" << list + "<row Type=\"Int16\" Length=\"5\" Position=\" 3\" Name=\"a\" Mnemonic=\"m\"/>" + end << 1
            << QStringList{"Y", "Int16", " 3", "5", "a", "", "m"};
        // An unknown Type and a ReadWrite text are loaded as written. Refusing the type is left to
        // checkVariables.
        QTest::newRow("opcua: unknown type as written")
            << "opcua" << list + "<row Type=\"Quaternion\" ReadWrite=\"Read Only\"/>" + end << 1
            << QStringList{"Y", "Quaternion", "", "", "", "Read Only", ""};
        // The root's name is not checked. The loader looks among the root's children for
        // OPC_UA_Server_Variables and steps past <Other/>.
        QTest::newRow("opcua: any root name")
            << "opcua" << QByteArray("<Server><Other/><OPC_UA_Server_Variables><row Type=\"Byte\"/></OPC_UA_Server_Variables></Server>")
            << 1 << QStringList{"Y", "Byte", "", "", "", "", ""};
        // Comments are skipped, and any element name counts as a row. The <x> element therefore
        // becomes row 2, with Type "B".
        QTest::newRow("opcua: comments between rows are no rows")
            << "opcua" << list + "<!--a--><row Type=\"A\"/>\n<!--b--><x Type=\"B\"/>" + end << 2
            << QStringList{"Y", "B", "", "", "", "", ""};
        // A missing TimeOut defaults to "0". Every other cell except Enable stays empty.
        QTest::newRow("receive: defaults")
            << "receive" << QByteArray("<Receive_Frames><row COBID=\"1\"/></Receive_Frames>") << 1
            << QStringList{"Y", "1", "", "", "0", "", "", "", "", "", "", "", "", ""};
        // An attribute that is present but empty overrides the default. Enable becomes "" instead
        // of "Y", and TimeOut "" instead of "0".
        QTest::newRow("receive: present but empty stays empty")
            << "receive" << QByteArray("<Receive_Frames><row Enable=\"\" TimeOut=\"\" CAN_Type=\"x\"/></Receive_Frames>")
            << 1 << QStringList{"", "", "x", "", "", "", "", "", "", "", "", "", "", ""};
        // Neither the root's name nor the row elements' names are checked. Byte8 "None" and the
        // Mnemonic with its blanks are kept exactly.
        QTest::newRow("receive: every child is a row, any root")
            << "receive"
            << QByteArray("<Frames><a COBID=\"1\"/><b COBID=\"2\" Byte8=\"None\" Mnemonic=\" m \"/></Frames>") << 2
            << QStringList{"Y", "2", "", "", "0", "", "", "", "", "", "", "", "None", " m "};
        // Rows the file does not reach keep the empty table's content.
        QTest::newRow("receive: rows past the file are empty")
            << "receive" << QByteArray("<Receive_Frames><row COBID=\"1\"/></Receive_Frames>") << 2 << EmptyReceive;
        // A missing CAN_Type defaults to the 11-bit type string, OnTimer to "N", and the two cells
        // after Dim are always "Y" and "N".
        QTest::newRow("send: defaults")
            << "send" << QByteArray("<Transmit_Frames><row COBID=\"1\"/></Transmit_Frames>") << 1
            << QStringList{"Y", "1", "2.0A (11 bits)", "", "Y", "N", "N", "", "", "", "", "", "", "", "", "", ""};
        // OnTimer exactly "Y" with no Time gives Time "0". The empty CAN_Type attribute stays
        // empty rather than taking the 11-bit default.
        QTest::newRow("send: OnTimer Y gives Time 0")
            << "send" << QByteArray("<Transmit_Frames><row OnTimer=\"Y\" CAN_Type=\"\"/></Transmit_Frames>") << 1
            << QStringList{"Y", "", "", "", "Y", "N", "Y", "0", "", "", "", "", "", "", "", "", ""};
        // The lower-case "y" is kept but does not count as on here, so Time stays empty. CAN_Type
        // is absent, so it gets its default.
        QTest::newRow("send: OnTimer y gives Time empty")
            << "send" << QByteArray("<Transmit_Frames><row OnTimer=\"y\"/></Transmit_Frames>") << 1
            << QStringList{"Y", "", "2.0A (11 bits)", "", "Y", "N", "y", "", "", "", "", "", "", "", "", "", ""};
        // Read past what comes before the root element, as the compiler reads it.
        QTest::newRow("opcua: declaration first")
            << "opcua" << QByteArray("<?xml version=\"1.0\"?><OPC_UA_Server><OPC_UA_Server_Variables><row Type=\"Byte\"/>"
                                     "</OPC_UA_Server_Variables></OPC_UA_Server>")
            << 1 << QStringList{"Y", "Byte", "", "", "", "", ""};
        // The leading comment is read past; the row is the same as in "receive: defaults".
        QTest::newRow("receive: comment first")
            << "receive" << QByteArray("<!--x--><Receive_Frames><row COBID=\"1\"/></Receive_Frames>") << 1
            << QStringList{"Y", "1", "", "", "0", "", "", "", "", "", "", "", "", ""};
        // Every kind of node that may stand before the root element is skipped, including the
        // newlines between them.
        QTest::newRow("send: declaration, processing instruction, doctype and blanks first")
            << "send" << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?style x?>\n<!DOCTYPE T>\n<!--a-->\n"
                                    "<Transmit_Frames><row COBID=\"7\"/></Transmit_Frames>") << 1
            << QStringList{"Y", "7", "2.0A (11 bits)", "", "Y", "N", "N", "", "", "", "", "", "", "", "", "", ""};
        // Time is loaded as text even when it is not a number; the check only judges it when
        // OnTimer is on.
        QTest::newRow("send: Time as written")
            << "send" << QByteArray("<Transmit_Frames><row OnTimer=\"N\" Time=\"abc\"/></Transmit_Frames>") << 1
            << QStringList{"Y", "", "2.0A (11 bits)", "", "Y", "N", "N", "abc", "", "", "", "", "", "", "", "", ""};
    }

    void load()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, xml);
        QFETCH(int, row);
        QFETCH(QStringList, cells);
        const TableFormat &format = formatNamed(table);
        RuleTable t = format.emptyTable();
        const TableLoad result = parse(xml, format, t);
        // QVERIFY2 prints the loader's reason if the load failed, so a broken case says why.
        QVERIFY2(!result.failed(), qPrintable(result.reason()));
        // rowOf gives the row's cells in the order the cases list them.
        QCOMPARE(rowOf(t, row), cells);
    }

    // Files whose rows cannot be found: the table stays empty and the reason says why.
    void loadProblems_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("reason");
        // The OPC UA loader needs the Variables element under the root; rows placed directly under
        // the root are not taken.
        QTest::newRow("opcua: no variables element")
            << "opcua" << QByteArray("<OPC_UA_Server><row Type=\"Byte\"/></OPC_UA_Server>")
            << "the element OPC_UA_Server has no element OPC_UA_Server_Variables";
        QTest::newRow("send: not well-formed") << "send" << QByteArray("<Transmit_Frames><row COBID=\"1\">")
                                               << "line 1";
        // The length 16 is passed explicitly, so the embedded NUL bytes stay in the array; built
        // from the char pointer alone, it would stop at the first NUL.
        QTest::newRow("receive: binary") << "receive" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "line";
    }

    void loadProblems()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, xml);
        QFETCH(QString, reason);
        const TableFormat &format = formatNamed(table);
        RuleTable t = format.emptyTable();
        // Text and a read-only flag are planted before loading. The test can then show that a
        // failed load resets the table rather than leaving a half-filled or stale one.
        t.setText(3, 2, "stale");
        t.setReadOnly(3, 2, true);
        const TableLoad result = parse(xml, format, t);
        QVERIFY(result.failed());
        QVERIFY2(result.reason().contains(reason), qPrintable(result.reason()));
        // Row 1 must equal a fresh empty table's row 1, and the planted cell must be cleared and
        // unlocked again.
        QCOMPARE(rowOf(t, 1), rowOf(format.emptyTable(), 1));
        QCOMPARE(t.text(3, 2), QString());
        QVERIFY(!t.isReadOnly(3, 2));
    }

    void moreRowsThanTheTableHolds_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("fileRows");
        // The counts sit on both sides of each table's capacity. The expected drop is computed as
        // max(0, fileRows - format.rows), so the same assertions hold either way.
        QTest::newRow("opcua 251") << "opcua" << 251;
        QTest::newRow("receive 600") << "receive" << 600;
        QTest::newRow("send 100000") << "send" << 100000;
        QTest::newRow("receive exactly 512") << "receive" << 512;
    }

    void moreRowsThanTheTableHolds()
    {
        QFETCH(QString, table);
        QFETCH(int, fileRows);
        const TableFormat &format = formatNamed(table);
        const bool opcUa = table == u"opcua";
        QByteArray xml = opcUa ? "<OPC_UA_Server><OPC_UA_Server_Variables>" : "<Frames>";
        for (int i = 1; i <= fileRows; ++i)
            xml += (opcUa ? "<row Type=\"Byte\" Name=\"" : "<row COBID=\"") + QByteArray::number(i) + "\"/>";
        xml += opcUa ? "</OPC_UA_Server_Variables></OPC_UA_Server>" : "</Frames>";
        RuleTable t = format.emptyTable();
        const TableLoad result = parse(xml, format, t);
        QVERIFY(!result.failed());
        // fileRows counts every row in the file, including those the table had no room for.
        QCOMPARE(result.fileRows, fileRows);
        QCOMPARE(result.droppedRows(format), qMax(0, fileRows - format.rows));
        const int last = format.rows;
        // The last table row holds the number format.rows. The file's rows are therefore kept in
        // order from the first, and the excess is cut from the end; with 600 receive rows, rows 1
        // to format.rows survive.
        QCOMPARE(t.text(last, opcUa ? int(OpcUa::Name) : int(Can::CobId)), QString::number(last));
        // After the overflow every table row holds a key, so a save writes all format.rows rows.
        QCOMPARE(savedRowCount(t, format), format.rows);
    }

    void typeRule_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("locked");
        // Eleven fixed-size types, each with its byte length. The String and ByteString rows below
        // make 13, the size the test requires of typeNames().
        const QList<std::pair<const char *, int>> fixed{{"Boolean", 1}, {"Signed Byte", 1}, {"Byte", 1},
                                                        {"Int16", 2},   {"UInt16", 2},      {"Int32", 4},
                                                        {"UInt32", 4},  {"Int64", 8},       {"UInt64", 8},
                                                        {"Float", 4},   {"Double", 8}};
        for (const auto &[name, length] : fixed)
            QTest::newRow(name) << name << QString::number(length) << true;
        // For String and ByteString, the typed "32" is replaced with "10" and the cell is unlocked
        // so the length can be edited.
        QTest::newRow("String") << "String" << "10" << false;
        QTest::newRow("ByteString") << "ByteString" << "10" << false;
        // A name not in the list, here a lower-case "float", and an empty type both leave the
        // length "32" and its lock exactly as they were.
        QTest::newRow("unknown: untouched") << "float" << "32" << true;
        QTest::newRow("empty: untouched") << "" << "32" << true;
    }

    void typeRule()
    {
        QFETCH(QString, type);
        QFETCH(QString, length);
        QFETCH(bool, locked);
        // Thirteen names: the eleven fixed types plus String and ByteString.
        QCOMPARE(OpcUa::typeNames().size(), 13);
        RuleTable t = OpcUa::format().emptyTable();
        // A typed length on a locked cell, as a paste leaves it.
        t.setText(4, OpcUa::Length, "32");
        t.setReadOnly(4, OpcUa::Length, true);
        t.setText(4, OpcUa::Type, type);
        setVariableLength(t, 4);
        QCOMPARE(t.text(4, OpcUa::Length), length);
        QCOMPARE(t.isReadOnly(4, OpcUa::Length), locked);
        // setVariableLength also fills an empty ReadWrite with "Read/Write", whatever the type.
        QCOMPARE(t.text(4, OpcUa::ReadWrite), QStringLiteral("Read/Write"));
        // A ReadWrite that is already set survives the second call; only an empty cell gets the
        // default.
        t.setText(4, OpcUa::ReadWrite, "Read Only");
        setVariableLength(t, 4);
        QCOMPARE(t.text(4, OpcUa::ReadWrite), QStringLiteral("Read Only"));
    }

    void opcUaCheck_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message"); // empty when the check passes
        const QString type = "Double";
        // Only Enable, Type and Position are given, so Length is empty. As a non-number it counts
        // as 1, and 1999 + 1 stays within 2000; Double's own 8 would not.
        QTest::newRow("1999 with Double passes") << QList<QStringList>{{"Y", type, "1999"}} << QString();
        // Positions accept a "$" hex prefix: $7CF is 1999, the highest position accepted.
        QTest::newRow("0 and hex pass") << QList<QStringList>{{"Y", "Byte", "0"}, {"Y", "Byte", "$7CF"}} << QString();
        // The accepted range ends at 1999, so 2000 is refused along with -1, an empty position and
        // any trailing blank.
        QTest::newRow("2000 refused") << QList<QStringList>{{"Y", "Byte", "2000"}}
                                      << "Error row 1!! Position Must be Between 0 and 2000";
        QTest::newRow("-1 refused") << QList<QStringList>{{"Y", "Byte", "-1"}}
                                    << "Error row 1!! Position Must be Between 0 and 2000";
        QTest::newRow("empty position refused") << QList<QStringList>{{"Y", "Byte", ""}}
                                                << "Error row 1!! Position Must be Between 0 and 2000";
        // Position is not trimmed before parsing, so "1 " is not a number.
        QTest::newRow("trailing blank refused") << QList<QStringList>{{"Y", "Byte", "1 "}}
                                                << "Error row 1!! Position Must be Between 0 and 2000";
        // A disabled row is skipped entirely, however bad its cells.
        QTest::newRow("disabled abc passes") << QList<QStringList>{{"N", "Byte", "abc"}} << QString();
        // A Type made only of blanks counts as no variable: the row is skipped, not checked.
        QTest::newRow("blank type skipped") << QList<QStringList>{{"Y", "  ", "abc"}} << QString();
        // Unlike the frame walk, empty rows do not end the check. Row 5, after two gaps, is still
        // reached and its "x" refused.
        QTest::newRow("row after a gap is checked")
            << QList<QStringList>{{"Y", "Byte", "1"}, {"Y", "", ""}, {"Y", "Byte", "5"}, {"Y", "", ""},
                                  {"Y", "Byte", "x"}}
            << "Error row 5!! Position Must be Between 0 and 2000";
        // Rows are checked in order, and the first failing row is the only one reported.
        QTest::newRow("first failure wins") << QList<QStringList>{{"Y", "Byte", "3000"}, {"Y", "Byte", "-4"}}
                                            << "Error row 1!! Position Must be Between 0 and 2000";
        // Duplicate names and positions are not a failure.
        QTest::newRow("same name and position pass")
            << QList<QStringList>{{"Y", "Byte", "5", "1", "x"}, {"Y", "Byte", "5", "1", "x"}} << QString();
        // Position + Length against the end of the array, the Length as the compiler writes it.
        const QString pastEnd = "Error row %1!! Position + Length must not exceed 2000";
        // The rule is Position + Length ≤ 2000, with Length taken as written: 1992 + 8 = 2000
        // passes, 1993 + 8 = 2001 fails. Row 2 fails, so the row number comes from the failing
        // row.
        QTest::newRow("Double ending at 1999 passes") << QList<QStringList>{{"Y", type, "1992", "8"}} << QString();
        QTest::newRow("Double ending at 2000 refused")
            << QList<QStringList>{{"Y", "Byte", "0", "1"}, {"Y", type, "1993", "8"}} << pastEnd.arg(2);
        QTest::newRow("String of 10 at 1991 refused") << QList<QStringList>{{"Y", "String", "1991", "10"}}
                                                      << pastEnd.arg(1);
        // "0x10" is read as hex 16, and 1985 + 16 = 2001 is refused.
        QTest::newRow("hex length counts") << QList<QStringList>{{"Y", "String", "1985", "0x10"}} << pastEnd.arg(1);
        QTest::newRow("length not a number is 1") << QList<QStringList>{{"Y", "String", "1999", "ten"}} << QString();
        // A Length of 0 adds nothing, so 1999 + 0 passes.
        QTest::newRow("length 0 at 1999 passes") << QList<QStringList>{{"Y", "String", "1999", "0"}} << QString();
        QTest::newRow("disabled past the end passes") << QList<QStringList>{{"N", type, "1999", "8"}} << QString();
        // 2000 fails the range test before the sum 2008 is ever looked at.
        QTest::newRow("position range is checked first") << QList<QStringList>{{"Y", type, "2000", "8"}}
                                                         << "Error row 1!! Position Must be Between 0 and 2000";
        // A Type outside the list would be published as Boolean: the exact entry only.
        const QString notInList = "Error row %1!! Type must be an entry of the list";
        QTest::newRow("type not in list") << QList<QStringList>{{"Y", "Byte", "0"}, {"Y", "Bytee", "1"}} << notInList.arg(2);
        // Matching is exact: a different case or a trailing blank is refused, unlike the
        // blank-only type, which is skipped.
        QTest::newRow("type of other case") << QList<QStringList>{{"Y", "float", "0"}} << notInList.arg(1);
        QTest::newRow("type with a blank") << QList<QStringList>{{"Y", "Float ", "0"}} << notInList.arg(1);
        // The type test comes first in a row, so 5000 is never judged.
        QTest::newRow("type checked before position") << QList<QStringList>{{"Y", "Quaternion", "5000"}} << notInList.arg(1);
        QTest::newRow("type not in list, disabled, passes") << QList<QStringList>{{"N", "Bytee", "0"}} << QString();
    }

    void opcUaCheck()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        RuleTable t = OpcUa::format().emptyTable();
        for (int i = 0; i < rows.size(); ++i)
            setRow(t, i + 1, rows[i]);
        // checkVariables gives the first failure or nothing; opcUaCheckMessage renders it in
        // English so the text can be compared whole.
        const auto failed = checkVariables(t);
        QCOMPARE(failed ? opcUaCheckMessage(*failed, english()) : QString(), message);
    }

    void frameCheck_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("text"); // the index of the message's own text; 0: not looked at
        using Rows = QList<QStringList>;
        const QString a = "2.0A (11 bits)";
        const QString b = "2.0B (29 bits)";
        // receive
        QTest::newRow("r: $7FF 11-bit passes") << "receive" << Rows{receiveRule("$7FF", a, "1", "0")} << QString() << 0;
        QTest::newRow("r: 2048 11-bit") << "receive" << Rows{receiveRule("2048", a, "1", "0")}
                                        << "Error row 1!! CobID must be between 0 and 2047" << 0;
        // The Type cell is trimmed before matching, so the blanks around the 11-bit name change
        // nothing.
        QTest::newRow("r: type trimmed") << "receive" << Rows{receiveRule("2048", " " + a + " ", "1", "0")}
                                         << "Error row 1!! CobID must be between 0 and 2047" << 0;
        // 0x20000000 is one past 0x1FFFFFFF, the largest 29-bit identifier. The first two rows
        // pass, so row 3 is reported.
        QTest::newRow("r: 0x20000000 29-bit in row 3")
            << "receive"
            << Rows{receiveRule("1", a, "1", "0"), receiveRule("2", b, "1", "0"), receiveRule("0x20000000", b, "1", "0")}
            << "Error row 3!! CobID must be between 0x00000000 and 0x1FFFFFFF" << 0;
        // A rule that is not 2.0B is compiled with an 11-bit identifier, whatever its Type says.
        const QString untyped = "!! CobID above 2047 needs the Type 2.0B (29 bits): without it the frame is sent "
                                "with an 11-bit identifier";
        // An empty Type is judged as 11-bit. A CobID above 2047 that would fit in 29 bits gets its
        // own explaining message; one beyond 29 bits, or not a number, gets the plain 11-bit range
        // message.
        QTest::newRow("r: empty type, 2047 passes") << "receive" << Rows{receiveRule("2047", "", "1", "0")} << QString() << 0;
        QTest::newRow("r: empty type, 2048") << "receive" << Rows{receiveRule("1", a, "1", "0"), receiveRule("2048", "", "1", "0")}
                                             << "Error row 2" + untyped << 0;
        QTest::newRow("r: empty type, 0x1FFFFFFF") << "receive" << Rows{receiveRule("0x1FFFFFFF", "", "1", "0")}
                                                   << "Error row 1" + untyped << 0;
        // "2.0C" is neither empty nor in the list. Its message also carries text index 3803, which
        // frameCheck compares.
        QTest::newRow("r: unknown type, 0x800") << "receive" << Rows{receiveRule("0x800", "2.0C", "1", "0")}
                                                << "Error row 1!! CAN Type must be empty or an entry of the list" << 3803;
        QTest::newRow("r: empty type, beyond 29 bits") << "receive" << Rows{receiveRule("0x20000000", "", "1", "0")}
                                                       << "Error row 1!! CobID must be between 0 and 2047" << 0;
        QTest::newRow("r: empty type, not a number") << "receive" << Rows{receiveRule("abc", "", "1", "0")}
                                                     << "Error row 1!! CobID must be between 0 and 2047" << 0;
        // A disabled rule skips even the untyped-identifier check.
        QTest::newRow("r: empty type, disabled") << "receive" << Rows{receiveRule("0x18FF0002", "", "1", "0", {}, "N")}
                                                 << QString() << 0;
        QTest::newRow("s: empty type, 0x18FF0002") << "send" << Rows{sendRule("0x18FF0002", "", "1", "N", "")}
                                                   << "Error row 1" + untyped << 0;
        // The leading blank before the 29-bit name is trimmed, so 0x18FF0002 is accepted as
        // 29-bit.
        QTest::newRow("s: 2.0B, 0x18FF0002 passes") << "send" << Rows{sendRule("0x18FF0002", " " + b, "1", "N", "")}
                                                    << QString() << 0;
        // Unlike the Type, the CobID is not trimmed: "5 " is not a number.
        QTest::newRow("r: trailing blank CobID") << "receive" << Rows{receiveRule("5 ", a, "1", "0")}
                                                 << "Error row 1!! CobID must be between 0 and 2047" << 0;
        QTest::newRow("r: dim 0") << "receive" << Rows{receiveRule("1", a, "0", "0")}
                                  << "Error row 1!! Dimension must be between 1 and 8" << 0;
        QTest::newRow("r: dim 9") << "receive" << Rows{receiveRule("1", a, "9", "0")}
                                  << "Error row 1!! Dimension must be between 1 and 8" << 0;
        QTest::newRow("r: timeout 100000001") << "receive" << Rows{receiveRule("1", a, "8", "100000001")}
                                              << "Error row 1!! TimeOut must be between 0 and 100000000 milliseconds" << 0;
        // An empty TimeOut is refused, although a file without the attribute loads it as "0".
        QTest::newRow("r: timeout empty") << "receive" << Rows{receiveRule("1", a, "8", "")}
                                          << "Error row 1!! TimeOut must be between 0 and 100000000 milliseconds" << 0;
        // Bytes may be "None" (blanks around it allowed), blank, or a number up to 1999. TimeOut's
        // bound of 100000000 is inclusive.
        QTest::newRow("r: bytes None, blank, 1999 pass")
            << "receive" << Rows{receiveRule("1", a, "4", "100000000", {"None", " ", "1999", " None "})} << QString() << 0;
        // Only the first Dim bytes are checked: with Dim 2, Byte3's 5000 is ignored.
        QTest::newRow("r: byte3 5000 beyond dim 2 passes")
            << "receive" << Rows{receiveRule("1", a, "2", "0", {"0", "1", "5000"})} << QString() << 0;
        QTest::newRow("r: byte 2000") << "receive" << Rows{receiveRule("1", a, "2", "0", {"0", "2000"})}
                                      << "Error row 1!! Byte2 must be between 0 and 1999 or None" << 0;
        // "None" is case-sensitive, so "none" is refused.
        QTest::newRow("r: none lower case") << "receive" << Rows{receiveRule("1", a, "8", "0", {"", "", "", "", "", "", "", "none"})}
                                            << "Error row 1!! Byte8 must be between 0 and 1999 or None" << 0;
        // Each row is checked in a fixed order: Type, CobID, Dimension, timing, then the bytes.
        // These cases fill every later field with "x" to show that the earlier field is reported.
        QTest::newRow("r: order CobID before dim")
            << "receive" << Rows{receiveRule("x", a, "x", "x", {"x"})} << "Error row 1!! CobID must be between 0 and 2047" << 0;
        QTest::newRow("r: order dim before timeout")
            << "receive" << Rows{receiveRule("1", a, "x", "x", {"x"})} << "Error row 1!! Dimension must be between 1 and 8" << 0;
        QTest::newRow("r: order timeout before bytes")
            << "receive" << Rows{receiveRule("1", a, "1", "x", {"x"})}
            << "Error row 1!! TimeOut must be between 0 and 100000000 milliseconds" << 0;
        // Enable "N" and an empty Enable both skip the row.
        QTest::newRow("r: disabled nonsense passes")
            << "receive" << Rows{receiveRule("zz", "q", "x", "x", {"x"}, "N"), receiveRule("zz", a, "x", "x", {}, "")}
            << QString() << 0;
        // Enable is trimmed and compared without case, so " y " is enabled and its "zz" refused.
        // OPC UA loading treats case differently.
        QTest::newRow("r: enable y lower case is checked")
            << "receive" << Rows{receiveRule("zz", a, "1", "0", {}, " y ")} << "Error row 1!! CobID must be between 0 and 2047" << 0;
        // The walk stops at the first row whose CobID is blank. Row 2's bad Dim and row 3's bad
        // CobID are never reached.
        QTest::newRow("r: walk ends at first empty CobID")
            << "receive" << Rows{receiveRule("1", a, "1", "0"), receiveRule(" ", a, "x", "0"), receiveRule("x", a, "1", "0")}
            << QString() << 0;
        // A Type outside the list would be compiled as 11-bit whatever it says.
        const QString notInList = "!! CAN Type must be empty or an entry of the list";
        // Type matching is case-sensitive after trimming, so "2.0b" is refused.
        QTest::newRow("r: type of other case") << "receive" << Rows{receiveRule("1", a, "1", "0"), receiveRule("1", "2.0b (29 bits)", "1", "0")}
                                               << "Error row 2" + notInList << 3803;
        // The type is the first thing checked in a row, so the "x" CobID is not reported.
        QTest::newRow("r: type checked before CobID") << "receive" << Rows{receiveRule("x", "11 bit", "x", "x")}
                                                      << "Error row 1" + notInList << 3803;
        QTest::newRow("r: blank type passes") << "receive" << Rows{receiveRule("1", "  ", "1", "0")} << QString() << 0;
        QTest::newRow("s: type not in list") << "send" << Rows{sendRule("1", "Extended", "1", "N", "")}
                                             << "Error row 1" + notInList << 3803;
        QTest::newRow("s: type not in list, disabled, passes")
            << "send" << Rows{sendRule("1", "Extended", "1", "N", "", {}, "N")} << QString() << 0;
        // send
        QTest::newRow("s: 2048 11-bit") << "send" << Rows{sendRule("2048", a, "1", "N", "")}
                                        << "Error row 1!! CobID must be between 0 and 2047" << 0;
        QTest::newRow("s: 29-bit") << "send" << Rows{sendRule("-1", b, "1", "N", "")}
                                   << "Error row 1!! CobID must be between 0x00000000 and 0x1FFFFFFF" << 0;
        QTest::newRow("s: dim") << "send" << Rows{sendRule("1", a, "", "N", "")}
                                << "Error row 1!! Dimension must be between 1 and 8" << 0;
        // Time is judged only when OnTimer is on, so "abc" passes with "N".
        QTest::newRow("s: OnTimer N, Time abc passes") << "send" << Rows{sendRule("1", a, "1", "N", "abc")} << QString() << 0;
        QTest::newRow("s: OnTimer Y, Time abc") << "send" << Rows{sendRule("1", a, "1", "Y", "abc")}
                                                << "Error row 1!! Time must be between 0 and 100000000 milliseconds" << 0;
        // OnTimer is trimmed and compared without case, so " y" turns the Time check on, and
        // 100000001 is one past the bound.
        QTest::newRow("s: OnTimer y trimmed, Time 100000001") << "send" << Rows{sendRule("1", a, "1", " y", "100000001")}
                                                             << "Error row 1!! Time must be between 0 and 100000000 milliseconds" << 0;
        QTest::newRow("s: OnTimer Y, Time 0 passes") << "send" << Rows{sendRule("1", a, "1", "Y", "0")} << QString() << 0;
        QTest::newRow("s: dim 3, byte4 5000 passes")
            << "send" << Rows{sendRule("1", a, "3", "N", "", {"1", "2", "3", "5000"})} << QString() << 0;
        QTest::newRow("s: byte3 5000 in row 2")
            << "send" << Rows{sendRule("1", a, "1", "N", ""), sendRule("1", a, "3", "N", "", {"1", "2", "5000"})}
            << "Error row 2!! Byte3 must be between 0 and 1999 or None" << 0;
        QTest::newRow("s: byte1") << "send" << Rows{sendRule("1", a, "1", "N", "", {"-1"})}
                                  << "Error row 1!! Byte1 must be between 0 and 1999 or None" << 0;
        // Time comes before the bytes: the empty Time is reported, not Byte1's "x".
        QTest::newRow("s: order time before bytes") << "send" << Rows{sendRule("1", a, "1", "Y", "", {"x"})}
                                                    << "Error row 1!! Time must be between 0 and 100000000 milliseconds" << 0;
        // Every byte's own message, in both tables: a wrong index in the hand-written
        // lists would still read well in English.
        const QStringList eight(8, QStringLiteral("None"));
        const int receiveTexts[] = {1949, 1951, 1952, 1953, 1954, 1955, 1956, 1957};
        const int sendTexts[] = {2052, 2054, 2055, 2056, 2057, 2058, 2059, 2060};
        // Each pass sets one byte to 2000 and leaves the rest "None" with Dim 8, so exactly that
        // byte fails. Each pass adds one receive row and one send row, 16 rows in all.
        for (int k = 0; k < 8; ++k) {
            QStringList bytes = eight;
            bytes[k] = QStringLiteral("2000");
            const QString message = QStringLiteral("Error row 1!! Byte%1 must be between 0 and 1999 or None").arg(k + 1);
            QTest::addRow("r: Byte%d 2000", k + 1) << "receive" << Rows{receiveRule("1", a, "8", "0", bytes)} << message
                                                  << receiveTexts[k];
            QTest::addRow("s: Byte%d 2000", k + 1) << "send" << Rows{sendRule("1", a, "8", "N", "", bytes)} << message
                                                  << sendTexts[k];
        }
    }

    void frameCheck()
    {
        QFETCH(QString, table);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        const FrameTable &kind = frameKind(table);
        RuleTable t = kind.format.emptyTable();
        for (int i = 0; i < rows.size(); ++i)
            setRow(t, i + 1, rows[i]);
        const auto failed = checkFrames(t, kind);
        QCOMPARE(failed ? frameCheckMessage(*failed, kind, english()) : QString(), message);
        QFETCH(int, text);
        // Only cases that expect a message give a nonzero index, so failed is present whenever it
        // is dereferenced here.
        if (text)
            QCOMPARE(failed->text, text);
    }

    // Saved bytes: a table with a gap, compared with a fixture, then loaded and saved again.
    void savedFiles_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("opcua") << "opcua" << "OPC_UA_Server.xml";
        QTest::newRow("receive") << "receive" << "CAN_Rec_Frames.xml";
        QTest::newRow("send") << "send" << "CAN_Send_Frames.xml";
    }

    void savedFiles()
    {
        QFETCH(QString, table);
        QFETCH(QString, fixtureName);
        const TableFormat &format = formatNamed(table);
        RuleTable t = format.emptyTable();
        if (table == u"opcua") {
            // Markup characters in the Mnemonic make the saved bytes show the writer's escaping.
            setRow(t, 1, {"Y", "Float", "10", "4", "Temperature", "Read/Write", "Boiler <1> & \"A\" 'b'"});
            setRow(t, 2, {"N", "String", "abc", "32", "", "Read Only", ""});
            // Position keeps its leading blank and Mnemonic its blanks. The fixture shows how such
            // cells are written.
            setRow(t, 3, {"Y", "Int16", " 1995", "5", "Level", "", "  "});
            // A blank Type ends the saved rows at row 4, so rows 4 and 5 do not appear in the
            // fixture.
            setRow(t, 4, {"Y", " ", "1", "1", "after a blank type", "", ""});
            setRow(t, 5, {"Y", "Byte", "1", "1", "not saved", "", ""});
        } else if (table == u"receive") {
            setRow(t, 1, receiveRule("0x181", "2.0A (11 bits)", "4", "0", {"10", "11", "12", "13", "None"}));
            setRow(t, 2, receiveRule(" $1FFFFFFF", "2.0B (29 bits)", "8", "250", {"None"}, "N"));
            // The Mnemonic is set after setRow, because receiveRule leaves the last cell empty.
            t.setText(2, Can::Receive::Mnemonic, "<&\"'>");
            // Row 3 is empty, so this rule lies past the gap and is left out of the save.
            setRow(t, 4, receiveRule("7", "", "1", "0"));
        } else {
            setRow(t, 1, sendRule("0x201", "2.0A (11 bits)", "2", "Y", "100", {"20", "21"}));
            setRow(t, 2, sendRule("0x10000000", "2.0B (29 bits)", "1", "N", "", {"None"}, "N"));
            // OnCMD is set to "Y" after the row is built, so the fixture shows a value other than
            // sendRule's fixed one.
            t.setText(2, Can::Send::OnCMD, "Y");
            t.setText(2, Can::Send::Mnemonic, "send <&>");
            // The blank CobID in row 3 ends the save, and row 4 is dropped.
            setRow(t, 3, QStringList{"Y", "  "});
            setRow(t, 4, sendRule("9", "", "1", "N", ""));
        }
        const QByteArray saved = tableDocument(t, format);
        // The output is compared byte for byte, so any change in attribute order, escaping or
        // whitespace shows up here.
        QCOMPARE(saved, readFixture("tables/" + fixtureName));

        RuleTable again = format.emptyTable();
        // Loading the saved bytes and saving again must give the same bytes. Only what the first
        // save wrote needs to survive, since rows left out of it are gone from both.
        const TableLoad loaded = parse(saved, format, again);
        QVERIFY(!loaded.failed());
        QCOMPARE(tableDocument(again, format), saved);
    }

    void emptyTables()
    {
        // An empty table still writes its root element (for OPC UA, with the empty Variables
        // element inside) followed by a trailing comment after the root.
        QCOMPARE(tableDocument(OpcUa::format().emptyTable(), OpcUa::format()),
                 QByteArray("<OPC_UA_Server><OPC_UA_Server_Variables/></OPC_UA_Server><!--SW_VERSION = 1.001-->"));
        QCOMPARE(tableDocument(receiveFrames().format.emptyTable(), receiveFrames().format),
                 QByteArray("<Receive_Frames/><!--SW_VERSION = 1.001-->"));
        QCOMPARE(tableDocument(sendFrames().format.emptyTable(), sendFrames().format),
                 QByteArray("<Transmit_Frames/><!--SW_VERSION = 1.001-->"));
    }

    // Whatever a cell holds comes back unchanged, and the file stays well-formed.
    void anyTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("10000 characters") << QString(10000, u'x');
        QString controls;
        // Every code point from U+0001 to U+001F, including tab, line feed and carriage return,
        // which XML writers must escape to keep them.
        for (char16_t c = 1; c < 32; ++c)
            controls += QChar(c);
        QTest::newRow("control characters") << controls;
        QTest::newRow("above U+FFFF") << QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x90\x8D\x88");
        QTest::newRow("markup") << "<&\"'>]]><!-- -->";
        QTest::newRow("blanks only") << "   ";
        // 1 << 20 is 1048576 characters.
        QTest::newRow("1 MB") << QString(1 << 20, u'm');
    }

    void anyTextRoundTrips()
    {
        QFETCH(QString, text);
        // Each const char* in the list becomes a QString, so formatNamed and the string
        // concatenation below take it directly.
        for (const QString name : {"opcua", "receive", "send"}) {
            const TableFormat &format = formatNamed(name);
            RuleTable t = format.emptyTable();
            // Checkbox cells hold only a checked state, so they are left at their defaults; every
            // text cell of row 1 gets the same text.
            for (int column = 1; column < t.columnCount(); ++column)
                if (!t.isCheckboxCell(1, column))
                    t.setText(1, column, "k" + text); // the key column must not be blank
            const QByteArray saved = tableDocument(t, format);
            RuleTable back = format.emptyTable();
            const TableLoad loaded = parse(saved, format, back);
            QVERIFY2(!loaded.failed(), qPrintable(name + ": " + loaded.reason()));
            // The whole of row 1 is compared, checkboxes included, so nothing may be lost or
            // changed on the way through the file.
            QCOMPARE(rowOf(back, 1), rowOf(t, 1));
        }
    }

    void cfxtoolCheckLines()
    {
        QTemporaryDir dir;
        // A minimal valid ParGen, so it contributes no line and the three table lines stand alone.
        QVERIFY(writeFile(dir.filePath("ParGen.xml"), "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>"));
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"),
                          "<OPC_UA_Server><OPC_UA_Server_Variables><row Type=\"Byte\" Position=\"1\"/>"
                          "<row Type=\"Byte\" Position=\"2000\"/></OPC_UA_Server_Variables></OPC_UA_Server>"));
        QVERIFY(writeFile(dir.filePath("CAN_Rec_Frames.xml"), "<Receive_Frames><row COBID=\"1\" Dim=\"9\"/></Receive_Frames>"));
        // Row 1 passes; row 2's Byte3 5000 lies within Dim 3 and is refused.
        QVERIFY(writeFile(dir.filePath("CAN_Send_Frames.xml"),
                          "<Transmit_Frames><row COBID=\"1\" Dim=\"3\"/><row COBID=\"2\" Dim=\"3\" Byte3=\"5000\"/></Transmit_Frames>"));
        // One line per failing file, prefixed with the file's name, in the order OPC UA, receive,
        // send.
        QCOMPARE(checkConfigurationFolder(dir.path(), english()),
                 (QStringList{"OPC_UA_Server.xml: Error row 2!! Position Must be Between 0 and 2000",
                              "CAN_Rec_Frames.xml: Error row 1!! Dimension must be between 1 and 8",
                              "CAN_Send_Frames.xml: Error row 2!! Byte3 must be between 0 and 1999 or None"}));

        // The second pass covers a missing Variables element, a receive file that is never closed,
        // and a send file that is not there. The missing file gives no line at all, hence two
        // lines.
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"), "<OPC_UA_Server/>"));
        QVERIFY(writeFile(dir.filePath("CAN_Rec_Frames.xml"), "<Receive_Frames><row COBID=\"1\" Dim=\"1\"/>"));
        QFile::remove(dir.filePath("CAN_Send_Frames.xml"));
        const QStringList lines = checkConfigurationFolder(dir.path(), english());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("OPC_UA_Server.xml: the element OPC_UA_Server has no element OPC_UA_Server_Variables"));
        QVERIFY2(lines[1].startsWith("CAN_Rec_Frames.xml: ") && lines[1].contains("line 1"), qPrintable(lines[1]));
    }

    // The gate before an update: the first failing file only; a declaration or
    // comment before the root is read past, as the compiler reads it.
    void configurationGate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("failure");
        const QByteArray parGen = "<Par_Gen><CAN_BAUDRATE>6</CAN_BAUDRATE><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>";
        // A ParGen with CAN_BAUDRATE and NTP_Poll_Time that passes; the cases below vary one thing
        // each.
        QTest::newRow("all pass") << "ParGen.xml" << parGen << QString();
        QTest::newRow("ParGen declaration first") << "ParGen.xml" << "<?xml version=\"1.0\"?>" + parGen << QString();
        QTest::newRow("ParGen comment first") << "ParGen.xml" << "<!--x-->" + parGen << QString();
        // Only the prefix is fixed for a parse failure, because the parser's message follows it.
        QTest::newRow("ParGen not XML") << "ParGen.xml" << QByteArray("<Par_Gen>") << "ParGen.xml: ";
        // 10000 is refused by the stated rule, even though it lies inside 0..65535.
        QTest::newRow("ParGen check") << "ParGen.xml" << QByteArray("<Par_Gen><OPC_UA_Server_Port>10000</OPC_UA_Server_Port></Par_Gen>")
                                      << "ParGen.xml: Error OPC UA Server!! Port must be between 0 and 65535, and different from 10000";
        QTest::newRow("receive declaration first")
            << "CAN_Rec_Frames.xml" << QByteArray("<?xml version=\"1.0\"?><Receive_Frames/>") << QString();
        QTest::newRow("send untyped 29-bit")
            << "CAN_Send_Frames.xml" << QByteArray("<Transmit_Frames><row COBID=\"0x18FF0002\" CAN_Type=\"\" Dim=\"1\"/></Transmit_Frames>")
            << "CAN_Send_Frames.xml: Error row 1!! CobID above 2047 needs the Type 2.0B (29 bits): without it the frame is sent with an 11-bit identifier";
    }

    void configurationGate()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("ParGen.xml"), "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>"));
        // A later file fails too: only the first failure is given.
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"), failure.isEmpty() || file != u"ParGen.xml"
                                                                 ? QByteArray("<OPC_UA_Server><OPC_UA_Server_Variables/></OPC_UA_Server>")
                                                                 : QByteArray("<OPC_UA_Server/>")));
        // The file under test overwrites whichever default was written above.
        QVERIFY(writeFile(dir.filePath(file), content));
        const auto first = firstConfigurationFailure(dir.path(), english());
        if (failure.isEmpty()) {
            QVERIFY2(!first, qPrintable(first.value_or(QString())));
            return;
        }
        QVERIFY(first);
        QVERIFY2(first->startsWith(failure), qPrintable(*first));
        // The gate's answer must equal the first line of the full folder check, so both paths
        // report the same text.
        QCOMPARE(*first, checkConfigurationFolder(dir.path(), english()).first());
    }

    // Where a save stops: the rows with text from the first row without a key on.
    void rowsLostOnSave_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<int>("emptyRow");
        QTest::addColumn<QList<int>>("lost");
        using Rows = QList<QStringList>;
        // Five cells are enough: the rest of the row keeps the empty table's content.
        const QStringList variable{"Y", "Byte", "1", "1", "v"};
        const QStringList frame = receiveRule("1", "2.0A (11 bits)", "1", "0");
        QTest::newRow("opcua no gap") << "opcua" << Rows{variable, variable} << 0 << QList<int>{};
        // Row 6 has only its checkbox, so it has no key. Row 7, the only row with text below it,
        // would be lost.
        QTest::newRow("opcua row 7 under empty row 6")
            << "opcua" << Rows{variable, variable, variable, variable, variable, {"Y"}, variable} << 6 << QList<int>{7};
        // A row with a Name but no Type is itself the gap and is among the lost rows, because it
        // holds text.
        QTest::newRow("opcua name without type")
            << "opcua" << Rows{variable, {"Y", "", "", "", "lost name"}} << 2 << QList<int>{2};
        // A blank Type counts as empty, so row 1 is the gap. It is lost along with rows 3 and 4;
        // row 2 holds no text and is not listed.
        QTest::newRow("opcua blank type ends it") << "opcua" << Rows{{"Y", "  ", "1"}, {}, variable, variable}
                                                  << 1 << QList<int>{1, 3, 4};
        // A checkbox on its own, checked or not, is not text, so such rows are never reported
        // lost.
        QTest::newRow("opcua unchecked box is no text") << "opcua" << Rows{variable, {"N"}, {"N"}} << 0 << QList<int>{};
        QTest::newRow("receive checkbox only is no text") << "receive" << Rows{frame, {"N"}, {"Y", " "}} << 0 << QList<int>{};
        // Row 2's blank CobID ends the save, and rows 3 and 4 below it would be lost. Row 2 itself
        // holds no text apart from blanks and fixed cells, so it is not listed.
        QTest::newRow("receive rule under blank CobID")
            << "receive" << Rows{frame, receiveRule(" ", "", "", ""), frame, frame} << 2 << QList<int>{3, 4};
        QTest::newRow("send last row") << "send" << Rows{sendRule("1", "", "1", "N", "")} << 0 << QList<int>{};
    }

    void rowsLostOnSave()
    {
        QFETCH(QString, table);
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, emptyRow);
        QFETCH(QList<int>, lost);
        const TableFormat &format = formatNamed(table);
        RuleTable t = format.emptyTable();
        for (int i = 0; i < rows.size(); ++i)
            setRow(t, i + 1, rows[i]);
        // The free function is called through ::, since this slot has the same name.
        const auto gap = ::rowsLostOnSave(t, format);
        QCOMPARE(gap ? gap->emptyRow : 0, emptyRow);
        QCOMPARE(gap ? gap->lostRows : QList<int>{}, lost);
        if (table == u"send") {
            // A rule in the very last row is saved like any other.
            setRow(t, format.rows, sendRule("2", "", "1", "N", ""));
            QVERIFY(::rowsLostOnSave(t, format));
        }
    }

    void gapMessage()
    {
        // Rows 7, 9, 10 and 12–14: a run of three, 12, 13, 14, is folded into "12-14", while the
        // pair 9, 10 stays listed separately.
        QCOMPARE(tableGapMessage(english().text(3001), {6, {7, 9, 10, 12, 13, 14}}),
                 QStringLiteral("Row 6 has no Type, and the table is saved only up to it: rows 7, 9, 10, 12-14 would be lost. "
                                "Choose a Type for the row or delete it."));
        // A translation without the placeholders still reads as a sentence.
        QCOMPARE(tableGapMessage("Riga vuota", {6, {7}}), QStringLiteral("Riga vuota"));
    }

    // A rule typed without a Type gets the 11-bit Type once its CobID is there.
    void defaultType_data()
    {
        QTest::addColumn<QString>("cobId");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("after");
        // The 11-bit Type is filled in only when the Type is empty or blank and a CobID is
        // present; any Type already there, even an unknown one, is kept.
        QTest::newRow("new rule") << "0x181" << "" << "2.0A (11 bits)";
        QTest::newRow("blank type") << "5" << "  " << "2.0A (11 bits)";
        QTest::newRow("no CobID yet") << " " << "" << "";
        QTest::newRow("29-bit kept") << "0x18FF0002" << "2.0B (29 bits)" << "2.0B (29 bits)";
        QTest::newRow("unknown type kept") << "1" << "x" << "x";
    }

    void defaultType()
    {
        QFETCH(QString, cobId);
        QFETCH(QString, type);
        QFETCH(QString, after);
        RuleTable t = receiveFrames().format.emptyTable();
        t.setText(4, Can::CobId, cobId);
        t.setText(4, Can::Type, type);
        // The return value is true exactly when the Type cell changed, which the case table gives
        // as after != type.
        QCOMPARE(giveDefaultType(t, 4), after != type);
        QCOMPARE(t.text(4, Can::Type), after);
        // Row 0 is refused, so the call returns false.
        QVERIFY(!giveDefaultType(t, 0));
    }

    // The copy kept before an unread file is replaced: the old bytes exactly,
    // an older copy replaced, and a file that cannot be read refused.
    void keepBackup()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("CAN_Rec_Frames.xml");
        // The length is given so all 58 bytes, with the CRLF and the two-byte UTF-8 sequence, are
        // written. The copy must reproduce them exactly, with no line-ending or encoding change.
        const QByteArray old("<?xml version=\"1.0\"?>\r\n<Receive_Frames>\xC3\xA9</Receive_Frames>", 58);
        QVERIFY(writeFile(path, old));
        QVERIFY(writeFile(path + ".bak", "an older copy"));
        // std::nullopt means success: the older .bak is replaced by the current bytes, and the
        // original file is left alone.
        QCOMPARE(::keepBackup(path), std::nullopt);
        QCOMPARE(readFile(path + ".bak"), old);
        QCOMPARE(readFile(path), old);
        // For a file that cannot be read, a value is returned and no .bak file is created.
        QVERIFY(::keepBackup(dir.filePath("missing.xml")));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing.xml.bak")));
    }

    // What the tables write, the compiler takes.
    void savedFilesCompile()
    {
        QTemporaryDir dir;
        // The compiler writes its images into bin, which is where bank2.bin is read from below.
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        QVERIFY(writeFile(dir.filePath("ParGen.xml"), "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>"));
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"), readFixture("tables/OPC_UA_Server.xml")));
        QVERIFY(writeFile(dir.filePath("CAN_Rec_Frames.xml"), readFixture("tables/CAN_Rec_Frames.xml")));
        QVERIFY(writeFile(dir.filePath("CAN_Send_Frames.xml"), readFixture("tables/CAN_Send_Frames.xml")));
        // compileConfiguration writes the images to disk, while compileFolder returns them in
        // memory. Comparing bank2 ties the written file to the in-memory result for the tables'
        // own fixtures.
        const CompileOutcome compiled = compileConfiguration(dir.path());
        QVERIFY2(compiled.ok, qPrintable(compiled.message));
        const CompiledImages expected = compileFolder(dir.path());
        QVERIFY2(expected.ok, qPrintable(expected.message));
        QCOMPARE(readFile(dir.filePath("bin/bank2.bin")), expected.bank2);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication with no GUI. Because the Q_OBJECT class is defined
// in this .cpp, the moc output must be included at the end.
QTEST_GUILESS_MAIN(TestTablesCore)
#include "test_tables_core.moc"
