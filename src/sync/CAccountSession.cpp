#include "CAccountSession.h"

#include "CDatabaseManager.h"
#include "CNetworkManager.h"
#include "CSettings.h"
#include "CSyncEngine.h"
#include "RemoteProtocol.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

CAccountSession::CAccountSession(CDatabaseManager &store, CNetworkManager &network, CSyncEngine &engine,
                                 QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_network(network)
    , m_engine(engine)
{
    m_pulseTimer.setInterval(120000);
    connect(&m_pulseTimer, &QTimer::timeout, this, &CAccountSession::pulse);
    connect(&m_engine, &CSyncEngine::notAuthorised, this, &CAccountSession::logInAgain);
    connect(&m_engine, &CSyncEngine::passFinished, this, [this](bool ok) {
        if (ok)
            m_triedAgain = false;
    });
}

CAccountSession::~CAccountSession()
{
    disconnect(&m_network, nullptr, this, nullptr);
}

bool CAccountSession::hasServerLogin() const
{
    return !m_network.loginToken().isEmpty() && m_network.userIdNumber() > 0;
}

bool CAccountSession::hasAnyLogin() const
{
    return hasServerLogin() || m_store.isLoggedIn();
}

void CAccountSession::autoLogin()
{
    if (CSettings *settings = m_settings; settings && settings->alwaysLogin()) {
        m_pendingAccount = settings->loginName();
        m_pendingPassword = settings->loginPassword();
        resetExpiry();
        m_operationLogin = post(m_network.login(m_pendingAccount, m_pendingPassword));
        m_engine.beginAccountOperation(OpAutoLogin, m_operationLogin);
        emit statusText(tr("Logining..."));
        openLocalAccountAside(m_pendingAccount, m_pendingPassword);
        emit statusText(tr("Login on server..."));
    }
    emit stateChanged();
}

void CAccountSession::logIn(const QString &name, const QString &password, Remember remember)
{
    const bool always = remember == Remember::Yes;
    if (CSettings *settings = m_settings; settings && remember != Remember::Unchanged) {
        settings->setLoginName(always ? name : QString());
        settings->setLoginPassword(always ? password : QString());
        settings->setAlwaysLogin(always);
        settings->save();
    }
    m_pendingAccount = name;
    m_pendingPassword = password;
    resetExpiry();
    ++m_localLoginGeneration;
    if (m_store.checkLogin(m_pendingAccount, m_pendingPassword))
        emit accountChanged();
    watchManualLogin(post(m_network.login(name, password)));
    emit statusText(tr("Login on server..."));
    emit stateChanged();
}

bool CAccountSession::resumeSession(const QString &name, const QString &password)
{
    const CDatabaseManager::StoredLogin login = m_store.storedLogin(name);
    if (login.id < 1)
        return false;
    m_pendingAccount = name;
    m_pendingPassword = password;
    resetExpiry();
    ++m_localLoginGeneration;
    m_store.openKeptLogin(login, name);
    emit accountChanged();
    emit stateChanged();
    return true;
}

// The password check costs a good part of a second by design; at start it would hold back the
// window's first paint. The account's notes follow as soon as the check is done.
void CAccountSession::openLocalAccountAside(const QString &account, const QString &password)
{
    const quint64 generation = ++m_localLoginGeneration;
    const CDatabaseManager::StoredLogin login = m_store.storedLogin(account);
    if (login.id < 1)
        return;
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, generation, login, account, password] {
        watcher->deleteLater();
        // The server's answer may have opened the account meanwhile, or the user left it.
        if (!watcher->result() || generation != m_localLoginGeneration || m_store.isLoggedIn())
            return;
        m_store.openLogin(login, account, password);
        emit accountChanged();
        emit stateChanged();
    });
    watcher->setFuture(QtConcurrent::run(&CDatabaseManager::passwordMatches, login, password));
}

// A manual login is no operation, but whoever shows its progress must hear when no answer comes.
void CAccountSession::watchManualLogin(QNetworkReply *reply)
{
    if (!reply)
        return;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply->error() != QNetworkReply::NoError)
            emit loginUnanswered();
    });
}

void CAccountSession::registerAccount(const QString &name, const QString &password, const QString &email)
{
    m_pendingAccount = name;
    m_pendingPassword = password;
    if (CSettings *settings = m_settings; settings && settings->alwaysLogin()) {
        settings->setLoginName(m_pendingAccount);
        settings->setLoginPassword(m_pendingPassword);
    }
    resetExpiry();
    m_operationLogin = post(m_network.registerUser(m_pendingAccount, m_pendingPassword, email));
    m_engine.beginAccountOperation(OpRegister, m_operationLogin);
    emit stateChanged();
}

// The session reacts to the answers of its own calls only.
QNetworkReply *CAccountSession::post(bool posted)
{
    CRemoteCall *call = posted ? m_network.currentCall() : nullptr;
    if (!call)
        return nullptr;
    connect(call, &CRemoteCall::answered, this, [this, call] { onAnswer(*call); });
    if (call->requestAction() == QLatin1String(RemoteAction::login)
        || call->requestAction() == QLatin1String(RemoteAction::registerUser))
        m_latestLogin = call->reply();
    return call->reply();
}

void CAccountSession::onAnswer(const CRemoteCall &call)
{
    const QString action = call.action();
    if (action.isEmpty())
        handleUnreadableLogin(call);
    else if (action == QLatin1String(RemoteAction::registerUser) || action == QLatin1String(RemoteAction::login))
        handleLoginAnswer(call);
    else if (action == QLatin1String(RemoteAction::userPulse))
        handlePulseAnswer(call);
}

void CAccountSession::handleLoginAnswer(const CRemoteCall &call)
{
    const bool isLogin = call.action() == QLatin1String(RemoteAction::login);
    const bool ok = call.result() == ResultOk;
    QString error = ok ? QString() : call.error();
    const bool operationAnswer = m_operationLogin && call.reply() == m_operationLogin;
    if (operationAnswer) {
        // Let go of the operation before anybody reports: other answers may arrive meanwhile.
        m_operationLogin = nullptr;
        m_engine.endAccountOperation();
    }
    if (call.isStaleLogin()) {
        // An earlier login, overtaken by another one or by a logout: its account is not the one
        // being logged in, and its credentials were not taken.
        if (operationAnswer)
            m_engine.resume();
        return;
    }
    if (m_loggingInAgain) {
        handleLoginAgainAnswer(ok);
        return;
    }
    if (ok) {
        const int localId = m_store.findUserIdByAccount(m_pendingAccount);
        if (localId < 1)
            error = m_store.saveUser(m_pendingAccount, m_pendingPassword, m_network.userIdNumber());
        else
            m_store.updateUser(localId, m_network.userIdNumber(), m_pendingAccount, m_pendingPassword);
        // The account may have become the current user only now (its local password was
        // unknown or different): show its notes.
        emit accountChanged();
    }
    emit statusText(QString());
    emit stateChanged();
    emit loginAnswered(ok && error.isEmpty(), error);
    if (!error.isEmpty())
        emit failure(error);
    if (isLogin && ok && m_pulse == Pulse::AfterLogin) {
        pulse();
        m_pulseTimer.start();
    }
    // Changes made offline, or left unsent by the last run, go out on the new token.
    if (ok && error.isEmpty())
        m_engine.sendWaiting();
    else
        m_engine.resume();
}

// An answer to the latest login that cannot be read fails that login at once: nothing else
// will come for it.
void CAccountSession::handleUnreadableLogin(const CRemoteCall &call)
{
    if (!m_latestLogin || call.reply() != m_latestLogin)
        return;
    m_latestLogin = nullptr;
    if (m_operationLogin && call.reply() == m_operationLogin) {
        m_operationLogin = nullptr;
        m_engine.endAccountOperation();
    }
    if (m_loggingInAgain) {
        handleLoginAgainAnswer(false);
        m_engine.resume();
        return;
    }
    const QString error = tr("The server's answer to the login could not be read: %1").arg(call.error());
    emit statusText(QString());
    emit stateChanged();
    emit loginAnswered(false, error);
    emit failure(error);
    m_engine.resume();
}

void CAccountSession::resetExpiry()
{
    m_loggingInAgain = false;
    m_triedAgain = false;
    m_expired = false;
}

// Once per refusal, and not again before a call has succeeded with the new token: a server
// that refuses every token must not be asked in a loop.
void CAccountSession::logInAgain()
{
    if (m_loggingInAgain)
        return;
    if (m_triedAgain || !hasServerLogin() || m_pendingAccount.isEmpty() || m_pendingPassword.isEmpty()) {
        expire();
        return;
    }
    m_triedAgain = true;
    m_loggingInAgain = true;
    QNetworkReply *reply = post(m_network.login(m_pendingAccount, m_pendingPassword));
    if (!reply) {
        m_loggingInAgain = false;
        expire();
        return;
    }
    // As the operation when none runs: the queue waits for the new token.
    if (m_engine.pendingOperation() == OpNone) {
        m_operationLogin = reply;
        m_engine.beginAccountOperation(OpAutoLogin, reply);
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // No answer at all (server down, timeout): the login did not happen.
        if (reply->error() != QNetworkReply::NoError && m_loggingInAgain) {
            m_loggingInAgain = false;
            expire();
        }
    });
    emit statusText(tr("Login on server..."));
}

void CAccountSession::handleLoginAgainAnswer(bool ok)
{
    m_loggingInAgain = false;
    emit statusText(QString());
    if (!ok) {
        expire();
        emit stateChanged();
        return;
    }
    // The same account on a new token: nothing to show again. What the refusal stopped (a pass,
    // queued uploads) goes on.
    if (const int localId = m_store.findUserIdByAccount(m_pendingAccount); localId > 0)
        m_store.updateUser(localId, m_network.userIdNumber(), m_pendingAccount, m_pendingPassword);
    emit stateChanged();
    if (m_pulse == Pulse::AfterLogin) {
        m_pulseTimer.start();
        pulse();
    }
    m_engine.resume();
}

// Every unsent change stays in the store; the user logs in again by hand.
void CAccountSession::expire()
{
    m_pulseTimer.stop();
    if (!std::exchange(m_expired, true))
        emit sessionExpired();
}

void CAccountSession::pulse()
{
    if (m_network.userIdNumber() < 0)
        return;
    post(m_network.userPulse());
}

void CAccountSession::handlePulseAnswer(const CRemoteCall &call)
{
    if (!hasAnyLogin())
        return;
    if (call.result() == ResultNotAuthorised) {
        logInAgain();
        return;
    }
    const bool answered = call.result() == ResultOk;
    if (answered)
        m_triedAgain = false;
    if (m_engine.pendingOperation() == OpSync)
        return;
    // The server answers: whatever could not be sent while it was away goes now.
    if (answered)
        m_engine.sendWaiting();
    const QString stamp = call.value(RemoteField::dataUpdatedAt);
    m_engine.setServerStamp(stamp);
    if (stamp == m_store.currentUpdateAt())
        return;
    m_engine.requestPass();
}

void CAccountSession::logOut()
{
    ++m_localLoginGeneration;
    emit accountClosing();
    m_engine.stopForLogout();
    m_store.resetCurrentUser();
    // Best effort: the token ends on the server too. Without an answer (server down) it simply
    // expires there; logging out here does not wait.
    m_network.logoutSession();
    m_network.logout();
    m_operationLogin = nullptr;
    m_pendingAccount.clear();
    m_pendingPassword.clear();
    resetExpiry();
    m_pulseTimer.stop();
    forgetRememberedLogin();
    emit accountClosed();
    emit stateChanged();
}

void CAccountSession::forgetRememberedLogin()
{
    if (CSettings *settings = m_settings) {
        settings->setLoginName(QString());
        settings->setLoginPassword(QString());
        settings->setAlwaysLogin(false);
        settings->save();
    }
}

void CAccountSession::clearLocalData()
{
    ++m_localLoginGeneration;
    // The views and queues point at notes that are about to be destroyed with the store's map.
    emit accountClosing();
    m_engine.stopForClearedStore();
    m_store.resetCurrentUser();
    m_store.removeDatabaseFile();
    m_store.openDatabase(QString());
    // Every account on this computer goes, so does the login and its remembered password: the
    // next start must not log in and download everything again.
    m_network.logoutSession();
    m_network.logout();
    m_operationLogin = nullptr;
    m_pendingAccount.clear();
    m_pendingPassword.clear();
    resetExpiry();
    m_pulseTimer.stop();
    forgetRememberedLogin();
    emit localDataCleared();
    emit stateChanged();
}
