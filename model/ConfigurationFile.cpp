#include "model/ConfigurationFile.h"

#include "common/XmlFile.h"

#include <QCoreApplication>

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
    const RegularFileRead read = readRegularFile(path, MaxFileBytes);
    if (!read.ok())
        return regularFileReason(read, MaxFileBytes);
    return saveFileAtomically(path + QStringLiteral(".bak"), read.bytes);
}
