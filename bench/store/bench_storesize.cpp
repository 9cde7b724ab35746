// The size on disk of a store of N notes (10,000 by default; 100,000 as the figure)
// against the size of their plain HTML, for layouts a store could take (another page size, the
// content out of the note's row, the trigram index with less detail or without the text) and
// for the store's own: a file made by CDatabaseManager, its notes written by plain SQL (the
// file's triggers mark them) and indexed by CNoteTextIndex::catchUp(), as the indexer does.
// Each variant is a fresh file filled in one transaction with the same notes (2 KB of HTML of
// common words each, as bench_store writes them), then checkpointed. Printed per variant: the
// file, its ratio to the HTML, what its notes rows, text and trigram index take (SQLite's
// dbstat) and its free pages. Then searches for a common and a rare word: the store's search on
// its own file, against the index of the first layout (text kept, positions) and a plain scan
// of the notes (each note's text computed, then searched), all in the same run.
// With --migrate: an earlier program's store of N notes opened by this one (the window's wait,
// the index catching up behind it, a search meanwhile and after).
//   bench_storesize [--migrate] [notes]
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "CNoteTextIndex.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Layout
{
    const char *name;
    int pageSize = 4096;
    bool contentApart = false; // the HTML in a table of its own, the note row without it
    const char *detail = "full";
    bool textStored = true; // the plain text kept in note_text; else the trigram index is contentless
    bool store = false; // the store's own schema, made by CDatabaseManager
};

QByteArray noteHtml(QRandomGenerator &random)
{
    static const char *const words[] = {"meeting", "garden",  "letter", "market", "river",   "window", "travel",
                                        "doctor",  "holiday", "bread",  "school", "concert", "friend", "garage",
                                        "summer",  "invoice", "piano",  "coffee", "report",  "family"};
    QByteArray html = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><html><head><meta name=\"qrichtext\" "
                      "content=\"1\" /></head><body style=\" font-family:'Calibri'; font-size:10pt;\">\n<p>";
    while (html.size() < 2000) {
        html += words[random.bounded(int(std::size(words)))];
        html += random.bounded(12) == 0 ? "</p>\n<p>" : " ";
        // A number now and then, as notes have dates and amounts: the text is not twenty words only.
        if (random.bounded(8) == 0)
            html += QByteArray::number(random.bounded(100000)) + ' ';
    }
    return html + "</p></body></html>";
}

bool exec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "?");
    sqlite3_free(error);
    return false;
}

// The store's tables and indexes as the program makes them, with the layout's changes.
bool createSchema(sqlite3 *db, const Layout &layout)
{
    const std::string content = layout.contentApart ? "" : " content BLOB,";
    const std::string detail = layout.detail;
    return exec(db, "PRAGMA page_size = " + std::to_string(layout.pageSize)) && exec(db, "PRAGMA journal_mode = WAL")
           && exec(db, "CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER, user_id INTEGER,"
                       " set_at TEXT, type INTEGER, title TEXT,"
                           + content + " content_size TEXT, md5 TEXT, state INTEGER, server_version INTEGER)")
           && (!layout.contentApart || exec(db, "CREATE TABLE note_content(id INTEGER PRIMARY KEY, content BLOB)"))
           && exec(db, "CREATE INDEX notes_user_set_at ON notes(user_id, set_at)")
           && exec(db, "CREATE INDEX notes_server_id ON notes(server_id)")
           && exec(db, "CREATE INDEX notes_listing ON notes(user_id, set_at, id, server_id, type, title, "
                       "content_size, md5, state, server_version)")
           && (!layout.textStored || exec(db, "CREATE TABLE note_text(id INTEGER PRIMARY KEY, text TEXT NOT NULL)"))
           && exec(db, "CREATE TABLE note_text_owner(id INTEGER PRIMARY KEY, user_id INTEGER)")
           && exec(db, std::string("CREATE VIRTUAL TABLE note_text_fts USING fts5(text, ")
                           + (layout.textStored ? "content='note_text', content_rowid='id', " : "content='', ")
                           + "tokenize='trigram case_sensitive 1', detail=" + detail + ")")
           && exec(db, "CREATE VIRTUAL TABLE note_text_pairs USING fts5(grams, content='', "
                       "tokenize='trigram case_sensitive 1', detail=none)");
}

class CStatement
{
public:
    CStatement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~CStatement() { sqlite3_finalize(m_statement); }
    CStatement(const CStatement &) = delete;
    CStatement &operator=(const CStatement &) = delete;
    sqlite3_stmt *get() const { return m_statement; }
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The store's own file: its schema and triggers made by CDatabaseManager, closed again.
bool createStore(const QString &path)
{
    CDatabaseManager store;
    return store.openDatabase(path);
}

// What the store's indexer does, on a connection of its own.
bool indexStore(const QString &path)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-index"));
        db.setDatabaseName(path);
        ok = db.open() && CNoteTextIndex(db).catchUp();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-index"));
    return ok;
}

// Fills the file and returns its size, with the pages of each part in *parts.
qint64 fill(const QString &path, const Layout &layout, int notes, std::map<std::string, qint64> *parts)
{
    if (layout.store && !createStore(path))
        return -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK || (!layout.store && !createSchema(db, layout))) {
        sqlite3_close(db);
        return -1;
    }
    // Without them the store's own notes are all there is to write: its triggers do the rest.
    const bool indexHere = !layout.store;
    QRandomGenerator random(7);
    bool ok = exec(db, "BEGIN");
    {
        CStatement note(db, layout.contentApart
                                ? "INSERT INTO notes(id, server_id, user_id, set_at, type, title, content_size, md5, "
                                  "state, server_version) VALUES (?1, ?1, 1, ?2, 0, ?3, ?5, ?6, 0, 1)"
                                : "INSERT INTO notes(id, server_id, user_id, set_at, type, title, content, "
                                  "content_size, md5, state, server_version) VALUES (?1, ?1, 1, ?2, 0, ?3, ?4, ?5, ?6, "
                                  "0, 1)");
        CStatement content(db, "INSERT INTO note_content(id, content) VALUES (?1, ?2)");
        CStatement text(db, layout.textStored ? "INSERT INTO note_text(id, text) VALUES (?1, ?2)"
                                              : "INSERT INTO note_text_owner(id, user_id) SELECT ?1, ?2 WHERE 0");
        CStatement fts(db, "INSERT INTO note_text_fts(rowid, text) VALUES (?1, ?2)");
        CStatement pairs(db, "INSERT INTO note_text_pairs(rowid, grams) VALUES (?1, ?2)");
        CStatement owner(db, "INSERT INTO note_text_owner(id, user_id) VALUES (?1, 1)");
        for (int i = 1; ok && i <= notes; ++i) {
            const QByteArray html = noteHtml(random);
            const QByteArray title = "note " + QByteArray::number(i);
            const QByteArray setAt = "2026-" + QByteArray::number(1 + i % 12) + "-01 08:00:00";
            sqlite3_bind_int(note.get(), 1, i);
            bindText(note.get(), 2, setAt);
            bindText(note.get(), 3, title);
            sqlite3_bind_blob(note.get(), 4, html.constData(), int(html.size()), SQLITE_TRANSIENT);
            bindText(note.get(), 5, QByteArray::number(html.size()));
            bindText(note.get(), 6, QByteArray(32, 'f'));
            ok = note.step();
            if (layout.contentApart) {
                sqlite3_bind_int(content.get(), 1, i);
                sqlite3_bind_blob(content.get(), 2, html.constData(), int(html.size()), SQLITE_TRANSIENT);
                ok = ok && content.step();
            }
            if (!indexHere)
                continue;
            const QByteArray indexed = CNoteTextIndex::indexText(QString::fromUtf8(title), html).toUtf8();
            for (sqlite3_stmt *statement : {text.get(), fts.get()}) {
                sqlite3_bind_int(statement, 1, i);
                bindText(statement, 2, indexed);
            }
            sqlite3_bind_int(pairs.get(), 1, i);
            bindText(pairs.get(), 2, CNoteTextIndex::shortGrams(QString::fromUtf8(indexed)).toUtf8());
            sqlite3_bind_int(owner.get(), 1, i);
            ok = ok && text.step() && fts.step() && pairs.step() && owner.step();
        }
    }
    ok = ok && exec(db, "COMMIT");
    if (indexHere)
        ok = ok && exec(db, "INSERT INTO note_text_fts(note_text_fts) VALUES('optimize')");
    else
        ok = ok && indexStore(path);
    ok = ok && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    {
        CStatement stat(db, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name");
        while (stat.get() && sqlite3_step(stat.get()) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char *>(sqlite3_column_text(stat.get(), 0));
            // The FTS5 tables' shadow tables count with their index.
            if (name.rfind("note_text_fts", 0) == 0 || name.rfind("note_words_", 0) == 0 || name == "note_words")
                name = "trigram index";
            else if (name.rfind("note_text_pairs", 0) == 0 || name.rfind("note_word_pairs", 0) == 0)
                name = "pair index";
            else if (name.rfind("notes_", 0) == 0)
                name = "notes indexes";
            (*parts)[name] += sqlite3_column_int64(stat.get(), 1);
        }
        CStatement freePages(db, "SELECT freelist_count * page_size FROM pragma_freelist_count, pragma_page_size");
        if (freePages.get() && sqlite3_step(freePages.get()) == SQLITE_ROW)
            (*parts)["free"] = sqlite3_column_int64(freePages.get(), 0);
    }
    sqlite3_close(db);
    return ok ? QFileInfo(path).size() : -1;
}

// The best of a few runs, in milliseconds, and the number of notes found.
struct Timed
{
    double ms = 0;
    qsizetype found = 0;
};

Timed best(const std::function<qsizetype()> &run)
{
    Timed result;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        result.found = run();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        result.ms = i == 0 ? ms : std::min(result.ms, ms);
    }
    return result;
}

// The first layout's search: one phrase of the positional trigram index, the text kept; one or
// two characters as one token of its pair index.
qsizetype positionalSearch(sqlite3 *db, const QString &word)
{
    const QString folded = CNoteTextIndex::fold(word);
    const QList<uint> chars = folded.toUcs4();
    const bool shortQuery = chars.size() < CNoteTextIndex::kTrigram;
    CStatement query(db, shortQuery ? "SELECT f.rowid FROM note_text_pairs f CROSS JOIN note_text_owner o ON o.id = "
                                      "f.rowid WHERE note_text_pairs MATCH ?1 AND o.user_id = 1 ORDER BY f.rowid"
                                    : "SELECT f.rowid FROM note_text_fts f CROSS JOIN note_text_owner o ON o.id = "
                                      "f.rowid WHERE note_text_fts MATCH ?1 AND o.user_id = 1 ORDER BY f.rowid");
    QString phrase = folded;
    if (shortQuery) {
        const QChar mark(0x0001);
        phrase = chars.size() == 1 ? mark + folded + mark : folded.left(1) + mark + folded.mid(1);
    }
    bindText(query.get(), 1, "\"" + phrase.toUtf8() + "\"");
    qsizetype found = 0;
    while (sqlite3_step(query.get()) == SQLITE_ROW)
        ++found;
    return found;
}

// Every note read and its text searched, as a search without an index does.
qsizetype plainScan(sqlite3 *db, const QString &word)
{
    const QString folded = CNoteTextIndex::fold(word);
    CStatement query(db, "SELECT title, content FROM notes WHERE user_id = 1 ORDER BY id");
    qsizetype found = 0;
    while (sqlite3_step(query.get()) == SQLITE_ROW) {
        const QString title = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query.get(), 0)));
        const QByteArray content = QByteArray::fromRawData(
            static_cast<const char *>(sqlite3_column_blob(query.get(), 1)), sqlite3_column_bytes(query.get(), 1));
        if (CNoteTextIndex::indexText(title, content).contains(folded))
            ++found;
    }
    return found;
}

// An earlier program's store: 4 KiB pages, the plain text kept with a positional index on it.
const char *const kEarlierIndex[] = {
    "DROP TRIGGER notes_words_ai",
    "DROP TRIGGER notes_words_au",
    "DROP TRIGGER notes_words_au_owner",
    "DROP TRIGGER notes_words_ad",
    "DROP TABLE note_words",
    "DROP TABLE note_word_pairs",
    "DROP TABLE note_words_stale",
    "CREATE TABLE note_text(id INTEGER PRIMARY KEY, text TEXT NOT NULL)",
    "CREATE TABLE note_text_stale(id INTEGER PRIMARY KEY)",
    "CREATE VIRTUAL TABLE note_text_fts USING fts5(text, content='note_text', content_rowid='id', "
    "tokenize='trigram case_sensitive 1')",
    "CREATE VIRTUAL TABLE note_text_pairs USING fts5(grams, content='', tokenize='trigram case_sensitive 1', "
    "detail=none)",
    "CREATE TRIGGER note_text_ai AFTER INSERT ON note_text BEGIN "
    "INSERT INTO note_text_fts(rowid, text) VALUES (new.id, new.text); END",
    "CREATE TRIGGER notes_text_ai AFTER INSERT ON notes BEGIN "
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); "
    "INSERT OR REPLACE INTO note_text_owner(id, user_id) VALUES (new.id, new.user_id); END",
    "CREATE TRIGGER notes_text_au AFTER UPDATE OF title, content ON notes BEGIN "
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); END",
    "CREATE TRIGGER notes_text_ad AFTER DELETE ON notes BEGIN "
    "INSERT OR IGNORE INTO note_text_stale(id) VALUES (old.id); DELETE FROM note_text_owner WHERE id = old.id; END",
};

bool earlierStore(const QString &path, int notes, qint64 &html)
{
    html = 0;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK && exec(db, "PRAGMA page_size = 4096")
              && exec(db, "PRAGMA journal_mode = WAL") && exec(db, "CREATE TABLE made(x)")
              && exec(db, "DROP TABLE made");
    sqlite3_close(db);
    {
        CDatabaseManager store;
        ok = ok && store.openDatabase(path)
             && store.saveUser(QStringLiteral("bench"), QStringLiteral("pw"), 1).isEmpty();
    }
    ok = ok && sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK && exec(db, "BEGIN");
    for (const char *statement : kEarlierIndex)
        ok = ok && exec(db, statement);
    QRandomGenerator random(7);
    qint64 &htmlBytes = html;
    {
        CStatement note(db,
                        "INSERT INTO notes(id, server_id, user_id, set_at, type, title, content, content_size, md5, "
                        "state, server_version) VALUES (?1, ?1, 1, ?2, 1, ?3, ?4, ?5, ?6, 0, 1)");
        CStatement text(db, "INSERT INTO note_text(id, text) VALUES (?1, ?2)");
        CStatement pairs(db, "INSERT INTO note_text_pairs(rowid, grams) VALUES (?1, ?2)");
        for (int i = 1; ok && i <= notes; ++i) {
            const QByteArray html = noteHtml(random);
            htmlBytes += html.size();
            const QByteArray title = "note " + QByteArray::number(i);
            sqlite3_bind_int(note.get(), 1, i);
            bindText(note.get(), 2, "2026-" + QByteArray::number(1 + i % 12) + "-01 08:00:00");
            bindText(note.get(), 3, title);
            sqlite3_bind_blob(note.get(), 4, html.constData(), int(html.size()), SQLITE_TRANSIENT);
            bindText(note.get(), 5, QByteArray::number(html.size()));
            bindText(note.get(), 6, QByteArray(32, 'f'));
            const QString indexed = CNoteTextIndex::indexText(QString::fromUtf8(title), html);
            sqlite3_bind_int(text.get(), 1, i);
            bindText(text.get(), 2, indexed.toUtf8());
            sqlite3_bind_int(pairs.get(), 1, i);
            bindText(pairs.get(), 2, CNoteTextIndex::shortGrams(indexed).toUtf8());
            ok = note.step() && text.step() && pairs.step();
        }
    }
    ok = ok && exec(db, "DELETE FROM note_text_stale") && exec(db, "COMMIT")
         && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return ok;
}

qint64 freeBytes(const QString &path)
{
    sqlite3 *db = nullptr;
    qint64 bytes = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        CStatement free(db, "SELECT freelist_count * page_size FROM pragma_freelist_count, pragma_page_size");
        if (free.get() && sqlite3_step(free.get()) == SQLITE_ROW)
            bytes = sqlite3_column_int64(free.get(), 0);
    }
    sqlite3_close(db);
    return bytes;
}

// An earlier program's store opened by this one: what the window waits for, how long the index
// takes to catch up behind it, and a search meanwhile and after.
int migration(const QString &path, int notes)
{
    CPasswordHasher::useFastLimitsForTesting();
    qint64 html = 0;
    if (!earlierStore(path, notes, html))
        return 1;
    const qint64 before = QFileInfo(path).size();
    QElapsedTimer timer;
    timer.start();
    CDatabaseManager store;
    if (!store.openDatabase(path))
        return 1;
    const double opened = double(timer.nsecsElapsed()) / 1e6;
    store.checkLogin(QStringLiteral("bench"), QStringLiteral("pw"));
    QElapsedTimer search;
    search.start();
    const qsizetype during = store.searchNoteIds(QStringLiteral("garden")).size();
    const double duringMs = double(search.nsecsElapsed()) / 1e6;
    QEventLoop loop;
    QObject::connect(&store, &CDatabaseManager::textIndexProgress, &loop, [&loop](int done, int total) {
        if (done == total)
            loop.quit();
    });
    // The window goes on saving meanwhile: a note every 100 ms, each save timed.
    QTimer saves;
    double longestSave = 0;
    int saved = 0;
    QObject::connect(&saves, &QTimer::timeout, &store, [&] {
        QElapsedTimer save;
        save.start();
        auto *note = new CNoteItem(&store);
        note->setTitle(QStringLiteral("saved meanwhile"));
        note->setSetAt(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
        note->setContent("<p>saved while the index catches up</p>");
        note->setState(StateNew);
        note->setType(TypeNote);
        if (store.insertNote(note).isEmpty())
            ++saved;
        longestSave = std::max(longestSave, double(save.nsecsElapsed()) / 1e6);
    });
    saves.start(100);
    if (store.textIndexPending() > 0)
        loop.exec();
    saves.stop();
    const double indexed = double(timer.nsecsElapsed()) / 1e6;
    search.restart();
    const qsizetype after = store.searchNoteIds(QStringLiteral("garden")).size();
    const double afterMs = double(search.nsecsElapsed()) / 1e6;
    std::printf("migration of an earlier store of %d notes (4 KiB pages, text kept, positional index): file %.1f MB\n"
                "  open (the window waits): %.0f ms; index caught up behind it after %.1f s\n"
                "  a common word meanwhile: %.0f ms (%lld notes); after: %.1f ms (%lld notes)\n",
                notes, double(before) / 1e6, opened, indexed / 1000, duringMs, static_cast<long long>(during), afterMs,
                static_cast<long long>(after));
    std::printf("  %d notes saved meanwhile, the longest save %.0f ms\n", saved, longestSave);
    std::printf("  file after %.1f MB, of it free pages %.1f MB (reused by later writes)\n",
                double(QFileInfo(path).size()) / 1e6, double(freeBytes(path)) / 1e6);
    // What mirelo-cli compact then does: the free pages given back, the pages made larger.
    timer.restart();
    const QString error = store.compact();
    const double compacted = double(timer.nsecsElapsed()) / 1e6;
    search.restart();
    const qsizetype compactedFound = store.searchNoteIds(QStringLiteral("garden")).size();
    const double compactedMs = double(search.nsecsElapsed()) / 1e6;
    std::printf("  compact: %.1f s%s%s; file %.1f MB (%.2fx its HTML); a common word %.1f ms (%lld notes)\n",
                compacted / 1000, error.isEmpty() ? "" : ", ", qPrintable(error), double(QFileInfo(path).size()) / 1e6,
                double(QFileInfo(path).size()) / double(html), compactedMs, static_cast<long long>(compactedFound));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool migrate = argc > 1 && qstrcmp(argv[1], "--migrate") == 0;
    const int notes = argc > 1 + int(migrate) ? QByteArray(argv[1 + int(migrate)]).toInt() : 10000;
    QTemporaryDir dir;
    if (migrate)
        return migration(dir.filePath(QStringLiteral("earlier.mirelo")), notes);
    qint64 html = 0;
    {
        QRandomGenerator random(7);
        for (int i = 0; i < notes; ++i)
            html += noteHtml(random).size();
    }
    const Layout layouts[] = {
        {"first: 4 KiB pages, content in the row, trigram detail=full"},
        {"8 KiB pages", 8192},
        {"16 KiB pages", 16384},
        {"64 KiB pages", 65536},
        {"content out of the row", 4096, true},
        {"16 KiB pages, content out of the row", 16384, true},
        {"trigram detail=column", 4096, false, "column"},
        {"trigram detail=none", 4096, false, "none"},
        {"16 KiB pages, trigram detail=column", 16384, false, "column"},
        {"16 KiB pages, trigram detail=none", 16384, false, "none"},
        {"16 KiB pages, content apart, detail=none, text not kept", 16384, true, "none", false},
        {"16 KiB pages, detail=column, text not kept", 16384, false, "column", false},
        {"16 KiB pages, detail=none, text not kept", 16384, false, "none", false},
        {"32 KiB pages, detail=none, text not kept", 32768, false, "none", false},
        {"the store's own (CDatabaseManager, CNoteTextIndex)", 0, false, "none", false, true},
    };
    std::printf("%d notes, %.1f MB of HTML (floor: the HTML itself)\n", notes, double(html) / 1e6);
    std::printf("%-62s %9s %6s | %8s %8s %8s %8s %8s %8s\n", "layout", "file MB", "ratio", "notes", "content", "text",
                "trigram", "rest", "free");
    int index = 0;
    std::map<std::string, qint64> ownParts;
    for (const Layout &layout : layouts) {
        std::map<std::string, qint64> parts;
        const qint64 size = fill(dir.filePath(QStringLiteral("store-%1.db").arg(index++)), layout, notes, &parts);
        if (size < 0)
            return 1;
        if (layout.store)
            ownParts = parts;
        const auto take = [&parts](const char *name) {
            const qint64 bytes = parts[name];
            parts.erase(name);
            return double(bytes) / 1e6;
        };
        const double rows = take("notes");
        const double content = take("note_content");
        const double text = take("note_text");
        const double trigram = take("trigram index");
        const double free = take("free");
        double rest = 0;
        for (const auto &[name, bytes] : parts)
            rest += double(bytes) / 1e6;
        std::printf("%-62s %9.1f %5.2fx | %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", layout.name, double(size) / 1e6,
                    double(size) / double(html), rows, content, text, trigram, rest, free);
    }
    std::printf("(goal: a store of 100,000 notes <= 1.5x its HTML; \"rest\": notes indexes, owners, pair index)\n");
    std::printf("the store's own file, by table and index (MB):");
    for (const auto &[name, bytes] : ownParts) {
        if (bytes >= 10000)
            std::printf(" %s %.2f;", name.c_str(), double(bytes) / 1e6);
    }
    std::printf("\n");

    // Searches: the store's own (index, then each phrase checked against its notes) beside the
    // first layout's positional index and a plain scan of the same notes.
    const QString first = dir.filePath(QStringLiteral("store-0.db"));
    const QString own = dir.filePath(QStringLiteral("store-%1.db").arg(index - 1));
    sqlite3 *firstDb = nullptr;
    sqlite3 *ownDb = nullptr;
    sqlite3_open_v2(first.toUtf8().constData(), &firstDb, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(own.toUtf8().constData(), &ownDb, SQLITE_OPEN_READONLY, nullptr);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-search"));
        db.setDatabaseName(own);
        db.open();
        CNoteTextIndex index(db);
        std::printf("%-26s %17s %17s %17s %8s %8s\n", "search: ms (found)", "store", "first layout", "plain scan",
                    "/ first", "/ scan");
        const struct
        {
            const char *name;
            QString word;
        } words[] = {{"common word", QStringLiteral("garden")},
                     {"common, two words", QStringLiteral("piano coffee")},
                     {"rare word (a number)", QStringLiteral("73519")},
                     {"short (2 characters)", QStringLiteral("ga")}};
        for (const auto &word : words) {
            const Timed store = best([&] {
                QList<int> found;
                index.search(1, word.word, found);
                return found.size();
            });
            const Timed positional = best([&] { return positionalSearch(firstDb, word.word); });
            const Timed scan = best([&] { return plainScan(ownDb, word.word); });
            std::printf("%-26s %8.1f (%6lld) %8.1f (%6lld) %8.1f (%6lld) %7.2fx %7.2fx\n", word.name, store.ms,
                        static_cast<long long>(store.found), positional.ms, static_cast<long long>(positional.found),
                        scan.ms, static_cast<long long>(scan.found), store.ms / positional.ms, store.ms / scan.ms);
            if (store.found != scan.found || positional.found != scan.found)
                std::printf("  found %lld / %lld / %lld: the answers differ\n", static_cast<long long>(store.found),
                            static_cast<long long>(positional.found), static_cast<long long>(scan.found));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-search"));
    sqlite3_close(firstDb);
    sqlite3_close(ownDb);
    return 0;
}
