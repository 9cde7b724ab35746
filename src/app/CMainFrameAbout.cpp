// The About box with the update notice from the last version check.
#include "CMainFrame.h"

#include "CSettings.h"
#include "CVersionCompare.h"
#include "MireloVersion.h"

#include <QMessageBox>

namespace {
const char *const ProgramVersion = MIRELO_VERSION;
}

QString CMainFrame::aboutText() const
{
    const QString buildTime = QStringLiteral(__DATE__ " " __TIME__);
    const CSettings *settings = globalSettings();
    QString updateLine = tr("The current version is latest.");
    QString webUrl = QString::fromLatin1(CSettings::DefaultServerWebUrl);
    if (settings) {
        webUrl = settings->serverWebUrl();
        const QString version = settings->newVersion();
        const QString url = settings->downloadUrl();
        const QString info = settings->changeInfo();
        if (!version.isEmpty() && !url.isEmpty() && !info.isEmpty()
            && isNewerVersion(version, QString::fromLatin1(ProgramVersion))) {
            updateLine = QStringLiteral("<a href='%1' title='%2'>The latest version is %3</a>.")
                             .arg(url.toHtmlEscaped(), info.toHtmlEscaped(), version.toHtmlEscaped());
        }
    }
    // One substitution pass, so a '%' in the stored texts is never taken for a marker.
    return tr("<h2>Mirelo %1</h2>"
              "<p>Build Time: %2</p>"
              "<p>Please visit the following web site to access web Mirelo.</p>"
              "<p><a href='%4'>%4</a></p>"
              "<p>%3</p>"
              "<p>&copy; 2012 <a href='https://mirelo.example.org/'>Vantrel Software</a></p>")
        .arg(QString::fromLatin1(ProgramVersion), buildTime, updateLine, webUrl.toHtmlEscaped());
}

void CMainFrame::onAbout()
{
    QMessageBox::about(this, tr("About Mirelo"), aboutText());
}

void CMainFrame::startUpdateCheck()
{
    CSettings *settings = globalSettings();
    netManager.setPadUrl(QUrl(settings->padFileUrl()));
    netManager.setPadSettings(settings);
    netManager.startPadDownload();
}
