#include "CRemoteDispatcher.h"

#include "CAccountStore.h"
#include "CServerDatabase.h"
#include "CSessionToken.h"

namespace {

const char *const kActions[] = {
    "register",
    "login",
    "logout",
    "user_pulse",
    "get_amount_of_notes",
    "get_note_list_by_offset",
    "get_note_content",
    "update_note_item",
    "delete_note_item",
    "delete_attachment_item",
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

QByteArray CRemoteDispatcher::answerAction(const QByteArray &action, const CFormFields &fields)
{
    if (action == "update_note_item" && !fields.has("note_id"))
        return QByteArrayLiteral("insert_note_item");
    return action;
}

int CRemoteDispatcher::readCredentials(const CFormFields &fields, qint64 *userId, QByteArray *tokenDigest,
                                       QString *error)
{
    if (!fields.readInteger("user_id", userId, error) || !fields.require("login_token", error))
        return ResultBadInput;
    const QByteArray token = fields.value("login_token");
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
    if (!CAccountStore(m_database).session(*tokenDigest, &owner, &code) || owner != *userId)
        return ResultNotAuthorised;
    *language = CAnswerLanguage::fromCode(code);
    return ResultOk;
}

CRemoteAnswer CRemoteDispatcher::logout(const CFormFields &fields) const
{
    qint64 userId = 0;
    QString error;
    if (!fields.readInteger("user_id", &userId, &error) || !fields.require("login_token", &error))
        return CRemoteAnswer::failure("logout", ResultBadInput, error);
    // Logging out twice, or with a token that already ended, is still a logout.
    const QByteArray token = fields.value("login_token");
    if (userId < 1 || !CSessionToken::isWellFormed(token))
        return CRemoteAnswer("logout");
    return m_accounts.logout(userId, CSessionToken::digest(token));
}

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
    if (!isKnownAction(action))
        return CRemoteAnswer::failure(action, ResultUnknownAction,
                                      QStringLiteral("Unknown action \"%1\".").arg(QString::fromUtf8(action)));
    if (action == "register")
        return m_accounts.registerUser(fields, clientAddress);
    if (action == "login")
        return m_accounts.login(fields, clientAddress);
    if (action == "logout")
        return logout(fields);
    // The two most frequent reads check the session in their own statement.
    if (action == "get_note_list_by_offset" || action == "get_note_content") {
        const bool page = action == "get_note_list_by_offset";
        return withSession(action, fields, [&](qint64 userId, const QByteArray &tokenDigest, QByteArray *language) {
            return page ? m_notes.listPage(userId, tokenDigest, fields, language)
                        : m_notes.content(userId, tokenDigest, fields, language);
        });
    }

    const QByteArray answerName = answerAction(action, fields);
    QByteArray tokenDigest;
    QString error;
    qint64 userId = 0;
    CAnswerLanguage::Language language = CAnswerLanguage::Language::English;
    const int authResult = authenticate(fields, &userId, &tokenDigest, &language, &error);
    if (authResult != ResultOk)
        return CRemoteAnswer::failure(answerName, authResult, error);

    CRemoteAnswer answer = [&] {
        if (action == "user_pulse")
            return m_accounts.pulse(userId, tokenDigest);
        if (action == "get_amount_of_notes")
            return m_notes.amount(userId);
        if (action == "update_note_item")
            return m_notes.store(userId, fields);
        if (action == "delete_note_item")
            return m_notes.remove(userId, fields);
        return m_notes.removeAttachment(userId, fields);
    }();
    answer.setUserId(userId);
    answer.setLanguage(language);
    return answer;
}
