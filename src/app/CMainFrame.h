#pragma once

#include "CFindHost.h"
#include "CNotebookClient.h"
#include "CReminderClock.h"
#include "CSeriesEdit.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTime>
#include <QTimer>

#include <memory>
#include <optional>

class QAction;
class QDockWidget;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPainter;
class QProgressBar;
class QSessionManager;
class QStatusBar;
class QToolBar;
class CAttachmentItem;
class CAgendaView;
class CCalendarEntrySource;
class CCalendarView;
class CEntryMoves;
class CWeekView;
struct CCalendarEntry;
enum class CEntryDrop;
class CContentText;
class CDlgEditNote;
class CDlgFind;
class CDlgLogin;
class CDlgRegister;
class CNoteItem;
class CDesktopNotifier;
class CReminderService;
class CRemindersWindow;
class QSystemTrayIcon;
struct CReminder;

// The program's only top-level window. Its implementation is split by concern:
// CMainFrame.cpp (window), CMainFrameNotes.cpp (note commands), CMainFrameAbout.cpp,
// CMainFrameAccount.cpp (account panels) and CMainFrameSync.cpp (the engine's signals shown).
// Synchronisation and account behaviour live in CSyncEngine and CAccountSession (built by
// CNotebookClient).
class CMainFrame : public QMainWindow, public CFindHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainFrame)
public:
    explicit CMainFrame(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~CMainFrame() override;

    void refreshUiState();
    void showCalendar();
    bool isEditorOpen() const override;
    void showNote(CNoteItem *note, bool selectInCalendar, bool selectInFind) override;
    QList<CNoteItem *> notesOfMonth() const override;
    QList<int> searchNoteIds(const QString &text) override;
    QList<CNoteItem *> notesOfIds(const QList<int> &localIds) override;

    void editorAccepted();
    void editorCancelled();
    void loginPanelAccepted();
    void loginPanelCancelled();
    void registerPanelAccepted();
    void registerPanelCancelled();
    void autoLogin();
    bool requireLogin();
    bool hasServerLogin() const;
    bool hasAnyLogin() const;
    void queueUpload(CNoteItem *note);
    // Back Up Notebook and Restore From Backup once the file is chosen (and the restore confirmed).
    bool backUpNotebook(const QString &file);
    bool restoreNotebook(const QString &file);
    // Calendar files (CMainFrameCalendarFiles.cpp). The import asks for a login first and takes
    // the file once an account is open.
    void importCalendarFile(const QString &fileName);
    // Writes the visible ones among the notes; false (with an error box) when the file fails.
    bool exportCalendarNotes(const QList<CNoteItem *> &notes, const QString &fileName);
    // A file named on the command line: imported once the window is up and an account open.
    void openCalendarFileAtStart(const QString &fileName);

    // The month page's context menus (the caller owns them) and its printing.
    QMenu *createNoteMenu(CNoteItem *note);
    QMenu *createDayMenu(const QDate &date);
    // Each returns the error shown, empty on success.
    QString moveNoteToDate(CNoteItem *note, const QDate &date);
    QString copyNoteToDate(CNoteItem *note, const QDate &date);
    QString exportMonthPdf(const QString &path);

    // Read access for tests and the panes.
    CCalendarView *calendar() const { return calendarView; }
    // The calendar's views, in the order of the View menu (Ctrl+1 to Ctrl+4).
    enum class CalendarView { Month, Week, Day, Agenda };
    CalendarView shownView() const { return shownCalendarView; }
    void switchView(CalendarView view);
    CWeekView *weekView() const { return weekPage; }
    CWeekView *dayView() const { return dayPage; }
    CAgendaView *agendaView() const { return agendaPage; }
    CEntryMoves &entryMoves() const { return *moves; }
    CDlgFind *findPaneWidget() const { return findPane; }
    CContentText *contentPane() const { return contentText; }
    CDlgEditNote *editor() const { return editorPanel; }
    CDlgLogin *loginForm() const { return loginPanel; }
    CDlgRegister *registerForm() const { return registerPanel; }
    CDatabaseManager &database() { return dbManager; }
    CNetworkManager &network() { return netManager; }
    CSyncEngine &syncEngine() { return engine; }
    CAccountSession &account() { return session; }
    QProgressBar *syncProgressBar() const { return progressBar; }
    QLabel *syncStateLabel() const { return syncStateText; }
    // "indexing n/total" while the search index catches up; hidden otherwise.
    QLabel *textIndexLabel() const { return textIndexText; }
    int pendingOp() const { return engine.pendingOperation(); }
    const QList<int> &queuedOperations() const { return engine.queuedOperations(); }
    const QList<CNoteItem *> &queuedUploads() const { return engine.queuedUploads(); }
    QTimer &pulseTimer() { return session.pulseTimer(); }
    QString aboutText() const;
    CReminderService *reminders() const { return reminderService; }
    CDesktopNotifier *desktopNotifier() const { return notifier; }
    CRemindersWindow *remindersList() const { return remindersWindow; }

    // Outcome of this run's update check, which decides what About says about updates.
    enum UpdateCheck { UpdateCheckNotRun, UpdateCheckRunning, UpdateCheckSucceeded, UpdateCheckFailed };
    UpdateCheck updateCheckState() const { return updateCheck; }

public slots:
    void onRegister();
    void onLogin();
    void onLogout();
    void onClearLocalUserData();
    // The Clear local data command: asks first, then clears.
    void onClearLocalData();
    void onCommitDataRequest(QSessionManager &manager);
    void onListDay(QDate date);
    void onDlgFindShow(bool visible);
    void onTextContentShow(bool visible);
    void onNew() override;
    void onNew(QDate date) override;
    void onEdit() override;
    void onEdit(CNoteItem *pNoteItem) override;
    void onDelete() override;
    void onDelete(CNoteItem *pNoteItem);
    void onOption();
    void onAbout();
    void onForgotPwd();
    void onExit();
    void onFind();
    void onContentView();
    void onSync();
    void onToday();
    void onPrevMonth();
    void onNextMonth();
    void onItemSelectionChanged();
    // New schedule at the selected slot (or the selected day's working hours).
    void onNewSchedule();
    void onUndoMove();
    void onPrint();
    void onExportMonthPdf();
    void onTrash();
    void onTrashSearch(const QString &text);
    void onHistory();
    void onBackUp();
    void onRestoreBackup();
    void onImportCalendar();
    void onExportCalendar();

protected slots:
    void onTimeOutUserPulse();

private slots:
    void onUpdateCheckFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // --- Series (CMainFrameSeries.cpp)
    // Which occurrences a change covers: "this occurrence / this and following / all"; none
    // when the user cancels (offered for a deletion or a move, not for a save).
    enum class SeriesChange { Save, Delete, Move };
    std::optional<CSeriesScope> askSeriesScope(SeriesChange change);
    // The occurrence of the series on the day (its first start when none falls there).
    QDateTime occurrenceOn(CNoteItem *series, const QDate &day);
    QString applySeriesPlan(CSeriesEdit::Plan &plan);
    // True when the note was a series or an override and the change was handled here.
    bool saveSeriesEdit(CNoteItem *source, CNoteItem *copy);
    bool deleteFromSeries(CNoteItem *note);

    friend class CMainFrameTest;

    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void onTextIndexProgress(int done, int total);
    void createDocks();
    void addPrintActions(QMenu *menu);
    void connectPageMenus();
    void popUp(QMenu *menu, QPoint at);
    QDate askDate(const QString &title, const QDate &initial);
    // A note menu's "... to Date" entry: asks for the date, then applies it to the note if it is still there.
    void addDateAction(QMenu *menu, const QString &text, const QString &title, CNoteItem *note,
                       QString (CMainFrame::*apply)(CNoteItem *, const QDate &));
    // The end of a move or copy to a date: the page follows, or the error is shown and the copy goes.
    QString settleDateChange(CNoteItem *copy, const QString &error);
    void renderMonth(QPainter *painter, const QRectF &target);
    void showPanel(QWidget *panel);
    void openEditor(CNoteItem *note, const QDate &date, bool setDate);
    bool findListsMonth() const;
    void showError(const QString &text);
    void refreshTitle();
    void startUpdateCheck();
    QString updateLine() const;
    bool editorHoldsChanges() const;
    void clearNoteSelection();
    // Asks what becomes of the editor's unsaved changes; true when the window may go.
    bool settleUnsavedEdit();

    void connectEngine();
    void setUpCalendarFiles();
    void takeStartCalendarFile();

    // Reminders (CMainFrameReminders.cpp).
    void setUpReminders();
    void startReminders();
    // The reminder time and lunar dates of the settings, taken over while running.
    void applyReminderSettings();
    void ringReminders(const QList<CReminder> &due, bool missed);
    // The note, or the reminders window for 0 (or a note that is gone).
    void showReminders(int localId);
    void bringToFront();
    // On close: keeps running in the tray when the user chose so (asked once). True when hidden.
    bool hideToTray();

protected:
    // Whether to keep running in the tray; asked once (a seam for tests).
    virtual bool askKeepRunning();

private:
    void requestFindRefresh();
    void requestDateRefresh(const QDate &date);
    void flushDateRefresh();
    void showPassStarted(int total);
    void showPassProgress(int done, int total);
    void applyPassProgress();
    void showPassFinished();
    void clearViews();

    // The week, day and agenda views (CMainFrameViews.cpp).
    void createTimeViews();
    QWidget *shownViewWidget() const;
    bool isCalendarShown() const;
    void clearTimeViews();
    // switchView without the action state (also while the window is built).
    void showView(CalendarView view);
    void showTodayInTimeView();
    // The note picked elsewhere (find pane), shown in the week, day or agenda view.
    void selectInTimeView(CNoteItem *note);
    QDate selectedDateOfView() const;
    CNoteItem *selectedNoteOfView() const;
    void refreshTimeViews(const QDate &date);
    void onEntryDropped(const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end, CEntryDrop drop);
    void openNewSchedule(const QDateTime &start);
    // A drop on an occurrence of a series: the scope asked (with a way back), the plan applied.
    void moveInSeries(const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end);

    // What the permanent label in the status bar says about synchronisation.
    enum class SyncState { Unknown, Synced, Running, Offline, LoginExpired };
    void setSyncState(SyncState state);
    void reviewSyncState();
    void showSyncState();
    void showSyncFailure(const QString &text);
    void showSyncMessage(const QString &text);

    bool selectionSyncing = false;
    QDockWidget *findDock = nullptr;
    QDockWidget *contentDock = nullptr;
    CDlgFind *findPane = nullptr;
    CContentText *contentText = nullptr;
    QToolBar *mainToolBar = nullptr;
    QStatusBar *statusBar = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *syncStateText = nullptr;
    QLabel *textIndexText = nullptr;
    SyncState syncState = SyncState::Unknown;
    // The last call got no answer at all; cleared by the next answer.
    bool serverUnreachable = false;
    // Conflict copies made since the last pass ended, and what the status bar said of them.
    int conflictsThisPass = 0;
    QString conflictNotice;
    QString shownFailure;
    QTime lastSyncedAt;
    int passDone = 0;
    int passTotal = 0;
    QAction *registerAction = nullptr;
    QAction *loginAction = nullptr;
    QAction *clearLocalDataAction = nullptr;
    QAction *logoutAction = nullptr;
    QAction *newAction = nullptr;
    QAction *editAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *optionAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *syncAction = nullptr;
    QAction *findAction = nullptr;
    QAction *contentAction = nullptr;
    QAction *todayAction = nullptr;
    QAction *forgotPasswordAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *printAction = nullptr;
    QAction *exportPdfAction = nullptr;
    // CMainFrameTrash.cpp: the trash, a note's history, backups.
    QAction *trashAction = nullptr;
    QAction *historyAction = nullptr;
    QAction *backUpAction = nullptr;
    QAction *restoreBackupAction = nullptr;
    void createTrashActions(QMenu *fileMenu, QMenu *editMenu);
    void applyStoreSettings();
    void dailyBackup();
    QAction *importCalendarAction = nullptr;
    QAction *exportCalendarAction = nullptr;
    QString pendingCalendarFile;
    CCalendarView *calendarView = nullptr;
    CalendarView shownCalendarView = CalendarView::Month;
    std::unique_ptr<CCalendarEntrySource> entrySource;
    std::unique_ptr<CEntryMoves> moves;
    CWeekView *weekPage = nullptr;
    CWeekView *dayPage = nullptr;
    CAgendaView *agendaPage = nullptr;
    QList<QAction *> viewActions;
    QAction *undoMoveAction = nullptr;
    QAction *newScheduleAction = nullptr;
    QHBoxLayout *centralLayout = nullptr;
    CDlgRegister *registerPanel = nullptr;
    CDlgLogin *loginPanel = nullptr;
    CDlgEditNote *editorPanel = nullptr;
    // The panel whose login or registration is on its way: it comes back if refused.
    QWidget *panelAwaitingAnswer = nullptr;
    CNotebookClient client;
    CDatabaseManager &dbManager = client.store();
    CNetworkManager &netManager = client.network();
    CSyncEngine &engine = client.engine();
    CAccountSession &session = client.session();

    CSystemClock reminderClock;
    CReminderService *reminderService = nullptr;
    CDesktopNotifier *notifier = nullptr;
    CRemindersWindow *remindersWindow = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    QAction *remindersAction = nullptr;
    // Exit asked for: a close quits even with the tray.
    bool quitting = false;

    // The find pane re-lists the month at most once per short while, however many answers arrive.
    bool findRefreshPending = false;

    UpdateCheck updateCheck = UpdateCheckNotRun;
    // Days whose notes changed while the engine was busy: shown again together, once per short
    // while and when it settles, instead of one day query and repaint per arriving note.
    QSet<QDate> pendingDates;
    QTimer dateRefreshTimer;
    // The progress bar repaints at once whenever its value changes: it follows a pass at most
    // once per short while, not at each page.
    QTimer progressTimer;
};

// The one main window of the running program (owned by main).
CMainFrame *globalMainFrame();
void setGlobalMainFrame(CMainFrame *frame);
