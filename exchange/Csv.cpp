/*
 * Reads and writes delimited text under the quoting rules the header describes. parseDelimited
 * walks the text one character at a time, building records of fields and counting lines, so that
 * records and errors carry file lines. parseCsvFile strips the byte-order mark, decodes UTF-8
 * through decodeUtf8, and picks comma or semicolon before splitting. For writing, delimitedField
 * quotes a field when needed, delimitedText joins the records, and csvFile adds the mark and
 * encodes the result.
 */
#include "exchange/Csv.h"

#include <QStringDecoder>
#include <variant>

namespace {

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Decodes UTF-8; on bytes that are not, the error names the first such line.
std::variant<QString, CsvSyntaxError> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    // Only on failure is the input rescanned line by line, each line with a fresh decoder, until
    // one fails. If no single line fails, the last line's number is reported.
    int line = 1;
    for (QByteArrayView rest = bytes;; ++line) {
        const qsizetype end = rest.indexOf('\n');
        QStringDecoder lineDecoder(QStringDecoder::Utf8);
        const QString decoded = lineDecoder(end < 0 ? rest : rest.first(end));
        if (lineDecoder.hasError() || end < 0)
            break;
        rest = rest.sliced(end + 1);
    }
    return CsvSyntaxError{CsvSyntaxError::NotUtf8, line, 1};
}

} // namespace

CsvText parseDelimited(QStringView text, QChar separator)
{
    CsvText result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // Each pass reads one record. The loop runs only while text remains, so a final line end adds
    // no record.
    while (i < n) {
        CsvRecord record;
        record.line = line;
        for (;;) {
            // One field starting at i.
            QString field;
            // The field's position in its record, counted from 1, used in error reports.
            const int column = int(record.fields.size()) + 1;
            if (i < n && text[i] == u'"') {
                const int openLine = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text[i];
                    if (c == u'"') {
                        // A doubled quote inside a quoted field is one literal quote: "a""b" reads
                        // as a"b.
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    // A line break inside quotes stays in the field but is counted, so later
                    // records and errors still report file lines.
                    if (c == u'\n')
                        ++line;
                    field += c;
                    ++i;
                }
                if (!closed) {
                    // The error names the line the quote opened on. The records parsed before it
                    // remain in result.
                    result.error = CsvSyntaxError{CsvSyntaxError::UnclosedQuote, openLine, column};
                    return result;
                }
                // After a closing quote only a separator, a line end or the end of text may
                // follow; "ab"c is TextAfterQuote.
                if (i < n && text[i] != separator && !isLineEnd(text[i])) {
                    result.error = CsvSyntaxError{CsvSyntaxError::TextAfterQuote, line, column};
                    return result;
                }
            } else {
                // An unquoted field runs to the next separator or line end, and any quote inside
                // it is ordinary text.
                const qsizetype start = i;
                while (i < n && text[i] != separator && !isLineEnd(text[i]))
                    ++i;
                field = text.sliced(start, i - start).toString();
            }
            record.fields.append(field);
            // A separator means another field follows, possibly empty, so "a," gives two fields.
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            break;
        }
        // The record ends at a line end (CRLF, LF, or a lone CR) or at the end.
        if (i < n && text[i] == u'\r')
            ++i;
        if (i < n && text[i] == u'\n')
            ++i;
        ++line;
        result.records.append(std::move(record));
    }
    return result;
}

CsvText parseCsvFile(const QByteArray &bytes)
{
    QByteArrayView body(bytes);
    // The mark is dropped only at the very start of the bytes.
    if (body.startsWith(Utf8Mark))
        body = body.sliced(3);
    auto decoded = decodeUtf8(body);
    if (const auto *bad = std::get_if<CsvSyntaxError>(&decoded)) {
        CsvText result;
        result.error = *bad;
        return result;
    }
    const QString &text = std::get<QString>(decoded);
    QChar separator = u',';
    // The first ',' or ';' before the first line end decides the separator. A first line with
    // neither keeps ','.
    for (const QChar c : text) {
        if (c == u',' || isLineEnd(c))
            break;
        if (c == u';') {
            separator = u';';
            break;
        }
    }
    return parseDelimited(text, separator);
}

QString delimitedField(const QString &field, QChar separator)
{
    bool quote = false;
    for (const QChar c : field) {
        // CR and LF also force quotes, so a field with a line break reads back as one field.
        if (c == separator || c == u'"' || isLineEnd(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return field;
    QString out;
    out.reserve(field.size() + 2);
    out += u'"';
    for (const QChar c : field) {
        // Each quote inside the field is doubled within the surrounding quotes.
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString delimitedText(const QList<QStringList> &records, QChar separator, QStringView lineEnd)
{
    QString out;
    for (const QStringList &record : records) {
        for (qsizetype k = 0; k < record.size(); ++k) {
            if (k > 0)
                out += separator;
            out += delimitedField(record[k], separator);
        }
        out += lineEnd;
    }
    return out;
}

QByteArray csvFile(const QList<QStringList> &records)
{
    // Comma separators and CRLF line ends, after the mark.
    return QByteArray(Utf8Mark) + delimitedText(records, u',', u"\r\n").toUtf8();
}
