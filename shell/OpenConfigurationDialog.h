#pragma once
// Opening a configuration: lists the folders under PROJECTS and lets the user
// choose one. The main window opens the chosen name after OK.

#include "ui/AppContext.h"

#include <QDialog>
#include <QStringList>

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillList();

    AppContext &m_context;
    TitleArea *m_title;
    QLabel *Label1;
};
