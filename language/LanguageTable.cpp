/*
 * Builds the table of program texts. reset fills every index with its built-in English default,
 * applyText overlays the lines of a decoded language file, and applyFile and load find, read and
 * decode files before handing their text to applyText. load always resets first, so a language
 * file overrides only the defaults and never a previously loaded language. applyText resets only
 * when the table does not hold Size entries, so a table that was never reset can still be applied
 * to. The returned report records every applied and every ignored line.
 */
#include "language/LanguageTable.h"

#include "common/NumberText.h"
#include "language/DefaultTexts.h"
#include "language/TextDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QChar Pilcrow(0x00B6);

// Splits at LF, CR or CRLF and hands each line to `f` with its 1-based number.
template<typename F>
void forEachLine(QStringView text, F &&f)
{
    int number = 1;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        f(number++, text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A last line without an ending still counts, while text that ends in a newline gets no extra
    // empty line and empty text calls f never.
    if (start < n)
        f(number, text.mid(start));
}

} // namespace

void LanguageTable::reset()
{
    // Clearing before resizing empties every index, so an index without a default holds an empty
    // string rather than a previous language's text.
    m_texts.clear();
    m_texts.resize(Size);
    for (const DefaultText &d : defaultTexts())
        m_texts[d.index] = QString::fromUtf16(d.text);
    m_language = QStringLiteral("English");
}

const QString &LanguageTable::text(int index) const
{
    // A static empty string gives out-of-range lookups a reference that stays valid after the call
    // returns.
    static const QString none;
    if (index < 0 || index >= m_texts.size())
        return none;
    return m_texts[index];
}

LanguageFileReport LanguageTable::applyText(const QString &content)
{
    LanguageFileReport report;
    report.opened = true;
    // A table not built by reset has no entries; resetting here keeps the index writes below in
    // bounds.
    if (m_texts.size() != Size)
        reset();

    forEachLine(content, [&](int number, QStringView raw) {
        const QString line = trimBlanks(raw);
        // Lines that do not start with STR after trimming are skipped without a report entry, so
        // blank lines and free text stay silent.
        if (!line.startsWith(u"STR"))
            return;
        auto ignore = [&](const QString &why) { report.ignored.append({number, why}); };

        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return ignore(QStringLiteral("no \"=\""));
        // The index is everything between "STR" and the first "=", blanks around it
        // allowed, so "STR12=Text" and "STR12 = Text" both address index 12.
        const QString indexText = trimBlanks(QStringView(line).mid(3, eq - 3));
        bool isNumber = false;
        // toInt accepts a sign, so "STR-1" parses to -1 and is reported as outside the range, not
        // as not a number.
        const int index = indexText.toInt(&isNumber, 10);
        if (!isNumber)
            return ignore(QStringLiteral("index \"%1\" is not a decimal number").arg(indexText));
        if (index < 0 || index >= Size)
            return ignore(QStringLiteral("index %1 is outside 0 to %2").arg(index).arg(Size - 1));

        QString value = trimBlanks(QStringView(line).mid(eq + 1));
        if (value.isEmpty())
            return ignore(QStringLiteral("empty text"));
        // The comment marker is looked for only after the emptiness check, so "STR5 = /#/ note" is
        // reported as nothing before the comment.
        const qsizetype comment = value.indexOf(u"/#/");
        if (comment >= 0) {
            value = trimBlanks(QStringView(value).left(comment));
            if (value.isEmpty())
                return ignore(QStringLiteral("nothing before the comment"));
        }
        // Example: "¶  Hi ¶ end" loses its first pilcrow to become "  Hi ¶ end", then is cut at
        // the next one to "  Hi ". A lone pilcrow is stored as an empty text.
        if (value.startsWith(Pilcrow))
            value.remove(0, 1);
        const qsizetype end = value.indexOf(Pilcrow);
        if (end >= 0)
            value.truncate(end);

        // A later line for the same index overwrites an earlier one, and both are appended to
        // storedIndices.
        m_texts[index] = value;
        report.storedIndices.append(index);
    });
    return report;
}

LanguageFileReport LanguageTable::applyFile(const QString &path)
{
    LanguageFileReport failed;
    const RegularFileRead read = readRegularFile(path, MaxFileBytes);
    if (read.ok())
        return applyText(decodeText(read.bytes));
    // A folder is told apart from other paths that are not regular files so that it gets its own
    // message; opened stays false here.
    const bool folder = read.status == RegularFileRead::NotRegular && QFileInfo(path).isDir();
    failed.error = folder ? QStringLiteral("is a folder") : regularFileReason(read, MaxFileBytes);
    return failed;
}

void LanguageTable::load(const QString &languagePath, QString &language)
{
    load(QStringList{languagePath}, language);
}

void LanguageTable::load(const QStringList &languagePaths, QString &language)
{
    reset();
    // The requested file is searched across all folders before any fallback. Its report is
    // discarded, so an unreadable file still leaves the defaults with m_language set to the
    // requested name.
    const QString wanted = firstFileIn(languagePaths, language + QStringLiteral(".lng"));
    if (!wanted.isEmpty()) {
        applyFile(wanted);
        m_language = language;
        return;
    }
    // The caller's name is rewritten so that it agrees with the table, which already reads English
    // after reset.
    language = QStringLiteral("English");
    const QString english = firstFileIn(languagePaths, language + QStringLiteral(".lng"));
    if (!english.isEmpty())
        applyFile(english);
}

QString languageFilePath(const QString &languagePath, const QString &language)
{
    return QDir(languagePath).filePath(language + QStringLiteral(".lng"));
}

QString firstFileIn(const QStringList &folders, const QString &name)
{
    // Folders are tried in order and only a regular file counts, so a folder with the same name is
    // passed over.
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}
