/*
 * Runs the data-map analysis of the configuration folder and collects the text of each issue of
 * Warning severity. When there are any, it shows them in a modal list with Continue and Cancel.
 * The return value tells the caller whether to go on: true with no dialog when the analysis failed
 * or found no warnings, otherwise true only when the dialog was accepted through Continue.
 */
#include "editors/UpdateWarnings.h"

#include "datamap/DataMap.h"
#include "ui/AppContext.h"
#include "ui/Modal.h"
#include "ui/Widgets.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
enum Text { TxtTitle = 3207, TxtIntro = 3229, TxtContinue = 3230, TxtCancel = 3231 };
}

bool confirmMapWarnings(QWidget *parent, const AppContext &context)
{
    const DataMap::Analysis analysis = DataMap::analyseFolder(context.state.configurationPath);
    QStringList warnings;
    for (const DataMap::Issue &issue : analysis.issues) {
        if (issue.severity() == DataMap::Severity::Warning)
            warnings << DataMap::issueText(issue, context.lang);
    }
    // A failed analysis also returns true and shows nothing; only warnings can stop the caller
    // here.
    if (analysis.failure || warnings.isEmpty())
        return true;

    // The dialog lives on the stack, and the widgets below are parented to it, so they are
    // destroyed with it on return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FMapWarnings"));
    dialog.setWindowTitle(context.text(TxtTitle));
    auto *intro = new QLabel(context.text(TxtIntro), &dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("LB_Warnings"));
    list->setWordWrap(true);
    list->addItems(warnings);
    intro->setBuddy(list);
    auto *proceed = new QPushButton(context.text(TxtContinue), &dialog);
    proceed->setObjectName(QStringLiteral("Btn_Continue"));
    auto *cancel = new QPushButton(context.text(TxtCancel), &dialog);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // Cancel is the default button, so pressing Enter does not continue.
    cancel->setDefault(true);
    QObject::connect(proceed, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto *box = new QVBoxLayout(&dialog);
    box->addWidget(intro);
    box->addWidget(list, 1);
    box->addLayout(Widgets::buttonStrip({proceed, cancel}));
    dialog.resize(640, 320);
    return Modal::exec(dialog) == QDialog::Accepted;
}
