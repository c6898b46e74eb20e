// The updater's reading of Ethernet_Update.xml: the three modes as the
// configurator writes them, and every job that must be refused before a byte
// is sent.

#include "update/UpdateJobReader.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Each field is the literal text of one per-operation element, so rows can put malformed numbers,
// odd paths or empty names into the XML.
struct Op
{
    QString file;
    QString start;
    QString bank;
    QString writeCss;
    QString goToApp;
};

// A job with every element, in the configurator's order.
QByteArray jobXml(const QList<Op> &ops, const QString &readBack = QStringLiteral("1"), const QString &bootPort = QStringLiteral("2008"))
{
    // Only %1 is filled here, with the boot port. The device address keeps its leading blank,
    // which modes() expects to survive in deviceAddressText.
    QString x = QStringLiteral(
                    "<Ethernet_Update><Version>1000</Version><Title>Zelvan - CFX4410 Ethernet Update</Title>"
                    "<IP_Address_Dev> 127.0.0.1</IP_Address_Dev><Application_Port>10000</Application_Port>"
                    "<Boot_Port>%1</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec><Address_Protection>0x07800</Address_Protection>"
                    "<Protections><Protection>0x1F7</Protection></Protections><Operations>")
                    .arg(bootPort);
    for (const Op &op : ops) {
        // arg() with six strings replaces %1 to %6 in one pass, so a file name containing a
        // percent sequence is not substituted again. readBack goes into every operation alike.
        x += QStringLiteral(
                 "<Operation><Ope_Protection_Enabled></Ope_Protection_Enabled><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
                 "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address></Ope_IP_Address><Ope_Port>2008</Ope_Port>"
                 "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory><Ope_FileName>%1</Ope_FileName>"
                 "<Ope_Start_Address>%2</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>%3</Ope_Bank_Type>"
                 "<Ope_Read_Back>%4</Ope_Read_Back><Ope_Write_CSS>%5</Ope_Write_CSS><Ope_Address_CSS>0x07A00</Ope_Address_CSS>"
                 "<Ope_Command_CSS>0x02</Ope_Command_CSS><Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>"
                 "<Ope_WID_Address>0x07810</Ope_WID_Address><Ope_WID_Command>0x02</Ope_WID_Command>"
                 "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data><Ope_GoToApp_After>%6</Ope_GoToApp_After></Operation>")
                 .arg(op.file, op.start, op.bank, readBack, op.writeCss, op.goToApp);
    }
    x += QStringLiteral("</Operations></Ethernet_Update>");
    return x.toUtf8();
}

// Image names are relative to the job file's folder; the firmware sits one folder down.
const QString Firmware = QStringLiteral("MASTER/ImgX4410.sim");
const QString Bank1 = QStringLiteral("bin/bank1.bin");
const QString Bank2 = QStringLiteral("bin/bank2.bin");

// The firmware, bank 1, writes CSS and takes go-to-application from the caller. The parameter
// image never goes to the application and the table image always does.
Op firmware(const QString &goToApp) { return {Firmware, QStringLiteral("0x8000"), QStringLiteral("1"), QStringLiteral("1"), goToApp}; }
Op parameterImage() { return {Bank1, QStringLiteral("0x07000"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0")}; }
Op tableImage() { return {Bank2, QStringLiteral("0x80000"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1")}; }

} // namespace

class TestUpdaterJob : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves every test function of the object, so files written by one
    // function, such as the job file or planted.bin, are still there in the next.
    QTemporaryDir m_dir;

    // On failure QVERIFY returns only from this helper, so the caller keeps running but the
    // failure is recorded.
    void write(const QString &name, const QByteArray &bytes)
    {
        QVERIFY(writeFile(m_dir.filePath(name), bytes));
    }
    QString jobPath() const { return m_dir.filePath(QStringLiteral("Ethernet_Update.xml")); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        write(Firmware, QByteArray(40000, 'F'));
        write(Bank1, QByteArray(2048, '1'));
        // Bank2's 131072 bytes are 0x20000, so at 0xE0000 it ends exactly at 0x100000, and at
        // 0xE0001 it ends one byte past that.
        write(Bank2, QByteArray(131072, '2'));
    }

    void modes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<quint32>>("addresses");
        QTest::addColumn<QList<bool>>("goToApp");
        QTest::addColumn<QList<bool>>("css");
        QTest::addColumn<bool>("readBack");

        // Read-back defaults to "1" and the single-mode rows pass "0", so the readBack column is
        // the value every operation must carry.
        QTest::newRow("firmware + configuration")
            << jobXml({firmware("0"), parameterImage(), tableImage()}) << QStringList{Firmware, Bank1, Bank2}
            << QList<quint32>{0x8000, 0x07000, 0x80000} << QList<bool>{false, false, true} << QList<bool>{true, false, false} << true;
        QTest::newRow("firmware") << jobXml({firmware("1")}, "0") << QStringList{Firmware} << QList<quint32>{0x8000}
                                  << QList<bool>{true} << QList<bool>{true} << false;
        QTest::newRow("configuration") << jobXml({parameterImage(), tableImage()}, "0") << QStringList{Bank1, Bank2}
                                       << QList<quint32>{0x07000, 0x80000} << QList<bool>{false, true} << QList<bool>{false, false} << false;
        // Written on Windows: backslashes separate folders wherever the updater runs.
        QTest::newRow("backslash paths") << jobXml({{"bin\\bank1.bin", "0x07000", "2", "0", "1"}}) << QStringList{Bank1}
                                         << QList<quint32>{0x07000} << QList<bool>{true} << QList<bool>{false} << true;
    }

    void modes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, files);
        QFETCH(QList<quint32>, addresses);
        QFETCH(QList<bool>, goToApp);
        QFETCH(QList<bool>, css);
        QFETCH(bool, readBack);
        write(QStringLiteral("Ethernet_Update.xml"), xml);

        const UpdaterJobRead r = readUpdaterJob(jobPath());
        QVERIFY2(r.ok(), qPrintable(r.error));
        // The address text is kept as written, blank included; parsing it is left to
        // deviceAddress(), tested below.
        QCOMPARE(r.job.deviceAddressText, QStringLiteral(" 127.0.0.1"));
        QCOMPARE(r.job.bootPort, quint16(2008));
        QCOMPARE(r.job.operations.size(), files.size());
        for (int i = 0; i < files.size(); ++i) {
            const UpdaterOperation &op = r.job.operations[i];
            const QString file = m_dir.filePath(files[i]);
            QCOMPARE(op.data, readFile(file));
            // Compared by canonical path because resolvedPath may spell the same file differently,
            // as in the backslash row.
            QCOMPARE(QFileInfo(op.resolvedPath).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
            QCOMPARE(op.startAddress, addresses[i]);
            QCOMPARE(op.goToAppAfter, goToApp[i]);
            QCOMPARE(op.readBack, readBack);
            QCOMPARE(op.writeCss, css[i]);
            if (op.writeCss) {
                QCOMPARE(op.addressCss, 0x07A00u);
                QCOMPARE(op.commandCss, quint8(0x02));
            }
            // jobXml always writes Ope_Write_Internal_Data as 0.
            QVERIFY(!op.writeInternalData);
        }
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("xml"); // empty: no job file at all
        QTest::addColumn<QString>("reason");

        QTest::newRow("missing job file") << QByteArray() << "does not exist";
        QTest::newRow("not XML") << QByteArray("<Ethernet_Update><Operations>") << "not valid XML";
        QTest::newRow("binary") << QByteArray("\x00\x01\xFFgarbage", 10) << "not valid XML";
        QTest::newRow("no Operations element") << QByteArray("<Ethernet_Update><IP_Address_Dev>127.0.0.1</IP_Address_Dev></Ethernet_Update>")
                                               << "no operations";
        QTest::newRow("no Operation") << jobXml({}) << "no operations";
        // Element names are case-sensitive, so <operation> is not an operation and the job counts
        // as having none.
        QTest::newRow("operation under another name")
            << jobXml({parameterImage()}).replace("<Operation>", "<operation>").replace("</Operation>", "</operation>") << "no operations";
        // The first operation is sound; the refusal must name the missing second image.
        QTest::newRow("image missing") << jobXml({parameterImage(), {"bin/bank9.bin", "0x80000", "2", "0", "1"}}) << "bank9.bin does not exist";
        QTest::newRow("no file name") << jobXml({{"", "0x07000", "2", "0", "1"}}) << "names no file";
        QTest::newRow("folder as file") << jobXml({{"bin", "0x07000", "2", "0", "1"}}) << "is not a file";
        QTest::newRow("empty image") << jobXml({{"empty.bin", "0x07000", "2", "0", "1"}}) << "is empty";
        // A trailing blank makes the address text refused, unlike the leading blank the device
        // address tolerates.
        QTest::newRow("address not a number") << jobXml({{Bank1, "0x7000 ", "2", "0", "1"}}) << "not a number";
        QTest::newRow("negative address") << jobXml({{Bank1, "-1", "2", "0", "1"}}) << "not a number";
        // 131072 bytes from 0xE0001 end at 0x100001, one byte past the memory; the next row starts
        // at 0x100000 itself.
        QTest::newRow("ends past the memory") << jobXml({{Bank2, "0xE0001", "2", "0", "1"}}) << "does not fit the device memory";
        QTest::newRow("starts past the memory") << jobXml({{Bank1, "0x100000", "2", "0", "1"}}) << "does not fit the device memory";
        // 70000 exceeds 65535, the largest quint16, so it cannot be a port.
        QTest::newRow("boot port out of range") << jobXml({parameterImage()}, "1", "70000") << "Boot_Port";
        QTest::newRow("boot port text") << jobXml({parameterImage()}, "1", "udp") << "Boot_Port";
    }

    void refused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, reason);
        // Written for every row so the empty-image row has a zero-byte file to name.
        write(QStringLiteral("empty.bin"), QByteArray());
        // An empty xml column means the job file must not exist, so a file left by an earlier
        // function is removed.
        if (!xml.isEmpty())
            write(QStringLiteral("Ethernet_Update.xml"), xml);
        else
            QFile::remove(jobPath());

        const UpdaterJobRead r = readUpdaterJob(jobPath());
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    }

    void lastByteOfMemoryFits()
    {
        write(QStringLiteral("Ethernet_Update.xml"), jobXml({{Bank2, "0xE0000", "2", "0", "1"}}));
        const UpdaterJobRead r = readUpdaterJob(jobPath());
        QVERIFY2(r.ok(), qPrintable(r.error));
        // 0xE0000 + 0x20000 = 0x100000: an image whose last byte is the memory's last byte is
        // accepted.
        QCOMPARE(r.job.operations.first().startAddress + quint32(r.job.operations.first().data.size()), 0x100000u);
    }

    // Images the configurator never writes: refused before anything is read
    // or sent, with the line of the job that names them.
    void hostileImages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to an image") << "link" << "is a symbolic link";
        QTest::newRow("dangling link") << "dangling" << "is a symbolic link";
        QTest::newRow("FIFO") << "fifo" << "is not a file";
        QTest::newRow("absolute path elsewhere") << "elsewhere" << "is outside the folder";
        QTest::newRow("relative path out") << "dotdot" << "is outside the folder";
        QTest::newRow("folder link out") << "folder link" << "is outside the folder";
    }
    void hostileImages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // A second temporary folder in the same system temp folder as m_dir, so ../<its
        // name>/secret.bin from the job folder reaches it.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("secret.bin"));
        // Written through the relative path; the next line checks it landed at the absolute one,
        // which shows the dotdot row really points outside.
        write(QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/secret.bin"), QByteArray(100, 's'));
        QVERIFY(QFileInfo::exists(outside));
        QString name = QStringLiteral("planted.bin");
        // m_dir outlives the rows, so anything an earlier row planted under these names is removed
        // first.
        QFile::remove(m_dir.filePath(name));
        QFile::remove(m_dir.filePath(QStringLiteral("out")));
        // A link to a real image inside the folder is still refused; the dangling row is refused
        // for the same reason though its target does not exist.
        if (kind == u"link")
            QVERIFY(QFile::link(m_dir.filePath(Bank1), m_dir.filePath(name)));
        else if (kind == u"dangling")
            QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), m_dir.filePath(name)));
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(name)).constData(), 0600), 0);
        else if (kind == u"elsewhere")
            name = outside;
        else if (kind == u"dotdot")
            name = QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/secret.bin");
        else if (kind == u"folder link") {
            // out is a link inside the folder to the other folder, so out/secret.bin looks inside
            // but resolves outside.
            QVERIFY(QFile::link(elsewhere.path(), m_dir.filePath(QStringLiteral("out"))));
            name = QStringLiteral("out/secret.bin");
        }
        // Two lines before the operations, so the file name stands on line 3.
        write(QStringLiteral("Ethernet_Update.xml"),
              jobXml({parameterImage(), {name, "0x80000", "2", "0", "1"}}).replace("<Operations>", "\n\n<Operations>"));

        const UpdaterJobRead r = readUpdaterJob(jobPath());
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
        // Operations are numbered from 1, and the line is the XML line of the offending operation.
        QVERIFY2(r.error.startsWith(QStringLiteral("Operation 2 (line 3 of the job)")), qPrintable(r.error));
        // The first, sound operation stays in the result; reading stops at the second.
        QCOMPARE(r.job.operations.size(), 1);
    }

    // A file that reports size 0 and never ends is read only to the device memory's size plus one byte.
    void endlessFileIsReadOnlyToTheLimit()
    {
        if (!QFileInfo::exists(QStringLiteral("/proc/self/pagemap")))
            QSKIP("no /proc/self/pagemap here");
        // Confirms the file reports size 0, so the read cannot rely on the reported size to stop.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/self/pagemap")).size(), 0);
        // parseUpdaterJob takes the XML and the base folder directly, so the image name pagemap
        // resolves inside /proc/self without writing a job file there.
        const UpdaterJobRead r = parseUpdaterJob(jobXml({{"pagemap", "0", "2", "0", "1"}}), QStringLiteral("/proc/self"));
        // Refused (the kernel may refuse the last odd-sized read itself), and in bounded time and memory.
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains("pagemap") && (r.error.contains("does not fit the device memory") || r.error.contains("cannot be read")),
                 qPrintable(r.error));
    }

    void deviceAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: refused

        QTest::newRow("dotted") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("blank in front, as typed") << " 127.0.0.1" << "127.0.0.1";
        // Each part is read as a number, so 000 and 0x01 give 0 and 1.
        QTest::newRow("number text parts") << "127.000.0.0x01" << "127.0.0.1";
        QTest::newRow("IPv6 loopback") << "::1" << "::1";
        QTest::newRow("part too big") << "127.0.0.300" << "";
        QTest::newRow("letters") << "abc" << "";
        // A host name is refused rather than resolved.
        QTest::newRow("host name, never looked up") << "localhost" << "";
        QTest::newRow("five parts") << "127.0.0.1.1" << "";
        QTest::newRow("empty") << "" << "";
    }

    void deviceAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const auto a = deviceAddress(text);
        // An empty expected address means deviceAddress() must return no value.
        QCOMPARE(a.has_value(), !address.isEmpty());
        if (a)
            QCOMPARE(*a, QHostAddress(address));
    }
};

QTEST_GUILESS_MAIN(TestUpdaterJob)
#include "test_updater_job.moc"
