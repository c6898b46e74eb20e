#pragma once
// The window of a rule table: the title strip, the grid, and along the bottom
// OK, Cancel and the four row buttons. Every showing loads the table's file;
// OK runs the check and, when it passes, rewrites the file whole; Cancel
// writes nothing. The three table windows differ only in the TableWindowLayout
// they pass and in how their file is loaded and checked.

#include "editors/EditorGuard.h"
#include "model/TableFile.h"
#include "ui/AppContext.h"
#include "ui/RuleGridModel.h"

#include <QDialog>
#include <QHash>
#include <QSize>
#include <array>
#include <optional>

class QHBoxLayout;
class QPushButton;
class RuleGridWidget;
class TableTools;
class DbcImportDialog;
class TitleArea;
struct FrameTable;

// How one data column looks; its kind comes from the table's format.
struct ColumnLook
{
    int width;
    QColor tint;
    QStringList entries; // the list of a list column
};

// The column tints the three table windows share.
namespace ColumnTint {
inline const QColor Orange(255, 216, 176);
inline const QColor Cyan(224, 250, 254);
inline const QColor Green(168, 255, 168);
inline const QColor Pink(252, 214, 244);
} // namespace ColumnTint

struct TableWindowTexts
{
    int title;
    int description;
    std::array<int, 6> captions; // OK, Cancel, Delete Row, Insert Row, Copy Row, Paste Row
    std::array<int, 6> hints;    // same order
    QList<int> headers;          // columns 0 .. C-1
    QList<int> columnHints;      // header hints of columns 1 .. C-1
    int deleteQuestion;
    bool deleteQuestionFilled;   // the row fills its "%d"; otherwise the row number follows the text
    int gapMessage;              // "%d": the row without a key, "%s": the rows a save would lose
};

struct TableWindowLayout
{
    const char *objectName;
    const char *gridName;
    QSize clientSize;
    int numberWidth;
    QList<ColumnLook> columns; // columns[k]: column k + 1
    TableWindowTexts texts;
    QString ProgramState::*file; // the table's file in the open configuration
    bool textTable;            // Enter jump and header double-click sizing
};

class TableWindow : public QDialog, public Translatable
{
    Q_OBJECT
public:
    void retranslate() override;
    // Loads the file into the grid; a file that cannot be read, or holds more
    // rows than the table, is reported.
    void Load();
    // Checks the table; shows the first failure. True when all pass.
    bool checkRows();
    // Check, save, close; a failed save is reported and the window stays open.
    // Rows a save would drop below a row without a key, and a file reported on
    // opening, stop it first (the latter unless the user agrees).
    void onOkClicked();
    // Whether the table differs from what was loaded or last saved.
    virtual bool isModified() const;
    void onDeleteRowClicked();
    void onInsertRowClicked();
    void onCopyRowClicked();
    void onPasteRowClicked();

    RuleGridWidget *grid() const { return m_grid; }
    const TableFormat &format() const { return m_format; }
    QString filePath() const;
    // The table files as OK would save them now, by file name: this table's
    // and those saved along with it.
    QHash<QString, QByteArray> filesAsEdited() const;

    TitleArea *titleArea() const { return m_title; }
    // Undo and redo, clipboard blocks, CSV exchange and find.
    TableTools *tools() const { return m_tools; }
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_DelRow;
    QPushButton *Btn_InsRow;
    QPushButton *Btn_CopyRow;
    QPushButton *Btn_PasteRow;

protected:
    TableWindow(AppContext &context, const TableFormat &format, const TableWindowLayout &layout,
                QWidget *parent);

    virtual TableLoad loadFile(const QString &path, RuleTable &table) const = 0;
    // The message of the first failing row, or nothing.
    virtual std::optional<QString> checkTable(const RuleTable &table) const = 0;
    // After every Paste Row, whether or not it pasted.
    virtual void afterPaste(int /*row*/) {}
    // Other files of the configuration that OK saves with the table, in one
    // transaction: file names and documents.
    virtual QList<QPair<QString, QByteArray>> filesSavedAlong() const { return {}; }
    // A further button at the end of the strip.
    void addToStrip(QPushButton *button);
    // A new button named `objectName` at the end of the strip; Enter stays with the grid.
    QPushButton *addStripButton(const char *objectName);

    void showEvent(QShowEvent *event) override;
    // Cancel, Escape and the close box: asks before unsaved edits are dropped.
    void reject() override;

    AppContext &m_context;

private:
    void takeCleanState();

    const TableFormat &m_format;
    const TableWindowLayout &m_layout;
    TitleArea *m_title;
    RuleGridWidget *m_grid;
    TableTools *m_tools;
    RuleTable m_clean; // the table as loaded or last saved
    EditorGuard m_guard;
    QHBoxLayout *m_strip;
};

// The CAN frame windows: everything is in their FrameTable and layout.
class FrameTableWindow : public TableWindow
{
    Q_OBJECT
public:
    void retranslate() override;
    // Opens "Import CAN database…"; what it imports is an edit of this table.
    void onImportDbcClicked();
    // "Export CAN database…": the configuration as this window holds it.
    void onExportDbcClicked();
    // The table, or the other tables an import filled, differ from their files.
    bool isModified() const override;
    QPushButton *Btn_ImportDbc;
    QPushButton *Btn_ExportDbc;

protected:
    FrameTableWindow(AppContext &context, const FrameTable &kind, const TableWindowLayout &layout, QWidget *parent);

    TableLoad loadFile(const QString &path, RuleTable &table) const override;
    std::optional<QString> checkTable(const RuleTable &table) const override;
    // The other tables an import filled.
    QList<QPair<QString, QByteArray>> filesSavedAlong() const override;

private:
    const FrameTable &m_kind;
    DbcImportDialog *m_import = nullptr;
};
