/*
 * Builds and runs the main window: a header band with the title and icon buttons, a frame naming
 * the open configuration, and six step rows of buttons, all placed from the static Commands table.
 * Every button click passes through onButtonClicked, which refuses commands needing a
 * configuration while none is open and otherwise runs the command's function. Dialogs and editor
 * windows are made on first use through madeOnce and kept in member pointers, so changeLanguage
 * retranslates only those that exist. The update-check timer first fires after a minute and then
 * every two hours, and applyUpdateTimerRule keeps it running only while internet use and update
 * checks are both on; closing writes the settings.
 */
#include "shell/MainWindow.h"

#include "compiler/ImageCompiler.h"
#include "app/Configurations.h"
#include "editors/DataMapWindow.h"
#include "editors/ReplayWindow.h"
#include "editors/UpdateWarnings.h"
#include "model/ConfigurationAccess.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Texts of the main window.
enum Text {
    // Indices into the language table, read through the context's text; the step labels use
    // TxtStep1 plus 0 to 5.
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
    TxtReplayHint = 3404,
    TxtDescription = 3870, // under the software code
};

const QString WindowTitle = QStringLiteral("Zelvan - Configurator CFX4410 - OPC UA Server / CAN ");

// Geometry: the step rows sit below a header band holding the title, the
// icons and the new-version link; the window has a fixed size.
constexpr int LeftMargin = 16;
constexpr int TopMargin = 6;
constexpr int IconsRightMargin = 14;
constexpr int RightMargin = 16;
// Height that the header's spacer forces on the header grid cell, whatever the title's own height.
constexpr int HeaderHeight = 102;
constexpr int LabelWidth = 94;
constexpr int RowSpacing = 10;
constexpr int ButtonHeight = 34;
constexpr int StepButtonWidth = 230;
// Icon buttons are this square; the icon inside is 12 less, 38 pixels.
constexpr int IconSize = 50;
constexpr int IconSpacing = 4;
constexpr int IconsTop = 4; // below the header's top
// The frame is ButtonHeight plus twice this, 42 pixels, so it stands 4 pixels above and below a
// 34-pixel button row.
constexpr int FrameOverhang = 4; // the configuration frame reaches above and below its row
constexpr int LineGap = 14;     // between the last step and the line under it
constexpr int StepCount = 6;

using Widgets::setHint;

} // namespace

// Delegates to the folder constructor, with portable folders derived from exePath.
MainWindow::MainWindow(const QString &exePath, QWidget *parent)
    : MainWindow(ProgramFolders::portableIn(exePath), parent)
{
}

MainWindow::MainWindow(const ProgramFolders &folders, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FMarquetoreFirmWare"));
    // Closing then hides the window instead of deleting it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowSystemMenuHint);
    setWindowIcon(Icons::application(32));

    // The table starts empty; every window is created after it is loaded.
    placeControls();

    // The widgets already exist at this point; the state and language load here, and then the Qt
    // standard texts follow the chosen language.
    m_context.state.startUp(folders, m_context.lang);
    useQtTexts(m_context.lang.language());

    // The timer is made after startUp, so applyUpdateTimerRule reads the loaded internet and
    // update settings; the first check comes after 60,000 ms, one minute.
    m_updateTimer = new QTimer(this);
    m_updateTimer->setObjectName(QStringLiteral("Timer_Update"));
    m_updateTimer->setInterval(FirstUpdateCheckMs);
    connect(m_updateTimer, &QTimer::timeout, this, &MainWindow::onUpdateTimer);
    applyUpdateTimerRule();

    setWindowTitle(WindowTitle);
    m_title->L_SW_Code->setText(Device::SoftwareCode);

    // Runs once the language is loaded, filling every caption, hint and the configuration frame.
    retranslate();

    // Fixed at 694 by 484.
    Look::fixSize(*this, ClientWidth, ClientHeight);
    Look::centre(*this);
}

MainWindow::~MainWindow() = default;

namespace {

template <typename Window, typename Make>
Window *madeOnce(Window *&window, Make make)
{
    // Calls make only while the pointer is still null and stores the result through the reference,
    // so later calls return the same object.
    if (!window)
        window = make();
    return window;
}

} // namespace

NewConfigurationDialog *MainWindow::newConfigurationDialog()
{
    return madeOnce(m_newConfiguration, [this] { return new NewConfigurationDialog(m_context, this); });
}

OpenConfigurationDialog *MainWindow::openConfigurationDialog()
{
    return madeOnce(m_openConfiguration, [this] {
        auto *dialog = new OpenConfigurationDialog(m_context, this);
        // A change of the chosen configuration opens that configuration, then its table.
        dialog->openRow = [this, dialog](MapTable table, int row) {
            // Reopens only when a name is chosen and it differs from the configuration open now,
            // so a row of the current one does not reload it; the labels follow the new state
            // before the table shows.
            if (!dialog->chosenName.isEmpty()
                && configurationNameOf(m_context.state.projectsFolder, m_context.state.configurationPath) != dialog->chosenName) {
                m_context.state.openConfiguration(dialog->chosenName);
                setConfigurationLabels();
            }
            openTableAt(table, row);
        };
        return dialog;
    });
}

CommunicationWindow *MainWindow::communicationWindow()
{
    return madeOnce(m_communication, [this] { return new CommunicationWindow(m_context, this); });
}

AboutDialog *MainWindow::aboutDialog()
{
    return madeOnce(m_about, [this] { return new AboutDialog(this); });
}

UpdateDialog *MainWindow::updateDialog()
{
    // It translates itself on every showing.
    return madeOnce(m_update, [this] {
        auto *dialog = new UpdateDialog(m_context, this);
        // A row picked in the update dialog opens the matching table window.
        dialog->openRow = [this](MapTable table, int row) { openTableAt(table, row); };
        return dialog;
    });
}

OptionsDialog *MainWindow::optionsDialog()
{
    // The options dialog is given changeLanguage as a callback.
    return madeOnce(m_options, [this] { return new OptionsDialog(m_context, [this] { changeLanguage(); }, this); });
}

VariablesWindow *MainWindow::variablesWindow()
{
    return madeOnce(m_variables, [this] { return new VariablesWindow(m_context, this); });
}

ReceiveFramesWindow *MainWindow::receiveFramesWindow()
{
    return madeOnce(m_receiveFrames, [this] { return new ReceiveFramesWindow(m_context, this); });
}

SendFramesWindow *MainWindow::sendFramesWindow()
{
    return madeOnce(m_sendFrames, [this] { return new SendFramesWindow(m_context, this); });
}

void MainWindow::openTableAt(MapTable table, int row, int column)
{
    // Calling all three getters builds every table window, not only the one asked for; int(table)
    // must be 0, 1 or 2, which picks variables, received frames or sent frames in that order.
    TableWindow *windows[] = {variablesWindow(), receiveFramesWindow(), sendFramesWindow()};
    showTableAtRow(*windows[int(table)], row, column);
}

DataMapWindow *MainWindow::dataMapWindow()
{
    // The return value is not used here, because madeOnce has already stored it in m_dataMap.
    madeOnce(m_dataMap, [this] {
        return new DataMapWindow(
            m_context,
            [this](MapTable table, int row, int column) { openTableAt(table, row, column); },
            this);
    });
    // Reassigned on every call, not only when the window is made.
    m_dataMap->openReplay = [this] { showReplay(); };
    return m_dataMap;
}

ReplayWindow *MainWindow::replayWindow()
{
    return madeOnce(m_replay, [this] { return new ReplayWindow(m_context, this); });
}

// The buttons of the main window in their tab order: the icons of the header,
// then the steps by row. Each opens what it names; most need an open
// configuration and refuse with a message without one.
struct MainWindow::Command
{
    const char *name;        // object name
    int text;                // caption of a step button; NoText for an icon
    int hint;                // tool tip, and an icon's accessible name
    QIcon (*icon)(int size); // icon buttons only
    int row;                 // step row 1..6, 0 for the header icons
    int column;              // from the left
    // When set, clicks are refused with a message while no configuration is open.
    bool needsConfiguration;
    void (*run)(MainWindow &window);
};

namespace {
// Marks a Command whose button shows an icon instead of a caption.
constexpr int NoText = -1;
}

// Entry order is the index into m_buttons and sets the tab order within each kind. Row and column
// place each button, and the columns in a row must run from 0 without gaps, because placement
// stops at the first missing one. The header icons, by column, are replay, data map, information,
// options and close.
const MainWindow::Command MainWindow::Commands[] = {
    {"Btn_Info", NoText, TxtInformation, Icons::information, 0, 2, false,
     [](MainWindow &w) { Modal::exec(*w.aboutDialog()); }},
    {"Btn_Opz", NoText, TxtOptions, Icons::options, 0, 3, false, [](MainWindow &w) { w.showOptions(); }},
    {"Btn_Close", NoText, TxtCloseConfigurator, Icons::close, 0, 4, false, [](MainWindow &w) { w.close(); }},
    {"Btn_Map", NoText, TxtDataMapHint, dataMapIcon, 0, 1, true, [](MainWindow &w) { w.showDataMap(); }},
    {"Btn_Replay", NoText, TxtReplayHint, replayIcon, 0, 0, true, [](MainWindow &w) { w.showReplay(); }},
    {"Btn_New", TxtNew, TxtNewHint, nullptr, 1, 0, false, [](MainWindow &w) { w.createNewConfiguration(); }},
    {"Btn_Open", TxtOpen, TxtOpenHint, nullptr, 1, 1, false, [](MainWindow &w) { w.openChosenConfiguration(); }},
    {"Btn_Prm_Gen", TxtSetCommunication, TxtSetCommunicationHint, nullptr, 2, 0, true,
     [](MainWindow &w) { Modal::exec(*w.communicationWindow()); }},
    {"Btn_OPC_UA_Server_Access", TxtOpcUaAccess, TxtOpcUaAccessHint, nullptr, 3, 0, true,
     [](MainWindow &w) { Modal::exec(*w.variablesWindow()); }},
    {"Btn_CAN_Rec_Frame", TxtReceiveFrames, TxtReceiveFramesHint, nullptr, 4, 0, true,
     [](MainWindow &w) { Modal::exec(*w.receiveFramesWindow()); }},
    {"Btn_CAN_Send_Frame", TxtSendFrames, TxtSendFramesHint, nullptr, 5, 0, true,
     [](MainWindow &w) { Modal::exec(*w.sendFramesWindow()); }},
    {"Btn_CreateBin", TxtUpdateDevice, TxtUpdateDeviceHint, nullptr, 6, 0, true, [](MainWindow &w) { w.updateDevice(); }},
};

QAbstractButton *MainWindow::makeButton(const Command &command)
{
    QAbstractButton *b;
    // An entry with an icon becomes an auto-raised tool button reached by Tab only; any other
    // becomes a fixed push button of 230 by 34.
    if (command.icon) {
        auto *tool = new QToolButton(this);
        tool->setIcon(command.icon(IconSize - 12));
        tool->setIconSize(QSize(IconSize - 12, IconSize - 12));
        tool->setFixedSize(IconSize, IconSize);
        tool->setAutoRaise(true);
        tool->setFocusPolicy(Qt::TabFocus);
        b = tool;
    } else {
        b = new QPushButton(this);
        b->setFixedSize(StepButtonWidth, ButtonHeight);
    }
    b->setObjectName(QLatin1String(command.name));
    // The captured reference points into the static Commands array, which outlives the button.
    connect(b, &QAbstractButton::clicked, this, [this, &command] { onButtonClicked(command); });
    return b;
}

void MainWindow::placeControls()
{
    // Widgets are made in tab order; the layouts below only place them.
    m_title = new TitleArea(this);
    // Title area fixed at 420 by 70, placed at the top left of the header.
    m_title->setFixedSize(420, 70);

    // The icons come first in the tab order, the step buttons after the labels.
    m_buttons.resize(std::size(Commands));
    // Fills the slots of one kind, icons or step buttons, and leaves the other slots null until
    // the second call; m_buttons is sized first so that slot i matches Commands[i].
    auto makeButtons = [this](bool icons) {
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            if ((Commands[i].icon != nullptr) == icons)
                m_buttons[i] = makeButton(Commands[i]);
        }
    };
    makeButtons(true);

    LL_Update = new QLabel(this);
    LL_Update->setObjectName(QStringLiteral("LL_Update"));
    LL_Update->setFixedSize(440, 20);
    QSizePolicy linkPolicy = LL_Update->sizePolicy();
    linkPolicy.setRetainSizeWhenHidden(true); // placed while hidden, so showing it moves nothing
    LL_Update->setSizePolicy(linkPolicy);
    LL_Update->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LL_Update->setTextFormat(Qt::RichText);
    // Any link in the label opens the download page; the href itself is ignored.
    connect(LL_Update, &QLabel::linkActivated, this, [] { Modal::openUrl(downloadPageUrl()); });
    LL_Update->hide();

    // Bold, in the window's font, in a darker shade of the title grey.
    auto greyBold = [this](QLabel *label) {
        QFont f = font();
        f.setBold(true);
        label->setFont(f);
        Look::setTextColour(*label, Look::TitleGrey.darker(130));
    };

    L_Begin = new QLabel(this);
    L_Begin->setObjectName(QStringLiteral("L_Begin"));
    L_Begin->setFixedSize(LabelWidth, ButtonHeight);
    greyBold(L_Begin);

    m_confFrame = new QFrame(this);
    m_confFrame->setObjectName(QStringLiteral("ConfFrame"));
    m_confFrame->setFrameShape(QFrame::Box);
    m_confFrame->setFrameShadow(QFrame::Plain);
    // The frame fills its own light background so the box stands apart from the window.
    m_confFrame->setAutoFillBackground(true);
    QPalette framePalette = m_confFrame->palette();
    framePalette.setColor(QPalette::Window, QColor(252, 251, 245));
    framePalette.setColor(QPalette::WindowText, QColor(180, 177, 164));
    m_confFrame->setPalette(framePalette);
    const QColor text = palette().color(QPalette::WindowText); // the frame's grey is for its line only
    m_confFrame->setFixedHeight(ButtonHeight + 2 * FrameOverhang);
    // Two lines inside the frame: a caption, then the bold name or hint that
    // setConfigurationLabels sets.
    L_Name_Conf = new QLabel(m_confFrame);
    L_Name_Conf->setObjectName(QStringLiteral("L_Name_Conf"));
    L_Name_Conf_L2 = new QLabel(m_confFrame);
    L_Name_Conf_L2->setObjectName(QStringLiteral("L_Name_Conf_L2"));
    QFont nameFont = font();
    nameFont.setBold(true);
    L_Name_Conf_L2->setFont(nameFont);
    auto *frameLayout = new QVBoxLayout(m_confFrame);
    // Subtracting the frame's own width puts the text 8 pixels in from the box's outer edge at the
    // sides and 3 pixels at the top.
    frameLayout->setContentsMargins(8 - m_confFrame->frameWidth(), 3 - m_confFrame->frameWidth(),
                                    8 - m_confFrame->frameWidth(), 0);
    frameLayout->setSpacing(0);
    for (QLabel *label : {L_Name_Conf, L_Name_Conf_L2}) {
        Look::setTextColour(*label, text);
        label->setFixedHeight(18);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // a long name is cut, not widening the window
        frameLayout->addWidget(label);
    }
    frameLayout->addStretch();

    for (int i = 0; i < StepCount; ++i) {
        L_Step[i] = new QLabel(this);
        // Object names run from L_Step_1 to L_Step_6.
        L_Step[i]->setObjectName(QStringLiteral("L_Step_%1").arg(i + 1));
        L_Step[i]->setFixedSize(LabelWidth, ButtonHeight);
        greyBold(L_Step[i]);
    }

    // The step buttons are made after the step labels, so Tab reaches them after the icons and
    // labels.
    makeButtons(false);

    L_Web = new QLabel(this);
    L_Web->setObjectName(QStringLiteral("L_Web"));
    greyBold(L_Web);
    L_Web->setText(makerServerDisplayName());
    L_Web->setCursor(Qt::PointingHandCursor);
    L_Web->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    L_Web->setFixedHeight(ButtonHeight);
    L_Web->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    L_Web->setAccessibleName(makerServerDisplayName());
    // A left-button release opens the home page through eventFilter.
    L_Web->installEventFilter(this);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFrameShadow(QFrame::Sunken);
    Shape1->setFixedHeight(2);

    // The header band: the title on the left; the icons on the right, with
    // the new-version link below them reaching into the title's row.
    auto *header = new QGridLayout;
    header->setSpacing(0);
    // The title, icons and link all share cell 0,0 and are kept apart only by alignment; this
    // spacer gives that cell its 102-pixel height.
    header->addItem(new QSpacerItem(0, HeaderHeight, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0);
    header->addWidget(m_title, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    auto *icons = new QHBoxLayout;
    icons->setContentsMargins(0, IconsTop, 0, 0);
    icons->setSpacing(IconSpacing);
    auto *link = new QVBoxLayout;
    // A top margin of 4 + 50 + 2 = 56 puts the link just under the icon row, on the right, 10
    // pixels in.
    link->setContentsMargins(0, IconsTop + IconSize + 2, 10, 0);
    link->addWidget(LL_Update);
    header->addLayout(icons, 0, 0, Qt::AlignRight | Qt::AlignTop);
    header->addLayout(link, 0, 0, Qt::AlignRight | Qt::AlignTop);

    // Linear search of Commands by position; it returns null when no button is there.
    auto buttonAt = [this](int row, int column) -> QAbstractButton * {
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            if (Commands[i].row == row && Commands[i].column == column)
                return m_buttons[i];
        }
        return nullptr;
    };
    // Adds the header icons for columns 0, 1, 2 and on, stopping at the first column without a
    // button.
    for (int column = 0; QAbstractButton *b = buttonAt(0, column); ++column)
        icons->addWidget(b);

    // The rows: "Begin" with the configuration frame, then the six steps.
    QHBoxLayout *rows[StepCount + 1];
    for (int row = 0; row <= StepCount; ++row) {
        rows[row] = new QHBoxLayout;
        rows[row]->setSpacing(0);
        rows[row]->addWidget(row == 0 ? L_Begin : L_Step[row - 1]);
        // Row 0 holds no buttons, so its loop ends at once; the step rows get their buttons with
        // 10 pixels between them.
        for (int column = 0; QAbstractButton *b = row > 0 ? buttonAt(row, column) : nullptr; ++column) {
            if (column > 0)
                rows[row]->addSpacing(RowSpacing);
            rows[row]->addWidget(b);
        }
    }
    // The frame takes the rest of the first row's width.
    rows[0]->addWidget(m_confFrame, 1);
    for (int row = 1; row < StepCount; ++row)
        rows[row]->addStretch();
    // The last step row also carries the host-name label, 20 pixels after its button, stretched
    // and right-aligned.
    rows[StepCount]->addSpacing(2 * RowSpacing);
    rows[StepCount]->addWidget(L_Web, 1);

    auto *body = new QVBoxLayout;
    // A right margin of 16 - 14 = 2 makes the step area end 16 pixels from the edge, while the
    // icons end at 14.
    body->setContentsMargins(0, 0, RightMargin - IconsRightMargin, 0);
    body->setSpacing(0);
    for (int row = 0; row <= StepCount; ++row) {
        if (row > 0)
            body->addSpacing(row == 1 ? RowSpacing - FrameOverhang : RowSpacing);
        body->addLayout(rows[row]);
    }
    body->addSpacing(LineGap);
    body->addWidget(Shape1);
    body->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(LeftMargin, TopMargin, IconsRightMargin, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(body, 1);
}

void MainWindow::retranslate()
{
    const AppContext &c = m_context;
    m_title->setDescription(c.text(TxtDescription));
    L_Begin->setText(c.text(TxtBegin));
    for (int i = 0; i < 6; ++i)
        L_Step[i]->setText(c.text(TxtStep1 + i));

    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        const Command &command = Commands[i];
        QAbstractButton *b = m_buttons[i];
        setHint(b, c.text(command.hint));
        // Icon buttons have no caption, so their hint doubles as their accessible name.
        if (command.text == NoText)
            b->setAccessibleName(c.text(command.hint));
        else
            b->setText(c.text(command.text));
    }

    // A hidden link gets its text when the version check shows it, so only a visible one is
    // rewritten here.
    if (LL_Update->isVisibleTo(this))
        LL_Update->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(c.text(TxtNewVersion).toHtmlEscaped()));

    // The frame's texts also come from the language table, so they are redone as well.
    setConfigurationLabels();
}

void MainWindow::setConfigurationLabels()
{
    const ProgramState &s = m_context.state;
    // Shows the open configuration's name, or two table texts when none is open.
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
    // Windows not yet made are null and skipped, and each is built later in the language then in
    // use; the About dialog is not in this list.
    const QList<Translatable *> windows = {this,           m_newConfiguration, m_openConfiguration, m_options,
                                           m_update,       m_communication,    m_variables,         m_receiveFrames,
                                           m_sendFrames,   m_dataMap,          m_replay};
    for (Translatable *w : windows) {
        if (w)
            w->retranslate();
    }
}

bool MainWindow::saveSettings()
{
    const ProgramState &s = m_context.state;
    // writeSettings returns an error text on failure; the message shows the settings path, with
    // native separators, above that text.
    if (const auto error = writeSettings(s.settingsFile(), s)) {
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(s.settingsFile()), *error));
        return false;
    }
    return true;
}

void MainWindow::onButtonClicked(const Command &command)
{
    // The one guard shared by every command that has needsConfiguration set.
    if (command.needsConfiguration && !m_context.state.hasOpenConfiguration()) {
        Modal::showError(this, m_context.text(TxtProjectNotValid));
        return;
    }
    command.run(*this);
}

void MainWindow::showOptions()
{
    // The settings are written and the timer rule is applied again only when the dialog is
    // accepted.
    if (Modal::exec(*optionsDialog()) == QDialog::Accepted) {
        saveSettings();
        applyUpdateTimerRule();
    }
}

void MainWindow::showDataMap()
{
    DataMapWindow *map = dataMapWindow();
    // The data map is modeless: an open one is refreshed and a hidden one is shown, then it is
    // brought to the front.
    map->isVisible() ? map->refresh() : map->show();
    map->raise();
    map->activateWindow();
}

void MainWindow::showReplay()
{
    ReplayWindow *replay = replayWindow();
    replay->retranslate(); // names the configuration open now
    replay->show();
    replay->raise();
    replay->activateWindow();
}

void MainWindow::createNewConfiguration()
{
    // The labels refresh only when the dialog was accepted.
    if (Modal::exec(*newConfigurationDialog()) == QDialog::Accepted)
        setConfigurationLabels();
}

void MainWindow::openChosenConfiguration()
{
    if (Modal::exec(*openConfigurationDialog()) != QDialog::Accepted)
        return;
    // m_openConfiguration is set here, because openConfigurationDialog has just made it if needed.
    m_context.state.openConfiguration(m_openConfiguration->chosenName);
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
    // The user may stop here after seeing the map warnings.
    if (!confirmMapWarnings(this, m_context))
        return;
    // Nothing reaches the update window unless both images are new and whole,
    // and made from one state of the tables.
    ConfigurationAccess access;
    // Opening in Change mode returns a message when the configuration is busy; the compile runs
    // only while this access is held.
    if (const auto busy = access.open(m_context.state.configurationPath, ConfigurationAccess::Change, m_context.lang)) {
        Modal::showError(this, *busy);
        return;
    }
    const CompileOutcome compiled = compileConfiguration(m_context.state.configurationPath);
    // The access is released before any message or dialog, so the update window does not run while
    // it is held.
    access.close();
    if (!compiled.ok) {
        // A nonzero textIndex gives a translated text with the subject on a second line; otherwise
        // the compiler's own message is shown.
        Modal::showError(this, compiled.textIndex ? m_context.text(compiled.textIndex) + u'\n' + compiled.subject : compiled.message);
        return;
    }
    Modal::exec(*updateDialog());
}

void MainWindow::applyUpdateTimerRule()
{
    const ProgramState &s = m_context.state;
    if (s.internetEnabled && s.updateEnabled) {
        // A running timer is left alone, because start would restart its countdown.
        if (!m_updateTimer->isActive())
            m_updateTimer->start();
    } else {
        m_updateTimer->stop();
    }
}

void MainWindow::onUpdateTimer()
{
    // Stopped so it cannot fire again while the check is pending; the callback starts it again
    // through applyUpdateTimerRule.
    m_updateTimer->stop();
    // checkVersion reports whether a newer version exists, and this callback runs when the answer
    // comes.
    optionsDialog()->checkVersion([this](bool newer) {
        if (newer) {
            LL_Update->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(m_context.text(TxtNewVersion).toHtmlEscaped()));
            LL_Update->show();
        } else {
            LL_Update->hide();
        }
        // The options may have turned the check off while it ran.
        m_updateTimer->setInterval(UpdateCheckPeriodMs);
        // From here on the timer waits 7,200,000 ms, two hours, between checks.
        applyUpdateTimerRule();
    });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveSettings(); // a failure is reported; the program closes all the same
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The same left-release rule as in the About dialog, for the host-name label only.
    if (watched == L_Web && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Modal::openUrl(homePageUrl());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
