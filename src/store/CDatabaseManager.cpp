#include "CDatabaseManager.h"
#include "CTextIndexer.h"
#include "CWalCheckpointer.h"

#include "CNoteItem.h"
#include "CNoteTextIndex.h"
#include "CStoreFailures.h"
#include "CStoreQuery.h"

#include <QAtomicInt>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QVariant>

#include <utility>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcStore, "mirelo.store")

namespace {

const char kUsersTable[] = "CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER,account TEXT, "
                           "password TEXT, nickname TEXT, email TEXT, birthday TEXT,update_at TEXT)";
const char kNotesTable[] = "CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER, user_id "
                           "INTEGER,set_at TEXT, type INTEGER, title TEXT, content BLOB, content_size TEXT,md5 TEXT, "
                           "state INTEGER)";
const char kAttachmentsTable[] = "CREATE TABLE attachments(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER, "
                                 "note_id INTEGER,filename TEXT,content BLOB, content_size TEXT,md5 TEXT)";
// Every month page asks for the notes of 42 days; without this each of them scans the table.
// Readers that do not know the index ignore it. Only where the listing index (which serves the
// same queries) cannot be made.
const char kNotesDayIndex[] = "CREATE INDEX IF NOT EXISTS notes_user_set_at ON notes(user_id, set_at)";
// The synchronisation addresses notes by server id (without the user column); without this each
// such write scans the table and a pass turns quadratic. Created on open, so older stores get it too.
const char kNotesServerIdIndex[] = "CREATE INDEX IF NOT EXISTS notes_server_id ON notes(server_id)";
// Every column a listing reads, so that listings never touch the rows: a row holds its note's
// HTML and makes 100k of them hundreds of MB to page through. Made on open, after the version
// column. Older programs ignore it.
const char kNotesListingIndex[] = "CREATE INDEX IF NOT EXISTS notes_listing ON notes(user_id, set_at, id, server_id, "
                                  "type, title, content_size, md5, state, server_version)";
// The few hidden notes (deleted here, or waiting for their content), so that a search listing
// the whole account leaves them out without reading every note's state. Partial, so writes of
// the other notes only test their state. Made on open; older programs ignore it.
const char kNotesHiddenIndex[] = "CREATE INDEX IF NOT EXISTS notes_hidden ON notes(user_id, id) WHERE state IN (3, 4)";
// The notes changed here and not yet sent (new, modified, deleted), counted at every pass: without
// it the count reads the whole listing index. The queries name the states as these literals, so
// that SQLite sees the index answers them. Made on open; older programs ignore it.
const char kNotesUnsentIndex[] = "CREATE INDEX IF NOT EXISTS notes_unsent ON notes(user_id, state) WHERE state IN ";
// The device id each account sends with its inserts (see deviceId()). A table of its own, made on
// open: older files get it, and older programs ignore it.
const char kAccountDevicesTable[] =
    "CREATE TABLE IF NOT EXISTS account_devices(user_id INTEGER PRIMARY KEY, device_id TEXT NOT NULL)";

// Calendar identities of notes (see calendarLinks()): local only, never synchronised. A table of
// its own, made on open; older programs ignore it.
const char kCalendarLinksTable[] =
    "CREATE TABLE IF NOT EXISTS calendar_links(note_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, uid TEXT NOT "
    "NULL, recurrence_id TEXT NOT NULL DEFAULT '', kept TEXT)";
const char kCalendarLinksIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS calendar_links_uid ON calendar_links(user_id, uid, recurrence_id)";

const char kConnectionUserName[] = "MireloApp";
// The driver wants a password; SQLite does not use it. Callers may set their own.
const char kDefaultConnectionPassword[] =
    "hKIO.G:$.k3|%Z*O7HsBt_nESZp=XyM~PlKu%zF4ziZ.|iQx~WJU6Vl`x>!R~u=pkA.IA8tf_:h-l#'AT%M0k)>UQMB~12G$us1s,%9+$:M)"
    "SpGGxP~iE<*`]g#fbxaGjjr2.['Oc'";
static_assert(sizeof(kDefaultConnectionPassword) - 1 == 138, "connection password has 138 characters");

// In WAL mode another process's write lock no longer blocks reading, so the read above passes
// while every write would fail: take the write lock once to find that out at open, as before.
// A read-only file still opens.
bool probeWriteLock(QSqlDatabase &db, QSqlError &error)
{
    CStoreQuery query(db);
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        CStoreQuery(db).exec(QStringLiteral("ROLLBACK"));
        return true;
    }
    const QString code = query.lastError().nativeErrorCode();
    if (code != QLatin1String("5") && code != QLatin1String("6")) // SQLITE_BUSY, SQLITE_LOCKED
        return true;
    error = query.lastError();
    return false;
}

// A new file takes pages of 32 KiB: a note row of 2 KB filled a page of 4 KiB nearly half
// empty, and 16 KiB still left a tenth of each page over (bench_storesize measures them). Only
// before anything touches it (a transaction fixes the size); an existing file keeps its size,
// its backups too (see CSqliteBackup::copyFrom, CDatabaseManager::compact). Any SQLite reads either.
void setNewFilePageSize(QSqlDatabase &db)
{
    CStoreQuery pages(db);
    if (pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next() && pages.value(0).toInt() == 0) {
        pages.finish();
        CStoreQuery(db).exec(QStringLiteral("PRAGMA page_size = %1").arg(CDatabaseManager::kPageSize));
    }
}

CDatabaseManager::ErrorBoxHandler &errorBoxHandler()
{
    static CDatabaseManager::ErrorBoxHandler handler;
    return handler;
}

CDatabaseManager::FailureHandler &failureHandler()
{
    static CDatabaseManager::FailureHandler handler;
    return handler;
}

} // namespace

CDatabaseManager::CDatabaseManager(QObject *parent)
    : QObject(parent)
{
    resetCurrentUser();
}

CDatabaseManager::~CDatabaseManager()
{
    // The notes still listed die with us (or with their owners) after this body has run.
    for (CNoteItem *note : m_notes.notes())
        stopWatching(note);
    m_notes.clear();
    forgetUnloaded();
    settleStoredContent(StoredContent::Forget);
    closeConnection();
}

QString CDatabaseManager::defaultFileName()
{
    return QStringLiteral("public.mirelo");
}

QString CDatabaseManager::defaultConnectionPassword()
{
    return QString::fromLatin1(kDefaultConnectionPassword);
}

void CDatabaseManager::setErrorBoxHandler(ErrorBoxHandler handler)
{
    errorBoxHandler() = std::move(handler);
}

void CDatabaseManager::setFailureHandler(FailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void CDatabaseManager::storageFailed(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // A pass meets the same damage with every note it writes: once is enough.
    if (m_toldFailures.contains(text))
        return;
    m_toldFailures.insert(text);
    const QString message = tr("The local store failed: %1").arg(text);
    if (const FailureHandler &handler = failureHandler()) {
        handler(message);
        return;
    }
    qCWarning(lcStore, "%s", qUtf8Printable(message));
}

void CDatabaseManager::showErrorBox(const QString &text)
{
    const QString title = tr("Error");
    if (const ErrorBoxHandler &handler = errorBoxHandler()) {
        handler(title, text);
        return;
    }
    qCWarning(lcStore, "%s", qUtf8Printable(text));
}

// After a failed open every statement fails; say why instead of showing an empty error.
QString CDatabaseManager::notOpenError() const
{
    return m_db.isOpen() ? QString() : tr("The database is not open.");
}

void CDatabaseManager::closeConnection()
{
    if (!m_db.isValid())
        return;
    const QString connection = m_db.connectionName();
    // Without an indexer of its own, what our own transactions left for later goes in before the
    // file is left (a larger backlog, of a file written elsewhere, waits for the next search or start).
    if (m_db.isOpen() && m_transactionDepth == 0 && !m_textIndexer) {
        const CStoreFailures::Upkeep upkeep(m_db.driver());
        CNoteTextIndex(m_db).catchUpWaiting(CNoteTextIndex::Limit::AtMost, CNoteTextIndex::kDeferredNotes);
    }
    stopTextIndexer();
    CStoreFailures::unwatch(m_db.driver());
    m_checkpointer.reset();
    m_statements.clear();
    m_trashStatements.clear();
    m_transactionDepth = 0;
    m_transactionDoomed = false;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
    if (!m_openMarker.isEmpty())
        QFile::remove(std::exchange(m_openMarker, QString()));
}

bool CDatabaseManager::openDatabase(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? defaultFileName() : fileName;
    settleStoredContent(StoredContent::Read);
    closeConnection();
    m_openError = QSqlError();

    // A connection of its own: two stores in one process (two accounts' devices side by side)
    // must not take over each other's default connection.
    static QAtomicInt connections;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                     QStringLiteral("mirelo-store-%1").arg(connections.fetchAndAddRelaxed(1)));
    m_db.setUserName(QLatin1String(kConnectionUserName));
    m_db.setPassword(m_connectionPassword);
    m_db.setDatabaseName(name);

    bool opened = m_db.open();
    if (opened) {
        // SQLite opens any file lazily; reading the schema is what tells a database from another
        // file, or finds it locked. Writing anything into such a file would destroy it.
        CStoreQuery probe(m_db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            m_openError = probe.lastError();
            opened = false;
        } else {
            probe.finish();
            setNewFilePageSize(m_db);
            opened = probeWriteLock(m_db, m_openError);
        }
    } else {
        m_openError = m_db.lastError();
    }
    if (!opened) {
        m_db.close();
        showErrorBox(tr("Fail to open database."));
        return false;
    }
    if (!checkAfterUncleanClose(name)) {
        m_db.close();
        showErrorBox(tr("The local store is damaged: %1").arg(m_openError.text()));
        return false;
    }
    // From here on the file is ours: what fails it is told. Bringing the schema up to date is
    // upkeep, which a read-only file does without.
    m_toldFailures.clear();
    CStoreFailures::watch(m_db.driver(), [this](const QSqlError &error) { storageFailed(error); });
    const CStoreFailures::Upkeep upkeep(m_db.driver());

    // WAL makes a commit one append and one sync instead of a rollback journal's several; FULL
    // syncs the log at every commit, so a committed change survives a power cut (NORMAL could
    // lose the last commits: only a pass's copies of server notes take that, see Durability).
    // The mode stays in the file; a file that cannot switch keeps its own.
    {
        CStoreQuery mode(m_db);
        m_writeAheadLog = mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && mode.next()
                          && mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    }
    setSynchronous(Durability::Local);
    if (m_writeAheadLog)
        CStoreQuery(m_db).exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(CWalCheckpointer::kKeptLogBytes));
    startCheckpointer();

    createTables();
    CStoreQuery(m_db).exec(QLatin1String(kNotesServerIdIndex));
    CStoreQuery(m_db).exec(QLatin1String(kNotesHiddenIndex));
    CStoreQuery(m_db).exec(QLatin1String(kNotesUnsentIndex) + unsentStates());
    CStoreQuery(m_db).exec(QLatin1String(kAccountDevicesTable));
    CStoreQuery(m_db).exec(QLatin1String(kCalendarLinksTable));
    CStoreQuery(m_db).exec(QLatin1String(kCalendarLinksIndex));
    addNoteVersionColumn();
    addAlarmsTable();
    // The listing index starts with the day index's columns and serves its queries: the day
    // index goes once the listing index is there (an older program makes it again; it does no harm).
    if (m_notesHaveVersion && CStoreQuery(m_db).exec(QLatin1String(kNotesListingIndex)))
        CStoreQuery(m_db).exec(QStringLiteral("DROP INDEX IF EXISTS notes_user_set_at"));
    else
        CStoreQuery(m_db).exec(QLatin1String(kNotesDayIndex));
    // After every column added to notes above: the trash mirrors them.
    createTrashAndHistoryTables();
    addAlarmsDeleteTrigger();
    // After the trash: a trashed note keeps its repetition.
    openRecurrenceTable();

    if (!m_usersTableCreated && usersTableOutdated() && !upgradeUsersTable()) {
        m_db.close();
        showErrorBox(tr("Fail to open database."));
        return false;
    }
    // Without it (a read-only file) search falls back to reading the notes.
    if (CNoteTextIndex(m_db).ensureSchema()) {
        startTextIndexer();
        if (!m_textIndexer)
            CNoteTextIndex(m_db).dropEarlierForm();
    }
    return true;
}

bool CDatabaseManager::checkAfterUncleanClose(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(":memory:"))
        return true;
    const QString marker = name + QStringLiteral("-open");
    if (QFile::exists(marker)) {
        // The last session ended without closing the file (a crash, a power cut): rows may be
        // missing or broken. That is said now, not found out as notes that quietly are not there.
        CStoreQuery check(m_db);
        check.setForwardOnly(true);
        QStringList problems;
        if (!check.exec(QStringLiteral("PRAGMA integrity_check"))) {
            problems << check.lastError().text();
        } else {
            while (check.next() && problems.size() < 5) {
                const QString line = check.value(0).toString();
                if (line != QLatin1String("ok"))
                    problems << line;
            }
            if (check.lastError().isValid())
                problems << check.lastError().text();
        }
        if (!problems.isEmpty()) {
            qCWarning(lcStore) << "integrity check of" << name << "failed:" << problems;
            m_openError = QSqlError(problems.join(QLatin1String("; ")), QString(), QSqlError::StatementError);
            return false;
        }
    }
    QFile file(marker);
    if (file.open(QIODevice::WriteOnly))
        m_openMarker = marker;
    return true;
}

bool CDatabaseManager::createTables()
{
    if (!m_db.isOpen())
        return false;
    const QStringList existing = m_db.tables(QSql::Tables);
    const struct
    {
        const char *name;
        const char *statement;
    } tables[] = {{"users", kUsersTable}, {"notes", kNotesTable}, {"attachments", kAttachmentsTable}};

    bool ok = false;
    for (const auto &table : tables) {
        if (existing.contains(QLatin1String(table.name), Qt::CaseSensitive))
            continue;
        CStoreQuery query(m_db);
        ok = query.exec(QLatin1String(table.statement));
        if (!ok)
            qCWarning(lcStore) << "creating table" << table.name << "failed:" << query.lastError().text();
        if (qstrcmp(table.name, "users") == 0)
            m_usersTableCreated = true;
    }
    return ok;
}

bool CDatabaseManager::usersTableOutdated()
{
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT * FROM users"));
    return query.record().indexOf(QStringLiteral("update_at")) < 0;
}

bool CDatabaseManager::upgradeUsersTable()
{
    // Adding the column in place keeps every row of all three tables, in one atomic statement.
    CStoreQuery query(m_db);
    if (query.exec(QStringLiteral("ALTER TABLE users ADD COLUMN update_at TEXT")))
        return true;
    m_openError = query.lastError();
    return false;
}

bool CDatabaseManager::removeDatabaseFile()
{
    const QString name = m_db.databaseName();
    const bool wasOpen = m_db.isOpen();
    m_currentUpdateAt.clear();
    stopTextIndexer();
    m_checkpointer.reset();
    m_statements.clear();
    m_trashStatements.clear();
    m_db.close();
    // Only a file that opened as our database is ours to delete: a failed open may have met a
    // foreign or locked file.
    if (!wasOpen || name.isEmpty())
        return false;
    return QFile::remove(name);
}

QSqlError CDatabaseManager::lastError() const
{
    if (m_openError.isValid())
        return m_openError;
    return m_commitError.isValid() ? m_commitError : m_db.lastError();
}

bool CDatabaseManager::beginTransaction(TextIndexing indexing, Durability durability)
{
    if (!m_db.isOpen())
        return false;
    if (m_transactionDepth == 0) {
        m_commitError = QSqlError();
        // SQLite takes the level only outside a transaction; the outermost one decides.
        if (durability == Durability::ServerCopies && !m_writeAheadLog)
            durability = Durability::Local;
        if (durability == Durability::ServerCopies)
            setSynchronous(Durability::ServerCopies);
        // IMMEDIATE takes the write lock now, so a second process makes begin fail, not a write.
        CStoreQuery query(m_db);
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            qCWarning(lcStore) << "cannot begin a transaction:" << query.lastError().text();
            if (durability == Durability::ServerCopies)
                setSynchronous(Durability::Local);
            return false;
        }
        m_transactionDoomed = false;
        m_transactionIndexing = indexing;
        m_transactionDurability = durability;
    }
    ++m_transactionDepth;
    return true;
}

bool CDatabaseManager::endTransaction(TransactionEnd end)
{
    if (m_transactionDepth <= 0)
        return false;
    if (end == TransactionEnd::Rollback)
        m_transactionDoomed = true;
    if (--m_transactionDepth > 0)
        return end == TransactionEnd::Commit;

    // The notes written meanwhile are indexed after the commit by the indexer's thread, or else in
    // the same commit (batched: once enough of them wait). Until then, or after a failure, they
    // stay marked stale, and searches read them as they are.
    if (!m_transactionDoomed && !m_textIndexer) {
        if (m_transactionIndexing == TextIndexing::AtCommit)
            CNoteTextIndex(m_db).catchUp();
        else
            CNoteTextIndex(m_db).catchUpWaiting(CNoteTextIndex::Limit::AtLeast, CNoteTextIndex::kDeferredNotes);
    }
    CStoreQuery query(m_db);
    bool committed = !m_transactionDoomed && query.exec(QStringLiteral("COMMIT"));
    if (!committed) {
        if (!m_transactionDoomed) {
            qCWarning(lcStore) << "cannot commit:" << query.lastError().text();
            m_commitError = query.lastError();
        }
        // A failed COMMIT can leave the transaction open; end it so that later writes are not swallowed.
        CStoreQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_transactionDoomed = false;
        // The repetition rows kept in memory follow the table back (else a change made again is
        // taken for one already written).
        m_recurrence.clear();
        loadRecurrenceRows();
    }
    if (std::exchange(m_transactionDurability, Durability::Local) == Durability::ServerCopies)
        setSynchronous(Durability::Local);
    return committed;
}

void CDatabaseManager::startCheckpointer()
{
    const QVariant handle = m_db.driver()->handle();
    const QString file = m_db.databaseName();
    if (!m_writeAheadLog || file.isEmpty() || file.startsWith(QLatin1Char(':')) || !handle.isValid()
        || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData())) {
        m_checkpointer = std::make_unique<CWalCheckpointer>(connection, file);
        if (m_bulkWrites > 0)
            m_checkpointer->setPace(CWalCheckpointer::Pace::Bulk);
    }
}

void CDatabaseManager::startTextIndexer()
{
    // A second connection reads the file beside our writes only with a write-ahead log; the
    // checkpointer is there exactly then, and tells it of every commit.
    if (!m_checkpointer || !CNoteTextIndex(m_db).exists())
        return;
    m_textIndexer = std::make_unique<CTextIndexer>(m_db.databaseName());
    connect(m_textIndexer.get(), &CTextIndexer::progress, this, &CDatabaseManager::textIndexProgress);
    CTextIndexer *indexer = m_textIndexer.get();
    m_checkpointer->setCommitListener([indexer] { indexer->wake(); });
    for (int bulk = 0; bulk < m_bulkWrites; ++bulk)
        indexer->hold();
}

void CDatabaseManager::beginBulkWrites()
{
    if (m_bulkWrites++ == 0 && m_checkpointer)
        m_checkpointer->setPace(CWalCheckpointer::Pace::Bulk);
    if (m_textIndexer)
        m_textIndexer->hold();
}

void CDatabaseManager::endBulkWrites()
{
    if (m_bulkWrites <= 0)
        return;
    if (--m_bulkWrites == 0 && m_checkpointer)
        m_checkpointer->setPace(CWalCheckpointer::Pace::Normal);
    if (m_textIndexer)
        m_textIndexer->release();
}

void CDatabaseManager::stopTextIndexer()
{
    if (m_checkpointer)
        m_checkpointer->setCommitListener({});
    m_textIndexer.reset();
}

void CDatabaseManager::setSynchronous(Durability durability)
{
    // FULL syncs the log at every commit; NORMAL at checkpoints and at the next FULL commit.
    CStoreQuery(m_db).exec(durability == Durability::Local ? QStringLiteral("PRAGMA synchronous = FULL")
                                                           : QStringLiteral("PRAGMA synchronous = NORMAL"));
}
