// Software options, the update check against a local HTTP server, the
// update-check timer, About, and live re-translation.

#include "TestSupport.h"

#include "editors/CommunicationWindow.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/NewConfigurationDialog.h"
#include "shell/OpenConfigurationDialog.h"
#include "shell/OptionsDialog.h"
#include "app/VersionCheck.h"
#include "app/VersionService.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A one-route HTTP server on 127.0.0.1 that answers every request with a
// fixed status and body, optionally after a delay.
class LocalHttpServer : public QObject
{
public:
    // Text sent after "HTTP/1.0 " in the status line, such as "200 OK" or "500 Internal Server
    // Error".
    QByteArray status = "200 OK";
    QByteArray body;
    // Milliseconds to wait after a complete request before answering, used to outlast a client's
    // time bound.
    int delayMs = 0;
    // Every byte received, appended across all requests and connections and never cleared, so a
    // test reads it after a single request.
    QByteArray lastRequest;

    LocalHttpServer()
    {
        // The loop drains every pending connection, since one newConnection signal can stand for
        // several.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    lastRequest += socket->readAll();
                    // The answer waits for the blank line that ends the headers; a GET carries no
                    // body, so nothing more is expected.
                    if (!lastRequest.contains("\r\n\r\n"))
                        return;
                    // The socket is the timer's context, so if the client drops and the socket is
                    // deleted before the delay ends, the reply is never sent.
                    QTimer::singleShot(delayMs, socket, [this, socket] {
                        // Content-Length and Connection: close tell the client where the body
                        // ends; disconnecting afterwards ends the exchange.
                        socket->write("HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                        socket->disconnectFromHost();
                    });
                });
                // deleteLater on disconnect frees each accepted socket once either side closes.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one, which url() reports.
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// The version service's reply to a GET of `url`, once it has come.
QString fetchReply(const QUrl &url, int timeoutMs)
{
    // The callback is tied to this context object, which lives only until this function returns.
    QObject context;
    std::optional<QString> reply;
    VersionService::fetch(url, &context, [&reply](const QString &body) { reply = body; }, timeoutMs);
    // The wait allows 5 s beyond the service's own bound, so a callback that never fires shows up
    // as "<no reply>" and fails every comparison.
    if (!QTest::qWaitFor([&reply] { return reply.has_value(); }, timeoutMs + 5000))
        return QStringLiteral("<no reply>");
    return *reply;
}

struct MainWindowHost
{
    ProgramFolder exe;
    ModalScript modal;
    // Declared last so it is destroyed first: the window goes before the modal script and the
    // folder it uses.
    std::unique_ptr<MainWindow> main;

    // Settings and language files are written before the window is built, because the window is
    // constructed on that folder.
    explicit MainWindowHost(const QByteArray &settings = {}, const QStringList &languages = {})
    {
        if (!settings.isEmpty())
            exe.write("Marquetor.xml", settings);
        for (const QString &name : languages)
            exe.write("LANGUAGE/" + name + ".lng", "STR0 = " + name.toUtf8());
        main = std::make_unique<MainWindow>(exe.path());
    }
    OptionsDialog &options() { return *main->optionsDialog(); }
    void click(const char *name) { ::click(*main, name); }
};

QStringList shownSlots(OptionsDialog &o)
{
    QStringList names;
    for (QToolButton *b : o.m_slots) {
        // Visibility is judged relative to the dialog, so only slots the paging shows are counted,
        // whether or not the dialog itself is on screen.
        if (b->isVisibleTo(&o))
            names << b->text();
    }
    return names;
}

// Opens the options, clicks the slot of `language`, and presses OK.
std::function<int(QDialog &)> pickLanguageThenOk(OptionsDialog &o, const QString &language)
{
    // The dialog is captured by reference, so the callback must run only while it exists; only a
    // visible slot with exactly that label is clicked.
    return [&o, language](QDialog &) -> int {
        for (QToolButton *b : o.m_slots)
            if (b->isVisible() && b->text() == language)
                QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseClick(o.Btn_OK, Qt::LeftButton);
        // Returns the dialog's result after OK, so the caller sees the dialog as accepted.
        return o.result();
    };
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    void convVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        // The number is the major part times 1000 plus the three digits after the point: "1.002"
        // gives 1002; a "VER." prefix and surrounding blanks are dropped.
        QTest::newRow("with prefix") << "VER. 1.002" << 1002;
        QTest::newRow("own") << "1.001" << 1001;
        QTest::newRow("ten") << "1.010" << 1010;
        QTest::newRow("blanks around") << "VER.   2.345  " << 2345;
        // Fewer than three digits after the point, as in "1.1", is not a version and yields -1.
        QTest::newRow("too short") << "VER. 1.1" << -1;
        QTest::newRow("letters") << "VER. a.bcd" << -1;
        QTest::newRow("html") << "<html> <body>Not found</body></html>" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void convVersion()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(versionNumber(text), number);
    }

    // checkVersion against a real server on the loopback address.
    void checkVersion_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("newer");
        QTest::newRow("VER. 1.002") << QByteArray("200 OK") << QByteArray("VER. 1.002") << 0 << true;
        QTest::newRow("VER. 1.001") << QByteArray("200 OK") << QByteArray("VER. 1.001") << 0 << false;
        QTest::newRow("VER. 0.999") << QByteArray("200 OK") << QByteArray("VER. 0.999") << 0 << false;
        // A lower-case prefix still parses; 0.000 is older than 1.001, so it is not newer.
        QTest::newRow("ver. 0.000") << QByteArray("200 OK") << QByteArray("ver. 0.000") << 0 << false;
        QTest::newRow("no prefix") << QByteArray("200 OK") << QByteArray("1.002") << 0 << true;
        QTest::newRow("with line end") << QByteArray("200 OK") << QByteArray("VER. 1.002\r\n") << 0 << true;
        QTest::newRow("VER. 1.1") << QByteArray("200 OK") << QByteArray("VER. 1.1") << 0 << false;
        QTest::newRow("html page") << QByteArray("200 OK") << QByteArray("<!DOCTYPE html>\n<html><head><title>Not Found</title></head></html>") << 0 << false;
        // A server error counts as no update even though its body holds a newer version.
        QTest::newRow("status 500") << QByteArray("500 Internal Server Error") << QByteArray("VER. 1.002") << 0 << false;
        QTest::newRow("empty") << QByteArray("200 OK") << QByteArray() << 0 << false;
        QTest::newRow("binary") << QByteArray("200 OK") << QByteArray("\x00\xFF\x01VER", 6) << 0 << false;
        // A 10 MB body that starts with a newer version still counts as no update.
        QTest::newRow("10 MB") << QByteArray("200 OK") << "VER. 1.002 " + QByteArray(10 << 20, 'x') << 0 << false;
        // The 1500 ms delay exceeds the 750 ms bound passed below, so this reply must count as no
        // update.
        QTest::newRow("slower than the bound") << QByteArray("200 OK") << QByteArray("VER. 1.002") << 1500 << false;
    }

    void checkVersion()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(bool, newer);
        LocalHttpServer server;
        server.status = status;
        server.body = body;
        server.delayMs = delayMs;
        const QString reply = fetchReply(QUrl(server.url() + "/home/download/GetversionSW.asp?nomesw=CFX4410"),
                                         /*timeoutMs=*/750);
        QCOMPARE(isNewerVersion(reply, "1.001"), newer);
        // The request line must carry the path and query unchanged, followed by the space before
        // the HTTP version, and the request must hold no cookie.
        QVERIFY(server.lastRequest.startsWith("GET /home/download/GetversionSW.asp?nomesw=CFX4410 "));
        QVERIFY(!server.lastRequest.contains("Cookie"));
    }

    void refusedConnectionIsNoUpdate()
    {
        // Listening and then closing yields a loopback port with nothing behind it, so the
        // connection is refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        // A refused connection must still call back, with an empty string, inside the wait; "<no
        // reply>" would fail this comparison.
        QCOMPARE(fetchReply(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 2000), QString());
    }

    void checkButtonShowsResult()
    {
        LocalHttpServer server;
        server.body = "VER. 1.002";
        // Set before the window is built, so the version service talks to the local server.
        qputenv("CFX_MAKER_SERVER", server.url().toUtf8());
        MainWindowHost w;
        OptionsDialog &o = w.options();
        o.show();
        o.m_pages->setCurrentWidget(o.TS_Con_Options);
        // The check button works only with both ticks set; updateCheckBoxes applies the enabling
        // rules to the new ticks.
        o.CB_En_Con->setChecked(true);
        o.CB_Update->setChecked(true);
        o.updateCheckBoxes();
        QTest::mouseClick(o.Btn_Check_Update, Qt::LeftButton);
        QTRY_VERIFY(o.LL_Check_Update->isVisible());
        QVERIFY(o.LL_Check_Update->text().contains("New Version Available. Click Here for more Details"));
        // The link is activated by its signal instead of a click on its text; the modal script
        // records the opened URL instead of opening it.
        emit o.LL_Check_Update->linkActivated("#");
        QCOMPARE(w.modal.openedUrls.size(), 1);
        QCOMPARE(w.modal.openedUrls.first().fragment(), QStringLiteral("GWX4410"));
        QCOMPARE(w.modal.openedUrls.first().path(), QStringLiteral("/Home/download/download.asp"));

        // The same server now reports the current version, so the second check must replace the
        // link with plain text.
        server.body = "VER. 1.001";
        QTest::mouseClick(o.Btn_Check_Update, Qt::LeftButton);
        QTRY_COMPARE(o.LL_Check_Update->text(), QStringLiteral("No Update Available"));
        o.hide();
        qunsetenv("CFX_MAKER_SERVER");
    }

    void paging_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QStringList>("pageLabels"); // page label after opening, then after each Next
        QTest::addColumn<QList<int>>("slotsShown");  // visible slots on each of those pages
        // Six slots fit on a page, so the page count is the file count rounded up to sixes: 13
        // gives 3 pages showing 6, 6 and 1; with no files the label reads "Page 1 / 0".
        QTest::newRow("none") << 0 << QStringList{"Page 1 / 0"} << QList<int>{0};
        QTest::newRow("six") << 6 << QStringList{"Page 1 / 1"} << QList<int>{6};
        QTest::newRow("seven") << 7 << QStringList{"Page 1 / 2", "Page 2 / 2"} << QList<int>{6, 1};
        QTest::newRow("thirteen") << 13 << QStringList{"Page 1 / 3", "Page 2 / 3", "Page 3 / 3"} << QList<int>{6, 6, 1};
    }

    void paging()
    {
        QFETCH(int, files);
        QFETCH(QStringList, pageLabels);
        QFETCH(QList<int>, slotsShown);
        QStringList names;
        for (int i = 0; i < files; ++i)
            names << QStringLiteral("Lang%1").arg(i, 2, 10, QLatin1Char('0'));
        MainWindowHost w({}, {});
        // The shipped language files are removed first, so only the generated names are counted.
        QDir(w.exe.filePath("LANGUAGE")).removeRecursively();
        QDir().mkpath(w.exe.filePath("LANGUAGE"));
        for (const QString &n : names)
            w.exe.write("LANGUAGE/" + n + ".lng", "STR0 = x");
        OptionsDialog &o = w.options();
        o.show();
        for (int page = 0; page < pageLabels.size(); ++page) {
            QCOMPARE(o.L_Page_Lang->text(), pageLabels[page]);
            QCOMPARE(shownSlots(o).size(), slotsShown[page]);
            QCOMPARE(o.Btn_Prev->isVisibleTo(&o), page > 0);
            // With no files pageCount() is 0, so page + 1 != 0 holds and Next is expected to be
            // visible on the only page.
            QCOMPARE(o.Btn_Next->isVisibleTo(&o), page + 1 != o.pageCount());
            if (o.Btn_Next->isVisibleTo(&o))
                QTest::mouseClick(o.Btn_Next, Qt::LeftButton);
        }
        // Next past the last page (or with no pages) changes nothing.
        const QString last = o.L_Page_Lang->text();
        // The signal is emitted directly because a hidden button cannot be clicked with the mouse;
        // the page label must stay the same.
        emit o.Btn_Next->clicked();
        QCOMPARE(o.L_Page_Lang->text(), last);
        o.hide();
    }

    void listSortedWithoutCaseAndFlagsFallBack()
    {
        MainWindowHost w;
        // Only the shipped .lng files are removed, so the shipped pictures stay in the folder.
        for (const QString &shipped : QDir(w.exe.filePath("LANGUAGE")).entryList({"*.lng"}))
            QFile::remove(w.exe.filePath("LANGUAGE/" + shipped));
        for (const char *name : {"Italiano", "english", "Deutsch"})
            w.exe.write(QString("LANGUAGE/%1.lng").arg(name), "STR0 = x");
        // Only names ending in ".lng" exactly are language files.
        for (const char *name : {"Polski.LNG", "Suomi.Lng", "Svenska.lng.bak", "Dansk.lngx"})
            w.exe.write(QString("LANGUAGE/") + name, "STR0 = x");
        w.exe.write("LANGUAGE/Deutsch.bmp", "this is not a bitmap");
        QFile::remove(w.exe.filePath("LANGUAGE/DefaultFlag.bmp"));
        OptionsDialog &o = w.options();
        o.show();
        // Names sort ignoring case, so "english" falls between "Deutsch" and "Italiano", and files
        // ending in ".LNG", ".Lng" or longer extensions are left out.
        QCOMPARE(shownSlots(o), (QStringList{"Deutsch", "english", "Italiano"}));
        // Deutsch's picture cannot be decoded and the default flag is gone, so its slot shows text
        // without an icon, and english's slot also has none.
        QVERIFY(o.m_slots[0]->icon().isNull()); // broken picture, no default: label only
        QVERIFY(o.m_slots[1]->icon().isNull());
        QVERIFY(!o.m_slots[2]->icon().isNull()); // Italiano.bmp ships
        o.hide();
    }

    void enablingRules()
    {
        // Internet and update checks both start ticked from the stored settings.
        MainWindowHost w("<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
                     "<enable_update>1</enable_update></lastinternet></Conf_Settings>");
        OptionsDialog &o = w.options();
        w.modal.onDialog = [&](QDialog &) -> int {
            const bool before = o.CB_Update->isEnabled() && o.Btn_Check_Update->isEnabled();
            o.m_pages->setCurrentWidget(o.TS_Con_Options);
            o.CB_En_Con->click(); // untick internet
            // Unticking internet must disable the update box and the check button while leaving
            // the update box ticked.
            const bool after = !o.CB_Update->isEnabled() && !o.Btn_Check_Update->isEnabled() && o.CB_Update->isChecked();
            QTest::mouseClick(o.Btn_OK, Qt::LeftButton);
            // Returning -1 when either check fails makes the dialog look not accepted, so the
            // checks after the click fail.
            return before && after ? o.result() : -1;
        };
        w.click("Btn_Opz");
        QVERIFY(!w.main->state().internetEnabled);
        QVERIFY(w.main->state().updateEnabled); // the kept tick is stored
        // The timer runs only with both internet and update on, so it stays stopped even though
        // the update tick was kept.
        QVERIFY(!w.main->updateTimer()->isActive());
        QVERIFY(w.exe.read("Marquetor.xml").contains("<enable_update>1</enable_update>"));
    }

    void pickLanguageThenCancel()
    {
        MainWindowHost w;
        OptionsDialog &o = w.options();
        QStringList shown;
        w.modal.onDialog = [&](QDialog &) -> int {
            QToolButton *italiano = nullptr;
            for (QToolButton *b : o.m_slots)
                if (b->text() == "Italiano")
                    italiano = b;
            // A click on a slot asks first; with no answers queued the question is accepted, and
            // the dialog switches language at once.
            QTest::mouseClick(italiano, Qt::LeftButton);
            shown << o.L_Sel_Lang->text() << o.windowTitle();
            QTest::mouseClick(o.Btn_Cancel, Qt::LeftButton);
            return o.result();
        };
        w.click("Btn_Opz");
        QCOMPARE(w.modal.questions, QStringList{"Do you want to change the Language from English to Italiano?"});
        // The dialog's own label and title are already in Italian while it is still open.
        QCOMPARE(shown, (QStringList{"Lingua Selezionata : Italiano", "Opzioni del Software"}));
        // The windows keep the picked language; the stored one stays.
        QCOMPARE(labelText(*w.main, "L_Begin"), QStringLiteral("Inizio"));
        QCOMPARE(w.main->state().language, QStringLiteral("English"));

        // The next opening shows the stored language as selected, but its
        // question names the language the windows speak.
        w.modal.answers = {false};
        w.modal.onDialog = [&](QDialog &) -> int {
            shown = QStringList{o.L_Sel_Lang->text()};
            for (QToolButton *b : o.m_slots)
                if (b->text() == "Deutsch")
                    QTest::mouseClick(b, Qt::LeftButton);
            QTest::mouseClick(o.Btn_Cancel, Qt::LeftButton);
            return o.result();
        };
        w.click("Btn_Opz");
        const AppContext &c = w.main->context();
        QCOMPARE(shown, QStringList{"Lingua Selezionata : English"});
        // Texts 316, 317 and 318 wrap the two names and come from the Italian table the windows
        // now use, so the question runs from Italiano to Deutsch, not from English.
        QCOMPARE(w.modal.questions.last(), c.text(316) + "Italiano" + c.text(317) + "Deutsch" + c.text(318));
        QVERIFY(w.modal.questions.last().startsWith(c.text(316)) && c.text(316) != LanguageTable().text(316));
        w.main->close();
        // Closing the window saves the settings, which still name the stored language.
        QVERIFY(w.exe.read("Marquetor.xml").contains("<language>English</language>"));
        // Resetting the table and applying it again returns Qt's own texts to English, since they
        // outlast this test's window.
        w.main->context().lang.reset();
        w.main->changeLanguage(); // Qt's texts back to English for the next cases
    }

    void pickLanguageAnsweredNo()
    {
        MainWindowHost w;
        OptionsDialog &o = w.options();
        // The single question is answered no, so OK leaves the windows and the stored language as
        // they were.
        w.modal.answers = {false};
        w.modal.onDialog = pickLanguageThenOk(o, "Italiano");
        w.click("Btn_Opz");
        QCOMPARE(w.modal.questions.size(), 1);
        QCOMPARE(labelText(*w.main, "L_Begin"), QStringLiteral("Begin"));
        QCOMPARE(w.main->state().language, QStringLiteral("English"));
    }

    // After switching to Italian with OK, controls across all windows speak Italian.
    void italianEverywhere()
    {
        MainWindowHost w;
        OptionsDialog &o = w.options();
        w.modal.onDialog = pickLanguageThenOk(o, "Italiano");
        w.click("Btn_Opz");
        QCOMPARE(w.main->state().language, QStringLiteral("Italiano"));
        QVERIFY(w.exe.read("Marquetor.xml").contains("<language>Italiano</language>"));

        LanguageTable italian;
        QString name = "Italiano";
        // A second table, loaded from the same folder, supplies the texts to expect.
        italian.load(w.main->state().languageFolder, name);
        const QList<std::pair<QString, int>> controls = {
            {labelText(*w.main, "L_Begin"), 0},
            {childOf<QPushButton>(*w.main, "Btn_New").text(), 15},
            {childOf<QPushButton>(*w.main, "Btn_CreateBin").toolTip(), 26},
            {w.main->newConfigurationDialog()->windowTitle(), 100},
            {w.main->openConfigurationDialog()->Btn_Cancel->toolTip(), 207},
            {o.windowTitle(), 300},
            {o.CB_DoubleClick_Auto_Size->text(), 321},
            {w.main->communicationWindow()->windowTitle(), 400},
            {w.main->communicationWindow()->E_NTP_Poll_Time->toolTip(), 568},
        };
        for (const auto &[shown, index] : controls) {
            // Each index's Italian text must differ from the default table; otherwise an equal
            // comparison would prove nothing.
            QVERIFY2(italian.text(index) != LanguageTable().text(index), qPrintable(QString::number(index)));
            QCOMPARE(shown, italian.text(index));
        }

        // Qt's standard buttons too, when Qt's catalogues are installed; a
        // language whose catalogue is missing falls back to English.
        if (QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_it.qm")) {
            QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QString::fromUtf8("Sì"));
            QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Annulla"));
        }
        // A language with no Qt catalogue must leave Qt's standard buttons in English.
        w.exe.write("LANGUAGE/Klingon.lng", "STR0 = wa");
        QString klingon = "Klingon";
        w.main->context().lang.load(w.main->state().languageFolder, klingon);
        w.main->changeLanguage();
        QCOMPARE(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    void timerRuleAndIntervals()
    {
        MainWindowHost w;
        QTimer *timer = w.main->updateTimer();
        QVERIFY(!timer->isActive());
        // The first check comes one minute after the timer starts, and the timer stays stopped
        // until both ticks are on.
        QCOMPARE(timer->interval(), 60000);

        AppContext &c = w.main->context();
        c.state.internetEnabled = c.state.updateEnabled = true;
        w.main->applyUpdateTimerRule();
        QVERIFY(timer->isActive());
        const int remaining = timer->remainingTime();
        QTest::qWait(20);
        // Applying the rule to a running timer keeps its remaining time, which keeps falling,
        // instead of restarting it.
        w.main->applyUpdateTimerRule(); // already running: not restarted
        QVERIFY(timer->remainingTime() < remaining);

        // The fetcher replaces the network with a function that returns the given body straight
        // away.
        VersionService::setFetcher([](const QUrl &) { return QStringLiteral("VER. 1.002"); });
        w.main->onUpdateTimer();
        auto *link = w.main->findChild<QLabel *>("LL_Update");
        QVERIFY(link);
        QVERIFY(link->isVisibleTo(w.main.get()));
        QVERIFY(link->text().contains("New Version Available"));
        QVERIFY(timer->isActive());
        // After a reply the interval becomes 7200000 ms, which is two hours.
        QCOMPARE(timer->interval(), 7200000);

        // An empty reply, as a failed fetch gives, hides the link again; clearing the fetcher
        // afterwards restores the network path for later tests.
        VersionService::setFetcher([](const QUrl &) { return QString(); });
        w.main->onUpdateTimer();
        QVERIFY(!link->isVisibleTo(w.main.get()));
        VersionService::setFetcher(nullptr);

        c.state.updateEnabled = false;
        w.main->applyUpdateTimerRule();
        QVERIFY(!timer->isActive());
    }

    void aboutDialog()
    {
        MainWindowHost w;
        AboutDialog &about = *w.main->aboutDialog();
        w.modal.onDialog = [&](QDialog &) -> int {
            // Clicking the logo opens a URL, which the modal script records instead of opening.
            QTest::mouseClick(about.Img_Logo, Qt::LeftButton);
            click(about, "Btn_OK");
            return about.result();
        };
        w.click("Btn_Info");
        QCOMPARE(about.windowTitle(), QStringLiteral("About..."));
        QCOMPARE(about.L_Code->text(), QStringLiteral("CFX4410"));
        QCOMPARE(about.L_Version->text(), QStringLiteral("1.001"));
        QCOMPARE(about.L_Manual->text(), QStringLiteral("UMX4410"));
        QCOMPARE(about.L_Desc->text(), QStringLiteral("OPC UA Server / CAN - Converter"));
        QCOMPARE(w.modal.openedUrls.size(), 1);
        // The URL's query carries the same program code that L_Code shows.
        QCOMPARE(w.modal.openedUrls.first().query(), QStringLiteral("frompg=CFX4410"));
    }

    // The timer's check waits for the service without holding the program:
    // the link and the two-hour wait follow the reply, and a check turned
    // off meanwhile stays off.
    void updateCheckWaitsForTheReply_data()
    {
        QTest::addColumn<bool>("turnedOffMeanwhile");
        QTest::newRow("still on") << false;
        QTest::newRow("turned off meanwhile") << true;
    }

    void updateCheckWaitsForTheReply()
    {
        QFETCH(bool, turnedOffMeanwhile);
        LocalHttpServer server;
        server.body = "VER. 1.002";
        // The 300 ms delay lets the test look at the window before the reply arrives.
        server.delayMs = 300;
        qputenv("CFX_MAKER_SERVER", server.url().toUtf8());
        MainWindowHost w;
        AppContext &c = w.main->context();
        c.state.internetEnabled = c.state.updateEnabled = true;
        w.main->applyUpdateTimerRule();
        QTimer *timer = w.main->updateTimer();
        auto *link = w.main->findChild<QLabel *>("LL_Update");

        w.main->onUpdateTimer();
        // Right after the call nothing is shown, and the timer is stopped while the reply is
        // pending.
        QVERIFY(!link->isVisibleTo(w.main.get()));
        QVERIFY(!timer->isActive());
        if (turnedOffMeanwhile) {
            c.state.updateEnabled = false;
            // Applying the rule with update off must keep the timer stopped, even after the reply
            // comes.
            w.main->applyUpdateTimerRule();
        }
        QTRY_VERIFY(link->isVisibleTo(w.main.get()));
        // The two-hour interval is set in both cases, but the timer restarts only if the check is
        // still on.
        QCOMPARE(timer->interval(), 7200000);
        QCOMPARE(timer->isActive(), !turnedOffMeanwhile);
        qunsetenv("CFX_MAKER_SERVER");
    }
};

QTEST_MAIN(TestOptions)
#include "test_options.moc"
