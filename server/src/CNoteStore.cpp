/*
 * Reads and writes an account's notes, with their attachments, alarms and repetitions, on SQLite
 * or PostgreSQL. Session-bound reads check the session and fetch the data in one snapshot or
 * statement, and have a path for either backend; list pages go straight into JSON and remember
 * where they ended, so that a later page need not count from the start. Writes use QtSql inside a
 * transaction that first moves the account's data version, then changes the rows and the account's
 * byte total, and commits last. Leaving a write early without a commit rolls all of it back, the
 * moved version included. Remembered page ends are kept under a data version, so a write puts them
 * out of use.
 */
#include "CNoteStore.h"

#include "CAccountStore.h"
#include "CListPageJson.h"
#include "CPostgresReader.h"
#include "CServerDatabase.h"
#include "CServerNoteAlarms.h"
#include "CSqliteReader.h"
#include "CWriteTransaction.h"
#include "ServerLogging.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

// Logs the driver's error text here, so callers need no more than to turn false into their own
// failure result.
bool run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcServer) << "query failed:" << query.lastError().text();
    return false;
}

// QtSql binds a null byte array as SQL NULL; keep empty values empty instead.
QVariant blob(const QByteArray &bytes)
{
    // QByteArray("") is empty but not null, which is the difference QtSql looks at when it binds
    // the value.
    return bytes.isNull() ? QVariant(QByteArray("")) : QVariant(bytes);
}

// The same care for strings: a null QString would be bound as NULL, so it becomes an empty one.
// update() also uses it, to compare a sent title with the stored one in the same form.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// Binds the placeholders that the INSERT in insert() and the UPDATE in update() have in common, so
// a column added here must appear in both statements. The caller binds what is left, such as
// :user_id and :id. The stored size is taken from the content itself, and the account's byte total
// is later corrected by that same figure.
void bindNoteFields(QSqlQuery &query, const CServerNote &note)
{
    query.bindValue(QStringLiteral(":local_id"), note.localId);
    query.bindValue(QStringLiteral(":title"), text(note.title));
    query.bindValue(QStringLiteral(":public_type"), note.publicType);
    query.bindValue(QStringLiteral(":set_at"), note.setAt);
    query.bindValue(QStringLiteral(":type"), note.type);
    query.bindValue(QStringLiteral(":content"), blob(note.content));
    query.bindValue(QStringLiteral(":content_size"), qint64(note.content.size()));
    query.bindValue(QStringLiteral(":md5"), QString::fromLatin1(note.md5));
    query.bindValue(QStringLiteral(":updated_at"), QDateTime::currentMSecsSinceEpoch());
}

} // namespace

CNoteStore::CNoteStore(const CServerDatabase &database, qint64 quotaBytes)
    : m_database(database)
    , m_db(database.connection())
    , m_quotaBytes(quotaBytes)
{
}

qint64 CNoteStore::count(qint64 userId)
{
    // The prepared query is a shared object held by the database, so it has to be finished once
    // its value is read; an active SELECT could otherwise keep its read open.
    QSqlQuery &query = m_database.prepared(QStringLiteral("SELECT COUNT(*) FROM notes WHERE user_id = ?"));
    query.bindValue(0, userId);
    // A failed query gives -1, which a caller can tell from an account with no notes.
    const qint64 count = run(query) && query.next() ? query.value(0).toLongLong() : -1;
    query.finish();
    return count;
}

CNoteStore::Outcome CNoteStore::sessionPage(const QByteArray &tokenDigest, qint64 userId, qint64 offset, qint64 number,
                                            std::string *notesJson, QByteArray *language, qint64 *dataVersion)
{
    // Forget the end of the page before, so that a failed or empty page does not leave an old
    // position behind.
    m_pageEnd = {};
    // Room for a usual page, so the answer grows without moving.
    notesJson->reserve(notesJson->size() + size_t(number) * 320 + 64);
    return m_database.backend() == CServerDatabase::Backend::SQLite
               ? sqliteSessionPage(tokenDigest, userId, offset, number, notesJson, language, dataVersion)
               : postgresSessionPage(tokenDigest, userId, offset, number, notesJson, language, dataVersion);
}

CNoteStore::Outcome CNoteStore::sqliteSessionPage(const QByteArray &tokenDigest, qint64 userId, qint64 offset,
                                                  qint64 number, std::string *notesJson, QByteArray *language,
                                                  qint64 *dataVersion)
{
    // Read through SQLite itself: QtSql copies every value of a row into a
    // cache and out again, and hands text out as UTF-16 where the answer wants
    // the stored UTF-8. In process, plain index walks in one read transaction
    // cost less than a join that looks up every note and its attachments one
    // by one.
    CSqliteReader begin(m_database.sqliteStatement("BEGIN"));
    // BEGIN yields no row, so a row here is as much a failure as an error.
    if (begin.next() || begin.failed())
        return Outcome::Failed;
    // The session, the notes, the attachments and the repetitions are read by separate statements.
    // Inside one transaction they all see the same snapshot, so the data version handed out
    // belongs to exactly the notes listed.
    const Outcome outcome = readSqlitePage(tokenDigest, userId, offset, number, notesJson, language, dataVersion);
    // The transaction has only read, so it is ended with COMMIT whatever the page's outcome was;
    // that outcome is returned afterwards.
    CSqliteReader commit(m_database.sqliteStatement("COMMIT"));
    commit.next();
    if (!commit.failed())
        return outcome;
    // Left open, the transaction would hold this thread's connection on an old snapshot.
    CSqliteReader rollback(m_database.sqliteStatement("ROLLBACK"));
    rollback.next();
    return Outcome::Failed;
}

namespace {

// The session's language and the account's data version, or nothing without a live session.
const char kSqliteSessionVersion[] = "SELECT s.lang, u.data_version FROM sessions s JOIN users u ON u.id = s.user_id"
                                     " WHERE s.token_digest = ?1 AND s.user_id = ?2 AND s.last_seen >= ?3";

} // namespace

// Finds the session by token digest and user together, and only if it was last seen within the
// idle limit. No row means no live session, which is kept apart from a failed read. The outputs
// are set on Done alone.
CNoteStore::Outcome CNoteStore::readSqliteSession(const QByteArray &tokenDigest, qint64 userId, QByteArray *language,
                                                  qint64 *dataVersion)
{
    CSqliteReader session(m_database.sqliteStatement(kSqliteSessionVersion));
    session.bindText(1, tokenDigest);
    session.bind(2, userId);
    session.bind(3, QDateTime::currentMSecsSinceEpoch() - CAccountStore::kSessionIdleLimitMs);
    if (!session.next())
        return session.failed() ? Outcome::Failed : Outcome::NoSession;
    *language = session.bytes(0);
    *dataVersion = session.integer(1);
    return Outcome::Done;
}

// Answers whether an account's data has moved without reading any notes: the caller compares the
// version with the one it knows. It applies the same session test as the page reads.
CNoteStore::Outcome CNoteStore::sessionVersion(const QByteArray &tokenDigest, qint64 userId, QByteArray *language,
                                               qint64 *dataVersion)
{
    if (m_database.backend() == CServerDatabase::Backend::SQLite)
        return readSqliteSession(tokenDigest, userId, language, dataVersion);
    // The same question as kSqliteSessionVersion, with PostgreSQL's numbered parameters. The
    // values are passed as text, in the order $1 to $3.
    static const char sql[] = "SELECT s.lang, u.data_version FROM sessions s JOIN users u ON u.id = s.user_id"
                              " WHERE s.token_digest = $1 AND s.user_id = $2 AND s.last_seen >= $3";
    static const char kStatement[] = "mirelo_session_version";
    const CPostgresReader row(
        m_database.postgresStatement(kStatement, sql), kStatement,
        {tokenDigest, QByteArray::number(userId),
         QByteArray::number(QDateTime::currentMSecsSinceEpoch() - CAccountStore::kSessionIdleLimitMs)});
    if (row.failed())
        return Outcome::Failed;
    if (row.rows() == 0)
        return Outcome::NoSession;
    *language = row.bytes(0, 0);
    *dataVersion = row.integer(0, 1);
    return Outcome::Done;
}

CNoteStore::Outcome CNoteStore::readSqlitePage(const QByteArray &tokenDigest, qint64 userId, qint64 offset,
                                               qint64 number, std::string *notesJson, QByteArray *language,
                                               qint64 *dataVersion)
{
    // The session comes first: without a live one nothing is written to the JSON. It also supplies
    // the data version that the cursor lookup below needs.
    const Outcome session = readSqliteSession(tokenDigest, userId, language, dataVersion);
    if (session != Outcome::Done)
        return session;
    // The notes and their attachments are two walks in note id order, each
    // through an index that holds all the columns it reads (notes_list,
    // attachments_list), merged here as they go: the page's notes hold a
    // range of ids, so their attachments are one range of the index, from
    // the first note's on.
    // A note's alarms, where it has any, are one lookup by its id in their small table.
    // From the nearest place an earlier page of this version ended, the notes after its last.
    const CListCursorCache::Cursor cursor = m_cursors ? m_cursors->find(userId, *dataVersion, offset)
                                                      : CListCursorCache::Cursor();
    // The LEFT JOIN keeps notes that have no alarms row; their three alarm columns are NULL.
    CSqliteReader notes(m_database.sqliteStatement(
        "SELECT n.id, n.type, n.set_at, n.title, n.md5, n.content_size, n.version, al.alarms, al.acknowledged_up_to,"
        " al.snoozed_until FROM notes n LEFT JOIN note_alarms al ON al.note_id = n.id WHERE n.user_id = ?1"
        " AND n.id > ?4 ORDER BY n.id LIMIT ?2 OFFSET ?3"));
    notes.bind(1, userId);
    notes.bind(2, number);
    // The cursor has already passed cursor.offset notes, so only the rest is skipped. With offset
    // 170 and a cursor at 150 whose last id is 900, the query takes ids above 900 and skips 20;
    // with a cursor at exactly 170 it skips none.
    notes.bind(3, offset - cursor.offset);
    // Without a cursor the smallest possible id is the bound, so the condition on the id leaves
    // out no ordinary note and the full offset applies.
    notes.bind(4, cursor.offset > 0 ? cursor.lastId : std::numeric_limits<qint64>::min());
    CListPageJson json(notesJson);
    // next() is false both at the end and on an error, so failed() decides. A page past the last
    // note is still a finished, empty list and counts as Done; no cursor is stored for it.
    if (!notes.next()) {
        json.finish();
        return notes.failed() ? Outcome::Failed : Outcome::Done;
    }
    CSqliteReader attachments(
        m_database.sqliteStatement("SELECT note_id, id, file_name, content_size, md5 FROM attachments"
                                   " WHERE user_id = ?1 AND note_id >= ?2 ORDER BY note_id, id"));
    attachments.bind(1, userId);
    attachments.bind(2, notes.integer(0));
    // This walk stands one row ahead: while attachment is true, the reader holds a row not yet
    // used. The query has no upper bound on the note id, but rows are fetched as the loop asks for
    // them, so the walk stops soon after the page's last note.
    bool attachment = attachments.next();
    // Repetitions: a third walk in note id order (few notes have one).
    CSqliteReader repeats(m_database.sqliteStatement("SELECT note_id, rule, exceptions, series_uid, recurrence_id,"
                                                     " end_at FROM note_recurrence WHERE user_id = ?1 AND note_id >= ?2"
                                                     " ORDER BY note_id"));
    repeats.bind(1, userId);
    repeats.bind(2, notes.integer(0));
    bool repeat = repeats.next();
    qint64 listed = 0;
    // Declared outside the loop because the last note's id is needed after it, for the cursor.
    qint64 id = 0;
    do {
        id = notes.integer(0);
        ++listed;
        json.beginNote({id, notes.integer(1), notes.text(2), notes.text(3), notes.text(4), notes.integer(5)});
        // An attachment whose note is not on the page (none should be) is passed over.
        while (attachment && attachments.integer(0) < id)
            attachment = attachments.next();
        // Both walks are in note id order, so one pass is enough. With notes 4 and 9 and
        // attachment rows for notes 4, 9 and 9, note 4 takes the first row and stops at the
        // second, which then waits for note 9.
        while (attachment && attachments.integer(0) == id) {
            json.addAttachment(
                {attachments.integer(1), attachments.text(2), attachments.integer(3), attachments.text(4)});
            attachment = attachments.next();
        }
        // The last value tells a note with no stored alarms (NULL) from one whose alarms are
        // stored as an empty text.
        json.setAlarms({notes.text(7), notes.text(8), notes.text(9), !notes.isNull(7)});
        while (repeat && repeats.integer(0) < id)
            repeat = repeats.next();
        // A repetition is optional, so the walk moves on only when its row belongs to this note;
        // otherwise the row waits for a later one.
        if (repeat && repeats.integer(0) == id) {
            json.endNote(notes.integer(6),
                         {repeats.text(1), repeats.text(2), repeats.text(3), repeats.text(4), repeats.text(5)});
            repeat = repeats.next();
        } else {
            json.endNote(notes.integer(6));
        }
    } while (notes.next());
    json.finish();
    // The loops end in the same way on an error as at the end of the rows, so errors are looked
    // for here. By now the JSON may hold a shortened list, which is why the caller must go by the
    // outcome and not by the text.
    if (notes.failed() || attachments.failed() || repeats.failed())
        return Outcome::Failed;
    // Done only after the check for errors: a list cut short would otherwise leave a wrong page
    // end in the cache for later pages to start from.
    keepCursor(userId, *dataVersion, offset, listed, id);
    return Outcome::Done;
}

// Remembers a page's end as the number of notes before it and the last id listed. A page at offset
// 100 with 50 notes ending at id 900 is kept as 150 and 900. The version goes with it because an
// inserted or deleted note can shift which note stands at an offset.
void CNoteStore::keepCursor(qint64 userId, qint64 version, qint64 offset, qint64 notes, qint64 lastId)
{
    // An empty page has no last id to go on from.
    if (notes == 0)
        return;
    m_pageEnd = {offset + notes, lastId};
    if (m_cursors)
        m_cursors->store(userId, version, m_pageEnd);
}

// Gets the whole page with one statement, so session, version and notes come from one snapshot
// without an explicit transaction. The joins start at the session: no rows means no live session,
// while a live session with no notes on the page gives one row whose note columns are NULL.
CNoteStore::Outcome CNoteStore::postgresSessionPage(const QByteArray &tokenDigest, qint64 userId, qint64 offset,
                                                    qint64 number, std::string *notesJson, QByteArray *language,
                                                    qint64 *dataVersion)
{
    // Ordered by note only: a sort over the attachments too cost the server
    // more than ordering each note's few attachments here.
    static const char sql[] = "SELECT s.lang, n.id, n.type, n.set_at, n.title, n.md5, n.content_size, n.version,"
                              " a.id, a.file_name, a.content_size, a.md5, u.data_version,"
                              " r.rule, r.exceptions, r.series_uid, r.recurrence_id, r.end_at,"
                              " al.alarms, al.acknowledged_up_to, al.snoozed_until"
                              " FROM sessions s JOIN users u ON u.id = s.user_id LEFT JOIN (SELECT id, user_id, type, "
                              "set_at, title, md5, content_size, version FROM notes"
                              " WHERE user_id = $2 AND id > CASE WHEN (SELECT data_version FROM users"
                              " WHERE id = $2) = $6::bigint THEN $7::bigint ELSE '-9223372036854775808'::bigint END"
                              " ORDER BY id LIMIT $4 OFFSET CASE WHEN (SELECT data_version FROM users WHERE id = $2)"
                              " = $6::bigint THEN $5::bigint - $8::bigint ELSE $5::bigint END) n ON true"
                              " LEFT JOIN attachments a ON a.user_id = n.user_id AND a.note_id = n.id"
                              " LEFT JOIN note_recurrence r ON r.note_id = n.id"
                              " LEFT JOIN note_alarms al ON al.note_id = n.id"
                              " WHERE s.token_digest = $1 AND s.user_id = $2 AND s.last_seen >= $3"
                              " ORDER BY n.id";
    // The version is read in the statement itself: the nearest place kept at the newest version
    // known here is used only if that is still the account's, else the offset alone counts.
    qint64 cursorVersion = -1;
    // The statement uses the cursor only if $6 equals the account's data version. With offset 170
    // and a cursor at 150 ending at id 900, it then takes ids above 900 and skips 20. If the
    // account has changed since, it starts from the lowest id and skips 170, so an outdated cursor
    // costs time but does not move the page.
    CListCursorCache::Cursor cursor;
    if (m_cursors)
        cursor = m_cursors->findNewest(userId, offset, &cursorVersion);
    // A cursor at offset 0 saves nothing, so -1 is sent as its version and the plain offset is
    // used.
    if (cursor.offset == 0)
        cursorVersion = -1;
    static const char kStatement[] = "mirelo_session_page";
    const CPostgresReader rows(
        m_database.postgresStatement(kStatement, sql), kStatement,
        {tokenDigest, QByteArray::number(userId),
         QByteArray::number(QDateTime::currentMSecsSinceEpoch() - CAccountStore::kSessionIdleLimitMs),
         QByteArray::number(number), QByteArray::number(offset), QByteArray::number(cursorVersion),
         QByteArray::number(cursor.lastId), QByteArray::number(cursor.offset)});
    if (rows.failed())
        return Outcome::Failed;
    if (rows.rows() == 0)
        return Outcome::NoSession;
    *language = rows.bytes(0, 0);
    *dataVersion = rows.integer(0, 12);
    // Columns by number, in the order of the SELECT: 0 language, 1 to 7 the note, 8 to 11 an
    // attachment, 12 the data version, 13 to 17 the repetition, 18 to 20 the alarms. A column
    // added in the middle of the SELECT shifts the numbers used below.
    CListPageJson json(notesJson);
    // A note's rows follow each other; its attachments go out in id order.
    QVarLengthArray<std::pair<qint64, int>, 8> attachments;
    int row = 0;
    qint64 listed = 0;
    qint64 id = 0;
    // A NULL note id is the single row of a session without notes on this page; the list then
    // stays empty.
    while (row < rows.rows() && !rows.isNull(row, 1)) {
        // A note with three attachments comes as three rows that repeat its own columns, so the
        // note, its repetition and its alarms are read from the first of them.
        const int first = row;
        id = rows.integer(first, 1);
        ++listed;
        attachments.clear();
        // Runs over all rows of this note and leaves row at the next note's first one, which is
        // what moves the outer loop on. A NULL attachment id means the note has none.
        for (; row < rows.rows() && rows.integer(row, 1) == id; ++row) {
            if (!rows.isNull(row, 8))
                attachments.append({rows.integer(row, 8), row});
        }
        json.beginNote({id, rows.integer(first, 2), rows.text(first, 3), rows.text(first, 4), rows.text(first, 5),
                        rows.integer(first, 6)});
        // The pairs sort by attachment id, their first member; the second still points to the row
        // that holds the attachment's other columns.
        std::sort(attachments.begin(), attachments.end());
        for (const auto &[attachmentId, at] : attachments)
            json.addAttachment({attachmentId, rows.text(at, 9), rows.integer(at, 10), rows.text(at, 11)});
        json.setAlarms({rows.text(first, 18), rows.text(first, 19), rows.text(first, 20), !rows.isNull(first, 18)});
        // Uses the rule column to tell whether a repetition was joined, as a note without one has
        // NULL there.
        if (!rows.isNull(first, 13)) {
            json.endNote(rows.integer(first, 7), {rows.text(first, 13), rows.text(first, 14), rows.text(first, 15),
                                                  rows.text(first, 16), rows.text(first, 17)});
        } else {
            json.endNote(rows.integer(first, 7));
        }
    }
    json.finish();
    keepCursor(userId, *dataVersion, offset, listed, id);
    return Outcome::Done;
}

// Checks the session and fetches one note's content in the same statement. The LEFT JOIN keeps the
// session's row even if the note is missing or belongs to another account, so NoSession and
// NotFound can be told apart. The language is set in both Done and NotFound.
CNoteStore::Outcome CNoteStore::sessionContent(const QByteArray &tokenDigest, qint64 userId, qint64 noteId,
                                               QByteArray *content, qint64 *version, QByteArray *language)
{
    const qint64 liveSince = QDateTime::currentMSecsSinceEpoch() - CAccountStore::kSessionIdleLimitMs;
    if (m_database.backend() == CServerDatabase::Backend::SQLite) {
        CSqliteReader row(m_database.sqliteStatement(
            "SELECT s.lang, n.content, n.version FROM sessions s LEFT JOIN notes n ON n.id = ?4 AND n.user_id = ?2"
            " WHERE s.token_digest = ?1 AND s.user_id = ?2 AND s.last_seen >= ?3"));
        row.bindText(1, tokenDigest);
        row.bind(2, userId);
        row.bind(3, liveSince);
        row.bind(4, noteId);
        if (!row.next())
            return row.failed() ? Outcome::Failed : Outcome::NoSession;
        *language = row.bytes(0);
        // The note's version is NULL here when the join found no note, so this tests for the note
        // itself and not for empty content.
        if (row.isNull(2))
            return Outcome::NotFound;
        *content = row.bytes(1);
        *version = row.integer(2);
        return Outcome::Done;
    }
    // Binary results, so the content arrives as its bytes rather than as hex
    // text twice its size; the version comes as text to read it the usual way.
    static const char sql[] =
        "SELECT s.lang, n.content, n.version::text FROM sessions s LEFT JOIN notes n ON n.id = $4 AND n.user_id = $2"
        " WHERE s.token_digest = $1 AND s.user_id = $2 AND s.last_seen >= $3";
    static const char kStatement[] = "mirelo_session_content";
    const CPostgresReader row(
        m_database.postgresStatement(kStatement, sql), kStatement,
        {tokenDigest, QByteArray::number(userId), QByteArray::number(liveSince), QByteArray::number(noteId)},
        CPostgresReader::Results::Binary);
    if (row.failed())
        return Outcome::Failed;
    if (row.rows() == 0)
        return Outcome::NoSession;
    *language = row.bytes(0, 0);
    if (row.isNull(0, 2))
        return Outcome::NotFound;
    *content = row.bytes(0, 1);
    *version = row.integer(0, 2);
    return Outcome::Done;
}

// The same read without a session: the caller must already know that it acts for userId. The user
// id in the condition makes another account's note look like one that does not exist.
CNoteStore::Outcome CNoteStore::content(qint64 userId, qint64 noteId, QByteArray *content, qint64 *version)
{
    if (m_database.backend() == CServerDatabase::Backend::SQLite) {
        CSqliteReader row(
            m_database.sqliteStatement("SELECT content, version FROM notes WHERE id = ?1 AND user_id = ?2"));
        row.bind(1, noteId);
        row.bind(2, userId);
        if (!row.next())
            return row.failed() ? Outcome::Failed : Outcome::NotFound;
        *content = row.bytes(0);
        *version = row.integer(1);
        return Outcome::Done;
    }
    static const char sql[] = "SELECT content, version::text FROM notes WHERE id = $1 AND user_id = $2";
    static const char kStatement[] = "mirelo_note_content";
    const CPostgresReader row(m_database.postgresStatement(kStatement, sql), kStatement,
                              {QByteArray::number(noteId), QByteArray::number(userId)},
                              CPostgresReader::Results::Binary);
    if (row.failed())
        return Outcome::Failed;
    if (row.rows() == 0)
        return Outcome::NotFound;
    *content = row.bytes(0, 0);
    *version = row.integer(0, 1);
    return Outcome::Done;
}

// Adds change, which may be negative, to the account's total and reports in over whether the new
// total is above the quota. With a quota of 1000 and a total of 990, adding 10 is still within it
// and adding 11 is over. A quota of 0 or less means no limit. The total is changed even when over
// is set, so a caller that refuses the write must let the transaction roll back.
bool CNoteStore::addContentBytes(qint64 userId, qint64 change, bool *over)
{
    // Inside the write's transaction, after the account's row was locked by its data stamp.
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("UPDATE users SET content_bytes = content_bytes + ? WHERE id = ? RETURNING content_bytes"));
    query.addBindValue(change);
    query.addBindValue(userId);
    // No returned row means there is no such account, which counts as a failure too.
    if (!run(query) || !query.next())
        return false;
    *over = m_quotaBytes > 0 && query.value(0).toLongLong() > m_quotaBytes;
    query.finish();
    return true;
}

// Answers a repeated insert with the note the first one made: its id and present version are
// filled in and madeBefore is set. What was sent this time is neither compared nor stored. The
// join finds nothing for a key whose note is gone, which gives NotFound.
CNoteStore::Outcome CNoteStore::insertedBefore(qint64 userId, CServerNote *note)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT n.id, n.version FROM note_keys k JOIN notes n ON n.id = k.note_id"
                                 " AND n.user_id = k.user_id WHERE k.user_id = ? AND k.client_key = ?"));
    query.addBindValue(userId);
    query.addBindValue(note->clientKey);
    if (!run(query))
        return Outcome::Failed;
    // A key whose note was deleted since is not used again.
    if (!query.next())
        return Outcome::NotFound;
    note->id = query.value(0).toLongLong();
    note->version = query.value(1).toLongLong();
    note->madeBefore = true;
    return Outcome::Done;
}

CNoteStore::Outcome CNoteStore::insert(qint64 userId, CServerNote *note)
{
    CWriteTransaction transaction(m_db);
    // The data version moves before anything else because this locks the account's row: writes to
    // one account then follow each other, and the key, version and quota checks below hold until
    // the commit.
    if (!transaction.isActive() || !CAccountStore::bumpDataVersion(m_db, userId))
        return Outcome::Failed;
    QSqlQuery query(m_db);
    // The key is claimed before the note is written, with 0 as a placeholder for the id that is
    // not known yet. If a client sends the same key again after losing the answer, the second
    // claim changes no row and no second note is made.
    if (!note->clientKey.isEmpty()) {
        query.prepare(QStringLiteral("INSERT INTO note_keys (user_id, client_key, note_id) VALUES (?, ?, 0)"
                                     " ON CONFLICT DO NOTHING"));
        query.addBindValue(userId);
        query.addBindValue(note->clientKey);
        if (!run(query))
            return Outcome::Failed;
        if (query.numRowsAffected() < 1)
            return insertedBefore(userId, note); // the transaction rolls back: nothing changes
    }
    // A new note starts at version 1, the number that is also used for its alarms and handed back
    // below.
    query.prepare(QStringLiteral(
        "INSERT INTO notes (user_id, local_id, title, public_type, set_at, type, content, content_size, md5,"
        " updated_at, version) VALUES (:user_id, :local_id, :title, :public_type, :set_at, :type, :content,"
        " :content_size, :md5, :updated_at, 1) RETURNING id"));
    query.bindValue(QStringLiteral(":user_id"), userId);
    bindNoteFields(query, *note);
    if (!run(query) || !query.next())
        return Outcome::Failed;
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    // The claimed key now gets the real id, in the same transaction, so the placeholder is not
    // committed with a finished insert.
    if (!note->clientKey.isEmpty()) {
        query.prepare(QStringLiteral("UPDATE note_keys SET note_id = ? WHERE user_id = ? AND client_key = ?"));
        query.addBindValue(id);
        query.addBindValue(userId);
        query.addBindValue(note->clientKey);
        if (!run(query))
            return Outcome::Failed;
    }
    // The quota is judged on the total after adding this note. Returning without a commit takes
    // back the note, its key, the total and the data version together.
    bool over = false;
    if (!addContentBytes(userId, note->content.size(), &over))
        return Outcome::Failed;
    if (over)
        return Outcome::QuotaExceeded;
    if (!writeAttachments(userId, id, note->attachments) || !writeRecurrence(userId, id, note->recurrence))
        return Outcome::Failed;
    // Merging into empty alarms leaves just what the note brought. A row is written only if that
    // is not empty; update() treats a note without a row as one whose every version changed the
    // text.
    CServerNoteAlarms alarms = CServerNoteAlarms().mergedWith(*note);
    alarms.textVersion = 1;
    if ((!alarms.isEmpty() && !CServerNoteAlarms::write(m_db, userId, id, alarms)) || !transaction.commit())
        return Outcome::Failed;
    // Set only after the commit, so a failed insert does not leave the caller with the id of a
    // note that was rolled back.
    note->id = id;
    note->version = 1;
    return Outcome::Done;
}

// Replaces a note after comparing it with what is stored. The comparison separates changes to the
// text from versions that merely answered a reminder, since an update based on a version before
// the latter need not conflict. An optional part that was not sent does not count as a change.
CNoteStore::Outcome CNoteStore::update(qint64 userId, CServerNote *note)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive() || !CAccountStore::bumpDataVersion(m_db, userId))
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "SELECT version, content_size, title, set_at, type, md5 FROM notes WHERE id = ? AND user_id = ?"));
    query.addBindValue(note->id);
    query.addBindValue(userId);
    if (!run(query))
        return Outcome::Failed;
    if (!query.next())
        return Outcome::NotFound;
    const qint64 current = query.value(0).toLongLong();
    const qint64 oldSize = query.value(1).toLongLong();
    // The content is compared by its md5, so the stored content need not be loaded. Type, time and
    // title are compared directly.
    bool textChanged = query.value(2).toString() != text(note->title) || query.value(3).toString() != note->setAt
                       || query.value(4).toLongLong() != note->type
                       || query.value(5).toString() != QString::fromLatin1(note->md5);
    query.finish();
    CServerNoteAlarms stored;
    if (!CServerNoteAlarms::read(m_db, note->id, &stored))
        return Outcome::Failed;
    // Alarms that were not sent are no change; sent ones count as text when they differ from the
    // stored ones.
    if (note->alarms && *note->alarms != stored.alarms)
        textChanged = true;
    bool attachmentsChanged = false;
    // The tests from here on run only while no change has been found: one is enough, and further
    // queries would not alter the answer.
    if (!textChanged && !attachmentsDiffer(note->id, note->attachments, &attachmentsChanged))
        return Outcome::Failed;
    // A changed repetition or end is a text change too.
    if (!textChanged && note->recurrence) {
        QSqlQuery repeat(m_db);
        repeat.prepare(QStringLiteral("SELECT rule, exceptions, series_uid, recurrence_id, end_at FROM note_recurrence"
                                      " WHERE note_id = ?"));
        repeat.addBindValue(note->id);
        if (!run(repeat))
            return Outcome::Failed;
        CServerRecurrence stored;
        // Without a stored row the fields stay empty, so sending an empty repetition for a note
        // that has none is not a change.
        if (repeat.next()) {
            stored.rule = repeat.value(0).toString();
            stored.exceptions = repeat.value(1).toString();
            stored.seriesUid = repeat.value(2).toString();
            stored.recurrenceId = repeat.value(3).toString();
            stored.endAt = repeat.value(4).toString();
        }
        const CServerRecurrence &sent = *note->recurrence;
        attachmentsChanged = attachmentsChanged || stored.rule != sent.rule || stored.exceptions != sent.exceptions
                             || stored.seriesUid != sent.seriesUid || stored.recurrenceId != sent.recurrenceId
                             || stored.endAt != sent.endAt;
    }
    textChanged = textChanged || attachmentsChanged;
    // Versions since the last text change only answered reminders: an update based on one of
    // them changes nothing another device wrote.
    const qint64 textVersion = stored.exists && stored.textVersion > 0 ? stored.textVersion : current;
    const qint64 base = note->baseVersion.value_or(current);
    // A base passes from the last text change up to the current version. With version 7 and the
    // text last changed at 5, bases 5, 6 and 7 are accepted, while 4 is outdated and 8 does not
    // exist yet. An update without a base takes the current version and so does not conflict.
    if (base != current && (base > current || base < textVersion)) {
        // Hands back the stored version along with the conflict, so the caller can tell the client
        // what it has to catch up with.
        note->version = current;
        return Outcome::Conflict;
    }

    query.prepare(QStringLiteral(
        "UPDATE notes SET local_id = :local_id, title = :title, public_type = :public_type, set_at = :set_at,"
        " type = :type, content = :content, content_size = :content_size, md5 = :md5, updated_at = :updated_at,"
        " version = version + 1 WHERE id = :id AND user_id = :user_id"));
    bindNoteFields(query, *note);
    query.bindValue(QStringLiteral(":id"), note->id);
    query.bindValue(QStringLiteral(":user_id"), userId);
    if (!run(query))
        return Outcome::Failed;
    // Shrinking a note is always allowed, so an account over its quota can get back under it.
    bool over = false;
    // Only the difference is added: a note going from 500 to 300 bytes changes the total by -200.
    if (!addContentBytes(userId, note->content.size() - oldSize, &over))
        return Outcome::Failed;
    // An update that keeps the size passes as well, even while the account is over its quota.
    if (over && note->content.size() > oldSize)
        return Outcome::QuotaExceeded;
    if (!writeAttachments(userId, note->id, note->attachments) || !writeRecurrence(userId, note->id, note->recurrence))
        return Outcome::Failed;
    CServerNoteAlarms alarms = stored.mergedWith(*note);
    // The row becomes version current + 1, so that is the text version if the text changed. Going
    // from 7 to 8 with a text change at 5 keeps 5 when just a reminder was answered, and a device
    // still at 5 can go on writing.
    alarms.textVersion = textChanged ? current + 1 : textVersion;
    // An existing row is rewritten even when its alarms are now empty, because it also holds the
    // text version. A note that has no row and no alarms gets none.
    const bool keepAlarms = stored.exists || !alarms.isEmpty();
    if ((keepAlarms && !CServerNoteAlarms::write(m_db, userId, note->id, alarms)) || !transaction.commit())
        return Outcome::Failed;
    note->version = current + 1;
    return Outcome::Done;
}

// Handles three cases: a repetition that was not sent leaves the stored one alone, an empty one
// removes it, and any other replaces it. It deletes before inserting, so the same code serves new
// notes, where the DELETE finds nothing.
bool CNoteStore::writeRecurrence(qint64 userId, qint64 noteId, const std::optional<CServerRecurrence> &recurrence)
{
    if (!recurrence)
        return true;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM note_recurrence WHERE note_id = ?"));
    query.addBindValue(noteId);
    if (!run(query))
        return false;
    if (recurrence->isEmpty())
        return true;
    query.prepare(QStringLiteral("INSERT INTO note_recurrence (note_id, user_id, rule, exceptions, series_uid,"
                                 " recurrence_id, end_at) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(noteId);
    query.addBindValue(userId);
    // The order of this list has to match the last five columns of the INSERT.
    for (const QString *value : {&recurrence->rule, &recurrence->exceptions, &recurrence->seriesUid,
                                 &recurrence->recurrenceId, &recurrence->endAt})
        query.addBindValue(*value);
    return run(query);
}

// Compares the sent and stored attachments as sets of id and md5, so their order does not matter.
// An attachment with an id unknown to this note counts as a difference. The return value says
// whether the query worked; the answer is in differ.
bool CNoteStore::attachmentsDiffer(qint64 noteId, const QList<CServerAttachment> &sent, bool *differ)
{
    QSet<QPair<qint64, QString>> stored;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id, md5 FROM attachments WHERE note_id = ?"));
    query.addBindValue(noteId);
    if (!run(query))
        return false;
    while (query.next())
        stored.insert({query.value(0).toLongLong(), query.value(1).toString()});
    // A set drops repeated entries, so its size is also checked against the list: a pair sent
    // twice counts as a difference, as writeAttachments() would add the second one as a new
    // attachment.
    QSet<QPair<qint64, QString>> listed;
    for (const CServerAttachment &attachment : sent)
        listed.insert({attachment.id, QString::fromUtf8(attachment.md5)});
    *differ = stored != listed || listed.size() != sent.size();
    return true;
}

bool CNoteStore::writeAttachments(qint64 userId, qint64 noteId, const QList<CServerAttachment> &attachments)
{
    // The sent list replaces the stored one: known ids of this note are
    // updated, others are added with fresh ids, and unlisted ones go.
    QSet<qint64> existing;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id FROM attachments WHERE note_id = ?"));
    query.addBindValue(noteId);
    if (!run(query))
        return false;
    while (query.next())
        existing.insert(query.value(0).toLongLong());
    query.finish();

    QSet<qint64> kept;
    for (const CServerAttachment &attachment : attachments) {
        // With ids 3 and 5 stored and 3, 0, 3 sent, the first 3 is updated, the 0 and the second 3
        // are inserted with fresh ids, and 5 is deleted. An id that belongs to another note is not
        // in existing, so it is inserted as new and the other note keeps its attachment.
        const bool known = existing.contains(attachment.id) && !kept.contains(attachment.id);
        if (known) {
            query.prepare(QStringLiteral("UPDATE attachments SET local_id = ?, file_name = ?, content_size = ?,"
                                         " md5 = ? WHERE id = ?"));
        } else {
            query.prepare(QStringLiteral("INSERT INTO attachments (local_id, file_name, content_size, md5,"
                                         " note_id, user_id) VALUES (?, ?, ?, ?, ?, ?)"));
        }
        // Both statements begin with the same four values in the same order. They differ in what
        // follows: the id for the UPDATE, the note and the user for the INSERT.
        query.addBindValue(attachment.localId);
        query.addBindValue(text(attachment.fileName));
        query.addBindValue(attachment.contentSize);
        query.addBindValue(QString::fromUtf8(attachment.md5));
        if (known) {
            query.addBindValue(attachment.id);
            kept.insert(attachment.id);
        } else {
            query.addBindValue(noteId);
            query.addBindValue(userId);
        }
        if (!run(query))
            return false;
    }
    // What was stored but not matched by the sent list is removed; an empty list therefore removes
    // all of the note's attachments.
    for (const qint64 id : std::as_const(existing)) {
        if (kept.contains(id))
            continue;
        query.prepare(QStringLiteral("DELETE FROM attachments WHERE id = ?"));
        query.addBindValue(id);
        if (!run(query))
            return false;
    }
    return true;
}

CNoteStore::Outcome CNoteStore::remove(qint64 userId, qint64 noteId, std::optional<qint64> baseVersion, qint64 *current)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive() || !CAccountStore::bumpDataVersion(m_db, userId))
        return Outcome::Failed;
    QSqlQuery query(m_db);
    // Without a base version the note is deleted whatever its state. With one, the base must equal
    // the current version exactly; update() is more lenient and accepts bases from the last text
    // change on.
    if (baseVersion) {
        query.prepare(QStringLiteral("SELECT version FROM notes WHERE id = ? AND user_id = ?"));
        query.addBindValue(noteId);
        query.addBindValue(userId);
        if (!run(query))
            return Outcome::Failed;
        if (!query.next())
            return Outcome::NotFound;
        const qint64 version = query.value(0).toLongLong();
        query.finish();
        if (version != *baseVersion) {
            // current is optional and is set on a conflict only.
            if (current)
                *current = version;
            return Outcome::Conflict;
        }
    }
    // A note may have no attachments, so the number of deleted rows says nothing here; whether the
    // note exists is found out by the DELETE on notes below.
    query.prepare(QStringLiteral("DELETE FROM attachments WHERE note_id = ? AND user_id = ?"));
    query.addBindValue(noteId);
    query.addBindValue(userId);
    if (!run(query) || !CServerNoteAlarms::remove(m_db, userId, noteId))
        return Outcome::Failed;
    // The row returns its size as it goes, which is the amount to take off the account's total.
    query.prepare(QStringLiteral("DELETE FROM notes WHERE id = ? AND user_id = ? RETURNING content_size"));
    query.addBindValue(noteId);
    query.addBindValue(userId);
    if (!run(query))
        return Outcome::Failed;
    // Nothing deleted: the rollback also takes back the moved stamp.
    if (!query.next())
        return Outcome::NotFound;
    const qint64 size = query.value(0).toLongLong();
    query.finish();
    // addContentBytes() needs somewhere to put its verdict, but the quota does not matter for a
    // deletion, so the flag is not looked at.
    bool over = false;
    if (!addContentBytes(userId, -size, &over))
        return Outcome::Failed;
    return transaction.commit() ? Outcome::Done : Outcome::Failed;
}

// Deletes one attachment by its own id; the user id in the condition keeps it within the account.
// The byte total stays as it is, since it is built from the notes' content sizes alone.
CNoteStore::Outcome CNoteStore::removeAttachment(qint64 userId, qint64 attachmentId)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive() || !CAccountStore::bumpDataVersion(m_db, userId))
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM attachments WHERE id = ? AND user_id = ?"));
    query.addBindValue(attachmentId);
    query.addBindValue(userId);
    if (!run(query))
        return Outcome::Failed;
    // No deleted row means the attachment is unknown to this account. Returning before the commit
    // also takes back the moved data version, so clients do not see a change where there was none.
    if (query.numRowsAffected() < 1)
        return Outcome::NotFound;
    return transaction.commit() ? Outcome::Done : Outcome::Failed;
}
