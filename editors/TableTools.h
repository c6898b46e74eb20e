#pragma once
// What a table window offers beyond its row buttons: undo and redo of every
// change back to the opening (Ctrl+Z, Ctrl+Y / Ctrl+Shift+Z and two buttons),
// cell blocks through the clipboard (Ctrl+C, Ctrl+V), the CSV export and
// import buttons, and a find field (Ctrl+F) that selects the next cell holding
// its text. The window creates one, puts its buttons and field in its strip
// and calls restart() after loading; OK and Cancel end the history.

#include <QObject>
#include <functional>

class GridHistory;
class QBoxLayout;
class QDialog;
class QLineEdit;
class QPushButton;
class RuleGridWidget;
class UndoButtons;
struct TableFormat;
struct TableKind;
struct AppContext;

class TableTools : public QObject
{
    Q_OBJECT
public:
    // `afterPaste` runs for every row a block paste wrote.
    TableTools(QDialog &window, RuleGridWidget &grid, AppContext &context, const TableFormat &format,
               std::function<void(int row)> afterPaste);

    // Undo and Redo go among the row buttons, Export CSV and Import CSV among
    // the file buttons.
    void addButtons(QBoxLayout &rowButtons, QBoxLayout &fileButtons);
    void addFind(QBoxLayout &strip);
    void retranslate();
    void restart();

    GridHistory *history() const { return m_history; }
    UndoButtons *undoButtons() const { return m_undo; }
    QPushButton *Btn_ExportCsv;
    QPushButton *Btn_ImportCsv;
    QLineEdit *E_Find;

    void onExportCsvClicked();
    void onImportCsvClicked();
    // Selects the next cell holding the find field's text; false when none does.
    bool findNext();
    void copy();
    void paste();

signals:
    // A block paste wrote rows top to bottom, columns left to right.
    void pasted(int top, int left, int bottom, int right);

private:
    QString csvFolder() const;

    QDialog &m_window;
    RuleGridWidget &m_grid;
    AppContext &m_context;
    const TableKind *m_kind;
    std::function<void(int)> m_afterPaste;
    GridHistory *m_history;
    UndoButtons *m_undo = nullptr;
};
