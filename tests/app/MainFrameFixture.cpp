/*
 * Builds a real main window on its own settings and temporary working directory, tears them down
 * again, and answers message boxes that would otherwise block a test. The constructor changes the
 * process directory before restart() creates the settings and then the window, so relative paths
 * resolve inside the temporary directory. Both teardown paths drop the window while its settings
 * are still published.
 */
#include "MainFrameFixture.h"

#include "CMainFrame.h"
#include "CSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

namespace {
// Joined with the process id in the settings name: process 4711 gets MireloTest-4711-1, then
// MireloTest-4711-2, so two fixtures do not share stored settings.
int g_counter = 0;
}

MainFrameFixture::MainFrameFixture(const QString &serverRemoteUrl)
    : m_oldCwd(QDir::currentPath())
    , m_remoteUrl(serverRemoteUrl)
    , m_appName(QStringLiteral("MireloTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_counter))
{
    QDir::setCurrent(m_dir.path());
    restart();
}

MainFrameFixture::~MainFrameFixture()
{
    destroyFrame();
    if (m_settings)
        m_settings->clear();
    setGlobalSettings(nullptr);
    m_settings.reset();
    QDir::setCurrent(m_oldCwd);
}

void MainFrameFixture::destroyFrame()
{
    setGlobalMainFrame(nullptr);
    m_frame.reset();
}

void MainFrameFixture::createFrame()
{
    m_frame = std::make_unique<CMainFrame>(nullptr, Qt::WindowFlags(0xC003));
    setGlobalMainFrame(m_frame.get());
}

void MainFrameFixture::restart()
{
    destroyFrame();
    setGlobalSettings(nullptr);
    m_settings.reset();
    m_settings = std::make_unique<CSettings>(QStringLiteral("Vantrel Software Test"), m_appName);
    m_settings->setServerRemoteUrl(m_remoteUrl);
    m_settings->setPadFileUrl(m_padUrl);
    setGlobalSettings(m_settings.get());
    createFrame();
}

void MainFrameFixture::loginLocally(const QString &account, const QString &password)
{
    CDatabaseManager &db = m_frame->database();
    if (db.findUserIdByAccount(account) < 1)
        db.saveUser(account, password, 0);
    db.checkLogin(account, password);
}

void MainFrameFixture::answerNextBox(const QString &buttonText, QString *seenText)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    // Polls because the box opens later, inside a call that blocks the test; ticks without an
    // active message box do nothing.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, buttonText, seenText] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (seenText)
            *seenText = box->text();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == buttonText) {
                button->click();
                timer->deleteLater();
                return;
            }
        }
        // With no matching button the box is still closed, so the blocked caller returns instead
        // of hanging.
        box->reject();
        timer->deleteLater();
    });
    timer->start();
}
