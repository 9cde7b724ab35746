#pragma once

#include "CNoteReconciler.h"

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

class CAttachmentItem;
class CDatabaseManager;
class CNetworkManager;
class CNoteItem;

// Remote operation in progress; one runs at a time.
enum PendingOperation {
    OpNone = 0,
    OpAutoLogin = 1,
    OpRegister = 2,
    OpSync = 3,
    OpUpload = 4,
};

// What the passes and uploads did since the counts were last reset.
struct SyncCounts
{
    int received = 0; // notes taken over or changed from the server
    int sent = 0; // inserts, updates and deletions the server accepted
    int removed = 0; // local notes dropped because the server no longer lists them
    int conflicts = 0; // changes the server refused because the note had moved on
};

// Synchronisation of one store with the web service: the operation queue, full passes over
// the server's note list, the upload queue and the dispatch of every server answer. It knows
// no window: views follow its signals.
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

    int pendingOperation() const { return m_pendingOperation; }
    const QList<int> &queuedOperations() const { return m_operationQueue; }
    const QList<CNoteItem *> &queuedUploads() const { return m_uploadQueue; }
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

    const SyncCounts &counts() const { return m_counts; }
    void resetCounts() { m_counts = SyncCounts(); }

    // --- Operations
    void requestPass();
    void queueUpload(CNoteItem *note);
    // Queues every note of the account with something to send.
    void queueUnsent();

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
    void setServerStamp(const QString &stamp) { m_serverStamp = stamp; }
    QString serverStamp() const { return m_serverStamp; }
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
    void onAnswer();
    void onReplyError(QNetworkReply::NetworkError code);
    void onQueuedNoteDeleting();
    void storeArrivedContent();

private:
    void processNextOperation();
    void startFullPass();
    void syncPage();
    void keepLocalAlarms(const QList<CNoteItem *> &page) const;
    bool pageWrites(const QList<CNoteItem *> &page) const;
    // False while notes the list left out are being asked for; the pass ends after their answers.
    bool finishFullPass();
    void confirmGone(CNoteItem *note);
    void handleConfirmation(int localId);
    void completePass();
    void endPass();
    bool uploadNext();
    bool sendForState(CNoteItem *note);
    void handleListAnswer();
    void handleAmountAnswer();
    void handleUploadAnswer();
    void handleContentAnswer();
    void dropUnstored(const QList<CNoteItem *> &notes);
    void dropArrivedContent();
    QList<CNoteItem *> writeArrivedContent();
    void awaitContent(CNoteItem *remote);
    void dropUnansweredListings();
    bool passAwaitsPage() const;
    void contentStored(const QList<CNoteItem *> &notes, QSet<QDate> &days);
    void handleAttachmentAnswer();
    void keepConflictingEdit(int localId);
    bool sendDeletion(CNoteItem *note);
    void handleDeletionCheck();
    void restoreChangedElsewhere(CNoteItem *note);
    void keepDeletedNoteChangedElsewhere(int localId);
    bool refuseForSession();
    void takeServerVersion(CNoteItem *note, int version);
    void applyUploadAnswer(const QString &action, int localId);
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
    void sendNewNotes(bool unseenOnly);
    void trackInsert(int localId, QNetworkReply *reply);
    QNetworkReply *sendInsert(const CNoteItem *note);
    bool resendWithoutKey();
    QNetworkReply *sendUpdate(const CNoteItem *note);
    void dropListedCopy(CNoteItem *note, int serverId);
    void adoptLateInsert(CNoteItem *note);
    void askForContent(int serverId);
    QString passSummary() const;

    CDatabaseManager &m_store;
    CNetworkManager &m_network;

    int m_pendingOperation = OpNone;
    bool m_sessionRefused = false;
    QString m_serverStamp;
    QList<int> m_operationQueue;
    QList<CNoteItem *> m_uploadQueue;
    CNoteItem *m_uploadNote = nullptr;
    // Attachments belong to their note, which may replace them at any time.
    QList<QPointer<CAttachmentItem>> m_attachmentQueue;
    QPointer<CAttachmentItem> m_uploadAttachment;
    int m_serverAmount = 0;
    int m_pageOffset = 0;
    const int m_pageSize = 10;
    // The reply the running operation waits for, so a transport failure can end it.
    QPointer<QNetworkReply> m_operationReply;
    // Requests sent beside the running operation (content downloads, a pass's updates).
    QSet<QNetworkReply *> m_sideReplies;
    // Inserts on their way to the server, by local id, so a note is never created twice.
    QHash<int, QPointer<QNetworkReply>> m_insertsInFlight;
    // Updates on their way, by local id.
    QHash<int, QPointer<QNetworkReply>> m_updatesInFlight;
    // The queue's note waits for an insert or update sent by a pass; it is looked at again after
    // that answer.
    bool m_uploadWaitsForInsert = false;
    // The queue's deletion first asks for the note's version (see sendDeletion).
    bool m_deletionChecked = false;
    // Local ids of notes deleted here while their insert was on its way: the server copy goes too.
    QSet<int> m_orphanInserts;
    // Server ids from insert answers that found their note out of the store (answered after a
    // logout), by local id: taken over when that note is next looked at, so it is not sent twice.
    QHash<int, int> m_lateInserts;
    // Content requests asking whether a note the list left out still exists, to its local id.
    QHash<QNetworkReply *, int> m_confirmations;
    // Local ids of notes whose insert got no answer: the server may have made them anyway.
    QSet<int> m_unansweredInserts;
    // Local ids whose insert key the server refused as that of a deleted note.
    QSet<int> m_keylessInserts;
    SyncCounts m_counts;
    SyncCounts m_passStartCounts;
    // Downloaded contents not yet written, in arrival order.
    struct ArrivedContent
    {
        int serverId = 0;
        QByteArray content;
        int version = 0;
        quint64 request = 0; // see AwaitedNote
    };
    QList<ArrivedContent> m_arrivedContent;
    qsizetype m_arrivedBytes = 0;
    // Listed notes new here, by server id, kept (children of the engine) until their content
    // arrives: each is written once, whole, and nothing half-taken stays in the file if its
    // download fails.
    struct AwaitedNote
    {
        CNoteItem *note = nullptr;
        quint64 request = 0; // the number of its content request, carried by the answer
    };
    quint64 m_contentRequests = 0;
    QHash<int, AwaitedNote> m_awaitingContent;
    QTimer m_contentTimer;
};
