#pragma once

#include <QSqlDatabase>
#include <QString>

// Failed logins per (account name, client address) and per client address,
// and new accounts per client address, kept in the database so that every
// instance sees them. Each login reserves its failure before the password is
// hashed, in one statement per subject that also refuses while the subject
// waits, so concurrent guesses cannot get past the count. After a few failures
// each further one doubles the subject's wait; a good password gives its
// reservation back. Guesses from elsewhere never hold back the owner's own
// address, and a device that shows a live session of the account passes.
class CLoginThrottle
{
public:
    explicit CLoginThrottle(const QSqlDatabase &db);

    // Counts the attempt as a failure until release(); 0: go ahead, else the
    // seconds to wait (nothing counted). -1 when the database failed.
    qint64 reserve(const QString &name, const QString &address);
    // A good password: the pair's count is cleared and the address's attempt given back.
    void release(const QString &name, const QString &address);
    // The attempt did not take place (no password was checked): both counts go back.
    void cancel(const QString &name, const QString &address);

    // One more new account from address; 0: go ahead, else the seconds until
    // the next one is allowed (nothing counted). -1 when the database failed.
    qint64 reserveRegistration(const QString &address, int perHour);
    // The registration did not make an account (the name was taken).
    void releaseRegistration(const QString &address);

    static constexpr int kFreePairFailures = 5;
    static constexpr int kFreeAddressFailures = 20;
    static constexpr qint64 kMaxDelaySec = qint64(15) * 60;
    static constexpr qint64 kForgetAfterMs = qint64(3600) * 1000; // failures older than this start over

private:
    // Counts one for subject unless it waits; the wait in ms (0: counted), or -1.
    qint64 count(const QString &subject, int free, qint64 now);
    qint64 waitOf(const QString &subject, qint64 now);
    void giveBack(const QString &subject);
    void forgetStale(qint64 now);

    QSqlDatabase m_db;
};
