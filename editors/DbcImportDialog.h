#pragma once
// The window "Import CAN database…", opened from the receive and send frame
// windows (its host). It reads a .dbc file off the UI thread, lists the
// messages with a tick for receive and one for send, previews what the import
// adds and leaves out, and on Import fills the host's grid as an edit. The
// rows planned for the two other tables are held until the host's OK has
// saved its own file, and then saved with it; Cancel in the host drops them.
// The import is one step of the host's undo history, every table included.

#include "dbc/ImportPlan.h"
#include "ui/AppContext.h"

#include <QDialog>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TableWindow;

class DbcImportDialog : public QDialog, public Translatable
{
    Q_OBJECT
public:
    // Column of the message list.
    enum Column { ReceiveTick = 0, SendTick, Identifier, Extended, Name, Length, Sender, Signals };

    // The caption of the button that opens the window (the window's title) and its hint.
    static constexpr int TxtButton = 3100;
    static constexpr int TxtButtonHint = 3101;

    DbcImportDialog(AppContext &context, TableWindow &host, DbcImport::Table hostTable);
    ~DbcImportDialog() override;

    void retranslate() override;
    // Reads `path` in the background; the list fills when it is read.
    void openFile(const QString &path);
    bool isReading() const;
    // The plan of the ticked messages against the tables as they stand.
    DbcImport::Plan plan() const;
    // Fills the host's grid, and the other tables held for the host's OK, as
    // one edit of the host's history.
    void onImportClicked();
    // Whether the other tables hold imported rows not yet saved.
    bool holdsEdits() const;
    // The other tables the import changed, as file names and documents, for the
    // host's OK to save with its own table in one transaction.
    QList<QPair<QString, QByteArray>> companionFiles() const;

    QLineEdit *E_File;
    QPushButton *Btn_Browse;
    QLineEdit *E_Filter;
    QComboBox *CB_Node;
    QComboBox *CB_ByteOrder;
    QTreeWidget *LV_Messages;
    QPlainTextEdit *M_Preview;
    QProgressBar *PB_Reading;
    QLabel *L_Status;
    QPushButton *Btn_Import;
    QPushButton *Btn_Cancel;

    struct Companions; // the two tables that are not the host's

signals:
    void fileRead();

protected:
    void showEvent(QShowEvent *event) override;

private:

    void fillList();
    void applyFilter();
    void updatePreview();
    // The counts of messages read, shown and ticked; Import only with a tick.
    void updateStatus();
    void tickByNode();
    Companions &companions() const;

    AppContext &m_context;
    TableWindow &m_host;
    DbcImport::Table m_hostTable;
    std::optional<Dbc::Database> m_db;
    QList<QTreeWidgetItem *> m_items; // the list's items in file order, whatever the sorting
    QString m_error;
    int m_reading = 0; // the number of the read in progress; 0: none
    mutable std::unique_ptr<Companions> m_companions;
};
