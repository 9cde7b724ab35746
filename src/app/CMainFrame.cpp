// Window construction, actions, panes, the action state rule and teardown.
#include "CMainFrame.h"

#include "CAgendaView.h"
#include "CCalendarEntry.h"
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CContentText.h"
#include "CDlgEditNote.h"
#include "CDlgFind.h"
#include "CDlgLogin.h"
#include "CDlgRegister.h"
#include "CEntryMoves.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "CTranslations.h"
#include "CWeekView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <utility>

namespace {
// Not owned. Null until setGlobalMainFrame() is called, so users of globalMainFrame() have to
// expect null.
CMainFrame *g_mainFrame = nullptr;
}

CMainFrame *globalMainFrame()
{
    return g_mainFrame;
}

void setGlobalMainFrame(CMainFrame *frame)
{
    g_mainFrame = frame;
}

// The order of the steps matters. Actions exist before the menus and the toolbar that list them,
// the calendar view and the docks exist before their signals are connected, and the saved window
// state is restored once the toolbar and the docks are in place.
CMainFrame::CMainFrame(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , client(globalSettings())
{
    setWindowIcon(QIcon(QStringLiteral(":/res/calendar.png")));

    // A failed open is only reported; the window is still built.
    if (!dbManager.openDatabase(QString()))
        showError(dbManager.lastError().text());
    applyStoreSettings();

    createActions();
    setUpReminders();
    createMenus();
    createToolBar();
    createStatusBar();

    auto *central = new QWidget(this);
    centralLayout = new QHBoxLayout(central);
    centralLayout->setSpacing(0);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    calendarView = new CCalendarView(&dbManager, this);
    centralLayout->addWidget(calendarView, 0);
    // The month arrows are wired only if the view's scene really is a CCalendarScene; for another
    // type the cast gives null and the block is skipped.
    if (auto *scene = qobject_cast<CCalendarScene *>(calendarView->scene())) {
        connect(scene, &CCalendarScene::clickPrevious, this, &CMainFrame::onPrevMonth);
        connect(scene, &CCalendarScene::clickNext, this, &CMainFrame::onNextMonth);
    }

    createDocks();
    connect(findPane, &CDlgFind::searchTrash, this, &CMainFrame::onTrashSearch);

    // onNew and onEdit are overloaded, so qOverload has to name the variant that matches the
    // signal's argument.
    connect(calendarView, &CCalendarView::newNote, this, qOverload<QDate>(&CMainFrame::onNew));
    connect(calendarView, &CCalendarView::editNote, this, qOverload<CNoteItem *>(&CMainFrame::onEdit));
    connect(calendarView, &CCalendarView::itemSelectionChanged, this, &CMainFrame::onItemSelectionChanged);
    connect(calendarView, &CCalendarView::listDay, this, &CMainFrame::onListDay);
    connectPageMenus();
    // The desktop session ending must not drop a draft either.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &CMainFrame::onCommitDataRequest, Qt::DirectConnection);

    connectEngine();
    createTimeViews();
    setUpCalendarFiles();

    CSettings *settings = globalSettings();
    if (settings) {
        netManager.setRemoteUrl(QUrl(settings->serverRemoteUrl()));
        netManager.setLanguage(settings->answerLanguage(CTranslations::interfaceLocale()));
        // The setting is in seconds and the call takes a thousand times that: 30 becomes 30000.
        netManager.setCallDeadline(settings->callDeadlineSeconds() * 1000);
        if (settings->checkForUpdates())
            startUpdateCheck();
        // Finds the toolbar and docks by object name, so it has to follow their creation. The
        // version 0 must equal the one given to saveState() in the destructor, or Qt rejects the
        // stored state.
        restoreState(settings->mainFrameState(), 0);
    }
}

CMainFrame::~CMainFrame()
{
    if (CSettings *settings = globalSettings()) {
        settings->setMainFrameState(saveState(0));
        // isHidden() tells whether the dock itself was hidden. isVisible() would be false for both
        // docks once the window is closed, and they would be gone at the next start.
        settings->setShowViewFind(!findDock->isHidden());
        settings->setShowViewContent(!contentDock->isHidden());
    }
    // Children still signal while the base class closes and deletes them; by then this
    // object is no longer a CMainFrame.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // The loop above reaches only objects parented to the window, so these three members are
    // disconnected by name.
    disconnect(&netManager, nullptr, this, nullptr);
    disconnect(&engine, nullptr, this, nullptr);
    disconnect(&session, nullptr, this, nullptr);
    // The store deletes its notes after this body; none may reach the upload queue by then.
    for (CNoteItem *note : dbManager.findChildren<CNoteItem *>())
        disconnect(note, nullptr, this, nullptr);
    // The pane was given this window as its host in createDocks(); the link is cut before the pane
    // is deleted along with findDock.
    findPane->setHost(nullptr);
    // Views point at the store's notes: take them down before the store goes.
    delete editorPanel;
    // Left to Qt, child widgets would be deleted in the base class destructor, when dbManager, a
    // member, is already destroyed.
    delete findDock;
    delete calendarView;
    delete weekPage;
    delete dayPage;
    delete agendaPage;
}

void CMainFrame::createActions()
{
    // Builds one action and connects it. A null icon leaves the action without a picture, and an
    // empty tip falls back to the action's text for both tool tip and status tip.
    const auto make = [this](const QString &text, const char *icon, auto slot, const QString &tip = QString()) {
        auto *action = new QAction(text, this);
        if (icon)
            action->setIcon(QIcon(QString::fromLatin1(icon)));
        action->setToolTip(tip.isEmpty() ? text : tip);
        action->setStatusTip(tip.isEmpty() ? text : tip);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    registerAction = make(tr("Register..."), ":/res/register.png", &CMainFrame::onRegister);
    loginAction = make(tr("Login..."), ":/res/login.png", &CMainFrame::onLogin);
    clearLocalDataAction = make(tr("Clear local data"), nullptr, &CMainFrame::onClearLocalData,
                                tr("Clear user local data"));
    logoutAction = make(tr("Logout"), ":/res/logout.png", &CMainFrame::onLogout);
    // Picks the overload without arguments; the one taking a date serves the calendar view's
    // signal.
    newAction = make(tr("New..."), ":/res/new.png", qOverload<>(&CMainFrame::onNew));
    editAction = make(tr("Edit..."), ":/res/edit.png", qOverload<>(&CMainFrame::onEdit));
    deleteAction = make(tr("Delete"), ":/res/delete.png", qOverload<>(&CMainFrame::onDelete));
    optionAction = make(tr("Option..."), ":/res/config.png", &CMainFrame::onOption);
    aboutAction = make(tr("About..."), ":/res/question.png", &CMainFrame::onAbout);
    forgotPasswordAction = make(tr("Forgot password..."), nullptr, &CMainFrame::onForgotPwd);
    exitAction = make(tr("Exit"), ":/res/exit.png", &CMainFrame::onExit);
    syncAction = make(tr("Synchronize"), ":/res/sync.png", &CMainFrame::onSync, tr("Synchronize with Server"));
    findAction = make(tr("Find"), ":/res/find.png", &CMainFrame::onFind);
    // Qt flips the check mark before it emits triggered(), so onFind() already reads the new
    // state.
    findAction->setCheckable(true);
    contentAction = make(tr("Content"), nullptr, &CMainFrame::onContentView);
    contentAction->setCheckable(true);
    todayAction = make(tr("Today"), ":/res/calendar_today.png", &CMainFrame::onToday);
    // Starts disabled, and refreshUiState() does not touch it.
    todayAction->setEnabled(false);
    importCalendarAction = make(tr("Import Calendar..."), ":/res/import.png", &CMainFrame::onImportCalendar);
    exportCalendarAction = make(tr("Export Calendar..."), ":/res/export.png", &CMainFrame::onExportCalendar);
}

void CMainFrame::createMenus()
{
    QMenu *begin = menuBar()->addMenu(tr("&Begin"));
    begin->addAction(registerAction);
    begin->addAction(loginAction);
    begin->addAction(clearLocalDataAction);
    begin->addAction(logoutAction);
    begin->addSeparator();
    begin->addAction(forgotPasswordAction);
    begin->addSeparator();
    begin->addAction(exitAction);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(importCalendarAction);
    file->addAction(exportCalendarAction);
    file->addSeparator();
    addPrintActions(file);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(newAction);
    edit->addAction(editAction);
    edit->addAction(deleteAction);
    edit->addSeparator();
    edit->addAction(todayAction);
    QMenu *views = edit->addMenu(tr("Views"));
    views->addAction(findAction);
    views->addAction(contentAction);
    edit->addAction(syncAction);

    // Adds to the File and Edit menus made above, so it has to come after both.
    createTrashActions(file, edit);
    QMenu *tools = menuBar()->addMenu(tr("&Tools"));
    tools->addAction(optionAction);
    tools->addAction(remindersAction);
    menuBar()->addMenu(tr("&Help"))->addAction(aboutAction);
}

void CMainFrame::createToolBar()
{
    mainToolBar = new QToolBar(tr("Main"), this);
    // The saved window state refers to the toolbar by this name; under another name its stored
    // position no longer applies.
    mainToolBar->setObjectName(QStringLiteral("main_toolbar"));
    mainToolBar->setIconSize(QSize(48, 48));
    mainToolBar->setMinimumSize(32, 32);
    mainToolBar->setSizeIncrement(16, 16);
    mainToolBar->setBaseSize(16, 16);
    addToolBar(Qt::TopToolBarArea, mainToolBar);
    mainToolBar->addAction(loginAction);
    mainToolBar->addAction(logoutAction);
    mainToolBar->addSeparator();
    mainToolBar->addAction(newAction);
    mainToolBar->addAction(editAction);
    mainToolBar->addAction(deleteAction);
    mainToolBar->addSeparator();
    mainToolBar->addAction(todayAction);
    mainToolBar->addAction(findAction);
    mainToolBar->addSeparator();
    mainToolBar->addAction(syncAction);
}

void CMainFrame::createStatusBar()
{
    // The member has the same name as QMainWindow::statusBar() and hides it inside this class, so
    // the plain name means this pointer.
    statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(statusBar);
    progressBar = new QProgressBar(statusBar);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(true);
    progressBar->setMinimumWidth(5);
    progressBar->setMaximumHeight(15);
    // Permanent widgets keep their place at the right end, where temporary messages such as the
    // actions' status tips do not cover them.
    statusBar->addPermanentWidget(progressBar, 0);
    progressBar->hide();
    syncStateText = new QLabel(statusBar);
    syncStateText->setObjectName(QStringLiteral("syncState"));
    statusBar->addPermanentWidget(syncStateText, 0);
    // The search index catches up on the store's own thread (a file from before it, a large
    // pass): searches work meanwhile, a little slower.
    textIndexText = new QLabel(statusBar);
    textIndexText->setObjectName(QStringLiteral("textIndexState"));
    statusBar->addPermanentWidget(textIndexText, 0);
    textIndexText->hide();
    connect(&dbManager, &CDatabaseManager::textIndexProgress, this, &CMainFrame::onTextIndexProgress);
}

void CMainFrame::onTextIndexProgress(int done, int total)
{
    // Hides the label at the end of a pass and also for 0 of 0. With 200 of 500 it shows "indexing
    // 200/500"; 500 of 500 removes it.
    if (done >= total) {
        textIndexText->hide();
        return;
    }
    textIndexText->setText(tr("indexing %1/%2").arg(done).arg(total));
    textIndexText->show();
}

void CMainFrame::createDocks()
{
    // Object names let the saved window state put the docks back in place.
    findDock = new QDockWidget(tr("Find"), this);
    findDock->setObjectName(QStringLiteral("find_dock"));
    findDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    findPane = new CDlgFind(findDock);
    findPane->setHost(this);
    findDock->setWidget(findPane);
    // Keeps the menu's check mark right when the dock is closed by its own button rather than
    // through the action.
    connect(findDock, &QDockWidget::visibilityChanged, this, &CMainFrame::onDlgFindShow);
    connect(findPane, &CDlgFind::editNote, this, qOverload<>(&CMainFrame::onEdit));
    connect(findPane, &CDlgFind::deleteNote, this, qOverload<>(&CMainFrame::onDelete));
    addDockWidget(Qt::RightDockWidgetArea, findDock);

    contentDock = new QDockWidget(tr("Content(Read only)"), this);
    contentDock->setObjectName(QStringLiteral("content_dock"));
    contentDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    contentText = new CContentText(contentDock);
    contentDock->setWidget(contentText);
    connect(contentDock, &QDockWidget::visibilityChanged, this, &CMainFrame::onTextContentShow);
    addDockWidget(Qt::RightDockWidgetArea, contentDock);

    const CSettings *settings = globalSettings();
    // Without settings both docks stay shown.
    if (settings && !settings->showViewFind())
        findDock->hide();
    if (settings && !settings->showViewContent())
        contentDock->hide();
}

namespace {
// Runs a call once, after the widget's first paint (or after a while if it is never painted).
class AfterFirstPaint : public QObject
{
public:
    // Parented to the widget, so it dies with it, and its timers, bound to this object, then no
    // longer fire.
    AfterFirstPaint(QWidget *widget, std::function<void()> call)
        : QObject(widget)
        , m_call(std::move(call))
    {
        setObjectName(QStringLiteral("afterFirstPaint"));
        widget->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Queued, so that the whole window is on screen first.
        if (event->type() == QEvent::Paint && watched == parent())
            QTimer::singleShot(0, this, [this] { run(); });
        // The event is only watched; returning true would swallow the paint.
        return false;
    }

private:
    void run()
    {
        // Several paints and the one-second timer can each queue a run. The first sets m_done and
        // the others return here. The flag is set before the call, so a call that runs its own
        // event loop cannot start a second one.
        if (std::exchange(m_done, true))
            return;
        parent()->removeEventFilter(this);
        m_call();
        // Deletion waits for the event loop because run() is still executing in this object. Once
        // it is gone, showEvent() no longer finds it by name and may create a new one.
        deleteLater();
    }
    std::function<void()> m_call;
    bool m_done = false;
};
} // namespace

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The remembered login opens a store that may hold many notes and starts a network call:
    // the window shows first.
    refreshUiState();
    // A window can be shown many times. The named child marks a call that is still waiting, so a
    // second show before it has run does not queue another login.
    if (!hasAnyLogin() && !findChild<QObject *>(QStringLiteral("afterFirstPaint"), Qt::FindDirectChildrenOnly)) {
        new AfterFirstPaint(this, [this] {
            // Asked again, because a login may have happened between the show and this call.
            if (!hasAnyLogin()) {
                autoLogin();
                refreshUiState();
            }
            takeStartCalendarFile();
        });
    }
}

// Derives the enabled state of the actions below from the current state alone, so it can be called
// at any time and has to be called after a change of login, running operation, selection or shown
// panel. Logged in with the calendar shown and an operation running, New and Export stay on while
// Logout, Edit, Delete and Synchronize go off.
void CMainFrame::refreshUiState()
{
    // The calendar counts as shown unless a panel took its place (it may not be on screen yet).
    const bool calendarShown = isCalendarShown();
    const bool loggedIn = hasAnyLogin();
    const int pendingOperation = engine.pendingOperation();
    const bool idle = pendingOperation == OpNone;
    const bool noteSelected = selectedNoteOfView() != nullptr;

    // A running automatic login does not block Register and Login, so the user need not wait for
    // it; other operations do block them.
    const bool accountOpen = calendarShown && !loggedIn
                             && (pendingOperation == OpNone || pendingOperation == OpAutoLogin);
    registerAction->setEnabled(accountOpen);
    loginAction->setEnabled(accountOpen);
    logoutAction->setEnabled(calendarShown && loggedIn && idle);
    newAction->setEnabled(calendarShown && loggedIn);
    editAction->setEnabled(calendarShown && loggedIn && idle && noteSelected);
    deleteAction->setEnabled(calendarShown && loggedIn && idle && noteSelected);
    syncAction->setEnabled(calendarShown && loggedIn && idle);
    importCalendarAction->setEnabled(calendarShown);
    exportCalendarAction->setEnabled(calendarShown && loggedIn);
    refreshTitle();
}

void CMainFrame::refreshTitle()
{
    // The server login is tested first, so the local title appears only when the store has an open
    // account but there is no server login.
    if (hasServerLogin())
        setWindowTitle(QStringLiteral("Mirelo (%1)").arg(netManager.userName()));
    else if (dbManager.isLoggedIn())
        setWindowTitle(QStringLiteral("Mirelo (%1)(%2)").arg(tr("local"), dbManager.currentAccount()));
    else
        setWindowTitle(QStringLiteral("Mirelo (%1)").arg(tr("disconnect")));
}

// Puts the calendar back in place of whichever panel is open; a panel pointer may be null. Unlike
// showPanel() it does not refresh the action state, which is left to the caller.
void CMainFrame::showCalendar()
{
    shownViewWidget()->show();
    for (QWidget *panel : std::initializer_list<QWidget *>{registerPanel, loginPanel, editorPanel}) {
        if (panel)
            panel->hide();
    }
}

void CMainFrame::showPanel(QWidget *panel)
{
    panel->show();
    shownViewWidget()->hide();
    // After the swap, since the actions set there all require the calendar to be shown.
    refreshUiState();
}

bool CMainFrame::isEditorOpen() const
{
    return editorPanel && editorPanel->isVisible();
}

void CMainFrame::showError(const QString &text)
{
    QMessageBox::critical(this, tr("Error"), text, QMessageBox::Ok);
}

void CMainFrame::onExit()
{
    // Through close(), so that unsaved changes in the editor are asked about.
    quitting = true;
    // close() runs closeEvent() and returns false when the event was ignored, for instance after
    // Cancel in the question about unsaved changes.
    if (close())
        QCoreApplication::exit(0);
    // Reset so that a refused exit does not leave the window marked as quitting.
    quitting = false;
}

bool CMainFrame::editorHoldsChanges() const
{
    // Uses isHidden() rather than isVisible(), so a draft still counts when the whole window is
    // off screen.
    return editorPanel && !editorPanel->isHidden() && editorPanel->isChanged();
}

// Returns true when the caller may go on: nothing was unsaved, the note was saved, or the draft
// was discarded. False means the editor stays open with its draft.
bool CMainFrame::settleUnsavedEdit()
{
    if (!editorHoldsChanges())
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Unsaved note"), tr("The note being edited has unsaved changes. Save them?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) {
        // Save leaves the editor open when the note cannot be stored yet (no title).
        editorPanel->onOk();
        // A hidden editor is the sign that onOk() went through; if it is still open, closing must
        // not proceed.
        return editorPanel->isHidden();
    }
    if (answer == QMessageBox::Discard) {
        editorPanel->onCancel();
        return true;
    }
    return false;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // The tray is tried only once the draft is settled. If the window goes to the tray, the close
    // event is ignored and the window lives on.
    if (settleUnsavedEdit() && !hideToTray())
        event->accept();
    else
        event->ignore();
}

void CMainFrame::onCommitDataRequest(QSessionManager &manager)
{
    if (!editorHoldsChanges())
        return;
    // The session manager may forbid dialogs at this point, so the question in settleUnsavedEdit()
    // can be asked only after this check.
    if (!manager.allowsInteraction()) {
        // Nobody may be asked: keep the draft when it can be stored.
        if (!editorPanel->titleField()->text().trimmed().isEmpty())
            editorPanel->onOk();
        return;
    }
    const bool settled = settleUnsavedEdit();
    // Ends the permission to interact, which the session manager may be holding other programs
    // back for. Only then does an unsettled draft cancel the end of the session.
    manager.release();
    if (!settled)
        manager.cancel();
}

void CMainFrame::onClearLocalData()
{
    // Counts across all accounts because the clearing removes them all, not just the one logged
    // in.
    const int unsent = dbManager.unsentNoteCountOfAllAccounts();
    QString text = tr("This removes every note and account stored on this computer.");
    if (unsent > 0)
        text += QStringLiteral("\n\n") + tr("Notes not yet sent to the server: %1. They will be lost.").arg(unsent);
    text += QStringLiteral("\n\n") + tr("Clear local data?");
    // Cancel is the default button, so pressing Enter by habit deletes nothing.
    if (QMessageBox::warning(this, tr("Clear local data"), text, QMessageBox::Yes | QMessageBox::Cancel,
                             QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;
    onClearLocalUserData();
}

void CMainFrame::onListDay(QDate date)
{
    QList<CNoteItem *> notes;
    for (CNoteItem *note : calendarView->notesOfMonth()) {
        // Compares the start date only: a note from the 3rd to the 5th is listed for the 3rd. A
        // date for which the displayed month holds no notes gives an empty list.
        if (note && note->setAt().date() == date && note->isVisible())
            notes.append(note);
    }
    findPane->listNotes(notes);
    findDock->show();
    // Brings the dock to the front when it shares a tab group with another one.
    findDock->raise();
}

void CMainFrame::onFind()
{
    findDock->setVisible(findAction->isChecked());
}

void CMainFrame::onContentView()
{
    contentDock->setVisible(contentAction->isChecked());
}

void CMainFrame::onDlgFindShow(bool visible)
{
    // setChecked() does not emit triggered(), so this does not call back into onFind(). A dock
    // tabbed behind another also reports false and unticks the action, although it was not closed.
    findAction->setChecked(visible);
}

void CMainFrame::onTextContentShow(bool visible)
{
    contentAction->setChecked(visible);
}
