// The CAN database reader: each grammar element, the bends real files take,
// the encodings, and broken files with the line and column of the fault.

#include "dbc/DbcReader.h"
#include "language/LanguageTable.h"
#include "TestFiles.h"

#include <QFile>
#include <QTest>

using namespace Dbc;

namespace {

// Linear search that returns the first signal with that name, or nullptr. Several tests
// dereference the result unchecked, so a missing signal crashes the test rather than failing it.
const Signal *signalNamed(const Message &m, const QString &name)
{
    for (const Signal &s : m.signalList) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// The notes as an English reader of them sees them.
QStringList englishNotes(const Database &db)
{
    // A freshly reset table renders each note through noteText; the tests then match English
    // wording.
    LanguageTable texts;
    texts.reset();
    QStringList out;
    for (const Note &note : db.notes)
        out << noteText(note, texts);
    return out;
}

} // namespace

class TestDbc : public QObject
{
    Q_OBJECT
private slots:
    // Reads the grammar fixture and checks a field from each kind of statement. An r.error is
    // printed if reading fails.
    void readsEachGrammarElement()
    {
        const ReadResult r = readDatabase(readFixture("dbc/grammar.dbc"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Database &db = *r.database;
        QCOMPARE(db.version, QStringLiteral("1.4 test"));
        QCOMPARE(db.nodes, (QStringList{"GW", "ECU1", "ECU2"}));
        QCOMPARE(db.messages.size(), 4);
        QCOMPARE(db.valueTables.value("OnOff").size(), 2);

        const Message &engine = db.messages[0];
        QCOMPARE(engine.id, 291u);
        QVERIFY(!engine.extendedMark);
        QCOMPARE(engine.name, QStringLiteral("Engine"));
        QCOMPARE(engine.length, 8);
        QCOMPARE(engine.sender, QStringLiteral("ECU1"));
        QCOMPARE(engine.transmitters, (QStringList{"ECU1", "ECU2"}));
        // A quoted comment keeps its line break, and its escaped quotes come back as plain quotes.
        QCOMPARE(engine.comment, QStringLiteral("Engine data,\nover two lines with a \"quoted\" word"));
        QCOMPARE(engine.signalList.size(), 4);

        const Signal *speed = signalNamed(engine, "Speed");
        QVERIFY(speed);
        QCOMPARE(speed->startBit, 0);
        QCOMPARE(speed->length, 16);
        QCOMPARE(speed->order, ByteOrder::Intel);
        QVERIFY(!speed->isSigned);
        QCOMPARE(speed->factor, 0.1);
        QCOMPARE(speed->maximum, 6553.5);
        QCOMPARE(speed->unit, QStringLiteral("km/h"));
        QCOMPARE(speed->receivers, (QStringList{"GW", "ECU2"}));
        QCOMPARE(speed->comment, QStringLiteral("Vehicle speed"));

        const Signal *temp = signalNamed(engine, "Temp");
        QVERIFY(temp->isSigned);
        QCOMPARE(temp->offset, -40.0);
        QCOMPARE(temp->minimum, -40.0);

        const Signal *pressure = signalNamed(engine, "Pressure");
        QCOMPARE(pressure->order, ByteOrder::Motorola);
        QCOMPARE(pressure->startBit, 31);

        const Signal *flags = signalNamed(engine, "Flags");
        // A signal that names no receiver has an empty receiver list.
        QVERIFY(flags->receivers.isEmpty());
        QCOMPARE(flags->values.size(), 3);
        QCOMPARE(flags->values[2].value, 2);
        QCOMPARE(flags->values[2].name, QStringLiteral("High"));

        const Message &extended = db.messages[1];
        QVERIFY(extended.extendedMark);
        QCOMPARE(extended.writtenId, 2364540158u);
        QCOMPARE(extended.id, 0x0CF004FEu);
        QCOMPARE(signalNamed(extended, "Ratio")->valueType, ValueType::Float);
        QCOMPARE(signalNamed(extended, "Ratio")->minimum, -3.4e38);
        QCOMPARE(signalNamed(extended, "Level")->valueType, ValueType::Integer);
        // An attribute defined in the file yields a value for a message even where none is set on
        // it, as for engine. An attribute name the file never defines yields nullopt.
        QCOMPARE(db.messageAttribute(extended, "GenMsgCycleTime"), std::optional<QString>("100"));
        QCOMPARE(db.messageAttribute(engine, "GenMsgCycleTime"), std::optional<QString>("0"));
        QCOMPARE(db.messageAttribute(engine, "Unknown"), std::nullopt);

        // Selector is only the multiplexor, PageB is multiplexed by value 1, and SubMux is both a
        // multiplexor and multiplexed by value 2.
        const Message &mux = db.messages[2];
        QVERIFY(signalNamed(mux, "Selector")->multiplexor);
        QVERIFY(!signalNamed(mux, "Selector")->multiplexed);
        QCOMPARE(signalNamed(mux, "PageB")->multiplexed, std::optional<qint64>(1));
        QVERIFY(!signalNamed(mux, "PageB")->multiplexor);
        QVERIFY(signalNamed(mux, "SubMux")->multiplexor);
        QCOMPARE(signalNamed(mux, "SubMux")->multiplexed, std::optional<qint64>(2));

        const Signal *value = signalNamed(db.messages[3], "Value");
        QCOMPARE(value->valueType, ValueType::Double);
        QCOMPARE(value->order, ByteOrder::Motorola);
        QVERIFY(value->isSigned);

        const QStringList notes = englishNotes(db);
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0].startsWith("line 65:") && notes[0].contains("FUTURE_SECTION_"), qPrintable(notes[0]));
    }

    void readsWhatRealFilesBend()
    {
        const ReadResult r = readDatabase(readFixture("dbc/bent.dbc"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Message &m = r.database->messages.value(0);
        QCOMPARE(m.name, QStringLiteral("Bent"));
        QCOMPARE(m.length, 4);
        QCOMPARE(r.database->nodes, (QStringList{"GW", "ECU"}));
        QCOMPARE(m.signalList.size(), 2);
        QVERIFY(m.signalList[0].multiplexor); // a bare m
        QCOMPARE(m.signalList[1].receivers, QStringList{"GW"});
        QCOMPARE(m.signalList[1].comment, QStringLiteral("no semicolon here"));
        QCOMPARE(m.signalList[0].values.size(), 2);
        QCOMPARE(m.comment, QStringLiteral("after the one without"));
        QVERIFY(r.database->notes.isEmpty());
    }

    // Statements about signals stand anywhere in the file; one naming nothing is noted, not fatal.
    void tiesStatementsToSignalsInAnyOrder()
    {
        const ReadResult r = readDatabase("CM_ SG_ 5 S \"said first\";\n"
                                          "SIG_VALTYPE_ 5 S : 1;\n"
                                          "BO_ 5 M: 4 N\n SG_ S : 0|32@1- (1,0) [0|0] \"\" GW\n"
                                          "VAL_ 5 Missing 0 \"x\" ;\n"
                                          "CM_ BO_ 6 \"no such message\";\n");
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Signal &s = r.database->messages.value(0).signalList.value(0);
        QCOMPARE(s.comment, QStringLiteral("said first"));
        QCOMPARE(s.valueType, ValueType::Float);
        QCOMPARE(r.database->notes.size(), 2);
        QStringList notes = englishNotes(*r.database);
        notes.sort();
        QVERIFY2(notes[0].startsWith("line 5:") && notes[0].contains("Missing"), qPrintable(notes[0]));
        QVERIFY2(notes[1].startsWith("line 6:") && notes[1].contains("message 6"), qPrintable(notes[1]));
    }

    void readsSignalAttributes()
    {
        // An attribute value with escaped quotes is read unescaped and set only on S. Signal T and
        // the message get no attributes. definesSignalAttribute is true only for names defined for
        // SG_.
        const ReadResult r = readDatabase("BA_DEF_ SG_ \"OpcUaVariable\" STRING ;\n"
                                          "BA_ \"OpcUaVariable\" SG_ 5 S \"Motor \\\"A\\\" speed\";\n"
                                          "BO_ 5 M: 4 N\n SG_ S : 0|32@1- (1,0) [0|0] \"\" GW\n SG_ T : 0|8@1+ (1,0) [0|0] \"\" GW\n"
                                          "BA_ \"OpcUaVariable\" SG_ 5 Nope \"x\";\n"
                                          "BA_ \"OpcUaVariable\" SG_ x S \"y\";\n");
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Message &m = r.database->messages.value(0);
        QCOMPARE(m.signalList.value(0).attributes.value("OpcUaVariable"), QStringLiteral("Motor \"A\" speed"));
        QVERIFY(m.signalList.value(1).attributes.isEmpty());
        QVERIFY(m.attributes.isEmpty());
        QVERIFY(r.database->definesSignalAttribute("OpcUaVariable"));
        QVERIFY(!r.database->definesSignalAttribute("GenMsgCycleTime"));
        // One the reader cannot attach, and one it cannot read, are passed over with a note each.
        QStringList notes = englishNotes(*r.database);
        notes.sort();
        QCOMPARE(notes.size(), 2);
        QVERIFY2(notes[0].startsWith("line 6:") && notes[0].contains("Nope"), qPrintable(notes[0]));
        QVERIFY2(notes[1].startsWith("line 7:"), qPrintable(notes[1]));
    }

    // The same text in three encodings. The UTF-8 rows come from the cp1252 fixture read as
    // Latin-1, with U+0080 replaced by U+20AC, the character the expected comment ends with.
    void readsEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray cp1252 = readFixture("dbc/cp1252.dbc");
        QTest::newRow("Windows-1252") << cp1252;
        QString text = QString::fromLatin1(cp1252);
        text.replace(QChar(0x80), QChar(0x20AC));
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF" + text.toUtf8());
    }

    void readsEncodings()
    {
        QFETCH(QByteArray, bytes);
        const ReadResult r = readDatabase(bytes);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Message &m = r.database->messages.value(0);
        QCOMPARE(m.signalList.size(), 2);
        QCOMPARE(m.signalList[0].unit, QStringLiteral("\u00B0C"));
        QCOMPARE(m.signalList[1].name, QStringLiteral("Gr\u00F6\u00DFe"));
        QCOMPARE(m.comment, QStringLiteral("K\u00FChlung \u20AC"));
    }

    // Line and column count from 1. For "BO_ 1 M 8 N" the colon is expected where the 8 stands, at
    // column 9; the out-of-range identifier is reported at its first digit, column 5.
    void reportsBrokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("reason");

        QTest::newRow("bad byte order") << readFixture("dbc/broken-signal.dbc") << 5 << 16 << "byte order";
        QTest::newRow("comment never closed") << readFixture("dbc/broken-comment.dbc") << 3 << 11 << "no closing quote";
        QTest::newRow("message without colon") << QByteArray("BO_ 1 M 8 N") << 1 << 9 << "expected ':'";
        QTest::newRow("identifier past 32 bits") << QByteArray("BO_ 4294967296 M: 8 N") << 1 << 5 << "out of range";
        QTest::newRow("signal outside a message") << QByteArray("VERSION \"\"\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" N")
                                                  << 2 << 2 << "outside a message";
        QTest::newRow("sign missing") << QByteArray("BO_ 1 M: 8 N\n SG_ S : 0|8@1* (1,0) [0|0] \"\" N") << 2 << 15
                                      << "'+' or '-'";
        QTest::newRow("unit without quotes") << QByteArray("BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1,0) [0|0] km N") << 2 << 29
                                             << "unit in quotes";
        QTest::newRow("bad multiplexer mark") << QByteArray("BO_ 1 M: 8 N\n SG_ S m1x : 0|8@1+ (1,0) [0|0] \"\" N") << 2
                                              << 8 << "multiplexer";
        QTest::newRow("factor not a number") << QByteArray("BO_ 1 M: 8 N\n\tSG_ S : 0|8@1+ (a,0) [0|0] \"\" N") << 2
                                             << 18 << "factor";
        QTest::newRow("value type out of range") << QByteArray("BO_ 1 M: 8 N\nSIG_VALTYPE_ 1 S : 7;") << 2 << 20
                                                 << "out of range";
        QTest::newRow("a NUL byte") << QByteArray("VERSION \"\"\n\0", 12) << 2 << 1 << "U+0000";
        QTest::newRow("not a database") << QByteArray("hello world") << 1 << 1 << "no section";
        QTest::newRow("empty file") << QByteArray() << 1 << 1 << "no section";
        QTest::newRow("stray number") << QByteArray("VERSION \"\"\n\n  42") << 3 << 3 << "expected a keyword";
        QTest::newRow("value list without text") << QByteArray("BO_ 1 M: 8 N\nVAL_ 1 S 0 \"a\" 1 ;") << 2 << 18
                                                 << "name in quotes";
        QTest::newRow("message name of digits only") << QByteArray("BO_ 1 2017: 8 N") << 1 << 7 << "message name";
        QTest::newRow("signal name glued to a sign") << QByteArray("BO_ 1 M: 8 N\n SG_ -64_BIT : 0|8@1+ (1,0) [0|0] \"\" N")
                                                     << 2 << 6 << "signal name";
        QTest::newRow("signal of length 0") << QByteArray("BO_ 1 M: 8 N\n SG_ S : 0|0@1+ (1,0) [0|0] \"\" N") << 2 << 12
                                            << "out of range";
    }

    // The error must begin with the "line L, column C: " prefix for the same position the result
    // reports, and must contain the reason.
    void reportsBrokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, reason);
        const ReadResult r = readDatabase(bytes);
        QVERIFY(!r.ok());
        QCOMPARE(r.line, line);
        QCOMPARE(r.column, column);
        QVERIFY2(r.error.startsWith(QStringLiteral("line %1, column %2: ").arg(line).arg(column)), qPrintable(r.error));
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    }

    // Inputs that would take a recursive or backtracking reader down.
    void survivesHostileInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        // 200000 open brackets and an unclosed comment of 200000 characters must fail with an
        // error rather than bring the reader down. The two large valid inputs must succeed.
        QTest::newRow("deep brackets") << QByteArray(200000, '(') << false;
        QTest::newRow("long open text") << QByteArray("CM_ \"" + QByteArray(200000, 'x')) << false;
        QTest::newRow("many unknown sections") << QByteArray("VERSION \"\"\n") + QByteArray("X_ 1;\n").repeated(50000)
                                               << true;
        QTest::newRow("one huge message") << QByteArray("BO_ 1 M: 8 N\n")
                                                 + QByteArray(" SG_ S : 0|8@1+ (1,0) [0|0] \"\" N\n").repeated(20000)
                                                 + QByteArray("VAL_ 1 S 0 \"a\";\n").repeated(20000)
                                          << true;
    }

    void survivesHostileInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        const ReadResult r = readDatabase(bytes);
        QCOMPARE(r.ok(), ok);
        // Even with 50000 unknown sections, no more than 101 notes are kept.
        if (ok)
            QVERIFY(r.database->notes.size() <= 101);
    }

    void missingFileGivesTheSystemReason()
    {
        // A file that cannot be opened fails with a non-empty reason.
        const ReadResult r = readDatabaseFile("/nonexistent/folder/bus.dbc");
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
    }

    // Forms real databases bend: names that begin with digits, comments and
    // attributes that attach to nothing. They are read, or skipped with a note;
    // what follows them is read as usual.
    void readsBentForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("signal");   // of the first message
        QTest::addColumn<QString>("comment");  // of the first message
        QTest::addColumn<int>("notes");

        const QByteArray first = "BO_ 304 M: 8 N\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" GW\n";
        // Each bent statement yields one note and leaves the first message as it was. The text is
        // kept only where a well-formed comment on message 304 follows or leads.
        QTest::newRow("comment without keyword") << first + "CM_ 145 \"loose\";\n" << "S" << "" << 1;
        QTest::newRow("signal comment without signal") << first + "CM_ SG_ 304 \"whose?\";\nCM_ BO_ 304 \"kept\";\n"
                                                       << "S" << "kept" << 1;
        QTest::newRow("comment on an unknown object") << first + "CM_ XY_ 304 \"what\";\n" << "S" << "" << 1;
        QTest::newRow("comment without text") << first + "CM_ BO_ 304;\nCM_ BU_ \"no node\";\n" << "S" << "" << 2;
        QTest::newRow("comment with a bad identifier") << first + "CM_ BO_ x1 \"a\";\nCM_ SG_ 1.5 S \"b\";\n"
                                                       << "S" << "" << 2;
        QTest::newRow("comment with more after it") << first + "CM_ BO_ 304 \"kept\" 7 x;\n" << "S" << "kept" << 1;
        // Without ';', the reader still finds the next comment and keeps its text.
        QTest::newRow("comment without ';' before the next one")
            << first + "CM_ 12\nCM_ BO_ 304 \"kept\"\n" << "S" << "kept" << 1;
        QTest::newRow("attributes that attach to nothing")
            << first + "BA_DEF_ BO_ ;\nBA_DEF_DEF_ 5;\nBA_ 7 BO_ 304 1;\nBA_ \"A\" BO_ S 1;\n" << "S" << "" << 4;
    }

    void readsBentForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, signal);
        QFETCH(QString, comment);
        QFETCH(int, notes);
        // Appending the message Last checks that reading goes on after each bent statement: it
        // must come out with its one signal.
        const ReadResult r = readDatabase(bytes + "BO_ 7 Last: 1 N\n SG_ L : 0|8@1+ (1,0) [0|0] \"\" N\n");
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Database &db = *r.database;
        QCOMPARE(db.messages.size(), 2);
        QCOMPARE(db.messages[0].signalList.value(0).name, signal);
        QCOMPARE(db.messages[0].comment, comment);
        QCOMPARE(db.messages[1].name, QStringLiteral("Last"));
        QCOMPARE(db.messages[1].signalList.size(), 1);
        QCOMPARE(db.notes.size(), notes);
        // Every note names the line it came from.
        for (const QString &note : englishNotes(db))
            QVERIFY2(note.startsWith("line "), qPrintable(note));
    }

    void readsNamesThatBeginWithDigits()
    {
        // Node, message and signal names may begin with digits, even where a signal name reads
        // like a number (8e2x). m3 marks 8e2x as multiplexed by 3, and value type 2 gives Double
        // for 64_BIT_LE.
        const ReadResult r = readDatabase("BU_: 1GW\nBO_ 1275 2017_5: 8 1GW\n"
                                          " SG_ 64_BIT_LE : 0|64@1+ (1,0) [0|0] \"\" 1GW, 2ND\n"
                                          " SG_ 8e2x m3 : 0|8@1+ (1,0) [0|0] \"\" GW\n"
                                          "CM_ SG_ 1275 64_BIT_LE \"wide\";\nSIG_VALTYPE_ 1275 64_BIT_LE : 2;\n");
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Database &db = *r.database;
        QCOMPARE(db.nodes, QStringList{"1GW"});
        const Message &m = db.messages.value(0);
        QCOMPARE(m.name, QStringLiteral("2017_5"));
        QCOMPARE(m.sender, QStringLiteral("1GW"));
        QCOMPARE(m.signalList.size(), 2);
        const Signal &s = m.signalList[0];
        QCOMPARE(s.name, QStringLiteral("64_BIT_LE"));
        QCOMPARE(s.receivers, (QStringList{"1GW", "2ND"}));
        QCOMPARE(s.comment, QStringLiteral("wide"));
        QCOMPARE(s.valueType, ValueType::Double);
        QCOMPARE(m.signalList[1].name, QStringLiteral("8e2x"));
        QCOMPARE(m.signalList[1].multiplexed, std::optional<qint64>(3));
        QVERIFY(db.notes.isEmpty());
    }

    // The reader's errors and notes in the chosen language, the parts they name included.
    void speaksTheChosenLanguage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("italian");
        // The Italian texts fill in the numbers and the named parts: the signal length 0 with its
        // range, what was expected and that the end of file was found, and the message a note
        // names.
        QTest::newRow("out of range") << QByteArray("BO_ 1 M: 8 N\n SG_ S : 0|0@1+ (1,0) [0|0] \"\" N")
                                      << "riga 2, colonna 12: la lunghezza del segnale 0 è fuori dall'intervallo (da 1 a 65535)";
        QTest::newRow("found the end") << QByteArray("BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1,0) [0|0]")
                                       << "riga 2, colonna 28: atteso: l'unità tra virgolette; trovato: la fine del file";
        QTest::newRow("note") << QByteArray("CM_ BO_ 6 \"x\";\nBO_ 5 M: 4 N\n")
                              << "riga 1: un commento nomina il messaggio 6, che non è nel file";
    }

    void speaksTheChosenLanguage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, italian);
        LanguageTable texts;
        texts.reset();
        // Loads the Italian language file from the runtime folder; the test requires that it
        // opened.
        QVERIFY(texts.applyFile(QString(CFX_RUNTIME_DIR) + "/LANGUAGE/Italiano.lng").opened);
        const ReadResult r = readDatabase(bytes);
        QCOMPARE(r.ok() ? noteText(r.database->notes.value(0), texts) : errorText(r, texts), italian);
        // A translated list that lost an item gives the English item, never the wrong one.
        texts.applyText(QStringLiteral("STR3896 = una|due\nSTR3897 = una|due\n"));
        const QString mixed = r.ok() ? noteText(r.database->notes.value(0), texts) : errorText(r, texts);
        QVERIFY2(mixed.contains("the signal length") || mixed.contains("the unit") || mixed.contains("a comment"), qPrintable(mixed));
    }
};

// The reader needs no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestDbc)
#include "test_dbc.moc"
