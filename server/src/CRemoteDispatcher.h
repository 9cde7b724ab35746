#pragma once

#include "CAccountActions.h"
#include "CFormFields.h"
#include "CNoteActions.h"
#include "CRemoteAnswer.h"

#include <functional>
#include <optional>

class CPasswordHasher;
class CServerDatabase;

// Runs one remote call: checks the credentials of every call but register and
// login, then hands it to its action.
class CRemoteDispatcher
{
public:
    struct Limits
    {
        int maxSessions = 0; // live sessions per account, 0: no limit
        qint64 quotaBytes = 0; // note content per account, 0: no limit
        int registrationsPerHour = 0; // new accounts per client address, 0: no limit
    };

    CRemoteDispatcher(const CServerDatabase &database, const CPasswordHasher &hasher, const Limits &limits);

    CRemoteAnswer handle(const QByteArray &action, const CFormFields &fields, const QString &clientAddress) const;

    // The action name an answer to this call carries.
    static QByteArray answerAction(const QByteArray &action, const CFormFields &fields);
    static bool isKnownAction(const QByteArray &action);

private:
    // ResultOk when "user_id" and "login_token" are well formed; *tokenDigest
    // is then what the sessions table keeps.
    static int readCredentials(const CFormFields &fields, qint64 *userId, QByteArray *tokenDigest, QString *error);
    // ResultOk when "user_id" and "login_token" name a live session of that account.
    int authenticate(const CFormFields &fields, qint64 *userId, QByteArray *tokenDigest,
                     CAnswerLanguage::Language *language, QString *error) const;
    CRemoteAnswer logout(const CFormFields &fields) const;
    // For the calls that check the session in their own statement: nothing
    // from `call` when there is no live session.
    using SessionCall =
        std::function<std::optional<CRemoteAnswer>(qint64 userId, const QByteArray &tokenDigest, QByteArray *language)>;
    CRemoteAnswer withSession(const QByteArray &action, const CFormFields &fields, const SessionCall &call) const;

    const CServerDatabase &m_database;
    CAccountActions m_accounts;
    CNoteActions m_notes;
};
