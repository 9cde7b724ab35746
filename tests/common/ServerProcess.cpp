#include "ServerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

ServerProcess::ServerProcess()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // QProcess truncates this file at each launch, so log() covers the latest attempt only.
    if (m_dir.isValid())
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
}

ServerProcess::~ServerProcess()
{
    stop();
}

QString ServerProcess::executable()
{
    return qEnvironmentVariable("MIRELO_SERVER_BIN");
}

quint16 ServerProcess::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe releases it when it goes out of scope,
    // just before the server is told to bind it.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool ServerProcess::start(int timeoutMs)
{
    stop();
    m_error.clear();
    const QString program = executable();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_error = QStringLiteral("no server executable (MIRELO_SERVER_BIN=\"%1\")").arg(program);
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The port may be taken between probing and binding; try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        if (m_port == 0)
            continue;
        if (launch(timeoutMs))
            return true;
        if (m_process.state() == QProcess::NotRunning && m_process.error() == QProcess::FailedToStart)
            return false;
    }
    return false;
}

bool ServerProcess::startAgain(int timeoutMs)
{
    stop();
    m_error.clear();
    if (m_port == 0) {
        m_error = QStringLiteral("never started");
        return false;
    }
    // The port was free a moment ago; another process may take it meanwhile, so try for a while.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (launch(timeoutMs))
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool ServerProcess::launch(int timeoutMs)
{
    m_process.setWorkingDirectory(m_dir.path());
    m_process.start(executable(), QStringList{QStringLiteral("--host"), host(), QStringLiteral("--port"),
                                              QString::number(m_port), QStringLiteral("--db"), databasePath()}
                                      + m_extraArguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    if (waitUntilAccepting(timeoutMs))
        return true;
    stop();
    if (m_error.isEmpty())
        m_error = QStringLiteral("server did not accept connections on port %1").arg(m_port);
    return false;
}

bool ServerProcess::waitUntilAccepting(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error =
                QStringLiteral("server exited (code %1): %2").arg(m_process.exitCode()).arg(QString::fromUtf8(log()));
            return false;
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200)) {
            socket.disconnectFromHost();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Gives the server three seconds to end by itself before killing it. The second wait lets
    // QProcess see the exit, so the same object can be started again.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool ServerProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QUrl ServerProcess::baseUrl() const
{
    return QUrl(QStringLiteral("http://%1:%2/").arg(host()).arg(m_port));
}

QUrl ServerProcess::remoteUrl() const
{
    return QUrl(QStringLiteral("http://%1:%2/remote/").arg(host()).arg(m_port));
}

QString ServerProcess::databasePath() const
{
    return m_dir.filePath(QStringLiteral("server.sqlite"));
}

QByteArray ServerProcess::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
