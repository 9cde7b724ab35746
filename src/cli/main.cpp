// mirelo-cli: the notebook from a shell, on the same store, engine and account session as the
// window. No display needed: a core application only.
#include "CCliOptions.h"
#include "CCliRunner.h"
#include "CDatabaseManager.h"
#include "CSettings.h"
#include "DateTimeText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

#include <cstdio>

namespace {
// The window's names: the same settings file.
const char *const Organization = "Vantrel Software";
const char *const Application = "Mirelo";
} // namespace

int main(int argc, char *argv[])
{
    DateTimeText::readLocalZoneOnce();
    QCoreApplication app(argc, argv);
    // Standard error carries the program's messages; debug lines only when QT_LOGGING_RULES asks.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QCoreApplication::setOrganizationName(QString::fromLatin1(Organization));
    QCoreApplication::setApplicationName(QString::fromLatin1(Application));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRELO_VERSION));

    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("mirelo"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        app.installTranslator(&translator);

    // A store error is one line on standard error, never a box.
    CDatabaseManager::setErrorBoxHandler(
        [](const QString &, const QString &text) { std::fprintf(stderr, "mirelo-cli: %s\n", qUtf8Printable(text)); });
    // The file or the disk failing a statement fails the command, also where the command goes on
    // (a listing comes out short, a pass leaves the server's notes unwritten).
    bool storeFailed = false;
    CDatabaseManager::setFailureHandler([&storeFailed](const QString &text) {
        storeFailed = true;
        std::fprintf(stderr, "mirelo-cli: %s\n", qUtf8Printable(text));
    });

    CCliOptions options;
    if (!options.parse(app.arguments().mid(1))) {
        std::fprintf(stderr, "mirelo-cli: %s\n\n%s", qUtf8Printable(options.error()),
                     qUtf8Printable(CCliOptions::usage()));
        return CCliRunner::UsageError;
    }
    if (options.helpWanted()) {
        std::fputs(qUtf8Printable(CCliOptions::usage()), stdout);
        return 0;
    }
    if (options.versionWanted()) {
        std::printf("mirelo-cli %s\n", MIRELO_VERSION);
        return 0;
    }

    CSettings settings(QString::fromLatin1(Organization), QString::fromLatin1(Application));
    setGlobalSettings(&settings);
    int result = 0;
    {
        CCliRunner runner(options);
        result = runner.run();
    }
    setGlobalSettings(nullptr);
    CDatabaseManager::setFailureHandler(nullptr);
    if (storeFailed && result == CCliRunner::Done)
        result = CCliRunner::Failure;
    return result;
}
