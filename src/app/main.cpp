#include "CDatabaseManager.h"
#include "CMainFrame.h"
#include "CSettings.h"
#include "DateTimeText.h"
#include "CSingleApplication.h"
#include "CTranslations.h"
#include "MireloResources.h"
#include "MireloVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {
const char *const InstanceKey = "dnllvr vusgnw iiz 4490";
const char *const Organization = "Vantrel Software";
const char *const Application = "Mirelo";
} // namespace

int main(int argc, char *argv[])
{
    DateTimeText::readLocalZoneOnce();
    CSingleApplication app(argc, argv, QString::fromLatin1(InstanceKey));
    mireloInitResources();
    // The user's language, before the first text is shown.
    CTranslations::install(&app, QLocale());

    if (app.isRunning()) {
        QMessageBox::information(nullptr, QCoreApplication::translate("QApplication", "Info"),
                                 QCoreApplication::translate("QApplication", "Mirelo has run."), QMessageBox::Ok);
        return 0;
    }

    CSettings settings(QString::fromLatin1(Organization), QString::fromLatin1(Application));
    setGlobalSettings(&settings);

    // Qt 6 converts 8-bit strings as UTF-8 throughout; nothing to switch.
    QCoreApplication::setOrganizationName(QString::fromLatin1(Organization));
    QCoreApplication::setOrganizationDomain(QStringLiteral("mirelo.example.org"));
    QCoreApplication::setApplicationName(QString::fromLatin1(Application));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRELO_VERSION));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());

    // The store reports what went wrong with its file in a box of its own.
    CDatabaseManager::setErrorBoxHandler([](const QString &title, const QString &text) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
    });

    // The zone was read once at start; a move to another zone is followed within a minute.
    QTimer zoneCheck;
    QObject::connect(&zoneCheck, &QTimer::timeout, [] { DateTimeText::followLocalZoneChange(); });
    zoneCheck.start(60 * 1000);

    int result = 0;
    {
        CMainFrame frame(nullptr, Qt::WindowFlags(0xC003));
        setGlobalMainFrame(&frame);
        // Without a window manager (a bare X server) maximising is only a hint: fill the screen first.
        if (const QScreen *screen = frame.screen())
            frame.setGeometry(screen->availableGeometry());
        // A calendar file to open (the desktop's "Open with", or a path on the command line).
        const QStringList arguments = QCoreApplication::arguments();
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (!arguments.at(i).startsWith(QLatin1Char('-'))) {
                frame.openCalendarFileAtStart(
                    QUrl::fromUserInput(arguments.at(i), QDir::currentPath(), QUrl::AssumeLocalFile).toLocalFile());
                break;
            }
        }
        frame.showMaximized();
        result = app.exec();
        setGlobalMainFrame(nullptr);
    }
    setGlobalSettings(nullptr);
    return result;
}
