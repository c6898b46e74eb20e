#pragma once
// Delimited text as spreadsheets write it (RFC 4180): fields separated by one
// character, a field in double quotes may hold separators, line breaks and
// doubled quotes; records end with CRLF or LF. A quote opens a quoted field
// only at the field's start; elsewhere it is an ordinary character.
//
// CSV files are written in UTF-8 with a byte-order mark and CRLF line ends, so
// common spreadsheets open them right; they are read with or without the mark,
// with comma or semicolon separators (whichever the header line uses).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct CsvRecord
{
    int line = 0;       // the file line the record starts on, from 1
    QStringList fields;
};

struct CsvSyntaxError
{
    enum Kind { NotUtf8, UnclosedQuote, TextAfterQuote };
    Kind kind;
    int line;   // from 1
    int column; // the field, from 1
};

struct CsvText
{
    QList<CsvRecord> records;
    std::optional<CsvSyntaxError> error; // set: `records` holds those before it
};

// Splits text into records. One line end at the very end adds no record; an
// empty line elsewhere is a record of one empty field.
CsvText parseDelimited(QStringView text, QChar separator);

// A CSV file: drops the byte-order mark, decodes UTF-8 (text that is not
// UTF-8 is an error at its line), finds the separator from the first line and
// splits. The separator is ';' when the first line holds one before any ','.
CsvText parseCsvFile(const QByteArray &bytes);

// One field as written: quoted when it holds the separator, a quote, CR or LF.
QString delimitedField(const QString &field, QChar separator);
// Records joined with `lineEnd`, each record ended by it.
QString delimitedText(const QList<QStringList> &records, QChar separator, QStringView lineEnd);
// A CSV file: the byte-order mark, then the records in UTF-8 with ',' and CRLF.
QByteArray csvFile(const QList<QStringList> &records);
