// Account panels of the main window: the login and registration forms, the login-required box,
// and the hand-overs to the account session.
#include "CMainFrame.h"

#include "CCalendarView.h"
#include "CDlgFind.h"
#include "CDlgLogin.h"
#include "CDlgRegister.h"
#include "CSettings.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

// Puts the login and registration forms into the main window and passes what was typed to the
// account session. Each form is built on first use and kept; accepting it records the panel in
// panelAwaitingAnswer and starts the request. The session answers later through loginAnswered,
// which both forms listen to, so the recorded panel decides which of them reacts. A refusal brings
// that form back unless an editor is open. Commands that need an account call requireLogin first
// and stop when it returns false.
bool CMainFrame::hasServerLogin() const
{
    return session.hasServerLogin();
}

bool CMainFrame::hasAnyLogin() const
{
    return session.hasAnyLogin();
}

void CMainFrame::autoLogin()
{
    session.autoLogin();
    refreshUiState();
}

void CMainFrame::onLogin()
{
    // The panel and its connections are made once; connecting on each call would make one answer
    // run the handler several times.
    if (!loginPanel) {
        loginPanel = new CDlgLogin(this);
        connect(loginPanel, &CDlgLogin::accepted, this, &CMainFrame::loginPanelAccepted);
        connect(loginPanel, &CDlgLogin::cancelled, this, &CMainFrame::loginPanelCancelled);
        // Refused: the panel comes back with what was typed, only the password to type again.
        connect(&session, &CAccountSession::loginAnswered, this, [this](bool ok) {
            // An answer nobody typed for, such as one to a registration, finds another value here
            // and leaves this form alone.
            if (panelAwaitingAnswer != loginPanel)
                return;
            panelAwaitingAnswer = nullptr;
            // With an editor open the refused form stays away, so it does not take the place of a
            // note being written.
            if (ok || isEditorOpen())
                return;
            loginPanel->setPassword(QString());
            showPanel(loginPanel);
        });
        centralLayout->addWidget(loginPanel, 0);
    }
    // Reset comes before the remembered values, since the panel is reused and would otherwise wipe
    // them or show an earlier entry.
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
    // Set before logIn, so that the loginAnswered handler recognises this panel however soon the
    // answer comes.
    panelAwaitingAnswer = loginPanel;
    showCalendar();
    session.logIn(loginPanel->name(), loginPanel->password(),
                  loginPanel->always() ? CAccountSession::Remember::Yes : CAccountSession::Remember::No);
    findPane->refreshIfListingMonth();
    refreshUiState();
}

void CMainFrame::loginPanelCancelled()
{
    showCalendar();
    refreshUiState();
}

void CMainFrame::onRegister()
{
    shownViewWidget()->hide();
    if (!registerPanel) {
        registerPanel = new CDlgRegister(this);
        connect(registerPanel, &CDlgRegister::accepted, this, &CMainFrame::registerPanelAccepted);
        connect(registerPanel, &CDlgRegister::cancelled, this, &CMainFrame::registerPanelCancelled);
        // Registration is answered by the same loginAnswered signal as a login. Unlike the login
        // form, this one comes back with its password still filled in.
        connect(&session, &CAccountSession::loginAnswered, this, [this](bool ok) {
            if (panelAwaitingAnswer != registerPanel)
                return;
            panelAwaitingAnswer = nullptr;
            if (ok || isEditorOpen())
                return;
            showPanel(registerPanel);
        });
        centralLayout->addWidget(registerPanel, 0);
    }
    registerPanel->reset();
    showPanel(registerPanel);
}

void CMainFrame::registerPanelAccepted()
{
    panelAwaitingAnswer = registerPanel;
    session.registerAccount(registerPanel->name(), registerPanel->password(), registerPanel->email());
    showCalendar();
    refreshUiState();
}

void CMainFrame::registerPanelCancelled()
{
    showCalendar();
    refreshUiState();
}

void CMainFrame::onTimeOutUserPulse()
{
    session.pulse();
}

void CMainFrame::onLogout()
{
    session.logOut();
}

void CMainFrame::onClearLocalUserData()
{
    session.clearLocalData();
}

void CMainFrame::onForgotPwd()
{
    const CSettings *settings = globalSettings();
    // Without settings the built-in default address serves, so the command works before any
    // configuration exists.
    QString base = settings ? settings->serverWebUrl() : QString::fromLatin1(CSettings::DefaultServerWebUrl);
    // Strips every trailing slash, because the path added below begins with one: a base ending in
    // "//" still gives a single slash at the join.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/user/forgot_pwd/"));
    if (QDesktopServices::openUrl(url))
        return;
    // No browser here: the address to copy into one.
    QMessageBox box(QMessageBox::Information, tr("Forgot password"),
                    tr("No web browser could be opened. Open this address in one to set a new password:")
                        + QStringLiteral("\n\n") + url.toString(),
                    QMessageBox::Ok, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

// Returns true only if an account is already open. Choosing Login or Register merely opens the
// form and still returns false, as the answer comes later; the caller has to give up its action,
// and the user starts it again once logged in.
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
    // Both buttons have AcceptRole, so the role cannot tell them apart and the clicked button
    // itself is compared.
    if (box.clickedButton() == login)
        onLogin();
    else if (box.clickedButton() == reg)
        onRegister();
    return false;
}
