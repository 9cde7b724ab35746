#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// One mirelo-server process (MIRELO_SERVER_BIN) with its own folder and
// database. It is started with --port 0 and reports the port it bound.
class CServerFixture
{
public:
    CServerFixture();
    ~CServerFixture();
    Q_DISABLE_COPY_MOVE(CServerFixture)

    static QString executable();

    bool start(const QStringList &extraArguments = {});
    // Sends SIGTERM and waits; true when the server ended with exit code 0.
    bool stop();

    QUrl url(const QString &path) const;
    QString databasePath() const;
    QString folder() const { return m_dir.path(); }
    QByteArray log() const;
    QString errorString() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
