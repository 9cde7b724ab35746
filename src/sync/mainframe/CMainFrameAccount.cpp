// Account behaviour of the main window: automatic login, the login and registration
// hand-backs and answers, logout, clearing local data and the keep-alive pulse.
#include "CMainFrame.h"

#include "CCalendarView.h"
#include "CDlgFind.h"
#include "CDlgLogin.h"
#include "CDlgRegister.h"
#include "CSettings.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

// Needs both parts: a token with id 0, or an id without a token, does not count as a server login.
bool CMainFrame::hasServerLogin() const
{
    return !netManager.loginToken().isEmpty() && netManager.userIdNumber() > 0;
}

// A local login is enough here, so the notes stay usable while the server cannot be reached.
bool CMainFrame::hasAnyLogin() const
{
    return hasServerLogin() || dbManager.isLoggedIn();
}

void CMainFrame::autoLogin()
{
    CSettings *settings = globalSettings();
    if (settings && settings->alwaysLogin()) {
        // Any value but OpNone holds back processNextOperation, so a sync queued meanwhile waits
        // until handleLoginAnswer or abandonOperation lets go.
        pendingOperation = OpAutoLogin;
        pendingAccount = settings->loginName();
        pendingPassword = settings->loginPassword();
        trackOperationReply(sent(netManager.login(pendingAccount, pendingPassword)));
        statusBar->showMessage(tr("Logining..."));
        // The local check does not wait for the server's answer, so the stored notes can show at
        // once.
        if (dbManager.checkLogin(pendingAccount, pendingPassword)) {
            calendarView->refresh();
            findPane->onCurrent();
        }
        statusBar->showMessage(tr("Login on server..."));
    }
    refreshUiState();
}

void CMainFrame::onLogin()
{
    // The panel is built once and reused; connecting on every call would run the handlers several
    // times per click.
    if (!loginPanel) {
        loginPanel = new CDlgLogin(this);
        connect(loginPanel, &CDlgLogin::accepted, this, &CMainFrame::loginPanelAccepted);
        connect(loginPanel, &CDlgLogin::cancelled, this, &CMainFrame::loginPanelCancelled);
        centralLayout->addWidget(loginPanel, 0);
    }
    loginPanel->reset();
    const CSettings *settings = globalSettings();
    if (settings && settings->alwaysLogin()) {
        loginPanel->setAlways(true);
        loginPanel->setName(settings->loginName());
        loginPanel->setPassword(settings->loginPassword());
    }
    showPanel(loginPanel);
}

void CMainFrame::loginPanelAccepted()
{
    showCalendar();
    const QString name = loginPanel->name();
    const QString password = loginPanel->password();
    const bool always = loginPanel->always();
    if (CSettings *settings = globalSettings()) {
        // Without the "always" choice this erases any login saved earlier, not just leaves it
        // unsaved.
        settings->setLoginName(always ? name : QString());
        settings->setLoginPassword(always ? password : QString());
        settings->setAlwaysLogin(always);
        settings->save();
    }
    // Kept in members because handleLoginAnswer needs both when the answer arrives, long after
    // this method has returned.
    pendingAccount = name;
    pendingPassword = password;
    if (dbManager.checkLogin(pendingAccount, pendingPassword))
        calendarView->refresh();
    watchManualLogin(sent(netManager.login(name, password)));
    statusBar->showMessage(tr("Login on server..."));
    findPane->refreshIfListingMonth();
    refreshUiState();
}

// A manual login is no operation, but its status text must not stay when no answer comes.
void CMainFrame::watchManualLogin(QNetworkReply *reply)
{
    if (!reply)
        return;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The text is compared so that a message shown since then stays. It must match the one set
        // in loginPanelAccepted word for word.
        if (reply->error() != QNetworkReply::NoError && statusBar->currentMessage() == tr("Login on server..."))
            statusBar->clearMessage();
    });
}

void CMainFrame::loginPanelCancelled()
{
    showCalendar();
    refreshUiState();
}

void CMainFrame::onRegister()
{
    calendarView->hide();
    if (!registerPanel) {
        registerPanel = new CDlgRegister(this);
        connect(registerPanel, &CDlgRegister::accepted, this, &CMainFrame::registerPanelAccepted);
        connect(registerPanel, &CDlgRegister::cancelled, this, &CMainFrame::registerPanelCancelled);
        centralLayout->addWidget(registerPanel, 0);
    }
    registerPanel->reset();
    showPanel(registerPanel);
}

void CMainFrame::registerPanelAccepted()
{
    pendingAccount = registerPanel->name();
    pendingPassword = registerPanel->password();
    // Registering does not switch automatic login on; it only replaces the login held for it when
    // it is on already.
    if (CSettings *settings = globalSettings(); settings && settings->alwaysLogin()) {
        settings->setLoginName(pendingAccount);
        settings->setLoginPassword(pendingPassword);
    }
    trackOperationReply(sent(netManager.registerUser(pendingAccount, pendingPassword, registerPanel->email())));
    pendingOperation = OpRegister;
    showCalendar();
    refreshUiState();
}

void CMainFrame::registerPanelCancelled()
{
    showCalendar();
    refreshUiState();
}

// Serves registration and login answers alike: both store the account locally, but only a
// successful login starts the pulse.
void CMainFrame::handleLoginAnswer()
{
    const bool isLogin = netManager.action() == QLatin1String("login");
    const bool ok = netManager.result() == 0;
    QString error = ok ? QString() : netManager.error();
    // Let go of the operation before any box: other answers may arrive while it is open.
    if (pendingOperation == OpAutoLogin || pendingOperation == OpRegister) {
        // A manual login does not own the running operation: if its answer arrives during OpSync,
        // the pass goes on. Clearing operationReply keeps the finished handler from
        // trackOperationReply from abandoning an operation that has been answered.
        pendingOperation = OpNone;
        operationReply = nullptr;
    }
    if (ok) {
        const int localId = dbManager.findUserIdByAccount(pendingAccount);
        // An id below 1 means the account is not stored here yet. If saving it fails, the error is
        // shown, but ok stays true and the pulse still starts.
        if (localId < 1)
            error = dbManager.saveUser(pendingAccount, pendingPassword, netManager.userIdNumber());
        else
            dbManager.updateUser(localId, netManager.userIdNumber(), pendingAccount, pendingPassword);
        // The account may have become the current user only now (its local password was
        // unknown or different): show its notes.
        calendarView->refresh();
        findPane->refreshIfListingMonth();
    }
    statusBar->clearMessage();
    refreshUiState();
    if (!error.isEmpty())
        showError(error);
    if (isLogin && ok) {
        // Called directly so that the first pulse does not wait for a timer interval; its answer
        // may start the first pass.
        onTimeOutUserPulse();
        userPulseTimer.start();
    }
    processNextOperation();
}

void CMainFrame::onTimeOutUserPulse()
{
    if (netManager.userIdNumber() < 0)
        return;
    netManager.userPulse();
}

void CMainFrame::handlePulseAnswer()
{
    // During a pass the stamp must stay as it is: finishFullPass stores it as the local update
    // time, and a newer one would mark changes as fetched that the pass never saw.
    if (!hasAnyLogin() || pendingOperation == OpSync)
        return;
    serverStamp = netManager.dataUpdatedAt();
    // Any difference starts a pass, not just a later stamp. Equal stamps mean there is nothing to
    // fetch.
    if (serverStamp == dbManager.currentUpdateAt())
        return;
    onSync();
}

void CMainFrame::onLogout()
{
    // With no reply awaited, the old request's finished handler finds no match and leaves the
    // state alone. insertsInFlight is kept on purpose, unlike in onClearLocalUserData: an insert
    // answered after the logout still has to hand its server id to lateInserts.
    pendingOperation = OpNone;
    operationReply = nullptr;
    // Queued uploads would otherwise go out under the next account's login. The notes keep
    // their unsent states in the database, and that account's next pass sends them.
    dropQueuedNotes();
    calendarView->clearNotes();
    dbManager.resetCurrentUser();
    netManager.logout();
    findPane->clearList();
    refreshUiState();
    setSyncProgressVisible(false);
    userPulseTimer.stop();
    if (CSettings *settings = globalSettings()) {
        settings->setLoginName(QString());
        settings->setLoginPassword(QString());
        // Otherwise autoLogin would log the same account in again at the next start.
        settings->setAlwaysLogin(false);
        settings->save();
    }
}

// Clears local data only: the server login and the pulse timer go on, so a later pulse answer may
// start a new pass.
void CMainFrame::onClearLocalUserData()
{
    // The views and queues point at notes that are about to be destroyed with the store's map.
    calendarView->clearNotes();
    findPane->clearList();
    dropQueuedNotes();
    // Local ids start again in the new file.
    insertsInFlight.clear();
    lateInserts.clear();
    dbManager.resetCurrentUser();
    dbManager.removeDatabaseFile();
    dbManager.openDatabase(QString());
    calendarView->refresh();
    findPane->clearList();
    pendingOperation = OpNone;
    operationReply = nullptr;
    refreshUiState();
}

void CMainFrame::onForgotPwd()
{
    const CSettings *settings = globalSettings();
    QString base = settings ? settings->serverWebUrl() : QString::fromLatin1(CSettings::DefaultServerWebUrl);
    // The path below brings its own slash: a base of "a/b//" is cut to "a/b" and gives
    // "a/b/user/forgot_pwd/". An empty base ends the loop at once.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QDesktopServices::openUrl(QUrl(base + QStringLiteral("/user/forgot_pwd/")));
}

// Returns false even when the user picks Login or Register, because those only open a panel and
// the answer comes later. The caller has to drop its action, and the user repeats it once logged
// in.
bool CMainFrame::requireLogin()
{
    if (hasAnyLogin())
        return true;
    QMessageBox box(QMessageBox::Information, tr("Info"), tr("Please register, login first."), QMessageBox::NoButton,
                    this);
    QPushButton *login = box.addButton(tr("Login"), QMessageBox::AcceptRole);
    QPushButton *reg = box.addButton(tr("Register"), QMessageBox::AcceptRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(login);
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    box.exec();
    // Cancelling or closing the box matches neither button, so no panel opens.
    if (box.clickedButton() == login)
        onLogin();
    else if (box.clickedButton() == reg)
        onRegister();
    return false;
}

void CMainFrame::onNetworkReplyError(QNetworkReply::NetworkError code)
{
    // Other errors show no box here; a tracked operation that ends with one is cleaned up by
    // abandonOperation.
    if (code == QNetworkReply::TimeoutError)
        showError(tr("Network timeout."));
}
