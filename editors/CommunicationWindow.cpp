/*
 * Builds and runs the communication dialog: three collapsible panels in a scroll area hold the
 * server's four dotted addresses and port, the CAN bit rate choice, and the NTP server and poll
 * time. values() and setValues() are the one bridge between the widgets and CommunicationSettings;
 * the undo history, the modified check against m_clean, loading and saving all go through them.
 * Each non-spontaneous showing runs Load(), which fills the fields from the file and resets
 * m_clean and the history. OK checks, asks m_guard for save access, writes and accepts, while
 * reject asks m_guard before dropping edits. Wheel turns over the panels are caught by an event
 * filter and scroll the stack.
 */
#include "editors/CommunicationWindow.h"

#include "ui/CollapsiblePanel.h"
#include "ui/FormHistory.h"
#include "ui/Look.h"
#include "ui/Modal.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Text ids passed to AppContext::text. The ranges marked "to" are read as a base plus an octet
// index from 0 to 3, e.g. TxtIpHint1 + 2 is 410, so their numbers must stay consecutive.
enum Text {
    TxtTitle = 400,
    TxtDescription = 401,
    TxtOk = 402,
    TxtCancel = 403,
    TxtOkHint = 404,
    TxtCancelHint = 405,
    TxtServerPanel = 406,
    TxtIpAddress = 407,
    TxtIpHint1 = 408,  // to 411
    TxtSubnetMask = 412,
    TxtMaskHint1 = 413, // to 416
    TxtGateway = 417,
    TxtGatewayHint = 418,
    TxtGatewayHint1 = 419, // to 422
    TxtNtpPanel = 564,
    TxtNtpServer = 565,
    TxtNtpServerHint = 566,
    TxtPollTime = 567,
    TxtPollTimeHint = 568,
    TxtCanPanel = 601,
    TxtBaudrate = 602,
    TxtBaudrateHint = 603,
    TxtPort = 1134,
    TxtPortHint = 1135,
    TxtDns = 1137,
    TxtDnsHint = 1138,
    TxtDnsHint1 = 1139, // to 1142
};

// OctetWidth is one octet field's width in pixels; the port field takes twice it (88), and the bit
// rate box and poll time field twice it plus 20 (108). FieldColumn is the grid column of every
// input, with column 0 holding the captions.
constexpr int OctetWidth = 44;
constexpr int FieldColumn = 1;

// Places four octet fields with dots between them in `row` of `grid`.
void addOctets(QGridLayout *grid, int row, const std::array<QLineEdit *, 4> &fields)
{
    // Two pixels between the fields and the dots keep an address compact; three dot labels go
    // between the four fields, and the closing stretch keeps them at the left of the stretching
    // field column.
    auto *line = new QHBoxLayout;
    line->setSpacing(2);
    for (int k = 0; k < 4; ++k) {
        if (k > 0)
            line->addWidget(new QLabel(QStringLiteral(".")));
        line->addWidget(fields[k]);
    }
    line->addStretch();
    grid->addLayout(line, row, FieldColumn);
}

// The caption column of every panel has one width, so the fields line up across panels.
QGridLayout *panelGrid(QWidget *content)
{
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(10, 4, 10, 12);
    // 110 pixels is the shared minimum; a longer caption still widens its own panel's column.
    grid->setColumnMinimumWidth(0, 110);
    // Only the field column takes spare width, so it goes to the inputs and not the captions.
    grid->setColumnStretch(FieldColumn, 1);
    return grid;
}

} // namespace

CommunicationWindow::CommunicationWindow(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_guard(this, context)
{
    setObjectName(QStringLiteral("FParGen"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_title = new TitleArea(this);
    m_title->L_SW_Code->setText(Device::SoftwareCode);

    // The panels sit in a resizable scroll area without a horizontal bar: the width is fixed, and
    // only the height may fall short of the content.
    CPG = new QScrollArea(this);
    CPG->setObjectName(QStringLiteral("CPG"));
    CPG->setWidgetResizable(true);
    CPG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CPG->setFrameShape(QFrame::NoFrame);
    auto *stack = new QWidget;
    stack->setObjectName(QStringLiteral("PanelStack"));
    auto *stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(2, 2, 2, 2);
    stackLayout->setSpacing(12);

    CP_OPC_UA_Server = new CollapsiblePanel(stack);
    CP_OPC_UA_Server->setObjectName(QStringLiteral("CP_OPC_UA_Server"));
    CP_CAN = new CollapsiblePanel(stack);
    CP_CAN->setObjectName(QStringLiteral("CP_CAN"));
    CP_NTP = new CollapsiblePanel(stack);
    CP_NTP->setObjectName(QStringLiteral("CP_NTP"));
    // The panels are filled before the event filter is installed below, so findChildren there
    // reaches every field; a widget added after the constructor gets no filter.
    buildServerPanel();
    buildCanPanel();
    buildNtpPanel();
    stackLayout->addWidget(CP_OPC_UA_Server);
    stackLayout->addWidget(CP_CAN);
    stackLayout->addWidget(CP_NTP);
    stackLayout->addStretch();
    CPG->setWidget(stack);
    // Every turn over the stack scrolls it, whatever control is under the pointer.
    CPG->viewport()->installEventFilter(this);
    stack->installEventFilter(this);
    // Wheel events go to the widget under the pointer, so each child needs the filter; without it,
    // a turn over the bit rate box would change the rate instead of scrolling.
    for (QWidget *child : stack->findChildren<QWidget *>())
        child->installEventFilter(this);

    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // With neither button auto-default, Enter in a field does not press OK.
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    connect(Btn_OK, &QPushButton::clicked, this, &CommunicationWindow::onOkClicked);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(m_title);
    layout->addWidget(CPG, 1);
    // The history is made after every field exists, since its two lambdas read and write the whole
    // form through values() and setValues().
    m_history = new FormHistory<CommunicationSettings>(*this, [this] { return values(); },
                                              [this](const CommunicationSettings &v) { setValues(v); });
    m_undo = new UndoButtons(*this, *m_history);
    connect(this, &QDialog::finished, m_history, &UndoHistory::restart); // OK and Cancel end the history
    layout->addLayout(Widgets::buttonStrip({Btn_OK, Btn_Cancel, m_undo->Btn_Undo, m_undo->Btn_Redo}));

    orderTabs();
    // The chain gets the sixteen octet fields in the order buildServerPanel stored them: IP, mask,
    // gateway, DNS, four of each.
    new DotKeyChain(QList<QLineEdit *>(m_octetChain.begin(), m_octetChain.end()), this);
    Widgets::keepTextsWhole(this);

    // The width is fixed at 460, while the height may shrink to 240, and the panels then scroll.
    setFixedWidth(ClientWidth);
    setMinimumHeight(240);
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(ClientWidth, ClientHeight);
    retranslate();
    // m_clean is taken from the unfilled form so isModified has a reference before the first Load,
    // which replaces it.
    m_clean = values();
}

QLineEdit *CommunicationWindow::octetField(const QString &name)
{
    // Made without a parent; addOctets puts it into the panel's layout, which gives it one.
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setFixedWidth(OctetWidth);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

QWidget *CommunicationWindow::buildServerPanel()
{
    QWidget *content = CP_OPC_UA_Server->content();
    for (int k = 0; k < 4; ++k) {
        E_OPC_UA_Server_IP[k] = octetField(QStringLiteral("E_OPC_UA_Server_IP%1").arg(k + 1));
        E_OPC_UA_Server_SM[k] = octetField(QStringLiteral("E_OPC_UA_Server_SM%1").arg(k + 1));
        E_OPC_UA_Server_GAT[k] = octetField(QStringLiteral("E_OPC_UA_Server_GAT%1").arg(k + 1));
        E_OPC_UA_Server_DNS[k] = octetField(QStringLiteral("E_OPC_UA_Server_DNS%1").arg(k + 1));
        // m_octetChain holds the IP at 0 to 3, the mask at 4 to 7, the gateway at 8 to 11 and the
        // DNS at 12 to 15, e.g. the third mask octet is index 6.
        m_octetChain[k] = E_OPC_UA_Server_IP[k];
        m_octetChain[4 + k] = E_OPC_UA_Server_SM[k];
        m_octetChain[8 + k] = E_OPC_UA_Server_GAT[k];
        m_octetChain[12 + k] = E_OPC_UA_Server_DNS[k];
    }
    L_IP = new QLabel;
    // Each caption's buddy is the first octet, so the caption leads to the start of the address.
    L_IP->setBuddy(E_OPC_UA_Server_IP[0]);
    L_SM = new QLabel;
    L_SM->setBuddy(E_OPC_UA_Server_SM[0]);
    CB_OPC_UA_Server_En_GAT = new QCheckBox;
    CB_OPC_UA_Server_En_GAT->setObjectName(QStringLiteral("CB_OPC_UA_Server_En_GAT"));
    CB_OPC_UA_Server_En_DNS = new QCheckBox;
    CB_OPC_UA_Server_En_DNS->setObjectName(QStringLiteral("CB_OPC_UA_Server_En_DNS"));
    L_Port = new QLabel;
    E_OPC_UA_Server_Port = new QLineEdit;
    E_OPC_UA_Server_Port->setObjectName(QStringLiteral("E_OPC_UA_Server_Port"));
    E_OPC_UA_Server_Port->setFixedWidth(OctetWidth * 2);
    L_Port->setBuddy(E_OPC_UA_Server_Port);

    QGridLayout *grid = panelGrid(content);
    grid->addWidget(L_IP, 0, 0);
    addOctets(grid, 0, E_OPC_UA_Server_IP);
    grid->addWidget(L_SM, 1, 0);
    addOctets(grid, 1, E_OPC_UA_Server_SM);
    // The gateway and DNS rows carry their checkbox in the caption column in place of a label;
    // values() reads the checked states separately from the octets, which are read whatever the
    // box says.
    grid->addWidget(CB_OPC_UA_Server_En_GAT, 2, 0);
    addOctets(grid, 2, E_OPC_UA_Server_GAT);
    grid->addWidget(CB_OPC_UA_Server_En_DNS, 3, 0);
    addOctets(grid, 3, E_OPC_UA_Server_DNS);
    grid->addWidget(L_Port, 4, 0);
    grid->addWidget(E_OPC_UA_Server_Port, 4, FieldColumn, Qt::AlignLeft);
    return content;
}

QWidget *CommunicationWindow::buildCanPanel()
{
    QWidget *content = CP_CAN->content();
    L_Baudrate = new QLabel;
    CB_CAN_Baudrate = new QComboBox;
    CB_CAN_Baudrate->setObjectName(QStringLiteral("CB_CAN_Baudrate"));
    // values() keeps the selected index, not the name, so a name's place in baudrateNames() is
    // what goes into the settings; setValues selects by that same index.
    for (const QString &name : baudrateNames())
        CB_CAN_Baudrate->addItem(name);
    CB_CAN_Baudrate->setFixedWidth(OctetWidth * 2 + 20);
    L_Baudrate->setBuddy(CB_CAN_Baudrate);
    QGridLayout *grid = panelGrid(content);
    grid->addWidget(L_Baudrate, 0, 0);
    grid->addWidget(CB_CAN_Baudrate, 0, FieldColumn, Qt::AlignLeft);
    return content;
}

QWidget *CommunicationWindow::buildNtpPanel()
{
    QWidget *content = CP_NTP->content();
    L_NTP_Server_URL = new QLabel;
    E_NTP_Server_URL = new QLineEdit;
    E_NTP_Server_URL->setObjectName(QStringLiteral("E_NTP_Server_URL"));
    L_NTP_Server_URL->setBuddy(E_NTP_Server_URL);
    L_NTP_Poll_Time = new QLabel;
    E_NTP_Poll_Time = new QLineEdit;
    E_NTP_Poll_Time->setObjectName(QStringLiteral("E_NTP_Poll_Time"));
    E_NTP_Poll_Time->setFixedWidth(OctetWidth * 2 + 20);
    L_NTP_Poll_Time->setBuddy(E_NTP_Poll_Time);
    QGridLayout *grid = panelGrid(content);
    grid->addWidget(L_NTP_Server_URL, 0, 0);
    // The server field has no fixed width and fills the stretching column, while the poll time
    // field stays left at 108 pixels.
    grid->addWidget(E_NTP_Server_URL, 0, FieldColumn);
    grid->addWidget(L_NTP_Poll_Time, 1, 0);
    grid->addWidget(E_NTP_Poll_Time, 1, FieldColumn, Qt::AlignLeft);
    return content;
}

void CommunicationWindow::orderTabs()
{
    // The headers are composed once, here: a later change of language keeps them.
    const AppContext &c = m_context;
    // The numbers 1. to 3. follow the order in which the panels are stacked.
    CP_OPC_UA_Server->setTitle(QStringLiteral("1. ") + c.text(TxtServerPanel));
    CP_CAN->setTitle(QStringLiteral("2. ") + c.text(TxtCanPanel));
    CP_NTP->setTitle(QStringLiteral("3. ") + c.text(TxtNtpPanel));
    // Tab goes from the server panel to the CAN panel to the NTP panel, matching their order on
    // screen.
    setTabOrder(CP_OPC_UA_Server, CP_CAN);
    setTabOrder(CP_CAN, CP_NTP);
}

void CommunicationWindow::retranslate()
{
    const AppContext &c = m_context;
    const auto hint = Widgets::setHint;
    setWindowTitle(c.text(TxtTitle));
    m_title->setDescription(c.text(TxtDescription));
    Btn_OK->setText(c.text(TxtOk));
    hint(Btn_OK, c.text(TxtOkHint));
    Btn_Cancel->setText(c.text(TxtCancel));
    hint(Btn_Cancel, c.text(TxtCancelHint));
    m_undo->retranslate(c);

    L_IP->setText(c.text(TxtIpAddress));
    L_SM->setText(c.text(TxtSubnetMask));
    CB_OPC_UA_Server_En_GAT->setText(c.text(TxtGateway));
    hint(CB_OPC_UA_Server_En_GAT, c.text(TxtGatewayHint));
    CB_OPC_UA_Server_En_DNS->setText(c.text(TxtDns));
    hint(CB_OPC_UA_Server_En_DNS, c.text(TxtDnsHint));
    // Each octet has its own hint: the bases 408, 413, 419 and 1139 plus k give 408 to 411, 413 to
    // 416, 419 to 422 and 1139 to 1142.
    for (int k = 0; k < 4; ++k) {
        hint(E_OPC_UA_Server_IP[k], c.text(TxtIpHint1 + k));
        hint(E_OPC_UA_Server_SM[k], c.text(TxtMaskHint1 + k));
        hint(E_OPC_UA_Server_GAT[k], c.text(TxtGatewayHint1 + k));
        hint(E_OPC_UA_Server_DNS[k], c.text(TxtDnsHint1 + k));
    }
    L_Port->setText(c.text(TxtPort));
    hint(E_OPC_UA_Server_Port, c.text(TxtPortHint));
    L_Baudrate->setText(c.text(TxtBaudrate));
    hint(CB_CAN_Baudrate, c.text(TxtBaudrateHint));
    L_NTP_Server_URL->setText(c.text(TxtNtpServer));
    hint(E_NTP_Server_URL, c.text(TxtNtpServerHint));
    L_NTP_Poll_Time->setText(c.text(TxtPollTime));
    hint(E_NTP_Poll_Time, c.text(TxtPollTimeHint));
}

bool CommunicationWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only wheel events are taken; everything else goes on to the watched widget through the base
    // filter.
    if (event->type() != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    FormMouseWheel(*static_cast<QWheelEvent *>(event));
    // Returning true after accepting stops the event, so the control under the pointer never sees
    // the turn.
    event->accept();
    return true;
}

void CommunicationWindow::FormMouseWheel(const QWheelEvent &event)
{
    // The step is the system's lines-per-notch setting times the bar's single step, e.g. 3 lines
    // with a single step of 20 move 60; a setting below one turns the scrolling off.
    const int lines = QApplication::wheelScrollLines();
    if (lines < 1)
        return;
    QScrollBar *bar = CPG->verticalScrollBar();
    const int step = lines * bar->singleStep();
    // A positive vertical delta, a turn away from the user, scrolls up.
    bar->setValue(bar->value() + (event.angleDelta().y() > 0 ? -step : step));
}

void CommunicationWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: not a new opening, and the edits stay
    // Every real opening reloads the file, dropping edits made before the last close.
    Load();
    Look::centre(*this);
}

void CommunicationWindow::Load()
{
    const QString path = m_context.state.parGenFile;
    // The guard's hold on the file lasts through the read and its report; it is reset before the
    // error box, so it is not held while the box waits for the user.
    auto access = m_guard.beginLoad(path);
    const CommunicationSettingsLoad load = loadParGen(path);
    setValues(load.values);
    // m_clean is taken after setValues, so the loaded values, or the defaults after a failure,
    // count as unmodified.
    m_clean = values();
    m_history->restart(); // the loaded values are where undo stops
    m_guard.loaded(load.failed(), path);
    access.reset();
    if (load.failed()) {
        // The defaults are shown; OK asks before it replaces the file, Cancel leaves it untouched.
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), load.reason()));
    }
}

CommunicationSettings CommunicationWindow::values() const
{
    // Every widget is read as raw text; checking happens in ::checkSettings, so values() cannot
    // fail. A field added to the form must be added here and in setValues for undo and isModified
    // to see it.
    CommunicationSettings v;
    for (int k = 0; k < 4; ++k) {
        v.ip[k] = E_OPC_UA_Server_IP[k]->text();
        v.mask[k] = E_OPC_UA_Server_SM[k]->text();
        v.gateway[k] = E_OPC_UA_Server_GAT[k]->text();
        v.dns[k] = E_OPC_UA_Server_DNS[k]->text();
    }
    v.gatewayEnabled = CB_OPC_UA_Server_En_GAT->isChecked();
    v.dnsEnabled = CB_OPC_UA_Server_En_DNS->isChecked();
    v.port = E_OPC_UA_Server_Port->text();
    v.baudrate = CB_CAN_Baudrate->currentIndex();
    v.ntpServer = E_NTP_Server_URL->text();
    v.ntpPollTime = E_NTP_Poll_Time->text();
    return v;
}

void CommunicationWindow::setValues(const CommunicationSettings &v)
{
    for (int k = 0; k < 4; ++k) {
        E_OPC_UA_Server_IP[k]->setText(v.ip[k]);
        E_OPC_UA_Server_SM[k]->setText(v.mask[k]);
        E_OPC_UA_Server_GAT[k]->setText(v.gateway[k]);
        E_OPC_UA_Server_DNS[k]->setText(v.dns[k]);
    }
    CB_OPC_UA_Server_En_GAT->setChecked(v.gatewayEnabled);
    CB_OPC_UA_Server_En_DNS->setChecked(v.dnsEnabled);
    E_OPC_UA_Server_Port->setText(v.port);
    CB_CAN_Baudrate->setCurrentIndex(v.baudrate);
    E_NTP_Server_URL->setText(v.ntpServer);
    E_NTP_Poll_Time->setText(v.ntpPollTime);
}

bool CommunicationWindow::checkSettings()
{
    // The global ::checkSettings returns the text id of the first problem, or nothing; only that
    // one is shown.
    if (const auto failed = ::checkSettings(values())) {
        Modal::showError(this, m_context.text(*failed));
        return false;
    }
    return true;
}

void CommunicationWindow::onOkClicked()
{
    // The check runs first, so nothing is asked of the guard while a field is invalid.
    if (!checkSettings())
        return;
    const QString path = m_context.state.parGenFile;
    const auto access = m_guard.beginSave(path);
    // Without access from the guard, the dialog stays open with the edits kept.
    if (!access)
        return;
    if (const auto error = saveParGen(path, values())) {
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), *error));
        // A failed write keeps the dialog open and m_clean unchanged, so the edits still count as
        // modified.
        return;
    }
    // Only after a successful write is the guard told, m_clean moved and the dialog accepted;
    // accept emits finished, which restarts the history.
    m_guard.saved(path);
    m_clean = values();
    accept();
}

void CommunicationWindow::reject()
{
    // Closing goes ahead only when m_guard allows it, given whether the fields differ from
    // m_clean; otherwise the dialog stays.
    if (m_guard.mayDiscard(isModified()))
        QDialog::reject();
}
