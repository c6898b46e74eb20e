#pragma once
// Creating a configuration: asks for a name and creates its folder (with the
// bin folder inside) under PROJECTS, then makes it the open configuration.

#include "ui/AppContext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TitleArea;

class NewConfigurationDialog : public QDialog, public Translatable
{
    Q_OBJECT
public:
    NewConfigurationDialog(AppContext &context, QWidget *parent = nullptr);

    void retranslate() override;
    void onOkClicked();

    QLineEdit *E_New_Proj;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_context;
    TitleArea *m_title;
    QLabel *Label1;
};
