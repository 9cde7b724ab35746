// The About box with the update notice from the last version check.
#include "CMainFrame.h"

#include "CPadDescription.h"
#include "CSettings.h"
#include "CVersionCompare.h"
#include "MireloVersion.h"

#include <QLocale>
#include <QMessageBox>

namespace {
const char *const ProgramVersion = MIRELO_VERSION;
}

// A newer version found by any complete check is offered; otherwise "latest" is said only
// after this run's check succeeded, and a failed or missing check is said as such.
QString CMainFrame::updateLine() const
{
    const CSettings *settings = globalSettings();
    if (!settings)
        return tr("No update check has been made.");
    const QString version = settings->newVersion();
    const QString url = settings->downloadUrl();
    const QString info = settings->changeInfo();
    if (!version.isEmpty() && !url.isEmpty() && !info.isEmpty()
        && isNewerVersion(version, QString::fromLatin1(ProgramVersion))) {
        const QString offer = tr("The latest version is %1").arg(version.toHtmlEscaped());
        return QStringLiteral("<a href='%1' title='%2'>%3</a>.").arg(url.toHtmlEscaped(), info.toHtmlEscaped(), offer);
    }
    if (updateCheck == UpdateCheckSucceeded)
        return tr("The current version is latest.");
    const QDateTime last = settings->padFileTime();
    const QString lastText = last.isValid() ? QLocale().toString(last, QLocale::ShortFormat) : QString();
    if (updateCheck == UpdateCheckFailed) {
        return last.isValid() ? tr("The update check failed. The last successful check was at %1.").arg(lastText)
                              : tr("The update check failed.");
    }
    if (updateCheck == UpdateCheckRunning)
        return tr("Checking for updates...");
    return last.isValid() ? tr("Updates were last checked at %1.").arg(lastText) : tr("No update check has been made.");
}

QString CMainFrame::aboutText() const
{
    const QString buildTime = QStringLiteral(__DATE__ " " __TIME__);
    const CSettings *settings = globalSettings();
    const QString webUrl = settings ? settings->serverWebUrl() : QString::fromLatin1(CSettings::DefaultServerWebUrl);
    const QString update = updateLine();
    // One substitution pass, so a '%' in the stored texts is never taken for a marker.
    return tr("<h2>Mirelo %1</h2>"
              "<p>Build Time: %2</p>"
              "<p>Please visit the following web site to access web Mirelo.</p>"
              "<p><a href='%4'>%4</a></p>"
              "<p>%3</p>"
              "<p>&copy; 2012 <a href='https://mirelo.example.org/'>Vantrel Software</a></p>")
        .arg(QString::fromLatin1(ProgramVersion), buildTime, update, webUrl.toHtmlEscaped());
}

void CMainFrame::onAbout()
{
    QMessageBox::about(this, tr("About Mirelo"), aboutText());
}

void CMainFrame::startUpdateCheck()
{
    CSettings *settings = globalSettings();
    netManager.setPadUrl(QUrl(settings->padFileUrl()));
    netManager.setPadReceiver(
        [settings](const QByteArray &data) { CPadDescription::parse(data).storeInto(*settings); });
    updateCheck = UpdateCheckRunning;
    connect(&netManager, &CNetworkManager::padReadyReadyfinished, this, &CMainFrame::onUpdateCheckFinished,
            Qt::UniqueConnection);
    netManager.startPadDownload();
}

void CMainFrame::onUpdateCheckFinished()
{
    // Only a complete description counts: an error page or a 404 stores nothing.
    updateCheck = CPadDescription::parse(netManager.padData()).isComplete() ? UpdateCheckSucceeded : UpdateCheckFailed;
}
