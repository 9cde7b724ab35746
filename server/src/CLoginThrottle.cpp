/*
 * Keeps one table row per subject with its count of failures and the time until which it is
 * blocked. secondsToWait() reads that time before a login is tried; recordFailure() and
 * recordSuccess() report how it ended. A failed query is logged and goes no further: the wait then
 * reads as 0.
 */
#include "CLoginThrottle.h"

#include "ServerLogging.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The prefixes keep an account whose name looks like an address from sharing that address's row.
QString accountSubject(const QString &name)
{
    return QStringLiteral("name:") + name;
}

QString addressSubject(const QString &address)
{
    return QStringLiteral("addr:") + address;
}

bool run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcServer) << "query failed:" << query.lastError().text();
    return false;
}

} // namespace

CLoginThrottle::CLoginThrottle(const QSqlDatabase &db)
    : m_db(db)
{
}

qint64 CLoginThrottle::secondsToWait(const QString &name, const QString &address)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QSqlQuery query(m_db);
    // The longer of the two waits applies. With no matching row MAX still returns one row, holding
    // NULL, which reads as 0 below.
    query.prepare(QStringLiteral("SELECT MAX(blocked_until) FROM login_throttle WHERE subject IN (?, ?)"));
    query.addBindValue(accountSubject(name));
    query.addBindValue(addressSubject(address));
    if (!run(query) || !query.next())
        return 0;
    const qint64 until = query.value(0).toLongLong();
    // Rounded up, so that a client waiting the stated time is not early: 1 ms left gives 1 second,
    // 1001 ms give 2.
    return until > now ? (until - now + 999) / 1000 : 0;
}

void CLoginThrottle::countFailure(const QString &subject, int freeFailures)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QSqlQuery query(m_db);
    // One statement, so failures counted by several instances at once all count.
    query.prepare(QStringLiteral(
        "INSERT INTO login_throttle (subject, failures, blocked_until, last_failure) VALUES (?, 1, 0, ?)"
        " ON CONFLICT (subject) DO UPDATE SET failures = CASE WHEN login_throttle.last_failure < ? THEN 1"
        " ELSE login_throttle.failures + 1 END, last_failure = excluded.last_failure RETURNING failures"));
    query.addBindValue(subject);
    query.addBindValue(now);
    // A last failure before this moment restarts the count at 1; otherwise it goes up by one.
    query.addBindValue(now - kForgetAfterMs);
    if (!run(query) || !query.next())
        return;
    const qint64 failures = query.value(0).toLongLong();
    // Closes the statement whose returned row was just read, before the same query object is
    // prepared again.
    query.finish();
    if (failures <= freeFailures)
        return;
    // With 5 free failures the sixth costs 1 second, the seventh 2 and the fifteenth 512; from the
    // sixteenth on, 1024 and more are cut to 900. The bound of 20 keeps the shift within 64 bits
    // however high the count grows.
    const qint64 doublings = qMin<qint64>(failures - freeFailures - 1, 20);
    const qint64 delayMs = qMin(kMaxDelaySec, qint64(1) << doublings) * 1000;
    query.prepare(QStringLiteral("UPDATE login_throttle SET blocked_until = ? WHERE subject = ?"));
    query.addBindValue(now + delayMs);
    query.addBindValue(subject);
    run(query);
}

void CLoginThrottle::forgetStale(qint64 now)
{
    // Such a row counts for nothing any more: the next failure starts over
    // at one, and its wait (at most kMaxDelaySec) is over.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM login_throttle WHERE last_failure < ? AND blocked_until <= ?"));
    query.addBindValue(now - kForgetAfterMs);
    query.addBindValue(now);
    run(query);
}

void CLoginThrottle::recordFailure(const QString &name, const QString &address)
{
    forgetStale(QDateTime::currentMSecsSinceEpoch());
    // An empty name or address is not counted, as unrelated callers would then share one row.
    if (!name.isEmpty())
        countFailure(accountSubject(name), kFreeAccountFailures);
    if (!address.isEmpty())
        countFailure(addressSubject(address), kFreeAddressFailures);
}

void CLoginThrottle::recordSuccess(const QString &name)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM login_throttle WHERE subject = ?"));
    query.addBindValue(accountSubject(name));
    run(query);
}
