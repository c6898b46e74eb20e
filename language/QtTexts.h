#pragma once
// Qt's own texts (the standard buttons Yes, No, OK, Cancel of message boxes and
// dialogs) in the language of the table, from Qt's translation catalogues.

#include <QLocale>
#include <QString>

// The locale whose language is called `language` in itself or in English
// ("Italiano", "Deutsch", "German"), ignoring case; C when none is.
QLocale localeOfLanguage(const QString &language);

// Installs Qt's catalogue for `language` from `folder` in place of the one
// installed before. Returns false, leaving Qt's English texts, for English, an
// unknown language or a catalogue that is missing or unreadable.
bool useQtTexts(const QString &language, const QString &folder);

// The same from the folder of Qt's own translations.
bool useQtTexts(const QString &language);
