/*
 * Moves the three rule tables (OPC UA variables, CAN receive frames, CAN send frames) to and from
 * CSV. tableKinds pairs each kind with its file, format, document loader and check, and entryLists
 * caches the list-column indexes of each format. Export writes a header of attribute names, then
 * the rows up to the last one that is neither new nor blank, guarding formula-like cells.
 * importCsv checks the header, record sizes and cells, builds an XML document from the records,
 * and loads it into a copy of the table. It then applies the type-length rule, the lost-row test
 * and the kind's check before replacing the table.
 */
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
    // Column 0 is skipped. Example: a row with Y in column 1 and all else empty is new; a row with
    // every cell empty is blank.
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
        // The refusal names a row and column so that the import can point at the matching record
        // and field.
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
    // The COB-ID column is used when the failure text matches none of the other columns.
    int column = Can::CobId;
    if (failure->text == t.type)
        column = Can::Type;
    else if (failure->text == t.dimension)
        column = Can::Dimension;
    else if (failure->text == t.time)
        column = kind.timeColumn;
    // A failure with a byteRange is tied to the byte column whose text it carries; if several
    // match, the last one wins.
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

// The entries of each list column, as the table's window offers them.
QList<EntryIndex> listsOf(const TableFormat &format)
{
    // One slot per table column, column 0 included, so lists[c] lines up with table column c.
    // Slots of non-list columns stay as empty indexes.
    QList<EntryIndex> lists(format.kinds.size() + 1);
    // The format is identified by address. Any format that is neither the OPC UA format nor the
    // receive frames' format is treated as send frames.
    if (&format == &OpcUa::format()) {
        lists[OpcUa::Type] = EntryIndex(OpcUa::typeNames());
        lists[OpcUa::ReadWrite] = EntryIndex(OpcUa::accessNames());
        return lists;
    }
    const FrameTable &frames = &format == &receiveFrames().format ? receiveFrames() : sendFrames();
    lists[Can::Type] = EntryIndex(Can::typeNames());
    // All eight byte columns share one index built from noneAndNumbers(Image::DataArraySize).
    const EntryIndex positions(noneAndNumbers(Image::DataArraySize));
    for (int k = 0; k < 8; ++k)
        lists[frames.firstByte + k] = positions;
    return lists;
}

const QList<EntryIndex> &entryLists(const TableKind &kind)
{
    // Built once, on first call, for every kind, and keyed by format address. kind must be one of
    // tableKinds(), since the result of constFind is dereferenced without a check.
    static const QHash<const TableFormat *, QList<EntryIndex>> lists = [] {
        QHash<const TableFormat *, QList<EntryIndex>> all;
        for (const TableKind &k : tableKinds())
            all.insert(&k.format, listsOf(k.format));
        return all;
    }();
    return *lists.constFind(&kind.format);
}

// A spreadsheet runs a cell beginning with one of these as a formula; export
// writes such a cell behind a "'", which the import takes away again. A cell
// beginning with "'" gets one too, so that every cell comes back as it was.
bool needsGuard(const QString &cell)
{
    // Example: "=1+2" exports as "'=1+2". "'x" exports as "''x", and import strips one quote to
    // give back "'x".
    static const QString starts = QStringLiteral("=+-@\t\r'");
    return !cell.isEmpty() && starts.contains(cell.front());
}

QString guardedCell(const QString &cell)
{
    return needsGuard(cell) ? QChar(u'\'') + cell : cell;
}

QString unguardedCell(const QString &field)
{
    // The leading quote is removed only when the rest would itself need a guard, so a file cell
    // "'abc" imports unchanged.
    return field.startsWith(u'\'') && needsGuard(field.mid(1)) ? field.mid(1) : field;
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
    // Frame kinds wrap the shared tableFromDocument and framesRefusal with their own frame table.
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
        // Names compare exactly, case included. An unknown name gives nullptr.
        if (name == QLatin1String(kind.name))
            return &kind;
    }
    return nullptr;
}

TableLoad loadTableKind(const TableKind &kind, const QString &path, RuleTable &table)
{
    pugi::xml_document doc;
    const XmlLoadResult file = loadXmlFile(path, doc);
    // A file that loads is filled in by the kind's loader. Otherwise the table is cleared, and
    // only the file result is returned.
    if (file.loaded())
        return kind.fromDocument(doc, table);
    clearTable(table);
    TableLoad result;
    result.file = file;
    return result;
}

int exportedRowCount(const RuleTable &table)
{
    // Scans upward from the last data row while rows are new or blank. Example: rows 1 to 3 filled
    // and 4 onward new export three rows. Blank rows between kept rows are still exported.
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
    // Attribute k of the format heads field k and is filled from table column k+1.
    for (const TableAttribute &a : format.attributes)
        header.append(QString::fromLatin1(a.name));
    records.append(header);
    for (int row = 1; row <= rows; ++row) {
        QStringList record;
        record.reserve(format.attributes.size());
        for (int k = 0; k < format.attributes.size(); ++k)
            record.append(guardedCell(cellValue(table, row, k + 1)));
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
    // At most MaxImportProblems problems are kept for display, but every one is counted.
    auto refuse = [&](const ImportProblem &p) {
        if (result.problems.size() < MaxImportProblems)
            result.problems.append(p);
        ++result.problemCount;
    };
    CsvText parsed = parseCsvFile(csv);
    std::optional<ImportProblem> syntax;
    if (parsed.error) {
        // Listed after the problems of the records before it.
        syntax = problemAt(ImportProblem::Syntax, parsed.error->line, parsed.error->column);
        syntax->syntax = parsed.error->kind;
    }
    // done appends the syntax error last and returns. Every return that may carry a syntax error
    // goes through it.
    auto done = [&] {
        if (syntax)
            refuse(*syntax);
        return result;
    };
    QList<CsvRecord> &records = parsed.records;
    // Blank records at the end are no rows (spreadsheets like to add some).
    while (!syntax && !records.isEmpty() && isBlankRecord(records.last()))
        records.removeLast();
    // With a syntax error and no records left, only the syntax problem is reported, not NoHeader.
    if (records.isEmpty()) {
        if (!syntax)
            refuse(problemAt(ImportProblem::NoHeader, 1, 0));
        return done();
    }

    // The header: attribute k of the format for each field, or refused.
    const CsvRecord &header = records.first();
    QList<int> attributeOf;        // per field
    QHash<int, int> fieldOf;       // per attribute present: its field
    // Each header field is matched to an attribute after trimming, ignoring case. Unknown names
    // and repeats are refused, but the scan continues, so every header fault is listed.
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
            refuse(p);
            continue;
        }
        attributeOf.append(found);
        fieldOf.insert(found, j);
    }
    // Any header refusal stops the import here, so wherever attributeOf is used below it lines up
    // field for field with the header.
    if (result.failed())
        return done();
    // Maps a table column to its field number in the file, from 1, or to 0 when the header lacks
    // that attribute. Example: column 3 is attribute 2; if fieldOf holds 4 for it, the result is
    // 5.
    auto fieldColumn = [&](int tableColumn) { return fieldOf.value(tableColumn - 1, -1) + 1; };

    // Records past the table's rows are not checked.
    const int rows = int(qMin<qsizetype>(records.size() - 1, format.rows));
    std::optional<ImportProblem> tooMany;
    if (records.size() - 1 > format.rows) {
        tooMany = problemAt(ImportProblem::TooManyRows, records[format.rows + 1].line, 0);
        tooMany->count = format.rows;
    }

    // Each record's cells as a paste would take them, as the table's file would hold them.
    const QList<EntryIndex> &lists = entryLists(kind);
    // Accepted values go into a document shaped like the table's file: root, optional list
    // element, one row element per record. The kind's loader then reads them as it reads a file.
    pugi::xml_document doc;
    pugi::xml_node parent = doc.append_child(format.root);
    if (format.list)
        parent = parent.append_child(format.list);
    QList<int> withoutLength; // rows whose Length the Type gives
    for (int r = 1; r <= rows; ++r) {
        const CsvRecord &record = records[r];
        // A record with the wrong field count is refused whole. TooManyFields points at the first
        // extra field; TooFewFields points at no column.
        if (record.fields.size() != header.fields.size()) {
            const bool more = record.fields.size() > header.fields.size();
            ImportProblem p = problemAt(more ? ImportProblem::TooManyFields : ImportProblem::TooFewFields, record.line,
                                        more ? int(header.fields.size()) + 1 : 0);
            p.row = r;
            p.count = int(record.fields.size());
            p.header = int(header.fields.size());
            refuse(p);
            continue;
        }
        pugi::xml_node element = parent.append_child("row");
        bool hasLength = false;
        for (int j = 0; j < header.fields.size(); ++j) {
            const int column = attributeOf[j] + 1;
            const QString value = unguardedCell(record.fields[j]);
            // Checked against the current table's cell at row r, which decides whether an empty
            // box value is allowed.
            const CellCheck cell = acceptedCell(table, r, column, value, lists);
            if (cell.refused) {
                ImportProblem p = problemAt(ImportProblem::Cell, record.line, j + 1);
                p.row = r;
                p.tableColumn = column;
                p.cell = *cell.refused;
                p.name = value;
                refuse(p);
                // A refused cell skips only its own attribute; the rest of the record is still
                // checked, so every bad cell is listed.
                continue;
            }
            // Blank text stands for an empty cell but stays as written, so
            // that it makes the round trip and counts as the window's would.
            const QString kept = trimBlanks(value).isEmpty() ? value : cell.value;
            element.append_attribute(format.attributes[column - 1].name).set_value(kept.toUtf8().constData());
            // A Length counts as given only when it is not blank. OPC UA rows without one take
            // their length from the Type later.
            hasLength = hasLength || (column == OpcUa::Length && !trimBlanks(kept).isEmpty());
        }
        if (!hasLength && &format == &OpcUa::format())
            withoutLength.append(r);
    }
    // TooManyRows is recorded after the record problems, so problems list in file order.
    if (tooMany)
        refuse(*tooMany);
    // Any problem so far, or a syntax error, leaves the caller's table untouched.
    if (result.failed() || syntax)
        return done();

    // Works on a copy, so the table changes only if every later check passes.
    RuleTable imported = table;
    kind.fromDocument(doc, imported);
    if (&format == &OpcUa::format()) {
        // As choosing the Type in the window does; the file's ReadWrite stands.
        for (const int row : std::as_const(withoutLength)) {
            // ReadWrite is saved around setVariableLength so that the file's value stays.
            const QString access = imported.text(row, OpcUa::ReadWrite);
            setVariableLength(imported, row);
            imported.setText(row, OpcUa::ReadWrite, access);
        }
    }

    // Refused where the window's save would refuse it: rows past a blank key.
    if (const auto gap = rowsLostOnSave(imported, format)) {
        const int row = gap->lostRows.first(); // rows past the file's are empty
        // Record r fills table row r, so records[row] gives the file line of the lost row.
        ImportProblem p = problemAt(ImportProblem::LostRow, records[row].line, fieldColumn(format.keyColumn));
        p.row = row;
        p.tableColumn = format.keyColumn;
        p.count = gap->emptyRow;
        p.name = QString::fromLatin1(format.attributes[format.keyColumn - 1].name);
        refuse(p);
    } else if (const auto refusal = kind.check(imported, texts)) {
        ImportProblem p = problemAt(ImportProblem::Check, records[refusal->row].line, fieldColumn(refusal->column));
        p.row = refusal->row;
        p.tableColumn = refusal->column;
        p.message = refusal->message;
        refuse(p);
    }
    if (result.failed())
        return done();
    // Only now does the caller's table change; rows reports how many records filled it.
    table = std::move(imported);
    result.rows = rows;
    return result;
}

QString importProblemMessage(const ImportProblem &p, const TableKind &kind, const LanguageTable &texts)
{
    using namespace ExchangeTexts;
    QString what;
    // For NotUtf8 the column is cleared below, so only the line is named.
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
    case ImportProblem::TooFewFields:
        // A record of a single field gets its own wording, which names only the header's field
        // count.
        what = p.count == 1 ? texts.text(OneField).arg(p.header)
                            : texts.text(TooFewFields).arg(QString::number(p.count), QString::number(p.header));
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
    case ImportProblem::Cell:
        switch (p.cell) {
        case PasteProblem::NotYesNo:
            what = texts.text(NotYesNo).arg(p.name);
            break;
        case PasteProblem::HoldsNul:
            what = texts.text(HoldsNul);
            break;
        default:
            what = texts.text(NotAnEntry).arg(p.name);
            break;
        }
        break;
    }
    QString where;
    // A problem tied to a record (row > 0) names the file line and table row, plus the attribute
    // when tableColumn is in range. Other problems name the line and, if set, the field column.
    if (p.row > 0) {
        // A record: its file line and the table row it fills, told apart.
        const TableFormat &format = kind.format;
        where = p.tableColumn > 0 && p.tableColumn <= format.attributes.size()
            ? texts.text(AtRecordColumn)
                  .arg(QString::number(p.line), QString::number(p.row),
                       QString::fromLatin1(format.attributes[p.tableColumn - 1].name))
            : texts.text(AtRecord).arg(QString::number(p.line), QString::number(p.row));
    } else {
        where = column > 0 ? texts.text(AtLineColumn).arg(QString::number(p.line), QString::number(column))
                           : texts.text(AtLine).arg(p.line);
    }
    // The place comes first, then what went wrong, joined by a space.
    return where + u' ' + what;
}

QString importProblemsMessage(const TableImport &import, const TableKind &kind, const LanguageTable &texts)
{
    QStringList lines;
    for (const ImportProblem &p : import.problems)
        lines.append(importProblemMessage(p, kind, texts));
    // Problems beyond those kept are summed up in one last line: with 25 counted and 20 kept, it
    // tells of 5 more.
    if (import.problemCount > import.problems.size())
        lines.append(texts.text(ExchangeTexts::MoreProblems).arg(import.problemCount - import.problems.size()));
    return lines.join(u'\n');
}

QString importedRowsMessage(int rows, const LanguageTable &texts)
{
    // The singular text is used only for exactly one row.
    return texts.text(rows == 1 ? ExchangeTexts::RowRead : ExchangeTexts::RowsRead).arg(rows);
}
