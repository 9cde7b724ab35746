/*
 * Runs a server for a test and tells the test where to reach it. The constructor prepares the log,
 * environment and working folder; start() launches the process, reads the bound port from its
 * output and empties a PostgreSQL database; url() then builds addresses from that port. target()
 * derives from the environment which of these steps apply, and start(), stop() and url() each ask
 * it. When start() or stop() fails, m_error holds the reason.
 */
#include "CServerFixture.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

CServerFixture::CServerFixture()
{
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRELO_SERVER_FAST_PWHASH"), QStringLiteral("1"));
    // Both point into the temporary folder, so the server finds no data of the user running the
    // tests and leaves none behind.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_dir.path());
}

void CServerFixture::useRealPasswordHashing()
{
    // processEnvironment() returns a copy, so the change counts only once it is set again, and
    // only for a process started afterwards.
    QProcessEnvironment env = m_process.processEnvironment();
    env.remove(QStringLiteral("MIRELO_SERVER_FAST_PWHASH"));
    m_process.setProcessEnvironment(env);
}

CServerFixture::~CServerFixture()
{
    // Reached with a live process when a test ended without stop(). The wait lets the process end
    // before m_dir deletes the folder it works in.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString CServerFixture::executable()
{
    return qEnvironmentVariable("MIRELO_SERVER_BIN");
}

CServerFixture::Target CServerFixture::target()
{
    // The server URL wins when both variables are set, as they must be for external servers:
    // emptyDatabase() still needs the database address.
    if (!qEnvironmentVariableIsEmpty("MIRELO_TEST_SERVER_URL"))
        return Target::External;
    return qEnvironmentVariableIsEmpty("MIRELO_TEST_DB") ? Target::LocalSQLite : Target::LocalPostgres;
}

QString CServerFixture::localOnlyReason()
{
    return target() == Target::LocalSQLite ? QString()
                                           : QStringLiteral("needs a server process with its own SQLite file");
}

bool CServerFixture::emptyDatabase()
{
    const QUrl address(qEnvironmentVariable("MIRELO_TEST_DB"));
    const QString name = QStringLiteral("fixture-reset");
    bool ok = false;
    {
        // The inner block destroys db and query before removeDatabase(), which requires that
        // nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(address.host());
        db.setPort(address.port(5432));
        db.setUserName(address.userName());
        // The path of the address keeps its leading slash: "/notes" becomes "notes".
        db.setDatabaseName(address.path().mid(1));
        QFile passwordFile(qEnvironmentVariable("MIRELO_TEST_DB_PASSWORD_FILE"));
        if (passwordFile.open(QIODevice::ReadOnly))
            db.setPassword(QString::fromUtf8(passwordFile.readLine()).trimmed());
        ok = db.open();
        QSqlQuery query(db);
        // The statement runs only on an open connection. RESTART IDENTITY makes generated ids
        // begin anew, and CASCADE includes tables that refer to the listed ones.
        ok = ok
             && query.exec(QStringLiteral("TRUNCATE users, sessions, notes, attachments, note_keys, login_throttle"
                                          " RESTART IDENTITY CASCADE"));
        if (!ok)
            m_error = QStringLiteral("cannot empty the test database: %1 %2")
                          .arg(db.lastError().text(), query.lastError().text());
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool CServerFixture::start(const QStringList &extraArguments)
{
    if (target() == Target::External) {
        m_port = -1;
        return emptyDatabase();
    }
    if (!QFileInfo(executable()).isExecutable()) {
        m_error = QStringLiteral("MIRELO_SERVER_BIN is not an executable: \"%1\"").arg(executable());
        return false;
    }
    QStringList database{QStringLiteral("--db"), databasePath()};
    if (target() == Target::LocalPostgres)
        database = QStringList{QStringLiteral("--db"), qEnvironmentVariable("MIRELO_TEST_DB"),
                               QStringLiteral("--db-password-file"),
                               qEnvironmentVariable("MIRELO_TEST_DB_PASSWORD_FILE")};
    // Suites register an account per case from one address; a test of the limit sets its own.
    const QStringList registrations{QStringLiteral("--registrations-per-hour"), QStringLiteral("0")};
    // Port 0 lets the system choose a free port, so fixtures can run side by side. The caller's
    // arguments come last, after the defaults they may repeat.
    m_process.start(executable(), QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                              QStringLiteral("--port"), QStringLiteral("0")}
                                      + database + registrations + extraArguments);
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    QByteArray output;
    // A guard against a server that never comes up, not a measurement.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        // Collected over all reads, because the line may be split between two of them; also quoted
        // in the error below.
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            // The tables are emptied only once the server is listening. If that fails, start()
            // returns false with the process still running, and the destructor ends it.
            return target() == Target::LocalSQLite || emptyDatabase();
        }
    }
    m_error = QStringLiteral("server did not start: %1 %2").arg(QString::fromUtf8(output), QString::fromUtf8(log()));
    return false;
}

bool CServerFixture::stop()
{
    if (target() == Target::External)
        return true;
    // An early end counts as a failure even with exit code 0, and so does a second stop() on a
    // local server.
    if (m_process.state() == QProcess::NotRunning)
        return stopFailed(QStringLiteral("the server had ended before (exit code %1)").arg(m_process.exitCode()));
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return stopFailed(QStringLiteral("the server did not stop within 30 s"));
    }
    // A crash has no meaningful exit code, so the exit status is checked as well.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        return stopFailed(QStringLiteral("the server stopped with exit code %1").arg(m_process.exitCode()));
    return true;
}

// A failed stop says why, with the end of the server's log (a sanitizer report lands there),
// which goes with the fixture's temporary folder otherwise.
bool CServerFixture::stopFailed(const QString &why)
{
    m_error = why;
    qWarning().noquote() << why << "\n--- end of server.log ---\n"
                         << QString::fromUtf8(log().right(qsizetype(16) * 1024));
    return false;
}

QUrl CServerFixture::url(const QString &path) const
{
    // A path with a leading slash replaces the whole path of the configured URL.
    if (target() == Target::External)
        return QUrl(qEnvironmentVariable("MIRELO_TEST_SERVER_URL")).resolved(QUrl(path));
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QString CServerFixture::databasePath() const
{
    return m_dir.filePath(QStringLiteral("db/server.sqlite"));
}

QByteArray CServerFixture::log() const
{
    // Reads the folder's own file, so the result is empty when setLogFile() sent standard error
    // elsewhere.
    QFile file(m_dir.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
