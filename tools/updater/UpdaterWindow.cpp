/*
 * A window that runs one update job and turns its outcome into an exit code. run() reads the job,
 * shows its operations, checks the device address and starts the engine. From then on, the
 * engine's signals drive the window: each operation's start selects its row, progress fills the
 * bar in kilobytes, and finished leads to succeed() or failWith(). These two set m_exitCode, which
 * starts as Cancelled, colour the status, print one line, enable Close and may close the window
 * after a delay. closeEvent keeps Cancelled when the engine is still running.
 */
#include "UpdaterWindow.h"

#include "language/LanguageTable.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// How long, in milliseconds, a finished window stays up before closing itself.
constexpr int CloseDelayMs = 3000;

} // namespace

UpdaterWindow::UpdaterWindow(QString jobPath, bool closeAfterFailure, QWidget *parent)
    : QWidget(parent)
    , m_jobPath(std::move(jobPath))
    , m_closeAfterFailure(closeAfterFailure)
{
    setObjectName(QStringLiteral("UpdaterWindow"));
    setWindowTitle(QStringLiteral("Ethernet Update"));

    auto *deviceCaption = new QLabel(QStringLiteral("Device address:"), this);
    m_device = new QLabel(this);
    m_device->setObjectName(QStringLiteral("DeviceAddress"));
    m_device->setTextInteractionFlags(Qt::TextSelectableByMouse);
    deviceCaption->setBuddy(m_device);

    auto *operationsCaption = new QLabel(QStringLiteral("Operations:"), this);
    m_operations = new QTreeWidget(this);
    m_operations->setObjectName(QStringLiteral("Operations"));
    m_operations->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Start address"), QStringLiteral("Size (bytes)")});
    m_operations->setRootIsDecorated(false);
    m_operations->header()->setStretchLastSection(false);
    m_operations->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    operationsCaption->setBuddy(m_operations);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    // A range of 0..1 with value 0 shows an empty bar. A 0..0 range would show Qt's busy indicator
    // before any progress arrives.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("Close"));
    // Close stays disabled until succeed() or failWith() runs. The window's own close button still
    // reaches closeEvent.
    m_close->setEnabled(false);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(deviceCaption);
    layout->addWidget(m_device);
    layout->addWidget(operationsCaption);
    layout->addWidget(m_operations, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    resize(560, 300);

    // The engine's index starts at 0, so the rows line up with showJob's order and the text shows
    // index + 1. For example, index 0 of 2 rows reads "Operation 1 of 2...".
    connect(&m_engine, &UpdaterEngine::operationStarted, this, [this](int index) {
        if (QTreeWidgetItem *item = m_operations->topLevelItem(index))
            m_operations->setCurrentItem(item);
        m_status->setText(QStringLiteral("Operation %1 of %2...").arg(index + 1).arg(m_operations->topLevelItemCount()));
    });
    // Both values are rounded up to kilobytes. For example, total 1 500 000 and done 1 give range
    // 0..1465 and value 1. The qMax keeps a zero total at 0..1, avoiding the busy indicator.
    connect(&m_engine, &UpdaterEngine::progress, this, [this](qint64 done, qint64 total) {
        // Kept in kilobytes so that the bar's int range holds any image.
        m_progress->setRange(0, int(qMax<qint64>(1, (total + 1023) / 1024)));
        m_progress->setValue(int((done + 1023) / 1024));
    });
    connect(&m_engine, &UpdaterEngine::finished, this, [this](bool ok) {
        if (ok)
            succeed();
        else
            failWith(DeviceError, m_engine.errorString());
    });
}

// Each failure before the engine starts is a JobError, so exit code 1 means the job, not the
// device, was at fault.
void UpdaterWindow::run()
{
    m_status->setText(QStringLiteral("Reading %1...").arg(QDir::toNativeSeparators(m_jobPath)));
    const UpdaterJobRead read = readUpdaterJob(m_jobPath);
    // Shown before the check, so whatever could be read is visible next to the error.
    showJob(read.job);
    if (!read.ok()) {
        failWith(JobError, read.error);
        return;
    }
    const auto address = deviceAddress(read.job.deviceAddressText);
    if (!address) {
        failWith(JobError, QStringLiteral("\"%1\" is not a device address.").arg(read.job.deviceAddressText));
        return;
    }
    // A freshly reset table supplies the wording of the refusal. An empty refusal means the
    // address is accepted.
    LanguageTable texts;
    texts.reset();
    if (const QString why = deviceAddressRefusal(*address, texts); !why.isEmpty()) {
        failWith(JobError, why + u'.');
        return;
    }
    m_status->setText(QStringLiteral("Connecting to %1:%2...").arg(address->toString()).arg(read.job.bootPort));
    // From here the outcome arrives only through the engine's finished signal.
    m_engine.start(read.job, *address, read.job.bootPort);
}

// Clears the list first, so calling it again replaces the rows rather than adding to them. An
// empty address text shows as "-".
void UpdaterWindow::showJob(const UpdaterJob &job)
{
    m_device->setText(job.deviceAddressText.isEmpty() ? QStringLiteral("-") : job.deviceAddressText);
    m_operations->clear();
    for (const UpdaterOperation &op : job.operations) {
        auto *item = new QTreeWidgetItem(m_operations, {QDir::toNativeSeparators(op.resolvedPath), UpdateProtocol::addressText(op.startAddress), QString::number(op.data.size())});
        // The path column stretches and may be cut, so the tooltip carries the full path.
        item->setToolTip(0, item->text(0));
    }
    m_operations->resizeColumnToContents(1);
    m_operations->resizeColumnToContents(2);
}

// The bar is forced to its maximum even if the last progress fell short. A success always closes
// after CloseDelayMs.
void UpdaterWindow::succeed()
{
    m_exitCode = Success;
    m_progress->setValue(m_progress->maximum());
    m_status->setText(QStringLiteral("Update done. This window closes in a few seconds."));
    std::fprintf(stdout, "Update done.\n");
    std::fflush(stdout);
    m_close->setEnabled(true);
    closeSoon();
}

// The message goes both to the red status line and to stderr as "Update failed: ...". Without
// m_closeAfterFailure, the window waits for the user.
void UpdaterWindow::failWith(ExitCode code, const QString &text)
{
    m_exitCode = code;
    m_status->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_status->setText(text);
    std::fprintf(stderr, "Update failed: %s\n", qPrintable(text));
    std::fflush(stderr);
    m_close->setEnabled(true);
    if (m_closeAfterFailure)
        closeSoon();
}

void UpdaterWindow::closeSoon()
{
    // With this as the context, the timer does nothing if the window is destroyed first.
    QTimer::singleShot(CloseDelayMs, this, &QWidget::close);
}

// Closing while the engine still runs sets Cancelled and cuts the engine's signals to this window,
// so a later finished cannot overwrite the code. Closing before any outcome also leaves Cancelled,
// the initial value.
void UpdaterWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the user under a running update: stop, and say so in the exit code.
    if (m_engine.isRunning()) {
        m_engine.disconnect(this);
        m_exitCode = Cancelled;
    }
    event->accept();
}
