/*
 * Reads a DBC file on a worker thread, lists its messages with a receive and a send tick each, and
 * turns the ticked ones into new rows for the CAN frame tables and the OPC UA variables. openFile
 * starts the read, and its finished handler calls fillList, which builds the list and the node
 * choice and then runs applyFilter and updatePreview. Every change of ticks, node or byte order
 * leads to updatePreview, which rebuilds the plan through plan() and planImport. The tables other
 * than the host's are loaded lazily by companions() and kept until the host window finishes.
 * onImportClicked applies the plan to the host grid and those tables as a single history entry,
 * and companionFiles hands the changed tables to the host for saving.
 */
#include "editors/DbcImportDialog.h"

#include "model/CanFrames.h"
#include "model/Device.h"
#include "model/OpcUaVariables.h"
#include "editors/TableTools.h"
#include "editors/TableWindow.h"
#include "ui/GridHistory.h"
#include "ui/Modal.h"
#include "ui/RuleGridModel.h"
#include "ui/RuleGridWidget.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QThread>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QVBoxLayout>

using namespace DbcImport;

namespace {

// Texts of the window.
enum Text {
    // The window's texts take their numbers from the button's: the title and hint share
    // TxtButton's and TxtButtonHint's numbers, and each later entry counts up by one from there.
    TxtTitle = DbcImportDialog::TxtButton,
    TxtHint = DbcImportDialog::TxtButtonHint,
    TxtFile,
    TxtBrowse,
    TxtFilter,
    TxtNode,
    TxtAnyNode,
    TxtByteOrder,
    TxtLittle,
    TxtBig,
    TxtReceive,
    TxtSend,
    TxtIdentifier,
    TxtName,
    TxtLength,
    TxtSender,
    TxtSignals,
    TxtAdded,
    TxtLeftOut,
    TxtImport,
    TxtCancel,
    TxtReading,
    TxtUnreadable,
    TxtFileTypes,
    TxtMessagesRead,
    TxtReceiveFrame,
    TxtSendFrame,
    TxtVariable,
    TxtPosition,
    TxtSavedWithOk,
    TxtNodeHint,
};

// A second run of text numbers, counting up by one from its first value.
enum PolishText {
    TxtShown = 3820,
    TxtTicked,
    TxtExtended,
    TxtExtendedHint,
    TxtByteToPosition,
    TxtPassedOver,
};

// Holds the index of the row's message in m_db->messages, stored on the receive column.
constexpr int MessageRole = Qt::UserRole;
constexpr int SortRole = Qt::UserRole + 1; // numbers sort as numbers, not as text

// Upper-case hex with no padding; for example, 419 gives "0x1A3".
QString identifierText(quint32 id)
{
    return QStringLiteral("0x") + QString::number(id, 16).toUpper();
}

class MessageItem : public QTreeWidgetItem
{
public:
    // Tick columns sort by check state, so ascending puts unticked rows first. Columns with a
    // SortRole value compare as numbers, so lengths 8 and 16 sort 8 first, whereas a text compare
    // would put "16" first. Every other column uses a locale-aware text compare. A row outside any
    // tree sorts on column 0.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == DbcImportDialog::ReceiveTick || column == DbcImportDialog::SendTick)
            return checkState(column) < other.checkState(column);
        const QVariant mine = data(column, SortRole);
        if (mine.isValid())
            return mine.toLongLong() < other.data(column, SortRole).toLongLong();
        return QString::localeAwareCompare(text(column), other.text(column)) < 0;
    }
};

} // namespace

// The tables that are not the host's, loaded from their files at the first
// import and kept (with the imported rows) until the host closes.
struct DbcImportDialog::Companions
{
    // Each table starts empty in its own format; equality compares the rules of all three tables.
    struct Tables
    {
        RuleTable receive = receiveFrames().format.emptyTable();
        RuleTable send = sendFrames().format.emptyTable();
        RuleTable variables = OpcUa::format().emptyTable();

        bool operator==(const Tables &o) const
        {
            return sameRules(receive, o.receive) && sameRules(send, o.send) && sameRules(variables, o.variables);
        }
    };
    // The tables as planned, including any rows imported during this edit of the host.
    Tables now;
    // The tables as read from their files; holdsEdits compares now against this copy.
    Tables loaded;
    QString problem; // a file that cannot be loaded: nothing may be imported
};

namespace {

// The part of an import's step that sets the other tables; the host's grid
// history holds it beside the grid's own rows.
class CompanionStep : public QUndoCommand
{
public:
    using Tables = DbcImportDialog::Companions::Tables;

    // Keeps full copies of the tables before and after an import; undo and redo just hand one copy
    // or the other to the setter.
    CompanionStep(Tables before, Tables after, std::function<void(const Tables &)> set)
        : m_before(std::move(before))
        , m_after(std::move(after))
        , m_set(std::move(set))
    {
    }

    void undo() override { m_set(m_before); }
    void redo() override { m_set(m_after); }

private:
    Tables m_before;
    Tables m_after;
    std::function<void(const Tables &)> m_set;
};

} // namespace

// The host window is the parent, so the dialog belongs to the host and is destroyed with it.
DbcImportDialog::DbcImportDialog(AppContext &context, TableWindow &host, Table hostTable)
    : QDialog(&host)
    , m_context(context)
    , m_host(host)
    , m_hostTable(hostTable)
{
    setObjectName(QStringLiteral("TFImportDbc"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    E_File = new QLineEdit(this);
    E_File->setObjectName(QStringLiteral("E_File"));
    E_File->setReadOnly(true);
    Btn_Browse = new QPushButton(this);
    Btn_Browse->setObjectName(QStringLiteral("Btn_Browse"));
    E_Filter = new QLineEdit(this);
    E_Filter->setObjectName(QStringLiteral("E_Filter"));
    E_Filter->setClearButtonEnabled(true);
    CB_Node = new QComboBox(this);
    CB_Node->setObjectName(QStringLiteral("CB_Node"));
    CB_ByteOrder = new QComboBox(this);
    CB_ByteOrder->setObjectName(QStringLiteral("CB_ByteOrder"));
    // Two items whose texts are set in retranslate: index 0 is little-endian and index 1 is
    // big-endian, which is the reading plan() relies on.
    CB_ByteOrder->addItems({QString(), QString()});

    LV_Messages = new QTreeWidget(this);
    LV_Messages->setObjectName(QStringLiteral("LV_Messages"));
    LV_Messages->setRootIsDecorated(false);
    LV_Messages->setUniformRowHeights(true);
    LV_Messages->setColumnCount(Signals + 1);
    // File order until a header is clicked; a tick does not move its row.
    QHeaderView *header = LV_Messages->header();
    header->setStretchLastSection(false); // the counts stay beside their header
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column -1 means no column is sorted, so a new list shows messages in file order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Sorting is never switched on for the tree itself. Rows are sorted only here, when the
    // indicator changes, so a changed tick never re-sorts the list.
    connect(header, &QHeaderView::sortIndicatorChanged, LV_Messages->model(),
            [this](int column, Qt::SortOrder order) { LV_Messages->model()->sort(column, order); });
    M_Preview = new QPlainTextEdit(this);
    M_Preview->setObjectName(QStringLiteral("M_Preview"));
    M_Preview->setReadOnly(true);
    M_Preview->setLineWrapMode(QPlainTextEdit::NoWrap);

    PB_Reading = new QProgressBar(this);
    PB_Reading->setObjectName(QStringLiteral("PB_Reading"));
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    PB_Reading->setRange(0, 0);
    PB_Reading->setVisible(false);
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setWordWrap(true);
    Btn_Import = new QPushButton(this);
    Btn_Import->setObjectName(QStringLiteral("Btn_Import"));
    // Stays disabled until a file has been read and updateStatus finds at least one tick.
    Btn_Import->setEnabled(false);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(E_File, 1);
    fileRow->addWidget(Btn_Browse);
    auto *form = new QFormLayout;
    form->addRow(new QLabel(this), fileRow);
    auto *choices = new QHBoxLayout;
    choices->addWidget(E_Filter, 2);
    auto *nodeLabel = new QLabel(this);
    choices->addWidget(nodeLabel);
    choices->addWidget(CB_Node, 1);
    auto *orderLabel = new QLabel(this);
    choices->addWidget(orderLabel);
    choices->addWidget(CB_ByteOrder);
    auto *filterLabel = new QLabel(this);
    form->addRow(filterLabel, choices);
    nodeLabel->setBuddy(CB_Node);
    orderLabel->setBuddy(CB_ByteOrder);
    filterLabel->setBuddy(E_Filter);
    // The file label was created inline in addRow, so it is fetched back from row 0 of the form.
    // retranslate later finds it by the object name "L_File".
    static_cast<QLabel *>(form->itemAt(0, QFormLayout::LabelRole)->widget())->setBuddy(E_File);
    nodeLabel->setObjectName(QStringLiteral("L_Node"));
    orderLabel->setObjectName(QStringLiteral("L_ByteOrder"));
    filterLabel->setObjectName(QStringLiteral("L_Filter"));
    form->itemAt(0, QFormLayout::LabelRole)->widget()->setObjectName(QStringLiteral("L_File"));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(LV_Messages);
    split->addWidget(M_Preview);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PB_Reading);
    buttons->addWidget(L_Status, 1);
    buttons->addWidget(Btn_Import);
    buttons->addWidget(Btn_Cancel);

    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(split, 1);
    box->addLayout(buttons);

    connect(Btn_Browse, &QPushButton::clicked, this, [this] {
        // The file dialog starts in the folder of the current file, or in that of the receive
        // frames file when no file has been chosen yet.
        const QString start = E_File->text().isEmpty() ? m_context.state.receiveFramesFile : E_File->text();
        const QString path = QFileDialog::getOpenFileName(this, m_context.text(TxtFile), QFileInfo(start).path(),
                                                          m_context.text(TxtFileTypes));
        if (!path.isEmpty())
            openFile(path);
    });
    connect(E_Filter, &QLineEdit::textChanged, this, &DbcImportDialog::applyFilter);
    // activated fires only on a user's choice, so the clear and refill in fillList do not re-tick
    // rows. Ticks are set first and the filter runs afterwards.
    connect(CB_Node, &QComboBox::activated, this, [this] {
        tickByNode();
        applyFilter();
    });
    connect(CB_ByteOrder, &QComboBox::currentIndexChanged, this, &DbcImportDialog::updatePreview);
    // A tick on any row rebuilds the preview; fillList and tickByNode block this signal while they
    // change many ticks at once.
    connect(LV_Messages, &QTreeWidget::itemChanged, this, &DbcImportDialog::updatePreview);
    connect(Btn_Import, &QPushButton::clicked, this, &DbcImportDialog::onImportClicked);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The planned rows of the other tables live as long as the host's edit.
    // The host's OK saves them with its own table (companionFiles).
    connect(&host, &QDialog::finished, this, [this] { m_companions.reset(); });

    // The text updatePreview writes into the preview is built in the new language, and the
    // dialog's labels, buttons and node hint take their texts here by object name.
    resize(900, 600);
    retranslate();
}

DbcImportDialog::~DbcImportDialog() = default;

void DbcImportDialog::retranslate()
{
    const AppContext &c = m_context;
    setWindowTitle(c.text(TxtTitle));
    // These lookups rely on the object names given in the constructor; a renamed label would make
    // findChild return null here.
    findChild<QLabel *>(QStringLiteral("L_File"))->setText(c.text(TxtFile));
    findChild<QLabel *>(QStringLiteral("L_Filter"))->setText(c.text(TxtFilter));
    findChild<QLabel *>(QStringLiteral("L_Node"))->setText(c.text(TxtNode));
    findChild<QLabel *>(QStringLiteral("L_ByteOrder"))->setText(c.text(TxtByteOrder));
    Btn_Browse->setText(c.text(TxtBrowse));
    Btn_Import->setText(c.text(TxtImport));
    Btn_Cancel->setText(c.text(TxtCancel));
    Widgets::setHint(CB_Node, c.text(TxtNodeHint));
    CB_ByteOrder->setItemText(0, c.text(TxtLittle));
    CB_ByteOrder->setItemText(1, c.text(TxtBig));
    // Item 0 is the "any node" entry that fillList adds first; it exists only once a list has been
    // filled.
    if (CB_Node->count() > 0)
        CB_Node->setItemText(0, c.text(TxtAnyNode));
    LV_Messages->setHeaderLabels({c.text(TxtReceive), c.text(TxtSend), c.text(TxtIdentifier), c.text(TxtExtended),
                                  c.text(TxtName), c.text(TxtLength), c.text(TxtSender), c.text(TxtSignals)});
    LV_Messages->headerItem()->setToolTip(Extended, c.text(TxtExtendedHint));
    updatePreview();
}

bool DbcImportDialog::isReading() const
{
    // m_reading holds the number of the read in progress, and 0 when no read is running.
    return m_reading != 0;
}

void DbcImportDialog::openFile(const QString &path)
{
    // The counter is static, so every read gets a fresh number. For example, if file A starts read
    // 1 and file B starts read 2 before A finishes, A's handler sees 1 != 2 and returns, and B's
    // result is the one kept.
    static int reads = 0;
    const int read = ++reads;
    m_reading = read;
    // Everything from the previous file is dropped before reading, so Import stays disabled and
    // the preview stays empty until the result arrives.
    m_db.reset();
    m_error.clear();
    E_File->setText(QDir::toNativeSeparators(path));
    LV_Messages->clear();
    m_items.clear();
    CB_Node->clear();
    Btn_Import->setEnabled(false);
    PB_Reading->setVisible(true);
    L_Status->setText(m_context.text(TxtReading));
    updatePreview();

    // The reader runs on its own thread; the window stays live, and a newer
    // file picked meanwhile wins.
    auto result = std::make_shared<Dbc::ReadResult>();
    // The shared result outlives both the thread's lambda and the finished handler. The handler
    // reads it only after the thread has finished writing it.
    QThread *thread = QThread::create([path, result] { *result = Dbc::readDatabaseFile(path); });
    // The thread object deletes itself once it has finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, read, result] {
        if (read != m_reading)
            return;
        m_reading = 0;
        PB_Reading->setVisible(false);
        // On failure m_db stays empty, so fillList returns early and the error text stays in the
        // status line. On success, fillList's call to applyFilter replaces the "reading" status
        // with the counts.
        if (result->ok()) {
            m_db = std::move(result->database);
        } else {
            m_error = Dbc::errorText(*result, m_context.lang);
            L_Status->setText(m_context.text(TxtUnreadable) + QLatin1Char(' ') + m_error);
        }
        fillList();
        // Emitted after every read that is still current, whether it succeeded or failed.
        emit fileRead();
    });
    thread->start();
}

void DbcImportDialog::fillList()
{
    // Without this block, every setCheckState below would fire itemChanged and rebuild the preview
    // once per row.
    const QSignalBlocker block(LV_Messages);
    LV_Messages->clear();
    m_items.clear();
    CB_Node->clear();
    // Clears any earlier sort so that the new list starts in file order.
    LV_Messages->header()->setSortIndicator(-1, Qt::AscendingOrder);
    if (!m_db)
        return;
    // m_items[i] is always the row of m_db->messages[i]; applyFilter, tickByNode and plan() all
    // index by this pairing, whatever order the rows are shown in.
    m_items.reserve(m_db->messages.size());
    for (qsizetype i = 0; i < m_db->messages.size(); ++i) {
        const Dbc::Message &m = m_db->messages[i];
        auto *item = new MessageItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ReceiveTick, Qt::Unchecked);
        item->setCheckState(SendTick, Qt::Unchecked);
        item->setText(Identifier, identifierText(m.id));
        item->setData(Identifier, SortRole, qlonglong(m.id));
        item->setTextAlignment(Identifier, Qt::AlignRight | Qt::AlignVCenter);
        // A row is marked extended when the file says so, or when its identifier is above
        // Can::MaxCobId11.
        item->setText(Extended, m.extendedMark || m.id > quint32(Can::MaxCobId11) ? QStringLiteral("x") : QString());
        item->setTextAlignment(Extended, Qt::AlignCenter);
        item->setText(Name, m.name);
        item->setText(Length, QString::number(m.length));
        item->setData(Length, SortRole, qlonglong(m.length));
        item->setTextAlignment(Length, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(Sender, m.sender);
        item->setText(Signals, QString::number(m.signalList.size()));
        item->setData(Signals, SortRole, qlonglong(m.signalList.size()));
        item->setTextAlignment(Signals, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(ReceiveTick, MessageRole, int(i));
        m_items.append(item);
    }
    LV_Messages->addTopLevelItems(m_items);
    // Sizes every column from the receive tick through the signal count.
    for (int c = ReceiveTick; c <= Signals; ++c)
        LV_Messages->resizeColumnToContents(c);

    // Declared nodes come first, followed by senders that are not declared, each once and in the
    // order first seen. For example, nodes {ECU} with senders ECU, BMS, BMS give ECU, BMS.
    QStringList nodes = m_db->nodes;
    QSet<QString> known(nodes.begin(), nodes.end());
    for (const Dbc::Message &m : std::as_const(m_db->messages)) {
        if (!m.sender.isEmpty() && !known.contains(m.sender)) {
            known.insert(m.sender);
            nodes.append(m.sender);
        }
    }
    // Index 0 means any node; tickByNode and applyFilter treat an index of 0 or less as no node
    // chosen.
    CB_Node->addItem(m_context.text(TxtAnyNode));
    CB_Node->addItems(nodes);
    applyFilter();
    updatePreview();
}

// Ticks what the chosen node sends and receives, as `--node` does.
void DbcImportDialog::tickByNode()
{
    // With no database, "any node" or an empty box, the user's ticks are left as they are.
    if (!m_db || CB_Node->currentIndex() <= 0)
        return;
    // Empty selections with a node name pick only by that node. All ticks are cleared first, so
    // the node's picks replace earlier ticks rather than adding to them.
    const Picks picks = pickMessages(*m_db, Selection{}, Selection{}, CB_Node->currentText());
    const QSignalBlocker block(LV_Messages);
    for (QTreeWidgetItem *item : std::as_const(m_items)) {
        item->setCheckState(ReceiveTick, Qt::Unchecked);
        item->setCheckState(SendTick, Qt::Unchecked);
    }
    for (const Pick &p : picks.picks)
        m_items[p.message]->setCheckState(p.table == Table::Receive ? ReceiveTick : SendTick, Qt::Checked);
    updatePreview();
}

void DbcImportDialog::applyFilter()
{
    if (!m_db)
        return;
    // The filter matches the name or the identifier text without regard to case, so "1a3" matches
    // "0x1A3". A chosen node further keeps only messages it sends, transmits, or receives at least
    // one signal of. Hidden rows keep their ticks, and plan() still imports them.
    const QString filter = E_Filter->text().trimmed();
    const QString node = CB_Node->currentIndex() > 0 ? CB_Node->currentText() : QString();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QTreeWidgetItem *item = m_items[i];
        const Dbc::Message &m = m_db->messages[i];
        bool shown = filter.isEmpty() || m.name.contains(filter, Qt::CaseInsensitive)
                     || item->text(Identifier).contains(filter, Qt::CaseInsensitive);
        if (shown && !node.isEmpty()) {
            shown = m.sender == node || m.transmitters.contains(node);
            for (qsizetype k = 0; !shown && k < m.signalList.size(); ++k)
                shown = m.signalList[k].receivers.contains(node);
        }
        item->setHidden(!shown);
    }
    updateStatus();
}

void DbcImportDialog::updateStatus()
{
    if (!m_db) {
        Btn_Import->setEnabled(false);
        return;
    }
    // A message ticked for both receive and send counts once. For example, with 40 messages, 12
    // shown and 3 ticked, the status is TxtShown filled with {12, 40}, followed by TxtTicked
    // filled with {3}.
    int shown = 0;
    int ticked = 0;
    for (const QTreeWidgetItem *item : std::as_const(m_items)) {
        shown += item->isHidden() ? 0 : 1;
        ticked += item->checkState(ReceiveTick) == Qt::Checked || item->checkState(SendTick) == Qt::Checked ? 1 : 0;
    }
    const int all = int(m_items.size());
    const AppContext &c = m_context;
    const QString read = shown == all ? fillNumbers(c.text(TxtMessagesRead), {all})
                                      : fillNumbers(c.text(TxtShown), {shown, all});
    L_Status->setText(read + QStringLiteral(" — ") + fillNumbers(c.text(TxtTicked), {ticked}));
    Btn_Import->setEnabled(ticked > 0);
}

DbcImportDialog::Companions &DbcImportDialog::companions() const
{
    // Loaded on first use only. The host's own table is skipped because plan() takes it from the
    // host grid, while the variables are always loaded. Only the first failing or overfull file is
    // recorded; the second operand of take calls is the loaded result, so loading itself happens
    // even when a problem is already recorded.
    if (!m_companions) {
        m_companions = std::make_unique<Companions>();
        const ProgramState &s = m_context.state;
        Companions::Tables &tables = m_companions->now;
        const auto take = [&](const TableLoad &load, const TableFormat &format, const QString &path) {
            if (m_companions->problem.isEmpty() && (load.failed() || load.droppedRows(format) > 0)) {
                m_companions->problem = QDir::toNativeSeparators(path) + QLatin1Char('\n')
                                        + (load.failed() ? load.reason() : QStringLiteral("more rows than the table holds"));
            }
        };
        if (m_hostTable != Table::Receive)
            take(loadTable(s.receiveFramesFile, receiveFrames().format, tables.receive), receiveFrames().format,
                 s.receiveFramesFile);
        if (m_hostTable != Table::Send)
            take(loadTable(s.sendFramesFile, sendFrames().format, tables.send), sendFrames().format, s.sendFramesFile);
        take(loadOpcUaVariables(s.opcUaServerFile, tables.variables), OpcUa::format(), s.opcUaServerFile);
        // The copy is taken right after loading, so holdsEdits stays false until an import changes
        // now.
        m_companions->loaded = tables;
    }
    return *m_companions;
}

bool DbcImportDialog::holdsEdits() const
{
    // True only while now differs from what was read; undoing every import brings now back to
    // loaded, and this then returns false.
    return m_companions && !(m_companions->now == m_companions->loaded);
}

Plan DbcImportDialog::plan() const
{
    if (!m_db)
        return {};
    Picks picks;
    // Picks follow file order, with a message's receive pick ahead of its send pick.
    for (int i = 0; i < int(m_items.size()); ++i) {
        const QTreeWidgetItem *item = m_items[i];
        if (item->checkState(ReceiveTick) == Qt::Checked)
            picks.picks.append({i, Table::Receive});
        if (item->checkState(SendTick) == Qt::Checked)
            picks.picks.append({i, Table::Send});
    }
    const Companions::Tables &c = companions().now;
    // The host table comes live from its grid, including unsaved edits, and the other tables come
    // from now, so rows planned by an earlier import in this edit are already taken into account.
    const RuleTable &host = m_host.grid()->table();
    // Index 1 is big-endian; any other index, including -1, means little-endian.
    const ArrayOrder order = CB_ByteOrder->currentIndex() == 1 ? ArrayOrder::Big : ArrayOrder::Little;
    return planImport(*m_db, picks, order, m_hostTable == Table::Receive ? host : c.receive,
                      m_hostTable == Table::Send ? host : c.send, c.variables);
}

void DbcImportDialog::updatePreview()
{
    // Runs first so that the status and Import button are updated even when no file is loaded.
    updateStatus();
    if (!m_db) {
        M_Preview->clear();
        return;
    }
    const AppContext &t = m_context;
    const Plan p = plan();
    QStringList lines{t.text(TxtAdded)};
    for (const PlannedFrame &f : p.frames) {
        lines.append(QStringLiteral("  %1 %2 %3 %4")
                         .arg(t.text(f.table == Table::Receive ? TxtReceiveFrame : TxtSendFrame), identifierText(f.id),
                              QLatin1String(f.extended ? Can::Type29Bit : Can::Type11Bit), f.name));
        // Which frame byte the gateway copies to which position.
        QStringList bytes;
        // Each frame byte k goes to positions[k], so positions {5, 6} fill the text with {1, 5}
        // and then {2, 6}.
        for (int k = 0; k < f.positions.size(); ++k)
            bytes.append(fillNumbers(t.text(TxtByteToPosition), {k + 1, f.positions[k]}));
        lines.append(QStringLiteral("      ") + bytes.join(QStringLiteral(", ")));
    }
    for (const PlannedVariable &v : p.variables) {
        QString line = QStringLiteral("  %1 %2 (%3): %4 %5").arg(t.text(TxtVariable), v.name, v.type, t.text(TxtPosition)).arg(v.position);
        // A variable of length 4 at position 10 shows the range 10–13.
        if (v.length > 1)
            line += QStringLiteral("–%1").arg(v.position + v.length - 1);
        if (!v.mnemonic.isEmpty())
            line += QStringLiteral("  ") + v.mnemonic;
        lines.append(line);
    }
    lines.append(QString());
    lines.append(t.text(TxtLeftOut));
    for (const Skipped &s : p.skipped) {
        // A skipped signal is named as message.signal; a whole skipped message, whose signal is
        // null, is named by the message alone.
        lines.append(QStringLiteral("  %1: %2")
                         .arg(s.signal.isNull() ? s.message : s.message + QLatin1Char('.') + s.signal,
                              reasonText(s.reason, t.lang)));
    }
    // The reader's notes are for the developer; the user learns that the file was read in part.
    if (!m_db->notes.isEmpty()) {
        lines.append(QString());
        lines.append(fillNumbers(t.text(TxtPassedOver), {int(m_db->notes.size())}));
    }
    // The note about saving with OK appears only when at least one frame is planned.
    if (!p.frames.isEmpty()) {
        lines.append(QString());
        lines.append(t.text(TxtSavedWithOk));
    }
    M_Preview->setPlainText(lines.join(QLatin1Char('\n')));
}

void DbcImportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The host's table may have changed since the last opening.
    updatePreview();
}

void DbcImportDialog::onImportClicked()
{
    // Loading the companions may record a problem. The import is then refused with the file and
    // reason shown, and the dialog stays open.
    if (!m_db)
        return;
    Companions &c = companions();
    if (!c.problem.isEmpty()) {
        Modal::showError(this, c.problem);
        return;
    }
    const Plan p = plan();
    // The plan is applied to copies. Where the host is the receive or send table, the host copy
    // takes that table's place, so the companion copy of the same kind stays unchanged.
    RuleTable host = m_host.grid()->table();
    Companions::Tables others = c.now;
    applyPlan(p, m_hostTable == Table::Receive ? host : others.receive, m_hostTable == Table::Send ? host : others.send,
              others.variables);
    // A plan that changes nothing records no step, but the dialog is still accepted.
    const bool hostChanged = !sameRules(host, m_host.grid()->table());
    const bool othersChanged = !(others == c.now);
    // One edit of the host: one Undo takes back every table it touched.
    if (hostChanged || othersChanged) {
        // c.now itself is left as it was here; only the step's setter writes the before or after
        // tables into it. The setter checks m_companions because the host closing resets it while
        // the step may still be in the history.
        auto *step = othersChanged ? new CompanionStep(c.now, std::move(others), [this](const Companions::Tables &t) {
            if (m_companions)
                m_companions->now = t;
        })
                                   : nullptr;
        // The lambda holds host by reference and moves it into the grid's table, so host must not
        // be used after this call.
        m_host.tools()->history()->recordTogether(
            [&] {
                if (hostChanged)
                    m_host.grid()->ruleModel()->editTable([&](RuleTable &t) { t = std::move(host); });
            },
            step);
    }
    accept();
}

QList<QPair<QString, QByteArray>> DbcImportDialog::companionFiles() const
{
    // Returns nothing while the planned tables equal the files as read, including after every
    // import has been undone.
    if (!holdsEdits())
        return {};
    const Companions::Tables &now = m_companions->now;
    const Companions::Tables &loaded = m_companions->loaded;
    struct Target
    {
        bool own;
        const RuleTable &table;
        const RuleTable &loaded;
        const TableFormat &format;
        const char *file;
    };
    // own marks the host's own table, which the host saves itself; the variables are never the
    // host's.
    const Target targets[] = {
        {m_hostTable == Table::Receive, now.receive, loaded.receive, receiveFrames().format, Image::CanRecFramesFile},
        {m_hostTable == Table::Send, now.send, loaded.send, sendFrames().format, Image::CanSendFramesFile},
        {false, now.variables, loaded.variables, OpcUa::format(), Image::OpcUaServerFile},
    };
    // Only what the host's window holds as changed: an import undone writes nothing.
    QList<QPair<QString, QByteArray>> files;
    // Each changed companion table becomes its file name paired with the table written as a
    // document.
    for (const Target &t : targets) {
        if (!t.own && !sameRules(t.table, t.loaded))
            files.append({QLatin1String(t.file), tableDocument(t.table, t.format)});
    }
    return files;
}
