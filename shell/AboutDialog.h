#pragma once
// The About window: code, version and manual code. Its texts are not translated.

#include <QDialog>

class QLabel;

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *L_Desc;
    QLabel *L_Code;
    QLabel *L_Version;
    QLabel *L_Manual;
    QLabel *L_Web;
    QLabel *Img_Logo;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
