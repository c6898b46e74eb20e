#pragma once
// The replay window: a CAN log (and, if chosen, the CAN database the
// configuration came from) replayed through the open configuration, off the
// UI thread with a progress bar and Cancel; then the ticked variables plotted
// over time with a cursor whose values stand in a list beside the plot, the
// frames no row took, and the disagreements with the database. The plot is
// exported as PNG or SVG, the timeline as CSV. All rules are the replay core's.

#include "replay/Replay.h"
#include "ui/AppContext.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThread;
class QTimer;
class QTreeWidget;
class ReplayPlot;
class TitleArea;

// The icon of the main window's button that opens the replay.
QIcon replayIcon(int size);

class ReplayWindow : public QDialog, public Translatable
{
    Q_OBJECT
public:
    explicit ReplayWindow(AppContext &context, QWidget *parent = nullptr);
    ~ReplayWindow() override;

    void retranslate() override;

    void setLog(const QString &path);
    void setDatabase(const QString &path); // empty: none
    // Starts the replay of the chosen log through the open configuration.
    void start();
    void cancel();
    bool running() const { return m_thread != nullptr; }

    // Writes the plot as SVG or PNG, or the timeline as CSV (atomically); the reason on failure.
    std::optional<QString> exportPlot(const QString &path, bool svg) const;
    std::optional<QString> exportTimeline(const QString &path) const;

    ReplayPlot *plot() const { return m_plot; }
    QListWidget *variables() const { return m_variables; }
    QTreeWidget *cursorValues() const { return m_cursorValues; }
    QTreeWidget *notTaken() const { return m_notTaken; }
    QTreeWidget *disagreements() const { return m_disagreementList; }
    QLabel *summary() const { return L_Summary; }

    QPushButton *Btn_Log;
    QPushButton *Btn_Dbc;
    QPushButton *Btn_Replay;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_Png;
    QPushButton *Btn_Svg;
    QPushButton *Btn_Csv;
    QPushButton *Btn_Close;

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Job;
    void chooseLog();
    void chooseDatabase();
    void jobEnded();
    void showResult();
    void showCursorValues(qint64 time);
    void exportAs(int kind);
    void setIdle(bool idle);

    AppContext &m_context;
    TitleArea *m_title;
    QLabel *L_Log;
    QLineEdit *LE_Log;
    QLabel *L_Dbc;
    QLineEdit *LE_Dbc;
    QLabel *L_Order;
    QComboBox *CB_Order;
    QProgressBar *m_progress;
    QLabel *L_Summary;
    QLabel *L_Variables;
    QListWidget *m_variables;
    ReplayPlot *m_plot;
    QLabel *L_Cursor;
    QTreeWidget *m_cursorValues;
    QTabWidget *m_tabs;
    QTreeWidget *m_notTaken;
    QTreeWidget *m_disagreementList;
    QTimer *m_poll;

    QThread *m_thread = nullptr;
    std::shared_ptr<Job> m_job;    // the running one
    std::shared_ptr<Job> m_result; // the last one that ended whole
    QString m_message;             // why the last one did not
};
