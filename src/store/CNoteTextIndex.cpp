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

#include <algorithm>
#include <iterator>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// The plain text lives once, in note_text; the FTS table only indexes it (external content).
// The text is folded by the program (all of Unicode, not SQLite's idea of case), so the
// tokenizer compares exactly.
const char *const kSchema[] = {
    "CREATE TABLE note_text(id INTEGER PRIMARY KEY, text TEXT NOT NULL)",
    "CREATE TABLE note_text_stale(id INTEGER PRIMARY KEY)",
    // Whose each note is, in rows small enough that a search filters 100k matches by account
    // from a few cached pages (the notes rows hold the content).
    "CREATE TABLE note_text_owner(id INTEGER PRIMARY KEY, user_id INTEGER)",
    "CREATE VIRTUAL TABLE note_text_fts USING fts5(text, content='note_text', content_rowid='id', "
    "tokenize='trigram case_sensitive 1')",
    // Queries of one or two characters have no trigram: this second index holds each distinct
    // character and pair of neighbours of the text once, as trigrams with marks between the
    // characters (see shortGrams), row ids only. Contentless, so the text is not stored twice;
    // catchUp() removes the old entry with the text note_text still holds.
    "CREATE VIRTUAL TABLE note_text_pairs USING fts5(grams, content='', tokenize='trigram case_sensitive 1', "
    "detail=none)",
    "CREATE TRIGGER note_text_ai AFTER INSERT ON note_text BEGIN "
    "INSERT INTO note_text_fts(rowid, text) VALUES (new.id, new.text); END",
    "CREATE TRIGGER note_text_ad AFTER DELETE ON note_text BEGIN "
    "INSERT INTO note_text_fts(note_text_fts, rowid, text) VALUES ('delete', old.id, old.text); END",
    "CREATE TRIGGER note_text_au AFTER UPDATE OF text ON note_text BEGIN "
    "INSERT INTO note_text_fts(note_text_fts, rowid, text) VALUES ('delete', old.id, old.text); "
    "INSERT INTO note_text_fts(rowid, text) VALUES (new.id, new.text); END",
    // Plain SQL, so that any program writing the file (an older version of this one included)
    // leaves the index correct or marked for catching up.
    "CREATE TRIGGER notes_text_ai AFTER INSERT ON notes BEGIN "
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); "
    "INSERT OR REPLACE INTO note_text_owner(id, user_id) VALUES (new.id, new.user_id); END",
    "CREATE TRIGGER notes_text_au_owner AFTER UPDATE OF user_id ON notes BEGIN "
    "UPDATE note_text_owner SET user_id = new.user_id WHERE id = new.id; END",
    "CREATE TRIGGER notes_text_au AFTER UPDATE OF title, content ON notes BEGIN "
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); END",
    // A deleted note leaves the results at once (searches join notes); its entries go at the
    // next catch-up, which knows the text to remove.
    "CREATE TRIGGER notes_text_ad AFTER DELETE ON notes BEGIN "
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (old.id); "
    "DELETE FROM note_text_owner WHERE id = old.id; END",
    // Every note of an existing file waits for its first indexing.
    "INSERT OR IGNORE INTO note_text_stale(id) SELECT id FROM notes",
    "INSERT OR REPLACE INTO note_text_owner(id, user_id) SELECT id, user_id FROM notes",
};

// An index of an earlier form (its short-query index held every position of the text) is
// dropped and built again: its entries cannot be removed by the grams of today.
const char *const kEarlierForm[] = {
    "DROP TRIGGER IF EXISTS notes_text_ai", "DROP TRIGGER IF EXISTS notes_text_au_owner",
    "DROP TRIGGER IF EXISTS notes_text_au", "DROP TRIGGER IF EXISTS notes_text_ad",
    "DROP TABLE IF EXISTS note_text_short", "DROP TABLE IF EXISTS note_text_fts",
    "DROP TABLE IF EXISTS note_text",       "DROP TABLE IF EXISTS note_text_stale",
    "DROP TABLE IF EXISTS note_text_owner",
};

const QChar kMark(0x0001);

const char kSavepoint[] = "SAVEPOINT note_text";
const char kRelease[] = "RELEASE note_text";
const char kRollback[] = "ROLLBACK TO note_text";

// A batch's computed texts, per connection (temp): the old entries of the contentless index
// go by their old grams, gone notes leave note_text, the others are written.
const char kBatchTable[] = "CREATE TEMP TABLE IF NOT EXISTS note_text_batch(id INTEGER PRIMARY KEY, gone INTEGER, "
                           "text TEXT, grams TEXT, old_grams TEXT)";
const char kBatchClear[] = "DELETE FROM temp.note_text_batch";
const char *const kBatchApply[] = {
    "INSERT INTO note_text_pairs(note_text_pairs, rowid, grams) "
    "SELECT 'delete', id, old_grams FROM temp.note_text_batch WHERE old_grams IS NOT NULL ORDER BY id",
    "DELETE FROM note_text WHERE id IN (SELECT id FROM temp.note_text_batch WHERE gone)",
    "INSERT INTO note_text(id, text) SELECT id, text FROM temp.note_text_batch WHERE NOT gone ORDER BY id "
    "ON CONFLICT(id) DO UPDATE SET text = excluded.text",
    "INSERT INTO note_text_pairs(rowid, grams) SELECT id, grams FROM temp.note_text_batch WHERE NOT gone ORDER BY id",
};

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
    return hasTable("note_text_pairs");
}

bool CNoteTextIndex::ensureSchema()
{
    if (!m_db.isOpen())
        return false;
    if (exists())
        return true;
    const bool earlierForm = hasTable("note_text_fts");
    if (!exec(QLatin1String(kSavepoint)))
        return false;
    QList<const char *> statements;
    if (earlierForm)
        statements.append(QList<const char *>(std::begin(kEarlierForm), std::end(kEarlierForm)));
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

int CNoteTextIndex::staleCount()
{
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM note_text_stale")) || !query.next())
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
    if (!waiting.prepare(QStringLiteral("SELECT count(*) FROM note_text_stale s LEFT JOIN notes n ON n.id = s.id ")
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
        if (!any.exec(QStringLiteral("SELECT 1 FROM note_text_stale LIMIT 1")))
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

bool CNoteTextIndex::catchUpBatch(Awaited awaited, int &done, int total, const Progress &progress)
{
    if (!exec(QLatin1String(kSavepoint)))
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
             && rows.prepare(QStringLiteral("SELECT s.id, n.id IS NULL, n.title, n.content, t.text "
                                            "FROM note_text_stale s LEFT JOIN notes n ON n.id = s.id "
                                            "LEFT JOIN note_text t ON t.id = s.id %1 ORDER BY s.id LIMIT %2")
                                 .arg(awaited == Awaited::Leave ? QLatin1String(kNotAwaited) : QLatin1String(),
                                      QString::number(kBatch)));
        if (ok && awaited == Awaited::Leave)
            rows.addBindValue(int(StateServerNew));
        ok = ok && rows.exec();
        CStoreQuery add(m_db);
        ok = ok
             && add.prepare(QStringLiteral(
                 "INSERT INTO temp.note_text_batch(id, gone, text, grams, old_grams) VALUES (?, ?, ?, ?, ?)"));
        while (ok && rows.next()) {
            const int id = rows.value(0).toInt();
            ids.append(id);
            if (progress && ids.size() % kProgressStep == 0)
                progress(done + int(ids.size()), std::max(total, done + int(ids.size())));
            const bool gone = rows.value(1).toBool();
            const QVariant old = rows.value(4);
            const QString text = gone ? QString() : indexText(rows.value(2).toString(), rows.value(3).toByteArray());
            if (!old.isNull() && !gone && old.toString() == text)
                continue;
            if (old.isNull() && gone)
                continue; // never indexed, nothing to remove
            anyChange = true;
            add.addBindValue(id);
            add.addBindValue(gone ? 1 : 0);
            add.addBindValue(gone ? QVariant() : QVariant(text));
            add.addBindValue(gone ? QVariant() : QVariant(shortGrams(text)));
            // The contentless index forgets an entry only when told the text it was made of.
            add.addBindValue(old.isNull() ? QVariant() : QVariant(shortGrams(old.toString())));
            ok = add.exec();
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
        ok = exec(QStringLiteral("DELETE FROM note_text_stale WHERE id IN (%1)").arg(list.join(QLatin1Char(','))));
    }
    if (!ok) {
        exec(QLatin1String(kRollback));
        exec(QLatin1String(kRelease));
        return false;
    }
    if (!exec(QLatin1String(kRelease)))
        return false;
    done += int(ids.size());
    if (progress && !ids.isEmpty())
        progress(done, std::max(total, done));
    return true;
}

// A stale note as a detached batch read it, and what it comes to in the index.
struct CNoteTextIndex::Computed
{
    int id = 0;
    bool gone = false;
    QString title;
    QByteArray content;
    QVariant old;
    // False when the index already holds the text: only the mark goes.
    bool changes = false;
    QString text;
    QString grams;
    QString oldGrams;
};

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
    if (!rows.prepare(QStringLiteral("SELECT s.id, n.id IS NULL, n.title, n.content, t.text "
                                     "FROM note_text_stale s LEFT JOIN notes n ON n.id = s.id "
                                     "LEFT JOIN note_text t ON t.id = s.id %1 ORDER BY s.id LIMIT %2")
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
        note.id = rows.value(0).toInt();
        note.gone = rows.value(1).toBool();
        note.title = rows.value(2).toString();
        note.content = rows.value(3).toByteArray();
        note.old = rows.value(4);
        if (!note.gone)
            note.text = indexText(note.title, note.content);
        note.changes = note.gone ? !note.old.isNull() : (note.old.isNull() || note.old.toString() != note.text);
        if (note.changes) {
            if (!note.gone)
                note.grams = shortGrams(note.text);
            if (!note.old.isNull())
                note.oldGrams = shortGrams(note.old.toString());
        }
        bytes += note.content.size() + note.title.size() * 2;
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
         && check.prepare(QStringLiteral("SELECT s.id IS NOT NULL, n.id IS NULL, n.title, n.content, t.text "
                                         "FROM (SELECT ? AS id) k LEFT JOIN note_text_stale s ON s.id = k.id "
                                         "LEFT JOIN notes n ON n.id = k.id LEFT JOIN note_text t ON t.id = k.id"));
    CStoreQuery add(m_db);
    ok = ok
         && add.prepare(QStringLiteral(
             "INSERT INTO temp.note_text_batch(id, gone, text, grams, old_grams) VALUES (?, ?, ?, ?, ?)"));
    QStringList taken;
    bool anyChange = false;
    for (const Computed &note : batch) {
        if (!ok)
            break;
        check.addBindValue(note.id);
        if (!(ok = check.exec() && check.next()))
            break;
        // Written, changed or indexed by someone else since it was read: the next batch sees it again.
        const QVariant old = check.value(4);
        const bool same =
            check.value(0).toBool() && check.value(1).toBool() == note.gone
            && (note.gone || (check.value(2).toString() == note.title && check.value(3).toByteArray() == note.content))
            && old.isNull() == note.old.isNull() && (old.isNull() || old.toString() == note.old.toString());
        check.finish();
        if (!same)
            continue;
        taken.append(QString::number(note.id));
        if (!note.changes)
            continue;
        anyChange = true;
        add.addBindValue(note.id);
        add.addBindValue(note.gone ? 1 : 0);
        add.addBindValue(note.gone ? QVariant() : QVariant(note.text));
        add.addBindValue(note.gone ? QVariant() : QVariant(note.grams));
        add.addBindValue(note.old.isNull() ? QVariant() : QVariant(note.oldGrams));
        ok = add.exec();
    }
    if (ok && anyChange) {
        for (const char *statement : kBatchApply) {
            if (!(ok = exec(QLatin1String(statement))))
                break;
        }
    }
    ok = ok && exec(QLatin1String(kBatchClear));
    if (ok && !taken.isEmpty())
        ok = exec(QStringLiteral("DELETE FROM note_text_stale WHERE id IN (%1)").arg(taken.join(QLatin1Char(','))));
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
    // The index and the stale marks from one snapshot: a write between them could leave a note
    // out or count it twice.
    if (!exec(QLatin1String(kSearchSnapshot)))
        return false;
    QList<int> hits;
    QList<int> stale;
    QList<int> matches;
    const bool ok = indexHits(userId, folded, hits) && staleMatches(userId, folded, stale, matches);
    exec(QLatin1String(kSearchRelease));
    if (!ok)
        return false;
    // What the index says of a stale note is out of date (or of a note now gone): its own text answers.
    QList<int> fresh;
    fresh.reserve(hits.size());
    std::set_difference(hits.cbegin(), hits.cend(), stale.cbegin(), stale.cend(), std::back_inserter(fresh));
    const qsizetype from = out.size();
    out.resize(from + fresh.size() + matches.size());
    std::merge(fresh.cbegin(), fresh.cend(), matches.cbegin(), matches.cend(), out.begin() + from);
    return true;
}

bool CNoteTextIndex::staleMatches(int userId, const QString &folded, QList<int> &stale, QList<int> &matches)
{
    CStoreQuery rows(m_db);
    rows.setForwardOnly(true);
    if (!rows.prepare(QStringLiteral("SELECT s.id, n.user_id = ?, n.title, n.content FROM note_text_stale s "
                                     "LEFT JOIN notes n ON n.id = s.id ORDER BY s.id")))
        return false;
    rows.addBindValue(userId);
    if (!rows.exec())
        return false;
    while (rows.next()) {
        const int id = rows.value(0).toInt();
        stale.append(id);
        // The same rules as the index: the folded query within the folded text.
        if (rows.value(1).toBool() && indexText(rows.value(2).toString(), rows.value(3).toByteArray()).contains(folded))
            matches.append(id);
    }
    return !rows.lastError().isValid();
}

bool CNoteTextIndex::indexHits(int userId, const QString &folded, QList<int> &out)
{
    QString sql;
    QString match;
    const QList<uint> chars = folded.toUcs4();
    if (chars.size() >= kTrigram) {
        // One quoted phrase: trigrams in a row, so exactly the substring; nothing in the text is
        // query syntax.
        QString phrase = folded;
        phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
        sql = QStringLiteral("SELECT f.rowid FROM note_text_fts f CROSS JOIN note_text_owner o "
                             "ON o.id = f.rowid WHERE note_text_fts MATCH ? AND o.user_id = ? "
                             "ORDER BY f.rowid");
        match = QLatin1Char('"') + phrase + QLatin1Char('"');
    } else {
        // One or two characters: a single token of the second index (see shortGrams).
        const auto plain = [](uint c) {
            return c == kMark.unicode() ? QString(QLatin1Char(' ')) : QStringView(QChar::fromUcs4(c)).toString();
        };
        QString token = chars.size() == 1 ? kMark + plain(chars.at(0)) + kMark
                                          : plain(chars.at(0)) + kMark + plain(chars.at(1));
        token.replace(QLatin1Char('"'), QLatin1String("\"\""));
        sql = QStringLiteral("SELECT s.rowid FROM note_text_pairs s CROSS JOIN note_text_owner o "
                             "ON o.id = s.rowid WHERE note_text_pairs MATCH ? AND o.user_id = ? "
                             "ORDER BY s.rowid");
        match = QLatin1Char('"') + token + QLatin1Char('"');
    }
    // Stepped through SQLite itself: a common word matches every note, and a QVariant per row
    // cost a third of the query.
    CListingRows rows(m_db, sql);
    if (!rows.isValid())
        return false;
    rows.bind(1, match);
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
