#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A real mirelo-server for one test: free loopback port, fresh database in a temporary folder,
// killed when the fixture goes. The executable comes from MIRELO_SERVER_BIN.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    static QString executable();

    // Starts the server and waits until it accepts connections. On failure errorString() says why.
    bool start(int timeoutMs = 15000);
    // More command-line options for the next start (for example --pad PATH).
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    void stop();
    // Starts a stopped server again on the same port and database, as after an outage.
    bool startAgain(int timeoutMs = 15000);
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QUrl baseUrl() const;
    QUrl remoteUrl() const; // base URL + "/remote/"
    QString databasePath() const;
    // What the server wrote to standard error so far.
    QByteArray log() const;
    QString errorString() const { return m_error; }

private:
    static quint16 freePort();
    bool launch(int timeoutMs);
    bool waitUntilAccepting(int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QStringList m_extraArguments;
};
