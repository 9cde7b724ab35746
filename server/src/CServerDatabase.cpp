#include "CServerDatabase.h"

#include "ServerLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

constexpr int kSchemaVersion = 1;

// Connection names opened by this thread, by database path. Closed when the
// thread ends (worker threads) or when the database object goes (main thread).
struct ThreadConnections
{
    QHash<QString, QString> names;

    static void drop(const QString &name)
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    ~ThreadConnections()
    {
        for (const QString &name : std::as_const(names))
            drop(name);
    }
};

thread_local ThreadConnections t_connections;
std::atomic<int> s_connectionCounter{0};

const char *const kSchema[] = {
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

} // namespace

CServerDatabase::CServerDatabase(QString path)
    : m_path(std::move(path))
{
}

CServerDatabase::~CServerDatabase()
{
    const QString name = t_connections.names.take(m_path);
    if (!name.isEmpty())
        ThreadConnections::drop(name);
}

QSqlDatabase CServerDatabase::connection() const
{
    QString name = t_connections.names.value(m_path);
    if (name.isEmpty()) {
        name = QStringLiteral("mirelo-server-%1").arg(++s_connectionCounter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        t_connections.names.insert(m_path, name);
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // A connection that failed to open is tried again on the next request.
    if (!db.isOpen()) {
        if (!db.open()) {
            qCWarning(lcServer) << "cannot open database" << m_path << db.lastError().text();
            return db;
        }
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    return db;
}

bool CServerDatabase::initialise(QString *error)
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("Cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        *error = QStringLiteral("Cannot open the database %1: %2").arg(m_path, db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    // WAL lets the worker threads read while one of them writes.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        *error = query.lastError().text();
        return false;
    }
    for (const char *statement : kSchema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            *error = QStringLiteral("Cannot create the tables: %1").arg(query.lastError().text());
            return false;
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    const int version = query.value(0).toInt();
    if (version > kSchemaVersion) {
        *error = QStringLiteral("The database %1 was written by a newer mirelo-server (schema %2).")
                     .arg(m_path)
                     .arg(version);
        return false;
    }
    query.finish();
    if (version < kSchemaVersion
        && !query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}
