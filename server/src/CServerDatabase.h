#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

struct pg_conn;
struct sqlite3_stmt;

// The service's database: an SQLite file (the default, for one person) or a
// PostgreSQL server shared by several instances. QtSql connections belong to
// the thread that opened them, and the HTTP server answers on a pool of
// threads, so every thread gets its own connection on first use.
class CServerDatabase
{
public:
    enum class Backend { SQLite, PostgreSQL };

    // `location` is a file path or postgresql://user[:password]@host[:port]/dbname.
    // `password` is used for PostgreSQL when the address carries none.
    explicit CServerDatabase(QString location, QString password = {});
    ~CServerDatabase();
    Q_DISABLE_COPY_MOVE(CServerDatabase)

    static bool isPostgresAddress(const QString &location);
    // Closes the calling thread's connections now rather than in its
    // thread-local clean-up (a worker thread about to end).
    static void closeThreadConnections();
    // Checks a PostgreSQL address; empty when it is usable, else the reason.
    static QString checkPostgresAddress(const QString &location);

    // Creates what is missing (folder, file, tables) and brings the schema up
    // to this version. Call once, before serving.
    bool initialise(QString *error);

    // The calling thread's connection; invalid or closed when it could not open.
    QSqlDatabase connection() const;
    // A statement prepared once per thread and kept: bind its values by
    // position, run it, and finish() it when done with its rows.
    // Valid until the thread's next call that (re)opens the connection.
    QSqlQuery &prepared(const QString &sql) const;
    // SQLite only: the same, as SQLite's own statement, for reads too hot for
    // QtSql's per-value copies. Read it through CSqliteReader, which resets it when done.
    // Null when the connection is not open or the statement does not compile.
    sqlite3_stmt *sqliteStatement(const char *sql) const;
    // PostgreSQL only: the thread's connection, with `sql` prepared on it as
    // `name`, to run through CPostgresReader. Null when that fails.
    pg_conn *postgresStatement(const char *name, const char *sql) const;

    Backend backend() const { return m_backend; }
    // The location without any password, for messages.
    QString displayName() const;

    static constexpr int kSchemaVersion = 8;

private:
    bool migrate(QSqlDatabase db, QString *error);
    void configure(QSqlDatabase &db) const;

    QString m_location;
    QString m_password;
    Backend m_backend;
};
