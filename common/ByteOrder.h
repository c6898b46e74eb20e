#pragma once
// Little-endian numbers in byte arrays, as the images and the update protocol
// hold them; reading and writing in place is Qt's qFromLittleEndian and
// qToLittleEndian.

#include <QByteArray>
#include <QtEndian>

// Appends `value` in little-endian byte order.
template <typename T>
void appendLittleEndian(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}
