/*
 * Shows a fixed-size About dialog with the logo, a bold heading, the software description, code,
 * version and manual code, and the maker site's host name. The four device texts are filled in
 * each time the dialog is shown, not when it is built. A left click released on the logo or on the
 * host name opens the home page through the event filter.
 */
#include "shell/AboutDialog.h"

#include "app/MakerSite.h"
#include "app/ProgramState.h"
#include "ui/Icons.h"
#include "ui/Look.h"
#include "ui/Modal.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FAbout"));
    // Only title and close-button hints are given, so the dialog has no minimise or maximise
    // buttons, and it keeps a fixed size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("About..."));

    Img_Logo = new QLabel(this);
    Img_Logo->setObjectName(QStringLiteral("Img_Logo"));
    Img_Logo->setPixmap(Icons::application(64).pixmap(64, 64));
    Img_Logo->setCursor(Qt::PointingHandCursor);
    // The logo and L_Web send their events to eventFilter below, which turns a left-button release
    // into opening the home page.
    Img_Logo->installEventFilter(this);

    auto *heading = new QLabel(QStringLiteral("Software Marquetor "), this);
    QFont big = heading->font();
    big.setPointSize(12);
    big.setBold(true);
    heading->setFont(big);
    // These four labels start empty; showEvent fills them each time the dialog appears.
    L_Desc = new QLabel(this);
    L_Desc->setObjectName(QStringLiteral("L_Desc"));
    L_Code = new QLabel(this);
    L_Code->setObjectName(QStringLiteral("L_Code"));
    L_Version = new QLabel(this);
    L_Version->setObjectName(QStringLiteral("L_Version"));
    L_Manual = new QLabel(this);
    L_Manual->setObjectName(QStringLiteral("L_Manual"));
    L_Web = new QLabel(makerServerDisplayName(), this);
    L_Web->setObjectName(QStringLiteral("L_Web"));
    L_Web->setCursor(Qt::PointingHandCursor);
    Look::setTextColour(*L_Web, QColor(77, 74, 62));
    QFont bold = L_Web->font();
    bold.setBold(true);
    L_Web->setFont(bold);
    L_Web->installEventFilter(this);

    // Each form row pairs a caption with its label; a vertical spacing of 1 keeps the three facts
    // close together.
    auto *facts = new QFormLayout;
    facts->setVerticalSpacing(1);
    facts->addRow(QStringLiteral("Software Code : "), L_Code);
    facts->addRow(QStringLiteral("Version :"), L_Version);
    facts->addRow(QStringLiteral("Document Code :"), L_Manual);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(heading);
    text->addWidget(L_Desc);
    text->addLayout(facts);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Btn_OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *logo = new QVBoxLayout;
    logo->addWidget(Img_Logo);
    logo->addStretch();
    auto *right = new QVBoxLayout;
    right->addStretch();
    right->addWidget(ok);
    auto *top = new QHBoxLayout;
    top->addLayout(logo);
    top->addSpacing(8);
    // Stretch factor 1 gives the text column all spare width, so the logo and the OK button keep
    // their own sizes.
    top->addLayout(text, 1);
    top->addLayout(right);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addLayout(top);
    // The host-name link sits under everything else, aligned right.
    layout->addWidget(L_Web, 0, Qt::AlignRight);

    // Fixes the dialog at 425 by 148, so the whole layout must fit that size.
    Look::fixSize(*this, 425, 148);
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // The base class runs first; then the texts are set and the dialog is centred, on every
    // showing.
    QDialog::showEvent(event);
    L_Desc->setText(Device::SoftwareDescription);
    L_Code->setText(Device::SoftwareCode);
    L_Version->setText(Device::SoftwareVersion);
    L_Manual->setText(Device::ManualCode);
    Look::centre(*this);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on one of the two watched labels opens the page, and returning
    // true stops the label from handling it further; every other event goes to the base filter.
    if ((watched == L_Web || watched == Img_Logo) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Modal::openUrl(homePageUrl());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
