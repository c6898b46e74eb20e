#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ModalScript::ModalScript()
{
    m_hooks.error = [this](const QString &text) { errors.append(text); };
    m_hooks.warning = [this](const QString &text) { warnings.append(text); };
    m_hooks.confirm = [this](const QString &text) {
        questions.append(text);
        return answers.isEmpty() ? true : answers.takeFirst();
    };
    m_hooks.exec = [this](QDialog &dialog) {
        if (!onDialog)
            return int(QDialog::Rejected);
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        const int result = onDialog(dialog);
        dialog.hide();
        return result;
    };
    m_hooks.openUrl = [this](const QUrl &url) { openedUrls.append(url); };
    Modal::setHooks(&m_hooks);
}

ModalScript::~ModalScript()
{
    Modal::setHooks(nullptr);
}

ProgramFolder::ProgramFolder()
{
    const QDir shipped(QStringLiteral(CFX_RUNTIME_DIR "/LANGUAGE"));
    QDir(m_dir.path()).mkdir(QStringLiteral("LANGUAGE"));
    for (const QFileInfo &file : shipped.entryInfoList(QDir::Files))
        QFile::copy(file.filePath(), m_dir.filePath(QStringLiteral("LANGUAGE/") + file.fileName()));
}

void ProgramFolder::write(const QString &name, const QByteArray &bytes) const
{
    QFile file(m_dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray ProgramFolder::read(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
