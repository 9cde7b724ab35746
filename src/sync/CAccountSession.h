#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class CDatabaseManager;
class CNetworkManager;
class CRemoteCall;
class CSettings;
class CSyncEngine;

// The account side of a client: login, registration, automatic login, logout, clearing the
// local data, the keep-alive pulse and the credentials of the login on its way. Local accounts
// work offline: a login the store knows opens its notes before the server has answered.
class CAccountSession : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAccountSession)
public:
    // Yes keeps name and password (the password in the secret store) for the next start, No
    // forgets them, Unchanged leaves the settings as they are (another front end's login).
    enum class Remember { No, Yes, Unchanged };
    // AfterLogin: a server login starts the pulse, whose answers start passes when the server's
    // data changed. Never: passes run only when asked for.
    enum class Pulse { AfterLogin, Never };

    CAccountSession(CDatabaseManager &store, CNetworkManager &network, CSyncEngine &engine, QObject *parent = nullptr);
    ~CAccountSession() override;

    bool hasServerLogin() const;
    bool hasAnyLogin() const;
    QTimer &pulseTimer() { return m_pulseTimer; }
    void setPulse(Pulse pulse) { m_pulse = pulse; }
    // Where the login is remembered for the next start (see Remember); none remembers nothing.
    void setLoginSettings(CSettings *settings) { m_settings = settings; }

    // Logs in with the remembered credentials when the settings ask for it.
    void autoLogin();
    void logIn(const QString &name, const QString &password, Remember remember);
    // Goes on with the session the network manager resumed: the account opens on the store
    // without the local password check; password is what a renewal of the token sends.
    // False when the store does not know the account.
    bool resumeSession(const QString &name, const QString &password);
    void registerAccount(const QString &name, const QString &password, const QString &email);
    void logOut();
    void clearLocalData();
    // Asks the server whether the account's data changed; the answer may start a pass.
    void pulse();

signals:
    // The current account (or what is known of it) changed: views re-read the store.
    void accountChanged();
    // The views must let go of the store's notes: the account or the file goes away.
    void accountClosing();
    void accountClosed();
    void localDataCleared();
    // A login or registration was answered; error is empty on success.
    void loginAnswered(bool ok, const QString &error);
    // A manual login got no usable answer.
    void loginUnanswered();
    // The server no longer knows the login's token: the user must log in again.
    void sessionExpired();
    void failure(const QString &text);
    void statusText(const QString &text);
    void stateChanged();

private:
    QNetworkReply *post(bool posted);
    void onAnswer(const CRemoteCall &call);
    void handleLoginAnswer(const CRemoteCall &call);
    void handleUnreadableLogin(const CRemoteCall &call);
    void handlePulseAnswer(const CRemoteCall &call);
    // The server refused the token: one new login with the credentials of the current one.
    void logInAgain();
    void handleLoginAgainAnswer(bool ok);
    void expire();
    void resetExpiry();
    void watchManualLogin(QNetworkReply *reply);
    void openLocalAccountAside(const QString &account, const QString &password);
    void forgetRememberedLogin();

    CDatabaseManager &m_store;
    CNetworkManager &m_network;
    CSyncEngine &m_engine;
    CSettings *m_settings = nullptr;
    QString m_pendingAccount;
    QString m_pendingPassword;
    QTimer m_pulseTimer;
    Pulse m_pulse = Pulse::AfterLogin;
    // Bumped by every login, logout and clear: a password check still running for an earlier
    // one is then ignored.
    quint64 m_localLoginGeneration = 0;
    // A new login after a refused token is on its way; one is tried per refusal until a call
    // succeeds again.
    bool m_loggingInAgain = false;
    bool m_triedAgain = false;
    // sessionExpired was emitted for this login.
    bool m_expired = false;
    // The login or registration running as the engine's operation.
    QPointer<QNetworkReply> m_operationLogin;
    // The latest login or registration sent, of any kind.
    QPointer<QNetworkReply> m_latestLogin;
};
