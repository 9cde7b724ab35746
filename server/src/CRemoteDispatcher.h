#pragma once

#include "CAccountActions.h"
#include "CFormFields.h"
#include "CNoteActions.h"
#include "CRemoteAnswer.h"

class CPasswordHasher;
class CServerDatabase;

// Runs one remote call: checks the credentials of every call but register and
// login, then hands it to its action.
class CRemoteDispatcher
{
public:
    CRemoteDispatcher(const CServerDatabase &database, const CPasswordHasher &hasher);

    CRemoteAnswer handle(const QByteArray &action, const CFormFields &fields) const;

    // The action name an answer to this call carries.
    static QByteArray answerAction(const QByteArray &action, const CFormFields &fields);
    static bool isKnownAction(const QByteArray &action);

private:
    // ResultOk when "user_id" and "login_token" name a live session of that account.
    int authenticate(const CFormFields &fields, qint64 *userId, QByteArray *tokenDigest, QString *error) const;

    const CServerDatabase &m_database;
    CAccountActions m_accounts;
    CNoteActions m_notes;
};
