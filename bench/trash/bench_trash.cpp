// Figures for the trash and the note history, each beside a reference run in the same process.
//
//   bench_trash [--notes N]        default: 10000
//
// 1. Deleting N notes at once (2 KB of HTML each, one transaction): the store's deletion, which
//    moves each note into the trash, beside the deletion as it was before the trash (its two
//    statements per note through QtSql) and raw SQLite's DELETE of the same rows (the floor); for
//    notes never sent (removed at once) and notes on the server (hidden by their state first,
//    removed at the server's answer; compared with the same steps dropping the rows).
// 2. 1,000 saves of a 50 KB note, eleven minutes apart (so that none coalesce), with a history
//    limit of 10 MB: how much the file grew, beside the limit.
// 3. A month page (42 days, first listing) of a store of N live notes, with and without 10k
//    trashed notes and 100k revisions in the same file.
// Processor time, in ms. Build with optimisation (release preset) for meaningful figures.

#include "BenchSupport.h"
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "CStoreTransaction.h"
#include "DateTimeText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <cstdio>

namespace {

const char kAccount[] = "bench";
const char kPassword[] = "bench-password";
const QDateTime kFirst(QDate(2020, 1, 1), QTime(8, 0));
const QDateTime kEnd(QDate(2024, 1, 1), QTime(8, 0));
const QDate kMonthPage(2022, 6, 1);

QString makeStore(const QTemporaryDir &dir, const QString &name, int notes)
{
    QString path = dir.filePath(name);
    {
        CDatabaseManager store;
        store.openDatabase(path);
        store.saveUser(QLatin1String(kAccount), QLatin1String(kPassword), 1);
    }
    BenchSupport::fillPlainNotes(path, notes, kFirst, kEnd, 7);
    return path;
}

bool openAccount(CDatabaseManager &store, const QString &path)
{
    return store.openDatabase(path) && store.checkLogin(QLatin1String(kAccount), QLatin1String(kPassword));
}

// How the notes go: never sent (removed at once), or on the server (hidden by their state
// first, removed when the server's answer comes).
enum class Deletion { Direct, AfterAnswer };

double deleteAll(const QString &path, bool withTrash, Deletion deletion)
{
    CDatabaseManager store;
    if (!openAccount(store, path))
        return -1;
    store.loadAllNotes();
    const QList<CNoteItem *> notes = store.loadedNotes();
    return BenchSupport::cpuMillisOf([&] {
        CStoreTransaction transaction(store);
        if (deletion == Deletion::AfterAnswer) {
            for (CNoteItem *note : notes) {
                note->setState(StateDeleted);
                store.saveNoteState(note);
            }
        }
        for (CNoteItem *note : notes) {
            if (withTrash)
                store.deleteNote(note);
            else
                store.purgeNote(note);
        }
        transaction.commit();
    });
}

// The deletion as the store ran it before the trash: per note, both statements prepared and run
// through QtSql on one transaction (the text index's triggers drop the note's entries).
double todaysDelete(const QString &path)
{
    double ms = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("today"));
        db.setDatabaseName(path);
        if (!db.open())
            return -1;
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
        QList<int> ids;
        QSqlQuery all(db);
        all.exec(QStringLiteral("SELECT id FROM notes"));
        while (all.next())
            ids.append(all.value(0).toInt());
        all.finish();
        ms = BenchSupport::cpuMillisOf([&] {
            QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
            for (const int id : std::as_const(ids)) {
                QSqlQuery note(db);
                note.prepare(QStringLiteral("DELETE FROM notes WHERE id == :id"));
                note.bindValue(QStringLiteral(":id"), id);
                note.exec();
                QSqlQuery attachments(db);
                attachments.prepare(QStringLiteral("DELETE FROM attachments WHERE note_id == :NoteLocalId"));
                attachments.bindValue(QStringLiteral(":NoteLocalId"), id);
                attachments.exec();
            }
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        });
    }
    QSqlDatabase::removeDatabase(QStringLiteral("today"));
    return ms;
}

double rawDelete(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    const double ms = BenchSupport::cpuMillisOf([&] {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *notes = nullptr;
        sqlite3_stmt *attachments = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM notes WHERE id = ?", -1, &notes, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM attachments WHERE note_id = ?", -1, &attachments, nullptr);
        sqlite3_stmt *ids = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM notes", -1, &ids, nullptr);
        QList<int> all;
        while (sqlite3_step(ids) == SQLITE_ROW)
            all.append(sqlite3_column_int(ids, 0));
        sqlite3_finalize(ids);
        for (const int id : std::as_const(all)) {
            for (sqlite3_stmt *statement : {notes, attachments}) {
                sqlite3_bind_int(statement, 1, id);
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
        }
        sqlite3_finalize(notes);
        sqlite3_finalize(attachments);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    return ms;
}

void deletions(const QTemporaryDir &dir, int count)
{
    const double raw = rawDelete(makeStore(dir, QStringLiteral("raw.mirelo"), count));
    const double today = todaysDelete(makeStore(dir, QStringLiteral("today.mirelo"), count));
    std::printf("delete %d notes at once: before the trash (its statements through QtSql) %.0f ms, raw SQLite DELETE "
                "%.0f ms (floor)\n",
                count, today, raw);
    for (const Deletion deletion : {Deletion::Direct, Deletion::AfterAnswer}) {
        const QString kind = deletion == Deletion::Direct ? QStringLiteral("never sent")
                                                          : QStringLiteral("on the server");
        const double trash = deleteAll(makeStore(dir, kind + QStringLiteral("-trash.mirelo"), count), true, deletion);
        const double purge = deleteAll(makeStore(dir, kind + QStringLiteral("-purge.mirelo"), count), false, deletion);
        std::printf("  %s: to the trash %.0f ms, dropped without it %.0f ms\n", qPrintable(kind), trash, purge);
        if (deletion == Deletion::Direct)
            std::printf("    trash / before the trash: %.2f (target 2 or less); trash / raw: %.2f\n", trash / today,
                        trash / raw);
        else
            std::printf("    trash / dropped without it: %.2f (target 2 or less); trash / raw: %.2f\n", trash / purge,
                        trash / raw);
    }
}

void saves(const QTemporaryDir &dir)
{
    const QString path = makeStore(dir, QStringLiteral("saves.mirelo"), 0);
    const qint64 limit = qint64(10) * 1024 * 1024;
    QDateTime now(QDate(2026, 1, 1), QTime(8, 0));
    qint64 before = 0;
    qint64 after = 0;
    double ms = 0;
    {
        CDatabaseManager store;
        store.setClock([&now] { return now; });
        store.setHistorySizeLimit(limit);
        openAccount(store, path);
        auto *note = new CNoteItem;
        note->setState(StateNew);
        note->setTitle(QStringLiteral("big"));
        note->setSetAt(now);
        note->setContent(QByteArray(qsizetype(50) * 1024, 'a'));
        store.insertNote(note);
        before = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        ms = BenchSupport::cpuMillisOf([&] {
            for (int i = 0; i < 1000; ++i) {
                now = now.addSecs(qint64(11) * 60);
                QByteArray content(qsizetype(50) * 1024, char('a' + i % 26));
                content.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
                note->setContent(content);
                store.saveNote(note);
            }
        });
        std::printf("1000 saves of a 50 KB note: %.0f ms; history kept %.1f MB (limit %.1f MB)\n", ms,
                    double(store.historyBytes()) / 1048576.0, double(limit) / 1048576.0);
    }
    after = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    std::printf("  file grew %.1f MB; growth / limit: %.2f (the note itself is 0.05 MB)\n",
                double(after - before) / 1048576.0, double(after - before) / double(limit));
}

double monthPage(const QString &path)
{
    CDatabaseManager store;
    if (!openAccount(store, path))
        return -1;
    QList<CNoteItem *> notes;
    return BenchSupport::cpuMillisOf([&] {
        for (int day = 0; day < 42; ++day)
            store.notesOfDay(kMonthPage.addDays(day), notes, true);
    });
}

void opening(const QTemporaryDir &dir, int count)
{
    const QString plain = makeStore(dir, QStringLiteral("plain.mirelo"), count);
    const QString full = makeStore(dir, QStringLiteral("full.mirelo"), count);
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(full).constData(), &db);
        sqlite3_exec(db,
                     "BEGIN;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                     "INSERT INTO trash_notes(id, deleted_at, origin, user_id, set_at, type, title, content, state) "
                     "SELECT 1000000 + i, '2022-06-10 08:00:00', i % 2, 1, '2022-06-10 08:00:00', 1, 'gone', "
                     "randomblob(2000), 0 FROM n;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                     "INSERT INTO note_revisions(note_id, user_id, saved_at, origin, size, md5, title, content) "
                     "SELECT 1 + i % 10000, 1, '2022-06-10 08:00:00', 0, 2000, 'x', 'old', randomblob(2000) FROM n;"
                     "COMMIT;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Twice each, alternating, the smaller of each pair: the file cache warms on the first.
    double plainMs = monthPage(plain);
    double fullMs = monthPage(full);
    plainMs = std::min(plainMs, monthPage(plain));
    fullMs = std::min(fullMs, monthPage(full));
    std::printf("month page of %d notes: %.1f ms; with 10k trashed notes and 100k revisions: %.1f ms; ratio %.2f\n",
                count, plainMs, fullMs, fullMs / plainMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CPasswordHasher::useFastLimitsForTesting();
    int count = 10000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--notes"));
    if (at > 0 && at + 1 < args.size())
        count = std::max(1, args.at(at + 1).toInt());
    QTemporaryDir dir;
    deletions(dir, count);
    if (args.contains(QStringLiteral("--deletions-only")))
        return 0;
    saves(dir);
    opening(dir, count);
    return 0;
}
