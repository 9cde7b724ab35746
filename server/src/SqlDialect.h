#pragma once

#include <QSqlDatabase>
#include <QString>

// The few places where SQLite and PostgreSQL spell a statement differently.
namespace SqlDialect {

inline bool isPostgres(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

// Larger of two values: SQLite's scalar max() is PostgreSQL's GREATEST().
inline QString greatest(const QSqlDatabase &db)
{
    return isPostgres(db) ? QStringLiteral("GREATEST") : QStringLiteral("MAX");
}

// SQLite takes the write lock up front so the busy timeout covers the wait;
// PostgreSQL locks rows as statements reach them.
inline QString beginWrite(const QSqlDatabase &db)
{
    return isPostgres(db) ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
}

} // namespace SqlDialect
