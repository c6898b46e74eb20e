// cfxtool export-dbc and export-nodeset as whole processes: exit codes, the
// file and standard output, what is listed as left out, and second opinions
// from other readers: canmatrix on the database, xmllint on the NodeSet.

#include "CfxtoolRun.h"
#include "ExportConfigs.h"

#include "dbc/DbcReader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ExportConfigs;

namespace {

// A configuration that both exports take whole: the cases built on it expect exit code 0 and
// nothing on standard error.
Config complete()
{
    return Config{{var("UInt16", 10, "Speed"), var("Int16", 20, "Setpoint", true)},
                  {rx("0x181", false, {10, 11, 12})},
                  {tx("0x201", false, {20, 21}, 100, "Set")}};
}

// Rows are numbered from 1 in the order given here, as the expected messages show. Row 1 "Split"
// is expected to be left out by export-dbc because its bytes lie in two frames. Row 2 "bad name"
// is not an identifier, and row 4 repeats the Name of row 3; export-nodeset leaves both of those
// out. The send list is empty.
Config withLeftOuts()
{
    return Config{{var("Int32", 0, "Split"), var("Byte", 10, "bad name"), var("Byte", 11, "Twice"), var("Byte", 12, "Twice")},
                  {rx("0x100", false, {0, 1}), rx("0x101", false, {2, 3, 10, 11, 12})},
                  {}};
}

// A program's output, or a failed check naming the program when it cannot run.
QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    // Waits at most 60 s. On a timeout or a crash the process is killed and reaped, and the marker
    // text is returned in place of output. *exitCode is then left as the caller set it, which is
    // why callers start it at -1 and check for 0.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return "<did not run>";
    }
    if (exitCode)
        *exitCode = p.exitCode();
    // Trimmed, so a one-line XPath answer compares without its newline.
    return p.readAllStandardOutput().trimmed();
}

// The database as the project's reader reads it, in the form of canmatrix_reading.py.
QJsonObject ownReading(const QByteArray &dbc)
{
    // Builds the same JSON shape that the Python script prints, so the two readings can be
    // compared as text. QJsonObject keeps its keys sorted, so the order in which they are inserted
    // here does not matter.
    const Dbc::ReadResult r = Dbc::readDatabase(dbc);
    // A database the project cannot read gives an object holding only "error". It then differs
    // from the other reading, and the failure shows the reader's message.
    if (!r.ok())
        return {{"error", r.error}};
    QJsonArray messages;
    for (const Dbc::Message &m : r.database->messages) {
        QJsonArray signalList;
        for (const Dbc::Signal &s : m.signalList) {
            // "float" is true for every value type other than Integer. Receivers are joined with
            // commas, and "variable" is the signal's OpcUaVariable attribute.
            signalList.append(QJsonObject{{"name", s.name},
                                          {"start", double(s.startBit)},
                                          {"size", double(s.length)},
                                          {"intel", s.order == Dbc::ByteOrder::Intel},
                                          {"signed", s.isSigned},
                                          {"float", s.valueType != Dbc::ValueType::Integer},
                                          {"min", s.minimum},
                                          {"max", s.maximum},
                                          {"receivers", s.receivers.join(u',')},
                                          {"variable", s.attributes.value("OpcUaVariable")}});
        }
        messages.append(QJsonObject{{"id", double(m.id)},
                                    {"extended", m.extendedMark},
                                    {"name", m.name},
                                    {"size", double(m.length)},
                                    {"sender", m.sender},
                                    {"cycle", m.attributes.value("GenMsgCycleTime")},
                                    {"signals", signalList}});
    }
    // Nodes are joined with commas, so order and spelling both count in the comparison.
    return {{"nodes", r.database->nodes.join(u',')}, {"messages", messages}};
}

} // namespace

class TestCfxtoolExport : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the command, which configuration to write, extra options, the expected exit
    // code and the exact lines expected on standard error. The line list is compared whole, so any
    // extra warning fails the row. Exit 3 marks a file written with rows left out.
    void exitsAsItsContractSays_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("leftOuts");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("stderrLines");
        QTest::newRow("database, all exported") << "export-dbc" << false << QStringList{} << 0 << QStringList{};
        QTest::newRow("database, big-endian, own node")
            << "export-dbc" << false << QStringList{"--byte-order", "big", "--node", "Gateway"} << 0 << QStringList{};
        QTest::newRow("database, some left out")
            << "export-dbc" << true << QStringList{} << 3
            << QStringList{"left out OPC UA row 1 (Split): its bytes are spread over two or more frames"};
        QTest::newRow("NodeSet, all exported") << "export-nodeset" << false << QStringList{} << 0 << QStringList{};
        // export-nodeset reports only the two Name rows, not "Split", because a NodeSet has no
        // frames to spread over.
        QTest::newRow("NodeSet, some left out")
            << "export-nodeset" << true << QStringList{"--namespace-uri", "urn:plant:line1"} << 3
            << QStringList{"left out OPC UA row 2 (bad name): its Name is not an identifier (a letter or _ first, then letters, "
                           "digits, _, . or -; at most 128 characters)",
                           "left out OPC UA row 4 (Twice): its Name repeats that of row 3"};
    }

    void exitsAsItsContractSays()
    {
        QFETCH(QString, command);
        QFETCH(bool, leftOuts);
        QFETCH(QStringList, options);
        // The folder and everything written into it are removed when the test function returns.
        QTemporaryDir dir;
        (leftOuts ? withLeftOuts() : complete()).writeTo(dir.path());
        // The file goes into a subfolder created first, because the tool does not create folders:
        // the "an output that cannot be written" case expects exit 1 for a missing one.
        const QString file = dir.filePath("out/export.file");
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        const CfxtoolRun r = cfxtool(QStringList{command, dir.path(), file} + options);
        QTEST(r.exitCode, "exitCode");
        // Empty parts are skipped, so the trailing newline adds no empty line to the comparison.
        QStringList lines = QString::fromUtf8(r.err).split(u'\n', Qt::SkipEmptyParts);
        QTEST(lines, "stderrLines");
        // The file is written also when some rows are left out; the summary goes to standard output.
        QVERIFY(QFileInfo(file).size() > 0);
        // A summary is printed on every run, even on exit 0. VERIFY2 shows standard output if it
        // is not.
        QVERIFY2(r.out.contains("left out"), r.out.constData());

        // Standard output takes the same bytes, the summary then going to standard error.
        const CfxtoolRun toStdout = cfxtool(QStringList{command, dir.path(), "-"} + options);
        QCOMPARE(toStdout.exitCode, r.exitCode);
        QCOMPARE(toStdout.out, readFile(file));
        // The summary printed on standard output in the first run must reappear, trimmed, on
        // standard error in this run.
        QVERIFY(toStdout.err.contains(r.out.trimmed()));
    }

    // Exit 1 covers bad arguments and an output that cannot be written. Exit 2 covers a
    // configuration folder or table that cannot be read. The message only needs to be a substring
    // of standard error.
    void refusesWhatItCannotDo_data()
    {
        QTest::addColumn<QStringList>("args"); // DIR stands for the configuration folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{"export-dbc", "DIR"} << 1 << "usage: cfxtool export-dbc";
        QTest::newRow("unknown option") << QStringList{"export-dbc", "DIR", "-", "--json"} << 1 << "usage:";
        QTest::newRow("option twice") << QStringList{"export-dbc", "DIR", "-", "--node", "A", "--node", "B"} << 1 << "usage:";
        QTest::newRow("byte order") << QStringList{"export-dbc", "DIR", "-", "--byte-order", "middle"} << 1 << "usage:";
        QTest::newRow("option without its value") << QStringList{"export-dbc", "DIR", "-", "--node"} << 1 << "usage:";
        QTest::newRow("the bus as node") << QStringList{"export-dbc", "DIR", "-", "--node", "BUS"} << 1 << "not a node name";
        QTest::newRow("a node of two words") << QStringList{"export-dbc", "DIR", "-", "--node", "G W"} << 1 << "not a node name";
        QTest::newRow("empty namespace") << QStringList{"export-nodeset", "DIR", "-", "--namespace-uri", " "} << 1 << "usage:";
        // The output names a table of the configuration. The test's last check proves that table
        // is left untouched.
        QTest::newRow("a file of the configuration") << QStringList{"export-nodeset", "DIR", "DIR/OPC_UA_Server.xml"} << 1
                                                     << "is a file of the configuration itself";
        QTest::newRow("no folder") << QStringList{"export-dbc", "DIR/missing", "-"} << 2 << "not a folder";
        // The "broken" subfolder, whose receive table is cut off mid-tag.
        QTest::newRow("a table that is not XML") << QStringList{"export-nodeset", "DIR/broken", "-"} << 2 << "CAN_Rec_Frames.xml";
        QTest::newRow("an output that cannot be written") << QStringList{"export-dbc", "DIR", "DIR/none/x.dbc"} << 1 << "x.dbc";
    }

    void refusesWhatItCannotDo()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        complete().writeTo(dir.path());
        // A second full configuration is written into "broken", so that only its receive table
        // (overwritten next) is bad.
        complete().writeTo(dir.filePath("broken"));
        QVERIFY(writeFile(dir.filePath("broken/CAN_Rec_Frames.xml"), "<Receive_Frames><row"));
        // Taken before the run, to show that no refused command writes over the configuration.
        const QByteArray before = readFile(dir.filePath("OPC_UA_Server.xml"));
        // Anchored at the start, so "DIR/missing" becomes the temporary path followed by
        // "/missing", while "-" and option values stay as they are.
        args.replaceInStrings(QRegularExpression("^DIR"), dir.path());
        const CfxtoolRun r = cfxtool(args);
        QTEST(r.exitCode, "exitCode");
        QFETCH(QString, message);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        // A refused command prints nothing on standard output, even when "-" asks for the export
        // there.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(readFile(dir.filePath("OPC_UA_Server.xml")), before);
    }

    void canmatrixReadsWhatTheProjectReads_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("little") << "little";
        QTest::newRow("big") << "big";
    }

    void canmatrixReadsWhatTheProjectReads()
    {
        QFETCH(QString, order);
        QTemporaryDir dir;
        // withLeftOuts is extended with more types, two extended 29-bit identifiers and the 11-bit
        // maximum 0x7FF. Its left-out rows remain, hence the expected exit 3.
        Config c = withLeftOuts();
        c.variables << var("Float", 40, "Temp") << var("UInt64", 50, "Count") << var("Int16", 60, "Out", true)
                    << var("Boolean", 62, "Flag", true);
        c.receive << rx("0x18FF0001", true, {43, 42, 41, 40, 50, 51, -1, 52}) << rx("0x7FF", false, {50, 51, 52, 53, 54, 55, 56, 57});
        c.send << tx("0x1FFFFFFF", true, {60, 61, 62}, 20, "Out frame");
        c.writeTo(dir.path());
        const QString file = dir.filePath("c.dbc");
        QCOMPARE(cfxtool({"export-dbc", dir.path(), file, "--byte-order", order}).exitCode, 3);

        // A fixed interpreter path, not a PATH lookup. The script sits in the parent of the
        // fixtures folder.
        const QString python = QStringLiteral("/usr/bin/python3");
        int exitCode = -1;
        const QByteArray second = run(python, {QStringLiteral(CFX_FIXTURES "/../canmatrix_reading.py"), file}, &exitCode);
        // exitCode stays -1 when the interpreter cannot run at all, because run() sets it only on
        // a normal exit.
        QVERIFY2(exitCode == 0, "canmatrix does not read the file: scripts/install-deps installs python3-canmatrix");
        QJsonParseError error;
        const QJsonObject theirs = QJsonDocument::fromJson(second, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject ours = ownReading(readFile(file));
        // Five messages: four receive frames (0x100, 0x101, 0x18FF0001, 0x7FF) and one send frame
        // (0x1FFFFFFF). This holds even though "Split" is left out.
        QCOMPARE(theirs["messages"].toArray().size(), 5);
        // The two readings are compared as serialized text, so any value that differs shows up in
        // the failure diff.
        QCOMPARE(QJsonDocument(theirs).toJson(), QJsonDocument(ours).toJson());
    }

    void xmllintTakesTheNodeSet()
    {
        // The test fails, rather than skips, when xmllint is absent.
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        QVERIFY2(!xmllint.isEmpty(), "xmllint is missing: scripts/install-deps installs libxml2-utils");
        QTemporaryDir dir;
        Config c = complete();
        // A non-ASCII Name and one with "." and "-" are both allowed by the identifier rule that
        // export-nodeset applies.
        c.variables << var("String", 100, "Grüße") << var("ByteString", 110, "Raw.Block-1");
        c.writeTo(dir.path());
        // The URI holds &, < and >, which must be escaped in the XML. xmllint's string() reads the
        // URI back unescaped, so the comparison checks that the escaping round-trips.
        const QString uri = QStringLiteral("urn:plant&line:<1>");
        // Run once with the default namespace URI and once with the given one, both written to the
        // same file.
        for (const QStringList &options : {QStringList{}, QStringList{"--namespace-uri", uri}}) {
            const QString file = dir.filePath("n.xml");
            QCOMPARE(cfxtool(QStringList{"export-nodeset", dir.path(), file} + options).exitCode, 0);
            int exitCode = -1;
            // --noout only checks that the file is well-formed XML; its output is discarded.
            run(xmllint, {"--noout", file}, &exitCode);
            QCOMPARE(exitCode, 0);
            QCOMPARE(run(xmllint, {"--xpath", "namespace-uri(/*)", file}), QByteArray("http://opcfoundation.org/UA/2011/03/UANodeSet.xsd"));
            const QByteArray written = run(xmllint, {"--xpath", "string(//*[local-name()='Uri'])", file});
            // Without the option, the URI ends in the configuration folder's own name,
            // percent-encoded.
            QCOMPARE(written, options.isEmpty() ? "urn:gwx4410:" + QUrl::toPercentEncoding(QFileInfo(dir.path()).fileName()) : uri.toUtf8());
            // Four variables: two from complete() and the two added above.
            QCOMPARE(run(xmllint, {"--xpath", "count(//*[local-name()='UAVariable'])", file}), QByteArray("4"));
            // XPath counts from 1, so [3] is the first added variable. It is expected in
            // configuration order, with the "1:" namespace prefix and its UTF-8 intact.
            QCOMPARE(run(xmllint, {"--xpath", "string(//*[local-name()='UAVariable'][3]/@BrowseName)", file}), QByteArray("1:Grüße"));
        }
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication.
QTEST_GUILESS_MAIN(TestCfxtoolExport)
#include "test_cfxtool_export.moc"
