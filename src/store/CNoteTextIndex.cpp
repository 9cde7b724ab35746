#include "CNoteTextIndex.h"

#include "CHtmlPlainText.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// The plain text lives once, in note_text; the FTS table only indexes it (external content).
// The text is folded by the program (all of Unicode, not SQLite's idea of case), so the
// tokenizer compares exactly.
const char *const kSchema[] = {
    "CREATE TABLE note_text(id INTEGER PRIMARY KEY, text TEXT NOT NULL)",
    "CREATE TABLE note_text_stale(id INTEGER PRIMARY KEY)",
    "CREATE VIRTUAL TABLE note_text_fts USING fts5(text, content='note_text', content_rowid='id', "
    "tokenize='trigram case_sensitive 1')",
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
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); END",
    "CREATE TRIGGER notes_text_au AFTER UPDATE OF title, content ON notes BEGIN "
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); END",
    "CREATE TRIGGER notes_text_ad AFTER DELETE ON notes BEGIN "
    "DELETE FROM note_text WHERE id = old.id; DELETE FROM note_text_stale WHERE id = old.id; END",
    // Every note of an existing file waits for its first indexing.
    "INSERT OR IGNORE INTO note_text_stale(id) SELECT id FROM notes",
};

const char kSavepoint[] = "SAVEPOINT note_text";
const char kRelease[] = "RELEASE note_text";
const char kRollback[] = "ROLLBACK TO note_text";

constexpr int kBatch = 1000;

} // namespace

bool CNoteTextIndex::exec(const QString &sql)
{
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return true;
    qCWarning(lcStore) << "text index:" << sql.left(60) << "failed:" << query.lastError().text();
    return false;
}

bool CNoteTextIndex::exists()
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    return query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'note_text_fts'")) &&
           query.next();
}

bool CNoteTextIndex::ensureSchema()
{
    if (!m_db.isOpen())
        return false;
    if (exists())
        return true;
    if (!exec(QLatin1String(kSavepoint)))
        return false;
    for (const char *statement : kSchema) {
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
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM note_text_stale")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool CNoteTextIndex::catchUp(const Progress &progress)
{
    if (!m_db.isOpen())
        return false;
    // The cheap question first: nearly always nothing is waiting.
    {
        QSqlQuery any(m_db);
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
        if (!catchUpBatch(done, total, progress))
            return false;
        if (done == before)
            return true;
    }
}

bool CNoteTextIndex::catchUpBatch(int &done, int total, const Progress &progress)
{
    if (!exec(QLatin1String(kSavepoint)))
        return false;
    bool ok = true;
    QList<int> ids;
    {
        QSqlQuery rows(m_db);
        rows.setForwardOnly(true);
        ok = rows.prepare(QStringLiteral("SELECT s.id, n.title, n.content FROM note_text_stale s "
                                         "LEFT JOIN notes n ON n.id = s.id ORDER BY s.id LIMIT %1")
                              .arg(kBatch)) &&
             rows.exec();
        QSqlQuery write(m_db);
        ok = ok && write.prepare(QStringLiteral("INSERT INTO note_text(id, text) VALUES (?, ?) ON CONFLICT(id) "
                                                "DO UPDATE SET text = excluded.text WHERE text IS NOT excluded.text"));
        while (ok && rows.next()) {
            const int id = rows.value(0).toInt();
            ids.append(id);
            // A stale mark whose note has gone (written by a program without the triggers).
            if (rows.value(1).isNull() && rows.value(2).isNull()) {
                QSqlQuery drop(m_db);
                drop.prepare(QStringLiteral("DELETE FROM note_text WHERE id = ?"));
                drop.addBindValue(id);
                ok = drop.exec();
                continue;
            }
            write.addBindValue(id);
            write.addBindValue(indexText(rows.value(1).toString(), rows.value(2).toByteArray()));
            ok = write.exec();
        }
        if (!ok)
            qCWarning(lcStore) << "text index: catching up failed:" << rows.lastError().text()
                               << write.lastError().text();
    }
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

bool CNoteTextIndex::search(int userId, const QString &text, QList<Match> &out)
{
    const QString folded = fold(text);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (folded.toUcs4().size() >= kTrigram) {
        // One quoted phrase: trigrams in a row, so exactly the substring; nothing in the text is
        // query syntax.
        QString phrase = folded;
        phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
        query.prepare(QStringLiteral("SELECT n.id, n.state FROM note_text_fts f JOIN notes n ON n.id = f.rowid "
                                     "WHERE note_text_fts MATCH ? AND n.user_id = ? ORDER BY n.id"));
        query.addBindValue(QLatin1Char('"') + phrase + QLatin1Char('"'));
    } else {
        // instr, not LIKE: no wildcards to escape and no ASCII-only case rules.
        query.prepare(QStringLiteral("SELECT n.id, n.state FROM note_text t JOIN notes n ON n.id = t.id "
                                     "WHERE instr(t.text, ?) > 0 AND n.user_id = ? ORDER BY n.id"));
        query.addBindValue(folded);
    }
    query.addBindValue(userId);
    if (!query.exec()) {
        qCWarning(lcStore) << "text search failed:" << query.lastError().text();
        return false;
    }
    while (query.next())
        out.append(Match{query.value(0).toInt(), query.value(1).toInt()});
    return true;
}

QString CNoteTextIndex::fold(const QString &text)
{
    return text.toCaseFolded();
}

QString CNoteTextIndex::indexText(const QString &title, const QByteArray &content)
{
    // A line break between them: a search never matches across title and content.
    return fold(title + QLatin1Char('\n') + CHtmlPlainText::fromContent(content));
}

CNoteTextIndex::WriteScope::WriteScope(const QSqlDatabase &db)
    : m_db(db)
{
    m_open = m_db.isOpen() && QSqlQuery(m_db).exec(QLatin1String(kSavepoint));
}

CNoteTextIndex::WriteScope::~WriteScope()
{
    if (!m_open)
        return;
    QSqlQuery(m_db).exec(QLatin1String(kRollback));
    QSqlQuery(m_db).exec(QLatin1String(kRelease));
}

void CNoteTextIndex::WriteScope::written()
{
    if (!m_open)
        return;
    // A failure leaves the note marked stale: the next search indexes it.
    CNoteTextIndex(m_db).catchUp();
    QSqlQuery(m_db).exec(QLatin1String(kRelease));
    m_open = false;
}
