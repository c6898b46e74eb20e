// The language table and language files: line rules, encodings, fall-backs.

#include "language/DefaultTexts.h"
#include "language/QtTexts.h"
#include "language/TextDecoding.h"
#include "language/LanguageTable.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using Expected = QMap<int, QString>;
// Maps an index to its expected text; registered so it can travel in a QTest data column.
Q_DECLARE_METATYPE(Expected)

namespace {

// English default of an index, read from a freshly reset table, to compare against after a load.
QString english(int index)
{
    LanguageTable table;
    table.reset();
    return table.text(index);
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        LanguageTable table;
        table.reset();
        // The table has 4200 slots, 0 to 4199; the last default is empty, and indices outside the
        // range give an empty string instead of failing.
        QCOMPARE(table.size(), 4200);
        QCOMPARE(table.text(0), QStringLiteral("Begin"));
        QCOMPARE(table.text(9), QStringLiteral("None Configuration Opened "));
        QCOMPARE(table.text(1427), QStringLiteral("Error row %d!! Position Must be Between 0 and %d"));
        QCOMPARE(table.text(2063), QStringLiteral("Enable or Disable the possibility to send the CAN Frame by Command"));
        QCOMPARE(table.text(4199), QString());
        QCOMPARE(table.text(-1), QString());
        QCOMPARE(table.text(4200), QString());
    }

    // The built-in defaults hold every text of the shared list, exactly.
    void defaultsMatchTheSharedList()
    {
        // The shared list lives outside the test fixtures; when it is absent the check is skipped,
        // not failed.
        QFile list(QStringLiteral(CFX_FIXTURES "/../../../shared/texts.tsv"));
        if (!list.open(QIODevice::ReadOnly))
            QSKIP("the shared text list is not beside this checkout");
        LanguageTable table;
        table.reset();
        while (!list.atEnd()) {
            // readLine keeps the line end, so it is chopped before the text is compared.
            QString line = QString::fromUtf8(list.readLine());
            if (line.endsWith(u'\n'))
                line.chop(1);
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // Each data line is the index, a tab, then the exact expected text; blank and # lines
            // are skipped.
            const qsizetype tab = line.indexOf(u'\t');
            const int index = line.left(tab).toInt();
            QCOMPARE(table.text(index), line.mid(tab + 1));
        }
    }

    void lines_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Expected>("expected");

        // Only the indices a file names change; index 1 keeps its default "Step 1".
        QTest::newRow("one line") << "STR0 = Inizio" << Expected{{0, "Inizio"}, {1, "Step 1"}};
        QTest::newRow("comment cut") << "STR15 = Nuova Configurazione /#/ step 1"
                                     << Expected{{15, "Nuova Configurazione"}};
        // Text between two pilcrows keeps its leading and trailing blanks, which plain trimming
        // would lose.
        QTest::newRow("pilcrows keep blanks") << QString::fromUtf8("STR305 = ¶ Pagina ¶")
                                              << Expected{{305, " Pagina "}};
        // Pilcrows are the only way to store an empty text; the rows below show a bare empty text
        // leaves the default.
        QTest::newRow("two pilcrows store empty") << QString::fromUtf8("STR5 = ¶¶") << Expected{{5, ""}};
        QTest::newRow("one pilcrow stores empty") << QString::fromUtf8("STR5 = ¶") << Expected{{5, ""}};
        // A pilcrow after text ends it, so "ab¶cd" stores "ab".
        QTest::newRow("pilcrow in the middle cuts") << QString::fromUtf8("STR5 = ab¶cd") << Expected{{5, "ab"}};
        QTest::newRow("empty text ignored") << "STR5 =" << Expected{{5, "Step 5"}};
        QTest::newRow("blanks only ignored") << "STR5 =    " << Expected{{5, "Step 5"}};
        QTest::newRow("only a comment ignored") << "STR5 = /#/ note" << Expected{{5, "Step 5"}};
        // 4200 is one past the last slot, so the line is dropped and slot 4199 stays empty.
        QTest::newRow("index 4200 ignored") << "STR4200 = x" << Expected{{4199, ""}};
        QTest::newRow("negative index ignored") << "STR-1 = x" << Expected{{0, "Begin"}};
        // The STR prefix is matched case-sensitively.
        QTest::newRow("lower-case str ignored") << "str5 = x" << Expected{{5, "Step 5"}};
        QTest::newRow("letters as index ignored") << "STRx = y" << Expected{{5, "Step 5"}};
        QTest::newRow("no equals ignored") << "STR5 x" << Expected{{5, "Step 5"}};
        // Only the first equals sign separates index from text.
        QTest::newRow("further equals belong to the text") << "STR5 = a = b" << Expected{{5, "a = b"}};
        QTest::newRow("second line wins") << "STR7 = first\nSTR7 = second" << Expected{{7, "second"}};
        QTest::newRow("no blank before equals") << "STR12=Text" << Expected{{12, "Text"}, {1, "Step 1"}};
        // Blanks may stand before STR, between STR and the number, and around the equals sign.
        QTest::newRow("blanks around the index") << "  STR 21  =  x  " << Expected{{21, "x"}};
        QTest::newRow("headings and blank lines") << "[Main]\n\n; note\nSTR3 = Passo 3\n"
                                                  << Expected{{3, "Passo 3"}};
        // CR, CRLF and LF CR all end lines; the blank lines they make are skipped.
        QTest::newRow("CR line ends") << "STR1 = a\rSTR2 = b\rSTR3 = c" << Expected{{1, "a"}, {2, "b"}, {3, "c"}};
        QTest::newRow("CRLF line ends") << "STR1 = a\r\nSTR2 = b\r\n" << Expected{{1, "a"}, {2, "b"}};
        QTest::newRow("mixed line ends") << "STR1 = a\n\rSTR2 = b\r\n\nSTR3 = c" << Expected{{1, "a"}, {2, "b"}, {3, "c"}};
        QTest::newRow("tabs trimmed") << "\tSTR4 =\tVier\t" << Expected{{4, "Vier"}};
        QTest::newRow("printf text kept") << "STR1427 = Errore riga %d!! 0 - %d"
                                          << Expected{{1427, "Errore riga %d!! 0 - %d"}};
    }

    void lines()
    {
        QFETCH(QString, file);
        QFETCH(Expected, expected);
        LanguageTable table;
        table.reset();
        // Keys absent from the expected map are not checked.
        table.applyText(file);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(table.text(it.key()), it.value());
    }

    void reportsIgnoredLines()
    {
        LanguageTable table;
        table.reset();
        const LanguageFileReport report = table.applyText("STR1 = a\nSTRx = b\nnot a line\nSTR9999 = c\nSTR2 = /#/");
        QCOMPARE(report.storedIndices, QList<int>{1});
        QCOMPARE(report.ignored.size(), 3);
        QCOMPARE(report.ignored[0].line, 2);
        QCOMPARE(report.ignored[1].line, 4);
        QCOMPARE(report.ignored[2].line, 5);
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The same two lines in every encoding; the loader must find each from its bytes alone.
        const QString text = QString::fromUtf8("STR0 = Città €\r\nSTR1 = Größe");
        auto encode = [&text](QStringConverter::Encoding e) {
            QStringEncoder encoder(e);
            return QByteArray(encoder.encode(text));
        };
        // QStringEncoder writes no BOM by default, so each BOM is prepended by hand.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("UTF-8 without BOM") << text.toUtf8();
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + encode(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + encode(QStringConverter::Utf16BE);
        // No BOM and not valid UTF-8, so the file must be read as Windows-1252.
        QTest::newRow("Windows-1252") << QByteArray("STR0 = Citt\xE0 \x80\r\nSTR1 = Gr\xF6\xDF" "e");
    }

    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("Test.lng");
        QVERIFY(writeFile(path, bytes));
        LanguageTable table;
        table.reset();
        QVERIFY(table.applyFile(path).opened);
        QCOMPARE(table.text(0), QString::fromUtf8("Città €"));
        QCOMPARE(table.text(1), QString::fromUtf8("Größe"));
    }

    void loadLangFallsBack_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("languageAfter");
        QTest::addColumn<QString>("text0");

        // A missing language falls back to English: the built-in defaults, overlaid with
        // English.lng when one exists; an empty name does the same.
        QTest::newRow("language file present") << QStringList{"Italiano"} << "Italiano" << "Italiano" << "Inizio";
        QTest::newRow("missing file, no English.lng") << QStringList{} << "Italiano" << "English" << "Begin";
        QTest::newRow("missing file, English.lng applied") << QStringList{"English"} << "Deutsch" << "English"
                                                           << "Start here";
        QTest::newRow("empty language name") << QStringList{} << "" << "English" << "Begin";
    }

    void loadLangFallsBack()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, language);
        QFETCH(QString, languageAfter);
        QFETCH(QString, text0);
        QTemporaryDir dir;
        if (files.contains("Italiano"))
            QVERIFY(writeFile(dir.filePath("Italiano.lng"), "STR0 = Inizio\nSTR15 = Nuova Configurazione"));
        if (files.contains("English"))
            QVERIFY(writeFile(dir.filePath("English.lng"), "STR0 = Start here"));

        LanguageTable table;
        table.load(dir.path(), language);
        // load() takes the language by reference and rewrites it to the one actually used.
        QCOMPARE(language, languageAfter);
        QCOMPARE(table.language(), languageAfter);
        QCOMPARE(table.text(0), text0);
    }

    // Switching to a language that does not set an index brings its English default back.
    void switchingRestoresDefaults()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("Italiano.lng"), "STR15 = Nuova Configurazione"));
        QVERIFY(writeFile(dir.filePath("Deutsch.lng"), "STR16 = Konfiguration öffnen"));
        LanguageTable table;
        QString language = "Italiano";
        // Each load starts from the defaults, so index 15 set by Italiano is back to English after
        // Deutsch.
        table.load(dir.path(), language);
        QCOMPARE(table.text(15), QStringLiteral("Nuova Configurazione"));
        language = "Deutsch";
        table.load(dir.path(), language);
        QCOMPARE(table.text(15), english(15));
        QCOMPARE(table.text(16), QString::fromUtf8("Konfiguration öffnen"));
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 131 is odd, so (i * 131 + 7) & 0xFF runs through all 256 byte values in every block of
        // 256.
        QByteArray binary(4096, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 131 + 7) & 0xFF);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("binary") << binary;
        // A huge line or index must not stop the lines after it from being read.
        QTest::newRow("1 MB line") << "STR0 = " + QByteArray(1 << 20, 'a') + "\nSTR1 = ok";
        QTest::newRow("1 MB index") << "STR" + QByteArray(1 << 20, '9') + " = x\nSTR1 = ok";
        // A UTF-16 BOM followed by an odd number of bytes.
        QTest::newRow("odd UTF-16 length") << QByteArray("\xFF\xFESTR1") + char(0);
        QTest::newRow("truncated UTF-8") << QByteArray("STR1 = ok\nSTR2 = \xE2\x82");
    }

    void badFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("Bad.lng"), bytes));
        LanguageTable table;
        QString language = "Bad";
        table.load(dir.path(), language);
        // Whatever the bytes, the table keeps its 4200 slots and untouched indices keep their
        // English texts.
        QCOMPARE(table.size(), 4200);
        if (QByteArray(QTest::currentDataTag()).startsWith("1 MB"))
            QCOMPARE(table.text(1), QStringLiteral("ok"));
        QCOMPARE(table.text(18), english(18));
    }

    void unreadableFileKeepsDefaults()
    {
        QTemporaryDir dir;
        // A folder named like a language file: applyFile reports it and changes nothing.
        QVERIFY(QDir(dir.path()).mkdir("Folder.lng"));
        LanguageTable table;
        table.reset();
        const LanguageFileReport report = table.applyFile(dir.filePath("Folder.lng"));
        QVERIFY(!report.opened);
        QCOMPARE(report.error, QStringLiteral("is a folder"));
        QCOMPARE(table.text(0), QStringLiteral("Begin"));
    }

    // Each shipped language file sets every text the program uses, ignores no
    // line, and keeps the blanks and placeholders the English text carries.
    void shippedLanguageFiles_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *name : {"English", "Italiano", "Deutsch"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void shippedLanguageFiles()
    {
        QFETCH(QString, language);
        LanguageTable table;
        table.reset();
        const LanguageFileReport report = table.applyFile(QStringLiteral(CFX_RUNTIME_DIR "/LANGUAGE/") + language + ".lng");
        QVERIFY(report.opened);
        QVERIFY(report.ignored.isEmpty());
        const QSet<int> stored(report.storedIndices.begin(), report.storedIndices.end());
        // For each default text the file must set it, non-empty, with the same leading and
        // trailing blank and the same number of %d placeholders; English must match exactly.
        for (const DefaultText &d : defaultTexts()) {
            const QString english = QString::fromUtf16(d.text);
            const QString text = table.text(d.index);
            const QByteArray where = QByteArray::number(d.index);
            QVERIFY2(stored.contains(d.index), where);
            QVERIFY2(!text.isEmpty(), where);
            QVERIFY2(text.startsWith(u' ') == english.startsWith(u' '), where);
            QVERIFY2(text.endsWith(u' ') == english.endsWith(u' '), where);
            QVERIFY2(text.count(QStringLiteral("%d")) == english.count(QStringLiteral("%d")), where);
            if (language == u"English")
                QCOMPARE(text, english);
        }
    }

    void localeOfLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("Italiano") << "Italiano" << "it";
        QTest::newRow("Deutsch") << "Deutsch" << "de";
        QTest::newRow("English name") << "German" << "de";
        QTest::newRow("case ignored") << "DEUTSCH" << "de";
        QTest::newRow("English") << "English" << "en";
        QTest::newRow("unknown") << "Klingon Prime" << "C";
        QTest::newRow("empty") << "" << "C";
    }

    void localeOfLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        // Native and English names both map, case ignored; unknown or empty names give the C
        // locale, shown here as "C".
        const QLocale found = ::localeOfLanguage(language);
        QCOMPARE(found.language() == QLocale::C ? QStringLiteral("C") : QLocale::languageToCode(found.language()), locale);
    }

    // Qt's standard button texts follow the language; English when the catalogue is missing.
    void qtTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("catalogues");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Italiano") << "Italiano" << true << "Annulla";
        QTest::newRow("Deutsch") << "Deutsch" << true << "Abbrechen";
        QTest::newRow("English") << "English" << true << "Cancel";
        QTest::newRow("unknown language") << "Klingon Prime" << true << "Cancel";
        QTest::newRow("catalogue missing") << "Italiano" << false << "Cancel";
    }

    void qtTexts()
    {
        QFETCH(QString, language);
        QFETCH(bool, catalogues);
        QFETCH(QString, cancel);
        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The Italian catalogue stands for all of Qt's installed translations.
        if (catalogues && !QFileInfo::exists(qtFolder + "/qtbase_it.qm"))
            QSKIP("Qt's translations are not installed");
        QTemporaryDir empty;
        // German is installed first, so a failing switch must drop it rather than leave German
        // texts.
        QVERIFY(useQtTexts("Deutsch", qtFolder) || !catalogues); // one installed before
        // useQtTexts returns true only when a catalogue was installed; English and unknown
        // languages install none.
        QCOMPARE(useQtTexts(language, catalogues ? qtFolder : empty.path()), cancel != u"Cancel");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        // Back to English so later cases start from Qt's own texts.
        useQtTexts("English", qtFolder);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void windows1252HighRange()
    {
        // 0x80 to 0x9F map to characters away from their Latin-1 code points, e.g. 0x80 to U+20AC,
        // while 0xA0 and 0xFF keep theirs.
        QCOMPARE(decodeWindows1252("\x80\x8A\x9F\xA0\xFF"), QString::fromUtf16(u"\u20AC\u0160\u0178\u00A0\u00FF"));
    }

    // Buttons of one strip never read the same in a shipped language (Cancel
    // and Undo were both "Annulla").
    void buttonStripsReadDistinctly_data() { shippedLanguageFiles_data(); }

    void buttonStripsReadDistinctly()
    {
        QFETCH(QString, language);
        LanguageTable table;
        table.reset();
        QVERIFY(table.applyFile(QStringLiteral(CFX_RUNTIME_DIR "/LANGUAGE/") + language + ".lng").opened);
        // Each list is the texts shown together on one button strip; 3323 and 3324 belong to three
        // strips, so their texts must differ from every button beside them.
        const QList<QList<int>> strips{{1402, 1403, 1404, 1405, 1406, 1407, 3323, 3324}, // OPC UA variables
                                       {1902, 1903, 1904, 1905, 1906, 1907, 3323, 3324}, // receive frames
                                       {2002, 2003, 2004, 2005, 2006, 2007, 3323, 3324}, // send frames
                                       {3211, 3212, 3213, 3214}};                       // data map
        for (const QList<int> &strip : strips) {
            QSet<QString> seen;
            for (const int index : strip) {
                const QString text = table.text(index);
                QVERIFY2(!seen.contains(text), qPrintable(QStringLiteral("%1: %2").arg(index).arg(text)));
                seen.insert(text);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
