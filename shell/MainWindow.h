#pragma once
// The main window: the program state, the language table, and the six steps of
// the workflow. It creates every other window once at start-up, shows each
// modally when its step is pressed, and writes the settings when it closes.

#include "ui/AppContext.h"

#include <QWidget>

class QAbstractButton;
class QFrame;
class QLabel;
class QTimer;
class NewConfigurationDialog;
class OpenConfigurationDialog;
enum class MapTable;
class CommunicationWindow;
class AboutDialog;
class UpdateDialog;
class DataMapWindow;
class ReplayWindow;
class OptionsDialog;
class VariablesWindow;
class ReceiveFramesWindow;
class SendFramesWindow;
class TitleArea;

class MainWindow : public QWidget, public Translatable
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 694;
    static constexpr int ClientHeight = 484;
    static constexpr int FirstUpdateCheckMs = 60'000;
    static constexpr int UpdateCheckPeriodMs = 7'200'000;

    // Builds the program state from the portable program folder `exePath`.
    explicit MainWindow(const QString &exePath, QWidget *parent = nullptr);
    // Builds the program state in the folders of either mode.
    explicit MainWindow(const ProgramFolders &folders, QWidget *parent = nullptr);
    ~MainWindow() override;

    AppContext &context() { return m_context; }
    const ProgramState &state() const { return m_context.state; }

    void retranslate() override;
    // Runs retranslate of every window, in a fixed order.
    void changeLanguage();
    // Writes Marquetor.xml; reports a failure to the user. Returns true on success.
    bool saveSettings();

    void createNewConfiguration();
    void openChosenConfiguration();
    void updateDevice();

    // Enables the update-check timer exactly when internet use and the update check are on.
    void applyUpdateTimerRule();

    // The windows, each made on its first use: start-up shows the main window
    // only, and a window made later is built in the language then in use.
    NewConfigurationDialog *newConfigurationDialog();
    OpenConfigurationDialog *openConfigurationDialog();
    CommunicationWindow *communicationWindow();
    AboutDialog *aboutDialog();
    UpdateDialog *updateDialog();
    OptionsDialog *optionsDialog();
    VariablesWindow *variablesWindow();
    ReceiveFramesWindow *receiveFramesWindow();
    SendFramesWindow *sendFramesWindow();
    DataMapWindow *dataMapWindow();
    // Shows a table window with the cell at its 1-based row current.
    void openTableAt(MapTable table, int row, int column = 1);
    ReplayWindow *replayWindow();
    // The update-check timer fired: check, then show or hide the link and wait two hours.
    void onUpdateTimer();
    QTimer *updateTimer() const { return m_updateTimer; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Command;
    static const Command Commands[];

    QAbstractButton *makeButton(const Command &command);
    void onButtonClicked(const Command &command);
    void showOptions();
    void showDataMap();
    void showReplay();
    void setConfigurationLabels();
    void placeControls();

    AppContext m_context;

    TitleArea *m_title;
    QLabel *L_Begin;
    QFrame *m_confFrame;
    QLabel *L_Name_Conf;
    QLabel *L_Name_Conf_L2;
    QLabel *LL_Update;
    QLabel *L_Step[6];
    QList<QAbstractButton *> m_buttons; // one per entry of Commands, in its order
    QLabel *L_Web;
    QFrame *Shape1;
    QTimer *m_updateTimer;

    NewConfigurationDialog *m_newConfiguration = nullptr;
    OpenConfigurationDialog *m_openConfiguration = nullptr;
    CommunicationWindow *m_communication = nullptr;
    AboutDialog *m_about = nullptr;
    OptionsDialog *m_options = nullptr;
    UpdateDialog *m_update = nullptr;
    VariablesWindow *m_variables = nullptr;
    ReceiveFramesWindow *m_receiveFrames = nullptr;
    SendFramesWindow *m_sendFrames = nullptr;
    DataMapWindow *m_dataMap = nullptr;
    ReplayWindow *m_replay = nullptr;
};
