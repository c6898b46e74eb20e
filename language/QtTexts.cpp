/*
 * Maps a language name to a QLocale and puts Qt's translator for that locale in place of the
 * previous one. The translator is kept as a named child of the application so that the next call
 * can find and delete it.
 */
#include "language/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale localeOfLanguage(const QString &language)
{
    const QString name = language.trimmed();
    if (name.isEmpty())
        return QLocale::c();
    // Each language is matched by its English name, then by its native name. A locale built from a
    // code can fall back to another language, which the language() check rejects.
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto code = QLocale::Language(l);
        if (QLocale::languageToString(code).compare(name, Qt::CaseInsensitive) == 0)
            return QLocale(code);
        const QLocale locale(code);
        if (locale.language() == code && locale.nativeLanguageName().compare(name, Qt::CaseInsensitive) == 0)
            return locale;
    }
    return QLocale::c();
}

bool useQtTexts(const QString &language, const QString &folder)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString name = QStringLiteral("QtTexts");
    // The old translator is deleted even when no new one follows, so English or an unknown
    // language returns Qt to its built-in texts.
    delete app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly); // removes itself

    const QLocale locale = localeOfLanguage(language);
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        return false;
    auto *translator = new QTranslator(app);
    translator->setObjectName(name);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool useQtTexts(const QString &language)
{
    return useQtTexts(language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
