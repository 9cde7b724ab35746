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
// A second start's message to the running copy: open this calendar file.
const QLatin1String kOpenMessage("open-calendar:");
} // namespace

int main(int argc, char *argv[])
{
    DateTimeText::readLocalZoneOnce();
    CSingleApplication app(argc, argv, QString::fromLatin1(InstanceKey));
    mireloInitResources();
    // The user's language, before the first text is shown.
    CTranslations::install(&app, QLocale());

    // A calendar file to open (the desktop's "Open with", or a path on the command line).
    QString calendarFile;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).startsWith(QLatin1Char('-'))) {
            calendarFile =
                QUrl::fromUserInput(arguments.at(i), QDir::currentPath(), QUrl::AssumeLocalFile).toLocalFile();
            break;
        }
    }
    // The running copy takes the file over.
    if (app.isRunning() && !calendarFile.isEmpty() && app.sendMessage(kOpenMessage + calendarFile))
        return 0;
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
        if (!calendarFile.isEmpty())
            frame.openCalendarFileAtStart(calendarFile);
        // Files opened with a second start arrive here.
        QObject::connect(&app, &CSingleApplication::messageAvailable, &frame, [&frame](const QString &message) {
            if (!message.startsWith(kOpenMessage))
                return;
            frame.activateWindow();
            frame.raise();
            frame.importCalendarFile(message.mid(kOpenMessage.size()));
        });
        frame.showMaximized();
        result = app.exec();
        setGlobalMainFrame(nullptr);
    }
    setGlobalSettings(nullptr);
    return result;
}
