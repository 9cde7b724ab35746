#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class CServerDatabase;
class QSqlQuery;

// Accounts and their login sessions.
class CAccountStore
{
public:
    enum class Outcome { Done, NameTaken, LookAlike, NotFound, Failed };

    explicit CAccountStore(const CServerDatabase &database);

    // LookAlike: another account's name has the same skeleton (CAccountName).
    Outcome createUser(const QString &name, const QString &email, const QByteArray &passwordHash, qint64 *userId);
    // Gives the accounts made before skeletons were kept theirs; of two
    // look-alikes among them the older keeps it (both still log in).
    bool fillNameSkeletons();
    Outcome findUser(const QString &name, qint64 *userId, QByteArray *passwordHash);
    bool setPasswordHash(qint64 userId, const QByteArray &passwordHash);

    // Sessions are keyed by the token's digest and remember the language the
    // login asked for. Sessions unused for longer than the idle limit are
    // refused and pruned at the account's next login; beyond maxSessions live
    // ones (0: no limit) the oldest end.
    bool addSession(qint64 userId, const QByteArray &tokenDigest, const QByteArray &language, int maxSessions);
    // False when there is no live session with that digest.
    bool session(const QByteArray &tokenDigest, qint64 *userId, QByteArray *language);
    // Ends the session; true also when there was none.
    bool removeSession(qint64 userId, const QByteArray &tokenDigest);
    void touchSession(const QByteArray &tokenDigest);

    // Stamp that changes whenever the account's notes change; empty on failure.
    QString dataUpdatedAt(qint64 userId);
    // Moves the stamp forward; for use inside a write transaction.
    static bool bumpDataVersion(QSqlDatabase db, qint64 userId);

    static constexpr qint64 kSessionIdleLimitMs = 30LL * 24 * 3600 * 1000;

private:
    // Runs the insert of the name's skeleton; a row back when it was new.
    bool addSkeleton(qint64 userId, const QString &name, QSqlQuery *query);

    const CServerDatabase &m_database;
    QSqlDatabase m_db;
};
