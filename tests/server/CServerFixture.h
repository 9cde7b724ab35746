#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// One mirelo-server process (MIRELO_SERVER_BIN) with its own folder and
// database. It is started with --port 0 and reports the port it bound.
//
// The environment can point the fixture elsewhere (scripts/test-stack.sh does):
// - MIRELO_TEST_DB (+ MIRELO_TEST_DB_PASSWORD_FILE): a PostgreSQL database used
//   instead of the SQLite file, emptied at every start;
// - MIRELO_TEST_SERVER_URL: servers that already run (e.g. instances behind
//   nginx); nothing is started, and MIRELO_TEST_DB must name their database;
// - MIRELO_TEST_CA_FILE: a certificate to trust for an https server address.
class CServerFixture
{
public:
    enum class Target { LocalSQLite, LocalPostgres, External };
    static Target target();
    // For tests that look at the server's files or log: why they cannot run here, or empty.
    static QString localOnlyReason();

    CServerFixture();
    ~CServerFixture();
    Q_DISABLE_COPY_MOVE(CServerFixture)

    static QString executable();

    bool start(const QStringList &extraArguments = {});
    // Passwords hashed at the production cost instead of the fast test one; before start().
    void useRealPasswordHashing();
    // Standard error to this file (a pipe, say) instead of the folder's server.log; before start().
    void setLogFile(const QString &path) { m_process.setStandardErrorFile(path); }
    // Sends SIGTERM and waits; true when the server ended with exit code 0.
    bool stop();

    QUrl url(const QString &path) const;
    QString databasePath() const;
    QString folder() const { return m_dir.path(); }
    QByteArray log() const;
    QString errorString() const { return m_error; }

private:
    bool stopFailed(const QString &why);
    bool emptyDatabase();

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
