/*
 * Adds undo, clipboard blocks, CSV exchange and find to a table dialog, all acting on one
 * RuleGridWidget. The constructor creates the widgets, binds the copy, paste and find shortcuts
 * and ties a GridHistory to the grid's model. The window places the widgets through addButtons and
 * addFind and sets their texts with retranslate. CSV export and import work only when the format
 * is the one held by a tableKinds() entry.
 */
#include "editors/TableTools.h"

#include "exchange/TableExchange.h"
#include "common/FileAccess.h"
#include "common/TableFind.h"
#include "model/ConfigurationAccess.h"
#include "ui/AppContext.h"
#include "ui/GridClipboard.h"
#include "ui/GridHistory.h"
#include "ui/Modal.h"
#include "ui/RuleGridWidget.h"
#include "ui/UndoHistory.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Indices of texts looked up through AppContext::text.
constexpr int TxtFind = 3320;
constexpr int TxtFindHint = 3321;
constexpr int TxtNotFound = 3322;
constexpr int TxtOwnFile = 3702;

// The action is a child of owner and added to it, so it fires only within the given shortcut
// context of that widget.
QAction *shortcut(QWidget &owner, QList<QKeySequence> keys, Qt::ShortcutContext context)
{
    auto *action = new QAction(&owner);
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    owner.addAction(action);
    return action;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

TableTools::TableTools(QDialog &window, RuleGridWidget &grid, AppContext &context, const TableFormat &format,
                       std::function<void(int row)> afterPaste)
    : QObject(&window)
    , m_window(window)
    , m_grid(grid)
    , m_context(context)
    , m_kind(nullptr)
    , m_afterPaste(std::move(afterPaste))
    , m_history(new GridHistory(*grid.ruleModel(), this))
{
    // Matched by address, not by content: the format must be the very object inside a tableKinds()
    // entry. Otherwise m_kind stays null and both CSV buttons are disabled; if several match, the
    // last wins.
    for (const TableKind &kind : tableKinds()) {
        if (&kind.format == &format)
            m_kind = &kind;
    }

    auto button = [&](const char *name) {
        auto *b = new QPushButton(&window);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false); // Enter belongs to the grid
        return b;
    };
    Btn_ExportCsv = button("Btn_ExportCsv");
    Btn_ImportCsv = button("Btn_ImportCsv");
    E_Find = new QLineEdit(&window);
    E_Find->setObjectName(QStringLiteral("E_Find"));
    E_Find->setClearButtonEnabled(true);
    E_Find->setMinimumWidth(140);

    m_undo = new UndoButtons(window, *m_history);
    connect(Btn_ExportCsv, &QPushButton::clicked, this, &TableTools::onExportCsvClicked);
    connect(Btn_ImportCsv, &QPushButton::clicked, this, &TableTools::onImportCsvClicked);
    Btn_ExportCsv->setEnabled(m_kind);
    Btn_ImportCsv->setEnabled(m_kind);
    connect(E_Find, &QLineEdit::returnPressed, this, &TableTools::findNext);
    // Typing clears the not-found tint that findNext puts on the field.
    connect(E_Find, &QLineEdit::textEdited, this, [this] { E_Find->setStyleSheet({}); });

    // A cell editor keeps its own Ctrl+C, Ctrl+V and Ctrl+Z.
    connect(shortcut(grid, {QKeySequence::Copy}, Qt::WidgetShortcut), &QAction::triggered, this, &TableTools::copy);
    connect(shortcut(grid, {QKeySequence::Paste}, Qt::WidgetShortcut), &QAction::triggered, this, &TableTools::paste);
    // A window shortcut, unlike copy and paste, so Ctrl+F reaches the find field from any widget
    // of the dialog.
    connect(shortcut(window, {QKeySequence::Find}, Qt::WindowShortcut), &QAction::triggered, this, [this] {
        E_Find->setFocus(Qt::ShortcutFocusReason);
        E_Find->selectAll();
    });

    // Blocks: select a range of cells, or whole rows from their numbers.
    grid.setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid.verticalHeader()->setSectionsClickable(true);

    // OK and Cancel end the history.
    connect(&window, &QDialog::finished, this, &TableTools::restart);
}

void TableTools::addButtons(QBoxLayout &rowButtons, QBoxLayout &fileButtons)
{
    m_undo->addTo(rowButtons);
    fileButtons.addWidget(Btn_ExportCsv);
    fileButtons.addWidget(Btn_ImportCsv);
}

void TableTools::addFind(QBoxLayout &strip)
{
    strip.addWidget(E_Find);
}

void TableTools::retranslate()
{
    using namespace ExchangeTexts;
    const AppContext &c = m_context;
    m_undo->retranslate(c);
    Btn_ExportCsv->setText(c.text(ExportCaption));
    Btn_ImportCsv->setText(c.text(ImportCaption));
    Widgets::setHint(Btn_ExportCsv, c.text(ExportHint));
    Widgets::setHint(Btn_ImportCsv, c.text(ImportHint));
    E_Find->setPlaceholderText(c.text(TxtFind));
    E_Find->setAccessibleName(c.text(TxtFind));
    Widgets::setHint(E_Find, c.text(TxtFindHint));
}

// Makes the current table the point undo stops at.
void TableTools::restart()
{
    m_history->restart();
}

void TableTools::copy()
{
    copyCells(m_grid);
}

// Nothing happens when pasteCells wrote no cell. afterPaste runs for each written row before
// pasted is emitted, so receivers of the signal see rows it already adjusted.
void TableTools::paste()
{
    const CellRange written = pasteCells(m_grid, m_context.lang);
    if (written.isEmpty())
        return;
    for (int row = written.top; m_afterPaste && row <= written.bottom; ++row)
        m_afterPaste(row);
    emit pasted(written.top, written.left, written.bottom, written.right);
}

// Searches from the current cell. A miss tints the field and puts the searched text into its hint;
// a hit resets both, moves to the cell and scrolls it into view.
bool TableTools::findNext()
{
    const auto found = findCell(m_grid.table(), m_grid.currentCell(), E_Find->text());
    if (!found) {
        // Marked in the field itself: a box for every Enter would be in the way.
        E_Find->setStyleSheet(QStringLiteral("QLineEdit { background: #FFD0D0; }"));
        Widgets::setHint(E_Find, m_context.text(TxtNotFound).arg(E_Find->text()));
        return false;
    }
    E_Find->setStyleSheet({});
    Widgets::setHint(E_Find, m_context.text(TxtFindHint));
    m_grid.setCurrentCell(found->row, found->column);
    m_grid.scrollTo(m_grid.ruleModel()->cellIndex(found->row, found->column));
    return true;
}

// Falls back to the home folder when no configuration path is set.
QString TableTools::csvFolder() const
{
    const QString folder = m_context.state.configurationPath;
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// Proposes the table file's base name with .csv. It refuses a path that is a file of the open
// configuration, then writes atomically and reports any error under the path.
void TableTools::onExportCsvClicked()
{
    if (!m_kind)
        return;
    QFileDialog dialog(&m_window, Btn_ExportCsv->text(), csvFolder(), m_context.text(ExchangeTexts::FileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QFileInfo(QLatin1String(m_kind->fileName)).completeBaseName() + QStringLiteral(".csv"));
    if (Modal::exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    if (isConfigurationFile(m_context.state.configurationPath, path)) {
        Modal::showError(&m_window, m_context.text(TxtOwnFile).arg(shown(path)));
        return;
    }
    if (const auto error = saveFileAtomically(path, exportCsv(m_grid.table(), m_kind->format)))
        Modal::showError(&m_window, QStringLiteral("%1\n%2").arg(shown(path), *error));
}

void TableTools::onImportCsvClicked()
{
    if (!m_kind)
        return;
    QFileDialog dialog(&m_window, Btn_ImportCsv->text(), csvFolder(), m_context.text(ExchangeTexts::FileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (Modal::exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // Reading is limited to MaxFileBytes, and a read that fails shows its reason under the path.
    const RegularFileRead read = readRegularFile(path, MaxFileBytes);
    if (!read.ok()) {
        Modal::showError(&m_window, QStringLiteral("%1\n%2").arg(shown(path), regularFileReason(read, MaxFileBytes)));
        return;
    }
    // The import fills a copy of the grid's table, so a failed import leaves the grid as it was.
    RuleTable table = m_grid.table();
    const TableImport import = importCsv(read.bytes, *m_kind, table, m_context.lang);
    if (import.failed()) {
        Modal::showError(&m_window,
                         QStringLiteral("%1\n%2").arg(shown(path), importProblemsMessage(import, *m_kind, m_context.lang)));
        return;
    }
    // An edit like any other: OK saves it, Cancel drops it, Undo takes it back.
    m_grid.ruleModel()->editTable([&](RuleTable &t) { t = std::move(table); });
    Modal::showInfo(&m_window, importedRowsMessage(import.rows, m_context.lang));
}
