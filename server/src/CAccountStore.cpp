#include "CAccountStore.h"

#include "CWriteTransaction.h"
#include "ServerLogging.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcServer) << "query failed:" << query.lastError().text();
    return false;
}

} // namespace

CAccountStore::CAccountStore(QSqlDatabase db)
    : m_db(std::move(db))
{
}

CAccountStore::Outcome CAccountStore::createUser(const QString &name, const QString &email,
                                                 const QByteArray &passwordHash, qint64 *userId)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id FROM users WHERE name = ?"));
    query.addBindValue(name);
    if (!run(query))
        return Outcome::Failed;
    if (query.next())
        return Outcome::NameTaken;
    query.finish();

    query.prepare(QStringLiteral("INSERT INTO users (name, email, password_hash, created_at, data_version)"
                                 " VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(name);
    query.addBindValue(email);
    query.addBindValue(QString::fromLatin1(passwordHash));
    query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    query.addBindValue(nowMs());
    if (!run(query))
        return Outcome::Failed;
    *userId = query.lastInsertId().toLongLong();
    return transaction.commit() ? Outcome::Done : Outcome::Failed;
}

CAccountStore::Outcome CAccountStore::findUser(const QString &name, qint64 *userId, QByteArray *passwordHash)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id, password_hash FROM users WHERE name = ?"));
    query.addBindValue(name);
    if (!run(query))
        return Outcome::Failed;
    if (!query.next())
        return Outcome::NotFound;
    *userId = query.value(0).toLongLong();
    *passwordHash = query.value(1).toString().toLatin1();
    return Outcome::Done;
}

bool CAccountStore::setPasswordHash(qint64 userId, const QByteArray &passwordHash)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"));
    query.addBindValue(QString::fromLatin1(passwordHash));
    query.addBindValue(userId);
    return run(query);
}

bool CAccountStore::addSession(qint64 userId, const QByteArray &tokenDigest)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM sessions WHERE user_id = ? AND last_seen < ?"));
    query.addBindValue(userId);
    query.addBindValue(nowMs() - kSessionIdleLimitMs);
    if (!run(query))
        return false;
    query.prepare(QStringLiteral("INSERT INTO sessions (token_digest, user_id, last_seen) VALUES (?, ?, ?)"));
    query.addBindValue(QString::fromLatin1(tokenDigest));
    query.addBindValue(userId);
    query.addBindValue(nowMs());
    if (!run(query))
        return false;
    return transaction.commit();
}

qint64 CAccountStore::sessionUser(const QByteArray &tokenDigest)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT user_id FROM sessions WHERE token_digest = ? AND last_seen >= ?"));
    query.addBindValue(QString::fromLatin1(tokenDigest));
    query.addBindValue(nowMs() - kSessionIdleLimitMs);
    if (!run(query) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

void CAccountStore::touchSession(const QByteArray &tokenDigest)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE sessions SET last_seen = ? WHERE token_digest = ?"));
    query.addBindValue(nowMs());
    query.addBindValue(QString::fromLatin1(tokenDigest));
    run(query);
}

QString CAccountStore::dataUpdatedAt(qint64 userId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT data_version FROM users WHERE id = ?"));
    query.addBindValue(userId);
    if (!run(query) || !query.next())
        return {};
    return QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

bool CAccountStore::bumpDataVersion(QSqlDatabase db, qint64 userId)
{
    // Strictly increasing even when two changes fall into the same millisecond.
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE users SET data_version = MAX(data_version + 1, ?) WHERE id = ?"));
    query.addBindValue(nowMs());
    query.addBindValue(userId);
    return run(query);
}
