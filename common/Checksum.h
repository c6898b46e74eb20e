#pragma once
// The one CRC-32 of the program: the update protocol and the commissioning
// report both use it, so a device and a report agree on every value.

#include <QByteArrayView>

// CRC-32 (IEEE 802.3, reflected, initial value and final xor 0xFFFFFFFF), by zlib.
quint32 crc32Of(QByteArrayView bytes);
