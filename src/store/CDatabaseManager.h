#pragma once

#include "CAlarmedNote.h"
#include "CNoteIdentityMap.h"
#include "CNoteItem.h"
#include "CStoreQuery.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>

class CAttachmentItem;
class CListingRows;

// The program's only gateway to its local SQLite file: the connection and schema, the note
// statements with the identity map (one CNoteItem per note row), and the local user accounts.
// Operations that write return an error text, empty on success.
class CTextIndexer;
class CWalCheckpointer;

class CDatabaseManager : public QObject, private CNoteItem::DeletionObserver, private CEntityItem::ContentSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDatabaseManager)
public:
    // Reports an error to the user. Without one installed (the program installs a message box)
    // errors go to the log.
    using ErrorBoxHandler = std::function<void(const QString &title, const QString &text)>;
    // Told when the file or the disk fails a statement after the file opened (damage, a write the
    // disk refused, see CStoreFailures), once per message and file: the database's own text.
    // Without one installed such failures go to the log; the operation reports its own error.
    using FailureHandler = std::function<void(const QString &text)>;

    explicit CDatabaseManager(QObject *parent = nullptr);
    ~CDatabaseManager() override;

    // --- Connection and schema
    static QString defaultFileName();
    static QString defaultConnectionPassword();
    // Handed to the driver at open; SQLite itself ignores it.
    QString connectionPassword() const { return m_connectionPassword; }
    void setConnectionPassword(const QString &password) { m_connectionPassword = password; }
    // nullptr restores the log.
    static void setErrorBoxHandler(ErrorBoxHandler handler);
    // nullptr restores the log.
    static void setFailureHandler(FailureHandler handler);

    bool openDatabase(const QString &fileName = QString());
    bool createTables();
    bool usersTableOutdated();
    bool removeDatabaseFile();
    QSqlError lastError() const;
    // The file or the disk failed a statement since the file opened (see FailureHandler).
    bool hasFailedSinceOpen() const { return !m_toldFailures.isEmpty(); }
    bool isOpen() const { return m_db.isOpen(); }
    QString databaseName() const { return m_db.databaseName(); }

    // --- Notes
    QString insertNote(CNoteItem *note);
    // A note taken over from the server with its content, and the version that came with it.
    // Its content then stays in the row, read again when asked for (see unloadServerInserts).
    QString insertServerNote(CNoteItem *note);
    // The notes insertServerNote wrote since the last call, which no listing has handed out and
    // nobody follows, leave memory: their rows hold everything, and a listing makes a fresh
    // object when one is asked for. The synchronisation calls it once it is done with a batch,
    // so that a large first pass holds only the notes on their way.
    void unloadServerInserts();
    QString updateNote(CNoteItem *note, bool stateOnly, bool byServerId, bool withoutContent);
    // Named forms of updateNote. saveNote: every field, found by local id. saveNoteState: the
    // state and ids only. saveServerCopy: the fields of a listed server note, found by server id,
    // content kept. saveServerContent: the same with the downloaded content.
    QString saveNote(CNoteItem *note) { return updateNote(note, false, false, false); }
    QString saveNoteState(CNoteItem *note) { return updateNote(note, true, false, true); }
    QString saveServerCopy(CNoteItem *note) { return updateNote(note, false, true, true); }
    // saveServerContent also keeps the server version the content came with; the content then
    // stays in the row, read again when asked for.
    QString saveServerContent(CNoteItem *note);
    // The note's server version (see CNoteItem::serverVersion), found by local id.
    QString saveServerVersion(const CNoteItem *note);
    // Moves the note's row, content and attachments into the trash (see trashNote), as deleted here.
    QString deleteNote(CNoteItem *note);
    // deleteNote, then the object leaves the identity map and is deleted.
    bool removeNote(int localId);
    int notesInRange(const QDateTime &from, const QDateTime &to, QList<CNoteItem *> &out, bool visibleOnly);
    int notesOfDay(const QDate &date, QList<CNoteItem *> &out, bool visibleOnly);
    void loadAllNotes();
    // For a pass that compares the server's list with the rows: every note of the current
    // account not simply in step with the server (changed, new or deleted here, content still
    // to come, no server id) into the identity map, in one walk over the rows that hands each
    // other row not in the map to visitSynced as a passing note (in the map are none of them);
    // and the rows of one server id loaded when the list says they changed.
    void loadUnsyncedNotes(const std::function<void(const CNoteItem &note)> &visitSynced = nullptr);
    void loadNotesWithServerId(int serverId) { reloadUnloaded(NoteColumnKey::ServerId, serverId); }
    // The identity map's note of the server id, without reading an unloaded one again.
    CNoteItem *loadedNoteByServerId(int serverId) const { return m_notes.findByServerId(serverId); }
    QList<CNoteItem *> searchNotes(const QString &text, bool visibleOnly);
    // The current account's visible notes whose title or text holds the text: case-insensitive,
    // markup and pictures left out, loaded into the identity map if they were not (in id order).
    QList<CNoteItem *> searchNotes(const QString &text) { return searchNotes(text, true); }
    // The same search for a listing: the local ids of the matches that searchNotes(text) would
    // return, without making their objects (a 100k-row listing shows a screenful of them). The
    // objects come from visibleNotesOf() when a row is shown or asked for.
    QList<int> searchNoteIds(const QString &text);
    // The current account's visible notes of these local ids, each taken from the identity map or
    // loaded into it; null in place of a note that is gone, hidden or another account's.
    QList<CNoteItem *> visibleNotesOf(const QList<int> &localIds);
    // Notes waiting for the search index (all of them in a file that predates it), and a pass
    // that indexes them here and now. Otherwise a thread of the store's own indexes them after
    // each commit (see textIndexProgress); searches are complete meanwhile.
    int textIndexPending();
    bool buildTextIndex(const std::function<void(int done, int total)> &progress);
    // The search index catches up on a thread of its own (a file with a write-ahead log).
    bool indexesInBackground() const { return m_textIndexer != nullptr; }
    // A long stream of writes (a first pass), counted and kept across a reopen: the indexer's
    // thread waits (its reads and write locks beside the writes slowed them the more the longer
    // they ran) and catches up after the last end, searches meanwhile reading the notes still
    // stale; and the log is checkpointed less often (see CWalCheckpointer::Pace).
    void beginBulkWrites();
    void endBulkWrites();
    // The current account's visible notes with alarms or a snooze, read straight from the rows
    // (no objects made), for reminders.
    QList<CAlarmedNote> alarmedNotes();
    // Up to when this store's reminders of the current account were shown (invalid: never).
    QDateTime lastNotified();
    bool setLastNotified(const QDateTime &at);
    // Notes of every account whose changes have not reached the server (states 1 to 3).
    int unsentNoteCountOfAllAccounts();

    // Notes of the identity map by id. One unloaded from it (see unloadServerInserts) is read
    // again from its row, as a fresh object; a note never loaded is not looked for.
    CNoteItem *findNoteByLocalId(int id);
    CNoteItem *findNoteByServerId(int id);
    QList<CNoteItem *> findNotesByServerId(int id);
    CAttachmentItem *findAttachmentByLocalId(int id) const;
    // The identity map, in the order notes entered it. Changed only through the store so that
    // its indexes stay right: forgetNote() takes a note out without deleting it.
    const QList<CNoteItem *> &loadedNotes() const { return m_notes.notes(); }
    bool forgetNote(CNoteItem *note);
    // After setting a listed note's serverId or localId directly, before looking it up by the
    // new id (updateNote does this itself).
    void noteIdsChanged(CNoteItem *note) { m_notes.reindex(note); }

    // --- Repetition and end times (a table of their own, see CDatabaseManagerRecurrence.cpp)
    // The current account's series (notes with a rule) that start on or before the date, in any
    // state; the caller leaves out what it does not show.
    QList<CNoteItem *> seriesStartingBy(const QDate &last);
    // The current account's notes standing in for occurrences of the series (overrides).
    QList<CNoteItem *> overridesOf(const QString &seriesUid);
    // The original starts taken over by overrides, by series uid (any state: a deleted override
    // still hides its occurrence until the series says otherwise).
    QMultiHash<QString, QDateTime> overriddenStarts() const;
    // The current account's series with this uid, or null.
    CNoteItem *findSeries(const QString &seriesUid);
    // The notes (of any account, in any state, trashed ones too) carrying one of these series
    // uids: local ids by uid.
    QMultiHash<QString, int> notesWithSeriesUids(const QSet<QString> &seriesUids) const;

    // --- Calendar links (CDatabaseManagerCalendar.cpp): the iCalendar identity of notes that came
    // from, or went out to, a calendar file, kept on this device only. A link names its note by
    // local id; one whose note is gone or deleted counts as absent.
    struct CalendarLink
    {
        int localId = 0;
        QString uid;
        // Empty for a whole series or a single event; the occurrence an override replaces.
        QString recurrenceId;
        // Content lines the notes cannot hold yet (recurrence, end, alarms), as the file had them.
        QString kept;
    };
    // Every link of the current account whose note is still there (deleted ones left out).
    QList<CalendarLink> calendarLinks();
    // Replaces the link of the note, and any other holding the same identity.
    QString saveCalendarLink(const CalendarLink &link);

    // --- Transactions (see CStoreTransaction, which pairs these calls)
    enum class TransactionEnd { Commit, Rollback };
    // With the store's indexer thread (see indexesInBackground) both leave the notes to it.
    // Without: AtCommit indexes the transaction's notes in its commit. Batched leaves them marked until
    // CNoteTextIndex::kDeferredNotes wait (notes still waiting for their content are left
    // anyway): FTS5 writes a segment per catch-up and merges them later, so a catch-up per page
    // of ten cost more than indexing the texts. A search, and closing the store, catch up the rest.
    enum class TextIndexing { AtCommit, Batched };
    // Local: the commit returns once the change is on disk (every write of this program's own).
    // ServerCopies: every write copies what the server holds (a pass's pages and contents); the
    // commit does not wait for the disk, as a power cut that takes it away costs a download at
    // the next pass, never a note. The log is synced at the next Local commit, which keeps the
    // order: a later change never survives an earlier one.
    enum class Durability { Local, ServerCopies };
    bool beginTransaction(TextIndexing indexing = TextIndexing::AtCommit, Durability durability = Durability::Local);
    bool endTransaction(TransactionEnd end);
    bool inTransaction() const { return m_transactionDepth > 0; }

    // --- Trash (CDatabaseManagerTrash.cpp). Trashed notes live in tables of their own, which
    // listings, searches and older programs never read. A note deleted here and not yet deleted
    // on the server is copied in at once and stays hidden in notes until the server answers.
    enum class TrashOrigin { Here = 0, OtherDevice = 1 };
    struct TrashedNote
    {
        int localId = 0;
        int serverId = 0;
        int type = 0;
        QString title;
        QDateTime setAt;
        QDateTime deletedAt;
        TrashOrigin origin = TrashOrigin::Here;
        QString md5;
    };
    // What the trash and the history take as "now"; nullptr restores the system clock.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    QDateTime now() const;
    QString trashNote(CNoteItem *note, TrashOrigin origin);
    // The row and its attachments go for good (a duplicate of a note kept elsewhere).
    QString purgeNote(CNoteItem *note);
    // The current account's trashed notes, newest deletion first; with a text, only those whose
    // title or text holds it (case-insensitive, markup left out).
    QList<TrashedNote> trashedNotes(const QString &text = QString());
    // Brings a trashed note back as a live one of the identity map: a note whose deletion has not
    // reached the server yet becomes changed again, any other comes back as new (with a new local
    // id). Null with the error set when it is not in the trash. The caller queues its upload.
    CNoteItem *restoreFromTrash(int localId, QString *error);
    // A trashed note, or every one of the current account, deleted for good with its history.
    QString purgeTrashed(int localId);
    QString emptyTrash();
    // Deletes for good what was trashed more than the days ago (every account); the count.
    int emptyExpiredTrash(int days);

    // --- History (CDatabaseManagerHistory.cpp): every save that changes a note's title or text
    // keeps the replaced version as a revision.
    enum class RevisionOrigin { Here = 0, OtherDevice = 1, Conflict = 2 };
    struct Revision
    {
        int revision = 0;
        int localId = 0;
        QDateTime savedAt;
        RevisionOrigin origin = RevisionOrigin::Here;
        QString title;
        QString md5;
        qint64 size = 0;
    };
    static constexpr int kRevisionCoalesceMinutes = 10;
    static constexpr int kRevisionsKept = 50;
    static constexpr int kRevisionDaysKept = 30;
    // The total of the revisions' texts the file keeps at most; the oldest go first.
    void setHistorySizeLimit(qint64 bytes) { m_historySizeLimit = bytes; }
    qint64 historySizeLimit() const { return m_historySizeLimit; }
    // The note's stored text as a revision, whatever the last one was (a conflict's losing text).
    QString keepRevision(const CNoteItem *note, RevisionOrigin origin);
    // Newest first.
    QList<Revision> revisionsOf(int localId);
    // A revision's title and content; false when the note has no such revision.
    bool readRevision(int localId, int revision, QString *title, QByteArray *content);
    qint64 historyBytes();

    // --- Backups (CStoreBackup): the version of the tables this program writes, kept in the
    // file's user_version; a file of a higher one was made by a newer program.
    static constexpr int kSchemaVersion = 1;
    // Page size of the files this program makes.
    static constexpr int kPageSize = 32768;
    // A consistent copy of the whole file, taken through SQLite's online backup while other
    // connections go on writing.
    QString backupTo(const QString &fileName);
    // Replaces the file's contents with a checked backup's; the store reopens afterwards and
    // nobody is logged in.
    QString restoreFrom(const QString &fileName);
    // Rewrites the file without its free pages and in this program's page size (an older file's
    // pages of 4 KiB, the space an earlier search index left): as long as a copy of the file takes,
    // and only while no other connection has the file open. Everything else stays as it was.
    QString compact();

    // --- Local user accounts
    int findUserIdByAccount(const QString &account);
    bool checkLogin(const QString &account, const QString &password);
    // checkLogin in three steps, so that the slow password check can run on another thread:
    // read the account's row here, test the password anywhere (touches no store state), then
    // make the account current here.
    struct StoredLogin
    {
        int id = 0;
        int serverId = 0;
        QString updateAt;
        QString password;
    };
    StoredLogin storedLogin(const QString &account);
    static bool passwordMatches(const StoredLogin &login, const QString &password);
    void openLogin(const StoredLogin &login, const QString &account, const QString &password);
    // Opens the account of a server session kept from an earlier login, without a password
    // check: no password counts as checked, so the next login stores the one it used.
    void openKeptLogin(const StoredLogin &login, const QString &account);
    // Notes of the current user not yet on the server (new, changed or deleted here).
    int unsentNoteCount();
    QString saveUser(const QString &account, const QString &password, int serverId);
    QString updateUser(int id, int serverId, const QString &account, const QString &password);
    bool setUpdateAt(const QString &updateAt);
    // A random id of this store for the current account, made on first use and kept: with a
    // note's local id it names that note's insert, so the server can tell a repeated one.
    // Empty when nobody is logged in or it cannot be kept.
    QString deviceId();
    void resetCurrentUser();
    bool isLoggedIn() const { return m_currentUserId > 0; }

    int currentUserId() const { return m_currentUserId; }
    int currentUserServerId() const { return m_currentUserServerId; }
    QString currentAccount() const { return m_currentAccount; }
    QString currentUpdateAt() const { return m_currentUpdateAt; }
    bool usersTableCreated() const { return m_usersTableCreated; }

signals:
    // The search index's catch-up on its own thread: done of total notes, done == total at its end.
    void textIndexProgress(int done, int total);

private:
    void showErrorBox(const QString &text);
    void storageFailed(const QSqlError &error);
    QString notOpenError() const;
    bool upgradeUsersTable();
    void addNoteVersionColumn();
    void addAlarmsTable();
    // After the trash's tables: the alarms of a trashed note stay for its restore.
    void addAlarmsDeleteTrigger();
    // The listing's last column, the note's alarms in one cell, and its reader.
    QString alarmsColumn() const;
    static void readAlarmsColumn(const CListingRows &row, int column, CNoteItem *note);
    // The note's alarms row written (or removed when it has none), found by this local id.
    QString writeAlarms(int localId, const CNoteItem &note);
    // Repetition rows: made if absent, read once per connection, written beside the note's row.
    void openRecurrenceTable();
    void loadRecurrenceRows();
    QString writeRecurrence(const CNoteItem *note);
    void applyRecurrence(CNoteItem *note) const;
    void forgetRecurrence(int localId);
    void createTrashAndHistoryTables();
    // A save is about to replace the row's title or text: keep what it replaces.
    void keepReplacedVersion(const CNoteItem *note, bool byServerId, bool writesContent);
    bool insertRevision(int localId, RevisionOrigin origin);
    void pruneRevisions(int localId);
    enum class TrashCopy { KeepEarlier, Replace, Refresh };
    QString copyToTrash(int localId, TrashOrigin origin, TrashCopy copy);
    QString copyDeletedToTrash(int localId);
    QString deleteRows(int localId);
    void dropStaleTrash();
    QString purgeTrashRows(const QString &where, const QVariant &value);
    void *rawHandle() const;
    void closeConnection();
    // After an unclean close (the marker beside the file was left): whether the file passes
    // SQLite's integrity check; m_openError holds what it found otherwise.
    bool checkAfterUncleanClose(const QString &name);
    int listNotes(const QString &from, const QString &to, QList<CNoteItem *> &out, bool visibleOnly);
    // The columns noteFromRow reads, in the places of "SELECT *", content left out.
    QString listedColumns() const;
    // "(new, modified, deleted)" as literals: the partial index of unsent notes matches them.
    static QString unsentStates();
    CNoteItem *noteFromRow(const CListingRows &row);
    void fillFromRow(const CListingRows &row, CNoteItem *note);
    bool readContent(const CEntityItem &item, QByteArray &content) override;
    // Before the connection closes: the notes we made read their content now, or forget where
    // it was when they die with us.
    enum class StoredContent { Read, Forget };
    void settleStoredContent(StoredContent what);
    void adopt(CNoteItem *note);
    // Content just written for a note of ours is read back from its row when next asked for.
    void leaveWrittenContentStored(CNoteItem *note);
    // A listing hands notes out: what insertServerNote wrote may be held from now on.
    void handingOut() { m_serverInserts.clear(); }
    // Rows of unloaded notes whose column (id or server_id) holds the value come back into
    // the identity map.
    enum class NoteColumnKey { LocalId, ServerId };
    void reloadUnloaded(NoteColumnKey key, int value);
    // The identity map was emptied: nothing of it is unloaded any more.
    void forgetUnloaded();
    void release(CNoteItem *note);
    QList<CNoteItem *> searchWithoutIndex(const QString &text, bool visibleOnly);
    bool searchIndex(const QString &text, QList<int> &matches);
    // The notes of these local ids (current account, any state), null for one that is not stored.
    QList<CNoteItem *> notesOf(const QList<int> &localIds);
    // Which of these ids are of hidden notes, by their stored state (objects not consulted).
    QList<int> storedHiddenAmong(const QList<int> &sortedIds);
    // The current account's hidden notes by stored state, in id order.
    QList<int> storedHiddenOfAccount();
    void stopWatching(CNoteItem *note);
    void noteDestroyed(CNoteItem *note) override;
    CStoreQuery &statement(const char *sql);
    enum class NoteFields { State, AllButContent, All, AllWithVersion };
    enum class NoteKey { LocalId, ServerId };
    QString writeNote(CNoteItem *note, NoteFields fields, NoteKey key);
    QString insertRow(CNoteItem *note, NoteFields fields);
    void setSynchronous(Durability durability);
    void startCheckpointer();
    void startTextIndexer();
    // Before the connection or file goes: the indexer stops, leaving what it has not done stale.
    void stopTextIndexer();
    void rememberCheckedPassword(int userId, const QString &password);

    QSqlDatabase m_db;
    int m_currentUserId = 0;
    int m_currentUserServerId = 0;
    QString m_currentAccount;
    // The account whose stored hash is known to match a password, and that password's fingerprint.
    int m_checkedUserId = 0;
    QByteArray m_checkedPassword;
    bool m_usersTableCreated = false;
    // The notes table has the server_version column (a read-only older file may lack it).
    bool m_notesHaveVersion = false;
    // The note_alarms table is there (a read-only older file may lack it).
    bool m_notesHaveAlarms = false;
    QString m_currentUpdateAt;
    CNoteIdentityMap m_notes;
    // Written by insertServerNote and handed to nobody yet (see unloadServerInserts).
    QSet<const CNoteItem *> m_serverInserts;
    // The ids of notes unloaded from the identity map, which lookups by id read again.
    QSet<int> m_unloadedLocalIds;
    QSet<int> m_unloadedServerIds;
    // The note writes a pass repeats for every note, each prepared once per connection.
    struct Statement
    {
        CStoreQuery query;
        bool prepared = false;
    };
    std::unordered_map<const char *, Statement> m_statements;
    // The trash's statements, whose texts name the mirrored columns of this file.
    std::unordered_map<QString, Statement> m_trashStatements;
    CStoreQuery &trashStatement(const QString &sql);
    int m_transactionDepth = 0;
    bool m_transactionDoomed = false;
    TextIndexing m_transactionIndexing = TextIndexing::AtCommit;
    Durability m_transactionDurability = Durability::Local;
    // Only a write-ahead log keeps the file whole when a commit has not reached the disk.
    bool m_writeAheadLog = false;
    // Checkpoints the log on a thread of its own while the file is open in WAL mode.
    std::unique_ptr<CWalCheckpointer> m_checkpointer;
    // Keeps the search index up to date on a thread of its own, beside the checkpointer.
    std::unique_ptr<CTextIndexer> m_textIndexer;
    int m_bulkWrites = 0;

    // The rows of note_recurrence by note id (few: only notes that repeat or end keep one).
    struct RecurrenceRow
    {
        CNoteRecurrence recurrence;
        QDateTime endAt;
    };
    std::unordered_map<int, RecurrenceRow> m_recurrence;
    bool m_recurrenceTable = false;
    Clock m_clock;
    // The columns notes and attachments have (other than id) and their trash tables mirror, so
    // that a trashed note keeps every field, also those a later version adds.
    QStringList m_noteColumns;
    QStringList m_attachmentColumns;
    qint64 m_historySizeLimit = qint64(100) * 1024 * 1024;
    // The revisions' total as last counted, -1 until then.
    qint64 m_historyBytes = -1;

    QString m_connectionPassword = defaultConnectionPassword();
    QSqlError m_openError;
    // Why the last outermost transaction did not commit, until the next one begins.
    QSqlError m_commitError;
    // The failures told since the file opened (see FailureHandler).
    QSet<QString> m_toldFailures;
    // Beside the open file while it is open; removed by a clean close.
    QString m_openMarker;
};
