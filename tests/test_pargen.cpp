// ParGen.xml: loading, the data check, the saved bytes, and the window around them.

#include "TestSupport.h"

#include "model/ConfigurationAccess.h"
#include "model/ConfigurationCheck.h"
#include "model/CommunicationSettings.h"
#include "editors/CommunicationWindow.h"
#include "shell/MainWindow.h"
#include "ui/CollapsiblePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// Tests how ParGen.xml communication settings are read into CommunicationSettings, checked,
// written back as bytes, and edited in the CommunicationWindow dialog. checkSettings returns the
// text index of the first failing field, or no value when the settings pass. Data-driven slots
// pair a _data table with a slot that fetches each row, which is why CommunicationSettings is
// registered as a metatype for QTest columns. Window tests build an OpenConfiguration, install a
// modal.onDialog callback that drives the dialog while it is shown, and click the main window's
// Btn_Prm_Gen. They then compare the recorded errors, questions and file bytes. Each window test
// writes its own ParGen.xml before the click, because the window reads the file when it opens.
Q_DECLARE_METATYPE(CommunicationSettings)

namespace {

// Parses the bytes into a pugixml document and maps it to settings. Nothing but the document is
// kept from parseXml, so a row with empty bytes stands for a missing file and must come back as
// plain defaults.
CommunicationSettings load(const QByteArray &xml)
{
    pugi::xml_document doc;
    parseXml(xml, doc);
    return parGenFromDocument(doc);
}

// Default settings have an empty poll time, which the check refuses with 1092. The poll time is
// therefore the one field a value needs before it can pass.
CommunicationSettings withPollTime(const QString &poll)
{
    CommunicationSettings v;
    v.ntpPollTime = poll;
    return v;
}

// Settings that pass the check (the defaults with a poll time), with one change.
CommunicationSettings validWith(const std::function<void(CommunicationSettings &)> &change)
{
    // The poll time is set before change runs, so a change may still clear it, as the
    // first-failure row does.
    CommunicationSettings v = withPollTime("60");
    change(v);
    return v;
}

// These are the exact bytes parGenDocument writes for withPollTime("60"): no declaration, no
// whitespace between elements, a fixed element order, and a comment after the closing root tag.
// Window tests also write it as a starting file and expect it back byte for byte when nothing is
// saved.
const QByteArray SavedDefaults =
    "<Par_Gen><OPC_UA_Server_IP1>192</OPC_UA_Server_IP1><OPC_UA_Server_IP2>168</OPC_UA_Server_IP2>"
    "<OPC_UA_Server_IP3>0</OPC_UA_Server_IP3><OPC_UA_Server_IP4>10</OPC_UA_Server_IP4>"
    "<OPC_UA_Server_SM1>255</OPC_UA_Server_SM1><OPC_UA_Server_SM2>255</OPC_UA_Server_SM2>"
    "<OPC_UA_Server_SM3>255</OPC_UA_Server_SM3><OPC_UA_Server_SM4>0</OPC_UA_Server_SM4>"
    "<OPC_UA_Server_GAT1>192</OPC_UA_Server_GAT1><OPC_UA_Server_GAT2>168</OPC_UA_Server_GAT2>"
    "<OPC_UA_Server_GAT3>0</OPC_UA_Server_GAT3><OPC_UA_Server_GAT4>1</OPC_UA_Server_GAT4>"
    "<OPC_UA_Server_EN_GAT>0</OPC_UA_Server_EN_GAT>"
    "<OPC_UA_Server_DNS1>8</OPC_UA_Server_DNS1><OPC_UA_Server_DNS2>8</OPC_UA_Server_DNS2>"
    "<OPC_UA_Server_DNS3>8</OPC_UA_Server_DNS3><OPC_UA_Server_DNS4>8</OPC_UA_Server_DNS4>"
    "<OPC_UA_Server_EN_DNS>0</OPC_UA_Server_EN_DNS><OPC_UA_Server_Port>4840</OPC_UA_Server_Port>"
    "<CAN_BAUDRATE>9</CAN_BAUDRATE><NTP_Server_URL></NTP_Server_URL><NTP_Poll_Time>60</NTP_Poll_Time>"
    "</Par_Gen><!--SW_VERSION = 1.001-->";

// A program folder with the configuration "Plant A" open.
struct OpenConfiguration : OpenPlantA
{
    // Taken from the main window after the fixture opened Plant A. Only tests that show the window
    // themselves use it; the others reach the window through the dialog callback.
    CommunicationWindow *window = nullptr;
    // The full path is used with QFileInfo and for the .bak checks. File contents go through
    // c.exe, with the path relative to the program folder.
    QString file;

    OpenConfiguration()
    {
        window = main->communicationWindow();
        file = configurationFile("ParGen.xml");
    }
};

} // namespace

// Each private slot is one test. A slot with a _data partner runs once per row, after QTest fills
// the columns the partner declared.
class TestParGen : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs raw ParGen.xml bytes with the settings load must return. The whole struct is
    // compared, so any field a row leaves untouched must stay at its default.
    void loadRules_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<CommunicationSettings>("expected");

        QTest::newRow("no file: defaults") << QByteArray() << CommunicationSettings{};
        CommunicationSettings emptyIp;
        // An element that is present but has no text sets the field to the empty string rather
        // than keeping its default.
        emptyIp.ip[0] = "";
        QTest::newRow("present but empty element") << QByteArray("<Par_Gen><OPC_UA_Server_IP1/></Par_Gen>") << emptyIp;
        CommunicationSettings typed;
        // Loading does no trimming or range test: a leading blank, hex, letters and 300 all stay
        // as typed, and an empty Port overrides the default. Only checkSettings refuses such
        // values later.
        typed.ip = {" 10", "0x0A", "abc", "300"};
        typed.port = "";
        typed.ntpServer = "pool.ntp.org";
        QTest::newRow("texts taken as typed")
            << QByteArray("<Par_Gen><OPC_UA_Server_IP1> 10</OPC_UA_Server_IP1><OPC_UA_Server_IP2>0x0A</OPC_UA_Server_IP2>"
                          "<OPC_UA_Server_IP3>abc</OPC_UA_Server_IP3><OPC_UA_Server_IP4>300</OPC_UA_Server_IP4>"
                          "<OPC_UA_Server_Port></OPC_UA_Server_Port><NTP_Server_URL>pool.ntp.org</NTP_Server_URL>"
                          "</Par_Gen>")
            << typed;
        // Only EN_GAT, with the exact text 1, turns on. EN_DNS with a leading blank before the 1
        // stays off, so in these rows a flag is on only for the bare text 1.
        CommunicationSettings flags;
        flags.gatewayEnabled = true;
        QTest::newRow("flags exactly 1")
            << QByteArray("<Par_Gen><OPC_UA_Server_EN_GAT>1</OPC_UA_Server_EN_GAT>"
                          "<OPC_UA_Server_EN_DNS> 1</OPC_UA_Server_EN_DNS></Par_Gen>")
            << flags;
        // Words such as true or Y leave both flags off.
        QTest::newRow("flag words stay off")
            << QByteArray("<Par_Gen><OPC_UA_Server_EN_GAT>true</OPC_UA_Server_EN_GAT>"
                          "<OPC_UA_Server_EN_DNS>Y</OPC_UA_Server_EN_DNS></Par_Gen>")
            << CommunicationSettings{};
        // The bit rate is kept as a list index; index 6 is the entry the window shows as 250K.
        CommunicationSettings rate250;
        rate250.baudrate = 6;
        QTest::newRow("bit rate index") << QByteArray("<Par_Gen><CAN_BAUDRATE>6</CAN_BAUDRATE></Par_Gen>") << rate250;
        // A $ prefix reads the rest as hex, so $6 gives the same index 6.
        QTest::newRow("bit rate as hex number text")
            << QByteArray("<Par_Gen><CAN_BAUDRATE>$6</CAN_BAUDRATE></Par_Gen>") << rate250;
        // Text that is not a number leaves the default index, which the window shows as 1000K.
        QTest::newRow("bit rate letters: 1000K")
            << QByteArray("<Par_Gen><CAN_BAUDRATE>fast</CAN_BAUDRATE></Par_Gen>") << CommunicationSettings{};
        // A number outside the list, above it or below it, gives NoBaudrate. Unreadable text, by
        // contrast, keeps the default.
        CommunicationSettings none;
        none.baudrate = CommunicationSettings::NoBaudrate;
        QTest::newRow("bit rate 12: no selection") << QByteArray("<Par_Gen><CAN_BAUDRATE>12</CAN_BAUDRATE></Par_Gen>") << none;
        QTest::newRow("bit rate -3: no selection") << QByteArray("<Par_Gen><CAN_BAUDRATE>-3</CAN_BAUDRATE></Par_Gen>") << none;
        // An empty bit rate is treated like unreadable text, not like an out-of-range number.
        QTest::newRow("bit rate empty: 1000K") << QByteArray("<Par_Gen><CAN_BAUDRATE></CAN_BAUDRATE></Par_Gen>") << CommunicationSettings{};
        CommunicationSettings port;
        port.port = "502";
        // The root element's name is not checked; its children are read whatever the root is
        // called.
        QTest::newRow("other root name loads")
            << QByteArray("<Parameters><OPC_UA_Server_Port>502</OPC_UA_Server_Port></Parameters>") << port;
        // A declaration or comment in front of the root does not hide the root.
        QTest::newRow("declaration first: the root behind it loads")
            << QByteArray("<?xml version=\"1.0\"?><Par_Gen><OPC_UA_Server_Port>502</OPC_UA_Server_Port></Par_Gen>")
            << port;
        QTest::newRow("comment first: the root behind it loads")
            << QByteArray("<!--x--><Par_Gen><OPC_UA_Server_Port>502</OPC_UA_Server_Port></Par_Gen>") << port;
        // Element names must match in case; a lowercase name is ignored like any unknown element.
        QTest::newRow("names are case-sensitive")
            << QByteArray("<Par_Gen><opc_ua_server_port>502</opc_ua_server_port></Par_Gen>") << CommunicationSettings{};
        // Only direct children of the root are read; the same name one level deeper is ignored.
        QTest::newRow("grandchildren are not children")
            << QByteArray("<Par_Gen><Group><OPC_UA_Server_Port>502</OPC_UA_Server_Port></Group></Par_Gen>")
            << CommunicationSettings{};
        // Ten thousand unknown siblings ahead of the known element check that unknown names are
        // skipped and that the search still reaches an element placed after them.
        QByteArray many = "<Par_Gen>";
        for (int i = 0; i < 10000; ++i)
            many += "<Extra" + QByteArray::number(i) + ">x</Extra" + QByteArray::number(i) + ">";
        many += "<OPC_UA_Server_Port>502</OPC_UA_Server_Port></Par_Gen>";
        QTest::newRow("10000 extra elements ignored") << many << port;
        // A server name of 1 << 20 = 1048576 characters must come back whole.
        CommunicationSettings big;
        big.ntpServer = QString(1 << 20, u'n');
        QTest::newRow("1 MB value") << "<Par_Gen><NTP_Server_URL>" + QByteArray(1 << 20, 'n') + "</NTP_Server_URL></Par_Gen>"
                                    << big;
    }

    void loadRules()
    {
        QFETCH(QByteArray, xml);
        QFETCH(CommunicationSettings, expected);
        // QVERIFY with operator== is used instead of QCOMPARE, so a failing row reports only that
        // the structs differ, not which field.
        QVERIFY(load(xml) == expected);
    }

    // Each row gives settings and the text index checkSettings must return for the first failing
    // field.
    void check_data()
    {
        QTest::addColumn<CommunicationSettings>("values");
        QTest::addColumn<int>("failure"); // text index, 0 when the check passes

        // Plain defaults fail only on the empty poll time, which is why the other rows start from
        // validWith.
        QTest::newRow("defaults with empty poll time") << CommunicationSettings{} << 1092;
        QTest::newRow("defaults with poll time") << withPollTime("60") << 0;
        // The IP rows fail with 922, 924 and 925 for octets 1, 3 and 4, so each octet reports its
        // own text. An empty octet and one above 255 both fail.
        QTest::newRow("empty IP octet 1") << validWith([](auto &v) { v.ip[0] = ""; }) << 922;
        QTest::newRow("IP octet 4 above 255") << validWith([](auto &v) { v.ip[3] = "256"; }) << 925;
        // A $ prefix lets an octet be written in hex; $FF is 255 and passes.
        QTest::newRow("hex octet accepted") << validWith([](auto &v) { v.ip[1] = "$FF"; }) << 0;
        // A trailing blank makes the octet fail, so octets are not trimmed before the test.
        QTest::newRow("trailing blank refused") << validWith([](auto &v) { v.ip[2] = "1 "; }) << 924;
        // A negative mask octet fails like an out-of-range IP octet, but with the mask's own
        // index, 928 for octet 3.
        QTest::newRow("mask octet 3 negative") << validWith([](auto &v) { v.mask[2] = "-1"; }) << 928;
        // Gateway octets are checked only while gatewayEnabled is set. The same 300 passes here
        // and fails with 931 in the next row.
        QTest::newRow("gateway octet ignored while unchecked") << validWith([](auto &v) { v.gateway[1] = "300"; }) << 0;
        QTest::newRow("gateway octet 2 checked") << validWith([](auto &v) {
            v.gateway[1] = "300";
            v.gatewayEnabled = true;
        }) << 931;
        QTest::newRow("empty gateway octet 4 checked") << validWith([](auto &v) {
            v.gateway[3] = "";
            v.gatewayEnabled = true;
        }) << 933;
        // DNS octets are never checked, even with dnsEnabled set and every octet bad.
        QTest::newRow("DNS never checked") << validWith([](auto &v) {
            v.dns = {"300", "", "x", "-5"};
            v.dnsEnabled = true;
        }) << 0;
        // Ports from 0 to 65535 pass except 10000, so 9999 and 10001, on either side of it, both
        // pass.
        for (const char *port : {"0", "4840", "65535", "9999", "10001"})
            QTest::addRow("port %s", port) << validWith([port](auto &v) { v.port = port; }) << 0;
        // Each of these fails with 1136: 10000 itself, one past either end of the range, an empty
        // text, an inner blank, and a $ form.
        for (const char *port : {"10000", "65536", "-1", "", "48 40", "$2710"})
            QTest::addRow("port '%s' refused", port) << validWith([port](auto &v) { v.port = port; }) << 1136;
        // The poll time bounds are inclusive. 0 and 10000000 pass, while 10000001 fails with the
        // same 1092 as an empty poll time.
        for (const char *poll : {"0", "10000000"})
            QTest::addRow("poll time %s", poll) << withPollTime(poll) << 0;
        QTest::newRow("poll time 10000001") << withPollTime("10000001") << 1092;
        // Three fields fail at once. The result is 926, neither the poll time's 1092 nor the
        // port's 1136, so the mask is checked before both.
        QTest::newRow("first failure in order wins") << validWith([](auto &v) {
            v.ntpPollTime = "";
            v.mask[0] = "x";
            v.port = "10000";
        }) << 926;
        // Neither the bit rate nor the NTP server text takes part in the check, so NoBaudrate and
        // a control character both pass.
        QTest::newRow("bit rate and NTP server not checked") << validWith([](auto &v) {
            v.baudrate = CommunicationSettings::NoBaudrate;
            v.ntpServer = "\x01 anything";
        }) << 0;
    }

    void check()
    {
        QFETCH(CommunicationSettings, values);
        QFETCH(int, failure);
        // value_or(0) turns a passing check, which returns no value, into the 0 the rows use.
        QCOMPARE(checkSettings(values).value_or(0), failure);
    }

    void savedBytes()
    {
        QCOMPARE(parGenDocument(withPollTime("60")), SavedDefaults);
        CommunicationSettings v = withPollTime("60");
        // NoBaudrate must be written as -1 and the gateway flag as 1. The server name carries <
        // and &, so reading the bytes back with load shows those characters survive as text.
        v.baudrate = CommunicationSettings::NoBaudrate;
        v.gatewayEnabled = true;
        v.ntpServer = "a<b&c";
        const QByteArray bytes = parGenDocument(v);
        QVERIFY(bytes.contains("<CAN_BAUDRATE>-1</CAN_BAUDRATE>"));
        QVERIFY(bytes.contains("<OPC_UA_Server_EN_GAT>1</OPC_UA_Server_EN_GAT>"));
        QVERIFY(load(bytes) == v);
    }

    void cfxtoolCheckLines()
    {
        QTemporaryDir dir;
        LanguageTable english;
        english.reset();
        // An empty temporary folder gives no lines, so a missing ParGen.xml is not reported, even
        // though plain defaults would fail the poll time check.
        QCOMPARE(checkConfigurationFolder(dir.path(), english), QStringList());
        const QString file = dir.filePath("ParGen.xml");
        // Port 10000 fails while poll time 1 passes, so exactly one line comes back, prefixed with
        // the file name and in the English text the reset table holds.
        QVERIFY(writeFile(file, "<Par_Gen><OPC_UA_Server_Port>10000</OPC_UA_Server_Port><NTP_Poll_Time>1</NTP_Poll_Time></Par_Gen>"));
        QCOMPARE(checkConfigurationFolder(dir.path(), english),
                 QStringList{"ParGen.xml: Error OPC UA Server!! Port must be between 0 and 65535, and different from 10000"});
        QVERIFY(writeFile(file, "<Par_Gen><oops></Par_Gen>"));
        const QStringList lines = checkConfigurationFolder(dir.path(), english);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("ParGen.xml: ") && lines.first().contains("line 1"), qPrintable(lines.first()));
    }

    // The window: a new configuration, a refused OK, then a typed poll time saved.
    void windowNewConfiguration()
    {
        // No ParGen.xml is written here, so the window opens on defaults.
        OpenConfiguration c;
        QStringList shown;
        QStringList errorsAfterFirstOk;
        bool openAfterFirstOk = false;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            shown << w->E_OPC_UA_Server_IP[3]->text() << w->CB_CAN_Baudrate->currentText()
                  << (w->CB_OPC_UA_Server_En_GAT->isChecked() ? "gateway on" : "gateway off");
            // The first OK meets the empty default poll time and must be refused. The error is
            // recorded, the dialog stays visible, and no file is written yet.
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            errorsAfterFirstOk = c.modal.errors;
            openAfterFirstOk = dialog.isVisible() && !QFileInfo::exists(c.file);
            // Index 6 is 250K. With poll time 60, the saved file must equal SavedDefaults except
            // for CAN_BAUDRATE 6 in place of 9.
            w->CB_CAN_Baudrate->setCurrentIndex(6);
            QTest::keyClicks(w->E_NTP_Poll_Time, "60");
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QCOMPARE(shown, (QStringList{"10", "1000K", "gateway off"}));
        QCOMPARE(errorsAfterFirstOk, QStringList{"Error NTP!! Poll Time must be between 0 and 10000000 seconds"});
        QVERIFY(openAfterFirstOk);
        // Still one error, because the successful second OK adds none.
        QCOMPARE(c.modal.errors.size(), 1);
        QByteArray expected = SavedDefaults;
        expected.replace("<CAN_BAUDRATE>9<", "<CAN_BAUDRATE>6<");
        QCOMPARE(c.exe.read("PROJECTS/Plant A/ParGen.xml"), expected);
    }

    void windowCancelLeavesFileAlone()
    {
        OpenConfiguration c;
        // The file holds an element the window does not know and a trailing newline. Cancel must
        // leave both, and the byte compare would show any rewrite.
        const QByteArray original = "<Par_Gen><Extra>kept</Extra><NTP_Poll_Time>5</NTP_Poll_Time></Par_Gen>\n";
        c.exe.write("PROJECTS/Plant A/ParGen.xml", original);
        QString loaded;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            loaded = w->E_NTP_Poll_Time->text();
            // An edit is made before Cancel, so the test covers a changed window, not only an
            // untouched one.
            w->E_OPC_UA_Server_IP[0]->setText("1");
            QTest::mouseClick(w->Btn_Cancel, Qt::LeftButton);
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QCOMPARE(loaded, QStringLiteral("5"));
        QCOMPARE(c.exe.read("PROJECTS/Plant A/ParGen.xml"), original);
        QVERIFY(c.modal.errors.isEmpty());
    }

    // A file that cannot be parsed: reported on opening, defaults shown, kept until OK.
    void windowMalformedFile_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel keeps the file") << false;
        QTest::newRow("OK replaces it") << true;
    }

    void windowMalformedFile()
    {
        QFETCH(bool, confirm);
        OpenConfiguration c;
        // NTP_Poll_Time is never closed, so the file cannot be parsed.
        const QByteArray broken = "<Par_Gen><NTP_Poll_Time>5</Par_Gen>";
        c.exe.write("PROJECTS/Plant A/ParGen.xml", broken);
        QStringList errorsOnOpening;
        QString pollShown;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            // Errors recorded before any click are the ones raised while the window was opening.
            errorsOnOpening = c.modal.errors;
            pollShown = w->E_NTP_Poll_Time->text();
            if (confirm) {
                w->E_NTP_Poll_Time->setText("7");
                QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            } else {
                QTest::mouseClick(w->Btn_Cancel, Qt::LeftButton);
            }
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QCOMPARE(errorsOnOpening.size(), 1);
        QVERIFY(errorsOnOpening.first().contains("ParGen.xml"));
        QVERIFY(errorsOnOpening.first().contains("line 1"));
        // The poll time shows empty, the default, although the broken file holds 5: nothing is
        // taken from a file that did not parse.
        QCOMPARE(pollShown, QString());
        const QByteArray after = c.exe.read("PROJECTS/Plant A/ParGen.xml");
        // OK writes a whole new file with the edited 7; Cancel leaves the broken bytes untouched.
        if (confirm)
            QVERIFY(after.contains("<NTP_Poll_Time>7</NTP_Poll_Time>"));
        else
            QCOMPARE(after, broken);
    }

    // Cancel, Escape and the close box: at once without changes; with changes
    // one question, and No keeps the window open with the edits.
    void windowWaysOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("yes");
        // Each way out gets four rows: no edit, an edit typed and then undone, and a changed field
        // answered Yes or No. Two more rows change the DNS box or the bit-rate list instead of a
        // text.
        for (const char *way : {"cancel", "escape", "close"}) {
            QTest::newRow(qPrintable(QString(way) + ", unchanged")) << way << "none" << true;
            QTest::newRow(qPrintable(QString(way) + ", edit undone")) << way << "undone" << true;
            QTest::newRow(qPrintable(QString(way) + ", changed, Yes")) << way << "field" << true;
            QTest::newRow(qPrintable(QString(way) + ", changed, No")) << way << "field" << false;
        }
        QTest::newRow("close, box, No") << "close" << "box" << false;
        QTest::newRow("escape, bit rate, Yes") << "escape" << "list" << true;
    }

    void windowWaysOut()
    {
        QFETCH(QString, way);
        QFETCH(QString, edit);
        QFETCH(bool, yes);
        OpenConfiguration c;
        c.exe.write("PROJECTS/Plant A/ParGen.xml", SavedDefaults);
        // This is the one answer given to the discard question; rows that ask nothing leave it
        // unused.
        c.modal.answers = {yes};
        bool open = false;
        QString kept;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            // The window must be active so that setFocus takes effect and the key clicks reach the
            // focused edit.
            QApplication::setActiveWindow(w);
            if (edit == u"field" || edit == u"undone") {
                w->E_OPC_UA_Server_Port->setFocus();
                // Typing 1 after the loaded 4840 gives 48401. Backspace brings back 4840, which
                // the window must treat as unchanged.
                QTest::keyClick(w->E_OPC_UA_Server_Port, Qt::Key_1);
            }
            if (edit == u"undone")
                QTest::keyClick(w->E_OPC_UA_Server_Port, Qt::Key_Backspace);
            if (edit == u"box")
                w->CB_OPC_UA_Server_En_DNS->click();
            if (edit == u"list")
                w->CB_CAN_Baudrate->setCurrentIndex(2);
            if (way == u"cancel") {
                QTest::mouseClick(w->Btn_Cancel, Qt::LeftButton);
            } else if (way == u"escape") {
                // Escape is sent while the poll time edit holds the focus, so the window must
                // handle the key with a child focused.
                w->E_NTP_Poll_Time->setFocus();
                QTest::keyClick(w->E_NTP_Poll_Time, Qt::Key_Escape);
            } else {
                w->close();
            }
            open = w->isVisible();
            kept = w->E_OPC_UA_Server_Port->text();
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        // Only a real difference asks. The none and undone rows leave the texts as loaded, so no
        // question is asked and the window closes.
        const bool asked = edit != u"none" && edit != u"undone";
        QCOMPARE(c.modal.questions, asked ? QStringList{"Discard the changes made in this window?"} : QStringList{});
        // The window stays open only after No, and then the port edit still holds the typed 48401.
        QCOMPARE(open, asked && !yes);
        if (open && edit == u"field")
            QCOMPARE(kept, QStringLiteral("48401"));
        // No way out writes the file, not even after Yes to discarding.
        QCOMPARE(c.exe.read("PROJECTS/Plant A/ParGen.xml"), SavedDefaults);
        QVERIFY(c.modal.errors.isEmpty());
    }

    // A ParGen.xml the window could not read (not XML) is reported, and
    // replaced only when the user agrees; Yes keeps the old bytes as ParGen.xml.bak.
    void windowReportedFileAsksBeforeReplacing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("yes");
        QTest::newRow("not XML, Yes") << QByteArray("<Par_Gen><NTP_Poll_Time>5</Par_Gen>") << "line 1" << true;
        QTest::newRow("not XML, No") << QByteArray("<Par_Gen><NTP_Poll_Time>5</Par_Gen>") << "line 1" << false;
    }

    void windowReportedFileAsksBeforeReplacing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QFETCH(bool, yes);
        OpenConfiguration c;
        c.exe.write("PROJECTS/Plant A/ParGen.xml", content);
        // The scripted answer decides the question OK raises about replacing the unreadable file.
        c.modal.answers = {yes};
        QStringList onOpening;
        bool open = false;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            onOpening = c.modal.errors;
            w->E_NTP_Poll_Time->setText("7");
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            open = w->isVisible();
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QCOMPARE(onOpening.size(), 1);
        QVERIFY2(onOpening.first().contains(reason), qPrintable(onOpening.first()));
        QCOMPARE(c.modal.questions.size(), 1);
        // The question names the file by its native path, then gives the reason on the next line.
        QVERIFY(c.modal.questions.first().startsWith(QDir::toNativeSeparators(c.file) + "\nThis file could not be read"));
        QCOMPARE(open, !yes);
        if (yes) {
            // Yes moves the old bytes to ParGen.xml.bak and writes the program's own form, which
            // starts with OPC_UA_Server_IP1.
            QCOMPARE(c.exe.read("PROJECTS/Plant A/ParGen.xml.bak"), content);
            QVERIFY(c.exe.read("PROJECTS/Plant A/ParGen.xml").startsWith("<Par_Gen><OPC_UA_Server_IP1>"));
        } else {
            // No leaves the window open, the file as it was, and no .bak.
            QCOMPARE(c.exe.read("PROJECTS/Plant A/ParGen.xml"), content);
            QVERIFY(!QFileInfo::exists(c.file + ".bak"));
        }
    }

    // A loaded text longer than a line edit's default limit is shown and saved whole.
    void windowKeepsLongTextsWhole()
    {
        OpenConfiguration c;
        // That is 40008 characters, more than QLineEdit's default maxLength of 32767, so a limit
        // left in place would cut both the shown text and the saved one.
        const QByteArray url = QByteArray(40000, 'n') + ".example";
        c.exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Server_URL>" + url + "</NTP_Server_URL></Par_Gen>");
        qsizetype shown = 0;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            shown = w->E_NTP_Server_URL->text().size();
            w->E_NTP_Poll_Time->setText("60");
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QCOMPARE(shown, url.size());
        QVERIFY(c.exe.read("PROJECTS/Plant A/ParGen.xml").contains("<NTP_Server_URL>" + url + "</NTP_Server_URL>"));
    }

    void windowSaveFailureKeepsWindowOpen()
    {
        OpenConfiguration c;
        QDir().mkpath(c.file); // the file's place is taken by a folder
        bool stillOpen = false;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            c.modal.errors.clear(); // the folder in the file's place is reported on opening too
            w->E_NTP_Poll_Time->setText("60");
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            // Both parts are needed, because the failed save must neither close the dialog nor
            // accept it.
            stillOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QVERIFY(stillOpen);
        QCOMPARE(c.modal.errors.size(), 1);
        QVERIFY(c.modal.errors.first().contains("ParGen.xml"));
        // The folder stays where it was; the failed save does not remove it.
        QVERIFY(QFileInfo(c.file).isDir());
    }

    void dotKeyChain()
    {
        OpenConfiguration c;
        // The window is shown directly here, not through the main window's button, so no dialog
        // callback is involved.
        CommunicationWindow *w = c.window;
        w->show();
        QApplication::setActiveWindow(w);
        QList<QLineEdit *> chain;
        // The octet edits are collected in field order: IP, then mask, gateway and DNS.
        for (auto *group : {&w->E_OPC_UA_Server_IP, &w->E_OPC_UA_Server_SM, &w->E_OPC_UA_Server_GAT,
                            &w->E_OPC_UA_Server_DNS})
            for (QLineEdit *e : *group)
                chain << e;
        for (int i = 0; i < chain.size(); ++i) {
            chain[i]->setFocus();
            chain[i]->clear();
            // The dot is not kept; it moves the focus to the next octet edit, across group ends
            // too, and the last edit keeps the focus.
            QTest::keyClicks(chain[i], "1.");
            QCOMPARE(chain[i]->text(), QStringLiteral("1"));
            QLineEdit *expected = i + 1 < chain.size() ? chain[i + 1] : chain[i];
            QVERIFY2(expected->hasFocus(), qPrintable(chain[i]->objectName()));
        }
        w->E_OPC_UA_Server_Port->setFocus();
        w->E_OPC_UA_Server_Port->clear();
        // The port edit has no dot rule, so 48.40 stays as typed.
        QTest::keyClicks(w->E_OPC_UA_Server_Port, "48.40");
        QCOMPARE(w->E_OPC_UA_Server_Port->text(), QStringLiteral("48.40"));
        w->hide();
    }

    // A turn over the panel stack scrolls the stack; the bit-rate list under
    // the pointer keeps its value even with the focus.
    void wheelScrollsThePanelStack_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("moved"); // in lines; down is positive
        // A negative notch count is a turn back, which scrolls down, so moved equals minus notches
        // times lines. For example, -1 notch at 3 lines moves 3 single steps down.
        QTest::newRow("back over the list without focus") << false << -1 << 3 << 3;
        QTest::newRow("back over the list with focus") << true << -1 << 3 << 3;
        QTest::newRow("forward scrolls up") << false << 1 << 3 << -3;
        QTest::newRow("one line a notch") << false << -1 << 1 << 1;
    }

    void wheelScrollsThePanelStack()
    {
        QFETCH(bool, focused);
        QFETCH(int, notches);
        QFETCH(int, lines);
        QFETCH(int, moved);
        OpenConfiguration c;
        CommunicationWindow *w = c.window;
        // The wheel line count is an application-wide setting, so it is saved here and put back at
        // the end.
        const int savedLines = QApplication::wheelScrollLines();
        QApplication::setWheelScrollLines(lines);
        // At 240 pixels high, the panel stack is taller than its view, so the bar has a range to
        // move in.
        w->resize(CommunicationWindow::ClientWidth, 240); // short enough to scroll
        w->show();
        QApplication::setActiveWindow(w);
        QScrollBar *bar = w->CPG->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Starting halfway leaves room to move either way.
        const int start = bar->maximum() / 2;
        bar->setValue(start);
        // Index 9 shows 1000K; the compare after the turn proves the list did not step to another
        // entry.
        w->CB_CAN_Baudrate->setCurrentIndex(9);
        if (focused)
            w->CB_CAN_Baudrate->setFocus();
        QCOMPARE(w->CB_CAN_Baudrate->hasFocus(), focused);
        QVERIFY(turnWheel(w->CB_CAN_Baudrate, notches));
        QCOMPARE(w->CB_CAN_Baudrate->currentText(), QStringLiteral("1000K"));
        // The bar must move by moved single steps, clamped to its range. With start 40, step 20
        // and moved 3, it reaches 100 if the maximum allows.
        QCOMPARE(bar->value(), qBound(0, start + moved * bar->singleStep(), bar->maximum()));
        QApplication::setWheelScrollLines(savedLines);
        w->hide();
    }

    void panelHeadersKeepTheirFirstLanguage()
    {
        OpenConfiguration c;
        // The header and the 460-pixel width are checked before any language change.
        QCOMPARE(c.window->CP_OPC_UA_Server->title(), QStringLiteral("1. OPC UA Server"));
        QCOMPARE(c.window->width(), 460);
        AppContext &ctx = c.main->context();
        QString italiano = "Italiano";
        // This two-line language file gives a new window title and an Italian text for the OPC UA
        // server.
        c.exe.write("LANGUAGE/Italiano.lng", "STR400 = Imposta Comunicazione\nSTR406 = Server OPC UA");
        ctx.lang.load(ctx.state.languageFolder, italiano);
        c.main->changeLanguage();
        QCOMPARE(c.window->windowTitle(), QStringLiteral("Imposta Comunicazione"));
        // The title follows the new language, while the panel header keeps the English text it was
        // built with.
        QCOMPARE(c.window->CP_OPC_UA_Server->title(), QStringLiteral("1. OPC UA Server"));
    }

    // A file written by another tool, a declaration or comment before the
    // root, is shown as written without a word, and OK writes the program's
    // own form (no declaration).
    void windowReadsPastDeclarationAndComment_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        QTest::newRow("comment") << QByteArray("<!-- written by hand -->\n");
        QTest::newRow("instruction and comment") << QByteArray("<?style x?><!--a-->");
    }

    void windowReadsPastDeclarationAndComment()
    {
        QFETCH(QByteArray, prefix);
        OpenConfiguration c;
        QByteArray written = SavedDefaults;
        // Two values differ from the defaults, IP4 77 and bit rate 6 (shown as 250K), so the
        // compare shows the file was read rather than defaults shown.
        written.replace("<OPC_UA_Server_IP4>10<", "<OPC_UA_Server_IP4>77<").replace("<CAN_BAUDRATE>9<", "<CAN_BAUDRATE>6<");
        c.exe.write("PROJECTS/Plant A/ParGen.xml", prefix + written);
        QStringList shown;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            shown << w->E_OPC_UA_Server_IP[3]->text() << w->CB_CAN_Baudrate->currentText();
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QCOMPARE(shown, (QStringList{"77", "250K"}));
        QCOMPARE(c.modal.errors, QStringList());
        QCOMPARE(c.modal.questions, QStringList());
        // OK writes exactly what was written without the prefix, so the declaration or comment is
        // dropped.
        QCOMPARE(c.exe.read("PROJECTS/Plant A/ParGen.xml"), written);
        QVERIFY(!QFileInfo::exists(c.file + ".bak"));
    }

    // Another program changed the file while the window was open: OK asks
    // before saving over it; No keeps the other program's file and the window.
    void windowAsksBeforeSavingOverAChangeOnDisk_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("large"); // files past a megabyte, told apart by digest
        QTest::newRow("unchanged: no question") << false << true << false;
        QTest::newRow("changed, Yes") << true << true << false;
        QTest::newRow("changed, No") << true << false << false;
        QTest::newRow("large, unchanged: no question") << false << true << true;
        QTest::newRow("large, changed, No") << true << false << true;
    }
    void windowAsksBeforeSavingOverAChangeOnDisk()
    {
        QFETCH(bool, changed);
        QFETCH(bool, yes);
        QFETCH(bool, large);
        OpenConfiguration c;
        // For the large rows, 1536 * 1024 bytes of comment push the file past a megabyte.
        const QByteArray padding = large ? "<!--" + QByteArray(1536 * 1024, 'x') + "-->" : QByteArray();
        c.exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Poll_Time>5</NTP_Poll_Time></Par_Gen>" + padding);
        // This has the same length as the file written first, with only 5 turned into 9, so the
        // change shows in the content and not in the size.
        const QByteArray theirs = "<Par_Gen><NTP_Poll_Time>9</NTP_Poll_Time></Par_Gen>" + padding;
        c.modal.answers = {yes};
        bool open = false;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            w->E_NTP_Poll_Time->setText("7");
            // The other program's write happens after the window loaded the file and before OK.
            if (changed)
                c.exe.write("PROJECTS/Plant A/ParGen.xml", theirs);
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            open = w->isVisible();
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QCOMPARE(c.modal.questions.size(), changed ? 1 : 0);
        if (changed)
            QVERIFY2(c.modal.questions.first().contains("has been changed on disk"), qPrintable(c.modal.questions.first()));
        QCOMPARE(open, !yes);
        const QByteArray saved = c.exe.read("PROJECTS/Plant A/ParGen.xml");
        // With Yes, the window's 7 replaces their file; with No, their bytes stay and the window
        // stays open.
        QCOMPARE(saved == theirs, !yes);
        QCOMPARE(saved.contains("<NTP_Poll_Time>7<"), yes);
    }

    // Another program holds the configuration: OK waits, then says so and keeps the file.
    void windowRefusesWhileAnotherProgramChangesIt()
    {
        OpenConfiguration c;
        const QByteArray original = "<Par_Gen><NTP_Poll_Time>5</NTP_Poll_Time></Par_Gen>";
        c.exe.write("PROJECTS/Plant A/ParGen.xml", original);
        // A second access object takes the folder for change and is held until the test ends. The
        // compare expects no value back from open, which the test takes as success.
        ConfigurationAccess other;
        QCOMPARE(other.open(QFileInfo(c.file).absolutePath(), ConfigurationAccess::Change, c.main->context().lang), std::nullopt);
        bool open = false;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = &windowOf<CommunicationWindow>(dialog);
            w->E_NTP_Poll_Time->setText("7");
            QTest::mouseClick(w->Btn_OK, Qt::LeftButton);
            open = w->isVisible();
            return dialog.result();
        };
        click(*c.main, "Btn_Prm_Gen");
        QVERIFY(open);
        QCOMPARE(c.modal.errors.size(), 1);
        QVERIFY2(c.modal.errors.first().contains("the configuration is being changed by another program"),
                 qPrintable(c.modal.errors.first()));
        // The file keeps its bytes; the poll time 7 is never written.
        QCOMPARE(c.exe.read("PROJECTS/Plant A/ParGen.xml"), original);
    }

    // Opening the window finishes a change another program was killed in the middle of.
    void windowOpeningFinishesAKilledChange_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::newRow("journal written: the new file") << true;
        QTest::newRow("no journal: the old file") << false;
    }
    void windowOpeningFinishesAKilledChange()
    {
        QFETCH(bool, journal);
        OpenConfiguration c;
        c.exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Poll_Time>5</NTP_Poll_Time></Par_Gen>");
        // A staged copy beside the file holds poll time 9; the journal, when written, names a
        // replace of ParGen.xml.
        c.exe.write("PROJECTS/Plant A/.txn.ParGen.xml", "<Par_Gen><NTP_Poll_Time>9</NTP_Poll_Time></Par_Gen>");
        if (journal)
            c.exe.write("PROJECTS/Plant A/.txn-journal", "replace\nParGen.xml\n");
        QString shown;
        c.modal.onDialog = [&](QDialog &dialog) -> int {
            shown = windowOf<CommunicationWindow>(dialog).E_NTP_Poll_Time->text();
            // Rejecting without any click ends the dialog; only what was shown on opening matters
            // here.
            return QDialog::Rejected;
        };
        click(*c.main, "Btn_Prm_Gen");
        // With the journal, the staged 9 has taken the file's place; without it, the old 5 stays.
        QCOMPARE(shown, journal ? QString("9") : QString("5"));
        const QStringList left = QDir(QFileInfo(c.file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        // In both cases the staged copy and the journal are gone after opening.
        QVERIFY2(!left.contains(".txn.ParGen.xml") && !left.contains(".txn-journal"), qPrintable(left.join(' ')));
    }
};

// Generates main, which creates the application object the widget tests need and runs every slot
// of TestParGen.
QTEST_MAIN(TestParGen)
#include "test_pargen.moc"
