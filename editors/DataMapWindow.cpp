/*
 * Shows how the open configuration uses the positions of the data map: DataMap::analyseFolder
 * yields the map, issues and table rows, DataMapGrid paints them, and a side list shows the
 * issues. Hovering a cell lists its users from usersOf. Clicking a cell opens its single user's
 * table row through m_openRow or offers a menu when there are several, and clicking an issue marks
 * its positions and opens its first row. A QFileSystemWatcher on the folder and its three table
 * files restarts a short timer, whose timeout refreshes the analysis while the window is visible.
 * The picture can be exported as PNG or SVG, and a PDF report written.
 */
#include "editors/DataMapWindow.h"

#include "common/FileAccess.h"

#include "datamap/Report.h"
#include "editors/TableWindow.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "ui/RuleGridWidget.h"
#include "ui/Look.h"
#include "ui/Modal.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

enum Text {
    TxtTitle = 3207,
    TxtDescription = 3208,
    TxtWarnings = 3209,
    TxtNoWarnings = 3210,
    TxtExportPng = 3211,
    TxtExportSvg = 3212,
    TxtReport = 3213,
    TxtClose = 3214,
    TxtReplay = 3400,
    TxtReplayHint = 3441,
    TxtPosition = 3224,
    TxtReceiveUser = 3225,
    TxtSendUser = 3226,
    TxtVariableUser = 3227,
    TxtNotUsed = 3228,
    TxtWriteFailed = 3232,
    TxtPdfFilter = 3255,
    TxtPngFilter = 3256,
    TxtSvgFilter = 3257,
    TxtUnreadable = 3258,
    TxtReceiveUserNamed = 3862,
    TxtSendUserNamed = 3863,
    TxtReceiveUserId = 3864,
    TxtSendUserId = 3865,
    TxtVariableUserNamed = 3866,
};

constexpr int ReloadDelayMs = 150; // a save replaces a file in several steps

// One table cell that uses a position: the table and row to open, the grid column to select there,
// and the line shown in tooltips and menus.
struct User
{
    MapTable table;
    int row;
    int column; // the cell the table window selects
    QString text;
};

// Finds a frame by its row number, not by list index; the pointer points into `frames` and lives
// only as long as that list, and is nullptr when no frame has the row.
const DataMap::FrameRow *frameOf(const QList<DataMap::FrameRow> &frames, int row)
{
    const auto it = std::find_if(frames.begin(), frames.end(), [row](const DataMap::FrameRow &f) { return f.row == row; });
    return it == frames.end() ? nullptr : &*it;
}

// "Receive frame row 2, byte 3: COB-ID 0x181, EngineSpeed"; the Mnemonic only when there is one.
QString frameUserText(const DataMap::FrameRow *frame, const DataMap::FrameByte &b, bool send, const AppContext &c)
{
    // Without a frame for the row, only the row and byte are shown; with one, the COB-ID is added,
    // and the Mnemonic too when it is not empty.
    if (!frame)
        return c.text(send ? TxtSendUser : TxtReceiveUser).arg(b.row).arg(b.byte);
    if (frame->mnemonic.isEmpty())
        return c.text(send ? TxtSendUserId : TxtReceiveUserId).arg(b.row).arg(b.byte).arg(frame->cobId);
    return c.text(send ? TxtSendUserNamed : TxtReceiveUserNamed).arg(b.row).arg(b.byte).arg(frame->cobId, frame->mnemonic);
}

QList<User> usersOf(const DataMap::PositionUse &u, const DataMap::TakenRows &rows, const AppContext &c)
{
    QList<User> users;
    for (const DataMap::FrameByte &w : u.writers) {
        // Writers are receive frames and readers send frames. The column is the table's first byte
        // column plus the byte less one, e.g. byte 3 lands two columns right of firstByte.
        users.append({MapTable::Receive, w.row, receiveFrames().firstByte + w.byte - 1,
                      frameUserText(frameOf(rows.receive, w.row), w, false, c)});
    }
    for (const DataMap::FrameByte &r : u.readers) {
        users.append({MapTable::Send, r.row, sendFrames().firstByte + r.byte - 1,
                      frameUserText(frameOf(rows.send, r.row), r, true, c)});
    }
    for (int row : u.variables) {
        const auto it = std::find_if(rows.variables.begin(), rows.variables.end(),
                                     [row](const DataMap::VariableRow &v) { return v.row == row; });
        // A name of only blanks counts as none, and a row with no variable entry also gets the
        // unnamed text.
        const QString name = it == rows.variables.end() ? QString() : it->name.trimmed();
        users.append({MapTable::OpcUa, row, OpcUa::Position,
                      name.isEmpty() ? c.text(TxtVariableUser).arg(row) : c.text(TxtVariableUserNamed).arg(row).arg(name)});
    }
    // Users come in the order receive, send, variables, which is also the order of tooltip lines
    // and menu entries.
    return users;
}

} // namespace

void showTableAtRow(TableWindow &window, int row, int column)
{
    // The window loads its file when shown; the cell is made current after that.
    QTimer::singleShot(0, &window, [&window, row, column] { window.grid()->setCurrentCell(row, column); });
    // The zero-delay call is queued before exec and runs inside exec's event loop; the captured
    // reference stays valid because exec returns only after the window closes.
    Modal::exec(window);
}

QIcon dataMapIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    constexpr int Cells = 4;
    // Four by four cells of a fifth of the size each leave half a cell of margin on every side,
    // e.g. at 20 pixels each cell is 4 wide with a 2-pixel border.
    const qreal cell = size / qreal(Cells + 1);
    const QColor colours[] = {MapPicture::colourOf(MapPicture::Use::Written), MapPicture::colourOf(MapPicture::Use::Read),
                              MapPicture::colourOf(MapPicture::Use::Variable), MapPicture::colourOf(MapPicture::Use::Unused)};
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    for (int r = 0; r < Cells; ++r) {
        for (int c = 0; c < Cells; ++c) {
            // (r * 3 + c) % 4 shifts the colours one place per row, so each colour runs along a
            // diagonal: row 0 is 0 1 2 3, row 1 is 3 0 1 2.
            p.setBrush(colours[(r * 3 + c) % 4]);
            p.drawRect(QRectF(cell / 2 + c * cell, cell / 2 + r * cell, cell - 1, cell - 1));
        }
    }
    return QIcon(pixmap);
}

// ---- DataMapGrid --------------------------------------------------------

DataMapGrid::DataMapGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MapGrid"));
    setMouseTracking(true);
    // Six pixels per cell is the smallest the grid may get.
    setMinimumSize(MapPicture::Columns * 6, MapPicture::Rows * 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DataMapGrid::setUses(std::vector<MapPicture::Use> uses)
{
    m_uses = std::move(uses);
    update();
}

void DataMapGrid::setMarked(QList<int> positions)
{
    m_marked = std::move(positions);
    update();
}

QSize DataMapGrid::sizeHint() const
{
    return {MapPicture::Columns * CellSize + 1, MapPicture::Rows * CellSize + 1};
}

QRectF DataMapGrid::area() const
{
    // Square cells, as large as the widget allows.
    const qreal cell = qMin(qreal(width() - 1) / MapPicture::Columns, qreal(height() - 1) / MapPicture::Rows);
    // The smaller of the two ratios wins, so the cells stay square and any spare space is left at
    // the right or bottom; the half-pixel offset and the -1 above keep the outer one-pixel lines
    // inside the widget.
    return QRectF(0.5, 0.5, cell * MapPicture::Columns, cell * MapPicture::Rows);
}

void DataMapGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MapPicture::paintMap(painter, area(), m_uses, m_marked);
}

void DataMapGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // positionAt gives a negative value outside the cells, so only a left release on a cell emits.
    const int p = MapPicture::positionAt(area(), event->position());
    if (event->button() == Qt::LeftButton && p >= 0)
        emit positionClicked(p);
}

bool DataMapGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int p = MapPicture::positionAt(area(), help->pos());
        // The tooltip is tied to the cell's rectangle, so moving into another cell asks again.
        // Outside the cells, or without toolTipOf, any tooltip is hidden, and the event is taken
        // either way.
        if (p >= 0 && toolTipOf)
            QToolTip::showText(help->globalPos(), toolTipOf(p), this, MapPicture::cellRect(area(), p).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- DataMapWindow ----------------------------------------------------------

DataMapWindow::DataMapWindow(AppContext &context, OpenRow openRow, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_openRow(std::move(openRow))
{
    setObjectName(QStringLiteral("FDataMap"));
    // A separate, non-modal window with a maximise button, so the rest of the program stays usable
    // while it is open.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(false);

    m_title = new TitleArea(this);
    m_grid = new DataMapGrid(this);
    // Tooltip texts are built on demand from the current analysis.
    m_grid->toolTipOf = [this](int p) { return usersText(p); };
    connect(m_grid, &DataMapGrid::positionClicked, this, &DataMapWindow::openPosition);

    m_legend = new QWidget(this);
    auto *legend = new QGridLayout(m_legend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setVerticalSpacing(2);
    for (int u = 0; u < MapPicture::UseCount; ++u) {
        auto *swatch = new QLabel(m_legend);
        QPixmap pixmap(14, 14);
        pixmap.fill(MapPicture::colourOf(MapPicture::Use(u)));
        swatch->setPixmap(pixmap);
        auto *label = new QLabel(m_legend);
        m_legendLabels.append(label);
        // Three swatch-label pairs go in each legend row: use u sits at row u / 3, in columns (u %
        // 3) * 2 and the next, e.g. use 4 at row 1, columns 2 and 3.
        legend->addWidget(swatch, u / 3, (u % 3) * 2);
        legend->addWidget(label, u / 3, (u % 3) * 2 + 1);
    }

    L_Warnings = new QLabel(this);
    m_warnings = new QListWidget(this);
    m_warnings->setObjectName(QStringLiteral("LB_Warnings"));
    m_warnings->setWordWrap(true);
    L_Warnings->setBuddy(m_warnings);
    // List rows are issue indexes: refresh adds the issues first, so the later refusal or
    // no-warnings rows fall outside and open nothing.
    connect(m_warnings, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { openIssue(m_warnings->row(item)); });
    connect(m_warnings, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { openIssue(m_warnings->row(item)); });
    connect(m_warnings, &QListWidget::currentRowChanged, this, [this](int row) {
        // Moving the current row marks that issue's positions; a row with no issue clears the
        // marks.
        m_grid->setMarked(row >= 0 && row < m_analysis.issues.size() ? m_analysis.issues[row].positions : QList<int>{});
    });

    auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    Btn_Png = button("Btn_Png");
    Btn_Svg = button("Btn_Svg");
    Btn_Report = button("Btn_Report");
    Btn_Replay = button("Btn_Replay");
    Btn_Close = button("Btn_Close");
    // Replay does something only when openReplay is set; showEvent hides the button otherwise.
    connect(Btn_Replay, &QPushButton::clicked, this, [this] {
        if (openReplay)
            openReplay();
    });
    connect(Btn_Png, &QPushButton::clicked, this, [this] { exportAs(false); });
    connect(Btn_Svg, &QPushButton::clicked, this, [this] { exportAs(true); });
    connect(Btn_Report, &QPushButton::clicked, this, &DataMapWindow::report);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::close);

    auto *side = new QVBoxLayout;
    side->addWidget(L_Warnings);
    side->addWidget(m_warnings, 1);
    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(m_grid, 1);
    left->addWidget(m_legend);
    middle->addLayout(left, 3);
    middle->addLayout(side, 2);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 6, 8, 8);
    box->addWidget(m_title);
    box->addLayout(middle, 1);
    box->addLayout(Widgets::buttonStrip({Btn_Png, Btn_Svg, Btn_Report, Btn_Replay, Btn_Close}));

    m_watcher = new QFileSystemWatcher(this);
    m_reload = new QTimer(this);
    // Each change restarts the single-shot timer, so a burst of events from one save ends in one
    // refresh 150 ms after the last; a hidden window skips it and refreshes when shown.
    m_reload->setSingleShot(true);
    m_reload->setInterval(ReloadDelayMs);
    connect(m_reload, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_reload, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_reload, qOverload<>(&QTimer::start));

    resize(1000, 640);
    retranslate();
}

void DataMapWindow::retranslate()
{
    const AppContext &c = m_context;
    setWindowTitle(c.text(TxtTitle));
    m_title->setDescription(c.text(TxtDescription));
    m_grid->setAccessibleName(c.text(TxtDescription));
    L_Warnings->setText(c.text(TxtWarnings));
    for (int u = 0; u < MapPicture::UseCount; ++u)
        m_legendLabels[u]->setText(c.text(MapPicture::textOf(MapPicture::Use(u))));
    Btn_Png->setText(c.text(TxtExportPng));
    Btn_Svg->setText(c.text(TxtExportSvg));
    Btn_Report->setText(c.text(TxtReport));
    Btn_Replay->setText(c.text(TxtReplay));
    Btn_Replay->setToolTip(c.text(TxtReplayHint));
    Btn_Close->setText(c.text(TxtClose));
    if (isVisible())
        refresh(); // the warnings are texts too
}

void DataMapWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Btn_Replay->setVisible(bool(openReplay));
    // Every showing reanalyses the folder, so changes made while the window was hidden appear.
    refresh();
}

void DataMapWindow::watchFiles()
{
    // All old paths are dropped first, so after a change of configuration nothing of the previous
    // folder stays watched.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    const ProgramState &s = m_context.state;
    if (!s.hasOpenConfiguration())
        return;
    // The folder sees a file replaced by a save; the files see writes in place.
    QStringList paths{s.configurationPath};
    for (const QString &f : {s.opcUaServerFile, s.receiveFramesFile, s.sendFramesFile}) {
        // Only existing files are added; when a missing one appears, the folder's change leads to
        // a refresh that adds it.
        if (QFileInfo::exists(f))
            paths << f;
    }
    m_watcher->addPaths(paths);
}

void DataMapWindow::refresh()
{
    const ProgramState &s = m_context.state;
    // Without an open configuration, an empty Analysis is shown.
    m_analysis = s.hasOpenConfiguration() ? DataMap::analyseFolder(s.configurationPath) : DataMap::Analysis{};
    m_grid->setUses(MapPicture::usesOf(m_analysis.map, m_analysis.issues));
    // Marks from an old issue are cleared, because the issue list is rebuilt.
    m_grid->setMarked({});
    m_title->L_SW_Code->setText(s.hasOpenConfiguration() ? s.configurationName : Device::SoftwareCode);

    m_warnings->clear();
    // An unreadable folder shows only the failure line.
    if (m_analysis.failure) {
        m_warnings->addItem(m_context.text(TxtUnreadable).arg(*m_analysis.failure));
    } else {
        for (const DataMap::Issue &issue : m_analysis.issues) {
            auto *item = new QListWidgetItem(DataMap::issueText(issue, m_context.lang), m_warnings);
            const bool error = issue.severity() == DataMap::Severity::Error;
            item->setIcon(style()->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning));
        }
        if (m_analysis.refusal) {
            auto *item = new QListWidgetItem(m_context.text(DataMap::TxtCompileRefuses).arg(*m_analysis.refusal), m_warnings);
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
        }
        if (m_analysis.issues.isEmpty() && !m_analysis.refusal)
            m_warnings->addItem(m_context.text(TxtNoWarnings));
    }
    // Watching is renewed after every refresh, so a file replaced by a save is watched again.
    watchFiles();
}

QString DataMapWindow::usersText(int position) const
{
    QStringList lines{m_context.text(TxtPosition).arg(position)};
    for (const User &u : usersOf(m_analysis.map.at(position), m_analysis.rows, m_context))
        lines << u.text;
    // When usersOf gives nobody, the not-used line follows the position line.
    if (lines.size() == 1)
        lines << m_context.text(TxtNotUsed);
    return lines.join(u'\n');
}

void DataMapWindow::open(MapTable table, int row, int column)
{
    if (!m_openRow)
        return;
    m_openRow(table, row, column);
    refresh(); // the table window may have saved
}

void DataMapWindow::openPosition(int position)
{
    const QList<User> users = usersOf(m_analysis.map.at(position), m_analysis.rows, m_context);
    if (users.isEmpty())
        return;
    // A single user opens at once, and several get a menu.
    if (users.size() == 1)
        return open(users.first().table, users.first().row, users.first().column);
    QMenu menu(this);
    for (const User &u : users) {
        // The open is queued so the menu closes and exec returns before the table window runs;
        // each action holds its own copy of the user.
        menu.addAction(u.text, this, [this, u] { QTimer::singleShot(0, this, [this, u] { open(u.table, u.row, u.column); }); });
    }
    menu.exec(QCursor::pos());
}

void DataMapWindow::openIssue(int index)
{
    if (index < 0 || index >= m_analysis.issues.size())
        return;
    const DataMap::Issue &issue = m_analysis.issues[index];
    m_grid->setMarked(issue.positions);
    // The first OPC UA row wins over receive rows, and receive rows over send rows; an issue with
    // no rows only marks its positions.
    if (!issue.opcuaRows.isEmpty())
        open(MapTable::OpcUa, issue.opcuaRows.first());
    else if (!issue.receiveRows.isEmpty())
        open(MapTable::Receive, issue.receiveRows.first());
    else if (!issue.sendRows.isEmpty())
        open(MapTable::Send, issue.sendRows.first());
}

std::optional<QString> DataMapWindow::exportPicture(const QString &path, bool svg) const
{
    // Both formats are drawn at 16 pixels per cell.
    constexpr int Cell = 16;
    const QSize size = MapPicture::figureSize(Cell, true).toSize();
    // The drawn title adds the configuration name, while the SVG's own title does not.
    QString title = m_context.text(TxtTitle);
    if (m_context.state.hasOpenConfiguration())
        title += QStringLiteral(" - ") + m_context.state.configurationName;
    auto paint = [&](QPainter &painter) {
        MapPicture::paintFigure(painter, QPointF(0, 0), Cell, m_grid->uses(), title, m_context.lang);
    };
    // Everything is rendered into memory first, and the file is written only at the end, so
    // nothing is written when PNG encoding fails.
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(m_context.text(TxtTitle));
        // This painter ends at the close of the block, before the bytes are saved.
        QPainter painter(&generator);
        // The white fill gives the SVG the same ground as the PNG.
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        paint(painter);
    } else {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint(painter);
        // The painter is ended before saving so the image holds every stroke.
        painter.end();
        if (!image.save(&file, "PNG"))
            return file.errorString();
    }
    return saveFileAtomically(path, bytes);
}

void DataMapWindow::exportAs(bool svg)
{
    // The proposed name is "<configuration>-map" with the format's extension, in the configuration
    // folder; a cancelled dialog gives an empty path and nothing happens.
    const QString base = QDir(m_context.state.configurationPath).filePath(m_context.state.configurationName + QStringLiteral("-map"));
    const QString path = QFileDialog::getSaveFileName(this, m_context.text(svg ? TxtExportSvg : TxtExportPng),
                                                      base + (svg ? ".svg" : ".png"),
                                                      m_context.text(svg ? TxtSvgFilter : TxtPngFilter));
    if (path.isEmpty())
        return;
    if (const auto failure = exportPicture(path, svg))
        Modal::showError(this, m_context.text(TxtWriteFailed).arg(QDir::toNativeSeparators(path), *failure));
}

void DataMapWindow::report()
{
    // The report is proposed as "<configuration>.pdf" in the same folder and is written by
    // writeReport from the folder on disk, not from this window's analysis.
    const QString base = QDir(m_context.state.configurationPath).filePath(m_context.state.configurationName + QStringLiteral(".pdf"));
    const QString path =
        QFileDialog::getSaveFileName(this, m_context.text(TxtReport), base, m_context.text(TxtPdfFilter));
    if (path.isEmpty())
        return;
    if (const auto failure = writeReport(m_context.state.configurationPath, path, m_context.lang))
        Modal::showError(this, m_context.text(TxtWriteFailed).arg(QDir::toNativeSeparators(path), *failure));
}
