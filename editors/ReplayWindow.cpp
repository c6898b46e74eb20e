/*
 * Replays a CAN log through the open configuration on a worker thread, then shows the outcome.
 * start copies the chosen paths, byte order and a copy of the language table into a shared Job and
 * runs it on a QThread. A 100 ms timer reads the job's atomic byte counts to move the progress
 * bar, and Cancel sets the job's atomic flag, which the replay's progress callback checks. When
 * the thread finishes, jobEnded either keeps a message (cancelled or failed) or keeps the job as
 * the result, gives the plot pointers into its timeline and setup, and fills the lists. The plot,
 * the cursor list and the exports all read that kept job.
 */
#include "editors/ReplayWindow.h"

#include "common/FileAccess.h"
#include "editors/ReplayPlot.h"
#include "model/CanFrames.h"
#include "model/ConfigurationAccess.h"
#include "ui/Modal.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Keys looked up in the language table; only the values matter, so the order of the entries is
// free.
enum Text {
    TxtTitle = 3400,
    TxtLog = 3405,
    TxtChooseLog = 3406,
    TxtDatabase = 3407,
    TxtChooseDatabase = 3408,
    TxtNoDatabase = 3409,
    TxtOrder = 3410,
    TxtOrders = 3411,
    TxtReplay = 3412,
    TxtCancel = 3413,
    TxtVariables = 3414,
    TxtValuesAt = 3415,
    TxtValueColumns = 3416,
    TxtNotTaken = 3417,
    TxtNotTakenColumns = 3418,
    TxtDisagreements = 3419,
    TxtDisagreementColumns = 3420,
    TxtSummary = 3421,
    TxtExportPng = 3422,
    TxtExportSvg = 3423,
    TxtExportCsv = 3424,
    TxtClose = 3425,
    TxtLogFilter = 3426,
    TxtDatabaseFilter = 3427,
    TxtCannotRead = 3428,
    TxtCannotReplay = 3429,
    TxtNotWritten = 3430,
    TxtCancelled = 3431,
    TxtCannotWrite = 3432,
    TxtPlotHint = 3434,
    TxtPngFilter = 3435,
    TxtSvgFilter = 3436,
    TxtCsvFilter = 3437,
    TxtTickHint = 3438,
    TxtReading = 3439,
    TxtTimelineTooLarge = 3440,
    TxtOwnFile = 3702,
    TxtDescription = 3404,
};

// The values index the Suffixes, Titles and Filters arrays in exportAs, so their order must match
// those arrays.
enum ExportKind { Png, Svg, Csv };

// Both exported pictures use this fixed size, so an export does not depend on how large the widget
// is on screen.
constexpr QSize PictureSize(1200, 700);

// The header texts arrive as one translated string split at '|': "Name|Value" gives two columns.
void setColumns(QTreeWidget *tree, const QString &items)
{
    tree->setHeaderLabels(items.split(QLatin1Char('|')));
}

} // namespace

// One replay, run on its own thread; the window reads it once the thread ends.
struct ReplayWindow::Job
{
    QString folder;
    QString log;
    QString database;
    Replay::ByteOrder order = Replay::ByteOrder::Little;
    LanguageTable texts; // a copy: the thread never reads the window's

    // Written by the worker from the progress callback and read by the UI's poll timer, hence
    // atomic.
    std::atomic<qint64> bytes{0};
    std::atomic<qint64> total{0}; // the log's size, once it is open
    // Set by the UI thread; the progress callback returns its negation, so the replay stops at its
    // next progress report.
    std::atomic<bool> cancel{false};

    // Stays empty when no database was chosen; the replayer gets a pointer into it, and both live
    // in the same Job.
    std::optional<Dbc::Database> dbc;
    // The replayer and timeline are made only after the setup, the database and the log have all
    // been read without error.
    std::unique_ptr<Replay::Replayer> replayer;
    std::unique_ptr<Replay::Timeline> timeline;
    // The replay's outcome; jobEnded reads its cancelled flag and showResult its summary.
    Replay::ReplayRun run;
    QString error;

    // Runs on the worker thread: read the setup from the configuration folder, then the database
    // if one was chosen, open the log, then replay. Each failure stores a translated message in
    // error and returns before the later members are set.
    void operator()()
    {
        const Replay::SetupRead setup = Replay::readSetup(folder);
        if (!setup.setup) {
            error = texts.text(TxtCannotReplay).arg(setup.error);
            return;
        }
        if (!database.isEmpty()) {
            Dbc::ReadResult read = Dbc::readDatabaseFile(database);
            if (!read.ok()) {
                error = texts.text(TxtCannotRead).arg(QDir::toNativeSeparators(database), Dbc::errorText(read, texts));
                return;
            }
            dbc = std::move(read.database);
        }
        QFile file;
        if (const std::optional<QString> problem = Replay::openLog(log, file)) {
            error = texts.text(TxtCannotRead).arg(QDir::toNativeSeparators(log), *problem);
            return;
        }
        // Stored before the replay starts so the poll timer can compute a fraction; while it is
        // still 0 the timer leaves the bar alone and never divides by zero.
        total = file.size();
        // The replayer gets the database only when one was read, otherwise a null pointer.
        replayer = std::make_unique<Replay::Replayer>(*setup.setup, order, dbc ? &*dbc : nullptr);
        timeline = std::make_unique<Replay::Timeline>(replayer->setup());
        // Each change the replayer reports is recorded together with the replayer's current array,
        // so the timeline keeps the value as it stood at that time; timeline and replayer are both
        // set before the replay calls this.
        replayer->setChangeSink([this](qint64 time, int variable) { timeline->record(time, variable, replayer->array()); });
        Replay::CanLogReader reader(&file);
        // The callback publishes the bytes read so far and returns false once cancel is set, which
        // ends replayLog early.
        run = Replay::replayLog(reader, *replayer, texts, [this](qint64 read) {
            bytes = read;
            return !cancel.load();
        });
        // A read error in the middle of the log makes the whole run a failure for jobEnded, unless
        // it was cancelled.
        if (run.error)
            error = texts.text(TxtCannotRead).arg(QDir::toNativeSeparators(log), *run.error);
    }
};

// Draws a framed white panel, a step line in variable 0's colour and a dashed cursor in variable
// 1's colour; all positions are fractions of size. The pen widths have floors: at size 16 they are
// max(1.5, 1) = 1.5 and max(1.0, 0.67) = 1.0.
QIcon replayIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.08, s * 0.12, s * 0.84, s * 0.76));
    // Neighbouring points share an x or a y, so the line rises and falls in steps like the plot's.
    const QPointF steps[] = {{0.14, 0.70}, {0.32, 0.70}, {0.32, 0.38}, {0.55, 0.38}, {0.55, 0.58}, {0.72, 0.58}, {0.72, 0.24}, {0.86, 0.24}};
    QPolygonF line;
    for (const QPointF &point : steps)
        line << QPointF(point.x() * s, point.y() * s);
    p.setPen(QPen(ReplayPlot::colourOf(0), std::max(1.5, s / 16)));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
    p.setPen(QPen(ReplayPlot::colourOf(1), std::max(1.0, s / 24), Qt::DashLine));
    p.drawLine(QPointF(s * 0.62, s * 0.16), QPointF(s * 0.62, s * 0.84));
    return QIcon(pixmap);
}

// Builds the widgets with empty texts, connects them, lays them out and ends with retranslate,
// which fills in every text.
ReplayWindow::ReplayWindow(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("FReplay"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(false);

    // Auto-default is off so that Enter triggers only Btn_Replay, the one default button.
    auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    m_title = new TitleArea(this);
    L_Log = new QLabel(this);
    LE_Log = new QLineEdit(this);
    LE_Log->setObjectName(QStringLiteral("LE_Log"));
    LE_Log->setReadOnly(true);
    L_Log->setBuddy(LE_Log);
    Btn_Log = button("Btn_Log");
    L_Dbc = new QLabel(this);
    LE_Dbc = new QLineEdit(this);
    LE_Dbc->setObjectName(QStringLiteral("LE_Dbc"));
    LE_Dbc->setReadOnly(true);
    // The clear button empties the field, and start then passes an empty path, which the job
    // treats as no database.
    LE_Dbc->setClearButtonEnabled(true);
    L_Dbc->setBuddy(LE_Dbc);
    Btn_Dbc = button("Btn_Dbc");
    L_Order = new QLabel(this);
    CB_Order = new QComboBox(this);
    CB_Order->setObjectName(QStringLiteral("CB_Order"));
    L_Order->setBuddy(CB_Order);
    Btn_Replay = button("Btn_Replay");
    Btn_Replay->setDefault(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PB_Replay"));
    // A range of 0 to 1000 lets the poll timer show tenths of a percent.
    m_progress->setRange(0, 1000);
    Btn_Cancel = button("Btn_Cancel");
    L_Summary = new QLabel(this);
    L_Summary->setObjectName(QStringLiteral("L_Summary"));
    L_Summary->setWordWrap(true);
    L_Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    L_Variables = new QLabel(this);
    m_variables = new QListWidget(this);
    m_variables->setObjectName(QStringLiteral("LB_Variables"));
    L_Variables->setBuddy(m_variables);
    m_plot = new ReplayPlot(this);
    // The plot reads the context's table itself; only the worker needs a copy.
    m_plot->setTexts(&m_context.lang);
    L_Cursor = new QLabel(this);
    m_cursorValues = new QTreeWidget(this);
    m_cursorValues->setObjectName(QStringLiteral("TV_CursorValues"));
    m_cursorValues->setRootIsDecorated(false);
    L_Cursor->setBuddy(m_cursorValues);
    m_tabs = new QTabWidget(this);
    m_notTaken = new QTreeWidget(this);
    m_notTaken->setObjectName(QStringLiteral("TV_NotTaken"));
    m_notTaken->setRootIsDecorated(false);
    m_disagreementList = new QTreeWidget(this);
    m_disagreementList->setObjectName(QStringLiteral("TV_Disagreements"));
    m_disagreementList->setRootIsDecorated(false);
    // Tab 0 holds the not-taken frames and tab 1 the disagreements; retranslate sets the tab texts
    // by these indices.
    m_tabs->addTab(m_notTaken, QString());
    m_tabs->addTab(m_disagreementList, QString());

    Btn_Png = button("Btn_Png");
    Btn_Svg = button("Btn_Svg");
    Btn_Csv = button("Btn_Csv");
    Btn_Close = button("Btn_Close");

    connect(Btn_Log, &QPushButton::clicked, this, &ReplayWindow::chooseLog);
    connect(Btn_Dbc, &QPushButton::clicked, this, &ReplayWindow::chooseDatabase);
    connect(Btn_Replay, &QPushButton::clicked, this, &ReplayWindow::start);
    connect(Btn_Cancel, &QPushButton::clicked, this, &ReplayWindow::cancel);
    connect(Btn_Png, &QPushButton::clicked, this, [this] { exportAs(Png); });
    connect(Btn_Svg, &QPushButton::clicked, this, [this] { exportAs(Svg); });
    connect(Btn_Csv, &QPushButton::clicked, this, [this] { exportAs(Csv); });
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_plot, &ReplayPlot::cursorMoved, this, &ReplayWindow::showCursorValues);
    // Rebuilds the shown list from every row; row k is variable k because jobEnded adds one row
    // per variable in order. jobEnded blocks signals while it fills the list, so this does not run
    // once per row.
    connect(m_variables, &QListWidget::itemChanged, this, [this] {
        QList<int> shown;
        for (int k = 0; k < m_variables->count(); ++k) {
            if (m_variables->item(k)->checkState() == Qt::Checked)
                shown.append(k);
        }
        m_plot->setShown(shown);
    });

    auto *choices = new QGridLayout;
    choices->addWidget(L_Log, 0, 0);
    choices->addWidget(LE_Log, 0, 1);
    choices->addWidget(Btn_Log, 0, 2);
    choices->addWidget(L_Dbc, 1, 0);
    choices->addWidget(LE_Dbc, 1, 1);
    choices->addWidget(Btn_Dbc, 1, 2);
    auto *order = new QHBoxLayout;
    order->addWidget(CB_Order);
    order->addStretch(1);
    choices->addWidget(L_Order, 2, 0);
    choices->addLayout(order, 2, 1);
    choices->addWidget(Btn_Replay, 2, 2);
    choices->setColumnStretch(1, 1);
    auto *progress = new QHBoxLayout;
    progress->addWidget(m_progress, 1);
    progress->addWidget(Btn_Cancel);

    auto *left = new QWidget(this);
    auto *leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->addWidget(L_Variables);
    leftBox->addWidget(m_variables, 1);
    auto *right = new QWidget(this);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addWidget(L_Cursor);
    rightBox->addWidget(m_cursorValues, 1);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(m_plot);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // Initial widths for the variables, the plot and the cursor values; the plot gets any extra
    // width from the stretch factor.
    splitter->setSizes({180, 640, 220});
    auto *vertical = new QSplitter(Qt::Vertical, this);
    vertical->addWidget(splitter);
    vertical->addWidget(m_tabs);
    vertical->setStretchFactor(0, 1);
    vertical->setSizes({480, 140});

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 6, 8, 8);
    box->addWidget(m_title);
    box->addLayout(choices);
    box->addLayout(progress);
    box->addWidget(L_Summary);
    box->addWidget(vertical, 1);
    box->addLayout(Widgets::buttonStrip({Btn_Png, Btn_Svg, Btn_Csv, Btn_Close}));

    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    // Progress in thousandths: 250 bytes of 1000 gives 250. The product is taken in 64 bits, and
    // min caps the value at 1000 should bytes ever exceed total.
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (const qint64 total = m_job ? m_job->total.load() : 0; total > 0)
            m_progress->setValue(int(std::min<qint64>(1000, 1000 * m_job->bytes.load() / total)));
    });

    // There is no result yet, so this leaves the export buttons disabled.
    setIdle(true);
    resize(1100, 760);
    retranslate();
}

// Cancels and waits so the worker never outlives the window.
ReplayWindow::~ReplayWindow()
{
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ReplayWindow::retranslate()
{
    const AppContext &c = m_context;
    setWindowTitle(c.text(TxtTitle));
    m_title->setDescription(c.text(TxtDescription));
    L_Log->setText(c.text(TxtLog));
    Btn_Log->setText(c.text(TxtChooseLog));
    L_Dbc->setText(c.text(TxtDatabase));
    LE_Dbc->setPlaceholderText(c.text(TxtNoDatabase));
    Btn_Dbc->setText(c.text(TxtChooseDatabase));
    L_Order->setText(c.text(TxtOrder));
    // currentIndex is -1 while the combo is still empty, so the first call keeps index 0.
    const int order = std::max(CB_Order->currentIndex(), 0);
    CB_Order->clear();
    // Only the first two translated names are used; if fewer come, English names fill the gaps, so
    // index 1 is the big-endian entry that start reads.
    CB_Order->addItems(c.text(TxtOrders).split(QLatin1Char('|')).mid(0, 2));
    while (CB_Order->count() < 2)
        CB_Order->addItem(CB_Order->count() == 0 ? QStringLiteral("Little-endian") : QStringLiteral("Big-endian"));
    CB_Order->setCurrentIndex(order);
    Btn_Replay->setText(c.text(TxtReplay));
    Btn_Cancel->setText(c.text(TxtCancel));
    L_Variables->setText(c.text(TxtVariables));
    m_variables->setToolTip(c.text(TxtTickHint));
    m_plot->setToolTip(c.text(TxtPlotHint));
    m_plot->setAccessibleName(c.text(TxtTitle));
    setColumns(m_cursorValues, c.text(TxtValueColumns));
    setColumns(m_notTaken, c.text(TxtNotTakenColumns));
    setColumns(m_disagreementList, c.text(TxtDisagreementColumns));
    m_tabs->setTabText(0, c.text(TxtNotTaken));
    m_tabs->setTabText(1, c.text(TxtDisagreements));
    Btn_Png->setText(c.text(TxtExportPng));
    Btn_Svg->setText(c.text(TxtExportSvg));
    Btn_Csv->setText(c.text(TxtExportCsv));
    Btn_Close->setText(c.text(TxtClose));
    m_title->L_SW_Code->setText(c.state.hasOpenConfiguration() ? c.state.configurationName : QString());
    // The summary shows, in order of preference, the last result, the last message, or just the
    // cursor heading.
    if (m_result)
        showResult();
    else if (!m_message.isEmpty())
        L_Summary->setText(m_message);
    else
        showCursorValues(m_plot->cursorTime());
}

void ReplayWindow::setLog(const QString &path)
{
    LE_Log->setText(QDir::toNativeSeparators(path));
}

void ReplayWindow::setDatabase(const QString &path)
{
    LE_Dbc->setText(QDir::toNativeSeparators(path));
}

void ReplayWindow::chooseLog()
{
    // The dialog opens at the current log, or in the configuration folder while no log is chosen.
    const QString start = LE_Log->text().isEmpty() ? m_context.state.configurationPath : LE_Log->text();
    const QString path = QFileDialog::getOpenFileName(this, m_context.text(TxtChooseLog), start, m_context.text(TxtLogFilter));
    if (!path.isEmpty())
        setLog(path);
}

void ReplayWindow::chooseDatabase()
{
    const QString start = LE_Dbc->text().isEmpty() ? m_context.state.configurationPath : LE_Dbc->text();
    const QString path =
        QFileDialog::getOpenFileName(this, m_context.text(TxtChooseDatabase), start, m_context.text(TxtDatabaseFilter));
    if (!path.isEmpty())
        setDatabase(path);
}

// While a run is going, the progress bar and Cancel appear and the inputs are disabled, so the
// job's inputs cannot change mid-run. The export buttons work only when idle and a result exists.
void ReplayWindow::setIdle(bool idle)
{
    m_progress->setVisible(!idle);
    Btn_Cancel->setVisible(!idle);
    for (QWidget *w : {static_cast<QWidget *>(Btn_Log), static_cast<QWidget *>(Btn_Dbc), static_cast<QWidget *>(Btn_Replay),
                       static_cast<QWidget *>(CB_Order), static_cast<QWidget *>(LE_Dbc)})
        w->setEnabled(idle);
    const bool results = idle && m_result;
    for (QPushButton *b : {Btn_Png, Btn_Svg, Btn_Csv})
        b->setEnabled(results);
}

void ReplayWindow::start()
{
    // Does nothing while a run is going or with no configuration open; an empty log field opens
    // the chooser first, and the call ends if the field stays empty.
    if (m_thread || !m_context.state.hasOpenConfiguration())
        return;
    if (LE_Log->text().isEmpty()) {
        chooseLog();
        if (LE_Log->text().isEmpty())
            return;
    }
    // The job is shared between m_job and the thread's lambda, so it stays alive for as long as
    // the worker runs.
    auto job = std::make_shared<Job>();
    job->folder = m_context.state.configurationPath;
    job->log = QDir::fromNativeSeparators(LE_Log->text());
    job->database = QDir::fromNativeSeparators(LE_Dbc->text());
    // Index 1 means big-endian; any other index means little-endian.
    job->order = CB_Order->currentIndex() == 1 ? Replay::ByteOrder::Big : Replay::ByteOrder::Little;
    job->texts = m_context.lang;
    m_job = job;
    // Cleared so that a later retranslate does not show a stale message from an earlier run.
    m_message.clear();
    m_progress->setValue(0);
    L_Summary->setText(m_context.text(TxtReading).arg(QDir::toNativeSeparators(job->log)));
    m_thread = QThread::create([job] { (*job)(); });
    // The window lives on the UI thread, so jobEnded runs there even though the thread emits
    // finished from its own thread.
    connect(m_thread, &QThread::finished, this, &ReplayWindow::jobEnded);
    setIdle(false);
    m_poll->start();
    m_thread->start();
}

// Only raises the flag; the worker stops at its next progress report and jobEnded handles the
// rest. With no job it does nothing.
void ReplayWindow::cancel()
{
    if (m_job)
        m_job->cancel = true;
}

// Waits so the worker has fully returned before its job is read, and deletes the thread later
// because this runs from its own signal. Moving m_job out leaves running() false.
void ReplayWindow::jobEnded()
{
    m_poll->stop();
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    std::shared_ptr<Job> job = std::move(m_job);
    // A cancelled run counts as cancelled even if an error was also stored. In both failure cases
    // m_result keeps the previous good replay, which the plot still shows.
    if (job->run.cancelled) {
        m_message = m_context.text(TxtCancelled);
        L_Summary->setText(m_message);
    } else if (!job->error.isEmpty()) {
        m_message = job->error;
        L_Summary->setText(m_message);
        Modal::showError(this, job->error);
    } else {
        // The plot keeps raw pointers into this job's timeline and replayer, which stay valid
        // while m_result holds the job.
        m_result = std::move(job);
        const Replay::Replayer &r = *m_result->replayer;
        m_plot->setReplay(m_result->timeline.get(), &r.setup(), m_result->order, r.lastTime(), r.disagreements());
        // The first few variables with numbers to plot are ticked to begin with.
        m_variables->blockSignals(true);
        m_variables->clear();
        QList<int> shown;
        for (int v = 0; v < r.setup().variables.size(); ++v) {
            const Replay::Variable &var = r.setup().variables[v];
            // Unnamed variables are numbered from 1: variable 0 shows as "#1".
            auto *item = new QListWidgetItem(var.name.isEmpty() ? QStringLiteral("#%1").arg(v + 1) : var.name, m_variables);
            QPixmap swatch(12, 12);
            swatch.fill(ReplayPlot::colourOf(v));
            item->setIcon(QIcon(swatch));
            item->setToolTip(QString::fromLatin1(var.type->name));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Ticked only if not text, with fewer than three ticked so far, and with at least one
            // change. With variables text, number with changes, number without, and three numbers
            // with changes, variables 1, 4 and 5 are ticked.
            const bool plotted = var.type->kind != OpcUa::ValueKind::Text && shown.size() < 3 && !m_result->timeline->changesOf(v).empty();
            item->setCheckState(plotted ? Qt::Checked : Qt::Unchecked);
            if (plotted)
                shown.append(v);
        }
        m_variables->blockSignals(false);
        // itemChanged was blocked, so the plot gets the ticked list here directly.
        m_plot->setShown(shown);
        showResult();
        // The cursor starts at the log's last time.
        m_plot->setCursorTime(r.lastTime());
    }
    setIdle(true);
    // Emitted after every run, whether it ended whole, failed or was cancelled.
    emit finished();
}

// Needs m_result. The summary's arguments fill its placeholders in this order: frames, taken, not
// taken (the sum of all counts), short frames, timeouts, skipped lines.
void ReplayWindow::showResult()
{
    const Replay::Summary &s = m_result->run.summary;
    qint64 notTaken = 0;
    for (const Replay::NotTaken &n : s.notTaken)
        notTaken += n.count;
    L_Summary->setText(m_context.text(TxtSummary)
                           .arg(s.frames)
                           .arg(s.taken)
                           .arg(notTaken)
                           .arg(s.shortFrames)
                           .arg(s.timeouts)
                           .arg(s.skippedLines));
    m_notTaken->clear();
    for (const Replay::NotTaken &n : s.notTaken) {
        // The identifier shows as upper-case hex: 419 becomes 0x1A3.
        auto *item = new QTreeWidgetItem(m_notTaken, {QStringLiteral("0x") + QString::number(n.id, 16).toUpper(),
                                                      QString::fromLatin1(n.extended ? Can::Type29Bit : Can::Type11Bit),
                                                      QString::number(n.count)});
        item->setTextAlignment(2, Qt::AlignRight);
    }
    const Replay::Setup &setup = m_result->replayer->setup();
    m_disagreementList->clear();
    for (const Replay::Disagreement &d : m_result->replayer->disagreements()) {
        // Each disagreement's variable index picks the name from the result's setup.
        new QTreeWidgetItem(m_disagreementList, {setup.variables[d.variable].name, Replay::secondsText(d.time),
                                                 Replay::valueText(d.value), Replay::valueText(d.database)});
    }
    for (QTreeWidget *tree : {m_notTaken, m_disagreementList}) {
        for (int c = 0; c < tree->columnCount(); ++c)
            tree->resizeColumnToContents(c);
    }
    showCursorValues(m_plot->cursorTime());
}

// The heading is updated even with no result. For each variable, changeAt gives the change to show
// at this time; a negative index means none, shown as not written.
void ReplayWindow::showCursorValues(qint64 time)
{
    L_Cursor->setText(m_context.text(TxtValuesAt).arg(Replay::secondsText(time)));
    m_cursorValues->clear();
    if (!m_result)
        return;
    const Replay::Setup &setup = m_result->replayer->setup();
    for (int v = 0; v < setup.variables.size(); ++v) {
        const int change = m_result->timeline->changeAt(v, time);
        const QString value = change < 0 ? m_context.text(TxtNotWritten)
                                         : Replay::valueText(m_result->timeline->value(change, m_result->order));
        auto *item = new QTreeWidgetItem(m_cursorValues, {setup.variables[v].name, value});
        item->setForeground(0, ReplayPlot::colourOf(v));
    }
}

// Paints at the fixed picture size into a memory buffer, then writes the whole file in one save.
// The SVG painter and generator end with their block, which completes the SVG before the save; the
// PNG needs painter.end() before the image is encoded.
std::optional<QString> ReplayWindow::exportPlot(const QString &path, bool svg) const
{
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    const QRectF area(QPointF(0, 0), QSizeF(PictureSize));
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(PictureSize);
        generator.setViewBox(QRect(QPoint(0, 0), PictureSize));
        generator.setTitle(m_context.text(TxtTitle));
        QPainter painter(&generator);
        m_plot->paintPlot(painter, area);
    } else {
        QImage image(PictureSize, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        m_plot->paintPlot(painter, area);
        painter.end();
        if (!image.save(&file, "PNG"))
            return file.errorString();
    }
    return saveFileAtomically(path, bytes);
}

// Without a result there is nothing to write and no error. A null CSV means the text would pass
// MaxFileBytes; the message shows the limit in MiB, so a limit of 67108864 bytes shows 64.
std::optional<QString> ReplayWindow::exportTimeline(const QString &path) const
{
    if (!m_result)
        return std::nullopt;
    const std::optional<QByteArray> csv = m_result->timeline->csv(m_result->order, MaxFileBytes);
    if (!csv)
        return m_context.text(TxtTimelineTooLarge).arg(MaxFileBytes / (1024 * 1024));
    return saveFileAtomically(path, *csv);
}

// The suggested name is the configuration's name plus "-replay" in its folder: a configuration
// named Pump suggests Pump-replay.png. A path that isConfigurationFile reports as part of the
// configuration is refused before anything is written.
void ReplayWindow::exportAs(int kind)
{
    static constexpr const char *Suffixes[] = {".png", ".svg", ".csv"};
    static constexpr int Titles[] = {TxtExportPng, TxtExportSvg, TxtExportCsv};
    static constexpr int Filters[] = {TxtPngFilter, TxtSvgFilter, TxtCsvFilter};
    const QString base = QDir(m_context.state.configurationPath).filePath(m_context.state.configurationName + QStringLiteral("-replay"));
    const QString path = QFileDialog::getSaveFileName(this, m_context.text(Titles[kind]), base + QLatin1String(Suffixes[kind]),
                                                      m_context.text(Filters[kind]));
    if (path.isEmpty())
        return;
    if (isConfigurationFile(m_context.state.configurationPath, path)) {
        Modal::showError(this, m_context.text(TxtOwnFile).arg(QDir::toNativeSeparators(path)));
        return;
    }
    const std::optional<QString> failure = kind == Csv ? exportTimeline(path) : exportPlot(path, kind == Svg);
    if (failure)
        Modal::showError(this, m_context.text(TxtCannotWrite).arg(QDir::toNativeSeparators(path), *failure));
}

// Cancels and waits so the worker has stopped before the dialog closes.
void ReplayWindow::closeEvent(QCloseEvent *event)
{
    cancel();
    if (m_thread)
        m_thread->wait();
    QDialog::closeEvent(event);
}
