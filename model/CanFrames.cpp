/*
 * Describes the receive and send CAN frame tables and checks their rows. Each FrameTable is built
 * once, on first use, from a shared column layout plus its time column, the column that gates that
 * time, its first byte column and the language-table indices of its messages. checkFrames walks
 * the rows up to the first empty identifier and returns the first failure it finds.
 * frameCheckMessage turns that failure into text, and giveDefaultType fills a blank type with the
 * 11-bit name.
 */
#include "model/CanFrames.h"

#include "common/NumberText.h"
#include "language/LanguageTable.h"

namespace Can {

const QStringList &typeNames()
{
    static const QStringList names{QString::fromLatin1(Type11Bit), QString::fromLatin1(Type29Bit)};
    return names;
}

} // namespace Can

namespace {

using Can::Type11Bit;

QList<ColumnKind> frameKinds(QList<ColumnKind> middle)
{
    // The kinds follow the same column order as frameAttributes, so entry k of each describes one
    // column: 4 leading, the table's own, 8 bytes, the mnemonic, which makes 14 for receive and 17
    // for send.
    QList<ColumnKind> kinds{ColumnKind::Checkbox, ColumnKind::Text, ColumnKind::List, ColumnKind::Text};
    kinds += middle;
    for (int k = 0; k < 8; ++k)
        kinds.append(ColumnKind::List);
    kinds.append(ColumnKind::Text);
    return kinds;
}

QList<TableAttribute> frameAttributes(QString missingType, QList<TableAttribute> middle)
{
    // CAN_Type's second field comes from the caller: empty for the receive table and the 11-bit
    // type name for the send table.
    QList<TableAttribute> attributes{
        {"Enable", QStringLiteral("Y")},
        {"COBID", {}},
        {"CAN_Type", missingType},
        {"Dim", {}},
    };
    attributes += middle;
    for (const char *name : {"Byte1", "Byte2", "Byte3", "Byte4", "Byte5", "Byte6", "Byte7", "Byte8"})
        attributes.append(TableAttribute{name, {}});
    attributes.append(TableAttribute{"Mnemonic", {}});
    return attributes;
}

bool isYes(const QString &text)
{
    // Blanks and case are ignored, so " y " enables a row and "Yes" does not.
    return trimBlanks(text).toUpper() == u"Y";
}

} // namespace

const FrameTable &receiveFrames()
{
    // A gate column of 0 makes checkFrames test the timeout of every enabled row.
    static const FrameTable table{
        {
            "Receive_Frames",
            nullptr,
            Can::Rows,
            RuleTable::Variant::Text,
            frameKinds({ColumnKind::Text}),
            frameAttributes({}, {{"TimeOut", QStringLiteral("0")}}),
            Can::CobId,
        },
        Can::Receive::TimeOut,
        0,
        Can::Receive::Byte1,
        {1944, 1945, 1946, 1947, 1948, {1949, 1951, 1952, 1953, 1954, 1955, 1956, 1957}, 1950, TxtCobIdNeeds29Bit, TxtCanTypeNotInList},
    };
    return table;
}

const FrameTable &sendFrames()
{
    // The send table's time is checked only on rows whose OnTimer column reads Y.
    static const FrameTable table{
        {
            "Transmit_Frames",
            nullptr,
            Can::Rows,
            RuleTable::Variant::Text,
            frameKinds({ColumnKind::Checkbox, ColumnKind::Checkbox, ColumnKind::Checkbox, ColumnKind::Text}),
            frameAttributes(QString::fromLatin1(Type11Bit),
                            {{"OnChange", QStringLiteral("Y")},
                             {"OnCMD", QStringLiteral("N")},
                             {"OnTimer", QStringLiteral("N")},
                             {"Time", QStringLiteral("0"), Can::Send::OnTimer}}),
            Can::CobId,
        },
        Can::Send::Time,
        Can::Send::OnTimer,
        Can::Send::Byte1,
        {2047, 2048, 2049, 2050, 2051, {2052, 2054, 2055, 2056, 2057, 2058, 2059, 2060}, 2053, TxtCobIdNeeds29Bit, TxtCanTypeNotInList},
    };
    return table;
}

std::optional<FrameCheckFailure> checkFrames(const RuleTable &frames, const FrameTable &kind)
{
    using namespace Can;
    const FrameCheckTexts &t = kind.texts;
    const int lastByte = Image::DataArraySize - 1;
    // Rows are scanned from 1.
    for (int row = 1; row < frames.rowCount(); ++row) {
        const QString &cobId = frames.text(row, CobId);
        if (trimBlanks(cobId).isEmpty())
            break; // the table ends here, as the saved file will
        // A disabled row is not checked, yet an empty identifier on it still ends the table.
        if (!isYes(frames.text(row, Enable)))
            continue;
        const QString type = trimBlanks(frames.text(row, Type));
        // An empty type passes here and is then treated as 11-bit below.
        if (!type.isEmpty() && !typeNames().contains(type))
            return FrameCheckFailure{row, t.type, false};
        if (type == QLatin1String(Type29Bit)) {
            if (!inRange(cobId, 0, MaxCobId29))
                return FrameCheckFailure{row, t.cobId29, false};
        } else if (!inRange(cobId, 0, MaxCobId11)) {
            // Without "2.0B" the frame goes out with an 11-bit identifier: a
            // 29-bit number here would be cut, so it needs the Type said.
            const bool untyped = type != QLatin1String(Type11Bit) && inRange(cobId, MaxCobId11 + 1, MaxCobId29);
            // With an empty type, an identifier above MaxCobId11 but within MaxCobId29 gets the
            // untyped message. With the 11-bit type named, or an identifier beyond 29 bits, it
            // gets the 11-bit message.
            return FrameCheckFailure{row, untyped ? t.cobIdUntyped : t.cobId11, false};
        }
        // An unreadable dimension reads as -1 and fails, as does 0. Only the first dimension byte
        // columns are checked below, so bytes past them may hold anything.
        const qint32 dimension = numberText(frames.text(row, Dimension), -1);
        if (dimension < 1 || dimension > MaxDimension)
            return FrameCheckFailure{row, t.dimension, false};
        if ((kind.timeGate == 0 || isYes(frames.text(row, kind.timeGate)))
            && !inRange(frames.text(row, kind.timeColumn), 0, MaxTime))
            return FrameCheckFailure{row, t.time, false};
        for (int k = 0; k < dimension; ++k) {
            const QString &cell = frames.text(row, kind.firstByte + k);
            const QString trimmed = trimBlanks(cell);
            // An empty cell or the NoByte marker is allowed anywhere within the dimension.
            if (trimmed.isEmpty() || trimmed == QLatin1String(NoByte))
                continue;
            if (!inRange(cell, 0, lastByte))
                return FrameCheckFailure{row, t.bytes[k], true};
        }
    }
    return std::nullopt;
}

bool giveDefaultType(RuleTable &frames, int row)
{
    using namespace Can;
    // Only a data row with an identifier and a blank type is changed, and the return says whether
    // it was.
    if (!frames.isDataRow(row) || trimBlanks(frames.text(row, CobId)).isEmpty()
        || !trimBlanks(frames.text(row, Type)).isEmpty())
        return false;
    frames.setText(row, Type, QString::fromLatin1(Type11Bit));
    return true;
}

QString frameCheckMessage(const FrameCheckFailure &failure, const FrameTable &kind, const LanguageTable &texts)
{
    // The prefix text, the row number and the failure's own text are joined; for row 3 that reads
    // prefix, "3", then the failure's text.
    QString message = texts.text(kind.texts.prefix) + QString::number(failure.row) + texts.text(failure.text);
    if (failure.byteRange)
        message += QString::number(Image::DataArraySize - 1) + texts.text(kind.texts.orNone);
    return message;
}
