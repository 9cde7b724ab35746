// Next and previous week in the week view, laid out and painted, against the seven day queries
// of the same week run raw through SQLite in the same process.
//
//   bench_week [notes] [rounds]      default: 100000 notes, 12 rounds
//
// The store holds the notes of one user spread over ten years (about 190 in a week), all loaded
// as after a login. A step is the page turn and the event loop until it is shown: the grid and the
// header each painted once, as on a screen (the count is printed). Times are processor time of
// this thread; best of the rounds. Target: 2 or less.

#include "BenchSupport.h"
#include "CCalendarEntry.h"
#include "CDatabaseManager.h"
#include "CDayTimeGrid.h"
#include "CEntryBlock.h"
#include "CPasswordHasher.h"
#include "CWeekHeader.h"
#include "CWeekView.h"
#include "DateTimeText.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#ifdef MIRELO_RAW_SQLITE
#include <sqlite3.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char kAccount[] = "bench";
const char kPassword[] = "bench-password";

// The store's day query, once per day of the week, every column copied out.
class RawWeek
{
public:
    explicit RawWeek(const QString &path)
    {
#ifdef MIRELO_RAW_SQLITE
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
#else
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        m_db.setDatabaseName(path);
        m_db.open();
#endif
    }
    ~RawWeek()
    {
#ifdef MIRELO_RAW_SQLITE
        sqlite3_close(m_db);
#else
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
#endif
    }
    RawWeek(const RawWeek &) = delete;
    RawWeek &operator=(const RawWeek &) = delete;

    int week(const QDate &first)
    {
        int rows = 0;
        for (int d = 0; d < 7; ++d) {
            const QByteArray day = first.addDays(d).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            const QByteArray from = day + " 00:00:00";
            const QByteArray to = day + " 23:59:59";
#ifdef MIRELO_RAW_SQLITE
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(m_db, "SELECT * FROM notes WHERE set_at >= ? AND set_at <= ? AND user_id = ?", -1, &stmt,
                               nullptr);
            sqlite3_bind_text(stmt, 1, from.constData(), int(from.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, to.constData(), int(to.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 3, 1);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    const auto *text = static_cast<const char *>(sqlite3_column_blob(stmt, c));
                    m_sink.assign(text ? text : "", size_t(sqlite3_column_bytes(stmt, c)));
                }
                ++rows;
            }
            sqlite3_finalize(stmt);
#else
            QSqlQuery query(m_db);
            query.setForwardOnly(true);
            query.prepare(QStringLiteral("SELECT * FROM notes WHERE set_at >= ? AND set_at <= ? AND user_id = ?"));
            query.addBindValue(QString::fromUtf8(from));
            query.addBindValue(QString::fromUtf8(to));
            query.addBindValue(1);
            query.exec();
            while (query.next()) {
                for (int c = 0; c < 10; ++c)
                    m_sink = query.value(c).toByteArray().toStdString();
                ++rows;
            }
#endif
        }
        return rows;
    }

private:
#ifdef MIRELO_RAW_SQLITE
    sqlite3 *m_db = nullptr;
#else
    QSqlDatabase m_db;
#endif
    std::string m_sink;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject * /*watched*/, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DateTimeText::readLocalZoneOnce();
    QApplication app(argc, argv);
    CPasswordHasher::useFastLimitsForTesting();
    const int notes = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : 100000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 12;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench-week.mirelo"));
    {
        CDatabaseManager store;
        if (!store.openDatabase(path)
            || !store.saveUser(QLatin1String(kAccount), QLatin1String(kPassword), 1).isEmpty())
            return 1;
    }
    if (!BenchSupport::fillPlainNotes(path, notes, QDateTime(QDate(2015, 1, 1), QTime(0, 0)),
                                      QDateTime(QDate(2025, 1, 1), QTime(0, 0)), 20240601u))
        return 1;

    CDatabaseManager store;
    if (!store.openDatabase(path) || !store.checkLogin(QLatin1String(kAccount), QLatin1String(kPassword)))
        return 1;
    store.loadAllNotes();
    RawWeek raw(path);

    CCalendarEntrySource source(store);
    CWeekView view(&source, CWeekView::Span::Week);
    view.resize(1200, 800);
    view.show();
    const QDate start(2020, 3, 4);
    view.showDate(start);
    QCoreApplication::processEvents();

    PaintCounter gridPaints;
    PaintCounter headerPaints;
    view.grid()->installEventFilter(&gridPaints);
    view.header()->installEventFilter(&headerPaints);
    int steps = 0;
    // One step: the next (or previous) week loaded, laid out and painted.
    const auto step = [&](bool forward) {
        view.movePages(forward ? 1 : -1);
        QCoreApplication::processEvents();
        ++steps;
    };

    double best[2] = {1e300, 1e300};
    double bestRaw = 1e300;
    double bestQuery = 1e300;
    int shown = 0;
    int rawRows = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool forward : {true, false}) {
            best[forward ? 0 : 1] = std::min(best[forward ? 0 : 1], BenchSupport::cpuMillisOf([&] { step(forward); }));
            shown = int(view.grid()->blocks().size());
        }
        const QDate next = view.firstDate().addDays(7);
        bestRaw = std::min(bestRaw, BenchSupport::cpuMillisOf([&] { rawRows = raw.week(next); }));
        bestQuery = std::min(bestQuery, BenchSupport::cpuMillisOf([&] { source.between(next, next.addDays(6)); }));
    }

    std::printf("week view with %d notes loaded: processor time of this thread, best of %d rounds\n", notes, rounds);
    std::printf("%-36s %10s %12s %7s\n", "measure", "window ms", "raw SQL ms", "ratio");
    std::printf("%-36s %10.2f %12.2f %7.2f\n", "next week, laid out and painted", best[0], bestRaw, best[0] / bestRaw);
    std::printf("%-36s %10.2f %12.2f %7.2f\n", "previous week, laid out and painted", best[1], bestRaw,
                best[1] / bestRaw);
    std::printf("%-36s %10.2f %12.2f %7.2f\n", "the week's entries from the store", bestQuery, bestRaw,
                bestQuery / bestRaw);
    std::printf("(%d blocks in the grid, %d rows in the raw day queries; target 2 or less)\n", shown, rawRows);
    std::printf("(paints per step: grid %.2f, header %.2f; %d chips, %d high)\n", double(gridPaints.paints) / steps,
                double(headerPaints.paints) / steps, int(view.header()->chips().size()), view.header()->height());
    return 0;
}
