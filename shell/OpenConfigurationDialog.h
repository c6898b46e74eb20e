#pragma once
// Opening a configuration: lists the folders under PROJECTS and lets the user
// choose one. The main window opens the chosen name after OK.

#include "editors/CompareWindow.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class TitleArea;

class OpenConfigurationDialog : public QDialog, public Translatable
{
    Q_OBJECT
public:
    OpenConfigurationDialog(AppContext &context, QWidget *parent = nullptr);

    void retranslate() override;

    QString chosenName;       // the chosen configuration
    QStringList m_names;     // the folders found at the last showing

    QListWidget *ListBox1;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_Compare;

    // "Compare…": the other side, a configuration folder or a folder of
    // images; a folder chooser unless a test says otherwise. Empty: cancelled.
    std::function<QString()> chooseOther;
    // Opens a table of the chosen configuration at a row, from the differences.
    CompareWindow::OpenRow openRow;
    // Compares the chosen configuration with what chooseOther gives and shows the differences.
    void onCompareClicked();
    CompareWindow *compareWindow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillList();

    AppContext &m_context;
    TitleArea *m_title;
    QLabel *Label1;
    CompareWindow *m_compare = nullptr;
};
