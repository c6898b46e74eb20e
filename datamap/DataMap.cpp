/*
 * Builds a map of the data array from three configuration documents: receive and send frame rows
 * say which frame bytes write or read each position, and OPC UA variable rows say which positions
 * each variable covers. `takeMapRows` turns the documents into rows, `buildDataMap` indexes the
 * rows by position, and `checkIntegrity` derives issues from both, in a fixed order of kinds.
 * `loadMapFiles` and `analyseFolder` feed that chain from a folder, and the results leave as
 * compact JSON or as text lines from the language table. The map keeps only positions something
 * touches, in ascending order, with a parallel list of their uses.
 */
#include "datamap/DataMap.h"

#include "common/NumberRuns.h"
#include "compiler/ImageCompiler.h"
#include "model/CanFrames.h"
#include "model/ConfigurationFile.h"
#include "model/OpcUaVariables.h"
#include "language/LanguageTable.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <bitset>
#include <cstring>

namespace DataMap {
namespace {

using Image::DataArraySize;

// `kindLabel` and `issueText` add int(Kind) to these bases, so the order of Kind must match the
// order of the texts.
enum Text {
    DuplicateReceiveText = 3850,
    DuplicateSendText = 3851,
    KindLabelText = 3852,       // to 3857, in Kind order
    SinglePositionText = 3858,  // to 3861: the texts of ReceiveOverlap to SendUnwritten for one position
    OneFrameOverlapText = 3872, // one receive frame writing a position twice: several positions, one
};

// Returns a null node when there is no match, and a null node has no children, so a missing list
// simply yields no rows.
pugi::xml_node elementChild(pugi::xml_node parent, const char *name)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0)
            return n;
    }
    return {};
}

// Frame rows are the element children of the root element, as the compiler reads them.
QList<FrameRow> takeFrames(const pugi::xml_document *doc, bool send)
{
    QList<FrameRow> rows;
    if (!doc)
        return rows;
    int row = 0;
    for (pugi::xml_node n = configurationRoot(*doc).first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        ++row;
        if (const std::optional<FrameSlot> f = takeFrameRow(n, send)) {
            rows.append(FrameRow{row, f->Bytes, f->Identifier, QString::fromUtf8(n.attribute("COBID").value()).trimmed(),
                                 QString::fromUtf8(n.attribute("Mnemonic").value()).trimmed(), f->Dim, f->Flags, f->Time});
        }
    }
    return rows;
}

QList<VariableRow> takeVariables(const pugi::xml_document *doc)
{
    QList<VariableRow> rows;
    if (!doc)
        return rows;
    const pugi::xml_node server = configurationRoot(*doc);
    // As the compiler takes it: a root of another name holds no variables.
    const pugi::xml_node list = std::strcmp(server.name(), "OPC_UA_Server") == 0
                                    ? elementChild(server, "OPC_UA_Server_Variables")
                                    : pugi::xml_node();
    int row = 0;
    for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        ++row;
        if (const std::optional<VariableRecord> v = takeVariableRow(n))
            rows.append(VariableRow{row, v->Position, v->Length, (v->Options & Image::OptionReadWrite) != 0, v->Name,
                                     v->VarType});
    }
    return rows;
}

// The positions of the array a variable covers: [first, end).
std::pair<int, int> coverage(const VariableRow &v)
{
    // Both ends are clamped to DataArraySize: a variable starting two positions before the end
    // with length 5 covers just those two positions, and one starting past the end covers none.
    return {std::min(v.position, DataArraySize), std::min(v.position + v.length, DataArraySize)};
}

QList<int> sortedUnique(QList<int> list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Enabled rows of one table sharing COB-ID and Type: the device may well be
// meant to take one frame twice, so it is a warning only.
void addDuplicateFrames(const QList<FrameRow> &frames, bool send, QList<Issue> &issues)
{
    QMap<quint32, QList<const FrameRow *>> byIdentifier;
    for (const FrameRow &f : frames)
        byIdentifier[f.identifier].append(&f);
    QList<Issue> found;
    for (const QList<const FrameRow *> &same : byIdentifier) {
        if (same.size() < 2)
            continue;
        Issue issue{Kind::DuplicateFrame, {}, {}, {}, {}, same.first()->cobId};
        QList<int> positions;
        for (const FrameRow *f : same) {
            (send ? issue.sendRows : issue.receiveRows).append(f->row);
            for (const quint16 p : f->bytes) {
                if (p < DataArraySize)
                    positions.append(p);
            }
        }
        issue.positions = sortedUnique(positions);
        found.append(issue);
    }
    std::sort(found.begin(), found.end(), [send](const Issue &a, const Issue &b) {
        return send ? a.sendRows.first() < b.sendRows.first() : a.receiveRows.first() < b.receiveRows.first();
    });
    issues += found;
}

QJsonArray intsJson(const QList<int> &list)
{
    QJsonArray out;
    for (const int v : list)
        out.append(v);
    return out;
}

QJsonArray bytesJson(const QList<FrameByte> &list)
{
    QJsonArray out;
    for (const FrameByte &b : list)
        out.append(QJsonObject{{QStringLiteral("row"), b.row}, {QStringLiteral("byte"), b.byte}});
    return out;
}

} // namespace

// These names are the `kind` values written by `mapJson` and by `issueLines`.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::VariablePastEnd: return QStringLiteral("variable-past-end");
    case Kind::ReceiveOverlap: return QStringLiteral("receive-overlap");
    case Kind::VariableOverlap: return QStringLiteral("variable-overlap");
    case Kind::VariableUnwritten: return QStringLiteral("variable-unwritten");
    case Kind::SendUnwritten: return QStringLiteral("send-unwritten");
    case Kind::DuplicateFrame: return QStringLiteral("duplicate-frame");
    }
    return {};
}

QString kindLabel(Kind kind, const LanguageTable &texts)
{
    return texts.text(KindLabelText + int(kind));
}

// The text is chosen by case. For a duplicate frame, the receive or send text follows whichever
// row list is filled. For a receive overlap by one frame, one position gives OneFrameOverlapText +
// 1 and several give OneFrameOverlapText. Any other single-position issue except VariablePastEnd
// uses SinglePositionText offset from ReceiveOverlap, and everything else uses FirstText +
// int(kind).
QString issueText(const Issue &issue, const LanguageTable &texts)
{
    int index = FirstText + int(issue.kind);
    if (issue.kind == Kind::DuplicateFrame)
        index = issue.sendRows.isEmpty() ? DuplicateReceiveText : DuplicateSendText;
    else if (issue.kind == Kind::ReceiveOverlap && issue.receiveRows.size() == 1)
        index = OneFrameOverlapText + (issue.positions.size() == 1 ? 1 : 0);
    else if (issue.positions.size() == 1 && issue.kind != Kind::VariablePastEnd)
        index = SinglePositionText + int(issue.kind) - int(Kind::ReceiveOverlap);
    const QString text = texts.text(index);
    const QString positions = numberRuns(issue.positions);
    switch (issue.kind) {
    case Kind::VariablePastEnd:
        return text.arg(issue.opcuaRows.value(0)).arg(issue.positions.value(0)).arg(DataArraySize);
    case Kind::ReceiveOverlap:
        return text.arg(positions, numberRuns(issue.receiveRows));
    case Kind::VariableOverlap:
        return text.arg(issue.opcuaRows.value(0)).arg(issue.opcuaRows.value(1)).arg(positions);
    case Kind::VariableUnwritten:
        return text.arg(issue.opcuaRows.value(0)).arg(positions);
    case Kind::SendUnwritten:
        return text.arg(issue.sendRows.value(0)).arg(positions);
    case Kind::DuplicateFrame:
        return text.arg(numberRuns(issue.sendRows.isEmpty() ? issue.receiveRows : issue.sendRows), issue.cobId);
    }
    return text;
}

TakenRows takeMapRows(const pugi::xml_document *opcUa, const pugi::xml_document *receive,
                      const pugi::xml_document *send)
{
    return TakenRows{takeFrames(receive, false), takeFrames(send, true), takeVariables(opcUa)};
}

// Binary search needs `touched` in ascending order, which `buildDataMap` guarantees; an untouched
// position gets one shared empty use.
const PositionUse &Map::at(int position) const
{
    static const PositionUse unused;
    const auto it = std::lower_bound(touched.begin(), touched.end(), position);
    return it != touched.end() && *it == position ? uses[size_t(it - touched.begin())] : unused;
}

Map buildDataMap(const TakenRows &rows)
{
    // Which positions are touched first, so each gets its slot once.
    std::bitset<DataArraySize> touched;
    for (const QList<FrameRow> *frames : {&rows.receive, &rows.send}) {
        for (const FrameRow &f : *frames) {
            for (quint16 p : f.bytes) {
                if (p < DataArraySize)
                    touched.set(p);
            }
        }
    }
    for (const VariableRow &v : rows.variables) {
        const auto [first, end] = coverage(v);
        for (int p = first; p < end; ++p)
            touched.set(size_t(p));
    }

    Map map;
    // Left uninitialised: only marked positions get a slot, and the passes below read slots only
    // for positions passing the same filters as the marking pass, so the two passes must keep the
    // same conditions.
    std::array<qint16, DataArraySize> slot;
    map.touched.reserve(touched.count());
    for (int p = 0; p < DataArraySize; ++p) {
        if (touched.test(size_t(p))) {
            slot[size_t(p)] = qint16(map.touched.size());
            map.touched.push_back(p);
        }
    }
    map.uses.resize(map.touched.size());
    // Frames are read as eight byte positions; `n + 1` records the byte's number within the frame
    // starting at 1, and bytes pointing outside the array are skipped.
    auto addBytes = [&](const QList<FrameRow> &frames, QList<FrameByte> PositionUse::*list) {
        for (const FrameRow &f : frames) {
            for (int n = 0; n < 8; ++n) {
                if (f.bytes[size_t(n)] < DataArraySize)
                    (map.uses[size_t(slot[f.bytes[size_t(n)]])].*list).append(FrameByte{f.row, n + 1});
            }
        }
    };
    addBytes(rows.receive, &PositionUse::writers);
    addBytes(rows.send, &PositionUse::readers);
    // Variables are appended in row order, so each position's list is ascending; `checkIntegrity`
    // relies on that when it pairs variables.
    for (const VariableRow &v : rows.variables) {
        const auto [first, end] = coverage(v);
        for (int p = first; p < end; ++p)
            map.uses[size_t(slot[size_t(p)])].variables.append(v.row);
    }
    return map;
}

QList<Issue> checkIntegrity(const TakenRows &rows, const Map &map)
{
    QList<Issue> issues;

    for (const VariableRow &v : rows.variables) {
        // The unclamped end is tested here, and the issue names the variable's first position.
        if (v.position + v.length > DataArraySize)
            issues.append(Issue{Kind::VariablePastEnd, {v.row}, {}, {}, {v.position}});
    }

    // Positions written twice, grouped by the rows that write them.
    QMap<QList<int>, QList<int>> overlaps; // rows -> positions
    QList<QList<int>> overlapOrder;
    for (size_t i = 0; i < map.touched.size(); ++i) {
        const int p = map.touched[i];
        const QList<FrameByte> &writers = map.uses[i].writers;
        if (writers.size() < 2)
            continue;
        QList<int> writerRows;
        for (const FrameByte &w : writers)
            writerRows.append(w.row);
        writerRows = sortedUnique(writerRows);
        auto it = overlaps.find(writerRows);
        if (it == overlaps.end()) {
            overlapOrder.append(writerRows);
            it = overlaps.insert(writerRows, {});
        }
        it->append(p);
    }
    for (const QList<int> &writerRows : overlapOrder)
        issues.append(Issue{Kind::ReceiveOverlap, {}, writerRows, {}, overlaps.value(writerRows)});

    // Pairs of variables sharing positions; a position lists its variables in row order.
    QMap<std::pair<int, int>, QList<int>> shared;
    // Since each position lists its variables in ascending row order, each pair key is (lower row,
    // higher row), and the QMap hands the pairs out in that order.
    for (size_t i = 0; i < map.touched.size(); ++i) {
        const int p = map.touched[i];
        const QList<int> &vars = map.uses[i].variables;
        for (qsizetype i = 0; i + 1 < vars.size(); ++i) {
            for (qsizetype j = i + 1; j < vars.size(); ++j)
                shared[{vars[i], vars[j]}].append(p);
        }
    }
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        issues.append(Issue{Kind::VariableOverlap, {it.key().first, it.key().second}, {}, {}, it.value()});

    // Only read-only variables are checked: every position they cover needs a receive frame
    // writing it.
    for (const VariableRow &v : rows.variables) {
        if (v.readWrite)
            continue;
        QList<int> unwritten;
        const auto [first, end] = coverage(v);
        for (int p = first; p < end; ++p) {
            if (map.at(p).writers.isEmpty())
                unwritten.append(p);
        }
        if (!unwritten.isEmpty())
            issues.append(Issue{Kind::VariableUnwritten, {v.row}, {}, {}, unwritten});
    }

    // Positions a read-write variable covers count as written for the send check, since they are
    // not reported as unwritten even when no receive frame writes them.
    std::bitset<DataArraySize> clientWritten;
    for (const VariableRow &v : rows.variables) {
        if (!v.readWrite)
            continue;
        const auto [first, end] = coverage(v);
        for (int p = first; p < end; ++p)
            clientWritten.set(size_t(p));
    }
    for (const FrameRow &f : rows.send) {
        QList<int> unwritten;
        for (quint16 p : f.bytes) {
            if (p < DataArraySize && map.at(p).writers.isEmpty() && !clientWritten.test(p))
                unwritten.append(p);
        }
        if (!unwritten.isEmpty())
            issues.append(Issue{Kind::SendUnwritten, {}, {}, {f.row}, sortedUnique(unwritten)});
    }

    // Duplicates come last, receive before send, each sorted by first row.
    addDuplicateFrames(rows.receive, false, issues);
    addDuplicateFrames(rows.send, true, issues);
    return issues;
}

bool hasError(const QList<Issue> &issues)
{
    return std::any_of(issues.begin(), issues.end(), [](const Issue &i) { return i.severity() == Severity::Error; });
}

// An unsaved edit, keyed by file name, takes the place of the file on disk. A loaded document must
// also pass `tableFromDocument`; the first file that fails stops the load with empty rows. A
// document neither loaded nor failed contributes no rows.
MapFiles loadMapFiles(const QString &folder, const QHash<QString, QByteArray> &unsaved)
{
    MapFiles out;
    struct File
    {
        const char *name;
        const TableFormat &format;
        pugi::xml_document doc;
        bool present = false;
    };
    // The pugixml documents cannot be copied, so they are built in place in the array; `format` is
    // held by reference.
    File files[] = {{Image::OpcUaServerFile, OpcUa::format(), {}},
                    {Image::CanRecFramesFile, receiveFrames().format, {}},
                    {Image::CanSendFramesFile, sendFrames().format, {}}};
    const QDir dir(folder);
    for (File &f : files) {
        const auto edited = unsaved.constFind(QLatin1String(f.name));
        const XmlLoadResult result = edited != unsaved.cend() ? parseXml(*edited, f.doc)
                                                              : loadXmlFile(dir.filePath(QLatin1String(f.name)), f.doc);
        QString reason = result.failed() ? result.reason : QString();
        if (result.loaded()) {
            // Refused as its table window refuses it: the rows cannot be found.
            RuleTable scratch = f.format.emptyTable();
            reason = tableFromDocument(f.doc, f.format, scratch).problem;
        }
        if (!reason.isEmpty()) {
            out.failure = QStringLiteral("%1: %2").arg(QLatin1String(f.name), reason);
            return out;
        }
        f.present = result.loaded();
    }
    auto docOf = [](const File &f) { return f.present ? &f.doc : nullptr; };
    out.rows = takeMapRows(docOf(files[0]), docOf(files[1]), docOf(files[2]));
    return out;
}

// The map and issues are built even after a failure, from whatever rows loaded; the compile runs
// only when all three files loaded.
Analysis analyseFolder(const QString &folder)
{
    Analysis a;
    MapFiles files = loadMapFiles(folder);
    a.failure = std::move(files.failure);
    a.rows = std::move(files.rows);
    a.map = buildDataMap(a.rows);
    a.issues = checkIntegrity(a.rows, a.map);
    if (!a.failure) {
        // What the compile refuses the map refuses too, for the same reason.
        const CompiledImages compiled = compileFolder(folder);
        if (!compiled.ok)
            a.refusal = compiled.message;
    }
    return a;
}

// Lists only touched positions, ascending, with a newline after the compact JSON.
QByteArray mapJson(const Map &map, const QList<Issue> &issues, const std::optional<QString> &refusal)
{
    QJsonArray positions;
    for (size_t i = 0; i < map.touched.size(); ++i) {
        const PositionUse &use = map.uses[i];
        positions.append(QJsonObject{{QStringLiteral("position"), map.touched[i]},
                                     {QStringLiteral("writers"), bytesJson(use.writers)},
                                     {QStringLiteral("readers"), bytesJson(use.readers)},
                                     {QStringLiteral("variables"), intsJson(use.variables)}});
    }
    QJsonArray issueList;
    for (const Issue &issue : issues) {
        const QJsonObject rows{{QStringLiteral("opcua"), intsJson(issue.opcuaRows)},
                               {QStringLiteral("receive"), intsJson(issue.receiveRows)},
                               {QStringLiteral("send"), intsJson(issue.sendRows)}};
        issueList.append(QJsonObject{
            {QStringLiteral("kind"), kindName(issue.kind)},
            {QStringLiteral("severity"), issue.severity() == Severity::Error ? QStringLiteral("error") : QStringLiteral("warning")},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("positions"), intsJson(issue.positions)}});
    }
    QJsonObject whole{{QStringLiteral("positions"), positions}, {QStringLiteral("issues"), issueList}};
    if (refusal)
        whole.insert(QStringLiteral("refused"), *refusal);
    return QJsonDocument(whole).toJson(QJsonDocument::Compact) + '\n';
}

// `labels` picks the translated label over the stable kind name that `mapJson` also uses.
static QStringList linesOf(const QList<Issue> &issues, const LanguageTable &texts, bool labels)
{
    QStringList lines;
    for (const Issue &issue : issues) {
        const QString kind = labels ? kindLabel(issue.kind, texts) : kindName(issue.kind);
        lines << QStringLiteral("%1: %2").arg(kind, issueText(issue, texts));
    }
    return lines;
}

QStringList issueLines(const QList<Issue> &issues, const LanguageTable &texts)
{
    return linesOf(issues, texts, false);
}

QStringList issueLabelLines(const QList<Issue> &issues, const LanguageTable &texts)
{
    return linesOf(issues, texts, true);
}

} // namespace DataMap
