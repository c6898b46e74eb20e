/*
 * Reads DBC-format text into a Database. A Lexer hands out tokens that carry their line, column
 * and whether they start or are indented on a line. A Parser picks a reader method for each
 * statement by its leading keyword. Statements that name a message or signal by its written
 * identifier (comments, value lists, value types, senders, attributes) are queued and tied to
 * their targets in resolve() once every message is read. Hard errors throw a Failure that
 * readDatabaseText turns into a ReadResult. Soft problems become notes, capped at MaxNotes plus
 * one marker. Messages are kept as language-neutral Text values that textOf renders later with any
 * LanguageTable.
 */
#include "dbc/DbcReader.h"

#include "common/FileAccess.h"
#include "language/LanguageTable.h"
#include "language/TextDecoding.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>

namespace Dbc {

// The message's own value wins. Otherwise the result is the default of the first BO_ definition of
// that name that has a non-null default, which resolve() fills from BA_DEF_DEF_ statements. If
// neither exists the result is nullopt.
std::optional<QString> Database::messageAttribute(const Message &message, const QString &name) const
{
    const auto found = message.attributes.constFind(name);
    if (found != message.attributes.constEnd())
        return *found;
    for (const AttributeDefinition &d : attributeDefinitions) {
        if (d.name == name && d.object == QLatin1String("BO_") && !d.defaultValue.isNull())
            return d.defaultValue;
    }
    return std::nullopt;
}

// True as soon as any definition of that name targets signals, whether or not it has a default.
bool Database::definesSignalAttribute(const QString &name) const
{
    return std::any_of(attributeDefinitions.begin(), attributeDefinitions.end(), [&](const AttributeDefinition &d) {
        return d.name == name && d.object == QLatin1String("SG_");
    });
}

// Linear search that returns the first match in file order. `id` holds the 29 low bits, so the
// written identifiers 0x80000123 and 0x123 both match 0x123.
const Message *Database::message(quint32 id) const
{
    for (const Message &m : messages) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

namespace {

// End is produced only at the end of the text; Other is one character that no other kind takes.
enum class Kind { End, Ident, Number, String, Punct, Other };

struct Token
{
    Kind kind = Kind::End;
    // A view into the lexer's text, so it is valid only while the text given to the Parser lives.
    QStringView text;  // as written (a string without its quotes)
    QString string;    // a string's text, escapes resolved
    int line = 1;
    int column = 1;
    // Also true for the first token of the text, because next() starts with lineStart set at
    // position 0.
    bool lineStart = false; // first token on its line
    bool indented = false;  // blanks before it on its line

    bool is(char c) const { return kind == Kind::Punct && text.size() == 1 && text[0] == QLatin1Char(c); }
    bool isWord(const char *w) const { return kind == Kind::Ident && text == QLatin1String(w); }
};

// The reader's texts. The field and subject lists are '|'-separated items.
enum : int {
    // Indices into a LanguageTable; TxtFields and TxtSubjects are the two '|'-separated lists that
    // field() and subject() pick items from.
    TxtLineColumn = 3876,
    TxtLine = 3877,
    TxtNoClosingQuote = 3878,
    TxtNoSection = 3879,
    TxtSignalOutsideMessage = 3880,
    TxtExpected = 3881,
    TxtExpectedQuoted = 3882,
    TxtExpectedWhole = 3883,
    TxtNotANumber = 3884,
    TxtOutOfRange = 3885,
    TxtEndOfFile = 3886,
    TxtAText = 3887,
    TxtCharacter = 3888,
    TxtUnknownSection = 3889,
    TxtUnreadable = 3890,
    TxtCommentNotAttached = 3891,
    TxtAfterComment = 3892,
    TxtNoSuchMessage = 3893,
    TxtNoSuchSignal = 3894,
    TxtMoreNotes = 3895,
    TxtFields = 3896,
    TxtSubjects = 3897,
};

const LanguageTable &englishTexts()
{
    // Built once on first use and shared; it serves as the reference English text for list lookups
    // and for the error text of readDatabaseText.
    static const LanguageTable english = [] {
        LanguageTable t;
        t.reset();
        return t;
    }();
    return english;
}

Text literal(const QString &text)
{
    // Index 0 marks a literal, which textOf returns unchanged in every language.
    return Text{0, -1, text, {}};
}

Text phrase(int index, QList<Text> arguments = {})
{
    // Item -1 marks a whole phrase whose %1..%4 are filled from `arguments`.
    return Text{index, -1, {}, std::move(arguments)};
}

// The item of the English list at `list` that reads `english`.
Text listItem(int list, const char *english)
{
    // The item's position in the English list is what is stored, so a translation is looked up by
    // position. For example, field("a keyword") becomes Text{TxtFields, k}, where k is the
    // position of "a keyword". A name missing from the list asserts in debug builds and falls back
    // to the English words as a literal.
    const int item = int(englishTexts().text(list).split(QLatin1Char('|')).indexOf(QLatin1String(english)));
    Q_ASSERT(item >= 0);
    return item >= 0 ? Text{list, item, {}, {}} : literal(QLatin1String(english));
}

Text field(const char *english)
{
    return listItem(TxtFields, english);
}

Text subject(const char *english)
{
    return listItem(TxtSubjects, english);
}

Text numberText(qint64 n)
{
    return literal(QString::number(n));
}

struct Failure
{
    // Line and column of the token that caused the failure, both counting from 1.
    int line;
    int column;
    Text reason;
};

bool identStart(QChar c)
{
    // QChar::isLetter accepts non-ASCII letters, so these can start a name.
    return c == QLatin1Char('_') || c.isLetter();
}

bool identPart(QChar c)
{
    return identStart(c) || c.isDigit();
}

bool isDigit(QChar c)
{
    // ASCII digits only, unlike QChar::isDigit in identPart: a non-ASCII digit can continue a name
    // but never starts a number.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Splits the text into tokens one at a time.
class Lexer
{
public:
    // Keeps a reference, not a copy: the text must outlive the lexer and every token view taken
    // from it.
    explicit Lexer(const QString &text) : m_text(text) {}

    Token next()
    {
        bool lineStart = m_pos == 0;
        bool blanks = false;
        const qsizetype n = m_text.size();
        // Skips blanks and newlines. Each newline moves the line count and marks the next token as
        // the first on its line; blanks seen after the last newline make it indented.
        while (m_pos < n) {
            const QChar c = m_text[m_pos];
            if (c == QLatin1Char('\n')) {
                ++m_pos;
                ++m_line;
                m_lineBegin = m_pos;
                lineStart = true;
                blanks = false;
            } else if ((c.unicode() <= 32 && c.unicode() != 0) || c.unicode() == 0xFEFF) {
                ++m_pos; // a NUL is no blank: the grammar reports it
                blanks = true;
            } else {
                break;
            }
        }

        Token t;
        t.line = m_line;
        // Columns count UTF-16 units from the last newline, starting at 1.
        t.column = int(m_pos - m_lineBegin) + 1;
        t.lineStart = lineStart;
        t.indented = lineStart && blanks;
        // At the end of the text the token keeps Kind::End and an empty text.
        if (m_pos >= n)
            return t;

        const qsizetype begin = m_pos;
        const QChar c = m_text[m_pos];
        const auto sign = [&](qsizetype p) {
            return p < n && (m_text[p] == QLatin1Char('+') || m_text[p] == QLatin1Char('-'));
        };
        const auto digitAt = [&](qsizetype p) { return p < n && isDigit(m_text[p]); };

        if (identStart(c)) {
            while (m_pos < n && identPart(m_text[m_pos]))
                ++m_pos;
            t.kind = Kind::Ident;
        } else if (isDigit(c) || (sign(m_pos) && (digitAt(m_pos + 1) || (m_pos + 2 < n && m_text[m_pos + 1] == QLatin1Char('.') && digitAt(m_pos + 2))))
                   || (c == QLatin1Char('.') && digitAt(m_pos + 1))) {
            // A number is an optional sign, digits, an optional fraction, and an exponent only
            // when digits follow the 'e'. Thus "-.5" and "1e+3" are single numbers, while "1e"
            // gives the number "1" followed by the identifier "e". "2017_5" gives "2017" and then
            // "_5", which ident() glues back together. A sign with no digit after it, as in "@1-",
            // is left for the punctuation branch.
            if (sign(m_pos))
                ++m_pos;
            while (digitAt(m_pos))
                ++m_pos;
            if (m_pos < n && m_text[m_pos] == QLatin1Char('.')) {
                ++m_pos;
                while (digitAt(m_pos))
                    ++m_pos;
            }
            if (m_pos < n && (m_text[m_pos] == QLatin1Char('e') || m_text[m_pos] == QLatin1Char('E'))
                && (digitAt(m_pos + 1) || (sign(m_pos + 1) && digitAt(m_pos + 2)))) {
                m_pos += sign(m_pos + 1) ? 2 : 1;
                while (digitAt(m_pos))
                    ++m_pos;
            }
            t.kind = Kind::Number;
        } else if (c == QLatin1Char('"')) {
            ++m_pos;
            QString s;
            for (;;) {
                if (m_pos >= n)
                    throw Failure{t.line, t.column, phrase(TxtNoClosingQuote)};
                const QChar d = m_text[m_pos++];
                if (d == QLatin1Char('"'))
                    break;
                if (d == QLatin1Char('\\') && m_pos < n
                    && (m_text[m_pos] == QLatin1Char('"') || m_text[m_pos] == QLatin1Char('\\'))) {
                    s.append(m_text[m_pos++]);
                    continue;
                }
                if (d == QLatin1Char('\n')) {
                    ++m_line;
                    m_lineBegin = m_pos;
                }
                s.append(d);
            }
            t.kind = Kind::String;
            t.string = s;
            // `text` is the raw content between the quotes (escapes unresolved); m_pos is already
            // past the closing quote, hence the -2.
            t.text = QStringView(m_text).mid(begin + 1, m_pos - begin - 2);
            return t;
        } else if (QStringView(u":;,|@()[]+-").contains(c)) {
            ++m_pos;
            t.kind = Kind::Punct;
        } else {
            // Any other single character, including NUL, becomes its own token so that the grammar
            // can report it.
            ++m_pos;
            t.kind = Kind::Other;
        }
        t.text = QStringView(m_text).mid(begin, m_pos - begin);
        return t;
    }

    // The text that follows a token of this text.
    QStringView restAfter(QStringView token) const
    {
        // `token` must be a view into m_text; the pointer difference gives the offset where it
        // ends.
        const qsizetype end = token.data() + token.size() - m_text.constData();
        return QStringView(m_text).mid(end);
    }

private:
    const QString &m_text;
    qsizetype m_pos = 0;
    qsizetype m_lineBegin = 0;
    int m_line = 1;
};

// Statements the reader knows: a line that starts with one of them ends a
// statement whose ';' is missing. Sorted, for a binary search.
constexpr std::array<std::u16string_view, 35> Keywords{
    u"BA_", u"BA_DEF_", u"BA_DEF_DEF_", u"BA_DEF_DEF_REL_", u"BA_DEF_REL_", u"BA_DEF_SGTYPE_", u"BA_REL_",
    u"BA_SGTYPE_", u"BO_", u"BO_TX_BU_", u"BS_", u"BU_", u"BU_BO_REL_", u"BU_EV_REL_", u"BU_SG_REL_", u"CAT_",
    u"CAT_DEF_", u"CM_", u"ENVVAR_DATA_", u"EV_", u"EV_DATA_", u"FILTER", u"NS_", u"NS_DESC_", u"SGTYPE_",
    u"SGTYPE_VAL_", u"SG_", u"SG_MUL_VAL_", u"SIGTYPE_VALTYPE_", u"SIG_GROUP_", u"SIG_TYPE_REF_",
    u"SIG_VALTYPE_", u"VAL_", u"VAL_TABLE_", u"VERSION",
};
// lower_bound in isOneOf relies on this order, checked at compile time.
static_assert(std::is_sorted(Keywords.begin(), Keywords.end()));

// Known statements the import has no use for: passed over without a note.
constexpr std::array<std::u16string_view, 21> PassedOver{
    u"BA_DEF_DEF_REL_", u"BA_DEF_REL_", u"BA_DEF_SGTYPE_", u"BA_REL_", u"BA_SGTYPE_", u"BU_BO_REL_",
    u"BU_EV_REL_", u"BU_SG_REL_", u"CAT_", u"CAT_DEF_", u"ENVVAR_DATA_", u"EV_", u"EV_DATA_", u"FILTER",
    u"NS_DESC_", u"SGTYPE_", u"SGTYPE_VAL_", u"SG_MUL_VAL_", u"SIGTYPE_VALTYPE_", u"SIG_GROUP_",
    u"SIG_TYPE_REF_",
};
static_assert(std::is_sorted(PassedOver.begin(), PassedOver.end()));

// Compares as QStringView does, so that the search costs the same as Qt's own
// comparisons.
bool before(std::u16string_view a, QStringView b)
{
    // QStringView's < compares UTF-16 code units, the same order the static_asserts check for
    // these ASCII keywords.
    return QStringView(a.data(), qsizetype(a.size())) < b;
}

template <size_t N>
bool isOneOf(const std::array<std::u16string_view, N> &sorted, QStringView word)
{
    // Binary search: `word` is present only if the first entry not before it is equal to it.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), word, before);
    return it != sorted.end() && QStringView(it->data(), qsizetype(it->size())) == word;
}

// At most this many notes, plus one TxtMoreNotes marker; later notes are dropped.
constexpr int MaxNotes = 100;

// What a statement after the messages says about a message or signal; tied to
// them once every message is read, so the order of statements does not matter.
struct SignalRef
{
    // The identifier as written, bit 31 included, which is the key of m_messageIndex.
    quint32 writtenId = 0;
    QString signal; // empty: the message itself
    // The statement's line, used only in notes.
    int line = 0;
};

class Parser
{
public:
    // Reading the first token here keeps m_tok the current lookahead before every call.
    explicit Parser(const QString &text) : m_lexer(text) { advance(); }

    Database run()
    {
        // Set by any keyword in Keywords, passed-over ones included; an empty text or a text of
        // unknown words alone fails at 1:1.
        bool known = false;
        while (m_tok.kind != Kind::End) {
            // Only an identifier can open a statement; anything else there is fatal.
            if (m_tok.kind != Kind::Ident)
                fail(phrase(TxtExpected, {field("a keyword"), describe(m_tok)}));
            const QStringView word = m_tok.text;
            if (isOneOf(Keywords, word))
                known = true;
            // Every reader and skip begins by moving past the keyword, so each pass of the loop
            // consumes at least one token.
            if (const Statement read = statementReader(word))
                (this->*read)();
            else if (isOneOf(PassedOver, word))
                skipStatement();
            else {
                // Unknown words cost a note, not the read.
                note(m_tok.line, phrase(TxtUnknownSection, {literal(word.toString())}));
                skipStatement();
            }
        }
        if (!known)
            throw Failure{1, 1, phrase(TxtNoSection)};
        // Runs after all statements, so comments and attributes may come before or after their
        // message.
        resolve();
        return std::move(m_db);
    }

private:
    // The statements the import reads, by keyword; sorted, for a binary search.
    using Statement = void (Parser::*)();
    static Statement statementReader(QStringView word)
    {
        // Keywords read into the Database; a keyword not listed here is either passed over or
        // noted as unknown in run().
        static constexpr std::pair<std::u16string_view, Statement> Readers[] = {
            {u"BA_", &Parser::attribute},
            {u"BA_DEF_", &Parser::attributeDefinition},
            {u"BA_DEF_DEF_", &Parser::attributeDefault},
            {u"BO_", &Parser::message},
            {u"BO_TX_BU_", &Parser::transmitters},
            {u"BS_", &Parser::bitTiming},
            {u"BU_", &Parser::nodes},
            {u"CM_", &Parser::comment},
            {u"NS_", &Parser::newSymbols},
            {u"SG_", &Parser::signal},
            {u"SIG_VALTYPE_", &Parser::valueType},
            {u"VAL_", &Parser::values},
            {u"VAL_TABLE_", &Parser::valueTable},
            {u"VERSION", &Parser::version},
        };
        static_assert(std::is_sorted(std::begin(Readers), std::end(Readers),
                                     [](const auto &a, const auto &b) { return a.first < b.first; }));
        const auto it = std::lower_bound(std::begin(Readers), std::end(Readers), word,
                                         [](const auto &entry, QStringView w) { return before(entry.first, w); });
        // A match only when the entry found equals the word exactly; nullptr sends run() to the
        // skip paths.
        return it != std::end(Readers) && QStringView(it->first.data(), qsizetype(it->first.size())) == word ? it->second
                                                                                                           : nullptr;
    }

    // ---- tokens --------------------------------------------------------

    void advance() { m_tok = m_lexer.next(); }

    Token take()
    {
        // The returned token's text still views the lexer's text, so it stays valid after
        // advance().
        Token t = std::move(m_tok);
        advance();
        return t;
    }

    // Reports the current token, the one that was not expected, not the start of the statement.
    [[noreturn]] void fail(const Text &reason) const { throw Failure{m_tok.line, m_tok.column, reason}; }

    static Text describe(const Token &t)
    {
        switch (t.kind) {
        case Kind::End:
            return phrase(TxtEndOfFile);
        case Kind::String:
            return phrase(TxtAText);
        case Kind::Other:
            // A non-printable character is shown as four uppercase hex digits; for example, NUL
            // reads "0000".
            if (t.text[0].isPrint())
                return literal(QStringLiteral("'%1'").arg(t.text));
            return phrase(TxtCharacter, {literal(QStringLiteral("%1").arg(t.text[0].unicode(), 4, 16, QLatin1Char('0')).toUpper())});
        default:
            // Identifiers, numbers and punctuation are quoted, cut to 40 characters.
            return literal(QStringLiteral("'%1'").arg(t.text.left(40)));
        }
    }

    bool statementStart() const
    {
        // A keyword counts only as the first token on a line, so "BO_" inside "CM_ BO_ 5 ..." does
        // not end the comment.
        return m_tok.kind == Kind::End || (m_tok.lineStart && m_tok.kind == Kind::Ident && isOneOf(Keywords, m_tok.text));
    }

    void expectPunct(char c)
    {
        if (!m_tok.is(c))
            fail(phrase(TxtExpected, {literal(QStringLiteral("'%1'").arg(QLatin1Char(c))), describe(m_tok)}));
        advance();
    }

    // A name: an identifier, or one that begins with digits ("2017_5", "64_BIT_LE"),
    // which the lexer splits into a number and the identifier glued to it.
    bool atName() const { return m_tok.kind == Kind::Ident || digitsBeforeName(); }

    bool digitsBeforeName() const
    {
        // True for a number that begins with a digit and has an identifier character right after
        // it with no gap, as in "64_BIT_LE". A signed number such as "-5x" never qualifies.
        if (m_tok.kind != Kind::Number || !isDigit(m_tok.text[0]))
            return false;
        // Looks at the raw text after the number, because the next token alone does not show
        // whether a blank came between.
        const QStringView rest = m_lexer.restAfter(m_tok.text);
        return !rest.isEmpty() && identPart(rest[0]);
    }

    QString ident(const char *what)
    {
        if (m_tok.kind == Kind::Ident)
            return take().text.toString();
        if (!digitsBeforeName())
            fail(phrase(TxtExpected, {field(what), describe(m_tok)}));
        // The number and every token glued to it make the name.
        const QChar *begin = m_tok.text.data();
        const QChar *end = begin + m_tok.text.size();
        advance();
        // Only tokens that start exactly where the last one ended are glued. "64" followed by
        // "_BIT_LE" becomes "64_BIT_LE"; a blank breaks the chain.
        while ((m_tok.kind == Kind::Ident || m_tok.kind == Kind::Number) && m_tok.text.data() == end) {
            end = m_tok.text.data() + m_tok.text.size();
            advance();
        }
        return QStringView(begin, end).toString();
    }

    QString string(const char *what)
    {
        if (m_tok.kind != Kind::String)
            fail(phrase(TxtExpectedQuoted, {field(what), describe(m_tok)}));
        // The string with its escapes resolved.
        return take().string;
    }

    // The quoted name that opens an attribute statement; without one the
    // statement is skipped with a note (attributes never fail the read).
    std::optional<QString> attributeName(int line, const char *what)
    {
        if (m_tok.kind == Kind::String)
            return take().string;
        // The note carries the statement's line, not the current token's, and the rest of the
        // statement is dropped.
        note(line, phrase(TxtUnreadable, {subject(what)}));
        restOfStatement();
        return std::nullopt;
    }

    double number(const char *what)
    {
        if (m_tok.kind != Kind::Number)
            fail(phrase(TxtExpected, {field(what), describe(m_tok)}));
        // Besides a non-number token, this fails on non-finite values and on texts of 64
        // characters or more.
        const std::optional<double> v = toDouble(m_tok.text);
        if (!v)
            fail(phrase(TxtNotANumber, {describe(m_tok)}));
        advance();
        return *v;
    }

    // A whole number from `low` to `high`.
    qint64 whole(const char *what, qint64 low, qint64 high)
    {
        if (m_tok.kind != Kind::Number)
            fail(phrase(TxtExpected, {field(what), describe(m_tok)}));
        // "1.5" is refused here, because the integer parse stops at '.' and the whole text must be
        // consumed. "99999999999999999999" is refused too, as out of range.
        const std::optional<qint64> v = toWhole(m_tok.text);
        if (!v)
            fail(phrase(TxtExpectedWhole, {field(what), describe(m_tok)}));
        // Range failures quote the value and both bounds; for example, a signal length of 0 is
        // reported against 1..65535.
        if (*v < low || *v > high)
            fail(phrase(TxtOutOfRange, {field(what), numberText(*v), numberText(low), numberText(high)}));
        advance();
        return *v;
    }

    // A number in the whole of `text` (an optional '+' allowed), read without
    // the locale: ASCII only, so one byte a character.
    template <typename T>
    static std::optional<T> fromText(QStringView text)
    {
        // Texts of 64 characters or more are refused before copying, so the buffer never
        // overflows.
        char buffer[64];
        if (text.size() >= qsizetype(sizeof buffer))
            return std::nullopt;
        qsizetype n = 0;
        for (QChar c : text)
            buffer[n++] = char(c.unicode());
        // std::from_chars does not accept a leading '+', so it is skipped here; '-' is left for
        // from_chars.
        const char *begin = buffer[0] == '+' ? buffer + 1 : buffer;
        T v = 0;
        // Success needs no error and the whole text consumed, so trailing characters make the
        // result nullopt.
        const auto [end, error] = std::from_chars(begin, buffer + n, v);
        if (error != std::errc() || end != buffer + n)
            return std::nullopt;
        if constexpr (std::is_floating_point_v<T>) {
            // Infinities and NaN are refused so that factors, offsets and limits stay finite.
            if (!std::isfinite(v))
                return std::nullopt;
        }
        return v;
    }

    static std::optional<double> toDouble(QStringView text) { return fromText<double>(text); }
    static std::optional<qint64> toWhole(QStringView text) { return fromText<qint64>(text); }

    // Passes over the rest of a statement: up to its ';' or the next keyword
    // that starts a line.
    void skipStatement()
    {
        // The keyword is passed first, because it starts its line and would otherwise end the skip
        // at once.
        advance();
        while (!statementStart()) {
            // The ';' is consumed with the statement.
            if (take().is(';'))
                return;
        }
    }

    // The ';' of a statement; a missing one is forgiven before the next keyword.
    void endStatement()
    {
        // A missing ';' is accepted only when the next token opens a statement or ends the text;
        // anything else there is fatal.
        if (m_tok.is(';')) {
            advance();
            return;
        }
        if (!statementStart())
            fail(phrase(TxtExpected, {literal(QStringLiteral("';'")), describe(m_tok)}));
    }

    void note(int line, const Text &text)
    {
        if (m_db.notes.size() < MaxNotes)
            m_db.notes.append(Note{line, text});
        else if (m_db.notes.size() == MaxNotes)
            m_db.notes.append(Note{0, phrase(TxtMoreNotes)});
    }

    // ---- statements ----------------------------------------------------

    void version()
    {
        advance();
        // The version must be a quoted string; there is no ';' to read.
        m_db.version = string("the version");
    }

    void newSymbols()
    {
        advance();
        // The ':' after NS_ is optional.
        if (m_tok.is(':'))
            advance();
        // The list names keywords on indented lines; it ends at a line that is not indented.
        while (m_tok.kind == Kind::Ident && !(m_tok.lineStart && !m_tok.indented))
            advance();
    }

    // The bit-timing content is passed over up to its ';' or the next statement.
    void bitTiming()
    {
        advance();
        while (!statementStart()) {
            if (take().is(';'))
                return;
        }
    }

    void nodes()
    {
        // The names run to the next statement on a line of their own; commas between them are
        // tolerated and no ';' is read.
        advance();
        expectPunct(':');
        while (!statementStart()) {
            if (m_tok.is(',')) {
                advance();
                continue;
            }
            m_db.nodes.append(ident("a node name"));
        }
    }

    void message()
    {
        const int line = m_tok.line;
        advance();
        Message m;
        m.line = line;
        // Bit 31 of the written identifier marks an extended frame and the 29 low bits are the
        // identifier. For example, 2147483939 (0x80000123) gives extendedMark true and id 0x123.
        m.writtenId = quint32(whole("the message identifier", 0, 0xFFFFFFFFLL));
        m.extendedMark = (m.writtenId & 0x80000000u) != 0;
        m.id = m.writtenId & 0x1FFFFFFFu;
        m.name = ident("the message name");
        expectPunct(':');
        m.length = int(whole("the message length", 0, 1785));
        // The sender is optional: it is read only when a name follows on a token that does not
        // open the next statement.
        if (atName() && !statementStart())
            m.sender = ident("the sender");
        // This placeholder name is stored as no sender.
        if (m.sender == QLatin1String("Vector__XXX"))
            m.sender.clear();
        // Only the first message with a written identifier is indexed; later duplicates stay in
        // the list but no late statement reaches them.
        if (!m_messageIndex.contains(m.writtenId))
            m_messageIndex.insert(m.writtenId, int(m_db.messages.size()));
        // A BO_ line takes no ';': its signals follow as separate SG_ statements.
        m_db.messages.append(std::move(m));
    }

    void signal()
    {
        // A signal belongs to the last message read, so one before any BO_ is fatal.
        if (m_db.messages.isEmpty())
            fail(phrase(TxtSignalOutsideMessage));
        advance();
        Signal s;
        s.name = ident("the signal name");
        // An identifier between the name and ':' can only be a multiplexer mark.
        if (m_tok.kind == Kind::Ident)
            multiplexing(s);
        expectPunct(':');
        s.startBit = int(whole("the start bit", 0, 65535));
        expectPunct('|');
        s.length = int(whole("the signal length", 1, 65535));
        expectPunct('@');
        // "@1+" reads as a number and a sign, "@1-" too; "@0+" alike.
        const qint64 order = whole("the byte order (0 or 1)", 0, 1);
        // 1 selects Intel order, 0 Motorola; the range check has already refused anything else.
        s.order = order == 1 ? ByteOrder::Intel : ByteOrder::Motorola;
        if (m_tok.is('+'))
            s.isSigned = false;
        else if (m_tok.is('-'))
            s.isSigned = true;
        else
            fail(phrase(TxtExpected, {field("'+' or '-'"), describe(m_tok)}));
        // Consumes the sign token after it has been accepted.
        advance();
        expectPunct('(');
        s.factor = number("the factor");
        expectPunct(',');
        s.offset = number("the offset");
        expectPunct(')');
        expectPunct('[');
        s.minimum = number("the minimum");
        expectPunct('|');
        s.maximum = number("the maximum");
        expectPunct(']');
        s.unit = string("the unit");
        // Receivers are read only on the signal's own line. They stop at a token that starts a
        // line or the next statement, or at a ';', which is consumed.
        while (!statementStart() && !m_tok.lineStart) {
            if (m_tok.is(',')) {
                advance();
                continue;
            }
            if (m_tok.is(';')) {
                advance();
                break;
            }
            const QString receiver = ident("a receiving node");
            // The placeholder receiver is dropped.
            if (receiver != QLatin1String("Vector__XXX"))
                s.receivers.append(receiver);
        }
        // Goes to the last message read, even one whose written identifier repeats an earlier
        // message.
        m_db.messages.last().signalList.append(std::move(s));
    }

    // M, a bare m, m<k> or m<k>M.
    void multiplexing(Signal &s)
    {
        const QStringView mark = m_tok.text;
        // "M" or a bare "m" marks the multiplexor; "m3" is multiplexed under value 3; "m3M" is
        // both.
        if (mark == u"M" || mark == u"m") {
            s.multiplexor = true;
        } else if (mark.size() >= 2 && mark[0] == QLatin1Char('m')) {
            QStringView digits = mark.mid(1);
            if (digits.endsWith(QLatin1Char('M'))) {
                s.multiplexor = true;
                digits.chop(1);
            }
            // Digits that are empty after the 'M' is chopped, as in "mM", are refused, as is
            // anything that is not a whole number, as in "mx".
            const std::optional<qint64> k = digits.isEmpty() ? std::nullopt : toWhole(digits);
            if (!k || *k < 0 || digits.startsWith(QLatin1Char('+')))
                fail(phrase(TxtExpected, {field("a multiplexer mark (M, m<k> or m<k>M)"), describe(m_tok)}));
            s.multiplexed = *k;
        } else {
            fail(phrase(TxtExpected, {field("':' or a multiplexer mark"), describe(m_tok)}));
        }
        advance();
    }

    // CM_ [BU_ name | BO_ id | SG_ id signal | EV_ name] "text"; comments never
    // fail the read: one the reader cannot attach is skipped with a note.
    void comment()
    {
        const int line = m_tok.line;
        advance();
        const auto skip = [&] {
            note(line, phrase(TxtCommentNotAttached));
            restOfStatement();
        };
        // A comment on the database itself is read and discarded.
        if (m_tok.kind == Kind::String) {
            advance(); // on the database itself
            endOfComment(line);
            return;
        }
        PendingComment c;
        c.ref.line = line;
        if (m_tok.isWord("BO_") || m_tok.isWord("SG_")) {
            const bool isSignal = m_tok.isWord("SG_");
            advance();
            // An identifier that is not a number, or lies outside 32 bits, skips the comment with
            // a note instead of failing.
            const std::optional<qint64> id = m_tok.kind == Kind::Number ? toWhole(m_tok.text) : std::nullopt;
            if (!id || *id < 0 || *id > 0xFFFFFFFFLL)
                return skip();
            advance();
            c.ref.writtenId = quint32(*id);
            if (isSignal) {
                if (!atName())
                    return skip();
                c.ref.signal = ident("the signal name");
            }
            if (m_tok.kind != Kind::String)
                return skip();
            c.text = take().string;
            // Queued; resolve() attaches it to the message or signal, or notes that the target is
            // missing.
            m_comments.append(std::move(c));
        } else if (m_tok.isWord("BU_") || m_tok.isWord("EV_")) {
            advance();
            if (!atName())
                return skip();
            // Comments on nodes and environment variables are checked for form and then discarded.
            ident("a name");
            if (m_tok.kind != Kind::String)
                return skip();
            advance();
        } else {
            // Any other target is skipped with a note.
            return skip();
        }
        endOfComment(line);
    }

    // The ';' of a comment; anything else before it is skipped with a note.
    void endOfComment(int line)
    {
        // endStatement consumes the ';', or accepts its absence before the next statement.
        if (m_tok.is(';') || statementStart())
            return endStatement();
        note(line, phrase(TxtAfterComment));
        restOfStatement();
    }

    // BA_DEF_ [BU_|BO_|SG_|EV_] "name" type ...; attributes never fail the read.
    void attributeDefinition()
    {
        const int line = m_tok.line;
        advance();
        AttributeDefinition d;
        // The object kind is optional: without one, `object` stays empty and the definition
        // applies to the network.
        if (m_tok.kind == Kind::Ident && !statementStart())
            d.object = take().text.toString();
        const std::optional<QString> name = attributeName(line, "an attribute definition");
        if (!name)
            return;
        d.name = *name;
        m_db.attributeDefinitions.append(d);
        // The value type and its range are not kept.
        restOfStatement();
    }

    void attributeDefault()
    {
        const int line = m_tok.line;
        advance();
        const std::optional<QString> name = attributeName(line, "an attribute default");
        if (!name)
            return;
        std::optional<QString> value = attributeValue();
        // A missing value is dropped without a note. Defaults are applied in resolve(), so a
        // default may come before its definition.
        if (value)
            m_defaults.append({*name, *value});
        restOfStatement();
    }

    void attribute()
    {
        const int line = m_tok.line;
        advance();
        const std::optional<QString> found = attributeName(line, "an attribute");
        if (!found)
            return;
        const QString &name = *found;
        // Only message and signal attributes are kept; network, node and environment-variable
        // attributes fall through to restOfStatement unread.
        if (m_tok.isWord("BO_") || m_tok.isWord("SG_")) {
            const bool isSignal = m_tok.isWord("SG_");
            advance();
            const std::optional<qint64> id = m_tok.kind == Kind::Number ? toWhole(m_tok.text) : std::nullopt;
            const auto unreadable = [&] {
                note(line, phrase(TxtUnreadable, {subject("an attribute")}));
                restOfStatement();
            };
            if (!id || *id < 0 || *id > 0xFFFFFFFFLL)
                return unreadable();
            advance();
            SignalRef ref{quint32(*id), {}, line};
            if (isSignal) {
                if (!atName())
                    return unreadable();
                ref.signal = ident("the signal name");
            }
            // An attribute with no readable value is dropped without a note.
            if (std::optional<QString> value = attributeValue())
                m_attributes.append({ref, name, *value});
        }
        restOfStatement();
    }

    std::optional<QString> attributeValue()
    {
        // A quoted value yields its resolved text; a number or identifier is kept as written, e.g.
        // "-1.5". Otherwise nothing is consumed and nullopt is returned.
        if (m_tok.kind == Kind::String)
            return take().string;
        if (m_tok.kind == Kind::Number || m_tok.kind == Kind::Ident)
            return take().text.toString();
        return std::nullopt;
    }

    // What is left of a statement the reader keeps only in part.
    void restOfStatement()
    {
        // Unlike skipStatement, this starts at the current token, so it stops at once if that
        // token already opens the next statement.
        while (!statementStart()) {
            if (take().is(';'))
                return;
        }
    }

    // Pairs of a number and a text up to ';'; commas between them are forgiven.
    QList<ValueName> valueList()
    {
        QList<ValueName> list;
        // A ';' or the next statement ends the list; endStatement then takes the ';' if it is
        // there.
        while (!m_tok.is(';') && !statementStart()) {
            if (m_tok.is(',')) {
                advance();
                continue;
            }
            const double v = number("a value");
            if (m_tok.is(','))
                advance();
            // The value is clamped within qint64's range before the conversion, which cuts toward
            // zero. For example, 3.7 becomes 3 and 1e30 becomes 9.2e18.
            list.append({qint64(std::clamp(v, -9.2e18, 9.2e18)), string("the value's name")});
        }
        endStatement();
        return list;
    }

    void valueTable()
    {
        advance();
        const QString name = ident("the value table name");
        // QHash::insert replaces an earlier table with the same name.
        m_db.valueTables.insert(name, valueList());
    }

    void values()
    {
        const int line = m_tok.line;
        advance();
        // An identifier after VAL_ is an environment variable; only numeric message identifiers
        // are read on.
        if (m_tok.kind == Kind::Ident) { // the values of an environment variable
            restOfStatement();
            return;
        }
        PendingValues v;
        v.ref.line = line;
        v.ref.writtenId = quint32(whole("the message identifier", 0, 0xFFFFFFFFLL));
        v.ref.signal = ident("the signal name");
        v.values = valueList();
        m_values.append(std::move(v));
    }

    void valueType()
    {
        const int line = m_tok.line;
        advance();
        PendingValueType t;
        t.ref.line = line;
        t.ref.writtenId = quint32(whole("the message identifier", 0, 0xFFFFFFFFLL));
        t.ref.signal = ident("the signal name");
        // The ':' before the type code is optional.
        if (m_tok.is(':'))
            advance();
        const qint64 code = whole("the value type (0, 1 or 2)", 0, 3);
        // 1 gives Float and 2 gives Double; 0 and 3 both give Integer.
        t.type = code == 1 ? ValueType::Float : code == 2 ? ValueType::Double : ValueType::Integer;
        m_valueTypes.append(std::move(t));
        endStatement();
    }

    void transmitters()
    {
        const int line = m_tok.line;
        advance();
        PendingTransmitters t;
        t.ref.line = line;
        // These senders are added to the message's transmitters in resolve(), so several BO_TX_BU_
        // statements for one message accumulate.
        t.ref.writtenId = quint32(whole("the message identifier", 0, 0xFFFFFFFFLL));
        expectPunct(':');
        while (!m_tok.is(';') && !statementStart()) {
            if (m_tok.is(',')) {
                advance();
                continue;
            }
            t.nodes.append(ident("a node name"));
        }
        endStatement();
        m_transmitters.append(std::move(t));
    }

    // ---- tying late statements to their messages -------------------------

    Message *messageOf(const SignalRef &ref, const char *what)
    {
        // Finds the first message written with this identifier; when there is none, a note names
        // `what` and the identifier.
        const auto found = m_messageIndex.constFind(ref.writtenId);
        if (found == m_messageIndex.constEnd()) {
            note(ref.line, phrase(TxtNoSuchMessage, {subject(what), numberText(ref.writtenId)}));
            return nullptr;
        }
        return &m_db.messages[*found];
    }

    Signal *signalOf(const SignalRef &ref, const char *what)
    {
        Message *m = messageOf(ref, what);
        if (!m)
            return nullptr;
        // Only signals of the first message with this identifier are in m_allSignals, so signals
        // of a duplicate message are never found.
        const auto found = m_allSignals.constFind(qMakePair(ref.writtenId, ref.signal));
        if (found == m_allSignals.constEnd()) {
            note(ref.line, phrase(TxtNoSuchSignal, {subject(what), literal(ref.signal), literal(m->name)}));
            return nullptr;
        }
        return &m->signalList[*found];
    }

    void resolve()
    {
        // m_allSignals is filled here rather than while parsing, once every message and signal is
        // known.
        for (qsizetype i = 0; i < m_db.messages.size(); ++i) {
            const Message &m = m_db.messages[i];
            // A message whose written identifier belongs to an earlier message is skipped.
            if (m_messageIndex.value(m.writtenId) != int(i))
                continue;
            // Inserting from last to first leaves the first signal of a repeated name in the map,
            // since a later insert replaces the value.
            for (qsizetype k = m.signalList.size() - 1; k >= 0; --k)
                m_allSignals.insert(qMakePair(m.writtenId, m.signalList[k].name), int(k));
        }
        for (const auto &[name, value] : std::as_const(m_defaults)) {
            for (AttributeDefinition &d : m_db.attributeDefinitions) {
                // A default applies to every definition of that name, whatever its object kind; a
                // later default for the same name overwrites an earlier one.
                if (d.name == name)
                    d.defaultValue = value;
            }
        }
        // Each queued kind is applied in file order, so a later comment, value list or attribute
        // for the same target replaces an earlier one. The pointers taken stay valid because
        // nothing is appended to the messages here.
        for (const PendingComment &c : std::as_const(m_comments)) {
            if (c.ref.signal.isEmpty()) {
                if (Message *m = messageOf(c.ref, "a comment"))
                    m->comment = c.text;
            } else if (Signal *s = signalOf(c.ref, "a comment")) {
                s->comment = c.text;
            }
        }
        for (const PendingValues &v : std::as_const(m_values)) {
            if (Signal *s = signalOf(v.ref, "a value list"))
                s->values = v.values;
        }
        for (const PendingValueType &t : std::as_const(m_valueTypes)) {
            if (Signal *s = signalOf(t.ref, "a value type"))
                s->valueType = t.type;
        }
        for (const PendingTransmitters &t : std::as_const(m_transmitters)) {
            if (Message *m = messageOf(t.ref, "a list of senders"))
                m->transmitters += t.nodes;
        }
        for (const PendingAttribute &a : std::as_const(m_attributes)) {
            if (a.ref.signal.isEmpty()) {
                if (Message *m = messageOf(a.ref, "an attribute"))
                    m->attributes.insert(a.name, a.value);
            } else if (Signal *sg = signalOf(a.ref, "an attribute")) {
                sg->attributes.insert(a.name, a.value);
            }
        }
    }

    struct PendingComment
    {
        SignalRef ref;
        QString text;
    };
    struct PendingValues
    {
        SignalRef ref;
        QList<ValueName> values;
    };
    struct PendingValueType
    {
        SignalRef ref;
        ValueType type = ValueType::Integer;
    };
    struct PendingTransmitters
    {
        SignalRef ref;
        QStringList nodes;
    };
    struct PendingAttribute
    {
        SignalRef ref;
        QString name;
        QString value;
    };

    Lexer m_lexer;
    Token m_tok;
    Database m_db;
    QHash<quint32, int> m_messageIndex;  // written identifier -> first message with it
    // (written identifier, signal name) -> index in that message's signalList; filled only in
    // resolve().
    QHash<QPair<quint32, QString>, int> m_allSignals;
    QList<PendingComment> m_comments;
    QList<PendingValues> m_values;
    QList<PendingValueType> m_valueTypes;
    QList<PendingTransmitters> m_transmitters;
    QList<PendingAttribute> m_attributes;
    // (attribute name, default value) pairs in file order, applied in resolve().
    QList<QPair<QString, QString>> m_defaults;
};

} // namespace

ReadResult readDatabaseText(const QString &text)
{
    ReadResult result;
    try {
        // Parsing and resolving both happen here, so a Failure from either path is caught below.
        Parser parser(text);
        result.database = parser.run();
    } catch (const Failure &f) {
        result.line = f.line;
        result.column = f.column;
        result.reason = f.reason;
        // The error is rendered in English. Line, column and reason are kept so that errorText can
        // render it again with another table.
        result.error = errorText(result, englishTexts());
    }
    return result;
}

ReadResult readDatabase(const QByteArray &bytes)
{
    return readDatabaseText(decodeText(bytes));
}

ReadResult readDatabaseFile(const QString &path)
{
    const RegularFileRead read = readRegularFile(path, MaxFileBytes);
    if (!read.ok()) {
        ReadResult result;
        result.error = regularFileReason(read, MaxFileBytes);
        result.reason = literal(result.error);
        return result;
    }
    return readDatabase(read.bytes);
}

QString textOf(const Text &text, const LanguageTable &texts)
{
    // A literal is returned as is, in any language.
    if (text.index == 0)
        return text.literal;
    if (text.item >= 0) {
        const QStringList items = texts.text(text.index).split(QLatin1Char('|'));
        const QStringList english = englishTexts().text(text.index).split(QLatin1Char('|'));
        // The translated list is used only when it has as many items as the English one; otherwise
        // the English item at that position is used. Items are trimmed, so blanks around '|' do
        // not matter.
        return (items.size() == english.size() ? items : english).value(text.item).trimmed();
    }
    QStringList a;
    // Arguments are rendered first, recursively, with the same table.
    for (const Text &argument : text.arguments)
        a << textOf(argument, texts);
    // One pass, so that an argument holding "%1" stays as it is.
    const QString &t = texts.text(text.index);
    // Multi-argument arg() replaces all placeholders in one pass; chained calls would also replace
    // a "%2" that came from an earlier argument. Arguments beyond the fourth are not used.
    switch (a.size()) {
    case 0: return t;
    case 1: return t.arg(a[0]);
    case 2: return t.arg(a[0], a[1]);
    case 3: return t.arg(a[0], a[1], a[2]);
    default: return t.arg(a[0], a[1], a[2], a[3]);
    }
}

QString errorText(const ReadResult &result, const LanguageTable &texts)
{
    if (result.line == 0)
        return textOf(result.reason, texts);
    return textOf(phrase(TxtLineColumn, {numberText(result.line), numberText(result.column), result.reason}), texts);
}

QString noteText(const Note &note, const LanguageTable &texts)
{
    if (note.line == 0)
        return textOf(note.text, texts);
    return textOf(phrase(TxtLine, {numberText(note.line), note.text}), texts);
}

} // namespace Dbc
