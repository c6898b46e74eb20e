// The map window from the main window: its button, the colours of known
// cells, tool tips, clicks that open the tables at the row, following saves,
// the picture exports, and the warnings listed before an update.

#include "TestSupport.h"
#include "compiler/ImageCompiler.h"
#include "editors/DataMapWindow.h"
#include "editors/TableWindow.h"
#include "editors/VariablesWindow.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "editors/ReceiveFramesWindow.h"
#include "editors/SendFramesWindow.h"
#include "shell/MainWindow.h"
#include "ui/RuleGridWidget.h"
#include "shell/UpdateDialog.h"

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <QtTest>

using MapPicture::Use;
// Registers Use with the meta-type system; without it the Use columns added with QTest::addColumn
// and read back with QFETCH would not compile.
Q_DECLARE_METATYPE(Use)

namespace {

// Two enabled variables: T, a 4-byte Float at 10 that covers 10..13 and is Read Only, and S, a
// 2-byte Int16 at 30 that covers 30..31 and is Read/Write. The send frame's read of 31 therefore
// lands on a writable variable.
const QByteArray Variables =
    "<OPC_UA_Server><OPC_UA_Server_Variables>"
    "<row Enable=\"Y\" Type=\"Float\" Position=\"10\" Length=\"4\" Name=\"T\" ReadWrite=\"Read Only\" Mnemonic=\"\"/>"
    "<row Enable=\"Y\" Type=\"Int16\" Position=\"30\" Length=\"2\" Name=\"S\" ReadWrite=\"Read/Write\" Mnemonic=\"\"/>"
    "</OPC_UA_Server_Variables></OPC_UA_Server>";
// Row 1 writes 10..13 and 20, row 2 writes 20 too: a conflict at 20.
const QByteArray Receive = "<Receive_Frames>"
                           "<row Enable=\"Y\" COBID=\"1\" Dim=\"5\" Byte1=\"10\" Byte2=\"11\" Byte3=\"12\" Byte4=\"13\" Byte5=\"20\"/>"
                           "<row Enable=\"Y\" COBID=\"2\" Dim=\"1\" Byte1=\"20\"/>"
                           "</Receive_Frames>";
// Reads 13 (written), 31 (a Read/Write variable) and 40 (nothing).
const QByteArray Send = "<Transmit_Frames>"
                        "<row Enable=\"Y\" COBID=\"3\" Dim=\"3\" Byte1=\"13\" Byte2=\"31\" Byte3=\"40\"/>"
                        "</Transmit_Frames>";
// One receive frame that writes only 10..13, so nothing writes 20. Paired with an empty send table
// it gives a project with no warnings. In followsSavedTables it replaces Receive while Send stays,
// which leaves only the warning for the read of 40.
const QByteArray Clean = "<Receive_Frames><row Enable=\"Y\" COBID=\"1\" Dim=\"4\" Byte1=\"10\" Byte2=\"11\" "
                         "Byte3=\"12\" Byte4=\"13\"/></Receive_Frames>";

// Builds a program folder holding one project, Plant A, which Marquetor.xml names as the last
// project, and opens the main window on it. Each test makes its own Setup, so no state passes from
// one test to the next. Dialogs are answered through modal.onDialog, and the error messages shown
// are read from modal.errors.
struct Setup
{
    ProgramFolder exe;
    ModalScript modal;
    std::unique_ptr<MainWindow> main;
    // Obtained from the main window and not deleted here, so it is used only while main exists.
    DataMapWindow *map = nullptr;

    // By default the project has the conflict at 20 and the unmatched read of 40. Tests that need
    // no warnings pass Clean and an empty send table.
    Setup(const QByteArray &receive = Receive, const QByteArray &send = Send)
    {
        // Creates the project folder under PROJECTS before the project's tables are written into
        // it.
        QDir().mkpath(exe.filePath("PROJECTS/Plant A"));
        exe.write("Marquetor.xml", "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj></Conf_Settings>");
        exe.write("PROJECTS/Plant A/OPC_UA_Server.xml", Variables);
        exe.write("PROJECTS/Plant A/CAN_Rec_Frames.xml", receive);
        exe.write("PROJECTS/Plant A/CAN_Send_Frames.xml", send);
        // A minimal but valid ParGen.xml; compileRefusalListedAsError overwrites it with broken
        // XML to make the compile refuse.
        exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
        // The window is built only after every file is in place, so the map it offers reads the
        // project as written above.
        main = std::make_unique<MainWindow>(exe.path());
        // Shown so that geometry, grab() and mouse clicks work on visible widgets.
        main->show();
        map = main->dataMapWindow();
    }
    // Opens the map through the main window's button, as a user would. A failing QVERIFY here
    // returns only from this helper, though the test is still marked failed.
    void openMap()
    {
        click(*main, "Btn_Map");
        QVERIFY(map->isVisible());
    }
};

// The table window a click opened and its current row once it has loaded.
struct Opened
{
    // The dialog that was opened last; it stays null until some dialog passes through the handler.
    QDialog *window = nullptr;
    // Current row and column of the table's grid; they keep their last values when the dialog is
    // not a TableWindow.
    int row = 0;
    int column = 0;
};

// Returns a dialog handler that records into opened. The lambda captures opened by reference, so
// the Opened must outlive every dialog the test triggers.
std::function<int(QDialog &)> recordOpened(Opened &opened)
{
    return [&opened](QDialog &dialog) {
        dialog.show();
        // Lets posted events run so the table has loaded and selected its row before the current
        // cell is read.
        QCoreApplication::processEvents();
        opened.window = &dialog;
        // Only a TableWindow has a grid to read; for any other dialog only the window pointer is
        // recorded.
        if (auto *table = qobject_cast<TableWindow *>(&dialog))
        {
            opened.row = table->grid()->currentRow();
            opened.column = table->grid()->currentColumn();
        }
        dialog.hide();
        // Rejecting closes the table without accepting anything, so the project files stay as they
        // were.
        return int(QDialog::Rejected);
    };
}

} // namespace

class TestDataMapWindow : public QObject
{
    Q_OBJECT

private slots:
    void buttonBesideTheIcons()
    {
        Setup s;
        auto *map = s.main->findChild<QToolButton *>("Btn_Map");
        QVERIFY(map);
        QCOMPARE(map->toolTip(), QStringLiteral("Data map: who writes, reads and exposes each byte of the data array"));
        QCOMPARE(map->accessibleName(), map->toolTip());
        const auto *info = s.main->findChild<QToolButton *>("Btn_Info");
        const auto *options = s.main->findChild<QToolButton *>("Btn_Opz");
        QVERIFY(info && options);
        // The options button keeps this fixed rectangle. The map button sits on the same top line
        // as the info button, entirely to its left and without overlap.
        QCOMPARE(options->geometry(), QRect(576, 10, 50, 50)); // where it always was
        QVERIFY(!map->geometry().intersects(info->geometry()));
        QCOMPARE(map->geometry().top(), info->geometry().top());
        QVERIFY(map->geometry().right() < info->geometry().left());
    }

    // Each position traces to the constants above. 10 is written by receive row 1 and lies in T.
    // 13 is also read by the send frame. 20 has two writers. 30 lies only in S. 31 lies in S and
    // is read. 40 is only read. 1999 is touched by nothing.
    void coloursOfKnownCells_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<Use>("use");
        QTest::newRow("written and exposed") << 10 << Use::WrittenVariable;
        QTest::newRow("written, read, exposed") << 13 << Use::All;
        QTest::newRow("two writers") << 20 << Use::Conflict;
        QTest::newRow("exposed only") << 30 << Use::Variable;
        QTest::newRow("read and exposed") << 31 << Use::ReadVariable;
        QTest::newRow("read only") << 40 << Use::Read;
        QTest::newRow("unused") << 1999 << Use::Unused;
    }

    void coloursOfKnownCells()
    {
        QFETCH(int, position);
        QFETCH(Use, use);
        Setup s;
        s.openMap();
        // uses() is indexed by position, so element 13 is the use of position 13.
        QCOMPARE(s.map->grid()->uses().at(size_t(position)), use);
        // What is drawn there is the colour of that use.
        const QImage shot = s.map->grid()->grab().toImage();
        // The cell centre is in widget coordinates; multiplying by the device pixel ratio finds
        // the same spot in the grabbed image on scaled screens.
        const QPoint centre = MapPicture::cellRect(s.map->grid()->area(), position).center().toPoint();
        QCOMPARE(QColor(shot.pixel(centre * shot.devicePixelRatio())), MapPicture::colourOf(use));
    }

    void toolTipsAndWarnings()
    {
        Setup s;
        s.openMap();
        // The users of 13 are listed as receive frame, then send frame, then variable. Rows and
        // bytes count from 1, so Byte4 of the first receive row reads as "row 1, byte 4".
        QCOMPARE(s.map->usersText(13), QStringLiteral("Position 13\nReceive frame row 1, byte 4: COB-ID 1\nSend frame row 1, "
                                                      "byte 1: COB-ID 3\nOPC UA variable row 1: T"));
        QCOMPARE(s.map->usersText(500), QStringLiteral("Position 500\nNot used"));
        QListWidget *list = s.map->warnings();
        // Exactly two warnings: the conflict at 20 and the read of 40. The read of 31 raises none,
        // since it falls on a Read/Write variable.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Position 20 is written by more than one receive frame byte (rows 1, 2)"));
        QVERIFY(list->item(1)->text().startsWith("Send frame row 1 reads position 40, "));
    }

    void clicksOpenTheTableAtTheRow()
    {
        Setup s;
        s.openMap();
        Opened opened;
        // Every table the map opens from here goes through recordOpened and is rejected.
        s.modal.onDialog = recordOpened(opened);

        // A cell with one user opens it directly.
        const QPointF centre = MapPicture::cellRect(s.map->grid()->area(), 30).center();
        QTest::mouseClick(s.map->grid(), Qt::LeftButton, {}, centre.toPoint());
        QCOMPARE(opened.window, static_cast<QDialog *>(s.main->variablesWindow()));
        QCOMPARE(opened.row, 2);

        // A warning opens the first row it names.
        QListWidget *list = s.map->warnings();
        // Item 1 is the warning about the send frame reading 40; clicking it opens the send frames
        // window at row 1.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(opened.window, static_cast<QDialog *>(s.main->sendFramesWindow()));
        QCOMPARE(opened.row, 1);
        // Opening tables from the map leaves its grid at 2000 positions.
        QCOMPARE(s.map->grid()->uses().size(), size_t(2000));
    }

    void followsSavedTables()
    {
        Setup s;
        s.openMap();
        QCOMPARE(s.map->grid()->uses().at(20), Use::Conflict);

        // A table window that saves while it is open from the map.
        s.modal.onDialog = [&s](QDialog &) {
            s.exe.write("PROJECTS/Plant A/CAN_Rec_Frames.xml", Clean);
            return int(QDialog::Accepted);
        };
        // Opens the table behind warning 0, the conflict. After it returns, the map has reread the
        // project: 20 is unused and only the warning for 40 remains.
        s.map->openIssue(0);
        QCOMPARE(s.map->grid()->uses().at(20), Use::Unused);
        QCOMPARE(s.map->warnings()->count(), 1);

        // A save from anywhere else is seen on disk.
        s.exe.write("PROJECTS/Plant A/CAN_Send_Frames.xml", "<Transmit_Frames/>");
        QTRY_COMPARE(s.map->grid()->uses().at(40), Use::Unused);
        // An empty send table removes the last warning; the list then holds a single "No warnings"
        // item.
        QCOMPARE(s.map->warnings()->item(0)->text(), QStringLiteral("No warnings"));
    }

    void exports()
    {
        Setup s;
        s.openMap();
        QTemporaryDir dir;
        const QString png = dir.filePath("map.png");
        // exportPicture returns an empty value on success and an error text on failure. The flag
        // is false for the PNG and true for the SVG.
        QVERIFY(!s.map->exportPicture(png, false));
        const QImage image(png);
        // The image size and map area come from the same MapPicture functions with the same
        // arguments, so cell 20 can be located in the exported image.
        QCOMPARE(image.size(), MapPicture::figureSize(16, true).toSize());
        const QRectF area = MapPicture::figureMapArea({0, 0}, 16, true);
        const QPoint cell20 = MapPicture::cellRect(area, 20).center().toPoint();
        QCOMPARE(QColor(image.pixel(cell20)), MapPicture::colourOf(Use::Conflict));
        // Title and position numbers are drawn beside the cells, not over them.
        const auto inked = [&image](QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        // Bands checked: above the map area less a 20-pixel gap for the title, left of the area
        // for the row numbers, and below it for the legend. None of them overlaps a cell.
        QVERIFY(inked(QRect(0, 0, image.width(), int(area.top()) - 20)));     // title
        QVERIFY(inked(QRect(0, int(area.top()), int(area.left()) - 2, 100))); // row numbers
        QVERIFY(inked(QRect(0, int(area.bottom()) + 4, image.width(), image.height() - int(area.bottom()) - 4))); // legend

        const QString svg = dir.filePath("map.svg");
        QVERIFY(!s.map->exportPicture(svg, true));
        const QByteArray text = readFile(svg);
        QVERIFY(text.contains("<svg"));
        QVERIFY(text.contains(MapPicture::colourOf(Use::Conflict).name().toLatin1()));
        // The SVG holds its texts as element text. The title carries the project name, and
        // position labels such as 1950 and 40 appear between tags.
        for (const QByteArray &shown : {QByteArray("Data Map - Plant A"), QByteArray(">1950<"), QByteArray(">40<"),
                                        QByteArray("Written and read by CAN, OPC UA")})
            QVERIFY2(text.contains(shown), shown.constData());
        // Exporting into a folder that does not exist returns a non-empty reason and leaves no
        // file behind.
        const auto failure = s.map->exportPicture(dir.filePath("no/such/folder/map.png"), false);
        QVERIFY(failure && !failure->isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("no/such/folder/map.png")));
    }

    // The first two rows use the conflicting project and answer the warnings dialog with Cancel or
    // Continue. The last has no warnings; its answer of -1 marks that no warnings dialog is
    // expected.
    void updateListsWarningsFirst_data()
    {
        QTest::addColumn<QByteArray>("receive");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("compiled");
        QTest::newRow("Cancel") << Receive << int(QDialog::Rejected) << false;
        QTest::newRow("Continue") << Receive << int(QDialog::Accepted) << true;
        QTest::newRow("no warnings, no question") << Clean << -1 << true;
    }

    void updateListsWarningsFirst()
    {
        QFETCH(QByteArray, receive);
        QFETCH(int, answer);
        QFETCH(bool, compiled);
        // With Clean the send table is emptied too, or the read of 40 would still raise a warning.
        Setup s(receive, receive == Clean ? QByteArray("<Transmit_Frames/>") : Send);
        QStringList dialogs;
        QStringList listed;
        // Records the object name of every dialog in order. The warnings dialog is recognised by
        // its LB_Warnings list, whose items are collected. If it has no Continue button, -2 is
        // returned instead of the scripted answer. Any other dialog is rejected.
        s.modal.onDialog = [&](QDialog &dialog) -> int {
            dialogs << dialog.objectName();
            if (auto *list = dialog.findChild<QListWidget *>("LB_Warnings")) {
                for (int i = 0; i < list->count(); ++i)
                    listed << list->item(i)->text();
                if (!dialog.findChild<QPushButton *>("Btn_Continue"))
                    return -2;
                return answer;
            }
            return int(QDialog::Rejected);
        };
        // Starts the update; bank1.bin exists afterwards only if the compile ran.
        click(*s.main, "Btn_CreateBin");
        QCOMPARE(QFileInfo::exists(s.exe.filePath("PROJECTS/Plant A/bin/bank1.bin")), compiled);
        // Without warnings, the update dialog is the only dialog shown.
        if (answer < 0) {
            QCOMPARE(dialogs, QStringList{s.main->updateDialog()->objectName()});
            return;
        }
        // Both warnings are listed and the warnings dialog comes first. Only after Continue does a
        // second dialog follow.
        QCOMPARE(listed.size(), 2);
        QCOMPARE(dialogs.first(), QStringLiteral("FMapWarnings"));
        QCOMPARE(dialogs.size(), compiled ? 2 : 1);
    }

    // An error is not a warning to pass: the table's own check refuses it before
    // anything is compiled (the compile refuses it too, see the map's rules).
    void updateRefusesAVariablePastTheEnd()
    {
        // The variable at 1998 with length 4 reaches past 2000. This is an error rather than a
        // warning: no dialog is shown, exactly one error is reported, and no image is written.
        Setup s(Clean, "<Transmit_Frames/>");
        s.exe.write("PROJECTS/Plant A/OPC_UA_Server.xml",
                    "<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Float\" Position=\"1998\" "
                    "Length=\"4\" ReadWrite=\"Read/Write\"/></OPC_UA_Server_Variables></OPC_UA_Server>");
        int dialogs = 0;
        s.modal.onDialog = [&](QDialog &) { return ++dialogs, int(QDialog::Rejected); };
        click(*s.main, "Btn_CreateBin");
        QCOMPARE(dialogs, 0);
        QCOMPARE(s.modal.errors.size(), 1);
        QCOMPARE(s.modal.errors.first(), QStringLiteral("OPC_UA_Server.xml: Error row 1!! Position + Length must not exceed 2000"));
        QVERIFY(!QFileInfo::exists(s.exe.filePath("PROJECTS/Plant A/bin/bank1.bin")));
    }

    // Row 1 (10, length 4) fits, while row 2 (1993 + 8) passes 2000. Pressing OK reports row 2 and
    // leaves the file byte for byte as before.
    void opcUaWindowRefusesAVariablePastTheEnd()
    {
        Setup s(Clean, "<Transmit_Frames/>");
        s.exe.write("PROJECTS/Plant A/OPC_UA_Server.xml",
                    "<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Float\" Position=\"10\" "
                    "Length=\"4\" ReadWrite=\"Read/Write\"/><row Enable=\"Y\" Type=\"Double\" Position=\"1993\" "
                    "Length=\"8\" ReadWrite=\"Read/Write\"/></OPC_UA_Server_Variables></OPC_UA_Server>");
        const QByteArray before = s.exe.read("PROJECTS/Plant A/OPC_UA_Server.xml");
        // While the OPC UA dialog is shown, its OK button is clicked, which runs the window's own
        // check; the dialog is then rejected.
        s.modal.onDialog = [&](QDialog &dialog) {
            dialog.show();
            QTest::mouseClick(s.main->variablesWindow()->Btn_OK, Qt::LeftButton);
            dialog.hide();
            return int(QDialog::Rejected);
        };
        click(*s.main, "Btn_OPC_UA_Server_Access");
        QCOMPARE(s.modal.errors, QStringList{"Error row 2!! Position + Length must not exceed 2000"});
        QCOMPARE(s.exe.read("PROJECTS/Plant A/OPC_UA_Server.xml"), before);
    }

    // The map window agrees with the compile: a configuration it refuses is
    // listed as an error with the compile's reason, and nothing is "clean".
    void compileRefusalListedAsError_data()
    {
        // Two refusals: an OPC UA file whose root element has another name, and a ParGen.xml that
        // is not well-formed XML.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("OPC UA root of another name")
            << "OPC_UA_Server.xml"
            << QByteArray("<Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Byte\" Position=\"10\" Length=\"1\"/>"
                          "</OPC_UA_Server_Variables></Server>");
        QTest::newRow("ParGen not XML") << "ParGen.xml" << QByteArray("<Par_Gen>");
    }

    void compileRefusalListedAsError()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        Setup s(Clean, "<Transmit_Frames/>");
        s.exe.write("PROJECTS/Plant A/" + file, content);
        // The compile is run directly on the folder to get its message; the map's single list item
        // must quote that message after the fixed prefix.
        const CompiledImages compiled = compileFolder(s.exe.filePath("PROJECTS/Plant A"));
        QVERIFY(!compiled.ok);
        s.openMap();
        QListWidget *list = s.map->warnings();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), "The compile refuses this configuration: " + compiled.message);
    }

    // Files written by another tool, a declaration or comment before the
    // root, are mapped as written.
    void declarationFirstFilesMapped()
    {
        // A declaration or comment before the root must not change what is read. The expected tool
        // tip and first warning are those of toolTipsAndWarnings.
        Setup s("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Receive, "<!-- exported -->" + Send);
        s.exe.write("PROJECTS/Plant A/OPC_UA_Server.xml", "<?xml version=\"1.0\"?><!--a-->" + Variables);
        s.openMap();
        QCOMPARE(s.map->usersText(13), QStringLiteral("Position 13\nReceive frame row 1, byte 4: COB-ID 1\nSend frame row 1, "
                                                      "byte 1: COB-ID 3\nOPC UA variable row 1: T"));
        QListWidget *list = s.map->warnings();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Position 20 is written by more than one receive frame byte (rows 1, 2)"));
    }

    // A cell opens its frame at the byte's own column, a variable at its Position.
    void clickSelectsTheCellOfTheByte_data()
    {
        // table indexes the windows array built in the test: 0 variables, 1 receive frames, 2 send
        // frames.
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("table"); // 0 variables, 2 send frames
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // 40 is Byte3 of send row 1, two columns after the frame's first byte column. A variable
        // is opened at its Position column.
        QTest::newRow("send frame byte 3") << 40 << 2 << 1 << sendFrames().firstByte + 2;
        QTest::newRow("variable") << 30 << 0 << 2 << int(OpcUa::Position);
    }

    void clickSelectsTheCellOfTheByte()
    {
        QFETCH(int, position);
        QFETCH(int, table);
        QFETCH(int, row);
        QFETCH(int, column);
        Setup s;
        s.openMap();
        Opened opened;
        s.modal.onDialog = recordOpened(opened);
        const QPointF centre = MapPicture::cellRect(s.map->grid()->area(), position).center();
        QTest::mouseClick(s.map->grid(), Qt::LeftButton, {}, centre.toPoint());
        QDialog *windows[] = {s.main->variablesWindow(), s.main->receiveFramesWindow(), s.main->sendFramesWindow()};
        QCOMPARE(opened.window, windows[table]);
        QCOMPARE(opened.row, row);
        QCOMPARE(opened.column, column);
    }

    // Tool tips name the frame by COB-ID and Mnemonic and the variable by its Name.
    void toolTipsNameTheUsers()
    {
        // The COB-ID appears in the tool tip as written (0x181), and the Mnemonic with its
        // surrounding spaces removed. The default variables still put T at 10.
        const QByteArray receive = "<Receive_Frames>"
                                   "<row Enable=\"Y\" COBID=\"0x181\" Dim=\"1\" Byte1=\"10\" Mnemonic=\" Boiler \"/>"
                                   "</Receive_Frames>";
        Setup s(receive, "<Transmit_Frames/>");
        s.openMap();
        QCOMPARE(s.map->usersText(10), QStringLiteral("Position 10\nReceive frame row 1, byte 1: COB-ID 0x181, Boiler\n"
                                                      "OPC UA variable row 1: T"));
    }
};

// QTEST_MAIN creates a full application, which the widgets need. The moc include is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDataMapWindow)
#include "test_datamap_window.moc"
