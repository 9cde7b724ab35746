// The main window's side of synchronisation: the engine's and the account session's signals
// shown in the calendar, the find pane, the status bar and message boxes.
#include "CMainFrame.h"

#include "CCalendarView.h"
#include "CDlgFind.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <utility>

void CMainFrame::connectEngine()
{
    connect(&engine, &CSyncEngine::stateChanged, this, &CMainFrame::refreshUiState);
    connect(&engine, &CSyncEngine::stateChanged, this, [this] {
        if (engine.isSettled())
            flushDateRefresh();
    });
    dateRefreshTimer.setSingleShot(true);
    dateRefreshTimer.setInterval(100);
    connect(&dateRefreshTimer, &QTimer::timeout, this, &CMainFrame::flushDateRefresh);
    progressTimer.setSingleShot(true);
    progressTimer.setInterval(100);
    connect(&progressTimer, &QTimer::timeout, this, &CMainFrame::applyPassProgress);
    connect(&engine, &CSyncEngine::passStarted, this, &CMainFrame::showPassStarted);
    connect(&engine, &CSyncEngine::passProgress, this, &CMainFrame::showPassProgress);
    connect(&engine, &CSyncEngine::passFinished, this, [this](bool ok, const QString &summary) {
        // The first failure of the pass says more than its summary.
        const bool failureShown = !shownFailure.isEmpty() && statusBar->currentMessage() == shownFailure;
        flushDateRefresh();
        showPassFinished();
        if (ok) {
            lastSyncedAt = QTime::currentTime();
            setSyncState(SyncState::Synced);
            findPane->onFind();
            // What the pass made stays said after it ends.
            if (!conflictNotice.isEmpty()) {
                statusBar->showMessage(std::exchange(conflictNotice, QString()));
                conflictsThisPass = 0;
            }
        } else {
            showSyncFailure(failureShown ? shownFailure : summary);
        }
    });
    // A dead server fails every answer of a pass: one message in the status bar, not a box each.
    connect(&engine, &CSyncEngine::failure, this, &CMainFrame::showSyncFailure);
    // The engine ends a pass or an upload quietly when the server is not reached at all.
    connect(&netManager, &CNetworkManager::replyError, this, [this](QNetworkReply::NetworkError code) {
        if (netManager.requestAction().isEmpty())
            return; // the update check
        serverUnreachable = true;
        const int operation = engine.pendingOperation();
        // The engine words these itself.
        const bool worded = code == QNetworkReply::TimeoutError || code == QNetworkReply::UnknownContentError
                            || code == QNetworkReply::ProtocolUnknownError;
        if (!worded && (operation == OpSync || operation == OpUpload))
            showSyncFailure(tr("The server cannot be reached."));
        else if (operation == OpAutoLogin || session.hasAnyLogin())
            showSyncFailure(QString());
    });
    // Any answer means the server is back; the label says so once nothing waits.
    connect(&netManager, &CNetworkManager::readyReadyfinished, this, [this] {
        serverUnreachable = false;
        QTimer::singleShot(0, this, &CMainFrame::reviewSyncState);
    });
    connect(&engine, &CSyncEngine::stateChanged, this, &CMainFrame::reviewSyncState);
    connect(&engine, &CSyncEngine::noteDateChanged, this, &CMainFrame::requestDateRefresh);
    connect(&engine, &CSyncEngine::noteRemoved, this, [this](CNoteItem *note) { findPane->removeNoteRow(note); });
    connect(&engine, &CSyncEngine::notesChanged, this, &CMainFrame::requestFindRefresh);
    connect(&engine, &CSyncEngine::statusText, this, &CMainFrame::showSyncMessage);
    // Kept like a failure message, so that the end of the pass does not wipe it at once.
    connect(&engine, &CSyncEngine::conflictSaved, this, [this](const QString &title) {
        ++conflictsThisPass;
        shownFailure =
            conflictsThisPass == 1
                ? tr("A note was changed on another device as well; your version is kept as \"%1\".").arg(title)
                : tr("%n notes were changed on another device as well; your versions are kept as "
                     "conflict copies.",
                     nullptr, conflictsThisPass);
        conflictNotice = shownFailure;
        statusBar->showMessage(shownFailure);
    });

    connect(&session, &CAccountSession::stateChanged, this, &CMainFrame::refreshUiState);
    connect(&session, &CAccountSession::failure, this, &CMainFrame::showError);
    connect(&session, &CAccountSession::statusText, this, &CMainFrame::showSyncMessage);
    connect(&session, &CAccountSession::loginUnanswered, this, [this] {
        if (statusBar->currentMessage() == CAccountSession::tr("Login on server..."))
            statusBar->clearMessage();
        setSyncState(SyncState::Offline);
    });
    connect(&session, &CAccountSession::loginAnswered, this, [this](bool ok) {
        if (ok && (syncState == SyncState::Offline || syncState == SyncState::LoginExpired))
            setSyncState(lastSyncedAt.isValid() ? SyncState::Synced : SyncState::Unknown);
    });
    connect(&session, &CAccountSession::sessionExpired, this, [this] { setSyncState(SyncState::LoginExpired); });
    connect(&session, &CAccountSession::accountChanged, this, [this] {
        calendarView->refresh();
        refreshTimeViews(QDate());
        findPane->refreshIfListingMonth();
        // A local account opened while the server stays away.
        if (serverUnreachable && syncState == SyncState::Unknown)
            setSyncState(SyncState::Offline);
    });
    connect(&session, &CAccountSession::accountClosing, this, &CMainFrame::clearViews);
    connect(&session, &CAccountSession::accountClosed, this, [this] {
        lastSyncedAt = QTime();
        shownFailure.clear();
        setSyncState(SyncState::Unknown);
        showPassFinished();
    });
    connect(&session, &CAccountSession::localDataCleared, this, [this] {
        lastSyncedAt = QTime();
        setSyncState(SyncState::Unknown);
        calendarView->refresh();
        refreshTimeViews(QDate());
        findPane->clearList();
        refreshUiState();
    });
}

void CMainFrame::onSync()
{
    engine.requestPass();
}

void CMainFrame::queueUpload(CNoteItem *note)
{
    engine.queueUpload(note);
    if (syncState == SyncState::Offline)
        showSyncState();
}

void CMainFrame::clearViews()
{
    pendingDates.clear();
    dateRefreshTimer.stop();
    calendarView->clearNotes();
    clearTimeViews();
    findPane->clearList();
}

void CMainFrame::showPassStarted(int total)
{
    progressTimer.stop();
    passDone = 0;
    passTotal = total;
    shownFailure.clear();
    setSyncState(SyncState::Running);
    progressBar->setRange(0, total);
    progressBar->setValue(0);
    progressBar->setVisible(true);
    refreshUiState();
}

void CMainFrame::showPassProgress(int done, int total)
{
    passDone = done;
    passTotal = total;
    if (progressTimer.isActive())
        return;
    applyPassProgress();
    progressTimer.start();
}

// Shows the latest progress; later steps within the interval follow at its end.
void CMainFrame::applyPassProgress()
{
    progressBar->setValue(passDone);
    showSyncState();
}

void CMainFrame::showPassFinished()
{
    progressTimer.stop();
    progressBar->setValue(passDone);
    progressBar->setVisible(false);
    statusBar->clearMessage();
    refreshUiState();
}

void CMainFrame::showSyncFailure(const QString &text)
{
    progressTimer.stop();
    if (syncState != SyncState::LoginExpired)
        setSyncState(SyncState::Offline);
    if (text.isEmpty())
        return;
    shownFailure = text;
    statusBar->showMessage(text);
}

// Progress texts come and go; a failure stays until the next progress text replaces it.
void CMainFrame::showSyncMessage(const QString &text)
{
    if (!text.isEmpty())
        statusBar->showMessage(text);
    else if (statusBar->currentMessage() != shownFailure)
        statusBar->clearMessage();
}

// The server answers, nothing runs and nothing waits: this client is in step with it now.
void CMainFrame::reviewSyncState()
{
    if (syncState != SyncState::Offline && syncState != SyncState::Unknown && syncState != SyncState::Synced)
        return;
    if (serverUnreachable || !session.hasServerLogin() || !engine.isSettled() || !engine.queuedOperations().isEmpty())
        return;
    if (dbManager.unsentNoteCount() > 0)
        return;
    lastSyncedAt = QTime::currentTime();
    setSyncState(SyncState::Synced);
}

void CMainFrame::setSyncState(SyncState state)
{
    syncState = state;
    showSyncState();
}

void CMainFrame::showSyncState()
{
    QString text;
    switch (syncState) {
    case SyncState::Unknown:
        break;
    case SyncState::Synced:
        text = tr("Synced %1").arg(lastSyncedAt.toString(QStringLiteral("HH:mm")));
        break;
    case SyncState::Running:
        text = tr("Synchronizing %1/%2").arg(passDone).arg(passTotal);
        break;
    case SyncState::Offline: {
        const int waiting = dbManager.unsentNoteCount();
        if (waiting == 0)
            text = tr("Offline");
        else if (waiting == 1)
            text = tr("Offline — 1 change waiting");
        else
            text = tr("Offline — %1 changes waiting").arg(waiting);
        break;
    }
    case SyncState::LoginExpired:
        text = tr("Log in again");
        break;
    }
    syncStateText->setText(text);
}

// Re-listing the month costs as much as the month has notes; a pass brings one answer per note.
void CMainFrame::requestFindRefresh()
{
    if (std::exchange(findRefreshPending, true))
        return;
    QTimer::singleShot(100, this, [this] {
        findRefreshPending = false;
        findPane->refreshIfListingMonth();
    });
}

// Outside synchronisation a changed day is shown again at once.
void CMainFrame::requestDateRefresh(const QDate &date)
{
    if (engine.isSettled() && pendingDates.isEmpty()) {
        calendarView->refreshDate(date);
        refreshTimeViews(date);
        return;
    }
    pendingDates.insert(date);
    if (!dateRefreshTimer.isActive())
        dateRefreshTimer.start();
}

void CMainFrame::flushDateRefresh()
{
    dateRefreshTimer.stop();
    const QSet<QDate> dates = std::exchange(pendingDates, {});
    for (const QDate &date : dates) {
        calendarView->refreshDate(date);
        refreshTimeViews(date);
    }
}
