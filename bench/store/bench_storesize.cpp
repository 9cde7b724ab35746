// The size on disk of a store of N notes (10,000 by default; 100,000 as the figure)
// against the size of their plain HTML, for the store's own layout and for layouts it could take:
// another page size, the content out of the note's row, the trigram index with less detail.
// Each variant is a fresh file filled in one transaction with the same notes (2 KB of HTML of
// common words each, as bench_store writes them), their text computed by the store's own
// CNoteTextIndex::indexText(), then checkpointed. Printed per variant: the file, its ratio to
// the HTML, and what its notes rows, text and trigram index take (SQLite's dbstat).
//   bench_storesize [notes]
#include "CNoteTextIndex.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

namespace {

struct Layout
{
    const char *name;
    int pageSize = 4096;
    bool contentApart = false; // the HTML in a table of its own, the note row without it
    const char *detail = "full";
    bool textStored = true; // the plain text kept in note_text; else the trigram index is contentless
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

// Fills the file and returns its size, with the pages of each part in *parts.
qint64 fill(const QString &path, const Layout &layout, int notes, std::map<std::string, qint64> *parts)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK || !createSchema(db, layout)) {
        sqlite3_close(db);
        return -1;
    }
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
            const QByteArray indexed = CNoteTextIndex::indexText(QString::fromUtf8(title), html).toUtf8();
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
    ok = ok && exec(db, "COMMIT") && exec(db, "INSERT INTO note_text_fts(note_text_fts) VALUES('optimize')")
         && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    {
        CStatement stat(db, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name");
        while (stat.get() && sqlite3_step(stat.get()) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char *>(sqlite3_column_text(stat.get(), 0));
            // The FTS5 tables' shadow tables count with their index.
            if (name.rfind("note_text_fts", 0) == 0)
                name = "trigram index";
            else if (name.rfind("note_text_pairs", 0) == 0)
                name = "pair index";
            else if (name.rfind("notes_", 0) == 0)
                name = "notes indexes";
            (*parts)[name] += sqlite3_column_int64(stat.get(), 1);
        }
    }
    sqlite3_close(db);
    return ok ? QFileInfo(path).size() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int notes = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    qint64 html = 0;
    {
        QRandomGenerator random(7);
        for (int i = 0; i < notes; ++i)
            html += noteHtml(random).size();
    }
    const Layout layouts[] = {
        {"today: 4 KiB pages, content in the row, trigram detail=full"},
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
    };
    std::printf("%d notes, %.1f MB of HTML (floor: the HTML itself)\n", notes, double(html) / 1e6);
    std::printf("%-62s %9s %6s | %8s %8s %8s %8s %8s\n", "layout", "file MB", "ratio", "notes", "content", "text",
                "trigram", "rest");
    int index = 0;
    for (const Layout &layout : layouts) {
        std::map<std::string, qint64> parts;
        const qint64 size = fill(dir.filePath(QStringLiteral("store-%1.db").arg(index++)), layout, notes, &parts);
        if (size < 0)
            return 1;
        const auto take = [&parts](const char *name) {
            const qint64 bytes = parts[name];
            parts.erase(name);
            return double(bytes) / 1e6;
        };
        const double rows = take("notes");
        const double content = take("note_content");
        const double text = take("note_text");
        const double trigram = take("trigram index");
        double rest = 0;
        for (const auto &[name, bytes] : parts)
            rest += double(bytes) / 1e6;
        std::printf("%-62s %9.1f %5.2fx | %8.1f %8.1f %8.1f %8.1f %8.1f\n", layout.name, double(size) / 1e6,
                    double(size) / double(html), rows, content, text, trigram, rest);
    }
    std::printf("(goal: a store of 100,000 notes <= 1.5x its HTML; \"rest\": notes indexes, owners, pair index)\n");
    return 0;
}
