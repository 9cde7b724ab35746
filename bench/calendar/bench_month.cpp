// Next and previous month in the calendar with the find pane listing the month, painted, against
// the 42 day queries of the same pages run raw through SQLite in the same process.
//
//   bench_month [notes] [rounds] [series]      default: 100000 notes, 12 rounds, 1000 series
//
// The store holds the notes of one user spread over ten years (about 1,150 on a page), all
// loaded as after a login, and series (a quarter each daily, weekly, monthly and lunar, see
// BenchSeries.h) started over 2015-2019, which the page expands on top (some 11,000
// occurrences; the raw reference reads only the rows). Times are processor time of this thread (the machine is shared);
// best of the rounds. Target: 2 or less. Build with optimisation for meaningful figures.

#include "DateTimeText.h"
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "BenchSeries.h"
#include "BenchSupport.h"
#include "CDatabaseManager.h"
#include "CDlgFind.h"
#include "CFindHost.h"
#include "CNoteItem.h"
#include "COccurrenceQuery.h"
#include "CPasswordHasher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#ifdef MIRELO_RAW_SQLITE
#include <sqlite3.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

const char kAccount[] = "bench";
const char kPassword[] = "bench-password";

using BenchSupport::cpuMillisOf;

// Notes spread over ten years, one in twenty waiting to be sent.
bool fillStore(const QString &path, int notes)
{
    return BenchSupport::fillPlainNotes(path, notes, QDateTime(QDate(2015, 1, 1), QTime(0, 0)),
                                        QDateTime(QDate(2025, 1, 1), QTime(0, 0)), 20240601u);
}

// The day query of the store, prepared once per day, every column copied out.
class RawDays
{
public:
    explicit RawDays(const QString &path)
    {
#ifdef MIRELO_RAW_SQLITE
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
#else
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        m_db.setDatabaseName(path);
        m_db.open();
#endif
    }
    ~RawDays()
    {
#ifdef MIRELO_RAW_SQLITE
        sqlite3_close(m_db);
#else
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
#endif
    }
    RawDays(const RawDays &) = delete;
    RawDays &operator=(const RawDays &) = delete;

    // Rows of the 42 days from first.
    int page(const QDate &first)
    {
        int rows = 0;
        for (int d = 0; d < 42; ++d) {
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

// The main window's part for the find pane: the month of the calendar.
class MonthHost : public CFindHost
{
public:
    explicit MonthHost(CCalendarView &view)
        : m_view(view)
    {
    }
    QList<CNoteItem *> notesOfMonth() const override { return m_view.notesOfMonth(); }
    QList<int> searchNoteIds(const QString &) override { return {}; }
    QList<CNoteItem *> notesOfIds(const QList<int> &localIds) override { return QList<CNoteItem *>(localIds.size()); }
    void showNote(CNoteItem *, bool, bool) override {}
    bool isEditorOpen() const override { return false; }
    void onNew() override {}
    void onNew(QDate) override {}
    void onEdit(CNoteItem *) override {}
    void onEdit() override {}
    void onDelete() override {}

private:
    CCalendarView &m_view;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DateTimeText::readLocalZoneOnce(); // as the window does at start
    QApplication app(argc, argv);
    CPasswordHasher::useFastLimitsForTesting();
    const int notes = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : 100000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 12;
    const int series = argc > 3 ? std::max(0, QByteArray(argv[3]).toInt()) : 1000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench-month.mirelo"));
    {
        CDatabaseManager store;
        if (!store.openDatabase(path)
            || !store.saveUser(QLatin1String(kAccount), QLatin1String(kPassword), 1).isEmpty())
            return 1;
    }
    if (!fillStore(path, notes))
        return 1;

    CDatabaseManager store;
    if (!store.openDatabase(path) || !store.checkLogin(QLatin1String(kAccount), QLatin1String(kPassword))
        || !BenchSupport::addSeries(store, series, QDateTime(QDate(2015, 1, 1), QTime(0, 0)), 20270102u))
        return 1;
    store.loadAllNotes();
    RawDays raw(path);

    CCalendarView view(&store);
    view.resize(1000, 760);
    view.show();
    CDlgFind findPane;
    MonthHost host(view);
    findPane.setHost(&host);
    findPane.resize(300, 760);
    findPane.show();
    const QDate start(2020, 3, 1);
    view.showMonth(start, true);
    findPane.onCurrent();
    QCoreApplication::processEvents();

    // One step: the page of the next (or previous) month, the find list of it, laid out and painted.
    const auto step = [&](bool forward) {
        if (forward)
            view.nextMonth(true);
        else
            view.previousMonth(true);
        findPane.onCurrent();
        QCoreApplication::processEvents(); // layout and the scene's update run from the event loop
        view.viewport()->repaint();
        findPane.repaint();
    };

    double best[2] = {1e300, 1e300};
    double bestRaw = 1e300;
    double bestQuery = 1e300;
    double bestDays = 1e300;
    qsizetype occurrences = 0;
    qsizetype occurrenceDays = 0;
    COccurrenceQuery query(store);
    int listed = 0;
    int rawRows = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool forward : {true, false}) {
            best[forward ? 0 : 1] = std::min(best[forward ? 0 : 1], cpuMillisOf([&] { step(forward); }));
            listed = int(findPane.listedNotes().size());
        }
        // The page of the month after the start (weeks from Sunday, as without settings).
        const QDate pageStart = CCalendarScene::firstShownDate(start.addMonths(1), 7);
        bestRaw = std::min(bestRaw, cpuMillisOf([&] { rawRows = raw.page(pageStart); }));
        // The page's occurrences alone (notes listed, series expanded), without cells or find list:
        // each day's notes (what the page asks for), and as local date-times (the agenda).
        bestDays = std::min(bestDays, cpuMillisOf([&] {
                                occurrenceDays = 0;
                                for (const QList<CNoteItem *> &day : query.notesByDay(pageStart, pageStart.addDays(41)))
                                    occurrenceDays += day.size();
                            }));
        bestQuery = std::min(
            bestQuery, cpuMillisOf([&] { occurrences = query.between(pageStart, pageStart.addDays(41)).size(); }));
    }

    std::printf("month page with %d notes and %d series loaded: processor time of this thread, best of %d rounds\n",
                notes, series, rounds);
    std::printf("%-44s %10s %12s %7s\n", "measure", "window ms", "raw SQL ms", "ratio");
    std::printf("%-44s %10.2f %12.2f %7.2f\n", "next month, find list of it, painted", best[0], bestRaw,
                best[0] / bestRaw);
    std::printf("%-44s %10.2f %12.2f %7.2f\n", "previous month, find list of it, painted", best[1], bestRaw,
                best[1] / bestRaw);
    std::printf("%-44s %10.2f %12.2f %7.2f\n", "the page's occurrences alone (store query)", bestDays, bestRaw,
                bestDays / bestRaw);
    std::printf("%-44s %10.2f %12.2f %7.2f\n", "the same as local date-times (agenda's query)", bestQuery, bestRaw,
                bestQuery / bestRaw);
    std::printf("(%d notes in the find list, %lld occurrences on the page, %d rows in the raw day queries; target 2 or "
                "less)\n",
                listed, static_cast<long long>(occurrenceDays), rawRows);
    if (occurrenceDays != occurrences)
        std::printf("the two queries differ: %lld occurrences as date-times\n", static_cast<long long>(occurrences));
    return 0;
}
