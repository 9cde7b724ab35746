#pragma once

#include <QSqlDatabase>
#include <QString>

// Failed logins per account name and per client address, kept in the database
// so that every instance sees them. After a few failures each further one
// doubles the time the subject must wait; while it waits, logins are refused
// before any password is hashed.
class CLoginThrottle
{
public:
    explicit CLoginThrottle(const QSqlDatabase &db);

    // Seconds to wait before the next try for this name or address; 0: go ahead.
    qint64 secondsToWait(const QString &name, const QString &address);
    // Also forgets the subjects whose failures are all older than kForgetAfterMs,
    // so the table holds only the last hour's guessers however many there were.
    void recordFailure(const QString &name, const QString &address);
    // A good password clears the account's count (not the address's).
    void recordSuccess(const QString &name);

    static constexpr int kFreeAccountFailures = 5;
    static constexpr int kFreeAddressFailures = 20;
    static constexpr qint64 kMaxDelaySec = qint64(15) * 60;
    static constexpr qint64 kForgetAfterMs = qint64(3600) * 1000; // failures older than this start over

private:
    void countFailure(const QString &subject, int freeFailures);
    void forgetStale(qint64 now);

    QSqlDatabase m_db;
};
