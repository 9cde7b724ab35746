/*
 * Measures thread processor time and peak memory for the benchmarks, and creates the stores they
 * run on. A ten-year store is made in two steps: the database manager creates the file and its
 * user, then plain SQL bulk-inserts the notes over a separate connection. Seeded generators make
 * the note rows repeatable.
 */
#include "BenchSupport.h"

#include "CDatabaseManager.h"
#include "ItemCodes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace BenchSupport {

double cpuMillis()
{
    // This clock counts the calling thread only, so work handed to other threads is missing from
    // the figure. Only differences between two readings mean anything.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double cpuMillisOf(const std::function<void()> &work)
{
    const double start = cpuMillis();
    work();
    return cpuMillis() - start;
}

double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives this peak in kB: "VmHWM: 204800 kB" yields 200. A result of -1 means it
        // could not be read.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeakRss()
{
    malloc_trim(0); // what was freed before goes back, so that it is not counted in the next peak
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 resets the peak to the current resident size. If the file cannot be opened, the
    // old peak silently stays.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool fillNotes(const QString &path, int count, const std::function<NoteRow(int)> &row, const QString &prepare)
{
    const QString connection = QStringLiteral("bench-fill");
    // Once a step fails, `ok` short-circuits all later ones, so a failed insert is never
    // committed. The inner scopes destroy the query and then the database handle, because
    // removeDatabase needs both gone.
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ok = db.open();
        {
            QSqlQuery query(db);
            ok = ok && (prepare.isEmpty() || query.exec(prepare));
            // One transaction for all rows spares SQLite a sync to disk per insert.
            ok = ok && db.transaction();
            ok = ok
                 && query.prepare(QStringLiteral("INSERT INTO notes (server_id, user_id, set_at, type, title, content, "
                                                 "content_size, md5, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (int i = 0; ok && i < count; ++i) {
                const NoteRow note = row(i);
                // Values bind by position, so this order must match the column list above. Server
                // ids run from 1 to count.
                query.addBindValue(i + 1);
                query.addBindValue(note.userId);
                query.addBindValue(note.setAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
                query.addBindValue(note.type);
                query.addBindValue(note.title);
                query.addBindValue(note.content);
                query.addBindValue(int(note.content.size()));
                query.addBindValue(note.md5);
                query.addBindValue(note.state);
                ok = query.exec();
            }
            if (!ok)
                std::fprintf(stderr, "fill failed: %s\n", qPrintable(query.lastError().text()));
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool fillPlainNotes(const QString &path, int count, const QDateTime &first, const QDateTime &end, quint32 seed)
{
    QRandomGenerator random(seed);
    const qint64 span = first.secsTo(end);
    const QByteArray content = "<html><body><p>" + QByteArray(600, 'x') + "</p></body></html>";
    return fillNotes(path, count, [&](int i) {
        NoteRow row;
        // Times fall in [first, end). Each row draws time, then type; changing that order changes
        // every store made from the same seed.
        row.setAt = first.addSecs(random.bounded(span));
        row.type = random.bounded(2) + 1;
        row.title = QStringLiteral("Note %1").arg(i);
        row.content = content;
        row.state = i % 20 == 0 ? int(StateModified) : int(StateSynced);
        return row;
    });
}

bool createTenYearStore(const QString &path, const QString &account, const QString &password, int count)
{
    {
        // The scope closes the manager before the second connection writes to the file.
        CDatabaseManager store;
        if (!store.openDatabase(path) || !store.saveUser(account, password, 1).isEmpty())
            return false;
    }
    return fillPlainNotes(path, count, QDateTime(QDate(2015, 1, 1), QTime(0, 0)),
                          QDateTime(QDate(2025, 1, 1), QTime(0, 0)), 20240601u);
}

} // namespace BenchSupport
