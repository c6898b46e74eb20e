// cfxtool's help, its manual page and its bash completion are made from one
// command list; this holds them to each other, command by command: `help
// COMMAND` says word for word what the manual's section says, the completion
// offers exactly the options the help lists, and offers tables, folders and
// files where they go. Every manual page renders with man -l without warnings.

#include "CfxtoolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The folder holding the manual pages and the completion script, fixed at build time.
const QString DocDir = QStringLiteral(CFX_DOC_DIR);

// code stays -1 when the process timed out or crashed; out and err are then empty.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args, const QString &workDir = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a width limit, man would wrap lines, and a wrapped command heading or option would
    // no longer sit on one line for the parsers below.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("1000")); // no line wraps
    // Rendered text is decoded with fromUtf8, so man must write UTF-8 and not another locale's
    // encoding.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Removing this makes man drop bold and underline formatting when its output is not a
    // terminal, so no control bytes land in the text.
    env.remove(QStringLiteral("MAN_KEEP_FORMATTING"));
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -1, the same as a timeout.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The words of a text, however it was laid out; groff's hyphens and quotes as typed.
QString words(QString text)
{
    for (const QChar c : {QChar(0x2010), QChar(0x2011), QChar(0x2212)})
        text.replace(c, u'-');
    text.replace(QChar(0x2019), u'\'');
    return text.simplified();
}

QString rendered(const QString &page)
{
    const Run r = run(QStringLiteral("man"), {QStringLiteral("-l"), page});
    // An empty string when man fails, so later contains() checks fail rather than error.
    return r.code == 0 ? r.out : QString();
}

// The body of a rendered section.
QString section(const QString &page, const QString &name)
{
    // In rendered output, section headings are the only non-empty lines that do not start with a
    // space. Every following indented or empty line belongs to the body until the next heading.
    // Example: "DESCRIPTION" then "       Reads…" collects the second line.
    QString body;
    bool inSection = false;
    for (const QString &line : page.split(u'\n')) {
        if (!line.isEmpty() && !line.startsWith(u' '))
            inSection = line == name;
        else if (inSection)
            body += line + u'\n';
    }
    return body;
}

// The subsections of a rendered section: heading -> heading and body.
QMap<QString, QString> subsections(const QString &page, const QString &section)
{
    QMap<QString, QString> all;
    bool inSection = false;
    QString current;
    for (const QString &line : page.split(u'\n')) {
        if (!line.isEmpty() && !line.startsWith(u' ')) {
            inSection = line == section;
            continue;
        }
        if (!inSection)
            continue;
        // Subheadings are indented exactly three spaces, and their body lines are indented more.
        // Lines before the first subheading are dropped. Each value begins with its heading, and
        // the QMap returns headings sorted.
        if (line.startsWith(QLatin1String("   ")) && !line.startsWith(QLatin1String("    "))) {
            current = line.trimmed();
            all[current] = current + u'\n';
        } else if (!current.isEmpty()) {
            all[current] += line + u'\n';
        }
    }
    return all;
}

// The commands `cfxtool --help` lists, in its order.
QStringList helpCommands()
{
    const QString help = QString::fromUtf8(cfxtool({QStringLiteral("--help")}).out);
    QStringList names;
    bool inList = false;
    for (const QString &line : help.split(u'\n')) {
        if (!line.startsWith(u' '))
            inList = line == QLatin1String("Commands:");
        else if (inList && line.startsWith(QLatin1String("  cfxtool "))) {
            // A usage line "  cfxtool check DIR" splits on spaces into "", "", "cfxtool", "check",
            // …, so field 3 is the command. A command with several usage lines is kept once, at
            // its first place.
            const QString name = line.section(u' ', 3, 3);
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}

// The options `cfxtool help COMMAND` lists.
QStringList helpOptions(const QString &command)
{
    QStringList options;
    const QString help = QString::fromUtf8(cfxtool({QStringLiteral("help"), command}).out);
    // Only option names indented exactly four spaces at the start of a line are counted. The
    // result is sorted to match complete(), and duplicates are kept.
    static const QRegularExpression option(QStringLiteral("^    (--[a-z-]+)"), QRegularExpression::MultilineOption);
    for (auto it = option.globalMatch(help); it.hasNext();)
        options << it.next().captured(1);
    options.sort();
    return options;
}

// What the completion offers for the command line `words` (the last one being typed).
QStringList complete(const QStringList &words, const QString &workDir = {})
{
    // In bash -c, $0 is "complete" and $1 the script, which is sourced and then shifted away.
    // "cfxtool" and the words fill COMP_WORDS. For {"check","s"}, $# is 3, so COMP_CWORD is 2, the
    // word being typed. Each COMPREPLY entry is printed on its own line. workDir sets what file
    // and folder completion can see.
    const Run r = run(QStringLiteral("bash"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                                 "_cfxtool; printf '%s\\n' \"${COMPREPLY[@]}\""),
                                  QStringLiteral("complete"), DocDir + QStringLiteral("/cfxtool.bash"), QStringLiteral("cfxtool")}
                          + words,
                      workDir);
    // Empty lines are skipped, so an empty reply gives an empty list, not {""}.
    QStringList offered = r.out.split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

} // namespace

// m_manual holds the rendered cfxtool.1 and is set once in initTestCase for every slot.
class TestCfxtoolManual : public QObject
{
    Q_OBJECT

    QString m_manual;

private slots:
    void initTestCase()
    {
        // Without man, the whole class is skipped, not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
            QSKIP("man is not installed (scripts/install-deps installs it)");
        m_manual = rendered(DocDir + QStringLiteral("/cfxtool.1"));
        QVERIFY(m_manual.contains(QLatin1String("COMMANDS")));
        // At least ten commands must be found, so that the comparisons below cannot pass on an
        // empty or misparsed help text.
        QVERIFY(helpCommands().size() >= 10);
    }

    void sameCommandsEverywhere()
    {
        const QStringList help = helpCommands();
        QStringList manual = subsections(m_manual, QStringLiteral("COMMANDS")).keys();
        QStringList sortedHelp = help;
        sortedHelp.sort();
        manual.sort();
        // Both lists are sorted, so only the set of commands is compared, not the order the help
        // lists them in.
        QCOMPARE(manual, sortedHelp);

        QStringList topLevel = sortedHelp;
        // At the first word, the completion must offer every command plus "help" and the four
        // top-level options, and nothing more.
        topLevel << "help" << "--help" << "--version" << "--manual-page" << "--bash-completion";
        topLevel.sort();
        QCOMPARE(complete({""}), topLevel);
    }

    // --help's description, options, exit codes and environment are the manual's sections.
    void overallHelpSaysWhatTheManualSays()
    {
        const CfxtoolRun help = cfxtool({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QMap<QString, QString> blocks;
        // Help paragraphs are separated by blank lines. The second paragraph is the description;
        // the others are found by their heading line, which section(u'\n', 1) drops.
        const QStringList paragraphs = QString::fromUtf8(help.out).split(QStringLiteral("\n\n"));
        QVERIFY(paragraphs.size() > 2);
        blocks[QStringLiteral("DESCRIPTION")] = paragraphs[1];
        for (const QString &p : paragraphs) {
            if (p.startsWith(QLatin1String("Options:\n")))
                blocks[QStringLiteral("OPTIONS")] = p.section(u'\n', 1);
            else if (p.startsWith(QLatin1String("Exit status:\n")))
                blocks[QStringLiteral("EXIT STATUS")] = p.section(u'\n', 1);
            else if (p.startsWith(QLatin1String("Environment:\n")))
                blocks[QStringLiteral("ENVIRONMENT")] = p.section(u'\n', 1);
        }
        // Four entries prove that all three headed paragraphs were found alongside the
        // description.
        QCOMPARE(blocks.size(), 4);
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
            QCOMPARE(words(it.value()), words(section(m_manual, it.key())));
    }

    void helpSaysWhatTheManualSays_data()
    {
        QTest::addColumn<QString>("command");
        // One row per command, taken from the live --help, so a new command is tested without
        // editing this list.
        for (const QString &name : helpCommands())
            QTest::newRow(qPrintable(name)) << name;
    }
    void helpSaysWhatTheManualSays()
    {
        QFETCH(QString, command);
        const CfxtoolRun help = cfxtool({QStringLiteral("help"), command});
        QCOMPARE(help.exitCode, 0);
        const QString section = subsections(m_manual, QStringLiteral("COMMANDS")).value(command);
        QVERIFY2(!section.isEmpty(), qPrintable(command));
        // The help and the manual's subsection must give the same words in the same order; only
        // layout, hyphens and quotes may differ.
        QCOMPARE(words(QString::fromUtf8(help.out)), words(section));
        // Every command states its exit codes and an example.
        QVERIFY(section.contains(QLatin1String("Exit status:")));
        QVERIFY(section.contains(QLatin1String("Example:")));
        // The trailing space means another command that merely begins with this name cannot
        // satisfy the check.
        QVERIFY(section.contains(QStringLiteral("cfxtool ") + command + u' '));
    }

    void completionOffersTheHelpsOptions_data() { helpSaysWhatTheManualSays_data(); }
    void completionOffersTheHelpsOptions()
    {
        QFETCH(QString, command);
        // "--" is the word being typed. The completion must then offer exactly the options the
        // help lists, sorted the same way.
        QCOMPARE(complete({command, "--"}), helpOptions(command));
    }

    void completionOffersWhatGoesWhere_data()
    {
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<QStringList>("offered");
        // The working folder holds a folder "sub" and an empty file "some.lng", so "s" could
        // complete to either; each row says which are allowed there.
        QTest::newRow("table names") << QStringList{"export-csv", "dir", ""} << QStringList{"opcua", "receive", "send"};
        QTest::newRow("a table begun") << QStringList{"import-csv", "dir", "re"} << QStringList{"receive"};
        QTest::newRow("folders only for DIR") << QStringList{"check", "s"} << QStringList{"sub"};
        QTest::newRow("files for FILE") << QStringList{"lang", "s"} << QStringList{"some.lng", "sub"};
        QTest::newRow("the file after the table") << QStringList{"export-csv", "dir", "send", "s"} << QStringList{"some.lng", "sub"};
        QTest::newRow("an option's words") << QStringList{"import-dbc", "a.dbc", "dir", "--byte-order", ""} << QStringList{"big", "little"};
        QTest::newRow("an option's free value") << QStringList{"update", "--jobs", ""} << QStringList{};
        QTest::newRow("an option's file") << QStringList{"update", "--devices", "s"} << QStringList{"some.lng", "sub"};
        // "--node" takes "Gateway" as its value, so "s" is the first operand, the database file.
        QTest::newRow("operands counted past option values") << QStringList{"import-dbc", "--node", "Gateway", "s"} << QStringList{"some.lng", "sub"};
        // "--json" takes no value, so "a.dbc" is the first operand and "s" the second, the folder.
        QTest::newRow("the folder after the database") << QStringList{"import-dbc", "--json", "a.dbc", "s"} << QStringList{"sub"};
        QTest::newRow("nothing past the last operand") << QStringList{"check", "dir", "s"} << QStringList{};
        QTest::newRow("help names commands") << QStringList{"help", "im"} << QStringList{"import-csv", "import-dbc"};
        QTest::newRow("unknown command") << QStringList{"nosuch", "s"} << QStringList{};
    }
    void completionOffersWhatGoesWhere()
    {
        QFETCH(QStringList, line);
        QFETCH(QStringList, offered);
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkdir("sub"));
        QFile file(work.filePath("some.lng"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(complete(line, work.path()), offered);
    }

    void manualsRenderWithoutWarnings_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("cfxtool") << "cfxtool.1";
        QTest::newRow("marquetor") << "marquetor.1";
        QTest::newRow("gwsim") << "gwsim.1";
    }
    void manualsRenderWithoutWarnings()
    {
        QFETCH(QString, page);
        // Each page is checked both plain and gzipped.
        for (const QString &file : {page, page + QStringLiteral(".gz")}) {
            // With --warnings, man reports groff's warnings on standard error, which must be
            // empty.
            const Run r = run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), DocDir + u'/' + file});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.err, QString());
            for (const char *heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"})
                QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(heading)),
                                                           QRegularExpression::MultilineOption)),
                         heading);
        }
    }

    void versionAgrees()
    {
        const CfxtoolRun version = cfxtool({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("cfxtool " CFX_SOFTWARE_VERSION " "));
        // After words(), the rendered page ends with its footer: the version and the page name.
        QVERIFY(words(m_manual).endsWith(QStringLiteral("cfxtool " CFX_SOFTWARE_VERSION " CFXTOOL(1)")));
    }

    // gwsim has its own options: its manual lists each one its --help does.
    void gwsimManualListsItsOptions()
    {
        const Run help = run(QStringLiteral(CFX_RUNTIME_DIR "/gwsim"), {QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        // Every "--name" anywhere in gwsim's help is collected, not only indented ones. The
        // --memory check shows the pattern matched anything at all.
        static const QRegularExpression option(QStringLiteral("(--[a-z-]+)"));
        QStringList options;
        for (auto it = option.globalMatch(help.out); it.hasNext();)
            options << it.next().captured(1);
        QVERIFY(options.contains(QStringLiteral("--memory")));
        const QString manual = words(rendered(DocDir + QStringLiteral("/gwsim.1")));
        for (const QString &o : options)
            QVERIFY2(manual.contains(o + u' '), qPrintable(o));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"nosuch"};
        QTest::newRow("help of an unknown command") << QStringList{"help", "nosuch"};
        QTest::newRow("help of two commands") << QStringList{"help", "lang", "check"};
    }
    void badUsage()
    {
        QFETCH(QStringList, args);
        const CfxtoolRun r = cfxtool(args);
        // Bad usage exits 2 with nothing on standard output. The usage on standard error lists
        // each command on its own line, indented two spaces.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.startsWith("usage: cfxtool COMMAND"));
        QVERIFY(r.err.contains("\n  import-dbc\n"));
    }
};

QTEST_MAIN(TestCfxtoolManual)
#include "test_cfxtool_manual.moc"
