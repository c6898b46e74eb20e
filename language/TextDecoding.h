#pragma once
// Decoding of text files written by hand in any editor.

#include <QByteArray>
#include <QString>

// A byte-order mark names UTF-8, UTF-16 LE or UTF-16 BE; without one the
// bytes are UTF-8 when they are valid UTF-8, else Windows-1252.
QString decodeText(const QByteArray &bytes);

// Windows-1252, the 8-bit code page such files come from; bytes it leaves
// undefined map to the C1 control of the same value.
QString decodeWindows1252(QByteArrayView bytes);
