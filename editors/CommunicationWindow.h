#pragma once
// The communication window: the OPC UA server's address, mask, gateway, DNS
// and port, the CAN bit rate and the NTP server of the open configuration.
// Every showing reloads ParGen.xml; OK checks and rewrites it whole.

#include "editors/EditorGuard.h"
#include "model/CommunicationSettings.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <array>

class CollapsiblePanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWheelEvent;
class TitleArea;
class UndoButtons;
class UndoHistory;

class CommunicationWindow : public QDialog, public Translatable
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 460;
    static constexpr int ClientHeight = 700;

    CommunicationWindow(AppContext &context, QWidget *parent = nullptr);

    void retranslate() override;
    void Load();
    bool checkSettings();
    // Check, save, close. A file reported on opening is replaced only when the user agrees.
    void onOkClicked();
    // Whether the fields differ from what was loaded or last saved.
    bool isModified() const { return values() != m_clean; }

    CommunicationSettings values() const;
    void setValues(const CommunicationSettings &values);
    // Undo and redo of the edits since the opening.
    UndoHistory *history() const { return m_history; }
    UndoButtons *undoButtons() const { return m_undo; }

    std::array<QLineEdit *, 4> E_OPC_UA_Server_IP;
    std::array<QLineEdit *, 4> E_OPC_UA_Server_SM;
    std::array<QLineEdit *, 4> E_OPC_UA_Server_GAT;
    std::array<QLineEdit *, 4> E_OPC_UA_Server_DNS;
    QCheckBox *CB_OPC_UA_Server_En_GAT;
    QCheckBox *CB_OPC_UA_Server_En_DNS;
    QLineEdit *E_OPC_UA_Server_Port;
    QComboBox *CB_CAN_Baudrate;
    QLineEdit *E_NTP_Server_URL;
    QLineEdit *E_NTP_Poll_Time;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QScrollArea *CPG;
    CollapsiblePanel *CP_OPC_UA_Server;
    CollapsiblePanel *CP_CAN;
    CollapsiblePanel *CP_NTP;

protected:
    void showEvent(QShowEvent *event) override;
    // Cancel, Escape and the close box: asks before unsaved edits are dropped.
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormMouseWheel(const QWheelEvent &event);

private:
    void orderTabs();
    QWidget *buildServerPanel();
    QWidget *buildCanPanel();
    QWidget *buildNtpPanel();
    QLineEdit *octetField(const QString &name);

    AppContext &m_context;
    TitleArea *m_title;
    QLabel *L_IP;
    QLabel *L_SM;
    QLabel *L_Port;
    QLabel *L_Baudrate;
    QLabel *L_NTP_Server_URL;
    QLabel *L_NTP_Poll_Time;
    std::array<QLineEdit *, 16> m_octetChain{};
    UndoHistory *m_history;
    UndoButtons *m_undo;
    CommunicationSettings m_clean; // the values as loaded or last saved
    EditorGuard m_guard;
};
