/*
 * Counts one user's notes day by day with a range query on the time column, copying out each value
 * so that reading the rows is paid for as well. The connection opened by the constructor serves
 * every call of days() and is closed by the destructor; MIRELO_RAW_SQLITE decides at build time
 * which interface does the work.
 */
#include "CRawDayQueries.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#ifdef MIRELO_RAW_SQLITE
#include <sqlite3.h>
#endif

#include <string>

struct CRawDayQueries::Connection
{
#ifdef MIRELO_RAW_SQLITE
    sqlite3 *db = nullptr;
#else
    QSqlDatabase db;
#endif
    // A member, so its buffer is reused from value to value; what it holds is never read.
    std::string sink;
};

CRawDayQueries::CRawDayQueries(const QString &path)
    : m_connection(std::make_unique<Connection>())
{
#ifdef MIRELO_RAW_SQLITE
    sqlite3_open_v2(path.toUtf8().constData(), &m_connection->db, SQLITE_OPEN_READONLY, nullptr);
#else
    // The connection name is fixed, so only one object may live at a time in this build.
    m_connection->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-days"));
    m_connection->db.setDatabaseName(path);
    m_connection->db.open();
#endif
}

CRawDayQueries::~CRawDayQueries()
{
#ifdef MIRELO_RAW_SQLITE
    // days() finalizes its statements; an open one would make this close fail.
    sqlite3_close(m_connection->db);
#else
    m_connection->db.close();
    // The handle has to let go before the connection is removed by name.
    m_connection->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("raw-days"));
#endif
}

int CRawDayQueries::days(const QDate &first, int count)
{
    int rows = 0;
    for (int d = 0; d < count; ++d) {
        const QByteArray day = first.addDays(d).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray from = day + " 00:00:00";
        const QByteArray to = day + " 23:59:59";
#ifdef MIRELO_RAW_SQLITE
        sqlite3_stmt *stmt = nullptr;
        // Prepared anew for each day, so the preparation is part of the cost.
        sqlite3_prepare_v2(m_connection->db, "SELECT * FROM notes WHERE set_at >= ? AND set_at <= ? AND user_id = ?",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, from.constData(), int(from.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, to.constData(), int(to.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 3, 1);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The blob is fetched before its size, as fetching may convert the value: the
                // integer 42 becomes two bytes of text. NULL and empty values give a null pointer.
                const auto *text = static_cast<const char *>(sqlite3_column_blob(stmt, c));
                m_connection->sink.assign(text ? text : "", size_t(sqlite3_column_bytes(stmt, c)));
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
#else
        QSqlQuery query(m_connection->db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT * FROM notes WHERE set_at >= ? AND set_at <= ? AND user_id = ?"));
        query.addBindValue(QString::fromUtf8(from));
        query.addBindValue(QString::fromUtf8(to));
        query.addBindValue(1);
        query.exec();
        while (query.next()) {
            // The column count is fixed here, so it has to follow the table.
            for (int c = 0; c < 10; ++c)
                m_connection->sink = query.value(c).toByteArray().toStdString();
            ++rows;
        }
#endif
    }
    return rows;
}
