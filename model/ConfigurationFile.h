#pragma once
// What the readers of configuration files share beyond the format: where a
// document's values are, and the copy kept before an unread file is replaced.

#include <QString>
#include <optional>

namespace pugi {
class xml_document;
class xml_node;
}

// The root element of a configuration document: its first top-level element,
// past an XML declaration, comments and processing instructions. Every reader
// of a configuration file takes its values from here, the compiler included.
// Null only for an empty document (a parsed file always has one).
pugi::xml_node configurationRoot(const pugi::xml_document &doc);

// Copies the bytes of `path` to `path` + ".bak", replacing an older copy
// atomically; the system's reason when the file cannot be read or the copy
// cannot be written. The original is left as it is.
std::optional<QString> keepBackup(const QString &path);
