/*
 * Keeps users, their name skeletons and their login sessions in the SQL database. Creating a user
 * and opening a session take several statements and run inside one write transaction each; the
 * other methods open no transaction themselves. Errors are logged here and come back as Failed,
 * false or an empty string, so a caller learns that a query failed but not why. Session lifetime
 * rests on last_seen: session() refuses what is older than the idle limit, touchSession() moves it
 * on, and addSession() deletes what has lapsed.
 */
#include "CAccountStore.h"

#include "CAccountName.h"
#include "CServerDatabase.h"
#include "CWriteTransaction.h"
#include "ServerLogging.h"
#include "SqlDialect.h"

#include <QDateTime>
#include <QList>
#include <QPair>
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

// QSqlDatabase is a handle, so m_db works on the connection it was copied from; m_database is a
// reference and must outlive the store.
CAccountStore::CAccountStore(const CServerDatabase &database)
    : m_database(database)
    , m_db(database.connection())
{
}

CAccountStore::Outcome CAccountStore::createUser(const QString &name, const QString &email,
                                                 const QByteArray &passwordHash, qint64 *userId)
{
    // One transaction, and one statement each, so two instances registering
    // one name (or two look-alikes) at once give one account and one refusal
    // instead of a failed unique constraint.
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO users (name, email, password_hash, created_at, data_version)"
                                 " VALUES (?, ?, ?, ?, ?) ON CONFLICT (name) DO NOTHING RETURNING id"));
    query.addBindValue(name);
    query.addBindValue(email);
    query.addBindValue(QString::fromLatin1(passwordHash));
    query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    query.addBindValue(nowMs());
    if (!run(query))
        return Outcome::Failed;
    // DO NOTHING turns a taken name into a successful statement without a row, which sets it apart
    // from a query error.
    if (!query.next())
        return Outcome::NameTaken;
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    if (!addSkeleton(id, name, &query))
        return Outcome::Failed;
    if (!query.next())
        return Outcome::LookAlike;
    query.finish();
    // *userId is written after the commit, so the caller gets no id for an account that was not
    // stored.
    if (!transaction.commit())
        return Outcome::Failed;
    *userId = id;
    return Outcome::Done;
}

// The result says whether the statement ran. Whether the skeleton was new shows in query->next(),
// which createUser() reads and fillNameSkeletons() leaves unread.
bool CAccountStore::addSkeleton(qint64 userId, const QString &name, QSqlQuery *query)
{
    query->prepare(QStringLiteral("INSERT INTO name_skeletons (skeleton, user_id) VALUES (?, ?)"
                                  " ON CONFLICT (skeleton) DO NOTHING RETURNING user_id"));
    query->addBindValue(CAccountName::skeleton(name));
    query->addBindValue(userId);
    return run(*query);
}

bool CAccountStore::fillNameSkeletons()
{
    QSqlQuery missing(m_db);
    missing.setForwardOnly(true);
    // Ordering by id lets the older of two look-alikes insert first. The younger one gets no row,
    // so it is selected again on the next run and passed over again while the older holds the
    // skeleton.
    if (!missing.exec(QStringLiteral("SELECT id, name FROM users WHERE NOT EXISTS"
                                     " (SELECT 1 FROM name_skeletons s WHERE s.user_id = users.id) ORDER BY id"))) {
        qCWarning(lcServer) << "query failed:" << missing.lastError().text();
        return false;
    }
    // The list is read to its end first, so no SELECT is open while the inserts below write on the
    // same connection.
    QList<QPair<qint64, QString>> users;
    while (missing.next())
        users.append({missing.value(0).toLongLong(), missing.value(1).toString()});
    missing.finish();
    for (const auto &[id, name] : std::as_const(users)) {
        QSqlQuery query(m_db);
        if (!addSkeleton(id, name, &query))
            return false;
    }
    return true;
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

bool CAccountStore::addSession(qint64 userId, const QByteArray &tokenDigest, const QByteArray &language,
                               int maxSessions)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return false;
    const qint64 now = nowMs();
    QSqlQuery query(m_db);
    // The cut-off is the one session() uses: a row exactly at the limit is still live in both
    // places.
    query.prepare(QStringLiteral("DELETE FROM sessions WHERE user_id = ? AND last_seen < ?"));
    query.addBindValue(userId);
    query.addBindValue(now - kSessionIdleLimitMs);
    if (!run(query))
        return false;
    query.prepare(QStringLiteral("INSERT INTO sessions (token_digest, user_id, last_seen, lang, created_at)"
                                 " VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(QString::fromLatin1(tokenDigest));
    query.addBindValue(userId);
    query.addBindValue(now);
    query.addBindValue(QString::fromLatin1(language));
    query.addBindValue(now);
    if (!run(query))
        return false;
    // The new row is already counted: with a limit of 3 and sessions created at 10, 20, 30 and now
    // 40, the subquery keeps 40, 30 and 20, and the one from 10 ends.
    if (maxSessions > 0) {
        // The newest sessions stay; the oldest beyond the limit end.
        query.prepare(QStringLiteral("DELETE FROM sessions WHERE user_id = ? AND token_digest NOT IN"
                                     " (SELECT token_digest FROM sessions WHERE user_id = ?"
                                     " ORDER BY created_at DESC, last_seen DESC LIMIT ?)"));
        query.addBindValue(userId);
        query.addBindValue(userId);
        query.addBindValue(maxSessions);
        if (!run(query))
            return false;
    }
    return transaction.commit();
}

bool CAccountStore::session(const QByteArray &tokenDigest, qint64 *userId, QByteArray *language)
{
    // Every call but register and login comes here first: a kept statement.
    QSqlQuery &query = m_database.prepared(
        QStringLiteral("SELECT user_id, lang FROM sessions WHERE token_digest = ? AND last_seen >= ?"));
    query.bindValue(0, QString::fromLatin1(tokenDigest));
    query.bindValue(1, nowMs() - kSessionIdleLimitMs);
    const bool found = run(query) && query.next();
    if (found) {
        *userId = query.value(0).toLongLong();
        *language = query.value(1).toString().toLatin1();
    }
    // The prepared statement is kept for the next call, so its result is closed here, after the
    // values were copied out.
    query.finish();
    return found;
}

// The digest alone does not suffice: with another account's id nothing matches, and the result is
// still true.
bool CAccountStore::removeSession(qint64 userId, const QByteArray &tokenDigest)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM sessions WHERE token_digest = ? AND user_id = ?"));
    query.addBindValue(QString::fromLatin1(tokenDigest));
    query.addBindValue(userId);
    return run(query);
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
    // Milliseconds stay in the text, because bumpDataVersion() may move the stamp by no more than
    // one.
    return QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

bool CAccountStore::bumpDataVersion(QSqlDatabase db, qint64 userId)
{
    // Strictly increasing even when two changes fall into the same millisecond.
    QSqlQuery query(db);
    // Stored 5000 and clock 9000 give 9000; with the clock at 5000, or set back to 4000, the
    // result is 5001.
    query.prepare(QStringLiteral("UPDATE users SET data_version = %1(data_version + 1, ?) WHERE id = ?")
                      .arg(SqlDialect::greatest(db)));
    query.addBindValue(nowMs());
    query.addBindValue(userId);
    return run(query);
}
