/*
 * Turns a CAN log into CanFrame values one line at a time. CanLogReader keeps the unread bytes
 * [m_start, m_end) in a buffer of fixed size. nextLine hands out lines from that buffer and
 * refills it from the device, and next() passes each line to parseLine until one is a frame.
 * parseLine picks the candump or Vector ASCII parser by the line's first character; a header line
 * read by the Vector ASCII parser governs the lines after it. noFrameReason turns the reader's
 * counts into a message.
 */
#include "replay/CanLog.h"

#include "common/FileAccess.h"
#include "language/LanguageTable.h"

#include <QFile>

#include <algorithm>
#include <cstring>


namespace Replay {

namespace {

// Enough for any real line many times over; a longer line is skipped whole.
constexpr size_t BufferSize = 256 * 1024;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

const char *skipBlanks(const char *p, const char *end)
{
    while (p < end && isBlank(*p))
        ++p;
    return p;
}

const char *tokenEnd(const char *p, const char *end)
{
    while (p < end && !isBlank(*p))
        ++p;
    return p;
}

// "seconds[.fraction]" into microseconds; digits past the sixth of the fraction are dropped.
// Twelve digits of seconds reach past any clock.
const char *readTime(const char *p, const char *end, qint64 &micros)
{
    qint64 seconds = 0;
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 12)
            return nullptr;
        seconds = seconds * 10 + (*p - '0');
    }
    if (digits == 0)
        return nullptr;
    qint64 fraction = 0;
    int fractionDigits = 0;
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (fractionDigits < 6) {
                fraction = fraction * 10 + (*p - '0');
                ++fractionDigits;
            }
        }
    }
    // The fraction is scaled to six digits: "12.5" gives fraction 5 with one digit, padded to
    // 500000, so micros is 12500000.
    for (; fractionDigits < 6; ++fractionDigits)
        fraction *= 10;
    micros = seconds * 1000000 + fraction;
    return p;
}

// A number of the token [p, end) in base 16 or 10, at most `maxDigits` digits.
std::optional<quint32> numberOf(const char *p, const char *end, bool decimal, int maxDigits)
{
    // The digit limit also bounds the value: eight hex digits or nine decimal ones fit in 32 bits,
    // so value cannot overflow.
    if (p == end || end - p > maxDigits)
        return std::nullopt;
    quint32 value = 0;
    for (; p < end; ++p) {
        const int d = decimal ? (*p >= '0' && *p <= '9' ? *p - '0' : -1) : hexDigit(*p);
        if (d < 0)
            return std::nullopt;
        value = value * (decimal ? 10 : 16) + quint32(d);
    }
    return value;
}

bool startsWith(const char *p, const char *end, const char *word)
{
    const size_t n = std::strlen(word);
    return size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
}

bool tokenIs(const char *p, const char *end, const char *word)
{
    return size_t(end - p) == std::strlen(word) && std::memcmp(p, word, size_t(end - p)) == 0;
}

} // namespace

CanLogReader::CanLogReader(QIODevice *device)
    : m_device(device)
{
    // A small file needs no large buffer (nor the time to clear one).
    const qint64 known = device->isSequential() ? qint64(BufferSize) : device->size() - device->pos() + 1;
    // The +1 makes the buffer one byte larger than the rest of a seekable file, so after the whole
    // file is in, a further read can return 0 and set m_atEnd. A buffer exactly the file's size,
    // with no final newline, would be full and treat that line as too long.
    m_buffer.resize(size_t(std::clamp<qint64>(known, 4096, qint64(BufferSize))));
}

bool CanLogReader::nextLine(const char *&begin, const char *&end)
{
    for (;;) {
        char *data = m_buffer.data();
        if (m_start < m_end) {
            // A line ends at '\n' and excludes it; a '\r' before it stays and the parsers treat it
            // as blank. The returned pointers are valid only until the next call, which may move
            // the buffer's contents.
            if (const void *nl = std::memchr(data + m_start, '\n', m_end - m_start)) {
                const size_t at = size_t(static_cast<const char *>(nl) - data);
                begin = data + m_start;
                end = data + at;
                m_start = at + 1;
                if (m_discarding) {
                    // The tail of a line too long to hold: the line counts once.
                    m_discarding = false;
                    ++m_skipped;
                    continue;
                }
                return true;
            }
        }
        // At the device's end, a last line without '\n' is still returned unless it is the tail of
        // a discarded line.
        if (m_atEnd) {
            if (m_start == m_end)
                return false;
            begin = data + m_start;
            end = data + m_end;
            m_start = m_end;
            if (m_discarding) {
                m_discarding = false;
                ++m_skipped;
                return false;
            }
            return true;
        }
        // Keep the partial line, then fill the buffer behind it.
        if (m_start > 0) {
            std::memmove(data, data + m_start, m_end - m_start);
            m_end -= m_start;
            m_start = 0;
        }
        // A full buffer with no newline holds part of a line longer than the buffer. Its bytes are
        // dropped, and the rest of the line up to the next newline is passed over.
        if (m_end == m_buffer.size()) {
            m_discarding = true;
            m_start = m_end = 0;
        }
        const qint64 n = m_device->read(data + m_end, qint64(m_buffer.size() - m_end));
        // A read error ends the stream: next() checks m_error and stops instead of reading again.
        if (n < 0) {
            m_error = m_device->errorString();
            return false;
        }
        if (n == 0)
            m_atEnd = true;
        m_end += size_t(n);
        m_bytesRead += n;
    }
}

bool CanLogReader::next(CanFrame &frame)
{
    const char *begin = nullptr;
    const char *end = nullptr;
    while (!m_error && nextLine(begin, end)) {
        if (parseLine(begin, end, frame)) {
            ++m_frames;
            return true;
        }
    }
    return false;
}

bool CanLogReader::parseLine(const char *begin, const char *end, CanFrame &frame)
{
    const char *p = skipBlanks(begin, end);
    if (p == end)
        return false; // blank: not counted
    const bool taken = *p == '(' ? parseCandump(p, end, frame) : parseAsc(p, end, frame);
    if (!taken)
        ++m_skipped;
    return taken;
}

bool CanLogReader::parseCandump(const char *p, const char *end, CanFrame &frame)
{
    qint64 time = 0;
    p = readTime(p + 1, end, time);
    if (!p || p == end || *p != ')')
        return false;
    p = skipBlanks(p + 1, end);
    p = skipBlanks(tokenEnd(p, end), end); // the interface
    const char *idEnd = p;
    while (idEnd < end && *idEnd != '#' && !isBlank(*idEnd))
        ++idEnd;
    if (idEnd == end || *idEnd != '#')
        return false;
    const int idDigits = int(idEnd - p);
    const std::optional<quint32> id = numberOf(p, idEnd, false, 8);
    // In "123#DEADBEEF" the id has three digits, so it is standard with value 0x123. "FFF" fails
    // the 0x7FF bound below, and a five-digit id fails the digit count.
    if (!id || (idDigits != 3 && idDigits != 8))
        return false;
    const bool extended = idDigits == 8;
    // An error frame carries the error flag; other flag bits make no frame either.
    if ((extended && *id > 0x1FFFFFFFu) || (!extended && *id > 0x7FFu))
        return false;
    p = idEnd + 1;
    if (p < end && *p == '#') {
        ++m_fdFrames;
        return false;
    }

    CanFrame f;
    f.time = time;
    f.id = *id;
    f.extended = extended;
    if (p < end && (*p == 'R' || *p == 'r')) {
        ++p;
        f.remote = true;
        if (p < end && *p >= '0' && *p <= '8')
            ++p; // the requested length: no data comes with it
    } else {
        // Data is read as pairs of hex digits, skipping '.' between them, so "DE.AD" gives two
        // bytes. An odd number of digits or a ninth byte rejects the line.
        while (p < end && !isBlank(*p) && *p != '_') {
            if (*p == '.') {
                ++p;
                continue;
            }
            const int high = hexDigit(*p);
            const int low = p + 1 < end ? hexDigit(p[1]) : -1;
            if (high < 0 || low < 0 || f.length == 8)
                return false;
            f.data[f.length++] = quint8(high * 16 + low);
            p += 2;
        }
        if (p < end && *p == '_') {
            // The length code of an eight-byte frame, 9 to F.
            if (f.length != 8 || p + 1 >= end || hexDigit(p[1]) < 9)
                return false;
            p += 2;
        }
    }
    // Anything left before the next blank, such as the '9' of "R9", rejects the line.
    if (p < end && !isBlank(*p))
        return false;
    frame = f;
    return true;
}

void CanLogReader::readAscHeader(const char *p, const char *end)
{
    // "base hex  timestamps absolute"
    while (p < end) {
        // The header words may come in any order on the line. Their settings hold for every later
        // line until another header changes them; before any header, values are hex and times
        // absolute.
        const char *e = tokenEnd(p, end);
        if (tokenIs(p, e, "hex"))
            m_ascDecimal = false;
        else if (tokenIs(p, e, "dec"))
            m_ascDecimal = true;
        else if (tokenIs(p, e, "absolute"))
            m_ascRelative = false;
        else if (tokenIs(p, e, "relative"))
            m_ascRelative = true;
        p = skipBlanks(e, end);
    }
}

bool CanLogReader::parseAsc(const char *p, const char *end, CanFrame &frame)
{
    if (startsWith(p, end, "base ")) {
        readAscHeader(p, end);
        return false;
    }
    qint64 time = 0;
    const char *q = readTime(p, end, time);
    if (!q || (q < end && !isBlank(*q)))
        return false;
    // Relative times add up in m_ascTime: 0.010000 then 0.005000 give 10000 and 15000. Every line
    // with a leading time adds to the total, whether or not it turns out to be a frame.
    if (m_ascRelative) {
        m_ascTime += time;
        time = m_ascTime;
    }
    p = skipBlanks(q, end);
    const char *e = tokenEnd(p, end);
    if (tokenIs(p, e, "CANFD")) {
        ++m_fdFrames;
        return false;
    }
    if (!numberOf(p, e, true, 3))
        return false; // an event without a channel: "Start of measurement"
    p = skipBlanks(e, end);
    e = tokenEnd(p, end);
    bool extended = false;
    const char *idEnd = e;
    // A trailing 'x' marks an extended id, so "1ABx" is extended with value 0x1AB. Nine decimal
    // digits can exceed 0x1FFFFFFF and then fail the range check.
    if (idEnd > p && (idEnd[-1] == 'x' || idEnd[-1] == 'X')) {
        extended = true;
        --idEnd;
    }
    const std::optional<quint32> id = numberOf(p, idEnd, m_ascDecimal, m_ascDecimal ? 9 : 8);
    if (!id || *id > (extended ? 0x1FFFFFFFu : 0x7FFu))
        return false; // "ErrorFrame", statistics and the like
    p = skipBlanks(e, end);
    e = tokenEnd(p, end);
    if (tokenIs(p, e, "Rx") || tokenIs(p, e, "Tx")) {
        p = skipBlanks(e, end);
        e = tokenEnd(p, end);
    }

    CanFrame f;
    f.time = time;
    f.id = *id;
    f.extended = extended;
    if (tokenIs(p, e, "r")) {
        f.remote = true;
        frame = f;
        return true;
    }
    if (!tokenIs(p, e, "d"))
        return false;
    p = skipBlanks(e, end);
    e = tokenEnd(p, end);
    // The length is one decimal digit from 0 to 8 in either base; tokens after the last data byte
    // are not read.
    const std::optional<quint32> dlc = numberOf(p, e, true, 1);
    if (!dlc || *dlc > 8)
        return false;
    for (quint32 k = 0; k < *dlc; ++k) {
        p = skipBlanks(e, end);
        e = tokenEnd(p, end);
        // Hex bytes take at most two digits and decimal bytes three, and either must be 255 or
        // less.
        const std::optional<quint32> byte = numberOf(p, e, m_ascDecimal, m_ascDecimal ? 3 : 2);
        if (!byte || *byte > 0xFF)
            return false;
        f.data[k] = quint8(*byte);
    }
    f.length = quint8(*dlc);
    frame = f;
    return true;
}

QString noFrameReason(const CanLogReader &reader, const LanguageTable &texts)
{
    // CAN FD lines are also counted as skipped, so equal counts mean every skipped line was CAN
    // FD; no skipped line means the log held only blank lines or none.
    if (reader.fdFrames() > 0 && reader.fdFrames() == reader.skippedLines())
        return texts.text(TxtOnlyFdFrames).arg(reader.fdFrames());
    if (reader.skippedLines() == 0)
        return texts.text(TxtEmptyLog);
    return texts.text(TxtNoFrameLine).arg(reader.skippedLines());
}

std::optional<QString> openLog(const QString &path, QFile &file)
{
    const RegularFileRead opened = openRegularFile(path, file);
    if (!opened.ok())
        return regularFileReason(opened, MaxFileBytes);
    return std::nullopt;
}

} // namespace Replay
