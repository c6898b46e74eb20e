#pragma once
// The title area of every window: the software code in large grey letters
// and a description under it.

#include <QWidget>

class QLabel;

class TitleArea : public QWidget
{
    Q_OBJECT
public:
    explicit TitleArea(QWidget *parent = nullptr);

    void setDescription(const QString &text);

    QLabel *L_SW_Code;
    QLabel *L_SW_Desc;
};
