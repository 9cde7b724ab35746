// The main window's side of synchronisation: the engine's and the account session's signals
// shown in the calendar, the find pane, the status bar and message boxes.
#include "CMainFrame.h"

#include "CCalendarView.h"
#include "CDlgFind.h"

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
    connect(&engine, &CSyncEngine::passStarted, this, &CMainFrame::showPassStarted);
    connect(&engine, &CSyncEngine::passProgress, this, &CMainFrame::showPassProgress);
    connect(&engine, &CSyncEngine::passFinished, this, [this](bool ok) {
        flushDateRefresh();
        showPassFinished();
        if (ok)
            findPane->onFind();
    });
    connect(&engine, &CSyncEngine::failure, this, &CMainFrame::showError);
    connect(&engine, &CSyncEngine::noteDateChanged, this, &CMainFrame::requestDateRefresh);
    connect(&engine, &CSyncEngine::noteRemoved, this, [this](CNoteItem *note) { findPane->removeNoteRow(note); });
    connect(&engine, &CSyncEngine::notesChanged, this, &CMainFrame::requestFindRefresh);
    connect(&engine, &CSyncEngine::statusText, this, [this](const QString &text) {
        if (text.isEmpty())
            statusBar->clearMessage();
        else
            statusBar->showMessage(text);
    });

    connect(&session, &CAccountSession::stateChanged, this, &CMainFrame::refreshUiState);
    connect(&session, &CAccountSession::failure, this, &CMainFrame::showError);
    connect(&session, &CAccountSession::statusText, this, [this](const QString &text) {
        if (text.isEmpty())
            statusBar->clearMessage();
        else
            statusBar->showMessage(text);
    });
    connect(&session, &CAccountSession::loginUnanswered, this, [this] {
        if (statusBar->currentMessage() == CAccountSession::tr("Login on server..."))
            statusBar->clearMessage();
    });
    connect(&session, &CAccountSession::accountChanged, this, [this] {
        calendarView->refresh();
        findPane->refreshIfListingMonth();
    });
    connect(&session, &CAccountSession::accountClosing, this, &CMainFrame::clearViews);
    connect(&session, &CAccountSession::accountClosed, this, &CMainFrame::showPassFinished);
    connect(&session, &CAccountSession::localDataCleared, this, [this] {
        calendarView->refresh();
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
}

void CMainFrame::clearViews()
{
    pendingDates.clear();
    dateRefreshTimer.stop();
    calendarView->clearNotes();
    findPane->clearList();
}

void CMainFrame::showPassStarted(int total)
{
    progressBar->setRange(0, total);
    progressBar->setValue(0);
    progressBar->setVisible(true);
    refreshUiState();
}

void CMainFrame::showPassProgress(int done, int total)
{
    Q_UNUSED(total)
    progressBar->setValue(done);
    setStatusTip(done < 100 ? tr("Synchronizing from server...") : QString());
}

void CMainFrame::showPassFinished()
{
    progressBar->setVisible(false);
    statusBar->clearMessage();
    refreshUiState();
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
    for (const QDate &date : dates)
        calendarView->refreshDate(date);
}
