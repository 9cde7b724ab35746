#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class CMainFrame;
class CSettings;

// A main window on its own working directory, settings and (dead) server address,
// published through the global accessors as main() does.
class MainFrameFixture
{
public:
    explicit MainFrameFixture(const QString &serverRemoteUrl = QStringLiteral("http://127.0.0.1:9/remote/"));
    ~MainFrameFixture();

    CMainFrame *frame() const { return m_frame.get(); }
    CSettings *settings() const { return m_settings.get(); }
    QString workDir() const { return m_dir.path(); }

    // Where the next restart's update check looks (a dead address by default).
    void setPadFileUrl(const QString &url) { m_padUrl = url; }
    // Destroys and rebuilds window and settings as a restart would (same files).
    void restart();
    void destroyFrame();
    void createFrame();

    // Creates a local account and logs it in (no server involved).
    void loginLocally(const QString &account = QStringLiteral("user1"),
                      const QString &password = QStringLiteral("secret1"));

    // Answers the next modal message box by clicking the button with this text; returns its
    // text through *seenText once handled.
    static void answerNextBox(const QString &buttonText, QString *seenText = nullptr);

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    QString m_remoteUrl;
    QString m_padUrl = QStringLiteral("http://127.0.0.1:9/pad_mirelo.xml");
    QString m_appName;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CMainFrame> m_frame;
};
