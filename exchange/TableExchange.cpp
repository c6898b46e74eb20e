#include "exchange/TableExchange.h"

#include "common/NumberText.h"
#include "model/CanFrames.h"
#include "model/Device.h"
#include "model/OpcUaVariables.h"
#include "exchange/CellBlock.h"
#include "language/LanguageTable.h"

#include <QHash>

namespace {

// A new row holds column 1 checked and nothing else; a blank one nothing at
// all (a record of empty fields, which import drops at the end of a file).
bool isNewOrBlankRow(const RuleTable &table, int row)
{
    bool isNew = true;
    bool blank = true;
    for (int column = 1; column < table.columnCount(); ++column) {
        const QString value = cellValue(table, row, column);
        isNew = isNew && (column == 1 ? value == u"Y" : value.isEmpty());
        blank = blank && value.isEmpty();
    }
    return isNew || blank;
}

std::optional<TableRefusal> variablesRefusal(const RuleTable &table, const LanguageTable &texts)
{
    if (const auto failure = checkVariables(table)) {
        // A Type outside the list, a Position outside the array, or one whose Length runs past its end.
        const int column = failure->text == OpcUa::TxtTypeNotInList ? OpcUa::Type
                           : failure->text == OpcUa::TxtPastEnd     ? OpcUa::Length
                                                                    : OpcUa::Position;
        return TableRefusal{failure->row, column, opcUaCheckMessage(*failure, texts)};
    }
    return std::nullopt;
}

std::optional<TableRefusal> framesRefusal(const RuleTable &table, const FrameTable &kind, const LanguageTable &texts)
{
    const auto failure = checkFrames(table, kind);
    if (!failure)
        return std::nullopt;
    const FrameCheckTexts &t = kind.texts;
    int column = Can::CobId;
    if (failure->text == t.type)
        column = Can::Type;
    else if (failure->text == t.dimension)
        column = Can::Dimension;
    else if (failure->text == t.time)
        column = kind.timeColumn;
    for (size_t k = 0; k < t.bytes.size(); ++k) {
        if (failure->byteRange && failure->text == t.bytes[k])
            column = kind.firstByte + int(k);
    }
    return TableRefusal{failure->row, column, frameCheckMessage(*failure, kind, texts)};
}

bool isBlankRecord(const CsvRecord &record)
{
    for (const QString &field : record.fields) {
        if (!field.isEmpty())
            return false;
    }
    return true;
}

ImportProblem problemAt(ImportProblem::Kind kind, int line, int column)
{
    ImportProblem p;
    p.kind = kind;
    p.line = line;
    p.column = column;
    return p;
}

} // namespace

const QList<TableKind> &tableKinds()
{
    static const QList<TableKind> kinds{
        {"opcua", Image::OpcUaServerFile, OpcUa::format(), opcUaVariablesFromDocument, variablesRefusal},
        {"receive", Image::CanRecFramesFile, receiveFrames().format,
         [](const pugi::xml_document &doc, RuleTable &table) {
             return tableFromDocument(doc, receiveFrames().format, table);
         },
         [](const RuleTable &table, const LanguageTable &texts) { return framesRefusal(table, receiveFrames(), texts); }},
        {"send", Image::CanSendFramesFile, sendFrames().format,
         [](const pugi::xml_document &doc, RuleTable &table) {
             return tableFromDocument(doc, sendFrames().format, table);
         },
         [](const RuleTable &table, const LanguageTable &texts) { return framesRefusal(table, sendFrames(), texts); }},
    };
    return kinds;
}

const TableKind *tableKind(QStringView name)
{
    for (const TableKind &kind : tableKinds()) {
        if (name == QLatin1String(kind.name))
            return &kind;
    }
    return nullptr;
}

TableLoad loadTableKind(const TableKind &kind, const QString &path, RuleTable &table)
{
    pugi::xml_document doc;
    const XmlLoadResult file = loadXmlFile(path, doc);
    if (file.loaded())
        return kind.fromDocument(doc, table);
    clearTable(table);
    TableLoad result;
    result.file = file;
    return result;
}

int exportedRowCount(const RuleTable &table)
{
    int last = table.dataRowCount();
    while (last > 0 && isNewOrBlankRow(table, last))
        --last;
    return last;
}

QList<QStringList> exportRecords(const RuleTable &table, const TableFormat &format)
{
    QList<QStringList> records;
    const int rows = exportedRowCount(table);
    records.reserve(rows + 1);
    QStringList header;
    for (const TableAttribute &a : format.attributes)
        header.append(QString::fromLatin1(a.name));
    records.append(header);
    for (int row = 1; row <= rows; ++row) {
        QStringList record;
        record.reserve(format.attributes.size());
        for (int k = 0; k < format.attributes.size(); ++k)
            record.append(cellValue(table, row, k + 1));
        records.append(record);
    }
    return records;
}

QByteArray exportCsv(const RuleTable &table, const TableFormat &format)
{
    return csvFile(exportRecords(table, format));
}

TableImport importCsv(const QByteArray &csv, const TableKind &kind, RuleTable &table, const LanguageTable &texts)
{
    const TableFormat &format = kind.format;
    TableImport result;
    CsvText parsed = parseCsvFile(csv);
    if (parsed.error) {
        ImportProblem p = problemAt(ImportProblem::Syntax, parsed.error->line, parsed.error->column);
        p.syntax = parsed.error->kind;
        result.problem = p;
        return result;
    }
    QList<CsvRecord> &records = parsed.records;
    // Blank records at the end are no rows (spreadsheets like to add some).
    while (!records.isEmpty() && isBlankRecord(records.last()))
        records.removeLast();
    if (records.isEmpty()) {
        result.problem = problemAt(ImportProblem::NoHeader, 1, 0);
        return result;
    }

    // The header: attribute k of the format for each field, or refused.
    const CsvRecord &header = records.first();
    QList<int> attributeOf;        // per field
    QHash<int, int> fieldOf;       // per attribute present: its field
    for (int j = 0; j < header.fields.size(); ++j) {
        const QString name = trimBlanks(header.fields[j]);
        int found = -1;
        for (int k = 0; k < format.attributes.size(); ++k) {
            if (name.compare(QLatin1String(format.attributes[k].name), Qt::CaseInsensitive) == 0)
                found = k;
        }
        if (found < 0 || fieldOf.contains(found)) {
            ImportProblem p = problemAt(found < 0 ? ImportProblem::UnknownColumn : ImportProblem::DoubleColumn,
                                        header.line, j + 1);
            p.name = header.fields[j];
            result.problem = p;
            return result;
        }
        attributeOf.append(found);
        fieldOf.insert(found, j);
    }
    auto fieldColumn = [&](int tableColumn) { return fieldOf.value(tableColumn - 1, -1) + 1; };

    const qsizetype rows = records.size() - 1;
    if (rows > format.rows) {
        ImportProblem p = problemAt(ImportProblem::TooManyRows, records[format.rows + 1].line, 0);
        p.count = format.rows;
        result.problem = p;
        return result;
    }

    // The rows as the table's file would hold them.
    pugi::xml_document doc;
    pugi::xml_node parent = doc.append_child(format.root);
    if (format.list)
        parent = parent.append_child(format.list);
    for (qsizetype r = 1; r <= rows; ++r) {
        const CsvRecord &record = records[r];
        if (record.fields.size() > header.fields.size()) {
            result.problem = problemAt(ImportProblem::TooManyFields, record.line, int(header.fields.size()) + 1);
            return result;
        }
        pugi::xml_node element = parent.append_child("row");
        for (int j = 0; j < header.fields.size(); ++j) {
            // A short record: its missing fields are empty.
            const QString value = j < record.fields.size() ? record.fields[j] : QString();
            element.append_attribute(format.attributes[attributeOf[j]].name).set_value(value.toUtf8().constData());
        }
    }
    RuleTable imported = table;
    kind.fromDocument(doc, imported);

    // Refused where the window's save would refuse it: rows past a blank key.
    if (const auto gap = rowsLostOnSave(imported, format)) {
        const int row = gap->lostRows.first(); // rows past the file's are empty
        ImportProblem p = problemAt(ImportProblem::LostRow, records[row].line, fieldColumn(format.keyColumn));
        p.row = row;
        p.count = gap->emptyRow;
        p.name = QString::fromLatin1(format.attributes[format.keyColumn - 1].name);
        result.problem = p;
        return result;
    }
    if (const auto refusal = kind.check(imported, texts)) {
        ImportProblem p = problemAt(ImportProblem::Check, records[refusal->row].line, fieldColumn(refusal->column));
        p.row = refusal->row;
        p.message = refusal->message;
        result.problem = p;
        return result;
    }
    table = std::move(imported);
    result.rows = int(rows);
    return result;
}

QString importProblemMessage(const ImportProblem &p, const LanguageTable &texts)
{
    using namespace ExchangeTexts;
    QString what;
    int column = p.column;
    switch (p.kind) {
    case ImportProblem::Syntax:
        switch (p.syntax) {
        case CsvSyntaxError::NotUtf8:
            what = texts.text(NotUtf8);
            column = 0;
            break;
        case CsvSyntaxError::UnclosedQuote:
            what = texts.text(UnclosedQuote);
            break;
        case CsvSyntaxError::TextAfterQuote:
            what = texts.text(TextAfterQuote);
            break;
        }
        break;
    case ImportProblem::NoHeader:
        return texts.text(NoHeader);
    case ImportProblem::UnknownColumn:
        what = texts.text(UnknownColumn).arg(p.name);
        break;
    case ImportProblem::DoubleColumn:
        what = texts.text(DoubleColumn).arg(p.name);
        break;
    case ImportProblem::TooManyFields:
        what = texts.text(TooManyFields);
        break;
    case ImportProblem::TooManyRows:
        what = texts.text(TooManyRows).arg(p.count);
        break;
    case ImportProblem::LostRow:
        what = texts.text(LostRow).arg(QString::number(p.row), p.name, QString::number(p.count));
        break;
    case ImportProblem::Check:
        what = p.message;
        break;
    }
    const QString where = column > 0 ? texts.text(AtLineColumn).arg(QString::number(p.line), QString::number(column))
                                     : texts.text(AtLine).arg(p.line);
    return where + u' ' + what;
}
