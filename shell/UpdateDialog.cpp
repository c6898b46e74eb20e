/*
 * The update window: four address fields, an update mode with a read-back box, and a row of
 * buttons beside a one-line outcome. "Execute Update Firmware" goes through prepareUpdate, which
 * checks the files, refuses addresses that name no single device, pings, stores the choices in the
 * shared program state and writes the job file, then hands the updater to the program starter and
 * shows how it ended. "Compare with device" pings the same address and then runs a one-device
 * verify in a worker thread, showing the differences in a compare window. m_busy covers each run;
 * while it is set, both buttons, Cancel and closing are ignored. The echo client and the starter
 * can be swapped before a run.
 */
#include "shell/UpdateDialog.h"

#include "commission/FleetUpdate.h"
#include "common/NumberText.h"
#include "update/IcmpEchoClient.h"
#include "update/UpdateJob.h"
#include "update/UpdateJobReader.h"
#include "ui/Look.h"
#include "ui/Modal.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Indices into the context's language table; TxtModeFirst and the next two name the three modes,
// and TxtIpHint1 and the next three give one hint per address field.
enum Text {
    TxtTitle = 1202,
    TxtDescription = 1203,
    TxtAddress = 1206,
    TxtOptions = 1214,
    TxtModeFirst = 1215, // to 1217
    TxtReadBack = 1218,
    TxtCancel = 1219,
    TxtUpdate = 1220,
    TxtIpHint1 = 1221, // to 1224
    TxtModeHint = 1232,
    TxtReadBackHint = 1233,
    TxtCancelHint = 1234,
    TxtUpdateHint = 1235,
    TxtDeviceNotFound = 1236,
    TxtCheckAddress = 1237,
    TxtFileMissing = 3006,
    TxtUpdaterDone = 3010,
    TxtUpdaterJobUnusable = 3011,
    TxtUpdaterDeviceFailed = 3012,
    TxtUpdaterClosed = 3013,
    TxtUpdaterStillRunning = 3014,
    TxtUpdaterUnknownCode = 3015,
    TxtUpdaterCrashed = 3016,
    TxtUpdaterRunning = 3871,
};

// What the updater's exit code says (its documented codes 0 to 3).
int exitCodeText(int code)
{
    // Any code outside 0 to 3, negative ones included, gets the unknown-code text; showOutcome
    // puts the number itself in place of "%d".
    switch (code) {
    case 0: return TxtUpdaterDone;
    case 1: return TxtUpdaterJobUnusable;
    case 2: return TxtUpdaterDeviceFailed;
    case 3: return TxtUpdaterClosed;
    default: return TxtUpdaterUnknownCode;
    }
}

// The number of entries in the mode list, also the bound jobInput clamps the chosen index to.
constexpr int ModeCount = 3;

// Each panel has a fixed height, so the dialog's height is just the sum of the four panel heights
// used at the end of the constructor.
QWidget *panel(QWidget *parent, int height)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

} // namespace

UpdateDialog::UpdateDialog(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_echo(std::make_unique<IcmpEchoClient>())
    , m_starter(std::make_unique<ProcessStarter>())
{
    setObjectName(QStringLiteral("FBoot"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    QWidget *titlePanel = panel(this, TitleHeight);
    m_title = new TitleArea(titlePanel);
    auto *titleLayout = new QVBoxLayout(titlePanel);
    titleLayout->setContentsMargins(12, 4, 12, 4);
    titleLayout->addWidget(m_title);

    QWidget *addressPanel = panel(this, AddressHeight);
    L_Address = new QLabel(addressPanel);
    auto *addressLayout = new QHBoxLayout(addressPanel);
    addressLayout->setContentsMargins(12, 4, 12, 4);
    addressLayout->addWidget(L_Address);
    addressLayout->addStretch();
    // A dot label goes before every field but the first, giving field . field . field . field.
    for (int k = 0; k < 4; ++k) {
        if (k > 0)
            addressLayout->addWidget(new QLabel(QStringLiteral("."), addressPanel));
        E_IP[k] = new QLineEdit(QStringLiteral("0"), addressPanel);
        E_IP[k]->setObjectName(QStringLiteral("E_IP%1").arg(k + 1));
        E_IP[k]->setFixedWidth(44);
        E_IP[k]->setAlignment(Qt::AlignCenter);
        addressLayout->addWidget(E_IP[k]);
    }
    L_Address->setBuddy(E_IP[0]);
    new DotKeyChain(QList<QLineEdit *>(E_IP.begin(), E_IP.end()), this);
    Widgets::keepTextsWhole(addressPanel);

    QWidget *optionsPanel = panel(this, OptionsHeight);
    L_Options = new QLabel(optionsPanel);
    CB_Update_Options = new QComboBox(optionsPanel);
    CB_Update_Options->setObjectName(QStringLiteral("CB_Update_Options"));
    CB_Update_Options->setMinimumWidth(200);
    L_Options->setBuddy(CB_Update_Options);
    CB_Update_Option_Read_Back = new QCheckBox(optionsPanel);
    CB_Update_Option_Read_Back->setObjectName(QStringLiteral("CB_Update_Option_Read_Back"));
    auto *optionsLayout = new QGridLayout(optionsPanel);
    optionsLayout->setContentsMargins(12, 4, 12, 4);
    optionsLayout->addWidget(L_Options, 0, 0);
    optionsLayout->addWidget(CB_Update_Options, 0, 1);
    optionsLayout->addWidget(CB_Update_Option_Read_Back, 1, 1);

    QWidget *buttonPanel = panel(this, ButtonsHeight);
    Btn_Cancel = new QPushButton(buttonPanel);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Update = new QPushButton(buttonPanel);
    Btn_Update->setObjectName(QStringLiteral("Btn_Update"));
    // Neither button becomes the default on focus, so Enter typed in an address field neither
    // starts an update nor cancels.
    Btn_Update->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    // Cancel goes through the overridden reject, so it does nothing while a run is busy.
    connect(Btn_Cancel, &QPushButton::clicked, this, &UpdateDialog::reject);
    connect(Btn_Update, &QPushButton::clicked, this, &UpdateDialog::onUpdateClicked);
    Btn_Compare = new QPushButton(buttonPanel);
    Btn_Compare->setObjectName(QStringLiteral("Btn_Compare"));
    connect(Btn_Compare, &QPushButton::clicked, this, &UpdateDialog::onCompareClicked);
    L_Outcome = new QLabel(buttonPanel);
    L_Outcome->setObjectName(QStringLiteral("L_Outcome"));
    L_Outcome->setWordWrap(true);
    L_Outcome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // the buttons keep their width
    auto *buttonLayout = new QHBoxLayout(buttonPanel);
    buttonLayout->setContentsMargins(12, 4, 12, 6);
    buttonLayout->addWidget(L_Outcome, 1);
    buttonLayout->addWidget(Btn_Compare);
    buttonLayout->addWidget(Btn_Update);
    buttonLayout->addWidget(Btn_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titlePanel);
    layout->addWidget(addressPanel);
    layout->addWidget(optionsPanel);
    layout->addWidget(buttonPanel);

    setTabOrder(E_IP[3], CB_Update_Options);
    setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
    setTabOrder(CB_Update_Option_Read_Back, Btn_Update);
    setTabOrder(Btn_Update, Btn_Cancel);

    // 449 wide and 69 + 49 + 72 + 40 = 230 high.
    Look::fixSize(*this, ClientWidth, TitleHeight + AddressHeight + OptionsHeight + ButtonsHeight);
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::setEchoClient(std::unique_ptr<EchoClient> client)
{
    m_echo = std::move(client);
}

void UpdateDialog::setProgramStarter(std::unique_ptr<ProgramStarter> starter)
{
    m_starter = std::move(starter);
}

// Rebuilds the mode list from the language table and resets it to the first entry, which is why
// showEvent restores the stored mode only after calling this. The compare window is retranslated
// only once it has been made.
void UpdateDialog::retranslate()
{
    const AppContext &c = m_context;
    const auto hint = Widgets::setHint;
    setWindowTitle(c.text(TxtTitle));
    m_title->setDescription(c.text(TxtDescription));
    L_Address->setText(c.text(TxtAddress));
    for (int k = 0; k < 4; ++k)
        hint(E_IP[k], c.text(TxtIpHint1 + k));
    L_Options->setText(c.text(TxtOptions));
    CB_Update_Options->clear();
    for (int i = 0; i < ModeCount; ++i)
        CB_Update_Options->addItem(c.text(TxtModeFirst + i));
    CB_Update_Options->setCurrentIndex(0);
    hint(CB_Update_Options, c.text(TxtModeHint));
    CB_Update_Option_Read_Back->setText(c.text(TxtReadBack));
    hint(CB_Update_Option_Read_Back, c.text(TxtReadBackHint));
    Btn_Cancel->setText(c.text(TxtCancel));
    hint(Btn_Cancel, c.text(TxtCancelHint));
    Btn_Compare->setText(c.text(CompareText::DeviceCompare));
    hint(Btn_Compare, c.text(CompareText::DeviceCompareHint));
    if (m_compare)
        m_compare->retranslate();
    Btn_Update->setText(c.text(TxtUpdate));
    hint(Btn_Update, c.text(TxtUpdateHint));
}

// Each showing clears the last outcome, so a result from an earlier visit is never shown again.
void UpdateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    L_Outcome->clear();
    retranslate();
    m_title->L_SW_Code->setText(Device::SoftwareCode);
    const ProgramState &s = m_context.state;
    // An empty or unsplittable stored address leaves the fields with whatever text they had.
    if (!s.deviceAddress.isEmpty()) {
        const IpAddressParts parts = splitIpv4(s.deviceAddress);
        if (parts.ok) {
            for (int k = 0; k < 4; ++k)
                E_IP[k]->setText(parts.parts[k]);
        }
    }
    // An index outside the list leaves no entry chosen; jobInput then clamps it to the first mode.
    CB_Update_Options->setCurrentIndex(s.updateOption);
    CB_Update_Option_Read_Back->setChecked(s.readBack);
    E_IP[0]->setFocus();
    Look::centre(*this);
}

std::array<QString, 4> UpdateDialog::addressFields() const
{
    return {E_IP[0]->text(), E_IP[1]->text(), E_IP[2]->text(), E_IP[3]->text()};
}

QString UpdateDialog::updaterPath() const
{
    return m_context.state.updaterProgram();
}

QString UpdateDialog::jobPath() const
{
    return m_context.state.updateJobFile();
}

// A reply of 0 or fewer bytes counts as not answered.
void UpdateDialog::onPingReply(int bytes)
{
    pingResult = bytes > 0 ? PingAnswered : PingNotAnswered;
}

// pingResult is reset first so a reply from an earlier ping cannot count for this one. The clock
// gives the elapsed milliseconds and the event pump keeps the window painted while waiting under
// m_timing. Callers read pingResult afterwards: PingNotAnswered means the device stayed silent,
// anything else means the address could not be used.
bool UpdateDialog::sendPing()
{
    pingResult = PingNone;
    QElapsedTimer clock;
    clock.start();
    const PingOutcome outcome = ::sendPing(
        *m_echo, jobAddress(addressFields()), [&clock] { return clock.elapsed(); },
        [] { QApplication::processEvents(); }, m_timing, [this](int bytes) { onPingReply(bytes); });
    return outcome.ok;
}

UpdateJobInput UpdateDialog::jobInput() const
{
    const ProgramState &s = m_context.state;
    UpdateJobInput job;
    job.addressFields = addressFields();
    // An index of -1 from an empty list becomes mode 0, and nothing above mode 2 reaches the job.
    job.mode = UpdateMode(qBound(0, CB_Update_Options->currentIndex(), ModeCount - 1));
    job.readBack = CB_Update_Option_Read_Back->isChecked();
    job.masterPath = s.masterFolder;
    job.projectPath = s.configurationPath;
    return job;
}

std::optional<QString> UpdateDialog::writeUpdateJob()
{
    return saveUpdateJob(jobPath(), jobInput());
}

void UpdateDialog::onUpdateClicked()
{
    // The check lets events through and the updater runs while the window
    // stays up: a second press must not start another run before this one has ended.
    if (m_busy)
        return;
    m_busy = true;
    if (!prepareUpdate()) {
        m_busy = false;
        return;
    }
    // The updater may end after the dialog is gone; the guarded pointer makes the callback do
    // nothing then.
    QPointer<UpdateDialog> self(this);
    // Set on every run, so the note follows the language in use at the press.
    m_starter->runningText = m_context.text(TxtUpdaterRunning);
    // The updater is started with no arguments; the job file prepareUpdate just wrote is the only
    // input prepared for it here.
    m_starter->startProgram(updaterPath(), {}, ProgramStarter::WaitLimitMs, this,
                            [self](const ProgramStarter::Outcome &run) {
                                if (!self)
                                    return;
                                self->showOutcome(run);
                                // Busy ends only here, after the outcome is shown, whether the
                                // updater ended, outlived the 150 s limit or never started.
                                self->m_busy = false;
                            });
}

CompareWindow *UpdateDialog::compareWindow()
{
    // madeOnce fills m_compare on the first call; later calls reuse the same window.
    return CompareWindow::madeOnce(m_compare, m_context, &openRow, this);
}

void UpdateDialog::onCompareClicked()
{
    if (m_busy)
        return;
    L_Outcome->clear();
    // An address the fields cannot form is refused before any ping, unlike prepareUpdate, which
    // lets the ping report it.
    const std::optional<quint32> address = ipv4Address(jobAddress(addressFields()));
    if (!address) {
        Modal::showError(this, m_context.text(TxtCheckAddress));
        return;
    }
    if (const QString why = deviceAddressRefusal(QHostAddress(*address), m_context.lang); !why.isEmpty()) {
        Modal::showError(this, why);
        return;
    }
    // Set before the ping because sendPing processes events, and a second press must not start
    // another check meanwhile.
    m_busy = true;
    if (!sendPing()) {
        m_busy = false;
        if (pingResult == PingNotAnswered)
            Modal::showWarning(this, m_context.text(TxtDeviceNotFound));
        else
            Modal::showError(this, m_context.text(TxtCheckAddress));
        return;
    }

    // The verify of cfxtool for this one device, in a thread of its own while the window stays live.
    DeviceEntry device;
    // The device is addressed on devicePort, so tests can point the verify at a simulator.
    device.endpoint.address = QHostAddress(*address);
    device.endpoint.port = devicePort;
    device.configuration = m_context.state.configurationPath;
    device.configurationPath = m_context.state.configurationPath;
    FleetOptions options;
    options.verify = true;
    // The device has just answered the ping, so the verify does only the reading.
    options.ping = false;
    FleetReport report;
    L_Outcome->setText(m_context.text(CompareText::Reading));
    QEventLoop loop;
    // The lambda writes report and reads device by reference; both stay alive because wait below
    // returns only after the thread has ended.
    QThread *worker = QThread::create([&] { report = FleetUpdate({device}, options).run(); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The loop keeps painting and timers going until the worker finishes, while keystrokes and
    // clicks are left out of it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    L_Outcome->clear();
    m_busy = false;

    // One device went in, so its result is the first one in the report.
    const DeviceResult &r = report.results.first();
    switch (r.outcome) {
    case DeviceOutcome::Same:
    case DeviceOutcome::Differs:
        // Same always opens the window, with the same-on-device text when nothing is listed;
        // Differs with no listed changes means the differences could not be read, so the device's
        // message is shown instead.
        if (r.outcome == DeviceOutcome::Same || !r.changes.isEmpty()) {
            // The window's heading reads configuration path → device endpoint, with the path in
            // native separators.
            compareWindow()->setChanges(QStringLiteral("%1  \u2192  %2").arg(QDir::toNativeSeparators(device.configurationPath), device.endpoint.text()),
                                        r.changes, CompareText::SameOnDevice);
            Modal::exec(*compareWindow());
            return;
        }
        Modal::showError(this, m_context.text(CompareText::Undecodable) + u'\n' + r.message);
        return;
    case DeviceOutcome::NoAnswer:
    case DeviceOutcome::Unreachable:
        Modal::showError(this, m_context.text(CompareText::NoAnswer));
        return;
    case DeviceOutcome::Refused:
        Modal::showError(this, m_context.text(CompareText::Refused) + u'\n' + r.message);
        return;
    default:
        Modal::showError(this, m_context.text(CompareText::Unreadable) + u'\n' + r.message);
        return;
    }
}

// The order matters: missing files first, then the address rule, then the ping, and only after the
// device answered are the choices stored in the program state. A failure at the job write leaves
// the state already updated.
bool UpdateDialog::prepareUpdate()
{
    L_Outcome->clear();
    if (const auto missing = missingUpdateFile(jobInput())) {
        // Named before the device is asked anything: the updater would only stop on it.
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(*missing),
                                                            m_context.text(TxtFileMissing)));
        return false;
    }

    // An address that names no single device is refused with its reason before any echo request.
    if (const auto address = ipv4Address(jobAddress(addressFields()))) {
        // Only an address that parsed is checked here; one that did not fails the ping with
        // PingNone and gets the check-address error.
        if (const QString why = deviceAddressRefusal(QHostAddress(*address), m_context.lang); !why.isEmpty()) {
            Modal::showError(this, why);
            return false;
        }
    }

    if (!sendPing()) {
        if (pingResult == PingNotAnswered)
            Modal::showWarning(this, m_context.text(TxtDeviceNotFound));
        else
            Modal::showError(this, m_context.text(TxtCheckAddress));
        return false;
    }

    ProgramState &s = m_context.state;
    // Stored in the same form the job uses, so the next showing can split it back into the four
    // fields.
    s.deviceAddress = jobAddress(addressFields());
    s.updateOption = CB_Update_Options->currentIndex();
    s.readBack = CB_Update_Option_Read_Back->isChecked();

    if (const auto error = writeUpdateJob()) {
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(jobPath()), *error));
        return false;
    }
    return true;
}

void UpdateDialog::showOutcome(const ProgramStarter::Outcome &run)
{
    // The outcome line is left as prepareUpdate cleared it; only the dialog tells the user the
    // updater never ran.
    if (run.kind == ProgramStarter::Outcome::NotStarted) {
        // Staying silent here would look like a finished update.
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(updaterPath()), run.error));
        return;
    }
    QString text;
    bool done = false;
    if (run.kind == ProgramStarter::Outcome::StillRunning) {
        text = m_context.text(TxtUpdaterStillRunning);
    } else if (run.crashed) {
        text = m_context.text(TxtUpdaterCrashed);
    } else {
        // Green only for a normal end with code 0; still running, crashed and every other code are
        // red. Exit code 2, for example, picks TxtUpdaterDeviceFailed with "%d" replaced by 2.
        done = run.exitCode == 0;
        text = QString(m_context.text(exitCodeText(run.exitCode))).replace(QStringLiteral("%d"), QString::number(run.exitCode));
    }
    QPalette palette = L_Outcome->palette();
    palette.setColor(QPalette::WindowText, done ? QColor(0, 100, 0) : QColor(176, 0, 0));
    L_Outcome->setPalette(palette);
    L_Outcome->setText(text);
}

// Escape and Cancel both land here, so neither closes the window while a run is busy.
void UpdateDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// The title bar's close is refused the same way while busy.
void UpdateDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
