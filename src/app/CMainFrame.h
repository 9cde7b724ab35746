#pragma once

#include "CDatabaseManager.h"
#include "CFindHost.h"
#include "CNetworkManager.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QAction;
class QDockWidget;
class QHBoxLayout;
class QProgressBar;
class QSessionManager;
class QStatusBar;
class QToolBar;
class CAttachmentItem;
class CCalendarView;
class CContentText;
class CDlgEditNote;
class CDlgFind;
class CDlgLogin;
class CDlgRegister;
class CNoteItem;

// Remote operation in progress; one runs at a time.
enum PendingOperation {
    OpNone = 0,
    OpAutoLogin = 1,
    OpRegister = 2,
    OpSync = 3,
    OpUpload = 4,
};

// The program's only top-level window. Its implementation is split by concern:
// CMainFrame.cpp (window), CMainFrameNotes.cpp (note commands), CMainFrameAbout.cpp,
// and, beside the protocol code, CMainFrameAccount.cpp and CMainFrameSync.cpp.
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
    QList<CNoteItem *> searchNotes(const QString &text) override;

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

    // Read access for tests and the panes.
    CCalendarView *calendar() const { return calendarView; }
    CDlgFind *findPaneWidget() const { return findPane; }
    CContentText *contentPane() const { return contentText; }
    CDlgEditNote *editor() const { return editorPanel; }
    CDlgLogin *loginForm() const { return loginPanel; }
    CDlgRegister *registerForm() const { return registerPanel; }
    CDatabaseManager &database() { return dbManager; }
    CNetworkManager &network() { return netManager; }
    QProgressBar *syncProgressBar() const { return progressBar; }
    int pendingOp() const { return pendingOperation; }
    const QList<int> &queuedOperations() const { return operationQueue; }
    const QList<CNoteItem *> &queuedUploads() const { return uploadQueue; }
    QTimer &pulseTimer() { return userPulseTimer; }
    QString aboutText() const;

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
    void onnContentText();
    void onSync();
    void onToday();
    void onPrevMonth();
    void onNextMonth();
    void onItemSelectionChanged();
    void onServerDbManagerReadyReadyfinished();
    void onNetworkReplyError(QNetworkReply::NetworkError code);
    void onServerDbManagerFinished();

protected slots:
    void onTimeOutUserPulse();

private slots:
    void onQueuedNoteDeleting();
    void onUpdateCheckFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class CMainFrameTest;

    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createDocks();
    void showPanel(QWidget *panel);
    void openEditor(CNoteItem *note, const QDate &date, bool setDate);
    bool findListsMonth() const;
    void showError(const QString &text);
    void refreshTitle();
    void startUpdateCheck();
    QString updateLine() const;
    bool editorHoldsChanges() const;
    // Asks what becomes of the editor's unsaved changes; true when the window may go.
    bool settleUnsavedEdit();

    // account answers
    void handleLoginAnswer();
    void handlePulseAnswer();

    // synchronisation engine
    void processNextOperation();
    void startFullPass();
    void syncPage();
    void finishFullPass();
    bool uploadNext();
    bool sendForState(CNoteItem *note);
    void handleListAnswer();
    void handleAmountAnswer();
    void handleUploadAnswer();
    void handleContentAnswer();
    void handleAttachmentAnswer();
    void applyUploadAnswer(const QString &action, int localId);
    void failOperation(const QString &error);
    void setSyncProgress(int value);
    void setSyncProgressVisible(bool visible);
    void forgetNote(CNoteItem *note);
    void dropQueuedNotes();
    QNetworkReply *sent(bool ok) const;
    void trackOperationReply(QNetworkReply *reply);
    bool isOperationAnswer() const;
    void abandonOperation();
    void keepUploadCode();
    bool hasQueuedChange(const CNoteItem *note) const;
    bool passMaySend(const CNoteItem *note) const;
    void sendNewNotes(bool unseenOnly);
    void trackInsert(int localId, QNetworkReply *reply);
    void watchManualLogin(QNetworkReply *reply);
    void requestFindRefresh();
    void adoptLateInsert(CNoteItem *note);

    bool selectionSyncing = false;
    QDockWidget *findDock = nullptr;
    QDockWidget *contentDock = nullptr;
    CDlgFind *findPane = nullptr;
    CContentText *contentText = nullptr;
    QToolBar *mainToolBar = nullptr;
    QStatusBar *statusBar = nullptr;
    QProgressBar *progressBar = nullptr;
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
    CCalendarView *calendarView = nullptr;
    CDatabaseManager dbManager;
    CNetworkManager netManager;
    QHBoxLayout *centralLayout = nullptr;
    CDlgRegister *registerPanel = nullptr;
    CDlgLogin *loginPanel = nullptr;
    CDlgEditNote *editorPanel = nullptr;

    // account
    QString pendingAccount;
    QString pendingPassword;
    int pendingOperation = OpNone;
    QString serverStamp;
    QTimer userPulseTimer;

    // synchronisation
    QList<int> operationQueue;
    QList<CNoteItem *> uploadQueue;
    CNoteItem *uploadNote = nullptr;
    // Attachments belong to their note, which may replace them at any time.
    QList<QPointer<CAttachmentItem>> attachmentQueue;
    QPointer<CAttachmentItem> uploadAttachment;
    int serverAmount = 0;
    int pageOffset = 0;
    const int pageSize = 10;
    // The reply the running operation waits for, so a transport failure can end it.
    QPointer<QNetworkReply> operationReply;
    // Inserts on their way to the server, by local id, so a note is never created twice.
    QHash<int, QPointer<QNetworkReply>> insertsInFlight;
    // The queue's note waits for an insert sent by a pass; it is looked at again after that answer.
    bool uploadWaitsForInsert = false;
    // Local ids of notes deleted here while their insert was on its way: the server copy goes too.
    QSet<int> orphanInserts;
    // Server ids from insert answers that found their note out of the store (answered after a
    // logout), by local id: taken over when that note is next looked at, so it is not sent twice.
    QHash<int, int> lateInserts;
    // The find pane re-lists the month at most once per short while, however many answers arrive.
    bool findRefreshPending = false;

    UpdateCheck updateCheck = UpdateCheckNotRun;
};

// The one main window of the running program (owned by main).
CMainFrame *globalMainFrame();
void setGlobalMainFrame(CMainFrame *frame);
