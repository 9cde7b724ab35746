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
#include "CRawDayQueries.h"
#include "CCalendarEntry.h"
#include "CDatabaseManager.h"
#include "CDayTimeGrid.h"
#include "CEntryBlock.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "CWeekHeader.h"
#include "CWeekView.h"
#include "DateTimeText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const char kAccount[] = "bench";
const char kPassword[] = "bench-password";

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

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A block dragged to the next day and an hour later, as a hand does; the drop saved in the store
// and the two days loaded again, as the window does. The day columns painted during the drag and
// after the drop.
struct DragFigure
{
    int during = 0;
    int after = 0;
};
DragFigure dragOneBlock(CWeekView &view, CDatabaseManager &store)
{
    CDayTimeGrid *grid = view.grid();
    const QRect shown = grid->visibleRegion().boundingRect();
    CEntryBlock *block = nullptr;
    for (CEntryBlock *candidate : grid->blocks()) {
        const QRect box = candidate->geometry();
        if (shown.contains(box.adjusted(0, 0, 0, CDayTimeGrid::HourHeight))
            && candidate->entry().start.date() < view.firstDate().addDays(6) && !candidate->entry().recurring) {
            block = candidate;
            break;
        }
    }
    if (!block)
        return {};
    const QMetaObject::Connection dropped = QObject::connect(
        &view, &CWeekView::entryDropped,
        [&](const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end) {
        const QDate before = entry.start.date();
        entry.note->setSetAt(start);
        entry.note->setEndAt(end);
        store.saveNote(entry.note);
        view.refreshDate(before);
        view.refreshDate(start.date());
        });
    const QPoint from = block->geometry().topLeft() + QPoint(6, 6);
    const QPoint to = from + QPoint(grid->columnRect(0).width(), CDayTimeGrid::HourHeight);
    sendMouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QCoreApplication::processEvents();
    grid->resetPaintedColumns();
    for (int step = 1; step <= 8; ++step) {
        sendMouse(grid, QEvent::MouseMove, from + (to - from) * step / 8, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    DragFigure figure;
    figure.during = int(grid->paintedColumns().size());
    grid->resetPaintedColumns();
    sendMouse(grid, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCoreApplication::processEvents();
    figure.after = int(grid->paintedColumns().size());
    QObject::disconnect(dropped);
    return figure;
}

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
    if (!BenchSupport::createTenYearStore(path, QLatin1String(kAccount), QLatin1String(kPassword), notes))
        return 1;

    CDatabaseManager store;
    if (!store.openDatabase(path) || !store.checkLogin(QLatin1String(kAccount), QLatin1String(kPassword)))
        return 1;
    store.loadAllNotes();
    CRawDayQueries raw(path);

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
        bestRaw = std::min(bestRaw, BenchSupport::cpuMillisOf([&] { rawRows = raw.days(next, 7); }));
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
    const DragFigure drag = dragOneBlock(view, store);
    std::printf("a block dragged to the next day: %d of %d days repainted during the drag, %d after the drop\n",
                drag.during, view.dayCount(), drag.after);
    return 0;
}
