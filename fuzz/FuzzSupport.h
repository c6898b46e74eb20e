#pragma once
// Shared by the fuzz targets: the input as Qt bytes, and a check that aborts
// (so libFuzzer keeps the input) when a property of the code does not hold.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Splits the input at a separator line so one input can stand for several files.
inline QList<QByteArray> fuzzParts(const QByteArray &bytes, int count)
{
    QList<QByteArray> parts = bytes.split('\x1e');
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

#define FUZZ_CHECK(condition)                                                                                     \
    do {                                                                                                          \
        if (!(condition)) {                                                                                       \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                \
            std::abort();                                                                                         \
        }                                                                                                         \
    } while (0)
