/*
 * Implements the shared rule-table dialog and its CAN frame subclass. TableWindow builds the
 * title, grid and two button rows from a TableWindowLayout, and reloads its file at each
 * non-spontaneous show. On OK it checks the table, refuses to save filled rows below a keyless
 * row, and writes the table together with any files saved along. m_clean holds the table as loaded
 * or last saved; isModified compares against it, and reject lets the EditorGuard decide before
 * edits are dropped. FrameTableWindow adds default Types for edited CobIDs, a refusal message for
 * byte positions, and the DBC import and export buttons.
 */
#include "editors/TableWindow.h"

#include "editors/DbcImportDialog.h"
#include "editors/ExportActions.h"
#include "model/CanFrames.h"
#include "model/ConfigurationAccess.h"
#include "editors/TableTools.h"
#include "ui/Look.h"
#include "ui/Modal.h"
#include "ui/RuleGridActions.h"
#include "ui/RuleGridDelegate.h"
#include "ui/RuleGridWidget.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Pairs layout column k with the format's kind k, so the assertion needs both lists to be the same
// length; together they make grid column k + 1.
QList<RuleColumn> gridColumns(const TableFormat &format, const TableWindowLayout &layout)
{
    Q_ASSERT(format.kinds.size() == layout.columns.size());
    QList<RuleColumn> columns;
    for (int k = 0; k < layout.columns.size(); ++k) {
        const ColumnLook &look = layout.columns[k];
        columns.append({format.kinds[k], look.width, look.tint, look.entries});
    }
    return columns;
}

using Widgets::setHint;

} // namespace

TableWindow::TableWindow(AppContext &context, const TableFormat &format, const TableWindowLayout &layout,
                         QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_format(format)
    , m_layout(layout)
    , m_guard(this, context)
{
    setObjectName(QLatin1String(layout.objectName));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    m_title = new TitleArea(this);
    m_title->L_SW_Code->setText(Device::SoftwareCode);

    m_grid = new RuleGridWidget(format.variant, format.rows, layout.numberWidth, gridColumns(format, layout), this);
    m_grid->setObjectName(QLatin1String(layout.gridName));

    auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false); // Enter belongs to the grid
        return b;
    };
    Btn_OK = button("Btn_OK");
    Btn_Cancel = button("Btn_Cancel");
    Btn_DelRow = button("Btn_DelRow");
    Btn_InsRow = button("Btn_InsRow");
    Btn_CopyRow = button("Btn_CopyRow");
    Btn_PasteRow = button("Btn_PasteRow");
    connect(Btn_OK, &QPushButton::clicked, this, &TableWindow::onOkClicked);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_DelRow, &QPushButton::clicked, this, &TableWindow::onDeleteRowClicked);
    connect(Btn_InsRow, &QPushButton::clicked, this, &TableWindow::onInsertRowClicked);
    connect(Btn_CopyRow, &QPushButton::clicked, this, &TableWindow::onCopyRowClicked);
    connect(Btn_PasteRow, &QPushButton::clicked, this, &TableWindow::onPasteRowClicked);

    // The lambda calls the virtual afterPaste only when a paste happens, after construction, so a
    // subclass override is the one that runs.
    m_tools = new TableTools(*this, *m_grid, context, format, [this](int row) { afterPaste(row); });

    // Two lines of buttons, so that the window is never wider than its table
    // needs: the row buttons and the find field, then the file buttons.
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Btn_OK, Btn_Cancel, Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow})
        buttons->addWidget(b);
    m_strip = new QHBoxLayout;
    // Undo and Redo join the first row; the CSV buttons start the strip.
    m_tools->addButtons(*buttons, *m_strip);
    // Pushes the find field to the right end of the first row.
    buttons->addStretch();
    m_tools->addFind(*buttons);
    // This stretch is the spacer addToStrip looks for, so later strip buttons land before it.
    m_strip->addStretch();

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 6, 8, 8);
    box->addWidget(m_title);
    box->addWidget(m_grid, 1);
    box->addLayout(buttons);
    box->addLayout(m_strip);

    if (layout.textTable) {
        // The settings are read at each key press and double click, so a change
        // in the options takes effect at once.
        m_grid->setKeyPressHandler([this](QKeyEvent *e) { return nextCell(*m_grid, e, m_context.state); });
        connect(m_grid, &RuleGridWidget::cellDoubleClicked, this,
                [this](int row, int column) { autoSizeColumn(*m_grid, row, column, m_context.state); });
    }

    resize(layout.clientSize);
    retranslate();
    // Gives isModified a baseline before any load has run.
    takeCleanState();
}

QPushButton *TableWindow::addStripButton(const char *objectName)
{
    auto *button = new QPushButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    addToStrip(button);
    return button;
}

void TableWindow::addToStrip(QPushButton *button)
{
    // Before the stretch that parts the buttons from the find field.
    int at = m_strip->count();
    // Takes the last spacer in the strip, or the end when there is none.
    for (int i = 0; i < m_strip->count(); ++i) {
        if (m_strip->itemAt(i)->spacerItem())
            at = i;
    }
    m_strip->insertWidget(at, button);
}

QString TableWindow::filePath() const
{
    // file is a pointer to a ProgramState member, so the path is read anew at each call.
    return m_context.state.*(m_layout.file);
}

// Companion files go in first; this table's document then replaces any companion with the same
// file name.
QHash<QString, QByteArray> TableWindow::filesAsEdited() const
{
    QHash<QString, QByteArray> files;
    for (const auto &[name, bytes] : filesSavedAlong())
        files.insert(name, bytes);
    files.insert(QFileInfo(filePath()).fileName(), tableDocument(m_grid->table(), m_format));
    return files;
}

void TableWindow::retranslate()
{
    const TableWindowTexts &t = m_layout.texts;
    const AppContext &c = m_context;
    setWindowTitle(c.text(t.title));
    m_title->setDescription(c.text(t.description));
    const std::array<QPushButton *, 6> buttons{Btn_OK, Btn_Cancel, Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow};
    for (size_t k = 0; k < buttons.size(); ++k) {
        buttons[k]->setText(c.text(t.captions[k]));
        setHint(buttons[k], c.text(t.hints[k]));
    }
    // Headers and column hints are rebuilt from their text indices at each call, so a language
    // change redraws them.
    QStringList headers;
    for (int index : t.headers)
        headers.append(c.text(index));
    QStringList hints;
    for (int index : t.columnHints)
        hints.append(c.text(index));
    m_grid->ruleModel()->setHeaders(headers);
    m_grid->ruleModel()->setHints(hints);
    m_tools->retranslate();
}

void TableWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: not a new opening
    Look::centre(*this);
    // Each real opening reloads from disk, so edits that were never saved do not come back.
    Load();
}

// The access from beginLoad is held until the grid is filled, undo restarted and the clean state
// taken, and it is released before any message box. Loading runs inside editTable on the model's
// table.
void TableWindow::Load()
{
    const QString path = filePath();
    auto access = m_guard.beginLoad(path);
    TableLoad load;
    m_grid->ruleModel()->editTable([&](RuleTable &table) { load = loadFile(path, table); });
    m_tools->restart(); // the loaded table is where undo stops
    m_grid->setDoCopy(false);
    m_grid->setCurrentCell(1, 1);
    if (m_layout.textTable)
        m_grid->setFocus();

    takeCleanState();
    m_guard.loaded(load.failed(), path);
    access.reset();

    const QString shown = QDir::toNativeSeparators(path);
    if (load.failed()) {
        // The table is empty; OK asks before it replaces the file, Cancel leaves it as it is.
        Modal::showError(this, QStringLiteral("%1\n%2").arg(shown, load.reason()));
    } else if (load.droppedRows(m_format) > 0) {
        // Shown after a load that worked but brought more element rows than the table holds.
        const QString notice = QCoreApplication::translate(
            "TableWindow", "%1\nThe file holds %2 rows; the table shows the first %3. "
                           "The other rows will not be kept when you save.");
        Modal::showWarning(this, notice.arg(shown).arg(load.fileRows).arg(m_format.rows));
    }
}

bool TableWindow::checkRows()
{
    if (const auto message = checkTable(m_grid->table())) {
        Modal::showError(this, *message);
        return false;
    }
    return true;
}

// Order matters: the table check, then the gap check, which puts the cursor on the keyless row,
// then the guard. A null access from beginSave ends here without a message. With companion files,
// all are saved in one call into the file's folder, this table's document first.
void TableWindow::onOkClicked()
{
    if (!checkRows())
        return;
    if (const auto gap = rowsLostOnSave(m_grid->table(), m_format)) {
        m_grid->setCurrentCell(gap->emptyRow, m_format.keyColumn);
        m_grid->scrollTo(m_grid->currentIndex());
        Modal::showError(this, tableGapMessage(m_context.text(m_layout.texts.gapMessage), *gap));
        return;
    }
    const QString path = filePath();
    const auto access = m_guard.beginSave(path);
    if (!access)
        return;
    QList<QPair<QString, QByteArray>> along = filesSavedAlong();
    std::optional<QString> error;
    if (along.isEmpty()) {
        error = saveTable(path, m_grid->table(), m_format);
    } else {
        const QFileInfo file(path);
        along.prepend({file.fileName(), tableDocument(m_grid->table(), m_format)});
        error = saveConfigurationFiles(file.path(), along);
    }
    if (error) {
        Modal::showError(this, QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), *error));
        return;
    }
    // The clean state is taken again, so isModified sees no edits after the save.
    m_guard.saved(path);
    takeCleanState();
    accept();
}

bool TableWindow::isModified() const
{
    return !sameRules(m_grid->table(), m_clean);
}

void TableWindow::takeCleanState()
{
    m_clean = m_grid->table();
}

void TableWindow::reject()
{
    // The dialog closes only when the guard allows it for the current modified state; otherwise it
    // stays open.
    if (m_guard.mayDiscard(isModified()))
        QDialog::reject();
}

void TableWindow::onDeleteRowClicked()
{
    const int row = m_grid->currentRow();
    // Only data rows can be deleted. deleteQuestionFilled picks between filling %d with the row
    // and appending the number to the text.
    if (!m_grid->table().isDataRow(row))
        return;
    const TableWindowTexts &t = m_layout.texts;
    const QString question = t.deleteQuestionFilled ? fillNumbers(m_context.text(t.deleteQuestion), {row})
                                                    : m_context.text(t.deleteQuestion) + QString::number(row);
    if (Modal::askYesNo(this, question))
        deleteRuleRow(*m_grid, row, true);
}

void TableWindow::onInsertRowClicked()
{
    insertRuleRow(*m_grid, m_grid->currentRow(), true);
}

void TableWindow::onCopyRowClicked()
{
    copyRuleRow(*m_grid, m_grid->currentRow(), m_context);
}

void TableWindow::onPasteRowClicked()
{
    const int row = m_grid->currentRow();
    pasteRuleRow(*m_grid, row, m_context);
    afterPaste(row);
}

FrameTableWindow::FrameTableWindow(AppContext &context, const FrameTable &kind, const TableWindowLayout &layout,
                                   QWidget *parent)
    : TableWindow(context, kind.format, layout, parent)
    , m_kind(kind)
{
    // A typed byte position the list does not offer is refused with the check's message.
    grid()->ruleDelegate()->setRefusal([this](int row, int column) {
        // Clamps the column's offset from firstByte into the bytes list. E.g. firstByte 5 with 8
        // entries: column 4 gives entry 0, column 7 gives entry 2, column 20 gives entry 7.
        const int k = qBound(0, column - m_kind.firstByte, int(m_kind.texts.bytes.size()) - 1);
        return frameCheckMessage({row, m_kind.texts.bytes[k], true}, m_kind, m_context.lang);
    });
    // Only the user's own edits of a CobID give a row its Type: files load as written.
    connect(grid()->ruleModel(), &RuleGridModel::cellEdited, this, [this](int row, int column) {
        if (column == Can::CobId)
            grid()->ruleModel()->editRows(row, row, [row](RuleTable &table) { giveDefaultType(table, row); });
    });
    // So do CobIDs pasted as a block without their Type.
    connect(tools(), &TableTools::pasted, this, [this](int top, int left, int bottom, int right) {
        // Only blocks that cover the CobId column and whose right edge stays below column Type get
        // defaults; a block reaching Type or beyond is left as pasted.
        if (left > Can::CobId || right < Can::CobId || right >= Can::Type)
            return;
        // The whole block is one editRows call over rows top to bottom.
        grid()->ruleModel()->editRows(top, bottom, [&](RuleTable &table) {
            for (int row = top; row <= bottom; ++row)
                giveDefaultType(table, row);
        });
    });
    Btn_ImportDbc = addStripButton("Btn_ImportDbc");
    connect(Btn_ImportDbc, &QPushButton::clicked, this, &FrameTableWindow::onImportDbcClicked);
    Btn_ExportDbc = addStripButton("Btn_ExportDbc");
    connect(Btn_ExportDbc, &QPushButton::clicked, this, &FrameTableWindow::onExportDbcClicked);
    // The base constructor's retranslate ran before these buttons existed and, during
    // construction, reached only the base version; this call sets their texts.
    FrameTableWindow::retranslate();
}

void FrameTableWindow::retranslate()
{
    TableWindow::retranslate();
    Btn_ImportDbc->setText(m_context.text(DbcImportDialog::TxtButton));
    setHint(Btn_ImportDbc, m_context.text(DbcImportDialog::TxtButtonHint));
    Btn_ExportDbc->setText(m_context.text(ExportTexts::DbcCaption));
    setHint(Btn_ExportDbc, m_context.text(ExportTexts::DbcHint));
    if (m_import)
        m_import->retranslate();
}

void FrameTableWindow::onImportDbcClicked()
{
    // Created on first use and kept, so its companion files and edits last as long as the window.
    // It gets the Receive table when m_kind is receiveFrames(), otherwise the Send table.
    if (!m_import)
        m_import = new DbcImportDialog(m_context, *this, &m_kind == &receiveFrames() ? DbcImport::Table::Receive : DbcImport::Table::Send);
    Modal::exec(*m_import);
}

void FrameTableWindow::onExportDbcClicked()
{
    // Exports from filesAsEdited, so unsaved edits of this window are part of the export.
    runWindowExport(*this, m_context, filesAsEdited(), dbcWindowExport(m_context));
}

QList<QPair<QString, QByteArray>> FrameTableWindow::filesSavedAlong() const
{
    return m_import ? m_import->companionFiles() : QList<QPair<QString, QByteArray>>();
}

bool FrameTableWindow::isModified() const
{
    return TableWindow::isModified() || (m_import && m_import->holdsEdits());
}

TableLoad FrameTableWindow::loadFile(const QString &path, RuleTable &table) const
{
    return loadTable(path, m_kind.format, table);
}

std::optional<QString> FrameTableWindow::checkTable(const RuleTable &table) const
{
    // The first failure from checkFrames becomes a message in the context's language.
    if (const auto failure = ::checkFrames(table, m_kind))
        return frameCheckMessage(*failure, m_kind, m_context.lang);
    return std::nullopt;
}
