#include "model/ConfigurationFile.h"

#include "common/XmlFile.h"

#include <QFile>

pugi::xml_node configurationRoot(const pugi::xml_document &doc)
{
    return doc.document_element();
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
