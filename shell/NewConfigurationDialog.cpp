/*
 * Asks for a name and makes a new configuration with createConfiguration under the state's
 * projects folder; once it is created, the state opens it and the dialog is accepted. The texts
 * come from the context by the keys below, set at construction and again whenever retranslate is
 * called. Each showing starts with an empty name field, and a failed creation shows its error and
 * keeps the dialog open for another try.
 */
#include "shell/NewConfigurationDialog.h"

#include "app/Configurations.h"
#include "ui/Look.h"
#include "ui/Modal.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Keys the context's text method looks up; retranslate and the error messages both read from them.
enum Text {
    TxtTitle = 100,
    TxtDescription = 101,
    TxtName = 102,
    TxtOk = 103,
    TxtCancel = 104,
    TxtNotCreated = 105,
    TxtExists = 106,
    TxtEmpty = 107,
    TxtNameHint = 108,
    TxtOkHint = 109,
    TxtCancelHint = 110,
};
}

NewConfigurationDialog::NewConfigurationDialog(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , E_New_Proj(new QLineEdit(this))
    , Btn_OK(new QPushButton(this))
    , Btn_Cancel(new QPushButton(this))
    , m_context(context)
    , m_title(new TitleArea(this))
    , Label1(new QLabel(this))
{
    setObjectName(QStringLiteral("FNew_Project"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(E_New_Proj);

    Btn_OK->setDefault(true);
    // OK runs onOkClicked rather than accept, so an empty, existing or uncreatable name leaves the
    // dialog open; only a created configuration accepts it.
    connect(Btn_OK, &QPushButton::clicked, this, &NewConfigurationDialog::onOkClicked);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 12);
    layout->addWidget(m_title);
    layout->addSpacing(6);
    layout->addWidget(Label1);
    layout->addWidget(E_New_Proj);
    layout->addStretch();
    layout->addLayout(Widgets::buttonStrip({Btn_OK, Btn_Cancel}));

    // retranslate comes last because it writes into every widget made above.
    Look::fixSize(*this, 331, 162);
    retranslate();
}

void NewConfigurationDialog::retranslate()
{
    const AppContext &c = m_context;
    setWindowTitle(c.text(TxtTitle));
    m_title->setDescription(c.text(TxtDescription));
    Label1->setText(c.text(TxtName));
    Widgets::setHint(E_New_Proj, c.text(TxtNameHint));
    Widgets::setCaption(Btn_OK, c.text(TxtOk), c.text(TxtOkHint));
    Widgets::setCaption(Btn_Cancel, c.text(TxtCancel), c.text(TxtCancelHint));
}

void NewConfigurationDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Cleared on each showing, so a name typed before a cancel is gone the next time.
    E_New_Proj->clear();
    E_New_Proj->setFocus();
    Look::centre(*this);
}

void NewConfigurationDialog::onOkClicked()
{
    // The name is taken exactly as typed: blanks are part of it.
    const QString name = E_New_Proj->text();
    ProgramState &s = m_context.state;
    // Every outcome except Created shows its message and returns with the dialog still open.
    switch (createConfiguration(s.projectsFolder, name)) {
    case CreateOutcome::EmptyName:
        return Modal::showError(this, m_context.text(TxtEmpty));
    case CreateOutcome::AlreadyExists:
        return Modal::showError(this, m_context.text(TxtExists));
    case CreateOutcome::NotCreated:
        return Modal::showError(this, m_context.text(TxtNotCreated));
    case CreateOutcome::Created:
        // The configuration is opened under the same name it was created with, before accept
        // closes the dialog.
        s.openConfiguration(name);
        accept();
        return;
    }
}
