#pragma once

#include "CContentFetcher.h"
#include "CInFlightLedger.h"
#include "CNoteReconciler.h"
#include "COperationQueue.h"
#include "CListedNotes.h"
#include "CPassState.h"
#include "CUploadQueue.h"
#include "SyncCounts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

class CAttachmentItem;
class CDatabaseManager;
class CNetworkManager;
class CNoteItem;
class CRemoteCall;

// Remote operation in progress; one runs at a time.
enum PendingOperation {
    OpNone = 0,
    OpAutoLogin = 1,
    OpRegister = 2,
    OpSync = 3,
    OpUpload = 4,
};

// Synchronisation of one store with the web service. The engine coordinates its parts: the
// operation queue (COperationQueue), full passes over the server's note list (CPassState), the
// merge rules (CNoteReconciler), downloaded contents (CContentFetcher), the upload queue
// (CUploadQueue) and the inserts and updates in flight (CInFlightLedger); it reacts to the
// answers of its own calls (CRemoteCall). It knows no window: views follow its signals.
//
// Uploads go out from two places, the queue and the passes, and their answers arrive in any
// order. Every answer is matched to its note by the local id it carries and updates that note
// the same way, whoever sent it. A note still has something to send while an entry for it
// waits in the queue; an answer then leaves it changed instead of synchronised.
class CSyncEngine : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSyncEngine)
public:
    CSyncEngine(CDatabaseManager &store, CNetworkManager &network, QObject *parent = nullptr);
    ~CSyncEngine() override;

    CDatabaseManager &store() const { return m_store; }
    CNetworkManager &network() const { return m_network; }

    int pendingOperation() const { return m_operations.running(); }
    const QList<int> &queuedOperations() const { return m_operations.queued(); }
    const QList<CNoteItem *> &queuedUploads() const { return m_uploads.notes(); }
    // Nothing runs and no request the engine sent is on its way. Entries left queued after a
    // failure wait for the next command and do not count.
    bool isSettled() const;
    // The server refused the session's token (result 2). Nothing was lost: the refused pass or
    // upload waits for the next command.
    bool sessionRefused() const { return m_sessionRefused; }
    // Notes of the current account that still have something to send.
    int unsentNotes() const;
    // Somebody is logged in, on the server or locally.
    bool hasAccount() const;

    // Test seam: list pages asked for at once (CPassState::pagesInFlight unless set).
    void setPagesInFlight(int pages) { m_pass.setPagesInFlight(pages); }

    const SyncCounts &counts() const { return m_counts; }
    void resetCounts() { m_counts = SyncCounts(); }

    // --- Operations
    void requestPass();
    void queueUpload(CNoteItem *note);
    // Queues every note of the account with something to send.
    void queueUnsent();
    // The server answers again: what waits (queued after a failure, or unsent in the store
    // since an earlier run) goes out now.
    void sendWaiting();

    // --- Note commands: the store's operations followed by the upload queue. Each returns the
    // store's error text, empty on success; a failed add or edit leaves the note to the caller.
    // A copy to change and hand to saveEdit, as an editor makes one (unparented, the caller's).
    static CNoteItem *copyForEdit(const CNoteItem &note);
    // Title of the note that keeps a change the server refused: "<title> (conflict copy <when>)".
    static QString conflictCopyTitle(const QString &title, const QDateTime &when);
    QString addNote(CNoteItem *note);
    QString saveEdit(CNoteItem *copy);
    QString deleteNote(CNoteItem *note);

    // --- Account hand-offs (CAccountSession)
    // Runs an account call as the operation of the moment.
    void beginAccountOperation(int operation, QNetworkReply *reply);
    // The account call's answer arrived: the operation slot is free again.
    void endAccountOperation();
    // Starts whatever waits in the queue.
    void resume();
    // Logout: the running operation ends, queued uploads stay unsent in the store.
    void stopForLogout();
    // The store file is about to be replaced: local ids start again.
    void stopForClearedStore();
    void setServerStamp(const QString &stamp) { m_pass.setServerStamp(stamp); }
    QString serverStamp() const { return m_pass.serverStamp(); }
    // The reply of the most recent call, when it was posted.
    QNetworkReply *replyIfPosted(bool posted) const;

signals:
    // The operation, the queues or the account changed: actions may enable or disable.
    void stateChanged();
    void passStarted(int total);
    void passProgress(int done, int total);
    void passFinished(bool ok, const QString &summary);
    // A message for the user (a refused call, an unreadable answer, a timeout).
    void failure(const QString &text);
    // Short status text; empty clears it.
    void statusText(const QString &text);
    // The notes shown on this day changed.
    void noteDateChanged(const QDate &date);
    // The note leaves the store right after this signal: drop every pointer to it.
    void noteRemoved(CNoteItem *note);
    // Answers changed notes: lists may re-read them.
    void notesChanged();
    // A change was refused because the note had changed on another device: the server's version
    // stays in the note, the change was saved as a new note with this title.
    void conflictSaved(const QString &title);
    // The server no longer accepts the login's token: log in again before anything is sent.
    void notAuthorised();

private slots:
    void onReplyError(QNetworkReply::NetworkError code);
    void onQueuedNoteDeleting();
    void storeArrivedContent();
    void onInsertFinished();

private:
    QNetworkReply *post(bool posted);
    void listenTo(CRemoteCall *call);
    void onAnswer(CRemoteCall &call);
    // A page from a server that keeps no repetition: its notes take the local rules, so that
    // comparing and saving them leaves those alone (CSyncEngineRepetition.cpp).
    void keepLocalRepetition(const QList<CNoteItem *> &page) const;
    // A conflict copy keeps the refused end and rule: a series as a series of its own (a new
    // uid), an occurrence changed on its own as a plain note.
    static void takeRepetitionForCopy(const CNoteItem &note, CNoteItem &copy);
    void processNextOperation();
    void startFullPass();
    void syncPage();
    // The pass stops listing (it ended, failed or was stopped): pages still on their way count
    // no more, and contents wanted meanwhile go without waiting for them.
    void endListing();
    // The pass asks for further pages once the notes waiting for their contents are fewer again.
    void resumeListing();
    void keepLocalAlarms(const QList<CNoteItem *> &page) const;
    void loadListedNotes(const QList<CNoteItem *> &page, bool carriesRepetition);
    void takePage(QList<CNoteItem *> &page);
    bool pageWrites(const QList<CNoteItem *> &page) const;
    // False while notes the list left out are being asked for; the pass ends after their answers.
    bool finishFullPass();
    void confirmGone(CNoteItem *note);
    void handleConfirmation(int localId, const CRemoteCall &call);
    void completePass();
    void endPass();
    bool uploadNext();
    bool sendForState(CNoteItem *note);
    void handleListAnswer(CRemoteCall &call);
    void handleAmountAnswer(const CRemoteCall &call);
    void handleUploadAnswer(const CRemoteCall &call);
    void handleContentAnswer(const CRemoteCall &call);
    void handleContentsAnswer(CRemoteCall &call);
    void sendWantedContents();
    void dropUnstored(const QList<CNoteItem *> &notes);
    void awaitContent(CNoteItem *remote);
    bool passAwaitsPage() const;
    void contentStored(const QList<CNoteItem *> &notes, QSet<QDate> &days);
    void handleAttachmentAnswer(const CRemoteCall &call);
    void keepConflictingEdit(int localId);
    bool sendDeletion(CNoteItem *note);
    void handleDeletionCheck(const CRemoteCall &call);
    void restoreChangedElsewhere(CNoteItem *note);
    void keepDeletedNoteChangedElsewhere(int localId);
    bool refuseForSession(int result);
    void takeServerVersion(CNoteItem *note, int version);
    void applyUploadAnswer(const CRemoteCall &call, int localId);
    void failOperation(const QString &error);
    void stopUploads(const QString &error);
    void forgetNote(CNoteItem *note);
    void dropQueuedNotes();
    void trackOperationReply(QNetworkReply *reply);
    void trackSideReply(QNetworkReply *reply);
    bool isOperationAnswer() const;
    void abandonOperation();
    void keepUploadCode();
    bool hasQueuedChange(const CNoteItem *note) const;
    bool passMaySend(const CNoteItem *note) const;
    CNoteReconciler::Local localFacts(const CNoteItem *note) const;
    void sendNewNotes();
    bool refuseOverfullNote(const CNoteItem *note);
    QNetworkReply *sendInsert(const CNoteItem *note);
    bool resendWithoutKey(const CRemoteCall &call);
    QNetworkReply *sendUpdate(const CNoteItem *note);
    void dropListedCopy(CNoteItem *note, int serverId);
    void adoptLateInsert(CNoteItem *note);
    void askForContent(int serverId);
    QString passSummary() const;
    // The store takes bulk writes while a pass runs or its contents are on their way.
    void followBulkWrites();

    CDatabaseManager &m_store;
    CNetworkManager &m_network;

    COperationQueue m_operations;
    bool m_sessionRefused = false;
    CUploadQueue m_uploads;
    CPassState m_pass;
    // The pass's synced notes not in memory, as the listing compares them.
    CListedNotes m_listed;
    // Inserts and updates on their way, and what is known of inserts answered late or never.
    CInFlightLedger m_ledger;
    SyncCounts m_counts;
    // Downloaded contents and the listed notes new here that wait for theirs.
    CContentFetcher m_fetcher{m_store};
    bool m_bulkWrites = false;
};
