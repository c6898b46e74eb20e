#pragma once
// Recordings of a CAN bus, read as a stream: one frame at a time through a
// buffer of fixed size, so memory does not grow with the log's length.
//
// Two forms are read, line by line, whichever each line has:
// - `candump -l`: "(1436509052.249713) can0 123#DEADBEEF". Three hex digits
//   name a standard identifier, eight an extended one; data bytes may be
//   separated by '.', "#R" (with an optional length digit) is a remote frame,
//   a "_X" length code after eight bytes is passed over, and "##" is a CAN FD
//   frame, which the gateway does not receive: counted and passed over.
//   An eight-digit identifier with the error flag (0x20000000) is an error frame.
// - Vector ASCII (.asc): "0.010000 1 123 Rx d 8 00 11 22 33 44 55 66 77",
//   an 'x' after the identifier for an extended one, 'r' for a remote frame;
//   the header's "base hex|dec" and "timestamps absolute|relative" are followed,
//   and "CANFD" lines are counted and passed over.
// Every other line (header, comment, error frame, event, junk) is counted as
// skipped, never fatal; blank lines are not counted. Times are microseconds.

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

class LanguageTable;
class QFile;
class QIODevice;

namespace Replay {

struct CanFrame
{
    qint64 time = 0; // microseconds, as the log counts them
    quint32 id = 0;  // 11 or 29 bits
    bool extended = false;
    bool remote = false; // carries no data
    quint8 length = 0;   // data bytes
    std::array<quint8, 8> data{};
};

class CanLogReader
{
public:
    // Reads from `device`, which must stay open while the reader is used.
    explicit CanLogReader(QIODevice *device);

    // The next frame of the log; false at its end or when reading fails (error()).
    bool next(CanFrame &frame);

    qint64 frames() const { return m_frames; }
    qint64 skippedLines() const { return m_skipped; } // CAN FD frames included
    qint64 fdFrames() const { return m_fdFrames; }
    qint64 bytesRead() const { return m_bytesRead; }  // for progress
    const std::optional<QString> &error() const { return m_error; }

    // Reads one line (without its line end); false when it is no frame.
    // Exposed for the tests and the fuzz target; next() is what readers use.
    bool parseLine(const char *begin, const char *end, CanFrame &frame);

private:
    bool nextLine(const char *&begin, const char *&end);
    bool parseCandump(const char *p, const char *end, CanFrame &frame);
    bool parseAsc(const char *p, const char *end, CanFrame &frame);
    void readAscHeader(const char *p, const char *end);

    QIODevice *m_device;
    std::vector<char> m_buffer;
    size_t m_start = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
    bool m_discarding = false; // inside a line longer than the buffer
    qint64 m_frames = 0;
    qint64 m_skipped = 0;
    qint64 m_fdFrames = 0;
    qint64 m_bytesRead = 0;
    std::optional<QString> m_error;
    // Vector ASCII header state.
    bool m_ascDecimal = false;
    bool m_ascRelative = false;
    qint64 m_ascTime = 0;
};

inline constexpr int TxtEmptyLog = 3401;     // the log holds no line
inline constexpr int TxtOnlyFdFrames = 3402; // %1 CAN FD frames and nothing else
inline constexpr int TxtNoFrameLine = 3403;  // none of %1 lines is a frame

// Why a log that holds no frame is refused, in the words of `texts`, from the reader's counts.
QString noFrameReason(const CanLogReader &reader, const LanguageTable &texts);

// Opens `path` for reading when it is a regular file (never blocking on a FIFO
// or device); the reason on failure. The file belongs to `file`.
std::optional<QString> openLog(const QString &path, QFile &file);

} // namespace Replay
