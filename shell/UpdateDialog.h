#pragma once
// The update window: the device's address, what to update, and whether to
// read it back. "Execute Update Firmware" checks that the device answers,
// writes the update job beside the program and runs the updater.

#include "editors/CompareWindow.h"
#include "shell/ProgramStarter.h"
#include "update/Reachability.h"
#include "update/UpdateProtocol.h"
#include "update/UpdateJob.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TitleArea;

class UpdateDialog : public QDialog, public Translatable
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 449;
    static constexpr int TitleHeight = 69;
    static constexpr int AddressHeight = 49;
    static constexpr int OptionsHeight = 72;
    static constexpr int ButtonsHeight = 40;

    UpdateDialog(AppContext &context, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    void retranslate() override;
    void onUpdateClicked();
    bool sendPing();
    void onPingReply(int bytes);
    // Writes the update job; returns the system's reason on failure.
    std::optional<QString> writeUpdateJob();

    // Tests put doubles in place of the echo client and the program starter.
    void setEchoClient(std::unique_ptr<EchoClient> client);
    void setProgramStarter(std::unique_ptr<ProgramStarter> starter);
    void setPingTiming(const PingTiming &timing) { m_timing = timing; }

    // "Compare with device": reads the device at the address shown with
    // ReadLive requests only and lists how it differs from the open configuration.
    void onCompareClicked();
    CompareWindow *compareWindow();
    // The device's boot port; tests point it at a simulator.
    quint16 devicePort = UpdateProtocol::DefaultBootPort;
    // Opens a table of the open configuration at a row, from the differences.
    CompareWindow::OpenRow openRow;

    QString updaterPath() const;
    QString jobPath() const;
    // From the press of "Execute Update Firmware" until its run has ended.
    bool isBusy() const { return m_busy; }

    int pingResult = PingNone;

    std::array<QLineEdit *, 4> E_IP{};
    QComboBox *CB_Update_Options;
    QCheckBox *CB_Update_Option_Read_Back;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_Update;
    QPushButton *Btn_Compare;
    QLabel *L_Outcome; // how the last updater run ended, until the next action

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    std::array<QString, 4> addressFields() const;
    UpdateJobInput jobInput() const;
    // Checks the files and the device and writes the job; false when something refused.
    bool prepareUpdate();
    void showOutcome(const ProgramStarter::Outcome &run);

    AppContext &m_context;
    TitleArea *m_title;
    QLabel *L_Address;
    QLabel *L_Options;
    std::unique_ptr<EchoClient> m_echo;
    std::unique_ptr<ProgramStarter> m_starter;
    PingTiming m_timing;
    bool m_busy = false;
    CompareWindow *m_compare = nullptr;
};
