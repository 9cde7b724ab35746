/*
 * Routes a remote call by its action name to the account or note actions and hands back their
 * answer. handle() refuses unknown names first, then sends calls down one of three ways: register,
 * login and logout without a session check here, the note reads through withSession(), where the
 * action checks the session itself, and the rest through authenticate(). The last two share
 * readCredentials(), which turns the sent token into the digest that sessions are looked up by.
 */
#include "CRemoteDispatcher.h"

#include "RemoteProtocol.h"
#include "CAccountStore.h"
#include "CServerDatabase.h"
#include "CSessionToken.h"

namespace {

// A name not listed here is refused by handle(). A new action needs its entry here and its own
// branch there.
const char *const kActions[] = {
    RemoteAction::registerUser,     RemoteAction::login,         RemoteAction::logout,
    RemoteAction::userPulse,        RemoteAction::amountOfNotes, RemoteAction::noteListByOffset,
    RemoteAction::noteContent,      RemoteAction::updateNote,    RemoteAction::deleteNote,
    RemoteAction::deleteAttachment, RemoteAction::noteContents,
};

const QString kNotLoggedIn = QStringLiteral("Not logged in, or the login has expired. Please log in again.");

} // namespace

CRemoteDispatcher::CRemoteDispatcher(const CServerDatabase &database, const CPasswordHasher &hasher,
                                     const Limits &limits)
    : m_database(database)
    , m_accounts(database, hasher, CAccountActions::Limits{limits.maxSessions, limits.registrationsPerHour})
    , m_notes(database, limits.quotaBytes)
{
}

bool CRemoteDispatcher::isKnownAction(const QByteArray &action)
{
    for (const char *known : kActions) {
        if (action == known)
            return true;
    }
    return false;
}

// An updateNote call without a note id adds a note, so its answer is named insertNote.
QByteArray CRemoteDispatcher::answerAction(const QByteArray &action, const CFormFields &fields)
{
    if (action == RemoteAction::updateNote && !fields.has(RemoteField::noteId))
        return QByteArray(RemoteAction::insertNote);
    return action;
}

// Missing or unreadable fields give ResultBadInput; a user id below 1 or an ill-formed token gives
// ResultNotAuthorised without a database query. *error holds the refusal text even on ResultOk,
// which lets authenticate() refuse later without setting it again.
int CRemoteDispatcher::readCredentials(const CFormFields &fields, qint64 *userId, QByteArray *tokenDigest,
                                       QString *error)
{
    if (!fields.readInteger(RemoteField::userId, userId, error) || !fields.require(RemoteField::loginToken, error))
        return ResultBadInput;
    const QByteArray token = fields.value(RemoteField::loginToken);
    // One text for every refusal, so a caller learns nothing about which part was wrong.
    *error = kNotLoggedIn;
    if (*userId < 1 || !CSessionToken::isWellFormed(token))
        return ResultNotAuthorised;
    *tokenDigest = CSessionToken::digest(token);
    return ResultOk;
}

int CRemoteDispatcher::authenticate(const CFormFields &fields, qint64 *userId, QByteArray *tokenDigest,
                                    CAnswerLanguage::Language *language, QString *error) const
{
    const int result = readCredentials(fields, userId, tokenDigest, error);
    if (result != ResultOk)
        return result;
    qint64 owner = 0;
    QByteArray code;
    // The session is found by the digest alone, so its owner must be compared: a live token of
    // account 7 sent with user id 8 is refused.
    if (!CAccountStore(m_database).session(*tokenDigest, &owner, &code) || owner != *userId)
        return ResultNotAuthorised;
    *language = CAnswerLanguage::fromCode(code);
    return ResultOk;
}

CRemoteAnswer CRemoteDispatcher::logout(const CFormFields &fields) const
{
    qint64 userId = 0;
    QString error;
    if (!fields.readInteger(RemoteField::userId, &userId, &error) || !fields.require(RemoteField::loginToken, &error))
        return CRemoteAnswer::failure(RemoteAction::logout, ResultBadInput, error);
    // Logging out twice, or with a token that already ended, is still a logout.
    const QByteArray token = fields.value(RemoteField::loginToken);
    // A new CRemoteAnswer carries ResultOk, so this reports success without asking the database.
    if (userId < 1 || !CSessionToken::isWellFormed(token))
        return CRemoteAnswer(RemoteAction::logout);
    return m_accounts.logout(userId, CSessionToken::digest(token));
}

// Only `call` learns whether the session lives, and it fills the language code on the way. An
// empty optional becomes ResultNotAuthorised. The language is set after the call; refusals made
// here stay in English, since no session has told another.
CRemoteAnswer CRemoteDispatcher::withSession(const QByteArray &action, const CFormFields &fields,
                                             const SessionCall &call) const
{
    qint64 userId = 0;
    QByteArray tokenDigest;
    QString error;
    const int credentials = readCredentials(fields, &userId, &tokenDigest, &error);
    if (credentials != ResultOk)
        return CRemoteAnswer::failure(action, credentials, error);
    QByteArray code;
    std::optional<CRemoteAnswer> answer = call(userId, tokenDigest, &code);
    if (!answer)
        return CRemoteAnswer::failure(action, ResultNotAuthorised, kNotLoggedIn);
    answer->setUserId(userId);
    answer->setLanguage(CAnswerLanguage::fromCode(code));
    return *std::move(answer);
}

CRemoteAnswer CRemoteDispatcher::handle(const QByteArray &action, const CFormFields &fields,
                                        const QString &clientAddress) const
{
    // noteContents is a known name, yet while offersBatch() is false it gets the same answer as an
    // unknown one.
    if (!isKnownAction(action) || (action == RemoteAction::noteContents && !CNoteActions::offersBatch()))
        return CRemoteAnswer::failure(action, ResultUnknownAction,
                                      QStringLiteral("Unknown action \"%1\".").arg(QString::fromUtf8(action)));
    if (action == RemoteAction::registerUser)
        return m_accounts.registerUser(fields, clientAddress);
    if (action == RemoteAction::login)
        return m_accounts.login(fields, clientAddress);
    if (action == RemoteAction::logout)
        return logout(fields);
    // The two most frequent reads check the session in their own statement.
    if (action == RemoteAction::noteListByOffset || action == RemoteAction::noteContent) {
        const bool page = action == RemoteAction::noteListByOffset;
        // Capturing by reference works because withSession() runs the lambda before it returns.
        return withSession(action, fields, [&](qint64 userId, const QByteArray &tokenDigest, QByteArray *language) {
            return page ? m_notes.listPage(userId, tokenDigest, fields, language)
                        : m_notes.content(userId, tokenDigest, fields, language);
        });
    }
    if (action == RemoteAction::noteContents) {
        return withSession(action, fields, [&](qint64 userId, const QByteArray &tokenDigest, QByteArray *language) {
            return m_notes.contents(userId, tokenDigest, fields, language);
        });
    }

    // Settled before the session check, so that a refused insertion is also answered under the
    // insertNote name.
    const QByteArray answerName = answerAction(action, fields);
    QByteArray tokenDigest;
    QString error;
    qint64 userId = 0;
    CAnswerLanguage::Language language = CAnswerLanguage::Language::English;
    const int authResult = authenticate(fields, &userId, &tokenDigest, &language, &error);
    if (authResult != ResultOk)
        return CRemoteAnswer::failure(answerName, authResult, error);

    CRemoteAnswer answer = [&] {
        if (action == RemoteAction::userPulse)
            return m_accounts.pulse(userId, tokenDigest);
        if (action == RemoteAction::amountOfNotes)
            return m_notes.amount(userId);
        if (action == RemoteAction::updateNote)
            return m_notes.store(userId, fields);
        if (action == RemoteAction::deleteNote)
            return m_notes.remove(userId, fields);
        // Reached by deleteAttachment alone, as the other known actions have returned by now. A
        // name added to kActions without a branch would end here too.
        return m_notes.removeAttachment(userId, fields);
    }();
    answer.setUserId(userId);
    // The actions above are not given the language; their error texts are translated later in
    // body(), so setting it here is early enough.
    answer.setLanguage(language);
    return answer;
}
