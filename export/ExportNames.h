#pragma once
// Names the exports write: identifiers made from the table's free text, each
// once, and what is left out of an export, with its table row.

#include <QSet>
#include <QString>

class LanguageTable;

namespace Export {

// `text` as an identifier: every character other than an ASCII letter, digit
// or '_' becomes '_', and a leading digit gets a '_' before it; `fallback`
// when nothing of `text` is left but '_'.
QString identifierOf(const QString &text, const QString &fallback);
// `name`, or `name_2`, `name_3`... : the first not in `taken`, which then holds it.
QString takeUnique(const QString &name, QSet<QString> &taken);

enum class Table { Variables, Receive, Send };

// One row an export could not describe, and why (a text of the language table).
struct LeftOut
{
    Table table = Table::Variables;
    int row = 0;       // 1-based table row
    QString name;      // the variable's Name or the frame's Mnemonic, as written
    int reason = 0;    // text index
    QString argument;  // fills the reason's %1, when it has one
};

// "OPC UA row 3 (Speed): its bytes are spread over two or more frames".
QString leftOutText(const LeftOut &leftOut, const LanguageTable &texts);

} // namespace Export
