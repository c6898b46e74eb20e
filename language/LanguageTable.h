#pragma once
// The language table: 4200 texts indexed from 0. Every caption, hint, header,
// list item and message of the program is fetched from it by index. The English
// defaults are built in; a language file in the LANGUAGE folder replaces any of
// them by index.
//
// Language file lines read "STR<index> = <text>". In the text "/#/" starts a
// comment, a leading pilcrow is dropped (so a text may begin with blanks) and a
// later pilcrow ends the text (so it may end with blanks).

#include "common/FileAccess.h"

#include <QList>
#include <QString>
#include <QStringList>

// What reading one language file did, line by line.
struct LanguageFileReport
{
    struct Ignored
    {
        int line;       // 1-based
        QString reason; // English, for translators' tools
    };

    bool opened = false;
    QString error;          // why the file could not be read, when !opened
    QList<int> storedIndices; // every index a line stored, in line order (repeats kept)
    QList<Ignored> ignored;   // lines that began with "STR" but were not applied
};

class LanguageTable
{
public:
    static constexpr int Size = 4200;
    static constexpr qint64 MaxFileBytes = ::MaxFileBytes;

    // Restores every index to its English default.
    void reset();

    // Applies every valid line of the file at `path` to the table.
    LanguageFileReport applyFile(const QString &path);

    // Applies the lines of an already decoded file.
    LanguageFileReport applyText(const QString &text);

    // Rebuilds the table for `language` from `languagePath`: defaults, then
    // <language>.lng. When that file is missing, `language` becomes "English"
    // and English.lng is applied if present.
    void load(const QString &languagePath, QString &language);
    // The same over several folders: the first that holds a file wins.
    void load(const QStringList &languagePaths, QString &language);

    // The text at `index`; empty for an index outside the table.
    const QString &text(int index) const;
    const QString &operator[](int index) const { return text(index); }

    int size() const { return int(m_texts.size()); }

    // The language the table was last built for: the name `load` ended
    // with, "English" after `reset`.
    const QString &language() const { return m_language; }

private:
    QStringList m_texts;
    QString m_language = QStringLiteral("English");
};

// The path of the language file of `language` in `languagePath`.
QString languageFilePath(const QString &languagePath, const QString &language);

// The path of the file `name` in the first of `folders` that holds it; empty when none does.
QString firstFileIn(const QStringList &folders, const QString &name);
