// "Export CAN database…" in the frame windows and "Export OPC UA NodeSet…" in
// the variables window: the file dialog's choices, the tables as the window
// holds them, what is left out shown in one warning, refused files.

#include "ExportConfigs.h"
#include "TestSupport.h"

#include "editors/ReceiveFramesWindow.h"
#include "editors/SendFramesWindow.h"
#include "editors/VariablesWindow.h"
#include "ui/RuleGridModel.h"
#include "ui/RuleGridWidget.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTest>

using namespace ExportConfigs;

namespace {

struct Setup
{
    QTemporaryDir dir;
    ModalScript modal;
    AppContext context;
    QStringList proposed; // what the last file dialog offered: its file, then its filters
    QString configuration;

    explicit Setup(const Config &config)
    {
        context.lang.reset();
        configuration = dir.filePath("Plant A");
        config.writeTo(configuration);
        context.state.configurationPath = configuration;
        context.state.opcUaServerFile = configuration + "/OPC_UA_Server.xml";
        context.state.receiveFramesFile = configuration + "/CAN_Rec_Frames.xml";
        context.state.sendFramesFile = configuration + "/CAN_Send_Frames.xml";
    }

    QByteArray read(const QString &name) const { return readFile(dir.filePath(name)); }

    // The next file dialog picks `name` (in the temporary folder) with the filter at `filter`.
    void pickFile(const QString &name, int filter = 0)
    {
        const QString path = name.startsWith(u'/') ? name : dir.filePath(name);
        modal.onDialog = [this, path, filter](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                qFatal("not a file dialog");
            proposed = QStringList{QFileInfo(files->selectedFiles().value(0)).fileName()} + files->nameFilters();
            files->selectNameFilter(files->nameFilters().value(filter));
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
    }
};

Config twoFrames()
{
    return Config{{var("UInt16", 10, "Speed"), var("Int16", 20, "Setpoint", true)},
                  {rx("0x181", false, {10, 11, 12}, "Motor")},
                  {tx("0x201", false, {20, 21}, 100, "Set")}};
}

void show(QWidget &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

} // namespace

class TestExportWindow : public QObject
{
    Q_OBJECT
private slots:
    // The export reads the rows and the cycle time from the grid, not from the send-frames file,
    // so edits the user has not saved yet reach the exported database.
    void exportsTheFramesAsTheWindowHoldsThem()
    {
        Setup s(twoFrames());
        SendFramesWindow w(s.context);
        show(w);
        QCOMPARE(w.Btn_ExportDbc->text(), QStringLiteral("Export CAN database…"));
        QCOMPARE(w.Btn_ExportDbc->toolTip(), s.context.text(3601));
        const QByteArray saved = readFile(s.context.state.sendFramesFile);

        // An edit not saved yet is exported; the big-endian filter makes the 16-bit value Motorola.
        w.ACG_CAN_Transmit->ruleModel()->setText(1, Can::Send::Time, "500");
        // Filter index 1 is the second entry the dialog offers, the big-endian one, as the
        // proposed list checked below shows.
        s.pickFile("out.dbc", 1);
        QTest::mouseClick(w.Btn_ExportDbc, Qt::LeftButton);
        // The dialog proposes a file named after the configuration folder ("Plant A" gives "Plant
        // A.dbc"), then the two filters in this order: little-endian first, big-endian second.
        QCOMPARE(s.proposed, (QStringList{"Plant A.dbc", "CAN database, data array little-endian (*.dbc)",
                                          "CAN database, data array big-endian (*.dbc)"}));
        const QByteArray dbc = s.read("out.dbc");
        // 0x201 is written in decimal as BO_ 513. The cycle time is the unsaved 500 typed into row
        // 1's Time cell, not the 100 held in the file.
        QVERIFY2(dbc.contains("BA_ \"GenMsgCycleTime\" BO_ 513 500;"), dbc.constData());
        // In the DBC signal syntax "7|16@0-" means start bit 7, 16 bits long, byte order 0
        // (Motorola), signed. Setpoint is Int16, so it is signed; Speed is UInt16, so it gets "+"
        // on the next line.
        QVERIFY2(dbc.contains(" SG_ Setpoint : 7|16@0- "), dbc.constData());
        QVERIFY2(dbc.contains(" SG_ Speed : 7|16@0+ "), dbc.constData());
        QCOMPARE(s.modal.warnings, QStringList{});
        QCOMPARE(s.modal.errors, QStringList{});
        // The file is unchanged and the window still reports changes, so the export neither saved
        // the table nor cleared the modified state.
        QCOMPARE(readFile(s.context.state.sendFramesFile), saved);
        QVERIFY(w.isModified());

        // The little-endian filter, the first one, gives Intel.
        s.pickFile("little.dbc", 0);
        QTest::mouseClick(w.Btn_ExportDbc, Qt::LeftButton);
        // With byte order 1 (Intel) the same 16-bit signal starts at bit 0 instead of bit 7.
        QVERIFY(s.read("little.dbc").contains(" SG_ Setpoint : 0|16@1- "));
    }

    void showsWhatItLeftOut()
    {
        Config c = twoFrames();
        // Split is a 32-bit variable at 30, while frame 0x182 lists {30, 31} and frame 0x183 lists
        // {32, 33}, so no single frame holds all of it.
        c.variables << var("Int32", 30, "Split");
        c.receive << rx("0x182", false, {30, 31}) << rx("0x183", false, {32, 33});
        Setup s(c);
        ReceiveFramesWindow w(s.context);
        show(w);
        // Filter 0 is the default argument, so this export is little-endian.
        s.pickFile("out.dbc");
        QTest::mouseClick(w.Btn_ExportDbc, Qt::LeftButton);
        // A single warning begins with the native path of the written file. It then has one line
        // per item left out, naming the OPC UA row and the variable; Split is row 3 because it was
        // appended after the two variables of twoFrames.
        QCOMPARE(s.modal.warnings,
                 QStringList{QDir::toNativeSeparators(s.dir.filePath("out.dbc"))
                             + " is written without what it cannot describe:\n"
                               "OPC UA row 3 (Split): its bytes are spread over two or more frames"});
        // The frames themselves are still written: 0x183 appears as 387 in decimal, with length 2
        // for its two entries.
        QVERIFY(s.read("out.dbc").contains("BO_ 387 RX_183: 2 BUS"));
    }

    void refusesAFileOfTheConfiguration()
    {
        Setup s(twoFrames());
        ReceiveFramesWindow w(s.context);
        show(w);
        const QByteArray before = readFile(s.context.state.receiveFramesFile);
        // The path is absolute, so pickFile uses it as given and the dialog picks the
        // configuration's own receive-frames file.
        s.pickFile(s.context.state.receiveFramesFile);
        QTest::mouseClick(w.Btn_ExportDbc, Qt::LeftButton);
        QCOMPARE(s.modal.errors.size(), 1);
        QVERIFY2(s.modal.errors.first().contains("is a file of the configuration itself"), qPrintable(s.modal.errors.first()));
        // The refused target keeps its exact bytes.
        QCOMPARE(readFile(s.context.state.receiveFramesFile), before);

        // A cancelled dialog writes nothing and says nothing.
        s.modal.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
        // The rejecting handler replaces the one set by pickFile, so this click ends at the
        // dialog.
        QTest::mouseClick(w.Btn_ExportDbc, Qt::LeftButton);
        // The count stays at the single error from the refused file: cancelling adds no message.
        QCOMPARE(s.modal.errors.size(), 1);
        // QDir::Files lists only files, so an empty list means no export file landed beside the
        // "Plant A" folder.
        QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files), QStringList{});
    }

    void exportsTheVariablesAsTheWindowHoldsThem()
    {
        Setup s(twoFrames());
        VariablesWindow w(s.context);
        show(w);
        QCOMPARE(w.Btn_ExportNodeSet->text(), QStringLiteral("Export OPC UA NodeSet…"));
        // These renames exist only in the grid. "Motor.Speed" is a valid identifier because a dot
        // is allowed; "Set point" is not, because of its space.
        w.ASG->ruleModel()->setText(1, OpcUa::Name, "Motor.Speed");
        w.ASG->ruleModel()->setText(2, OpcUa::Name, "Set point");
        s.pickFile("plant.xml");
        QTest::mouseClick(w.Btn_ExportNodeSet, Qt::LeftButton);
        // The NodeSet export offers a single filter, and its proposed name is the configuration
        // folder's name with ".NodeSet2.xml".
        QCOMPARE(s.proposed, (QStringList{"Plant A.NodeSet2.xml", "OPC UA NodeSet2 (*.xml)"}));
        const QByteArray xml = s.read("plant.xml");
        // The space of "Plant A" is percent-encoded in the namespace Uri.
        QVERIFY2(xml.contains("<Uri>urn:gwx4410:Plant%20A</Uri>"), xml.constData());
        // The edited name, taken from the grid, becomes both the string NodeId and the BrowseName
        // in namespace 1.
        QVERIFY2(xml.contains("<UAVariable NodeId=\"ns=1;s=Motor.Speed\" BrowseName=\"1:Motor.Speed\""), xml.constData());
        // A row whose name is refused is left out of the file entirely, not written with a changed
        // name.
        QVERIFY(!xml.contains("Set point"));
        QCOMPARE(s.modal.warnings.size(), 1);
        QVERIFY2(s.modal.warnings.first().endsWith("\nOPC UA row 2 (Set point): its Name is not an identifier (a letter or _ "
                                                   "first, then letters, digits, _, . or -; at most 128 characters)"),
                 qPrintable(s.modal.warnings.first()));
    }
};

// QTEST_MAIN creates a full QApplication, which the shown windows and their dialogs need.
QTEST_MAIN(TestExportWindow)
#include "test_export_window.moc"
