#pragma once
// Reading and writing the program's XML files.
//
// Files are read with declarations, processing instructions and comments kept,
// so the "first top-level node" of a document is exactly the first thing in
// the file. They are written raw (no indentation), without declaration, in
// UTF-8, through saveFileAtomically: a failed write leaves the old file whole.

#include "common/FileAccess.h"

#include <QString>
#include <optional>
#include <pugixml.hpp>

// Files larger than this are not read: nothing the program writes comes near it.
inline constexpr qint64 MaxXmlFileBytes = MaxFileBytes;

struct XmlLoadResult
{
    enum Status { Loaded, Missing, Unreadable, Malformed };
    Status status = Missing;
    QString reason; // for Unreadable and Malformed: why, with the position for Malformed

    bool loaded() const { return status == Loaded; }
    bool failed() const { return status == Unreadable || status == Malformed; }
};

// Loads `path` into `doc`. A missing file is not a failure; a file that cannot
// be read or parsed leaves `doc` empty and says why.
XmlLoadResult loadXmlFile(const QString &path, pugi::xml_document &doc);

// Parses an in-memory document the same way `loadXmlFile` does.
XmlLoadResult parseXml(const QByteArray &bytes, pugi::xml_document &doc);

// The first top-level node of the document, whatever its kind and name.
pugi::xml_node firstTopLevelNode(const pugi::xml_document &doc);

// The text of the first direct child element named `name` (exact, case-sensitive),
// or nothing when there is no such child. A present but empty element gives "".
std::optional<QString> childText(pugi::xml_node parent, const char *name);

// Serialises the document raw, without declaration, in UTF-8.
QByteArray serializeXml(const pugi::xml_document &doc);
