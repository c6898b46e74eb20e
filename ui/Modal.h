#pragma once
// The one seam through which windows show message boxes, run modal dialogs
// and open web addresses. Tests install hooks to answer and record them
// without a real modal loop.

#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QWidget;

namespace Modal {

// Error box with one OK button.
void showError(QWidget *parent, const QString &text);
// Warning box with one OK button.
void showWarning(QWidget *parent, const QString &text);
// Information box with one OK button.
void showInfo(QWidget *parent, const QString &text);
// Confirmation box with Yes and No; true on Yes.
bool askYesNo(QWidget *parent, const QString &text);
// Shows `dialog` modally and returns its result.
int exec(QDialog &dialog);
// Opens `url` in the desktop's default browser.
void openUrl(const QUrl &url);

struct Hooks
{
    std::function<void(const QString &)> error;
    std::function<void(const QString &)> warning;
    std::function<bool(const QString &)> confirm;
    std::function<int(QDialog &)> exec;
    std::function<void(const QUrl &)> openUrl;
    std::function<void(const QString &)> info;
};

// Installs hooks (nullptr restores the real boxes); hooks left empty keep the real behaviour.
void setHooks(const Hooks *hooks);

} // namespace Modal
