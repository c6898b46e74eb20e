/*
 * Finds the root element of a configuration document, and copies a file of at most MaxFileBytes to
 * a ".bak" beside it.
 */
#include "model/ConfigurationFile.h"

#include "common/XmlFile.h"

#include <QCoreApplication>
#include <QFile>

pugi::xml_node configurationRoot(const pugi::xml_document &doc)
{
    return doc.document_element();
}

std::optional<QString> keepBackup(const QString &path)
{
    const RegularFileRead read = readRegularFile(path, MaxFileBytes);
    if (!read.ok())
        return regularFileReason(read, MaxFileBytes);
    return saveFileAtomically(path + QStringLiteral(".bak"), read.bytes);
}
