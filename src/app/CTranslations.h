#pragma once

#include <QLocale>
#include <QStringList>

class QCoreApplication;

// The program's own translation and the toolkit's (standard buttons, dialogs, context menus),
// installed for a language at start-up.
class CTranslations
{
public:
    // Installs what exists for the locale; the translators belong to the application.
    // Returns the names of the catalogues loaded ("mirelo", "qtbase").
    static QStringList install(QCoreApplication *app, const QLocale &locale);
    // The language the program's texts show in: the installed locale when our catalogue loaded,
    // English otherwise.
    static QLocale interfaceLocale();
};
