/*
 * Answers a client's account requests: registering, logging in, logging out and the periodic
 * pulse. Registration and login check the form, reserve a place in the login throttle, take a
 * hasher slot for the slow password work, and finish in startSession, which puts the new token
 * into the answer. Reservations are made before the hash and given back according to the outcome,
 * so the order of these steps matters. The session table is handed digests of tokens, never the
 * tokens themselves. Failures travel back inside the CRemoteAnswer as a result code with a text.
 */
#include "CAccountActions.h"

#include "CAccountName.h"
#include "RemoteProtocol.h"
#include "CAccountStore.h"
#include "CLoginThrottle.h"
#include "CPasswordHasher.h"
#include "CServerDatabase.h"
#include "CSessionToken.h"

namespace {

// QString::size() counts UTF-16 units, so a character outside the basic plane uses two of the 64:
// 33 emoji count as 66 and are refused.
constexpr int kMaxNameLength = 64;
constexpr int kMinPasswordLength = 6;
// Measured on the UTF-8 form, unlike the minimum above: 400 Chinese characters of three bytes each
// make 1200 bytes and exceed it.
constexpr int kMaxPasswordBytes = 1024;
constexpr int kMaxEmailLength = 254;

const QString kStorageError = QStringLiteral("The server could not store the data; try again later.");
const QString kBusy = QStringLiteral("The server is busy. Try again in a moment.");

// Matches the Unicode control category, for example tab, line feed and NUL.
bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Returns the text for the first rule broken, or an empty string when all hold. The caller passes
// the name already normalized and the address already trimmed, so the lengths apply to what will
// be stored.
QString checkRegistration(const QString &name, const QString &email, const QString &password)
{
    if (name.isEmpty() || name.size() > kMaxNameLength || hasControlCharacters(name))
        return QStringLiteral("The user name must have 1 to %1 characters.").arg(kMaxNameLength);
    if (email.isEmpty() || email.size() > kMaxEmailLength || !email.contains(QLatin1Char('@'))
        || hasControlCharacters(email))
        return QStringLiteral("The e-mail address is not valid.");
    if (password.size() < kMinPasswordLength || password.toUtf8().size() > kMaxPasswordBytes)
        return QStringLiteral("The password must have at least %1 characters.").arg(kMinPasswordLength);
    return {};
}

} // namespace

CAccountActions::CAccountActions(const CServerDatabase &database, const CPasswordHasher &hasher, const Limits &limits)
    : m_database(database)
    , m_hasher(hasher)
    , m_limits(limits)
{
}

// Tells whether the form carries a token of a running session that belongs to this very user. The
// owner is compared because a token from another account must not lift the throttle for this one.
// Malformed tokens are turned down before the store is asked.
bool CAccountActions::showsLiveSession(const CFormFields &fields, qint64 userId) const
{
    if (!fields.has(RemoteField::loginToken))
        return false;
    const QByteArray token = fields.value(RemoteField::loginToken);
    qint64 owner = 0;
    QByteArray language;
    return CSessionToken::isWellFormed(token)
           && CAccountStore(m_database).session(CSessionToken::digest(token), &owner, &language) && owner == userId;
}

// Creates the session and fills the answer with what the client needs to use it. The plain token
// exists just here and in the answer, so it cannot be read back from the store later. If the
// session cannot be stored, the answer turns into a failure; after a registration the account
// stays and the user can still log in.
void CAccountActions::startSession(CRemoteAnswer *answer, qint64 userId, const QString &name,
                                   CAnswerLanguage::Language language) const
{
    const QByteArray token = CSessionToken::generate();
    CAccountStore store(m_database);
    if (!store.addSession(userId, CSessionToken::digest(token), CAnswerLanguage::code(language),
                          m_limits.maxSessions)) {
        answer->fail(ResultServerError, kStorageError);
        return;
    }
    answer->setUserId(userId);
    answer->fields()
        .addNumber(RemoteField::userId, userId)
        .addText(RemoteField::userName, name)
        .addUtf8(RemoteField::loginToken, token);
}

CRemoteAnswer CAccountActions::registerUser(const CFormFields &fields, const QString &clientAddress) const
{
    // Newer clients ask for their interface's language ("lang", as with a login).
    const CAnswerLanguage::Language language = CAnswerLanguage::fromCode(fields.value(RemoteField::language));
    CRemoteAnswer answer(RemoteAction::registerUser);
    answer.setLanguage(language);
    auto failure = [&](int result, const QString &text) {
        answer.fail(result, text);
        return answer;
    };
    QString name, email, password, error;
    // The chain stops at the first field that cannot be read, so error describes that one.
    if (!fields.readText(RemoteField::name, &name, &error) || !fields.readText(RemoteField::email, &email, &error)
        || !fields.readText(RemoteField::password, &password, &error))
        return failure(ResultBadInput, error);
    // New names are stored in their compatibility form: full-width and other
    // variants of a letter become the letter itself.
    name = CAccountName::normalized(name);
    email = email.trimmed();
    error = checkRegistration(name, email, password);
    if (error.isEmpty())
        error = CAccountName::problem(name);
    if (!error.isEmpty())
        return failure(ResultBadInput, error);

    // Reserved only after the input checks, so a mistyped form does not use up the address's
    // hourly allowance.
    CLoginThrottle throttle(m_database.connection());
    const qint64 wait = throttle.reserveRegistration(clientAddress, m_limits.registrationsPerHour);
    if (wait < 0)
        return failure(ResultServerError, kStorageError);
    // The wait is in seconds and is rounded up to whole minutes: 60 gives 1, 61 gives 2, and 1
    // gives 1 rather than 0.
    if (wait > 0)
        return failure(
            ResultServerError,
            QStringLiteral("Too many new accounts from this address. Try again in %1 minutes.").arg((wait + 59) / 60));

    // The slow hash runs before the database is touched, outside any lock.
    QByteArray hash;
    {
        // The inner block frees the slot as soon as the hash is done, before the account is
        // written.
        const CPasswordHasher::Slot slot(m_hasher);
        if (!slot.held()) {
            throttle.releaseRegistration(clientAddress);
            return failure(ResultServerError, kBusy);
        }
        hash = m_hasher.hash(slot, fields.value(RemoteField::password));
    }
    if (hash.isEmpty()) {
        throttle.releaseRegistration(clientAddress);
        return failure(ResultServerError, kStorageError);
    }

    CAccountStore store(m_database);
    qint64 userId = 0;
    // Each outcome other than Done gives the reservation back, so only accounts really created
    // count against the address.
    switch (store.createUser(name, email, hash, &userId)) {
    case CAccountStore::Outcome::Done:
        break;
    case CAccountStore::Outcome::NameTaken:
        throttle.releaseRegistration(clientAddress);
        return failure(ResultNameTaken, QStringLiteral("The user name \"%1\" is already taken.").arg(name));
    case CAccountStore::Outcome::LookAlike:
        throttle.releaseRegistration(clientAddress);
        return failure(ResultNameTaken,
                       QStringLiteral("The user name \"%1\" looks too much like one that is already taken.").arg(name));
    default:
        throttle.releaseRegistration(clientAddress);
        return failure(ResultServerError, kStorageError);
    }
    startSession(&answer, userId, name, language);
    return answer;
}

CRemoteAnswer CAccountActions::login(const CFormFields &fields, const QString &clientAddress) const
{
    const CAnswerLanguage::Language language = CAnswerLanguage::fromCode(fields.value(RemoteField::language));
    CRemoteAnswer answer(RemoteAction::login);
    answer.setLanguage(language);
    auto failure = [&](int result, const QString &error) {
        answer.fail(result, error);
        return answer;
    };
    QString name, error;
    // The password is only required to be present here; its raw bytes are used below, the same
    // form that registerUser hashes.
    if (!fields.readText(RemoteField::name, &name, &error) || !fields.require(RemoteField::password, &error))
        return failure(ResultBadInput, error);
    // Names are stored trimmed, so blanks typed around one cannot be part of it.
    name = name.trimmed();
    const QByteArray password = fields.value(RemoteField::password);

    CAccountStore store(m_database);
    qint64 userId = 0;
    QByteArray storedHash;
    CAccountStore::Outcome found = store.findUser(name, &userId, &storedHash);
    // Names made before normalisation are found as stored, newer ones also as typed in another form.
    if (found == CAccountStore::Outcome::NotFound && CAccountName::normalized(name) != name) {
        // The changed name stays in use from here on, for the throttle as well as for the answer.
        name = CAccountName::normalized(name);
        found = store.findUser(name, &userId, &storedHash);
    }
    if (found == CAccountStore::Outcome::Failed)
        return failure(ResultServerError, kStorageError);

    // The failure is counted before the hash runs, and given back on success.
    CLoginThrottle throttle(m_database.connection());
    // A client that still shows a live session of this account skips the throttle, so failed
    // attempts by others do not lock it out. An unknown name is throttled like a known one.
    const bool throttled = !(found == CAccountStore::Outcome::Done && showsLiveSession(fields, userId));
    if (throttled) {
        const qint64 wait = throttle.reserve(name, clientAddress);
        if (wait < 0)
            return failure(ResultServerError, kStorageError);
        if (wait > 0)
            return failure(ResultLoginFailed,
                           QStringLiteral("Too many failed logins. Try again in %1 seconds.").arg(wait));
    }
    const CPasswordHasher::Slot slot(m_hasher);
    if (!slot.held()) {
        // No password was checked, so the attempt must not count as a failure.
        if (throttled)
            throttle.cancel(name, clientAddress);
        return failure(ResultServerError, kBusy);
    }
    const QString wrongLogin = QStringLiteral("Wrong user name or password.");
    if (found == CAccountStore::Outcome::NotFound) {
        // Spends the time of a real check, so an unknown name cannot be told from a wrong password
        // by a quicker answer; the text is the same too.
        m_hasher.verifyAgainstDummy(slot, password);
        return failure(ResultLoginFailed, wrongLogin);
    }
    // Returning here leaves the reservation in place, and that is what counts the failed attempt.
    if (!m_hasher.verify(slot, storedHash, password))
        return failure(ResultLoginFailed, wrongLogin);
    if (throttled)
        throttle.release(name, clientAddress);
    // The plain password is at hand only during a login, so this is where an outdated hash can be
    // replaced. If hashing fails, the old hash stays and the login goes on.
    if (m_hasher.needsRehash(storedHash)) {
        const QByteArray upgraded = m_hasher.hash(slot, password);
        if (!upgraded.isEmpty())
            store.setPasswordHash(userId, upgraded);
    }
    startSession(&answer, userId, name, language);
    return answer;
}

// Ends the one session named by the digest; the user id is passed along with it.
CRemoteAnswer CAccountActions::logout(qint64 userId, const QByteArray &tokenDigest) const
{
    CRemoteAnswer answer(RemoteAction::logout);
    answer.setUserId(userId);
    if (!CAccountStore(m_database).removeSession(userId, tokenDigest))
        answer.fail(ResultServerError, kStorageError);
    return answer;
}

// Marks the session as used and returns the time stamp of the user's data, which lets a client see
// whether anything changed. An empty stamp means that it could not be read and is answered as a
// storage error.
CRemoteAnswer CAccountActions::pulse(qint64 userId, const QByteArray &tokenDigest) const
{
    CRemoteAnswer answer(RemoteAction::userPulse);
    answer.setUserId(userId);
    CAccountStore store(m_database);
    store.touchSession(tokenDigest);
    const QString stamp = store.dataUpdatedAt(userId);
    if (stamp.isEmpty()) {
        answer.fail(ResultServerError, kStorageError);
        return answer;
    }
    answer.fields().addText(RemoteField::dataUpdatedAt, stamp);
    return answer;
}
