/*
 * Each function first offers its request to the installed hook of that kind and only falls back to
 * a real QMessageBox, the dialog's own exec or QDesktopServices when no hooks are installed or
 * that hook is empty. Every box is titled with Device::SoftwareCode.
 */
#include "ui/Modal.h"

#include "app/ProgramState.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>

namespace {
// Not owned: the installed Hooks must stay alive until they are replaced or cleared.
const Modal::Hooks *installed = nullptr;
}

namespace Modal {

void setHooks(const Hooks *hooks)
{
    installed = hooks;
}

void showError(QWidget *parent, const QString &text)
{
    if (installed && installed->error)
        return installed->error(text);
    QMessageBox box(QMessageBox::Critical, Device::SoftwareCode, text, QMessageBox::Ok, parent);
    box.exec();
}

void showWarning(QWidget *parent, const QString &text)
{
    if (installed && installed->warning)
        return installed->warning(text);
    QMessageBox box(QMessageBox::Warning, Device::SoftwareCode, text, QMessageBox::Ok, parent);
    box.exec();
}

void showInfo(QWidget *parent, const QString &text)
{
    if (installed && installed->info)
        return installed->info(text);
    QMessageBox box(QMessageBox::Information, Device::SoftwareCode, text, QMessageBox::Ok, parent);
    box.exec();
}

bool askYesNo(QWidget *parent, const QString &text)
{
    if (installed && installed->confirm)
        return installed->confirm(text);
    QMessageBox box(QMessageBox::Question, Device::SoftwareCode, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Any result other than Yes, including a box closed some other way, counts as No.
    return box.exec() == QMessageBox::Yes;
}

int exec(QDialog &dialog)
{
    if (installed && installed->exec)
        return installed->exec(dialog);
    return dialog.exec();
}

void openUrl(const QUrl &url)
{
    if (installed && installed->openUrl)
        return installed->openUrl(url);
    QDesktopServices::openUrl(url);
}

} // namespace Modal
