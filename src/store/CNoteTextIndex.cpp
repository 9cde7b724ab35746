#include "CNoteTextIndex.h"

#include "CListingRows.h"
#include "CStoreQuery.h"

#include "CHtmlPlainText.h"
#include "ItemCodes.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QSqlDriver>

#include <sqlite3.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <vector>
#include <iterator>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// Both indexes hold row ids only (detail=none) and no text (contentless): the text is the
// notes' own, computed again where a query needs it. A phrase of four characters or more is
// looked up as its trigrams, each anywhere in the note, and the notes found are then read to
// check the phrase; three characters are one trigram, exact. The text is folded by the program
// (all of Unicode, not SQLite's idea of case), so the tokenizer compares exactly.
const char *const kSchema[] = {
    // Notes whose index entries are not what the note says. `indexed`: the index holds the note
    // as title and content here say (kept by the triggers from the row before it changed), so
    // those entries can be taken out; a contentless index forgets only what it is told again.
    "CREATE TABLE note_words_stale(id INTEGER PRIMARY KEY, indexed INTEGER NOT NULL, title TEXT, content BLOB)",
    // Whose each note is, in rows small enough that a search filters 100k matches by account
    // from a few cached pages (the notes rows hold the content).
    "CREATE TABLE IF NOT EXISTS note_text_owner(id INTEGER PRIMARY KEY, user_id INTEGER)",
    "CREATE VIRTUAL TABLE note_words USING fts5(text, content='', tokenize='trigram case_sensitive 1', "
    "detail=none, columnsize=0)",
    // Queries of one or two characters have no trigram: this second index holds each distinct
    // character and pair of neighbours of the text once, as trigrams with marks between the
    // characters (see shortGrams).
    "CREATE VIRTUAL TABLE note_word_pairs USING fts5(grams, content='', tokenize='trigram case_sensitive 1', "
    "detail=none, columnsize=0)",
    // Plain SQL, so that any program writing the file (an older version of this one included)
    // leaves the index correct or marked for catching up. The first change after an indexing
    // keeps the row as it was: what the index holds.
    "CREATE TRIGGER notes_words_ai AFTER INSERT ON notes BEGIN "
    "INSERT OR IGNORE INTO note_words_stale(id, indexed) VALUES (new.id, 0); "
    "INSERT OR REPLACE INTO note_text_owner(id, user_id) VALUES (new.id, new.user_id); END",
    "CREATE TRIGGER notes_words_au_owner AFTER UPDATE OF user_id ON notes BEGIN "
    "UPDATE note_text_owner SET user_id = new.user_id WHERE id = new.id; END",
    "CREATE TRIGGER notes_words_au AFTER UPDATE OF title, content ON notes "
    "WHEN old.title IS NOT new.title OR old.content IS NOT new.content BEGIN "
    "INSERT OR IGNORE INTO note_words_stale(id, indexed, title, content) VALUES (new.id, 1, old.title, old.content); "
    "END",
    // A deleted note leaves the results at once (searches join notes); its entries go at the
    // next catch-up.
    "CREATE TRIGGER notes_words_ad AFTER DELETE ON notes BEGIN "
    "INSERT OR IGNORE INTO note_words_stale(id, indexed, title, content) VALUES (old.id, 1, old.title, old.content); "
    "DELETE FROM note_text_owner WHERE id = old.id; END",
    // Every note of an existing file waits for its first indexing.
    "INSERT OR IGNORE INTO note_words_stale(id, indexed) SELECT id, 0 FROM notes",
    "INSERT OR REPLACE INTO note_text_owner(id, user_id) SELECT id, user_id FROM notes",
};

// Earlier forms of the index (the text stored in note_text with a positional trigram index on
// it; before that a short-query index of every position). Their triggers and small tables go at
// once, so that nothing writes them any more; the large ones, by dropEarlierForm().
const char *const kEarlierTriggers[] = {
    "DROP TRIGGER IF EXISTS note_text_ai",        "DROP TRIGGER IF EXISTS note_text_ad",
    "DROP TRIGGER IF EXISTS note_text_au",        "DROP TRIGGER IF EXISTS notes_text_ai",
    "DROP TRIGGER IF EXISTS notes_text_au_owner", "DROP TRIGGER IF EXISTS notes_text_au",
    "DROP TRIGGER IF EXISTS notes_text_ad",       "DROP TABLE IF EXISTS note_text_stale",
    "DROP TABLE IF EXISTS note_text_pairs",       "DROP TABLE IF EXISTS note_text_short",
};
const char *const kEarlierTables[] = {
    "DROP TABLE IF EXISTS note_text_fts",
    "DROP TABLE IF EXISTS note_text",
};
// Their rows first, a slice per transaction: one statement dropping hundreds of MB would hold
// the store's writer off for seconds.
// The FTS5 table's averages and structure records (rows 1 and 10) stay: without them it cannot
// even be dropped.
const struct
{
    const char *table;
    const char *rows;
} kEarlierRows[] = {{"note_text_fts_data", "rowid > 10"}, {"note_text", "1"}};
constexpr int kDropSlice = 2000;

const QChar kMark(0x0001);

const char kSavepoint[] = "SAVEPOINT note_text";
const char kRelease[] = "RELEASE note_text";
const char kRollback[] = "ROLLBACK TO note_text";
const char kBegin[] = "BEGIN IMMEDIATE";

// A batch's computed texts, per connection (temp): old entries go by the text they were made
// of, then the new ones are written.
const char kBatchTable[] = "CREATE TEMP TABLE IF NOT EXISTS note_words_batch(id INTEGER PRIMARY KEY, gone INTEGER, "
                           "text TEXT, grams TEXT, old_text TEXT, old_grams TEXT)";
const char kBatchClear[] = "DELETE FROM temp.note_words_batch";
const char kBatchAdd[] =
    "INSERT INTO temp.note_words_batch(id, gone, text, grams, old_text, old_grams) VALUES (?, ?, ?, ?, ?, ?)";
const char *const kBatchApply[] = {
    "INSERT INTO note_words(note_words, rowid, text) "
    "SELECT 'delete', id, old_text FROM temp.note_words_batch WHERE old_text IS NOT NULL ORDER BY id",
    "INSERT INTO note_word_pairs(note_word_pairs, rowid, grams) "
    "SELECT 'delete', id, old_grams FROM temp.note_words_batch WHERE old_grams IS NOT NULL ORDER BY id",
    "INSERT INTO note_words(rowid, text) SELECT id, text FROM temp.note_words_batch WHERE NOT gone ORDER BY id",
    "INSERT INTO note_word_pairs(rowid, grams) SELECT id, grams FROM temp.note_words_batch WHERE NOT gone ORDER BY id",
};
// A stale note with what the index holds of it and what it holds now.
const char kStaleRows[] = "SELECT s.id, n.id IS NULL, n.title, n.content, s.indexed, s.title, s.content "
                          "FROM note_words_stale s LEFT JOIN notes n ON n.id = s.id %1 ORDER BY s.id LIMIT %2";

// A note taken over from the server whose content is still on its way.
const char kNotAwaited[] = "WHERE n.id IS NULL OR n.state IS NOT ?";

// Notes per transaction while catching up, and between two progress reports.
constexpr int kBatch = 5000;
constexpr int kProgressStep = 250;
// A detached batch's write holds the store's writer off: some 30 ms per thousand notes.
constexpr int kDetachedBatch = 2000;
// A detached batch keeps the contents it read to tell whether they changed meanwhile: notes
// with large pictures end it early.
constexpr qsizetype kBatchBytes = qsizetype(32) * 1024 * 1024;
// Notes computed between two looks at whether to stop.
constexpr int kStopCheck = 64;
// Notes read at a time to check a phrase the index found, and threads that check them.
constexpr int kCheckChunk = 2000;
constexpr qsizetype kCheckBytes = qsizetype(16) * 1024 * 1024;
constexpr size_t kParallelFrom = 200;
constexpr int kWorkers = 4;

const char kSearchSnapshot[] = "SAVEPOINT note_text_search";
const char kSearchRelease[] = "RELEASE note_text_search";

} // namespace

bool CNoteTextIndex::exec(const QString &sql)
{
    CStoreQuery query(m_db);
    if (query.exec(sql))
        return true;
    qCWarning(lcStore) << "text index:" << sql.left(60) << "failed:" << query.lastError().text();
    return false;
}

bool CNoteTextIndex::hasTable(const char *name)
{
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")))
        return false;
    query.addBindValue(QLatin1String(name));
    return query.exec() && query.next();
}

bool CNoteTextIndex::exists()
{
    return hasTable("note_words");
}

bool CNoteTextIndex::hasEarlierForm()
{
    return hasTable("note_text_fts") || hasTable("note_text");
}

bool CNoteTextIndex::ensureSchema()
{
    if (!m_db.isOpen())
        return false;
    const bool present = exists();
    const bool earlierTriggers = hasTable("note_text_stale") || hasTable("note_text_pairs")
                                 || hasTable("note_text_short");
    if (present && !earlierTriggers)
        return true;
    if (!exec(QLatin1String(kSavepoint)))
        return false;
    QList<const char *> statements(std::begin(kEarlierTriggers), std::end(kEarlierTriggers));
    if (!present)
        statements.append(QList<const char *>(std::begin(kSchema), std::end(kSchema)));
    for (const char *statement : std::as_const(statements)) {
        if (!exec(QLatin1String(statement))) {
            exec(QLatin1String(kRollback));
            exec(QLatin1String(kRelease));
            return false;
        }
    }
    return exec(QLatin1String(kRelease));
}

bool CNoteTextIndex::dropEarlierForm(const std::function<bool()> &stopped)
{
    if (!m_db.isOpen())
        return false;
    if (!hasEarlierForm())
        return true;
    // Nothing reads or writes these any more (their triggers went with ensureSchema()), so a
    // stop only leaves the rest for the next start. While the store's writer holds the file the
    // slice is tried again (with a way to stop; else it is left as well).
    const auto run = [this, &stopped](const QString &sql, int *rows) {
        for (;;) {
            if (stopped && stopped())
                return false;
            CStoreQuery query(m_db);
            if (query.exec(sql)) {
                if (rows)
                    *rows = query.numRowsAffected();
                return true;
            }
            const QString code = query.lastError().nativeErrorCode();
            if (!stopped || (code != QLatin1String("5") && code != QLatin1String("6"))) {
                qCWarning(lcStore) << "text index: dropping the earlier index failed:" << query.lastError().text();
                return false;
            }
        }
    };
    for (const auto &earlier : kEarlierRows) {
        if (!hasTable(earlier.table))
            continue;
        const QString slice = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 WHERE %2 LIMIT %3)")
                                  .arg(QLatin1String(earlier.table), QLatin1String(earlier.rows))
                                  .arg(kDropSlice);
        for (int rows = 1; rows > 0;) {
            if (!run(slice, &rows))
                return false;
        }
    }
    for (const char *statement : kEarlierTables) {
        if (!run(QLatin1String(statement), nullptr))
            return false;
    }
    return true;
}

int CNoteTextIndex::staleCount()
{
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM note_words_stale")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool CNoteTextIndex::catchUp(const Progress &progress)
{
    return catchUpNotes(Awaited::Index, progress);
}

int CNoteTextIndex::waitingCount(Awaited awaited)
{
    if (!m_db.isOpen())
        return -1;
    CStoreQuery waiting(m_db);
    waiting.setForwardOnly(true);
    if (!waiting.prepare(QStringLiteral("SELECT count(*) FROM note_words_stale s LEFT JOIN notes n ON n.id = s.id ")
                         + (awaited == Awaited::Leave ? QLatin1String(kNotAwaited) : QLatin1String("WHERE ?"))))
        return -1;
    waiting.addBindValue(awaited == Awaited::Leave ? int(StateServerNew) : 1);
    if (!waiting.exec() || !waiting.next())
        return -1;
    return waiting.value(0).toInt();
}

bool CNoteTextIndex::catchUpWaiting(Limit limit, int notes)
{
    const int count = waitingCount(Awaited::Leave);
    if (count < 0)
        return false;
    if (count == 0 || (limit == Limit::AtLeast ? count < notes : count > notes))
        return true;
    return catchUpNotes(Awaited::Leave, Progress());
}

bool CNoteTextIndex::catchUpNotes(Awaited awaited, const Progress &progress)
{
    if (!m_db.isOpen())
        return false;
    // The cheap question first: nearly always nothing is waiting.
    {
        CStoreQuery any(m_db);
        any.setForwardOnly(true);
        if (!any.exec(QStringLiteral("SELECT 1 FROM note_words_stale LIMIT 1")))
            return false;
        if (!any.next())
            return true;
    }
    const int total = progress ? staleCount() : 0;
    int done = 0;
    if (progress)
        progress(0, total);
    for (;;) {
        const int before = done;
        if (!catchUpBatch(awaited, done, total, progress))
            return false;
        if (done == before)
            return true;
    }
}

// A stale note as a batch read it, and what it comes to in the index.
struct CNoteTextIndex::Computed
{
    int id = 0;
    bool gone = false;
    QString title;
    QByteArray content;
    // The index holds the note as oldTitle and oldContent say.
    bool indexed = false;
    QVariant oldTitle;
    QByteArray oldContent;
    // False when the index already holds the text: only the mark goes.
    bool changes = false;
    QString text;
    QString grams;
    QString oldText;
    QString oldGrams;

    void read(const CStoreQuery &row)
    {
        id = row.value(0).toInt();
        gone = row.value(1).toBool();
        title = row.value(2).toString();
        content = row.value(3).toByteArray();
        indexed = row.value(4).toBool();
        oldTitle = row.value(5);
        oldContent = row.value(6).toByteArray();
    }
    void compute()
    {
        if (!gone)
            text = indexText(title, content);
        if (indexed)
            oldText = indexText(oldTitle.toString(), oldContent);
        changes = gone ? indexed : (!indexed || oldText != text);
        if (!changes)
            return;
        if (!gone)
            grams = shortGrams(text);
        if (indexed)
            oldGrams = shortGrams(oldText);
    }
    bool add(CStoreQuery &batch) const
    {
        batch.addBindValue(id);
        batch.addBindValue(gone ? 1 : 0);
        batch.addBindValue(gone ? QVariant() : QVariant(wordsText(text)));
        batch.addBindValue(gone ? QVariant() : QVariant(grams));
        batch.addBindValue(indexed ? QVariant(wordsText(oldText)) : QVariant());
        batch.addBindValue(indexed ? QVariant(oldGrams) : QVariant());
        return batch.exec();
    }
};

bool CNoteTextIndex::inTransaction() const
{
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return true;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    return connection && sqlite3_get_autocommit(connection) == 0;
}

bool CNoteTextIndex::catchUpBatch(Awaited awaited, int &done, int total, const Progress &progress)
{
    // On its own the batch takes the write lock first: a read that turns into a write fails at
    // once when another connection (the indexer's thread) committed meanwhile, where a lock
    // taken first waits for it.
    const bool own = !inTransaction();
    if (!exec(QLatin1String(own ? kBegin : kSavepoint)))
        return false;
    // The batch's texts go to a scratch table first and into the indexes by one statement each:
    // FTS5 writes its pending entries out at every statement of a transaction, so a statement
    // per note made a small index segment per note (and merging them cost more than the text).
    bool ok = exec(QLatin1String(kBatchTable)) && exec(QLatin1String(kBatchClear));
    QList<int> ids;
    bool anyChange = false;
    {
        CStoreQuery rows(m_db);
        rows.setForwardOnly(true);
        ok = ok
             && rows.prepare(QString::fromLatin1(kStaleRows)
                                 .arg(awaited == Awaited::Leave ? QLatin1String(kNotAwaited) : QLatin1String(),
                                      QString::number(kBatch)));
        if (ok && awaited == Awaited::Leave)
            rows.addBindValue(int(StateServerNew));
        ok = ok && rows.exec();
        CStoreQuery add(m_db);
        ok = ok && add.prepare(QLatin1String(kBatchAdd));
        while (ok && rows.next()) {
            Computed note;
            note.read(rows);
            ids.append(note.id);
            if (progress && ids.size() % kProgressStep == 0)
                progress(done + int(ids.size()), std::max(total, done + int(ids.size())));
            note.compute();
            if (!note.changes)
                continue;
            anyChange = true;
            ok = note.add(add);
        }
        if (!ok)
            qCWarning(lcStore) << "text index: catching up failed:" << rows.lastError().text()
                               << add.lastError().text();
    }
    if (ok && anyChange) {
        for (const char *statement : kBatchApply) {
            if (!(ok = exec(QLatin1String(statement))))
                break;
        }
    }
    ok = ok && exec(QLatin1String(kBatchClear));
    if (ok && !ids.isEmpty()) {
        QStringList list;
        list.reserve(ids.size());
        for (int id : std::as_const(ids))
            list.append(QString::number(id));
        ok = exec(QStringLiteral("DELETE FROM note_words_stale WHERE id IN (%1)").arg(list.join(QLatin1Char(','))));
    }
    if (!ok) {
        if (own) {
            exec(QStringLiteral("ROLLBACK"));
        } else {
            exec(QLatin1String(kRollback));
            exec(QLatin1String(kRelease));
        }
        return false;
    }
    if (!exec(own ? QStringLiteral("COMMIT") : QLatin1String(kRelease))) {
        if (own)
            exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    done += int(ids.size());
    if (progress && !ids.isEmpty())
        progress(done, std::max(total, done));
    return true;
}

CNoteTextIndex::Outcome CNoteTextIndex::catchUpDetached(Awaited awaited, const std::function<bool()> &stopped,
                                                        const Progress &progress)
{
    if (!m_db.isOpen())
        return Outcome::Failed;
    int done = 0;
    bool reported = false;
    for (;;) {
        if (stopped())
            return Outcome::Stopped;
        QList<Computed> batch;
        if (!readBatch(awaited, stopped, batch))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
        if (batch.isEmpty())
            return Outcome::Done;
        if (progress && !reported) {
            progress(done, done + std::max(int(batch.size()), waitingCount(awaited)));
            reported = true;
        }
        int written = 0;
        if (!writeBatch(batch, stopped, written))
            return stopped() ? Outcome::Stopped : Outcome::Failed;
        done += written;
        if (progress)
            progress(done, done + std::max(0, waitingCount(awaited)));
    }
}

bool CNoteTextIndex::readBatch(Awaited awaited, const std::function<bool()> &stopped, QList<Computed> &batch)
{
    // One statement, so one snapshot; no write lock is taken.
    CStoreQuery rows(m_db);
    rows.setForwardOnly(true);
    if (!rows.prepare(QString::fromLatin1(kStaleRows)
                          .arg(awaited == Awaited::Leave ? QLatin1String(kNotAwaited) : QLatin1String(),
                               QString::number(kDetachedBatch))))
        return false;
    if (awaited == Awaited::Leave)
        rows.addBindValue(int(StateServerNew));
    if (!rows.exec()) {
        qCWarning(lcStore) << "text index: reading stale notes failed:" << rows.lastError().text();
        return false;
    }
    qsizetype bytes = 0;
    while (rows.next()) {
        if (batch.size() % kStopCheck == 0 && stopped())
            return false;
        Computed note;
        note.read(rows);
        note.compute();
        bytes += note.content.size() + note.oldContent.size() + note.title.size() * 2;
        batch.append(std::move(note));
        if (bytes >= kBatchBytes)
            break;
    }
    if (rows.lastError().isValid()) {
        qCWarning(lcStore) << "text index: reading stale notes failed:" << rows.lastError().text();
        return false;
    }
    return true;
}

bool CNoteTextIndex::writeBatch(const QList<Computed> &batch, const std::function<bool()> &stopped, int &written)
{
    // The store's writer waits for this transaction: it holds nothing but the batch's writes.
    // A writer holding the file keeps it from starting; it tries again until told to stop.
    for (;;) {
        CStoreQuery begin(m_db);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            break;
        const QString code = begin.lastError().nativeErrorCode();
        if ((code != QLatin1String("5") && code != QLatin1String("6")) || stopped()) {
            if (!stopped())
                qCWarning(lcStore) << "text index: cannot begin:" << begin.lastError().text();
            return false;
        }
    }
    bool ok = exec(QLatin1String(kBatchTable)) && exec(QLatin1String(kBatchClear));
    CStoreQuery check(m_db);
    check.setForwardOnly(true);
    ok = ok
         && check.prepare(
             QStringLiteral("SELECT s.id IS NOT NULL, n.id IS NULL, n.title, n.content, s.indexed, "
                            "s.title, s.content FROM (SELECT ? AS id) k "
                            "LEFT JOIN note_words_stale s ON s.id = k.id LEFT JOIN notes n ON n.id = k.id"));
    CStoreQuery add(m_db);
    ok = ok && add.prepare(QLatin1String(kBatchAdd));
    QStringList taken;
    bool anyChange = false;
    for (const Computed &note : batch) {
        if (!ok)
            break;
        check.addBindValue(note.id);
        if (!(ok = check.exec() && check.next()))
            break;
        // Written, changed or indexed by someone else since it was read: the next batch sees it again.
        const bool same =
            check.value(0).toBool() && check.value(1).toBool() == note.gone
            && (note.gone || (check.value(2).toString() == note.title && check.value(3).toByteArray() == note.content))
            && check.value(4).toBool() == note.indexed
            && (!note.indexed || (check.value(5) == note.oldTitle && check.value(6).toByteArray() == note.oldContent));
        check.finish();
        if (!same)
            continue;
        taken.append(QString::number(note.id));
        if (!note.changes)
            continue;
        anyChange = true;
        ok = note.add(add);
    }
    if (ok && anyChange) {
        for (const char *statement : kBatchApply) {
            if (!(ok = exec(QLatin1String(statement))))
                break;
        }
    }
    ok = ok && exec(QLatin1String(kBatchClear));
    if (ok && !taken.isEmpty())
        ok = exec(QStringLiteral("DELETE FROM note_words_stale WHERE id IN (%1)").arg(taken.join(QLatin1Char(','))));
    if (!ok || !exec(QStringLiteral("COMMIT"))) {
        qCWarning(lcStore) << "text index: a batch failed:" << check.lastError().text() << add.lastError().text();
        CStoreQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    written = int(taken.size());
    return true;
}

bool CNoteTextIndex::search(int userId, const QString &text, QList<int> &out)
{
    const QString folded = fold(text);
    // The index, the stale marks and the notes read to check a phrase, from one snapshot: a
    // write between them could leave a note out or count it twice.
    if (!exec(QLatin1String(kSearchSnapshot)))
        return false;
    QList<int> hits;
    QList<int> stale;
    QList<int> matches;
    bool ok = indexHits(userId, folded, hits) && staleMatches(userId, folded, stale, matches);
    // What the index says of a stale note is out of date (or of a note now gone): its own text answers.
    QList<int> fresh;
    fresh.reserve(hits.size());
    std::set_difference(hits.cbegin(), hits.cend(), stale.cbegin(), stale.cend(), std::back_inserter(fresh));
    if (ok && !exactByIndex(folded))
        ok = keepHolding(folded, fresh);
    exec(QLatin1String(kSearchRelease));
    if (!ok)
        return false;
    const qsizetype from = out.size();
    out.resize(from + fresh.size() + matches.size());
    std::merge(fresh.cbegin(), fresh.cend(), matches.cbegin(), matches.cend(), out.begin() + from);
    return true;
}

bool CNoteTextIndex::keepHolding(const QString &folded, QList<int> &ids)
{
    // The index knows each trigram is somewhere in the note, not that they follow on: the text
    // itself says whether the phrase is there.
    QList<int> kept;
    kept.reserve(ids.size());
    std::vector<Candidate> candidates;
    for (qsizetype from = 0; from < ids.size(); from += kCheckChunk) {
        QStringList chunk;
        for (qsizetype i = from; i < std::min(ids.size(), from + kCheckChunk); ++i)
            chunk.append(QString::number(ids.at(i)));
        CListingRows rows(m_db, QStringLiteral("SELECT id, title, content FROM notes WHERE id IN (%1) ORDER BY id")
                                    .arg(chunk.join(QLatin1Char(','))));
        if (!rows.isValid())
            return false;
        qsizetype bytes = 0;
        const auto check = [&] {
            keepMatches(folded, candidates, kept);
            bytes = 0;
        };
        while (rows.next()) {
            candidates.push_back({rows.intAt(0), rows.textAt(1), rows.bytesAt(2), false});
            // Notes with large pictures are checked a few at a time.
            bytes += candidates.back().content.size();
            if (bytes >= kCheckBytes)
                check();
        }
        if (!rows.isDone())
            return false;
        check();
    }
    ids = std::move(kept);
    return true;
}

bool CNoteTextIndex::staleMatches(int userId, const QString &folded, QList<int> &stale, QList<int> &matches)
{
    CListingRows rows(m_db, QStringLiteral("SELECT s.id, n.user_id = ?, n.title, n.content FROM note_words_stale s "
                                           "LEFT JOIN notes n ON n.id = s.id ORDER BY s.id"));
    if (!rows.isValid())
        return false;
    rows.bind(1, userId);
    std::vector<Candidate> candidates;
    qsizetype bytes = 0;
    const auto check = [&] {
        keepMatches(folded, candidates, matches);
        bytes = 0;
    };
    while (rows.next()) {
        const int id = rows.intAt(0);
        stale.append(id);
        // The same rules as the index: the folded query within the folded text.
        if (rows.intAt(1)) {
            candidates.push_back({id, rows.textAt(2), rows.bytesAt(3), false});
            bytes += candidates.back().content.size();
        }
        if (candidates.size() >= size_t(kCheckChunk) || bytes >= kCheckBytes)
            check();
    }
    check();
    return rows.isDone();
}

void CNoteTextIndex::keepMatches(const QString &folded, std::vector<Candidate> &candidates, QList<int> &matches)
{
    matchTexts(folded, candidates);
    for (const Candidate &candidate : candidates) {
        if (candidate.matches)
            matches.append(candidate.id);
    }
    candidates.clear();
}

void CNoteTextIndex::matchTexts(const QString &folded, std::vector<Candidate> &candidates)
{
    // Computing the texts is the whole cost of a common word's search: a few threads share it.
    const int workers = candidates.size() < kParallelFrom ? 1 : std::clamp(QThread::idealThreadCount(), 1, kWorkers);
    std::atomic<size_t> next{0};
    const auto work = [&folded, &candidates, &next] {
        for (size_t i = next++; i < candidates.size(); i = next++) {
            Candidate &candidate = candidates[i];
            candidate.matches = indexText(candidate.title, candidate.content).contains(folded);
        }
    };
    // Only threads free now: a busy pool is not waited for, this thread does the rest.
    QSemaphore finished;
    int started = 0;
    for (int i = 1; i < workers; ++i) {
        if (QThreadPool::globalInstance()->tryStart([&work, &finished] {
                work();
                finished.release();
            }))
            ++started;
    }
    work();
    finished.acquire(started);
}

namespace {

bool isBlank(uint c)
{
    return c == kMark.unicode() || QChar::isSpace(c);
}

QString quoted(QString token)
{
    token.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + token + QLatin1Char('"');
}

// The pair index's token for one character or a pair (see shortGrams).
QString pairToken(uint first, const uint *second)
{
    const auto plain = [](uint c) {
        return c == kMark.unicode() ? QString(QLatin1Char(' ')) : QStringView(QChar::fromUcs4(c)).toString();
    };
    return second ? plain(first) + kMark + plain(*second) : kMark + plain(first) + kMark;
}

// Distinct quoted terms joined by AND.
QString allOf(const QStringList &terms)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &term : terms) {
        if (!seen.contains(term)) {
            seen.insert(term);
            distinct.append(quoted(term));
        }
    }
    return distinct.join(QLatin1String(" AND "));
}

} // namespace

QString CNoteTextIndex::wordsText(const QString &text)
{
    // Each run of blanks becomes two marks: the trigrams across a gap are then those of the
    // characters beside it, not of every pair of words that meet (a third of the index, and
    // more in texts full of numbers). A blank in a query stands for the same.
    QString words;
    words.reserve(text.size());
    bool gap = false;
    for (const QChar c : text) {
        if (isBlank(c.unicode())) {
            if (!gap)
                words += QString(2, kMark);
            gap = true;
        } else {
            words += c;
            gap = false;
        }
    }
    return words;
}

bool CNoteTextIndex::exactByIndex(const QString &folded)
{
    // One or two characters are one token of the pair index; three without a blank one trigram.
    const QList<uint> chars = folded.toUcs4();
    if (chars.size() < kTrigram)
        return true;
    return chars.size() == kTrigram && std::none_of(chars.cbegin(), chars.cend(), isBlank);
}

bool CNoteTextIndex::indexHits(int userId, const QString &folded, QList<int> &out)
{
    const QList<uint> chars = folded.toUcs4();
    const QList<uint> words = wordsText(folded).toUcs4();
    QStringList terms;
    bool pairs = chars.size() < kTrigram;
    if (!pairs) {
        // Each distinct trigram of the query as the index holds it, quoted (nothing in the text
        // is query syntax); the index holds no positions, so keepHolding() checks they follow on.
        for (qsizetype i = 0; i + kTrigram <= words.size(); ++i)
            terms.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(words.constData() + i), kTrigram));
        // Blanks alone have no trigram: every pair of the query instead.
        pairs = terms.isEmpty();
    }
    if (pairs) {
        if (chars.size() == 1)
            terms.append(pairToken(chars.at(0), nullptr));
        for (qsizetype i = 0; i + 1 < chars.size(); ++i)
            terms.append(pairToken(chars.at(i), &chars.at(i + 1)));
    }
    const QString sql = pairs ? QStringLiteral("SELECT s.rowid FROM note_word_pairs s CROSS JOIN note_text_owner o "
                                               "ON o.id = s.rowid WHERE note_word_pairs MATCH ? AND o.user_id = ? "
                                               "ORDER BY s.rowid")
                              : QStringLiteral("SELECT f.rowid FROM note_words f CROSS JOIN note_text_owner o "
                                               "ON o.id = f.rowid WHERE note_words MATCH ? AND o.user_id = ? "
                                               "ORDER BY f.rowid");
    // Stepped through SQLite itself: a common word matches every note, and a QVariant per row
    // cost a third of the query.
    CListingRows rows(m_db, sql);
    if (!rows.isValid())
        return false;
    rows.bind(1, allOf(terms));
    rows.bind(2, userId);
    while (rows.next())
        out.append(rows.intAt(0));
    return rows.isDone();
}

QString CNoteTextIndex::shortGrams(const QString &text)
{
    // Each distinct pair "ab" of neighbours is written once as mark a mark b mark: its trigrams
    // are each character between marks and the pair around one mark, the tokens a query of one
    // or two characters looks for. Pairs that follow on from each other share a chain
    // (mark a mark b mark c mark); chains are parted by a second mark, so the trigrams across a
    // seam hold two marks, which no query has. A mark in the text itself counts as a blank.
    QList<uint> chars = text.toUcs4();
    for (uint &c : chars) {
        if (c == kMark.unicode())
            c = ' ';
    }
    QString grams;
    const auto put = [&grams](uint c) {
        grams += QChar::fromUcs4(c);
        grams += kMark;
    };
    if (chars.size() == 1) {
        grams += kMark;
        put(chars.first());
        return grams;
    }
    // The distinct pairs as edges from their first character, in the order the text has them.
    QSet<quint64> seen;
    QHash<uint, QList<uint>> next;
    QList<uint> starts;
    for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
        const uint a = chars.at(i);
        const uint b = chars.at(i + 1);
        if (seen.contains(quint64(a) << 32 | b))
            continue;
        seen.insert(quint64(a) << 32 | b);
        next[a].append(b);
        starts.append(a);
    }
    grams.reserve(int(seen.size()) * 3 + 2);
    // Walks take each edge once, going on from where the last pair ended while it can.
    for (uint c : std::as_const(starts)) {
        auto edges = next.find(c);
        if (edges == next.end() || edges->isEmpty())
            continue;
        grams += kMark;
        grams += kMark;
        put(c);
        while (edges != next.end() && !edges->isEmpty()) {
            c = edges->takeLast();
            put(c);
            edges = next.find(c);
        }
    }
    return grams;
}

QString CNoteTextIndex::fold(const QString &text)
{
    // Most text is ASCII, where folding is lowering A-Z; the Unicode tables cost more than
    // turning the note's HTML into text.
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    if (std::any_of(begin, end, [](QChar c) { return c.unicode() >= 0x80; }))
        return text.toCaseFolded();
    const auto upper = [](QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; };
    const QChar *first = std::find_if(begin, end, upper);
    if (first == end)
        return text;
    QString folded = text;
    for (QChar *c = folded.data() + (first - begin), *last = folded.data() + folded.size(); c != last; ++c) {
        if (upper(*c))
            *c = QChar(c->unicode() + ('a' - 'A'));
    }
    return folded;
}

QString CNoteTextIndex::indexText(const QString &title, const QByteArray &content)
{
    // A line break between them: a search never matches across title and content.
    return fold(title + QLatin1Char('\n') + CHtmlPlainText::fromContent(content));
}

CNoteTextIndex::WriteScope::WriteScope(const QSqlDatabase &db, Indexing indexing)
    : m_db(db)
    , m_indexing(indexing)
{
    // Within a transaction the write is atomic with it: no savepoint.
    if (m_indexing == Indexing::BeforeCommit)
        return;
    m_open = m_db.isOpen() && CStoreQuery(m_db).exec(QLatin1String(kSavepoint));
}

CNoteTextIndex::WriteScope::~WriteScope()
{
    if (!m_open)
        return;
    CStoreQuery(m_db).exec(QLatin1String(kRollback));
    CStoreQuery(m_db).exec(QLatin1String(kRelease));
}

bool CNoteTextIndex::WriteScope::written()
{
    if (!m_open)
        return true;
    // A failure leaves the note marked stale: the next search indexes it. A disk error rolls
    // the whole transaction back, the note's write too: then the savepoint is gone and the
    // release fails.
    if (m_indexing == Indexing::Now)
        CNoteTextIndex(m_db).catchUp();
    if (!CStoreQuery(m_db).exec(QLatin1String(kRelease)))
        return false;
    m_open = false;
    return true;
}
