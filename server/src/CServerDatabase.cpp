#include "CServerDatabase.h"

#include "ServerLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace {

// Connections opened by this thread, by database location, with the statements
// prepared on them. Closed when the thread ends (worker threads) or when the
// database object goes (main thread).
struct ThreadConnection
{
    QString name;
    QSqlDatabase db;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements;
    QHash<const char *, sqlite3_stmt *> sqliteStatements;
    QSet<const char *> postgresStatements;

    // Before the connection closes: SQLite keeps a handle with live statements open.
    void clearStatements()
    {
        statements.clear();
        for (sqlite3_stmt *statement : std::as_const(sqliteStatements))
            sqlite3_finalize(statement);
        sqliteStatements.clear();
        postgresStatements.clear();
    }
};

struct ThreadConnections
{
    QHash<QString, ThreadConnection> byLocation;

    static void drop(ThreadConnection &connection)
    {
        connection.clearStatements();
        connection.db.close();
        connection.db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection.name);
    }

    ~ThreadConnections()
    {
        for (ThreadConnection &connection : byLocation)
            drop(connection);
    }
};

thread_local ThreadConnections t_connections;
std::atomic<int> s_connectionCounter{0};

// Serialises schema changes of instances that start at the same time.
constexpr qint64 kMigrationLockKey = 0x6d6972656c6f;

// Statements in SQLite's words; adapted() turns them into PostgreSQL's.
const char *const kSchemaV1[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL UNIQUE,"
    " email TEXT,"
    " password_hash TEXT NOT NULL,"
    " created_at TEXT,"
    " data_version INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_digest TEXT PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " last_seen INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id)",
    "CREATE TABLE IF NOT EXISTS notes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " local_id INTEGER NOT NULL DEFAULT 0,"
    " title TEXT,"
    " public_type INTEGER NOT NULL DEFAULT 0,"
    " set_at TEXT,"
    " type INTEGER NOT NULL DEFAULT 0,"
    " content BLOB,"
    " content_size INTEGER NOT NULL DEFAULT 0,"
    " md5 TEXT,"
    " updated_at INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS notes_user ON notes(user_id, id)",
    "CREATE TABLE IF NOT EXISTS attachments ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " note_id INTEGER NOT NULL REFERENCES notes(id) ON DELETE CASCADE,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " local_id INTEGER NOT NULL DEFAULT 0,"
    " file_name TEXT,"
    " content_size INTEGER NOT NULL DEFAULT 0,"
    " md5 TEXT)",
    "CREATE INDEX IF NOT EXISTS attachments_note ON attachments(note_id, id)",
};

// Note versions, insert keys (kept after the note is deleted), per-session
// language and age, the attachments of a page in one index range, and the
// login throttle shared by all instances.
const char *const kSchemaV2[] = {
    "ALTER TABLE notes ADD COLUMN version INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE sessions ADD COLUMN lang TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE sessions ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0",
    "CREATE TABLE note_keys ("
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " client_key TEXT NOT NULL,"
    " note_id INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (user_id, client_key))",
    "CREATE INDEX attachments_user_note ON attachments(user_id, note_id, id)",
    "CREATE TABLE login_throttle ("
    " subject TEXT PRIMARY KEY,"
    " failures INTEGER NOT NULL,"
    " blocked_until INTEGER NOT NULL,"
    " last_failure INTEGER NOT NULL)",
};

// Marks a statement that only SQLite runs.
const QLatin1String kSQLiteOnly("sqlite only: ");

// A list page reads its columns from this index alone: in SQLite a row's
// later columns sit behind its content, in overflow pages. PostgreSQL keeps
// large contents out of the row anyway, and its index entries are limited in
// size (a long title would refuse the note). The login throttle drops its
// stale rows by age.
const char *const kSchemaV3[] = {
    "sqlite only: CREATE INDEX notes_list ON notes(user_id, id, type, set_at, title, md5, content_size, version)",
    "CREATE INDEX login_throttle_age ON login_throttle(last_failure)",
};

// Each account's stored note content as a running total, so a write checks
// the quota without adding up every note of the account.
const char *const kSchemaV4[] = {
    "ALTER TABLE users ADD COLUMN content_bytes INTEGER NOT NULL DEFAULT 0",
    "UPDATE users SET content_bytes = (SELECT COALESCE(SUM(content_size), 0) FROM notes WHERE notes.user_id = "
    "users.id)",
};

// The attachments of a list page read from one index alone, as the notes
// are (see notes_list); it takes over the shorter index of schema 2 there.
const char *const kSchemaV5[] = {
    "sqlite only: CREATE INDEX attachments_list ON attachments(user_id, note_id, id, file_name, content_size, md5)",
    "sqlite only: DROP INDEX attachments_user_note",
};

// The skeletons of account names, one account each, so that a look-alike of
// an existing name is refused (filled for older accounts at start-up).
const char *const kSchemaV6[] = {
    "CREATE TABLE name_skeletons ("
    " skeleton TEXT PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE)",
    "CREATE INDEX name_skeletons_user ON name_skeletons(user_id)",
};

// How notes repeat (optional fields of newer clients): a row per note that has any, gone with
// its note. A list page reads it through its own index, merged by note id as the attachments are.
const char *const kSchemaV7[] = {
    "CREATE TABLE note_recurrence ("
    " note_id INTEGER PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " rule TEXT NOT NULL DEFAULT '',"
    " exceptions TEXT NOT NULL DEFAULT '',"
    " series_uid TEXT NOT NULL DEFAULT '',"
    " recurrence_id TEXT NOT NULL DEFAULT '',"
    " end_at TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX note_recurrence_user ON note_recurrence(user_id, note_id)",
};

// Alarms of notes, and the version of each such note's last text change (answers to its
// reminders change none). Only notes that ever had alarms have a row.
const char *const kSchemaV8[] = {
    "CREATE TABLE note_alarms ("
    " note_id INTEGER PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,"
    " user_id INTEGER NOT NULL,"
    " alarms TEXT NOT NULL DEFAULT '',"
    " acknowledged_up_to TEXT NOT NULL DEFAULT '',"
    " snoozed_until TEXT NOT NULL DEFAULT '',"
    " text_version INTEGER NOT NULL DEFAULT 0)",
};

struct Migration
{
    const char *const *statements;
    size_t count;
};

const Migration kMigrations[] = {
    {kSchemaV1, std::size(kSchemaV1)}, {kSchemaV2, std::size(kSchemaV2)}, {kSchemaV3, std::size(kSchemaV3)},
    {kSchemaV4, std::size(kSchemaV4)}, {kSchemaV5, std::size(kSchemaV5)}, {kSchemaV6, std::size(kSchemaV6)},
    {kSchemaV7, std::size(kSchemaV7)}, {kSchemaV8, std::size(kSchemaV8)},
};
static_assert(std::size(kMigrations) == CServerDatabase::kSchemaVersion);

// Empty when the statement is not for this back end.
QString adapted(const char *statement, CServerDatabase::Backend backend)
{
    QString sql = QString::fromLatin1(statement);
    if (sql.startsWith(kSQLiteOnly)) {
        if (backend != CServerDatabase::Backend::SQLite)
            return {};
        sql.remove(0, kSQLiteOnly.size());
    }
    if (backend == CServerDatabase::Backend::PostgreSQL) {
        sql.replace(QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT"), QLatin1String("BIGSERIAL PRIMARY KEY"));
        sql.replace(QLatin1String("INTEGER"), QLatin1String("BIGINT"));
        sql.replace(QLatin1String("BLOB"), QLatin1String("BYTEA"));
    }
    return sql;
}

PGconn *postgresHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
}

bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    *error = QStringLiteral("Cannot prepare the database: %1").arg(query.lastError().text());
    return false;
}

} // namespace

CServerDatabase::CServerDatabase(QString location, QString password)
    : m_location(std::move(location))
    , m_password(std::move(password))
    , m_backend(isPostgresAddress(m_location) ? Backend::PostgreSQL : Backend::SQLite)
{
}

CServerDatabase::~CServerDatabase()
{
    auto found = t_connections.byLocation.find(m_location);
    if (found != t_connections.byLocation.end()) {
        ThreadConnections::drop(*found);
        t_connections.byLocation.erase(found);
    }
}

void CServerDatabase::closeThreadConnections()
{
    for (ThreadConnection &connection : t_connections.byLocation)
        ThreadConnections::drop(connection);
    t_connections.byLocation.clear();
}

bool CServerDatabase::isPostgresAddress(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

QString CServerDatabase::checkPostgresAddress(const QString &location)
{
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The PostgreSQL address must look like postgresql://user@host[:port]/dbname.");
    if (url.userName().isEmpty())
        return QStringLiteral("The PostgreSQL address names no user.");
    if (url.path().size() < 2 || url.path().indexOf(QLatin1Char('/'), 1) >= 0)
        return QStringLiteral("The PostgreSQL address names no database.");
    return {};
}

QString CServerDatabase::displayName() const
{
    if (m_backend == Backend::SQLite)
        return m_location;
    return QUrl(m_location).toDisplayString(QUrl::RemovePassword);
}

void CServerDatabase::configure(QSqlDatabase &db) const
{
    if (m_backend == Backend::SQLite) {
        db.setDatabaseName(m_location);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        return;
    }
    const QUrl url(m_location);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setPassword(url.password().isEmpty() ? m_password : url.password());
    db.setDatabaseName(url.path().mid(1));
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
}

QSqlDatabase CServerDatabase::connection() const
{
    // Kept per thread instead of looked up by name: the name lookup takes a
    // lock that all workers share.
    ThreadConnection &connection = t_connections.byLocation[m_location];
    if (connection.name.isEmpty()) {
        connection.name = QStringLiteral("mirelo-server-%1").arg(++s_connectionCounter);
        connection.db = QSqlDatabase::addDatabase(
            m_backend == Backend::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), connection.name);
        configure(connection.db);
    }
    QSqlDatabase &db = connection.db;
    // A connection that failed to open (or was dropped by the server) is tried
    // again on the next request.
    if (db.isOpen() && m_backend == Backend::PostgreSQL
        && (db.lastError().type() == QSqlError::ConnectionError || PQstatus(postgresHandle(db)) != CONNECTION_OK)) {
        connection.clearStatements();
        db.close();
    }
    if (!db.isOpen()) {
        connection.clearStatements();
        if (!db.open()) {
            qCWarning(lcServer) << "cannot open database" << displayName() << db.lastError().text();
            return db;
        }
        QSqlQuery setup(db);
        if (m_backend == Backend::SQLite)
            setup.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        else
            setup.exec(QStringLiteral("SET client_min_messages = warning"));
    }
    return db;
}

QSqlQuery &CServerDatabase::prepared(const QString &sql) const
{
    const QSqlDatabase db = connection();
    ThreadConnection &connection = t_connections.byLocation[m_location];
    std::shared_ptr<QSqlQuery> &query = connection.statements[sql];
    if (!query) {
        query = std::make_shared<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->prepare(sql))
            qCWarning(lcServer) << "cannot prepare:" << query->lastError().text();
    }
    // The caller's reference outlives a later insertion into the table: the statement is held by pointer.
    return *query;
}

sqlite3_stmt *CServerDatabase::sqliteStatement(const char *sql) const
{
    const QSqlDatabase db = connection();
    if (m_backend != Backend::SQLite || !db.isOpen())
        return nullptr;
    ThreadConnection &connection = t_connections.byLocation[m_location];
    sqlite3_stmt *&statement = connection.sqliteStatements[sql];
    if (!statement) {
        const QVariant handle = db.driver()->handle();
        sqlite3 *sqlite = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
        if (!sqlite
            || sqlite3_prepare_v3(sqlite, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            qCWarning(lcServer) << "cannot prepare:" << (sqlite ? sqlite3_errmsg(sqlite) : "no handle");
            connection.sqliteStatements.remove(sql);
            return nullptr;
        }
    }
    return statement;
}

pg_conn *CServerDatabase::postgresStatement(const char *name, const char *sql) const
{
    const QSqlDatabase db = connection();
    if (m_backend != Backend::PostgreSQL || !db.isOpen())
        return nullptr;
    PGconn *handle = postgresHandle(db);
    ThreadConnection &connection = t_connections.byLocation[m_location];
    if (!handle || connection.postgresStatements.contains(name))
        return handle;
    PGresult *result = PQprepare(handle, name, sql, 0, nullptr);
    const bool prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!prepared)
        qCWarning(lcServer) << "cannot prepare:" << PQresultErrorMessage(result);
    PQclear(result);
    if (!prepared)
        return nullptr;
    connection.postgresStatements.insert(name);
    return handle;
}

bool CServerDatabase::initialise(QString *error)
{
    if (m_backend == Backend::SQLite) {
        const QFileInfo info(m_location);
        if (!QDir().mkpath(info.absolutePath())) {
            *error = QStringLiteral("Cannot create the folder %1").arg(info.absolutePath());
            return false;
        }
    } else {
        const QString problem = checkPostgresAddress(m_location);
        if (!problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        *error = QStringLiteral("Cannot open the database %1: %2").arg(displayName(), db.lastError().text());
        return false;
    }
    if (m_backend == Backend::SQLite) {
        // Files made by an older version may be readable by everyone; notes and
        // password hashes are nobody else's business.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile file(m_location + QLatin1String(suffix));
            if (file.exists())
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QSqlQuery query(db);
        // WAL lets the worker threads read while one of them writes.
        if (!exec(query, QStringLiteral("PRAGMA journal_mode = WAL"), error))
            return false;
    }
    return migrate(db, error);
}

bool CServerDatabase::migrate(QSqlDatabase db, QString *error)
{
    const bool postgres = m_backend == Backend::PostgreSQL;
    QSqlQuery query(db);
    if (!exec(query, postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    auto fail = [&] {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (postgres) {
        if (!exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMigrationLockKey), error)
            || !exec(query, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"),
                     error)
            || !exec(query, QStringLiteral("SELECT version FROM schema_version"), error))
            return fail();
    } else if (!exec(query, QStringLiteral("PRAGMA user_version"), error)) {
        return fail();
    }
    const bool hasRow = query.next();
    const int version = hasRow ? query.value(0).toInt() : 0;
    query.finish();
    if (version > kSchemaVersion) {
        *error = QStringLiteral("The database %1 was written by a newer mirelo-server (schema %2).")
                     .arg(displayName())
                     .arg(version);
        return fail();
    }
    for (int step = version; step < kSchemaVersion; ++step) {
        const Migration &migration = kMigrations[step];
        for (size_t i = 0; i < migration.count; ++i) {
            const QString sql = adapted(migration.statements[i], m_backend);
            if (!sql.isEmpty() && !exec(query, sql, error))
                return fail();
        }
    }
    if (version < kSchemaVersion) {
        QString store;
        if (!postgres)
            store = QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
        else if (hasRow)
            store = QStringLiteral("UPDATE schema_version SET version = %1").arg(kSchemaVersion);
        else
            store = QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(kSchemaVersion);
        if (!exec(query, store, error))
            return fail();
    }
    return exec(query, QStringLiteral("COMMIT"), error) || fail();
}
