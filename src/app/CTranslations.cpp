/*
 * Loads the program's and Qt's catalogues for one locale and remembers which language the
 * interface ended up in.
 */
#include "CTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
QLocale g_interfaceLocale(QLocale::English);
}

QLocale CTranslations::interfaceLocale()
{
    return g_interfaceLocale;
}

QStringList CTranslations::install(QCoreApplication *app, const QLocale &locale)
{
    QStringList loaded;
    // Ours from the resources, the toolkit's from where the distribution installs them
    // (Debian: qt6-translations-l10n).
    const QList<QPair<QString, QString>> catalogues = {
        {QStringLiteral("mirelo"), QStringLiteral(":/i18n")},
        {QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)},
    };
    for (const auto &[name, folder] : catalogues) {
        auto *translator = new QTranslator(app);
        // A translator is kept only if its file was found and the application accepted it;
        // otherwise it is deleted at once. A missing "qtbase" leaves "mirelo" in use, and the
        // other way round.
        if (translator->load(locale, name, QStringLiteral("_"), folder) && app->installTranslator(translator))
            loaded << name;
        else
            delete translator;
    }
    g_interfaceLocale = loaded.contains(QStringLiteral("mirelo")) ? locale : QLocale(QLocale::English);
    return loaded;
}
