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
#include "CRawDayQueries.h"
#include "CDatabaseManager.h"
#include "CDlgFind.h"
#include "CFindHost.h"
#include "CNoteItem.h"
#include "COccurrenceQuery.h"
#include "CPasswordHasher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const char kAccount[] = "bench";
const char kPassword[] = "bench-password";

using BenchSupport::cpuMillisOf;

// Counts the paint events of a widget (or, given an ancestor, of any widget inside it).
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *target)
        : m_target(target)
    {
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_target || m_target->isAncestorOf(widget))
                ++paints;
        }
        return false;
    }

private:
    QWidget *m_target;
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
    if (!BenchSupport::createTenYearStore(path, QLatin1String(kAccount), QLatin1String(kPassword), notes))
        return 1;

    CDatabaseManager store;
    if (!store.openDatabase(path) || !store.checkLogin(QLatin1String(kAccount), QLatin1String(kPassword))
        || !BenchSupport::addSeries(store, series, QDateTime(QDate(2015, 1, 1), QTime(0, 0)), 20270102u))
        return 1;
    store.loadAllNotes();
    CRawDayQueries raw(path);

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
        // Layout, the scene's update and the painting of what changed run from the event loop.
        QCoreApplication::processEvents();
    };
    // A step paints the page and the list once each, as on screen (counted, and printed below).
    PaintCounter pagePaints(view.viewport());
    PaintCounter listPaints(&findPane);
    qApp->installEventFilter(&pagePaints);
    qApp->installEventFilter(&listPaints);
    int steps = 0;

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
            ++steps;
            listed = int(findPane.listedNotes().size());
        }
        // The page of the month after the start (weeks from Sunday, as without settings).
        const QDate pageStart = CCalendarScene::firstShownDate(start.addMonths(1), 7);
        bestRaw = std::min(bestRaw, cpuMillisOf([&] { rawRows = raw.days(pageStart, 42); }));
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
    std::printf("(paints per step: page %.2f, find list %.2f)\n", double(pagePaints.paints) / steps,
                double(listPaints.paints) / steps);
    if (occurrenceDays != occurrences)
        std::printf("the two queries differ: %lld occurrences as date-times\n", static_cast<long long>(occurrences));
    return 0;
}
