// Figures for reminders.
//
//   bench_remind [--seconds N]      N: how long the wake-ups are counted (default 60)
//
// 1. The next due alarm at start: a store of 100000 notes, 10000 of them with alarms, read by
//    the store and the scheduler (the service's start), beside the same rows read raw through
//    SQLite and their earliest alarm worked out in plain arithmetic (the floor). A tenth of those
//    notes repeat every week (their rules expanded by the recurrence library; the floor steps weeks).
// 2. Wake-ups while nothing is due: the timer events delivered over N seconds of the event loop
//    to a service whose alarms are all ahead, to one whose account has no alarms, and to
//    everything else in the process (the reference, a loop with nothing to do).
// Build with optimisation (Release) for meaningful figures.

#include "BenchSupport.h"
#include "CDatabaseManager.h"
#include "CPasswordHasher.h"
#include "CReminderClock.h"
#include "CReminderScheduler.h"
#include "CReminderService.h"
#include "DateTimeText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr int kNotes = 100000;
constexpr int kAlarmEvery = 10; // every tenth note has alarms: 10000
const char kAccount[] = "bench";
const char kPassword[] = "bench-password";

// Counts the timer events each receiver gets.
class CTimerCounter : public QObject
{
public:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            if (isUnder(receiver, m_withAlarms))
                ++withAlarms;
            else if (isUnder(receiver, m_withoutAlarms))
                ++withoutAlarms;
            else
                ++others;
        }
        return false;
    }
    static bool isUnder(const QObject *object, const QObject *ancestor)
    {
        for (; object; object = object->parent()) {
            if (object == ancestor)
                return true;
        }
        return false;
    }
    const QObject *m_withAlarms = nullptr;
    const QObject *m_withoutAlarms = nullptr;
    int withAlarms = 0;
    int withoutAlarms = 0;
    int others = 0;
};

bool openStore(CDatabaseManager &store, const QString &path)
{
    if (!store.openDatabase(path))
        return false;
    if (store.findUserIdByAccount(QLatin1String(kAccount)) < 1
        && !store.saveUser(QLatin1String(kAccount), QLatin1String(kPassword), 1).isEmpty())
        return false;
    return store.checkLogin(QLatin1String(kAccount), QLatin1String(kPassword));
}

// Every tenth note gets alarms: one or two leads, some already acknowledged.
bool addAlarms(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-alarms"));
    db.setDatabaseName(path);
    bool ok = db.open();
    {
        QSqlQuery insert(db);
        ok = ok
             && insert.exec(
                 QStringLiteral(
                     "INSERT INTO note_alarms (note_id, alarms, acknowledged_up_to, user_id, type, set_at, title) "
                     "SELECT id, CASE WHEN id % 3 = 0 THEN '15' ELSE '0,60' END, "
                     "CASE WHEN id % 7 = 0 THEN '2026-01-01 00:00:00' END, user_id, type, set_at, title FROM notes "
                     "WHERE id % %1 = 1")
                     .arg(kAlarmEvery));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-alarms"));
    return ok;
}

// "yyyy-MM-dd hh:mm:ss" as seconds, the plain way: the reference compares instants of one zone.
qint64 secondsOf(const unsigned char *text)
{
    const auto number = [text](int at, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (text[at + i] - '0');
        return value;
    };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = number(11, 2);
    tm.tm_min = number(14, 2);
    tm.tm_sec = number(17, 2);
    return qint64(timegm(&tm));
}

// The floor: the same rows stepped through SQLite (hidden notes left out by their index, as the
// store does), the earliest lead-before-start after `now`.
qint64 rawNextDue(sqlite3 *db, qint64 now, int *rows)
{
    sqlite3_stmt *statement = nullptr;
    std::vector<int> hidden;
    sqlite3_prepare_v2(db, "SELECT id FROM notes INDEXED BY notes_hidden WHERE user_id = 1 AND state IN (3, 4)", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        hidden.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    std::sort(hidden.begin(), hidden.end());
    std::vector<int> weekly;
    sqlite3_prepare_v2(db, "SELECT note_id FROM note_recurrence WHERE rule <> ''", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        weekly.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    std::sort(weekly.begin(), weekly.end());
    sqlite3_prepare_v2(db,
                       "SELECT type, set_at, alarms, acknowledged_up_to, note_id FROM note_alarms WHERE user_id = 1",
                       -1, &statement, nullptr);
    qint64 best = std::numeric_limits<qint64>::max();
    *rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (std::binary_search(hidden.begin(), hidden.end(), sqlite3_column_int(statement, 4)))
            continue;
        ++*rows;
        qint64 start = secondsOf(sqlite3_column_text(statement, 1));
        if (sqlite3_column_int(statement, 0) != 2)
            start = start - start % 86400 + 9 * 3600;
        const qint64 acknowledged = sqlite3_column_type(statement, 3) == SQLITE_NULL
                                        ? std::numeric_limits<qint64>::min()
                                        : secondsOf(sqlite3_column_text(statement, 3));
        const char *leads = reinterpret_cast<const char *>(sqlite3_column_text(statement, 2));
        for (const char *p = leads; *p;) {
            qint64 minutes = 0;
            while (*p >= '0' && *p <= '9')
                minutes = minutes * 10 + (*p++ - '0');
            if (*p == ',')
                ++p;
            qint64 at = start - minutes * 60;
            const qint64 floor = std::max(now, acknowledged);
            // A weekly series: the first week whose alarm comes after the floor.
            if (at <= floor && std::binary_search(weekly.begin(), weekly.end(), sqlite3_column_int(statement, 4)))
                at += ((floor - at) / (7 * 86400) + 1) * 7 * 86400;
            if (at > floor)
                best = std::min(best, at);
        }
    }
    sqlite3_finalize(statement);
    return best;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DateTimeText::readLocalZoneOnce(); // as the window does at start
    CPasswordHasher::useFastLimitsForTesting();
    int seconds = 60;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    if (at > 0 && at + 1 < args.size())
        seconds = std::max(1, args.at(at + 1).toInt());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("remind.mirelo"));
    const QString emptyPath = dir.filePath(QStringLiteral("quiet.mirelo"));
    {
        CDatabaseManager store;
        if (!openStore(store, path))
            return 1;
    }
    // Over ten years around now: most alarms are past, some ahead.
    const QDateTime now = QDateTime::currentDateTime();
    if (!BenchSupport::fillPlainNotes(path, kNotes, now.addYears(-9), now.addYears(1), 20270102u) || !addAlarms(path))
        return 1;

    CDatabaseManager store;
    if (!openStore(store, path))
        return 1;
    CSystemClock clock;
    QDateTime next;
    int alarmed = 0;
    std::vector<double> ours;
    std::vector<double> reading;
    std::vector<double> scheduling;
    for (int run = 0; run < 7; ++run) {
        QList<CAlarmedNote> notes;
        reading.push_back(BenchSupport::cpuMillisOf([&] { notes = store.alarmedNotes(); }));
        scheduling.push_back(BenchSupport::cpuMillisOf([&] {
            CReminderScheduler scheduler(clock);
            scheduler.setNotes(notes);
            alarmed = scheduler.noteCount();
            next = scheduler.nextDue(clock.now());
        }));
        ours.push_back(reading.back() + scheduling.back());
    }
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> reference;
    int rawRows = 0;
    qint64 rawNext = 0;
    for (int run = 0; run < 7; ++run)
        reference.push_back(
            BenchSupport::cpuMillisOf([&] { rawNext = rawNextDue(raw, now.toSecsSinceEpoch(), &rawRows); }));
    sqlite3_close(raw);
    const double oursMs = medianOf(ours);
    const double rawMs = medianOf(reference);
    std::printf("next due alarm at start, %d notes, %d with alarms: %.2f ms (raw SQLite %.2f ms over %d rows, "
                "ratio %.2f; target 20 ms or less)\n",
                kNotes, alarmed, oursMs, rawMs, rawRows, rawMs > 0 ? oursMs / rawMs : 0.0);
    std::printf("  of which the store's read %.2f ms, the scheduler %.2f ms; next due: %s\n", medianOf(reading),
                medianOf(scheduling), qPrintable(next.toString(Qt::ISODate)));
    (void)rawNext;

    // Wake-ups: both services idle, alarms only ahead for the first.
    CDatabaseManager quietStore;
    if (!openStore(quietStore, emptyPath))
        return 1;
    CReminderService withAlarms(store, clock);
    CReminderService withoutAlarms(quietStore, clock);
    CTimerCounter counter;
    counter.m_withAlarms = &withAlarms;
    counter.m_withoutAlarms = &withoutAlarms;
    withAlarms.start();
    withoutAlarms.start();
    app.installEventFilter(&counter);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    app.removeEventFilter(&counter);
    // The reference counts the loop's own end as well.
    std::printf("timer events over %d s: service with alarms ahead (next in %lld min) %d, service without "
                "alarms %d; everything else %d (reference: the loop's own end)\n",
                seconds, (long long)(clock.now().secsTo(withAlarms.armedFor()) / 60), counter.withAlarms,
                counter.withoutAlarms, counter.others);
    return 0;
}
