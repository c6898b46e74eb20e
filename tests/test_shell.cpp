// The main window and the two configuration dialogs, driven through their widgets.

#include "TestSupport.h"

#include "shell/MainWindow.h"
#include "shell/NewConfigurationDialog.h"
#include "shell/OpenConfigurationDialog.h"
#include "ui/Look.h"
#include "ui/TitleArea.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace {

// Types `name` into the new-configuration dialog and presses Enter there.
std::function<int(QDialog &)> typeNewName(const QString &name)
{
    // The script types the name, presses Return in the edit and then returns the dialog's result,
    // which lets the caller tell an accepted dialog from one that stayed open.
    return [name](QDialog &dialog) {
        auto &edit = childOf<QLineEdit>(dialog, "E_New_Proj");
        QTest::keyClicks(&edit, name);
        QTest::keyClick(&edit, Qt::Key_Return);
        return dialog.result();
    };
}

} // namespace

// Widgets are found by object name through childOf, and the error messages and opened links the
// window produces are read back from ModalScript's errors and openedUrls.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    // The look is applied once before any window is built, so the sizes and positions checked
    // below are taken under it.
    void initTestCase() { Look::apply(*qApp); }

    void firstStartInEmptyFolder()
    {
        ProgramFolder exe;
        ModalScript modal;
        {
            MainWindow window(exe.path());
            window.show();
            QCOMPARE(window.windowTitle(), QStringLiteral("Zelvan - Configurator CFX4410 - OPC UA Server / CAN "));
            QCOMPARE(labelText(window, "L_SW_Code"), QStringLiteral("CFX4410"));
            QCOMPARE(labelText(window, "L_SW_Desc"), QStringLiteral("OPC UA Server / CAN - Converter"));
            QCOMPARE(labelText(window, "L_Name_Conf"), QStringLiteral("None Configuration Opened "));
            QCOMPARE(labelText(window, "L_Name_Conf_L2"), QStringLiteral("Use Step1 to open or create new configuration"));
            QCOMPARE(window.size(), QSize(694, 484));
            QCOMPARE(childOf<QPushButton>(window, "Btn_New").text(), QStringLiteral("New Configuration"));
            QCOMPARE(childOf<QToolButton>(window, "Btn_Opz").accessibleName(), QStringLiteral("Options"));
            // The default settings leave internet and update off, so the update timer must not be
            // running.
            QVERIFY(!window.updateTimer()->isActive());
            window.close();
        }
        for (const char *folder : {"MASTER", "PROJECTS", "LANGUAGE"})
            QVERIFY(QFileInfo(exe.filePath(folder)).isDir());
        // After the window is gone, the settings file holds the defaults: an empty configuration
        // name, the default address and English.
        const QByteArray saved = exe.read("Marquetor.xml");
        QVERIFY(saved.startsWith("<Conf_Settings><lastproj><projectname></projectname></lastproj>"));
        QVERIFY(saved.contains("<ipaddress>192.168.2.205</ipaddress>"));
        QVERIFY(saved.contains("<language>English</language>"));
        QVERIFY(modal.errors.isEmpty());
    }

    void stepsRefuseWithoutConfiguration_data()
    {
        QTest::addColumn<QString>("button");
        for (const char *b : {"Btn_Prm_Gen", "Btn_OPC_UA_Server_Access", "Btn_CAN_Rec_Frame", "Btn_CAN_Send_Frame",
                              "Btn_CreateBin"})
            QTest::newRow(b) << QString::fromLatin1(b);
    }

    // Each step button, pressed with nothing open, must give exactly one error and create nothing
    // in PROJECTS, not even a bin folder.
    void stepsRefuseWithoutConfiguration()
    {
        QFETCH(QString, button);
        ProgramFolder exe;
        ModalScript modal;
        MainWindow window(exe.path());
        window.show();
        click(window, button.toLatin1());
        QCOMPARE(modal.errors, QStringList{"Error! Project not Valid"});
        QVERIFY(!QFileInfo::exists(exe.filePath("PROJECTS/bin")));
        QCOMPARE(QDir(exe.filePath("PROJECTS")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void createPlantAThenRestart()
    {
        ProgramFolder exe;
        ModalScript modal;
        {
            MainWindow window(exe.path());
            window.show();
            // The script runs when the new-configuration dialog opens; Return is enough to accept
            // the name without a click on OK.
            modal.onDialog = typeNewName("Plant A");
            click(window, "Btn_New");
            QVERIFY(modal.errors.isEmpty());
            QCOMPARE(labelText(window, "L_Name_Conf"), QStringLiteral("Opened Configuration of the Converter : "));
            QCOMPARE(labelText(window, "L_Name_Conf_L2"), QStringLiteral("Plant A"));
            QVERIFY(QFileInfo(exe.filePath("PROJECTS/Plant A/bin")).isDir());
            // Opening the new configuration also derives the path of its parameter file.
            QCOMPARE(window.state().parGenFile, exe.filePath("PROJECTS/Plant A/ParGen.xml"));

            // With a configuration open the steps no longer answer with the error.
            modal.onDialog = nullptr;
            click(window, "Btn_Prm_Gen");
            QVERIFY(modal.errors.isEmpty());
            window.close();
        }
        // A new window on the same folder must reopen the configuration from the settings saved
        // when the first one closed.
        MainWindow again(exe.path());
        QCOMPARE(labelText(again, "L_Name_Conf_L2"), QStringLiteral("Plant A"));
        QVERIFY(again.state().hasOpenConfiguration());
    }

    void newConfigurationMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "Error! Name Project is not valid";
        QTest::newRow("exists") << "Existing" << "Error! Name project is not valid because directory already exists";
        QTest::newRow("plain file of that name")
            << "existing-file" << "Error! Name project is not valid";
        QTest::newRow("path separator") << "a/b" << "Error! Name project is not valid";
        QTest::newRow("parent folder") << ".." << "Error! Name project is not valid";
        QTest::newRow("escape") << "../outside" << "Error! Name project is not valid";
    }

    void newConfigurationMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ProgramFolder exe;
        QDir().mkpath(exe.filePath("PROJECTS/Existing"));
        exe.write("PROJECTS/existing-file", "x");
        ModalScript modal;
        MainWindow window(exe.path());
        window.show();
        bool stayedOpen = false;
        QString left;
        // The state is recorded inside the script, while the dialog is still running: after Return
        // it must still be visible, not accepted, and still hold the typed text.
        modal.onDialog = [&](QDialog &dialog) {
            typeNewName(name)(dialog);
            stayedOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            left = childOf<QLineEdit>(dialog, "E_New_Proj").text();
            return dialog.result();
        };
        click(window, "Btn_New");
        QCOMPARE(modal.errors, QStringList{message});
        QVERIFY(stayedOpen);
        QCOMPARE(left, name);
        QVERIFY(!window.state().hasOpenConfiguration());
        // The name ../outside must not create a folder beside PROJECTS.
        QVERIFY(!QFileInfo::exists(exe.filePath("outside")));
        QCOMPARE(labelText(window, "L_Name_Conf"), QStringLiteral("None Configuration Opened "));
    }

    void cancelNewLeavesStateAlone()
    {
        ProgramFolder exe;
        ModalScript modal;
        MainWindow window(exe.path());
        // Text is typed but Cancel is pressed, so no folder may appear and nothing may open.
        modal.onDialog = [](QDialog &dialog) {
            QTest::keyClicks(&childOf<QLineEdit>(dialog, "E_New_Proj"), "Never");
            click(dialog, "Btn_Cancel");
            return dialog.result();
        };
        click(window, "Btn_New");
        QVERIFY(!window.state().hasOpenConfiguration());
        QVERIFY(!QFileInfo::exists(exe.filePath("PROJECTS/Never")));
    }

    void openDialogSelection_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("openName"); // configuration open before ("" for none)
        QTest::addColumn<QString>("selected");

        // The open name is given in lower case; the list must preselect the entry that matches it
        // ignoring case, and after OK the state carries the listed spelling, Plant A.
        QTest::newRow("open one selected, case folded") << QStringList{"Alpha", "Plant A", "Zulu"} << "plant a" << "Plant A";
        // With nothing open, the first name of the sorted list is the one preselected, here Alpha.
        QTest::newRow("none open: first listed") << QStringList{"beta", "Alpha"} << "" << "Alpha";
        // With no PROJECTS folder, the list is empty and OK leaves nothing open, so the second
        // label keeps its hint text.
        QTest::newRow("empty PROJECTS: nothing") << QStringList{} << "" << "";
    }

    void openDialogSelection()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, openName);
        QFETCH(QString, selected);
        ProgramFolder exe;
        for (const QString &f : folders)
            QDir().mkpath(exe.filePath("PROJECTS/" + f));
        if (!folders.isEmpty()) // no PROJECTS folder at all in the empty case
            exe.write("PROJECTS/plain file", "x");
        ModalScript modal;
        MainWindow window(exe.path());
        // As a file system that ignores letter case would have it open.
        if (!openName.isEmpty())
            window.context().state.openConfiguration(openName);
        window.show();
        QStringList listed;
        modal.onDialog = [&](QDialog &dialog) {
            auto *list = &childOf<QListWidget>(dialog, "ListBox1");
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            // OK is pressed without touching the list, so the preselection alone decides what
            // opens.
            click(dialog, "Btn_OK");
            return dialog.result();
        };
        click(window, "Btn_Open");
        QVERIFY(!listed.contains("plain file"));
        QCOMPARE(listed.size(), folders.size());
        QCOMPARE(window.state().configurationName, selected);
        QCOMPARE(window.state().hasOpenConfiguration(), !selected.isEmpty());
        if (selected.isEmpty())
            QCOMPARE(labelText(window, "L_Name_Conf_L2"), QStringLiteral("Use Step1 to open or create new configuration"));
        else
            QCOMPARE(labelText(window, "L_Name_Conf_L2"), selected);
    }

    void openDialogPickWithKeyboard()
    {
        ProgramFolder exe;
        for (const char *f : {"A1", "B2", "C3"})
            QDir().mkpath(exe.filePath(QString("PROJECTS/") + f));
        ModalScript modal;
        MainWindow window(exe.path());
        // Two Down keys lead from A1 through B2 to C3, so the list has to begin with its first
        // entry current.
        modal.onDialog = [](QDialog &dialog) {
            auto *list = &childOf<QListWidget>(dialog, "ListBox1");
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);
            click(dialog, "Btn_OK");
            return dialog.result();
        };
        click(window, "Btn_Open");
        QCOMPARE(window.state().configurationName, QStringLiteral("C3"));
        QCOMPARE(window.state().configurationPath, exe.filePath("PROJECTS/C3"));
    }

    void storedConfigurationGone()
    {
        ProgramFolder exe;
        exe.write("Marquetor.xml", "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj></Conf_Settings>");
        ModalScript modal;
        {
            MainWindow window(exe.path());
            QCOMPARE(labelText(window, "L_Name_Conf"), QStringLiteral("None Configuration Opened "));
            click(window, "Btn_CAN_Send_Frame");
            QCOMPARE(modal.errors, QStringList{"Error! Project not Valid"});
            window.close();
        }
        // The name of the missing configuration is still in the settings file after the window
        // closes.
        QVERIFY(exe.read("Marquetor.xml").contains("<projectname>Gone</projectname>"));
    }

    // A configuration whose bin leads out of it: nothing is written, and the
    // refusal is said in the chosen language with the folder named.
    void binLeadingOutsideRefusedInTheUsersLanguage()
    {
        ProgramFolder exe;
        QTemporaryDir elsewhere;
        exe.write("Marquetor.xml", "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj>"
                                   "<lastlang><language>Italiano</language></lastlang></Conf_Settings>");
        QVERIFY(QDir().mkpath(exe.filePath("PROJECTS/Plant A")));
        exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
        // bin is a link to a different temporary folder, which makes the configuration's bin lead
        // outside it.
        QVERIFY(QFile::link(elsewhere.path(), exe.filePath("PROJECTS/Plant A/bin")));
        ModalScript modal;
        MainWindow window(exe.path());
        click(window, "Btn_CreateBin");
        const QString bin = QDir::toNativeSeparators(exe.filePath("PROJECTS/Plant A/bin"));
        // The expected error is language text 3050, a newline, then the bin path with native
        // separators.
        QCOMPARE(modal.errors, QStringList{window.context().text(3050) + "\n" + bin});
        // The opening words come from the Italian table, which shows the language read at start-up
        // is the one used.
        QVERIFY(modal.errors.first().startsWith("Le immagini non vengono scritte"));
        // The link target stays empty, so nothing was written through the link.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void unwritableSettingsReportedAndStillCloses()
    {
        ProgramFolder exe;
        QDir(exe.path()).mkdir("Marquetor.xml");
        ModalScript modal;
        MainWindow window(exe.path());
        window.show();
        // close still returns true and hides the window even though saving fails, and exactly one
        // error names the settings file.
        QVERIFY(window.close());
        QCOMPARE(modal.errors.size(), 1);
        QVERIFY(modal.errors.first().contains("Marquetor.xml"));
        QVERIFY(!window.isVisible());
    }

    void italianAtStartAndLiveSwitch()
    {
        ProgramFolder exe;
        exe.write("Marquetor.xml", "<Conf_Settings><lastlang><language>Italiano</language></lastlang></Conf_Settings>");
        ModalScript modal;
        MainWindow window(exe.path());
        // Labels and the dialog title are already in Italian right after construction, taken from
        // the stored language.
        QCOMPARE(labelText(window, "L_Begin"), QStringLiteral("Inizio"));
        QCOMPARE(labelText(window, "L_Name_Conf"), QStringLiteral("Nessuna Configurazione Aperta "));
        QCOMPARE(labelText(window, "L_SW_Desc"), QStringLiteral("Convertitore OPC UA Server / CAN"));
        QCOMPARE(window.newConfigurationDialog()->windowTitle(), QStringLiteral("Crea Nuova Configurazione"));

        AppContext &c = window.context();
        QString english = "English";
        // The English table is loaded into the window's own context, and changeLanguage then
        // applies it again to the main window and to both configuration dialogs.
        c.lang.load(c.state.languageFolder, english);
        window.changeLanguage();
        QCOMPARE(labelText(window, "L_Begin"), QStringLiteral("Begin"));
        QCOMPARE(window.openConfigurationDialog()->windowTitle(), QStringLiteral("Open Configuration"));
        QCOMPARE(labelText(window, "L_SW_Desc"), QStringLiteral("OPC UA Server / CAN - Converter"));
        QCOMPARE(childOf<QPushButton>(window, "Btn_CreateBin").toolTip(),
                 QStringLiteral("Update the actual Firmware and/or Configuration in the device"));
    }

    void updateTimerRule_data()
    {
        QTest::addColumn<QByteArray>("internet");
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<bool>("active");
        // The timer runs only when internet and update are both 1; a missing update element counts
        // as off.
        QTest::newRow("both on") << QByteArray("1") << QByteArray("1") << true;
        QTest::newRow("internet only") << QByteArray("1") << QByteArray() << false;
        QTest::newRow("update only") << QByteArray("0") << QByteArray("1") << false;
    }

    void updateTimerRule()
    {
        QFETCH(QByteArray, internet);
        QFETCH(QByteArray, update);
        QFETCH(bool, active);
        ProgramFolder exe;
        QByteArray flags = "<enable_internet>" + internet + "</enable_internet>";
        if (!update.isEmpty())
            flags += "<enable_update>" + update + "</enable_update>";
        exe.write("Marquetor.xml", "<Conf_Settings><lastinternet>" + flags + "</lastinternet></Conf_Settings>");
        MainWindow window(exe.path());
        QCOMPARE(window.updateTimer()->isActive(), active);
        // The interval is 60000 ms, one minute, whether or not the timer runs.
        QCOMPARE(window.updateTimer()->interval(), 60000);
    }

    void webAddressOpensHomePage()
    {
        ProgramFolder exe;
        ModalScript modal;
        MainWindow window(exe.path());
        window.show();
        // One click on the label must open one link exactly, with the page path and query checked
        // below.
        QTest::mouseClick(&childOf<QLabel>(window, "L_Web"), Qt::LeftButton);
        QCOMPARE(modal.openedUrls.size(), 1);
        QCOMPARE(modal.openedUrls.first().path(), QStringLiteral("/HOME/default.asp"));
        QCOMPARE(modal.openedUrls.first().query(), QStringLiteral("frompg=CFX4410"));
    }

    // Where the main window's widgets sit at its fixed size, in window
    // coordinates: its layouts must keep them there whatever the texts.
    void mainWindowGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        // Each row is an object name and the rectangle it must have in window coordinates.
        const struct
        {
            const char *name;
            QRect rect;
        } rows[] = {
            {"TitleArea", {16, 6, 420, 70}},
            {"Btn_Map", {468, 10, 50, 50}},
            {"Btn_Info", {522, 10, 50, 50}},
            {"Btn_Opz", {576, 10, 50, 50}},
            {"Btn_Close", {630, 10, 50, 50}},
            {"LL_Update", {230, 62, 440, 20}},
            {"L_Begin", {16, 112, 94, 34}},
            {"ConfFrame", {110, 108, 568, 42}},
            {"L_Name_Conf", {118, 111, 552, 18}},
            {"L_Name_Conf_L2", {118, 129, 552, 18}},
            {"L_Step_1", {16, 156, 94, 34}},
            {"L_Step_6", {16, 376, 94, 34}},
            {"Btn_New", {110, 156, 230, 34}},
            {"Btn_Open", {350, 156, 230, 34}},
            {"Btn_Prm_Gen", {110, 200, 230, 34}},
            {"Btn_OPC_UA_Server_Access", {110, 244, 230, 34}},
            {"Btn_CAN_Rec_Frame", {110, 288, 230, 34}},
            {"Btn_CAN_Send_Frame", {110, 332, 230, 34}},
            {"Btn_CreateBin", {110, 376, 230, 34}},
            {"L_Web", {360, 376, 318, 34}},
            {"Shape1", {16, 424, 662, 2}},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.rect;
    }

    void mainWindowGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        // English with nothing open, and German with a name far wider than its frame.
        const QString longName = QString(80, u'W');
        // The first document leaves every value at its default; the second opens the long-named
        // configuration in German.
        for (const QByteArray &settings :
             {QByteArray("<Conf_Settings/>"),
              "<Conf_Settings><lastproj><projectname>" + longName.toLatin1()
                  + "</projectname></lastproj><lastlang><language>Deutsch</language></lastlang></Conf_Settings>"}) {
            ProgramFolder exe;
            // The folder is created so that the long name actually opens and fills the second
            // label.
            QDir().mkpath(exe.filePath("PROJECTS/" + longName));
            exe.write("Marquetor.xml", settings);
            MainWindow window(exe.path());
            window.show();
            QCOMPARE(window.size(), QSize(694, 484));
            // The title area is looked up by its type rather than by an object name.
            QWidget *widget = name == "TitleArea" ? window.findChild<TitleArea *>() : window.findChild<QWidget *>(name);
            QVERIFY(widget);
            // The widget's origin is mapped into window coordinates, so widgets nested in frames
            // and layouts are compared in the same frame as the rows.
            QCOMPARE(QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()), rect);
        }
    }

    // Tab walks the buttons in the order the steps are taken.
    void mainWindowTabOrder()
    {
        ProgramFolder exe;
        MainWindow window(exe.path());
        QStringList order;
        // The focus chain is walked from the window until it comes back round to it, and only
        // widgets that accept Tab are kept.
        for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
        }
        // Btn_Replay is in the tab order even though it has no row in the geometry table.
        QCOMPARE(order, (QStringList{"Btn_Info", "Btn_Opz", "Btn_Close", "Btn_Map", "Btn_Replay", "Btn_New", "Btn_Open",
                                     "Btn_Prm_Gen", "Btn_OPC_UA_Server_Access", "Btn_CAN_Rec_Frame",
                                     "Btn_CAN_Send_Frame", "Btn_CreateBin"}));
    }
};

// A full application main, since these tests build widgets.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
