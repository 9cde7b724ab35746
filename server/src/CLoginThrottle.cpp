#include "CLoginThrottle.h"

#include "ServerLogging.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString pairSubject(const QString &name, const QString &address)
{
    return QStringLiteral("pair:") + address + QLatin1Char(' ') + name;
}

QString addressSubject(const QString &address)
{
    return QStringLiteral("addr:") + address;
}

QString registrationSubject(const QString &address)
{
    return QStringLiteral("reg:") + address;
}

bool run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcServer) << "query failed:" << query.lastError().text();
    return false;
}

qint64 toSeconds(qint64 ms)
{
    return ms > 0 ? (ms + 999) / 1000 : 0;
}

} // namespace

CLoginThrottle::CLoginThrottle(const QSqlDatabase &db)
    : m_db(db)
{
}

qint64 CLoginThrottle::count(const QString &subject, int free, qint64 now)
{
    // One statement: counting and the wait it brings are one step for every
    // instance. A row that waits is left alone (the WHERE), and no row comes
    // back. The wait doubles from 1 s; the last one is blocked_until - last_failure.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO login_throttle (subject, failures, blocked_until, last_failure) VALUES (?, 1, 0, ?)"
        " ON CONFLICT (subject) DO UPDATE SET"
        " failures = CASE WHEN login_throttle.last_failure < ? THEN 1 ELSE login_throttle.failures + 1 END,"
        " blocked_until = CASE WHEN login_throttle.last_failure < ? OR login_throttle.failures + 1 <= ? THEN 0"
        " WHEN login_throttle.blocked_until <= login_throttle.last_failure THEN excluded.last_failure + 1000"
        " WHEN 2 * (login_throttle.blocked_until - login_throttle.last_failure) > ?"
        " THEN excluded.last_failure + ?"
        " ELSE excluded.last_failure + 2 * (login_throttle.blocked_until - login_throttle.last_failure) END,"
        " last_failure = excluded.last_failure"
        " WHERE login_throttle.blocked_until <= excluded.last_failure RETURNING failures"));
    const qint64 maxDelayMs = kMaxDelaySec * 1000;
    query.addBindValue(subject);
    query.addBindValue(now);
    query.addBindValue(now - kForgetAfterMs);
    query.addBindValue(now - kForgetAfterMs);
    query.addBindValue(free);
    query.addBindValue(maxDelayMs);
    query.addBindValue(maxDelayMs);
    if (!run(query))
        return -1;
    if (query.next())
        return 0;
    query.finish();
    return waitOf(subject, now);
}

qint64 CLoginThrottle::waitOf(const QString &subject, qint64 now)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT blocked_until FROM login_throttle WHERE subject = ?"));
    query.addBindValue(subject);
    if (!run(query))
        return -1;
    // Gone or over in the meantime: a moment's wait, and the next try counts again.
    return query.next() ? qMax<qint64>(1, query.value(0).toLongLong() - now) : 1;
}

void CLoginThrottle::giveBack(const QString &subject)
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("UPDATE login_throttle SET failures = failures - 1 WHERE subject = ? AND failures > 0"));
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

qint64 CLoginThrottle::reserve(const QString &name, const QString &address)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    forgetStale(now);
    const QString pair = pairSubject(name, address);
    const qint64 pairWait = count(pair, kFreePairFailures, now);
    if (pairWait != 0)
        return pairWait < 0 ? -1 : toSeconds(pairWait);
    if (address.isEmpty())
        return 0;
    const qint64 addressWait = count(addressSubject(address), kFreeAddressFailures, now);
    if (addressWait != 0) {
        giveBack(pair);
        return addressWait < 0 ? -1 : toSeconds(addressWait);
    }
    return 0;
}

void CLoginThrottle::release(const QString &name, const QString &address)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM login_throttle WHERE subject = ?"));
    query.addBindValue(pairSubject(name, address));
    run(query);
    if (!address.isEmpty())
        giveBack(addressSubject(address));
}

void CLoginThrottle::cancel(const QString &name, const QString &address)
{
    giveBack(pairSubject(name, address));
    if (!address.isEmpty())
        giveBack(addressSubject(address));
}

qint64 CLoginThrottle::reserveRegistration(const QString &address, int perHour)
{
    if (perHour <= 0)
        return 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    forgetStale(now);
    // Counted over the hour since the last new account; a full count refuses
    // (the WHERE) until that hour is over.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO login_throttle (subject, failures, blocked_until, last_failure) VALUES (?, 1, 0, ?)"
        " ON CONFLICT (subject) DO UPDATE SET"
        " failures = CASE WHEN login_throttle.last_failure < ? THEN 1 ELSE login_throttle.failures + 1 END,"
        " last_failure = excluded.last_failure"
        " WHERE login_throttle.failures < ? OR login_throttle.last_failure < ? RETURNING failures"));
    query.addBindValue(registrationSubject(address));
    query.addBindValue(now);
    query.addBindValue(now - kForgetAfterMs);
    query.addBindValue(perHour);
    query.addBindValue(now - kForgetAfterMs);
    if (!run(query))
        return -1;
    if (query.next())
        return 0;
    query.finish();
    query.prepare(QStringLiteral("SELECT last_failure FROM login_throttle WHERE subject = ?"));
    query.addBindValue(registrationSubject(address));
    if (!run(query))
        return -1;
    return query.next() ? qMax<qint64>(1, toSeconds(query.value(0).toLongLong() + kForgetAfterMs - now)) : 1;
}

void CLoginThrottle::releaseRegistration(const QString &address)
{
    giveBack(registrationSubject(address));
}
