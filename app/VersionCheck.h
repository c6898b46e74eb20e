#pragma once
// Comparing the version the maker's service offers with our own. A version
// text reads d.ddd; its number is the four digits joined, so 1.001 is 1001.

#include <QString>

// The number of a version text: the part after the first blank (or the whole
// text), trimmed; its first, third, fourth and fifth characters as a decimal
// number. -1 when the text is shorter or those are not digits.
int versionNumber(const QString &text);

// True when the service's reply names a version newer than ours. An empty
// reply (any failure of the request) and "VER. 0.000" mean no newer version.
bool isNewerVersion(const QString &reply, const QString &ownVersion);
