#pragma once

#include "CFormFields.h"
#include "CRemoteAnswer.h"

class CPasswordHasher;
class CServerDatabase;

// register, login and user_pulse.
class CAccountActions
{
public:
    CAccountActions(const CServerDatabase &database, const CPasswordHasher &hasher);

    CRemoteAnswer registerUser(const CFormFields &fields) const;
    CRemoteAnswer login(const CFormFields &fields) const;
    CRemoteAnswer pulse(qint64 userId, const QByteArray &tokenDigest) const;

private:
    // Opens a session and adds "user_id", "user_name" and "login_token".
    void startSession(CRemoteAnswer *answer, qint64 userId, const QString &name) const;

    const CServerDatabase &m_database;
    const CPasswordHasher &m_hasher;
};
