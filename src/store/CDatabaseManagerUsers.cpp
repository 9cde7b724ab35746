// Local user accounts: who is logged in, and the local password check.
#include "CDatabaseManager.h"

#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "CStoreQuery.h"

#include <QUuid>
#include <QVariant>

namespace {

// A driver error without text becomes a single space, since saveUser() and updateUser() report
// success by an empty string: an empty text here would pass for success.
QString errorText(const CStoreQuery &query)
{
    const QString text = query.lastError().text();
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// Clear-text rows of earlier versions: compare without stopping at the first difference.
bool sameClearText(const QString &stored, const QString &typed)
{
    const QByteArray a = stored.toUtf8();
    const QByteArray b = typed.toUtf8();
    // Lengths are counted in UTF-8 bytes. The loop below relies on them being equal, as it reads b
    // by a's index.
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of each byte pair: for "abc" and "abd" the last pair gives 0x63 ^
    // 0x64 = 0x07, so diff ends at 7 and the texts differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

// Returns -1 for an unknown account, and equally for a closed store or a failed query; saveUser()
// takes an id from 1 up as found.
int CDatabaseManager::findUserIdByAccount(const QString &account)
{
    if (!m_db.isOpen())
        return -1;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id FROM users WHERE account = :user_name"));
    query.bindValue(QStringLiteral(":user_name"), account);
    if (query.exec() && query.next())
        return query.value(0).toInt();
    return -1;
}

// Reads the row, checks the password against it and only then opens the login. A refused password
// leaves the current user and the stored row as they were.
bool CDatabaseManager::checkLogin(const QString &account, const QString &password)
{
    const StoredLogin login = storedLogin(account);
    if (!passwordMatches(login, password))
        return false;
    openLogin(login, account, password);
    return true;
}

// A closed store, a failed query and an unknown account all give the StoredLogin just as it was
// built; passwordMatches() refuses an id below 1.
CDatabaseManager::StoredLogin CDatabaseManager::storedLogin(const QString &account)
{
    StoredLogin login;
    if (!m_db.isOpen())
        return login;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, server_id, update_at, password FROM users WHERE account = :user_name"));
    query.bindValue(QStringLiteral(":user_name"), account);
    if (!query.exec() || !query.next())
        return login;
    // The positions follow the column order of the SELECT above: change both together.
    login.id = query.value(0).toInt();
    login.serverId = query.value(1).toInt();
    login.updateAt = query.value(2).toString();
    login.password = query.value(3).toString();
    return login;
}

bool CDatabaseManager::passwordMatches(const StoredLogin &login, const QString &password)
{
    if (login.id < 1)
        return false;
    // The form of the stored value picks the check: a hash goes to CPasswordHasher, anything else
    // is compared as clear text.
    if (CPasswordHasher::isHash(login.password))
        return CPasswordHasher::verify(login.password, password);
    // An empty stored value protects nothing: it must not let any input in.
    return !login.password.isEmpty() && sameClearText(login.password, password);
}

// Makes the user current. The password must have passed passwordMatches() first, because it may be
// written to the row and is remembered as checked.
void CDatabaseManager::openLogin(const StoredLogin &login, const QString &account, const QString &password)
{
    const bool rewrite = !CPasswordHasher::isHash(login.password) || CPasswordHasher::needsRehash(login.password);
    if (rewrite) {
        const QString hashed = CPasswordHasher::hash(password);
        // An empty result means that hashing failed. The old stored value then stays, rather than
        // being overwritten with nothing, and the login still opens.
        if (!hashed.isEmpty()) {
            CStoreQuery update(m_db);
            update.prepare(QStringLiteral("UPDATE users SET password = :pwd WHERE id = :id"));
            update.bindValue(QStringLiteral(":pwd"), hashed);
            update.bindValue(QStringLiteral(":id"), login.id);
            update.exec();
        }
    }

    m_currentUserId = login.id;
    m_currentUserServerId = login.serverId;
    m_currentUpdateAt = login.updateAt;
    m_currentAccount = account;
    rememberCheckedPassword(login.id, password);
}

// Makes the user current without a password, so nothing is checked here: the caller answers for
// the login.
void CDatabaseManager::openKeptLogin(const StoredLogin &login, const QString &account)
{
    m_currentUserId = login.id;
    m_currentUserServerId = login.serverId;
    m_currentUpdateAt = login.updateAt;
    m_currentAccount = account;
    // With no fingerprint kept, the next updateUser() hashes and stores the password it is given
    // instead of taking it for checked.
    m_checkedUserId = 0;
    m_checkedPassword.clear();
}

// The id and the fingerprint belong together: updateUser() compares both, so a password checked
// for user 3 does not count for user 4.
void CDatabaseManager::rememberCheckedPassword(int userId, const QString &password)
{
    m_checkedUserId = userId;
    m_checkedPassword = CPasswordHasher::fingerprint(password);
}

// Gives a bracketed list to paste into an SQL IN: one bound value cannot stand for a list, and
// integers need no quoting.
QString CDatabaseManager::unsentStates()
{
    return QStringLiteral("(%1, %2, %3)").arg(int(StateNew)).arg(int(StateModified)).arg(int(StateDeleted));
}

// A result of 0 also stands for a closed store, no current user or a failed query.
int CDatabaseManager::unsentNoteCount()
{
    if (!m_db.isOpen() || m_currentUserId < 1)
        return 0;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QLatin1String("SELECT COUNT(*) FROM notes WHERE user_id = :user AND state IN ") + unsentStates());
    query.bindValue(QStringLiteral(":user"), m_currentUserId);
    if (query.exec() && query.next())
        return query.value(0).toInt();
    return 0;
}

QString CDatabaseManager::saveUser(const QString &account, const QString &password, int serverId)
{
    if (!m_db.isOpen())
        return notOpenError();
    const int id = findUserIdByAccount(account);
    if (id >= 1) {
        updateUser(id, serverId, account, password);
        return QString();
    }

    // Hashed before the insert, so that a failure here leaves no row without a usable password.
    const QString hashed = CPasswordHasher::hash(password);
    if (hashed.isEmpty())
        return tr("Fail to protect the password.");
    CStoreQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT INTO users (account, password, server_id) VALUES (:account, :password, :server_id)"));
    query.bindValue(QStringLiteral(":account"), account);
    query.bindValue(QStringLiteral(":password"), hashed);
    query.bindValue(QStringLiteral(":server_id"), serverId);
    if (!query.exec() || query.numRowsAffected() < 1)
        return errorText(query);

    // The new row's id comes from the query that inserted it, and must be set before it is
    // remembered with the password below.
    m_currentUserId = query.lastInsertId().toInt();
    m_currentUserServerId = serverId;
    m_currentAccount = account;
    rememberCheckedPassword(m_currentUserId, password);
    return QString();
}

// Returns an empty string on success, else the error text. The user becomes current only once the
// row is written; each earlier return leaves the current user alone.
QString CDatabaseManager::updateUser(int id, int serverId, const QString &account, const QString &password)
{
    if (!m_db.isOpen())
        return notOpenError();
    // Each server login ends here, a token renewal too: the password this store checked or
    // stored already is not hashed again (a fresh Argon2id each time held the window up).
    const bool checked = id == m_checkedUserId && !m_checkedPassword.isEmpty()
                         && CPasswordHasher::fingerprint(password) == m_checkedPassword;
    QString hashed;
    if (!checked) {
        hashed = CPasswordHasher::hash(password);
        if (hashed.isEmpty())
            return tr("Fail to protect the password.");
    }
    CStoreQuery query(m_db);
    // The two statements differ in :pwd alone, which is why it is bound below only when the
    // password is written.
    query.prepare(checked
                      ? QStringLiteral("UPDATE users SET server_id = :server_id, account = :user_name WHERE id = :id")
                      : QStringLiteral("UPDATE users SET server_id = :server_id, account = :user_name, "
                                       "password = :pwd WHERE id = :id"));
    query.bindValue(QStringLiteral(":server_id"), serverId);
    query.bindValue(QStringLiteral(":user_name"), account);
    if (!checked)
        query.bindValue(QStringLiteral(":pwd"), hashed);
    query.bindValue(QStringLiteral(":id"), id);
    // SQLite counts a matched row even if its values stay the same, so no affected row means that
    // no user has this id.
    if (!query.exec() || query.numRowsAffected() < 1)
        return errorText(query);
    rememberCheckedPassword(id, password);

    m_currentUserId = id;
    m_currentUserServerId = serverId;
    m_currentAccount = account;
    return QString();
}

// The value in memory changes first, even when the store is closed or the write fails; true means
// that the row was written too.
bool CDatabaseManager::setUpdateAt(const QString &updateAt)
{
    m_currentUpdateAt = updateAt;
    if (!m_db.isOpen())
        return false;
    CStoreQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE users SET update_at = :update_at WHERE id = :id"));
    query.bindValue(QStringLiteral(":update_at"), updateAt);
    query.bindValue(QStringLiteral(":id"), m_currentUserId);
    return query.exec() && query.numRowsAffected() > 0;
}

// Each user has an own device id, made at the first call that finds none and read back from
// account_devices afterwards. Without a current user the result is empty.
QString CDatabaseManager::deviceId()
{
    if (!m_db.isOpen() || m_currentUserId <= 0)
        return QString();
    CStoreQuery query(m_db);
    query.prepare(QStringLiteral("SELECT device_id FROM account_devices WHERE user_id = :id"));
    query.bindValue(QStringLiteral(":id"), m_currentUserId);
    if (query.exec() && query.next())
        return query.value(0).toString();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    CStoreQuery insert(m_db);
    insert.prepare(QStringLiteral("INSERT INTO account_devices(user_id, device_id) VALUES(:id, :device)"));
    insert.bindValue(QStringLiteral(":id"), m_currentUserId);
    insert.bindValue(QStringLiteral(":device"), id);
    // An id that was not kept would change with the next call: better none than a wrong one.
    return insert.exec() ? id : QString();
}

void CDatabaseManager::resetCurrentUser()
{
    // The checked password goes with its user, so that it cannot spare a later updateUser() the
    // hashing.
    m_checkedUserId = 0;
    m_checkedPassword.clear();
    m_currentUserId = 0;
    m_currentUserServerId = 0;
    m_currentAccount.clear();
    // The objects stay alive (children of the store or of their owners): views may still hold them.
    for (CNoteItem *note : m_notes.notes())
        stopWatching(note);
    // Emptied only after the loop, which walks this same list.
    m_notes.clear();
    forgetUnloaded();
}
