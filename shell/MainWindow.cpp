#include "shell/MainWindow.h"

#include "compiler/ImageCompiler.h"
#include "editors/DataMapWindow.h"
#include "editors/UpdateWarnings.h"
#include "model/ConfigurationCheck.h"
#include "editors/VariablesWindow.h"
#include "editors/CommunicationWindow.h"
#include "editors/ReceiveFramesWindow.h"
#include "editors/SendFramesWindow.h"
#include "language/QtTexts.h"
#include "app/MakerSite.h"
#include "app/Settings.h"
#include "shell/AboutDialog.h"
#include "shell/NewConfigurationDialog.h"
#include "shell/OptionsDialog.h"
#include "shell/OpenConfigurationDialog.h"
#include "ui/Icons.h"
#include "shell/UpdateDialog.h"
#include "ui/Look.h"
#include "ui/Modal.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QCloseEvent>
#include <QDir>
#include <QMouseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// Texts of the main window.
enum Text {
    TxtBegin = 0,
    TxtStep1 = 1, // to 6
    TxtNoConfiguration = 9,
    TxtUseStep1 = 10,
    TxtOpenedConfiguration = 11,
    TxtInformation = 12,
    TxtOptions = 13,
    TxtCloseConfigurator = 14,
    TxtNew = 15,
    TxtOpen = 16,
    TxtUpdateDevice = 17,
    TxtProjectNotValid = 18,
    TxtNewVersion = 19,
    TxtSetCommunication = 20,
    TxtOpcUaAccess = 21,
    TxtNewHint = 22,
    TxtOpenHint = 23,
    TxtSetCommunicationHint = 24,
    TxtOpcUaAccessHint = 25,
    TxtUpdateDeviceHint = 26,
    TxtReceiveFrames = 29,
    TxtSendFrames = 30,
    TxtReceiveFramesHint = 31,
    TxtSendFramesHint = 32,
    TxtDataMapHint = 3206,
};

const QString WindowTitle = QStringLiteral("Zelvan - Configurator CFX4410 - OPC UA Server / CAN ");

// Geometry of the step rows.
constexpr int LabelX = 16;
constexpr int ButtonX = 110;
constexpr int FirstRowY = 112;
constexpr int RowPitch = 44;
constexpr int ButtonHeight = 34;
constexpr int StepButtonWidth = 230;
constexpr int IconSize = 50;

int rowY(int row) // row 0 holds the configuration frame, rows 1..6 the steps
{
    return FirstRowY + row * RowPitch;
}

using Widgets::setHint;

} // namespace

MainWindow::MainWindow(const QString &exePath, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FMarquetoreFirmWare"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowSystemMenuHint);
    setWindowIcon(Icons::application(32));

    // The table starts empty; every window is created after it is loaded.
    placeControls();

    m_context.state.startUp(exePath, m_context.lang);
    useQtTexts(m_context.lang.language());

    Timer_Update = new QTimer(this);
    Timer_Update->setObjectName(QStringLiteral("Timer_Update"));
    Timer_Update->setInterval(FirstUpdateCheckMs);
    connect(Timer_Update, &QTimer::timeout, this, &MainWindow::onUpdateTimer);
    applyUpdateTimerRule();

    setWindowTitle(WindowTitle);
    m_title->L_SW_Code->setText(Device::SoftwareCode);
    m_title->setDescription(Device::SoftwareDescription);

    retranslate();

    Look::fixSize(*this, ClientWidth, ClientHeight);
    Look::centre(*this);
}

MainWindow::~MainWindow() = default;

namespace {

template <typename Window, typename Make>
Window *madeOnce(Window *&window, Make make)
{
    if (!window)
        window = make();
    return window;
}

} // namespace

NewConfigurationDialog *MainWindow::newProjectDialog()
{
    return madeOnce(m_newProject, [this] { return new NewConfigurationDialog(m_context, this); });
}

OpenConfigurationDialog *MainWindow::openConfDialog()
{
    return madeOnce(m_openConf, [this] { return new OpenConfigurationDialog(m_context, this); });
}

CommunicationWindow *MainWindow::parGenWindow()
{
    return madeOnce(m_parGen, [this] { return new CommunicationWindow(m_context, this); });
}

AboutDialog *MainWindow::aboutWindow()
{
    return madeOnce(m_about, [this] { return new AboutDialog(this); });
}

UpdateDialog *MainWindow::bootWindow()
{
    // It translates itself on every showing.
    return madeOnce(m_boot, [this] { return new UpdateDialog(m_context, this); });
}

OptionsDialog *MainWindow::softOptionsWindow()
{
    return madeOnce(m_softOptions, [this] { return new OptionsDialog(m_context, [this] { changeLanguage(); }, this); });
}

VariablesWindow *MainWindow::opcUaWindow()
{
    return madeOnce(m_opcUa, [this] { return new VariablesWindow(m_context, this); });
}

ReceiveFramesWindow *MainWindow::receiveWindow()
{
    return madeOnce(m_receive, [this] { return new ReceiveFramesWindow(m_context, this); });
}

SendFramesWindow *MainWindow::transmitWindow()
{
    return madeOnce(m_transmit, [this] { return new SendFramesWindow(m_context, this); });
}

DataMapWindow *MainWindow::dataMapWindow()
{
    return madeOnce(m_dataMap, [this] {
        return new DataMapWindow(
            m_context,
            [this](MapTable table, int row) {
                TableWindow *windows[] = {opcUaWindow(), receiveWindow(), transmitWindow()};
                showTableAtRow(*windows[int(table)], row);
            },
            this);
    });
}

void MainWindow::placeControls()
{
    m_title = new TitleArea(this);
    m_title->setGeometry(LabelX, 6, 420, 70);

    auto iconButton = [this](const char *name, const QIcon &icon, int x) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(icon);
        b->setIconSize(QSize(IconSize - 12, IconSize - 12));
        b->setGeometry(x, 10, IconSize, IconSize);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QToolButton::clicked, this, [this, b] { onButtonClicked(b); });
        return b;
    };
    const int iconsRight = ClientWidth - 14;
    Btn_Info = iconButton("Btn_Info", Icons::information(IconSize - 12), iconsRight - 3 * IconSize - 8);
    Btn_Opz = iconButton("Btn_Opz", Icons::options(IconSize - 12), iconsRight - 2 * IconSize - 4);
    Btn_Close = iconButton("Btn_Close", Icons::close(IconSize - 12), iconsRight - IconSize);
    Btn_Map = iconButton("Btn_Map", dataMapIcon(IconSize - 12), iconsRight - 4 * IconSize - 12);

    LL_Update = new QLabel(this);
    LL_Update->setObjectName(QStringLiteral("LL_Update"));
    LL_Update->setGeometry(230, 62, 440, 20);
    LL_Update->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LL_Update->setTextFormat(Qt::RichText);
    connect(LL_Update, &QLabel::linkActivated, this, [] { Modal::openUrl(downloadPageUrl()); });
    LL_Update->hide();

    auto greyBold = [this](QLabel *label) {
        QFont f = font();
        f.setBold(true);
        label->setFont(f);
        Look::setTextColour(*label, Look::TitleGrey.darker(130));
    };

    L_Begin = new QLabel(this);
    L_Begin->setObjectName(QStringLiteral("L_Begin"));
    L_Begin->setGeometry(LabelX, rowY(0), ButtonX - LabelX, ButtonHeight);
    greyBold(L_Begin);

    m_confFrame = new QFrame(this);
    m_confFrame->setObjectName(QStringLiteral("ConfFrame"));
    m_confFrame->setFrameShape(QFrame::Box);
    m_confFrame->setFrameShadow(QFrame::Plain);
    m_confFrame->setAutoFillBackground(true);
    QPalette framePalette = m_confFrame->palette();
    framePalette.setColor(QPalette::Window, QColor(252, 251, 245));
    framePalette.setColor(QPalette::WindowText, QColor(180, 177, 164));
    m_confFrame->setPalette(framePalette);
    const QColor text = palette().color(QPalette::WindowText); // the frame's grey is for its line only
    m_confFrame->setGeometry(ButtonX, rowY(0) - 4, ClientWidth - ButtonX - 16, ButtonHeight + 8);
    L_Name_Conf = new QLabel(m_confFrame);
    L_Name_Conf->setObjectName(QStringLiteral("L_Name_Conf"));
    L_Name_Conf->setGeometry(8, 3, m_confFrame->width() - 16, 18);
    L_Name_Conf_L2 = new QLabel(m_confFrame);
    L_Name_Conf_L2->setObjectName(QStringLiteral("L_Name_Conf_L2"));
    L_Name_Conf_L2->setGeometry(8, 21, m_confFrame->width() - 16, 18);
    QFont nameFont = font();
    nameFont.setBold(true);
    L_Name_Conf_L2->setFont(nameFont);
    Look::setTextColour(*L_Name_Conf, text);
    Look::setTextColour(*L_Name_Conf_L2, text);

    for (int i = 0; i < 6; ++i) {
        L_Step[i] = new QLabel(this);
        L_Step[i]->setObjectName(QStringLiteral("L_Step_%1").arg(i + 1));
        L_Step[i]->setGeometry(LabelX, rowY(i + 1), ButtonX - LabelX, ButtonHeight);
        greyBold(L_Step[i]);
    }

    auto stepButton = [this](const char *name, int row, int column) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(ButtonX + column * (StepButtonWidth + 10), rowY(row), StepButtonWidth, ButtonHeight);
        connect(b, &QPushButton::clicked, this, [this, b] { onButtonClicked(b); });
        return b;
    };
    Btn_New = stepButton("Btn_New", 1, 0);
    Btn_Open = stepButton("Btn_Open", 1, 1);
    Btn_Prm_Gen = stepButton("Btn_Prm_Gen", 2, 0);
    Btn_OPC_UA_Server_Access = stepButton("Btn_OPC_UA_Server_Access", 3, 0);
    Btn_CAN_Rec_Frame = stepButton("Btn_CAN_Rec_Frame", 4, 0);
    Btn_CAN_Send_Frame = stepButton("Btn_CAN_Send_Frame", 5, 0);
    Btn_CreateBin = stepButton("Btn_CreateBin", 6, 0);

    L_Web = new QLabel(this);
    L_Web->setObjectName(QStringLiteral("L_Web"));
    greyBold(L_Web);
    L_Web->setText(makerServerDisplayName());
    L_Web->setCursor(Qt::PointingHandCursor);
    L_Web->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    L_Web->setGeometry(ButtonX + StepButtonWidth + 20, rowY(6), ClientWidth - ButtonX - StepButtonWidth - 36,
                       ButtonHeight);
    L_Web->setAccessibleName(makerServerDisplayName());
    L_Web->installEventFilter(this);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFrameShadow(QFrame::Sunken);
    Shape1->setGeometry(LabelX, rowY(6) + ButtonHeight + 14, ClientWidth - 2 * LabelX, 2);
}

void MainWindow::retranslate()
{
    const AppContext &c = m_context;
    L_Begin->setText(c.text(TxtBegin));
    for (int i = 0; i < 6; ++i)
        L_Step[i]->setText(c.text(TxtStep1 + i));

    auto caption = [&c](QPushButton *b, int text, int hint) {
        b->setText(c.text(text));
        setHint(b, c.text(hint));
    };
    caption(Btn_New, TxtNew, TxtNewHint);
    caption(Btn_Open, TxtOpen, TxtOpenHint);
    caption(Btn_Prm_Gen, TxtSetCommunication, TxtSetCommunicationHint);
    caption(Btn_OPC_UA_Server_Access, TxtOpcUaAccess, TxtOpcUaAccessHint);
    caption(Btn_CAN_Rec_Frame, TxtReceiveFrames, TxtReceiveFramesHint);
    caption(Btn_CAN_Send_Frame, TxtSendFrames, TxtSendFramesHint);
    caption(Btn_CreateBin, TxtUpdateDevice, TxtUpdateDeviceHint);

    auto iconHint = [&c](QToolButton *b, int hint) {
        setHint(b, c.text(hint));
        b->setAccessibleName(c.text(hint));
    };
    iconHint(Btn_Info, TxtInformation);
    iconHint(Btn_Opz, TxtOptions);
    iconHint(Btn_Close, TxtCloseConfigurator);
    iconHint(Btn_Map, TxtDataMapHint);

    if (LL_Update->isVisibleTo(this))
        LL_Update->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(c.text(TxtNewVersion).toHtmlEscaped()));

    setConfigurationLabels();
}

void MainWindow::setConfigurationLabels()
{
    const ProgramState &s = m_context.state;
    if (s.hasOpenConfiguration()) {
        L_Name_Conf->setText(m_context.text(TxtOpenedConfiguration));
        L_Name_Conf_L2->setText(s.configurationName);
    } else {
        L_Name_Conf->setText(m_context.text(TxtNoConfiguration));
        L_Name_Conf_L2->setText(m_context.text(TxtUseStep1));
    }
}

void MainWindow::changeLanguage()
{
    useQtTexts(m_context.lang.language()); // the standard buttons of every later box
    const QList<Translatable *> windows = {this,     m_newProject, m_openConf, m_softOptions, m_boot,
                                           m_parGen, m_opcUa,      m_receive,  m_transmit, m_dataMap};
    for (Translatable *w : windows) {
        if (w)
            w->retranslate();
    }
}

bool MainWindow::saveSettings()
{
    const ProgramState &s = m_context.state;
    if (const auto error = writeSettings(s.settingsFile(), s)) {
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(s.settingsFile()), *error));
        return false;
    }
    return true;
}

void MainWindow::onButtonClicked(QAbstractButton *button)
{
    if (button == Btn_New)
        return createNewConfiguration();
    if (button == Btn_Open)
        return openChosenConfiguration();
    if (button == Btn_Close) {
        close();
        return;
    }
    if (button == Btn_Info) {
        Modal::exec(*aboutWindow());
        return;
    }
    if (button == Btn_Opz) {
        if (Modal::exec(*softOptionsWindow()) == QDialog::Accepted) {
            saveSettings();
            applyUpdateTimerRule();
        }
        return;
    }

    if (!m_context.state.hasOpenConfiguration()) {
        Modal::showError(this, m_context.text(TxtProjectNotValid));
        return;
    }
    if (button == Btn_CreateBin)
        return updateDevice();
    if (button == Btn_Map) {
        DataMapWindow *map = dataMapWindow();
        map->isVisible() ? map->refresh() : map->show();
        map->raise();
        map->activateWindow();
        return;
    }
    if (button == Btn_Prm_Gen)
        Modal::exec(*parGenWindow());
    else if (button == Btn_OPC_UA_Server_Access)
        Modal::exec(*opcUaWindow());
    else if (button == Btn_CAN_Rec_Frame)
        Modal::exec(*receiveWindow());
    else if (button == Btn_CAN_Send_Frame)
        Modal::exec(*transmitWindow());
}

void MainWindow::createNewConfiguration()
{
    if (Modal::exec(*newProjectDialog()) == QDialog::Accepted)
        setConfigurationLabels();
}

void MainWindow::openChosenConfiguration()
{
    if (Modal::exec(*openConfDialog()) != QDialog::Accepted)
        return;
    m_context.state.openConfiguration(m_openConf->chosenName);
    setConfigurationLabels();
}

void MainWindow::updateDevice()
{
    // The files as saved pass the editors' own checks first: a file the
    // compiler would read as defaults must not reach the device.
    if (const auto failure = firstConfigurationFailure(m_context.state.configurationPath, m_context.lang)) {
        Modal::showError(this, *failure);
        return;
    }
    if (!confirmMapWarnings(this, m_context))
        return;
    // Nothing reaches the update window unless both images are new and whole.
    const CompileOutcome compiled = compileConfiguration(m_context.state.configurationPath);
    if (!compiled.ok) {
        Modal::showError(this, compiled.textIndex ? m_context.text(compiled.textIndex) + u'\n' + compiled.subject : compiled.message);
        return;
    }
    bootWindow()->Form_Type = 1;
    Modal::exec(*bootWindow());
}

void MainWindow::applyUpdateTimerRule()
{
    const ProgramState &s = m_context.state;
    if (s.internetEnabled && s.updateEnabled) {
        if (!Timer_Update->isActive())
            Timer_Update->start();
    } else {
        Timer_Update->stop();
    }
}

void MainWindow::onUpdateTimer()
{
    Timer_Update->stop();
    if (softOptionsWindow()->checkVersion()) {
        LL_Update->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(m_context.text(TxtNewVersion).toHtmlEscaped()));
        LL_Update->show();
    } else {
        LL_Update->hide();
    }
    Timer_Update->setInterval(UpdateCheckPeriodMs);
    Timer_Update->start();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveSettings(); // a failure is reported; the program closes all the same
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == L_Web && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Modal::openUrl(homePageUrl());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
