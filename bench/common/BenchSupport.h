#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// Helpers the benchmarks share: processor-time clocks, peak memory, and filling a store file
// directly, so that seeding a large store costs seconds rather than the minutes of the store's
// own writes.
namespace BenchSupport {

// Processor time of this thread, in ms: the machine is shared, and wall time would count the others.
double cpuMillis();
double cpuMillisOf(const std::function<void()> &work);

// Peak resident memory of this process (VmHWM), in MB; -1 where /proc does not tell.
double peakRssMb();
// Lets the next peak start from the present resident size (Linux 4.0 and later).
void resetPeakRss();

// One row of the notes table as a benchmark seeds it.
struct NoteRow
{
    int userId = 1;
    QDateTime setAt;
    int type = 1;
    QString title;
    QByteArray content;
    QString md5 = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    int state = 0;
};

// Writes `count` rows, the i-th given by `row(i)` with server id i + 1, into the notes table of the
// store file at `path` (already created by the store), in one transaction through a connection of
// its own. `prepare` runs first on that connection, for rows of other tables.
bool fillNotes(const QString &path, int count, const std::function<NoteRow(int)> &row,
               const QString &prepare = QString());

// `count` notes of user 1 with a short paragraph each, at random times from `first` up to
// `end`, one in twenty changed here and not yet sent.
bool fillPlainNotes(const QString &path, int count, const QDateTime &first, const QDateTime &end, quint32 seed);

// The calendar benchmarks' store: a new file at `path` with the account as user 1 and `count`
// plain notes over 2015-2024 (about 27 a day for 100,000).
bool createTenYearStore(const QString &path, const QString &account, const QString &password, int count);

} // namespace BenchSupport
