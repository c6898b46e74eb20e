#include "model/ConfigurationFile.h"

#include "common/XmlFile.h"

#include <QCoreApplication>
#include <QFile>

bool beginsWithRootElement(const pugi::xml_document &doc)
{
    return firstTopLevelNode(doc).type() == pugi::node_element;
}

QString notRootFirstReason()
{
    return QCoreApplication::translate("TableFile", "the file does not begin with its root element");
}

std::optional<QString> keepBackup(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return saveFileAtomically(path + QStringLiteral(".bak"), bytes);
}
