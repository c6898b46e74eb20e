#pragma once
// The main window: the shell state, the language table, and the six steps of
// the workflow. It creates every other window once at start-up, shows each
// modally when its step is pressed, and writes the settings when it closes.

#include "ui/AppContext.h"

#include <QWidget>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class TFNew_Project;
class TFOpenConf;
class TFParGen;
class TFAbout;
class TFBoot;
class TFDataMap;
class TFSoftOptions;
class TFOPC_UA_Server_Access;
class TFReceiveCAN;
class TFTransmitCAN;
class TitleArea;

class TFMarquetoreFirmWare : public QWidget, public Translatable
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 694;
    static constexpr int ClientHeight = 484;
    static constexpr int FirstUpdateCheckMs = 60'000;
    static constexpr int UpdateCheckPeriodMs = 7'200'000;

    // Builds the shell state from the program folder `exePath`.
    explicit TFMarquetoreFirmWare(const QString &exePath, QWidget *parent = nullptr);
    ~TFMarquetoreFirmWare() override;

    AppContext &context() { return m_context; }
    const ShellState &state() const { return m_context.state; }

    void Set_Lang() override;
    // Runs Set_Lang of every window, in a fixed order.
    void Change_Language();
    // Writes Marquetor.xml; reports a failure to the user. Returns true on success.
    bool Save_Setting();

    void Create_New_Project();
    void Open_Project();
    void Update_Device();

    // Enables the update-check timer exactly when internet use and the update check are on.
    void applyUpdateTimerRule();

    // The windows, each made on its first use: start-up shows the main window
    // only, and a window made later is built in the language then in use.
    TFNew_Project *newProjectDialog();
    TFOpenConf *openConfDialog();
    TFParGen *parGenWindow();
    TFAbout *aboutWindow();
    TFBoot *bootWindow();
    TFSoftOptions *softOptionsWindow();
    TFOPC_UA_Server_Access *opcUaWindow();
    TFReceiveCAN *receiveWindow();
    TFTransmitCAN *transmitWindow();
    TFDataMap *dataMapWindow();
    // The update-check timer fired: check, show or hide the link, wait two hours.
    void Timer_UpdateTimer();
    QTimer *updateTimer() const { return Timer_Update; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Btn_Click(QAbstractButton *button);
    void setConfigurationLabels();
    void placeControls();

    AppContext m_context;

    TitleArea *m_title;
    QLabel *L_Begin;
    QFrame *m_confFrame;
    QLabel *L_Name_Conf;
    QLabel *L_Name_Conf_L2;
    QToolButton *Btn_Info;
    QToolButton *Btn_Opz;
    QToolButton *Btn_Close;
    QToolButton *Btn_Map;
    QLabel *LL_Update;
    QLabel *L_Step[6];
    QPushButton *Btn_New;
    QPushButton *Btn_Open;
    QPushButton *Btn_Prm_Gen;
    QPushButton *Btn_OPC_UA_Server_Access;
    QPushButton *Btn_CAN_Rec_Frame;
    QPushButton *Btn_CAN_Send_Frame;
    QPushButton *Btn_CreateBin;
    QLabel *L_Web;
    QFrame *Shape1;
    QTimer *Timer_Update;

    TFNew_Project *m_newProject = nullptr;
    TFOpenConf *m_openConf = nullptr;
    TFParGen *m_parGen = nullptr;
    TFAbout *m_about = nullptr;
    TFSoftOptions *m_softOptions = nullptr;
    TFBoot *m_boot = nullptr;
    TFOPC_UA_Server_Access *m_opcUa = nullptr;
    TFReceiveCAN *m_receive = nullptr;
    TFTransmitCAN *m_transmit = nullptr;
    TFDataMap *m_dataMap = nullptr;
};
