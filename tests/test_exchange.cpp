// CSV exchange, clipboard blocks and find, without a window: the byte-exact
// round trip of each table, files as spreadsheets save them, every refused
// file leaving the table as it was, and blocks that fit or do not.

#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "exchange/CellBlock.h"
#include "exchange/TableExchange.h"
#include "common/TableFind.h"
#include "language/LanguageTable.h"
#include "TableRows.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Looks a kind up by name and stops the whole run with qFatal on an unknown name, so a mistyped
// data row never dereferences a null pointer.
const TableKind &kindNamed(const QString &name)
{
    const TableKind *kind = tableKind(name);
    if (!kind)
        qFatal("no table kind %s", qPrintable(name));
    return *kind;
}

// Texts a CSV writer must quote or carry through, by row.
QString awkward(int row)
{
    // Twelve texts chosen for CSV trouble: a comma, quotes, LF, CRLF, a semicolon, non-ASCII
    // letters, edge blanks, a lone quote, a tab and an empty text. For example row 10 gets "" and
    // row 13 wraps to "a,b".
    static const QStringList texts{
        "plain",    "a,b",   "say \"hi\"", "two\nlines", "crlf\r\nend", "semi;colon", "Città Größe ✓",
        " blanks ", "\"",    "tab\there",  "",            "x",
    };
    return texts[row % texts.size()];
}

// A table as the program saves it: `rows` rules, every one with a key.
RuleTable filledTable(const TableKind &kind, int rows)
{
    RuleTable table = kind.format.emptyTable();
    for (int row = 1; row <= rows; ++row) {
        // The checkbox-cell variant gets the OPC UA cell layout; any other kind gets the CAN
        // layout.
        if (kind.format.variant == RuleTable::Variant::CheckboxCells) {
            const QString type = OpcUa::typeNames()[row % OpcUa::typeNames().size()];
            // Enable is "N" on every third row, the type cycles through the type list, Position is
            // row % 2000 and the Length cell row % 9; after that setVariableLength is applied to
            // the same row.
            setRow(table, row, {row % 3 ? "Y" : "N", type, QString::number(row % 2000), QString::number(row % 9),
                                awkward(row), row % 2 ? "Read Only" : "Read/Write", awkward(row + 3)});
            setVariableLength(table, row);
        } else {
            // Send and receive are told apart by the address of the format, not by its name.
            const bool send = &kind.format == &sendFrames().format;
            // Enable is "N" on every fourth row. The COB-ID is 0x100 + row in hex, so row 12 gives
            // "0x10c". The CAN type alternates, and Dim stays in 1..8.
            QStringList cells{row % 4 ? "Y" : "N", "0x" + QString::number(0x100 + row, 16), Can::typeNames()[row % 2],
                              QString::number(row % 8 + 1)};
            // Send rows get four more cells before the bytes, ending with a value of row * 10;
            // receive rows get one cell holding the row number.
            if (send)
                cells << "Y" << (row % 2 ? "Y" : "N") << "N" << QString::number(row * 10);
            else
                cells << QString::number(row);
            // Eight byte cells: the first seven are (row * 8 + k) % 2000, so row 1 gives 8 to 14,
            // and the eighth is always "None".
            for (int k = 0; k < 8; ++k)
                cells << (k == 7 ? QString("None") : QString::number((row * 8 + k) % 2000));
            cells << awkward(row);
            setRow(table, row, cells);
        }
    }
    return table;
}

// Imports into a filled three-row table. It returns "accepted" if the import passed and "changed
// row N" if a refused import still altered a row. Otherwise it returns empty and fills the outputs
// from the first problem; the message covers every problem listed.
QByteArray importFailure(const QByteArray &csv, const TableKind &kind, ImportProblem::Kind *problemKind,
                         int *line, int *column, QString *message)
{
    RuleTable table = filledTable(kind, 3);
    const RuleTable before = table;
    const TableImport import = importCsv(csv, kind, table, english());
    if (!import.failed())
        return "accepted";
    // Every row from 1 up is compared with the copy taken before the import, so a refusal must
    // leave the table untouched.
    for (int row = 1; row < table.rowCount(); ++row) {
        if (rowOf(table, row) != rowOf(before, row))
            return "changed row " + QByteArray::number(row);
    }
    const ImportProblem &first = import.problems.first();
    *problemKind = first.kind;
    *line = first.line;
    *column = first.column;
    *message = importProblemsMessage(import, kind, english());
    return {};
}

const QByteArray Mark = "\xEF\xBB\xBF";
// The receive header: 14 names in table column order, ending in CRLF.
const QByteArray ReceiveHeader = "Enable,COBID,CAN_Type,Dim,TimeOut,Byte1,Byte2,Byte3,Byte4,Byte5,Byte6,Byte7,Byte8,Mnemonic\r\n";

} // namespace

class TestExchange : public QObject
{
    Q_OBJECT
private slots:
    // Saved file -> load -> export -> import -> save gives the same bytes.
    void roundTripIsByteIdentical_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        // Each table runs three times: with no rules, with 12 rules, and full to its row capacity.
        for (const char *name : {"opcua", "receive", "send"}) {
            const int full = kindNamed(name).format.rows;
            QTest::addRow("%s empty", name) << QString(name) << 0;
            QTest::addRow("%s some", name) << QString(name) << 12;
            QTest::addRow("%s full", name) << QString(name) << full;
        }
    }

    void roundTripIsByteIdentical()
    {
        QFETCH(QString, table);
        QFETCH(int, rows);
        const TableKind &kind = kindNamed(table);
        const QByteArray saved = tableDocument(filledTable(kind, rows), kind.format);

        pugi::xml_document doc;
        QVERIFY(parseXml(saved, doc).loaded());
        RuleTable loaded = kind.format.emptyTable();
        // Loads the saved document the way a saved file is loaded, before exporting.
        kind.fromDocument(doc, loaded);
        const QByteArray csv = exportCsv(loaded, kind.format);
        QVERIFY(csv.startsWith(Mark));
        // The count is ">=", not "==", because texts such as "crlf\r\nend" add CRLFs inside quoted
        // fields beyond the header line and one line per row.
        QCOMPARE(csv.count("\r\n") >= rows + 1, true);

        RuleTable imported = kind.format.emptyTable();
        const TableImport import = importCsv(csv, kind, imported, english());
        QVERIFY2(!import.failed(), qPrintable(importProblemsMessage(import, kind, english())));
        QCOMPARE(import.rows, rows);
        // The decisive check: the saved document rebuilt from the imported table equals the
        // original saved bytes.
        QCOMPARE(tableDocument(imported, kind.format), saved);
        // The type rule's lock comes back with the rows.
        for (int row = 1; row <= rows; ++row) {
            // Read-only flags are compared cell by cell from column 1, for the rows the file held.
            for (int column = 1; column < loaded.columnCount(); ++column)
                QCOMPARE(imported.isReadOnly(row, column), loaded.isReadOnly(row, column));
        }
    }

    void exportWritesHeaderQuotingAndCrlf()
    {
        const TableKind &kind = kindNamed("receive");
        RuleTable table = kind.format.emptyTable();
        setRow(table, 1, {"Y", "0x181", "2.0A (11 bits)", "2", "0", "10", "None", "", "", "", "", "", "", "a,\"b\"\nc"});
        // Row 2 is new, row 3 only unchecked: a row with any difference is kept.
        table.setText(3, Can::Enable, "N");
        // Row 1's Mnemonic is quoted, with its inner quotes doubled and the LF kept inside the
        // quotes. Rows 2 and 3 are written because row 3 differs from a new row; rows past it are
        // not written at all.
        QCOMPARE(exportCsv(table, kind.format),
                 Mark + ReceiveHeader
                     + "Y,0x181,2.0A (11 bits),2,0,10,None,,,,,,,\"a,\"\"b\"\"\nc\"\r\n"
                       "Y,,,,,,,,,,,,,\r\n"
                       "N,,,,,,,,,,,,,\r\n");
        // An untouched table exports as the mark and the header only.
        QCOMPARE(exportCsv(kind.format.emptyTable(), kind.format), Mark + ReceiveHeader);
    }

    // What a spreadsheet saves: semicolons, a mark or none, LF, columns moved,
    // some missing (they take the file's defaults), blank lines at the end.
    void spreadsheetFilesAreRead_data()
    {
        QTest::addColumn<QByteArray>("csv");
        // Semicolons separate the fields, so "x;y" must be quoted. "$20" is a hex COB-ID, and the
        // last all-empty record is dropped before rows are counted.
        QTest::addRow("semicolons, mark, CRLF")
            << Mark + "COBID;Dim;OnTimer;Byte1;Mnemonic\r\n0x181;2;Y;7;\"x;y\"\r\n$20;1;N;None;\r\n;;;;\r\n";
        // The same data with commas, LF line ends and names in mixed case; "x;y" needs no quotes
        // here.
        QTest::addRow("commas, no mark, LF, names in any case")
            << QByteArray("cobid,DIM,OnTimer,Byte1,Mnemonic\n0x181,2,Y,7,x;y\n$20,1,N,None,\n");
    }

    void spreadsheetFilesAreRead()
    {
        QFETCH(QByteArray, csv);
        const TableKind &kind = kindNamed("send");
        // The 20 rules already in the table do not survive: after the import only the file's two
        // rows are set and row 3 is new.
        RuleTable table = filledTable(kind, 20);
        const TableImport import = importCsv(csv, kind, table, english());
        QVERIFY2(!import.failed(), qPrintable(importProblemsMessage(import, kind, english())));
        QCOMPARE(import.rows, 2);
        // Missing columns as a file without those attributes loads them:
        // Enable "Y", CAN_Type 11-bit, OnChange "Y", OnCMD "N", Time "0" only with OnTimer "Y".
        QCOMPARE(rowOf(table, 1), (QStringList{"Y", "0x181", "2.0A (11 bits)", "2", "Y", "N", "Y", "0", "7", "", "",
                                              "", "", "", "", "", "x;y"}));
        // With OnTimer "N" the missing Time stays empty instead of taking "0".
        QCOMPARE(rowOf(table, 2), (QStringList{"Y", "$20", "2.0A (11 bits)", "1", "Y", "N", "N", "", "None", "", "",
                                              "", "", "", "", "", ""}));
        // The rest of the table is new.
        QCOMPARE(rowOf(table, 3), QStringList{"Y"} + QStringList(16, QString()));
    }

    // Each refused file names where, and changes nothing.
    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        // A valid 14-field receive record, used by several rows below.
        const QByteArray row = "Y,0x181,2.0A (11 bits),1,0,10,,,,,,,,\r\n";
        // Column 0 means the problem belongs to no single column.
        QTest::addRow("empty file") << "receive" << QByteArray() << int(ImportProblem::NoHeader) << 1 << 0
                                    << "The file has no header row";
        QTest::addRow("only a mark and blank lines") << "receive" << Mark + "\r\n\r\n" << int(ImportProblem::NoHeader)
                                                     << 1 << 0 << "The file has no header row";
        QTest::addRow("unknown column") << "receive" << QByteArray("COBID,Dim,Colour\r\n") << int(ImportProblem::UnknownColumn)
                                        << 1 << 3 << "Line 1, column 3: unknown column \"Colour\"";
        QTest::addRow("a column of the other CAN table") << "receive" << QByteArray("COBID,Time\r\n")
                                                         << int(ImportProblem::UnknownColumn) << 1 << 2
                                                         << "Line 1, column 2: unknown column \"Time\"";
        QTest::addRow("column twice") << "opcua" << QByteArray("Type,Name,type\r\n") << int(ImportProblem::DoubleColumn)
                                      << 1 << 3 << "Line 1, column 3: the column \"type\" appears twice";
        QTest::addRow("too many fields") << "receive" << ReceiveHeader + row + row.trimmed() + ",extra\r\n"
                                         << int(ImportProblem::TooManyFields) << 3 << 15
                                         << "File line 3, table row 2: the row has more fields than the header";
        // Byte2 is column 7; the byte lists offer 0 to 1999, so 2000 is not one of them (see the
        // entryIndex rows).
        QTest::addRow("check: byte out of range") << "receive" << ReceiveHeader + row + "Y,0x182,,2,0,1,2000,,,,,,,\r\n"
                                                  << int(ImportProblem::Cell) << 3 << 7
                                                  << "File line 3, table row 2, Byte2: \"2000\" is not an entry of the list";
        // The column reported is the file's column (Position is second here), while the text is
        // the table's own check message.
        QTest::addRow("check: columns moved") << "opcua" << QByteArray("Name,Position,Type\r\nspeed,2000,Float\r\n")
                                              << int(ImportProblem::Check) << 2 << 2
                                              << "File line 2, table row 1, Position: Error row 1!! Position Must be Between 0 and 2000";
        // Position is not in the file, so the check has no file column and reports 0.
        QTest::addRow("check: a missing column") << "opcua" << QByteArray("Name;Type\r\nspeed;Float\r\n")
                                                 << int(ImportProblem::Check) << 2 << 0
                                                 << "File line 2, table row 1, Position: Error row 1!! Position Must be Between 0 and 2000";
        QTest::addRow("check: CobID over a line break")
            << "send" << QByteArray("Mnemonic,COBID,CAN_Type,Dim\r\n\"a\r\nb\",1,2.0A (11 bits),1\r\nc,0x800,2.0A (11 bits),1\r\n")
            << int(ImportProblem::Check) << 4 << 2 << "File line 4, table row 2, COBID: Error row 2!! CobID must be between 0 and 2047";
        // Row 2 has an empty key and row 3 a full one, so row 3 is the one reported; column 2 is
        // where the file holds COBID.
        QTest::addRow("a row after an empty key") << "receive" << ReceiveHeader + row + ",,,,,,,,,,,,,\r\n" + row
                                                  << int(ImportProblem::LostRow) << 4 << 2
                                                  << "File line 4, table row 3, COBID: row 3 would not be saved, because COBID is empty in row 2";
        // In the OPC UA table Type is the key, so a row with a Name but no Type is itself the lost
        // row.
        QTest::addRow("a keyless row with content") << "opcua" << QByteArray("Type,Name\r\nFloat,a\r\n,b\r\n")
                                                    << int(ImportProblem::LostRow) << 3 << 1
                                                    << "File line 3, table row 2, Type: row 2 would not be saved, because Type is empty in row 2";
        QTest::addRow("no key column at all") << "receive" << QByteArray("Dim,Mnemonic\r\n1,x\r\n")
                                              << int(ImportProblem::LostRow) << 2 << 0
                                              << "File line 2, table row 1, COBID: row 1 would not be saved, because COBID is empty in row 1";
        QByteArray tooMany = "Type\r\n";
        for (int i = 0; i < 251; ++i)
            tooMany += "Float\r\n";
        QTest::addRow("more rows than the table") << "opcua" << tooMany << int(ImportProblem::TooManyRows) << 252 << 0
                                                  << "Line 252: the table holds 250 rows; the file has more";
        QTest::addRow("quote not closed") << "receive" << ReceiveHeader + "Y,1,,1,0,,,,,,,,,\"open\r\nstill\r\n"
                                          << int(ImportProblem::Syntax) << 2 << 14
                                          << "Line 2, column 14: a quoted field is not closed";
        QTest::addRow("text after a quote") << "receive" << ReceiveHeader + "Y,\"1\"2,,1\r\n" << int(ImportProblem::Syntax)
                                            << 2 << 2 << "Line 2, column 2: text follows the closing quote";
        QTest::addRow("not UTF-8") << "receive" << ReceiveHeader + "Y,1,,1,0,,,,,,,,,ok\r\nY,2,,1,0,,,,,,,,,Citt\xE0\r\n"
                                   << int(ImportProblem::Syntax) << 3 << 1 << "Line 3: the file is not UTF-8 text";
        QTest::addRow("a short line") << "send" << QByteArray("COBID,Dim,OnTimer,Byte1,Mnemonic\n0x181,2,Y,7,x;y\n$20,1,N,None\n")
                                      << int(ImportProblem::TooFewFields) << 3 << 0
                                      << "File line 3, table row 2: the row has 4 fields; the header has 5";
        QTest::addRow("a row reading garbage") << "receive" << ReceiveHeader + row + "garbage\r\n"
                                               << int(ImportProblem::TooFewFields) << 3 << 0
                                               << "File line 3, table row 2: the row has 1 field; the header has 14";
        // Every header problem goes into the message, in file order; kind and column come from the
        // first. "TYPE" counts as a repeat of "Type" regardless of case.
        QTest::addRow("unknown and repeated names, all listed")
            << "opcua" << QByteArray("Type,Colour,Name,TYPE,Size\r\nFloat,red,a,Float,1\r\n") << int(ImportProblem::UnknownColumn)
            << 1 << 2
            << "Line 1, column 2: unknown column \"Colour\"\nLine 1, column 4: the column \"TYPE\" appears twice\n"
               "Line 1, column 5: unknown column \"Size\"";
        QTest::addRow("NUL inside a field") << "receive" << ReceiveHeader + "Y,0x181,,1,0,,,,,,,,,pu" + QByteArray(1, '\0') + "mp\r\n"
                                            << int(ImportProblem::Cell) << 2 << 14
                                            << "File line 2, table row 1, Mnemonic: the text holds a NUL character";
        QTest::addRow("Enable neither Y nor N") << "receive" << ReceiveHeader + "yes,0x181,,1,0,,,,,,,,,\r\n"
                                                << int(ImportProblem::Cell) << 2 << 1
                                                << "File line 2, table row 1, Enable: \"yes\" is neither Y nor N";
        // A box cell has no empty state, so an empty Enable is refused in the OPC UA table.
        QTest::addRow("an OPC UA Enable left empty") << "opcua" << QByteArray("Enable,Type\r\n,Float\r\n")
                                                     << int(ImportProblem::Cell) << 2 << 1
                                                     << "File line 2, table row 1, Enable: \"\" is neither Y nor N";
        QTest::addRow("a send box given a word") << "send" << QByteArray("COBID,OnCMD\r\n0x181,true\r\n")
                                                 << int(ImportProblem::Cell) << 2 << 2
                                                 << "File line 2, table row 1, OnCMD: \"true\" is neither Y nor N";
        QTest::addRow("CAN_Type not in its list") << "receive" << QByteArray("COBID,CAN_Type\r\n0x181,2.0C\r\n")
                                                  << int(ImportProblem::Cell) << 2 << 2
                                                  << "File line 2, table row 1, CAN_Type: \"2.0C\" is not an entry of the list";
        // Problems from both records are listed; kind and column come from the first, Type in file
        // column 1.
        QTest::addRow("OPC UA Type and ReadWrite not in their lists")
            << "opcua" << QByteArray("Type,Position,ReadWrite\r\nBytee,1,Read/Write\r\nByte,2,Write\r\n")
            << int(ImportProblem::Cell) << 2 << 1
            << "File line 2, table row 1, Type: \"Bytee\" is not an entry of the list\n"
               "File line 3, table row 2, ReadWrite: \"Write\" is not an entry of the list";
    }

    void badFilesChangeNothing()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, csv);
        QFETCH(int, kind);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, message);
        ImportProblem::Kind gotKind{};
        int gotLine = 0;
        int gotColumn = 0;
        QString gotMessage;
        // Any text returned means the import was accepted or touched the table, and it becomes the
        // failure message.
        const QByteArray failure = importFailure(csv, kindNamed(table), &gotKind, &gotLine, &gotColumn, &gotMessage);
        QVERIFY2(failure.isEmpty(), failure);
        QCOMPARE(int(gotKind), kind);
        QCOMPARE(gotMessage, message);
        QCOMPARE(gotLine, line);
        QCOMPARE(gotColumn, column);
    }

    // Trailing blank records are dropped before counting: a full table saved
    // by a spreadsheet with empty lines below still fits.
    void fullTableWithBlankLinesBelowFits()
    {
        const TableKind &kind = kindNamed("opcua");
        // A full export followed by one all-empty record and one blank line; both are dropped
        // before counting, so exactly OpcUa::Rows rows remain.
        QByteArray csv = exportCsv(filledTable(kind, OpcUa::Rows), kind.format) + ",,,,,,\r\n\r\n";
        RuleTable table = kind.format.emptyTable();
        const TableImport import = importCsv(csv, kind, table, english());
        QVERIFY(!import.failed());
        QCOMPARE(import.rows, OpcUa::Rows);
    }

    void entryIndex_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entry"); // "-" for refused
        QTest::newRow("0") << "0" << "0";
        QTest::newRow("1999") << "1999" << "1999";
        QTest::newRow("2000") << "2000" << "-";
        QTest::newRow("250") << "250" << "250";
        // The whole text is matched, so the "250" at its start does not count.
        QTest::newRow("2500 is not 250") << "2500" << "-";
        QTest::newRow("None") << "None" << "None";
        QTest::newRow("none") << "none" << "None";
        // Surrounding blanks are trimmed, and leading zeros ("007") drop to the list's own
        // spelling "7".
        QTest::newRow("blanks around") << " 17 " << "17";
        QTest::newRow("leading zeros") << "007" << "7";
        // "$" marks hex, so $1F is 31.
        QTest::newRow("hexadecimal") << "$1F" << "31";
        QTest::newRow("negative") << "-1" << "-";
        QTest::newRow("words") << "ten" << "-";
        // A blank text gives the empty entry, which clears the cell; this differs from a refusal,
        // shown as "-".
        QTest::newRow("blank clears") << "  " << "";
    }

    void entryIndex()
    {
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        // "None" followed by the numbers 0 to 1999, the list that the byte and position columns
        // use.
        const QStringList positions = noneAndNumbers(2000);
        QVERIFY(isPositionList(positions));
        QVERIFY(!isPositionList(Can::typeNames()));
        const auto got = EntryIndex(positions).entryFor(typed);
        // A refused text comes back as no value and is shown as "-".
        QCOMPARE(got.value_or("-"), entry);
    }

    void copyBlockIsTabSeparated()
    {
        const TableKind &kind = kindNamed("opcua");
        RuleTable table = kind.format.emptyTable();
        setRow(table, 2, {"N", "Float", "10", "4", "a\tb", "Read/Write", "say \"x\""});
        // The block spans rows 2 to 3 and columns 1 to 5. Fields are tab-separated and each row
        // ends in LF; "a\tb" is quoted because it holds a tab, and row 3 comes out as "Y" and four
        // empty fields.
        QCOMPARE(copyBlock(table, {2, 1, 3, 5}), QString("N\tFloat\t10\t4\t\"a\tb\"\nY\t\t\t\t\n"));
        // A single cell with quotes is wrapped in quotes, with each inner quote doubled.
        QCOMPARE(copyBlock(table, {2, 7, 2, 7}), QString("\"say \"\"x\"\"\"\n"));
    }

    // Blocks of several sizes pasted at a cell; what does not fit or is not
    // offered by a list is refused as a whole.
    void pasteBlocks_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("problem"); // -1: pasted
        QTest::addColumn<QStringList>("row1");
        // A new receive row: Enable "Y" and 13 empty cells.
        const QStringList fresh = QStringList{"Y"} + QStringList(13, QString());
        QTest::newRow("one cell") << 1 << 2 << "0x181\n" << -1
                                  << (QStringList{"Y", "0x181"} + QStringList(12, QString()));
        QTest::newRow("a line without line end") << 1 << 4 << "8\t100" << -1
                                                 << (QStringList{"Y", "", "", "8", "100"} + QStringList(9, QString()));
        // Lowercase "n", "2.0b" and "none" become their list spellings, "$10" becomes 16, the
        // quoted field keeps its LF, and the second line "Y\t1" goes to row 2.
        QTest::newRow("whole rows from a spreadsheet")
            << 1 << 1 << "n\t0x181\t2.0b (29 bits)\t3\t0\tnone\t$10\t1999\t\t\t\t\t\t\"two\nlines\"\r\nY\t1\r\n" << -1
            << QStringList{"N", "0x181", "2.0B (29 bits)", "3", "0", "None", "16", "1999", "", "", "", "", "", "two\nlines"};
        // Three fields from column 13 would need a 15th column, and the table has 14, so nothing
        // is pasted.
        QTest::newRow("past the last column") << 1 << 13 << "1\t2\t3" << int(PasteProblem::DoesNotFit) << fresh;
        QTest::newRow("past the last row") << 511 << 2 << "1\n2\n3\n" << int(PasteProblem::DoesNotFit) << fresh;
        // Columns 5, 6 and 7 receive 0, 250 and 2500. Only Byte2's 2500 is outside its list, yet
        // the whole block is refused and row 1 stays new.
        QTest::newRow("2500 in a byte column") << 1 << 5 << "0\t250\t2500" << int(PasteProblem::NotAnEntry) << fresh;
        QTest::newRow("a type not in the list") << 1 << 2 << "1\t2.0C" << int(PasteProblem::NotAnEntry) << fresh;
        QTest::newRow("a box given a word") << 1 << 1 << "yes\t1" << int(PasteProblem::NotYesNo) << fresh;
        QTest::newRow("nothing") << 1 << 1 << "" << int(PasteProblem::Empty) << fresh;
        // The NUL sits in the second field, which would land in the Mnemonic at column 14.
        QTest::newRow("a NUL in a text") << 1 << 13 << QString("\tpu") + QChar(0) + "mp" << int(PasteProblem::HoldsNul) << fresh;
        // A quote with no closing quote is kept as part of the text.
        QTest::newRow("a lone quote is text") << 1 << 14 << "\"quoted" << -1
                                              << (QStringList{"Y"} + QStringList(12, QString()) + QStringList{"\"quoted"});
    }

    void pasteBlocks()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(int, problem);
        QFETCH(QStringList, row1);
        RuleTable table = receiveFrames().format.emptyTable();
        // Only the Type and byte columns get lists; the other columns are pasted without a list
        // check.
        QList<EntryIndex> lists(table.columnCount());
        lists[Can::Type] = EntryIndex(Can::typeNames());
        for (int k = 0; k < 8; ++k)
            lists[Can::Receive::Byte1 + k] = EntryIndex(noneAndNumbers(2000));
        const PastePlan plan = planPaste(table, row, column, text, lists);
        QCOMPARE(plan.problem ? int(plan.problem->kind) : -1, problem);
        // applyPaste runs even on a refused plan, and row 1 must then still be new, so a refused
        // plan changes nothing.
        applyPaste(table, plan);
        QCOMPARE(rowOf(table, 1), row1);
        if (problem >= 0)
            QVERIFY(!pasteProblemMessage(*plan.problem, table, english()).isEmpty());
    }

    void pasteIntoBoxCells()
    {
        RuleTable table = OpcUa::format().emptyTable();
        QList<EntryIndex> lists(table.columnCount());
        lists[OpcUa::Type] = EntryIndex(OpcUa::typeNames());
        // "n" unchecks row 1, "float" is spelled "Float" as in the list, and the second line
        // checks row 2's box.
        const PastePlan plan = planPaste(table, 1, 1, "n\tfloat\nY\tInt16\n", lists);
        QVERIFY(!plan.problem);
        applyPaste(table, plan);
        QVERIFY(!table.isChecked(1, OpcUa::Enable));
        QCOMPARE(table.text(1, OpcUa::Type), QString("Float"));
        QVERIFY(table.isChecked(2, OpcUa::Enable));
        // A box cell of its own has no empty state.
        const PastePlan empty = planPaste(table, 1, 1, "\tFloat", lists);
        QVERIFY(empty.problem);
        QCOMPARE(pasteProblemMessage(*empty.problem, table, english()), QString("Row 1, 1: \"\" is neither Y nor N"));
    }

    void findWrapsAround()
    {
        RuleTable table = receiveFrames().format.emptyTable();
        table.setText(2, Can::Receive::Mnemonic, "Pump speed");
        table.setText(5, Can::CobId, "0x181");
        table.setText(400, Can::Receive::Mnemonic, "speed limit");
        // Case is ignored, and the search starts after the given cell: from {1, 1} the first hit
        // is row 2.
        QCOMPARE(findCell(table, {1, 1}, "SPEED"), (GridCell{2, Can::Receive::Mnemonic}));
        QCOMPARE(findCell(table, {2, Can::Receive::Mnemonic}, "speed"), (GridCell{400, Can::Receive::Mnemonic}));
        // From the last hit the search wraps to the top and finds row 2 again.
        QCOMPARE(findCell(table, {400, Can::Receive::Mnemonic}, "speed"), (GridCell{2, Can::Receive::Mnemonic}));
        // With the extra flag set the answer from row 2 is still row 400, since there are only two
        // hits.
        QCOMPARE(findCell(table, {2, Can::Receive::Mnemonic}, "speed", true), (GridCell{400, Can::Receive::Mnemonic}));
        QCOMPARE(findCell(table, {5, Can::CobId}, "181"), (GridCell{5, Can::CobId})); // only itself
        // Box columns hold "Y" as text but show a box: not found there.
        QCOMPARE(findCell(table, {1, 1}, "Y"), std::nullopt);
        QCOMPARE(findCell(table, {1, 1}, "absent"), std::nullopt);
        // Starting from {0, 0} still finds the first hit in row 2.
        QCOMPARE(findCell(table, {0, 0}, "pump"), (GridCell{2, Can::Receive::Mnemonic}));
    }

    // A table the window's OK would refuse for rows past a blank key is the
    // table a CSV import refuses, and the other way round: blanks count alike.
    void importAndSaveJudgeRowsAlike_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<QStringList>>("rows"); // rows 2 on, under one saved rule
        QTest::addColumn<int>("lostRow");             // 0: both keep every row
        using Rows = QList<QStringList>;
        QTest::newRow("opcua: Type only blanks") << "opcua" << Rows{{"Y", "   "}} << 2;
        QTest::newRow("opcua: Type only blanks under an empty row") << "opcua" << Rows{{"Y"}, {"Y", " "}} << 3;
        QTest::newRow("opcua: Name only blanks") << "opcua" << Rows{{"N", "", "", "", "  "}} << 2;
        QTest::newRow("opcua: empty rows") << "opcua" << Rows{{"Y"}, {"N"}} << 0;
        QTest::newRow("receive: CobID only blanks") << "receive" << Rows{{"Y", "   "}} << 0;
        QTest::newRow("receive: text under a blank CobID") << "receive" << Rows{{"Y", " ", "", "", "", "", "", "", "", "", "", "", "", "m"}} << 2;
        QTest::newRow("send: Mnemonic only blanks") << "send" << Rows{{"Y", ""}, {"N", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", " "}} << 0;
    }

    void importAndSaveJudgeRowsAlike()
    {
        QFETCH(QString, table);
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, lostRow);
        const TableKind &kind = kindNamed(table);
        RuleTable window = filledTable(kind, 1);
        for (int i = 0; i < rows.size(); ++i)
            setRow(window, i + 2, rows[i]);
        // The first row a save would lose, or 0 when the window would keep every row.
        const auto gap = rowsLostOnSave(window, kind.format);
        QCOMPARE(gap ? gap->lostRows.first() : 0, lostRow);

        RuleTable imported = kind.format.emptyTable();
        // The same table, exported and imported, must either pass or fail only with LostRow, and
        // on the same row that the window's check names.
        const TableImport import = importCsv(exportCsv(window, kind.format), kind, imported, english());
        QVERIFY2(!import.failed() || import.problems.first().kind == ImportProblem::LostRow,
                 qPrintable(importProblemsMessage(import, kind, english())));
        QCOMPARE(import.failed() ? import.problems.first().row : 0, lostRow);
    }

    // Rows that do not use the header's separator are refused line by line,
    // the first MaxImportProblems listed, and the table stays as it was.
    void wrongSeparatorListsEveryLine()
    {
        const TableKind &kind = kindNamed("receive");
        // Only the header uses semicolons, so each comma-separated record reads as one field
        // against the header's 14.
        QByteArray csv = QByteArray(ReceiveHeader).replace(',', ';');
        for (int i = 0; i < 3; ++i)
            csv += "Y,0x18" + QByteArray::number(i) + ",2.0A (11 bits),1,0,10,,,,,,,,\r\n";
        ImportProblem::Kind gotKind{};
        int line = 0;
        int column = 0;
        QString message;
        QCOMPARE(importFailure(csv, kind, &gotKind, &line, &column, &message), QByteArray());
        QCOMPARE(message, QString("File line 2, table row 1: the row has 1 field; the header has 14\n"
                                  "File line 3, table row 2: the row has 1 field; the header has 14\n"
                                  "File line 4, table row 3: the row has 1 field; the header has 14"));

        QByteArray many = ReceiveHeader;
        for (int i = 0; i < 25; ++i)
            many += "garbage\r\n";
        RuleTable table = kind.format.emptyTable();
        const TableImport import = importCsv(many, kind, table, english());
        QCOMPARE(import.problems.size(), MaxImportProblems);
        QCOMPARE(import.problemCount, 25);
        QCOMPARE(import.problems.last().line, 21);
        QVERIFY(importProblemsMessage(import, kind, english()).endsWith("\n5 more problems not listed"));
    }

    // A row without a Length, or with an empty one, takes the length its Type
    // gives; a Length given stands, and the file's ReadWrite stays.
    void lengthFollowsType_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("row1");
        // With no Length column, Float takes 4; an empty Length with Double takes 8, and the
        // file's ReadWrite is kept.
        QTest::addRow("no Length column") << QByteArray("Type,Position,Name\r\nFloat,10,speed\r\n")
                                          << QStringList{"Y", "Float", "10", "4", "speed", "", ""};
        QTest::addRow("empty Length") << QByteArray("Type,Position,Length,ReadWrite\r\nDouble,10,,Read Only\r\n")
                                      << QStringList{"Y", "Double", "10", "8", "", "Read Only", ""};
        // "string" becomes "String", and a blank Length takes 10 from that type.
        QTest::addRow("blank Length, a text type") << QByteArray("Type,Position,Length\r\nstring,10,  \r\n")
                                                   << QStringList{"Y", "String", "10", "10", "", "", ""};
        QTest::addRow("a Length given stands") << QByteArray("Type,Position,Length\r\nFloat,10,2\r\n")
                                               << QStringList{"Y", "Float", "10", "2", "", "", ""};
    }

    void lengthFollowsType()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, row1);
        const TableKind &kind = kindNamed("opcua");
        RuleTable table = kind.format.emptyTable();
        const TableImport import = importCsv(csv, kind, table, english());
        QVERIFY2(!import.failed(), qPrintable(importProblemsMessage(import, kind, english())));
        QCOMPARE(rowOf(table, 1), row1);
        // The Length cell is read-only for every type except String.
        QVERIFY(table.isReadOnly(1, OpcUa::Length) == (row1[1] != "String"));
    }

    // Cells a spreadsheet would run as formulas are written behind a "'" and
    // come back byte for byte, a cell that itself begins with "'" included.
    void formulaCellsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written"); // the Mnemonic field as exported
        QTest::addRow("=") << "=1+2" << QByteArray("'=1+2");
        // Leading "=", "+", "-", "@" or a tab gets a "'" prefix; a leading CR also gets the field
        // quoted.
        QTest::addRow("+") << "+41" << QByteArray("'+41");
        QTest::addRow("-") << "-5" << QByteArray("'-5");
        QTest::addRow("@") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
        QTest::addRow("tab") << "\tx" << QByteArray("'\tx");
        QTest::addRow("CR") << "\rx" << QByteArray("\"'\rx\"");
        // A text that already begins with "'" has one more "'" added, so that the import removes
        // exactly one.
        QTest::addRow("' before =") << "'=x" << QByteArray("''=x");
        QTest::addRow("' before text") << "'abc" << QByteArray("''abc");
        QTest::addRow("' alone") << "'" << QByteArray("''");
        QTest::addRow("inside") << "a=b-c" << QByteArray("a=b-c");
    }

    void formulaCellsRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        const TableKind &kind = kindNamed("receive");
        RuleTable table = kind.format.emptyTable();
        setRow(table, 1, {"Y", "0x181", "2.0A (11 bits)", "1", "0", "10", "", "", "", "", "", "", "", text});
        const QByteArray csv = exportCsv(table, kind.format);
        // The Mnemonic is the last field, after the empty byte cells.
        QVERIFY2(csv.endsWith(",,,,,,," + written + "\r\n"), csv);
        RuleTable imported = kind.format.emptyTable();
        const TableImport import = importCsv(csv, kind, imported, english());
        QVERIFY2(!import.failed(), qPrintable(importProblemsMessage(import, kind, english())));
        QCOMPARE(imported.text(1, Can::Receive::Mnemonic), text);
        QCOMPARE(tableDocument(imported, kind.format), tableDocument(table, kind.format));
        // A hand-written "'" before anything else is the cell's own.
        QByteArray own = csv;
        // A lone "'" before ordinary text is kept on import, so only the exported prefixes are
        // undone.
        own.replace("," + written + "\r\n", ",'plain\r\n");
        QVERIFY(!importCsv(own, kind, imported, english()).failed());
        QCOMPARE(imported.text(1, Can::Receive::Mnemonic), QString("'plain"));
    }

    // A record's problem names its file line and its table row in words that
    // tell them apart in every shipped language ("riga" and "Zeile" mean both).
    void fileLineAndTableRowToldApart_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"English", "Italiano", "Deutsch"})
            QTest::newRow(language) << QString(language);
    }

    void fileLineAndTableRowToldApart()
    {
        QFETCH(QString, language);
        LanguageTable texts;
        // The table is reset before the language file is applied.
        texts.reset();
        const auto report = texts.applyFile(QString(CFX_RUNTIME_DIR) + "/LANGUAGE/" + language + ".lng");
        QVERIFY(report.opened);
        const TableKind &kind = kindNamed("receive");
        RuleTable table = kind.format.emptyTable();
        const TableImport import = importCsv(ReceiveHeader + "Y,1,,1,0,,,,,,,,,\"a\r\nb\"\r\nY,2,2.0C,1,0,,,,,,,,,\r\n",
                                             kind, table, texts);
        QCOMPARE(import.problems.size(), 1);
        const QString message = importProblemMessage(import.problems.first(), kind, texts);
        // "<before> 4 <between> 2 <after>": the words naming line 4 and row 2 differ.
        static const QRegularExpression place("^(\\D*)4(\\D+)2\\D");
        const QRegularExpressionMatch match = place.match(message);
        QVERIFY2(match.hasMatch(), qPrintable(message));
        // Blanks and punctuation are removed and the case is folded, so only the words themselves
        // are compared.
        auto words = [](QString text) { return text.remove(QRegularExpression("[\\s,.:;()]")).toCaseFolded(); };
        QVERIFY2(words(match.captured(1)) != words(match.captured(2)), qPrintable(message));
        QVERIFY2(message.contains("2.0C") && message.contains("CAN_Type"), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"
