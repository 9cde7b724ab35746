#pragma once

#include "CFormFields.h"
#include "CRemoteAnswer.h"

class CPasswordHasher;
class CServerDatabase;

// register, login, logout and user_pulse.
class CAccountActions
{
public:
    struct Limits
    {
        int maxSessions = 0; // live sessions an account may hold (0: no limit)
        int registrationsPerHour = 0; // new accounts per client address (0: no limit)
    };

    CAccountActions(const CServerDatabase &database, const CPasswordHasher &hasher, const Limits &limits);

    CRemoteAnswer registerUser(const CFormFields &fields, const QString &clientAddress) const;
    // clientAddress: where the call came from, for the login throttle.
    CRemoteAnswer login(const CFormFields &fields, const QString &clientAddress) const;
    CRemoteAnswer pulse(qint64 userId, const QByteArray &tokenDigest) const;
    // Ends the session of that token, if it is still one of the account's.
    CRemoteAnswer logout(qint64 userId, const QByteArray &tokenDigest) const;

private:
    // Opens a session and adds "user_id", "user_name" and "login_token".
    void startSession(CRemoteAnswer *answer, qint64 userId, const QString &name,
                      CAnswerLanguage::Language language) const;

    const CServerDatabase &m_database;
    // True when the call also names a live session of this account (a device already logged in).
    bool showsLiveSession(const CFormFields &fields, qint64 userId) const;

    const CPasswordHasher &m_hasher;
    Limits m_limits;
};
