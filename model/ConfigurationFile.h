#pragma once
// What the editors share about their files beyond the format: the reason a
// parsed file is not read, and the copy kept before an unread file is replaced.

#include <QString>
#include <optional>

namespace pugi {
class xml_document;
}

// True when the document's first top-level node is an element: the only
// document whose values the editors and the compiler read alike.
bool beginsWithRootElement(const pugi::xml_document &doc);

// Why a document that parsed was not read: something comes before its root element.
QString notRootFirstReason();

// Copies the bytes of `path` to `path` + ".bak", replacing an older copy
// atomically; the system's reason when the file cannot be read or the copy
// cannot be written. The original is left as it is.
std::optional<QString> keepBackup(const QString &path);
