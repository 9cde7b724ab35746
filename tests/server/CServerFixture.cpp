#include "CServerFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

CServerFixture::CServerFixture()
{
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRELO_SERVER_FAST_PWHASH"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_dir.path());
}

CServerFixture::~CServerFixture()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString CServerFixture::executable()
{
    return qEnvironmentVariable("MIRELO_SERVER_BIN");
}

bool CServerFixture::start(const QStringList &extraArguments)
{
    if (!QFileInfo(executable()).isExecutable()) {
        m_error = QStringLiteral("MIRELO_SERVER_BIN is not an executable: \"%1\"").arg(executable());
        return false;
    }
    m_process.start(executable(), QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                              QStringLiteral("--port"), QStringLiteral("0"),
                                              QStringLiteral("--db"), databasePath()}
                                      + extraArguments);
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    QByteArray output;
    // A guard against a server that never comes up, not a measurement.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    m_error = QStringLiteral("server did not start: %1 %2").arg(QString::fromUtf8(output), QString::fromUtf8(log()));
    return false;
}

bool CServerFixture::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QUrl CServerFixture::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QString CServerFixture::databasePath() const
{
    return m_dir.filePath(QStringLiteral("db/server.sqlite"));
}

QByteArray CServerFixture::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
