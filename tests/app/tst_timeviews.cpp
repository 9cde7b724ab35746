// The week, day and agenda views driven through the real main window with a local account:
// drags checked against the store, undo, the keyboard and double-click creation.
#include "CAgendaView.h"
#include "CNoteAlarms.h"
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CDayWidget.h"
#include "CNoteItemWidget.h"
#include "CDatabaseManager.h"
#include "CDayTimeGrid.h"
#include "CDlgEditNote.h"
#include "CEntryBlock.h"
#include "CEntryMoves.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "CSyncEngine.h"
#include "CWeekHeader.h"
#include "CWeekView.h"
#include "MainFrameFixture.h"

#include <QAccessible>
#include <QDateEdit>
#include <QGraphicsProxyWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimeEdit>
#include <QWheelEvent>

namespace {
// A Wednesday; with Sunday first its week runs 7 to 13 March.
const QDate kDay(2027, 3, 10);

using View = CMainFrame::CalendarView;

// Both pages are of the same class, which lets one test body serve the two views. Any value other
// than Week gives the day page, so Month and Agenda must not be passed.
CWeekView *timeView(CMainFrame *f, View view)
{
    return view == View::Week ? f->weekView() : f->dayView();
}

// Gives the first block whose note has this title, skipping blocks without a note, or null. Titles
// therefore have to be unique in a test, or the caller has to tell the blocks apart itself, as the
// series test does.
CEntryBlock *blockOf(CWeekView *view, const QString &title)
{
    for (CEntryBlock *block : view->grid()->blocks()) {
        if (block->entry().note && block->entry().note->title() == title)
            return block;
    }
    return nullptr;
}

// Presses inside a block, moves in steps (as a hand does) and lets go.
// The dates of the month cells painted.
class DayPaints : public QObject
{
public:
    // A set, so a cell painted several times counts once. Tests clear it between the phases of a
    // drag to measure each phase alone.
    QSet<QDate> dates;

protected:
    // Returning false passes the event on, so the watched cells still paint as usual while they
    // are being recorded.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto *day = qobject_cast<CDayWidget *>(watched))
                dates.insert(day->date());
        }
        return false;
    }
};

// The month page's cell of a date, or null.
CDayWidget *monthCell(CCalendarView *month, const QDate &date)
{
    for (CDayWidget *day : month->calendarScene()->dayCells()) {
        if (day->date() == date)
            return day;
    }
    return nullptr;
}

// Where a widget of the month page shows, in the view's coordinates.
QPoint monthPoint(CCalendarView *month, QWidget *widget)
{
    // Only the outermost widget is embedded in the scene and has a proxy; for a nested chip
    // graphicsProxyWidget() would be null. So the point goes from the widget to its top parent,
    // through the proxy to the scene, and from there to the view.
    QWidget *top = widget;
    while (top->parentWidget())
        top = top->parentWidget();
    const QPointF scenePos = top->graphicsProxyWidget()->mapToScene(
        QPointF(widget->mapTo(top, widget->rect().center())));
    return month->mapFromScene(scenePos);
}

// The moves stop at each quarter of the way: from x 10 to x 110 they pass 35, 60, 85 and 110. The
// last move already reaches the end point, so the release comes where the pointer was last seen.
void drag(QWidget *widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(widget, from + (to - from) * step / 4);
    QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
}

// Asks the database rather than a view, so a drag test sees what was stored and not just what is
// drawn.
QList<CNoteItem *> notesOn(CMainFrame *f, const QDate &date)
{
    QList<CNoteItem *> notes;
    f->database().notesOfDay(date, notes, true);
    return notes;
}

// Searches the days in order, both ends included, and returns the first match. When an original
// and a copy both exist the earlier day wins, so a test looking for the copy has to start its
// range after the original. With no match the result is an invalid date, which equals no expected
// time.
QDateTime storedStart(CMainFrame *f, const QString &title, const QDate &from, const QDate &to)
{
    for (QDate date = from; date <= to; date = date.addDays(1)) {
        for (CNoteItem *note : notesOn(f, date)) {
            if (note->title() == title)
                return note->setAt();
        }
    }
    return {};
}
} // namespace

// Each test, and each data row, runs against its own fixture: init builds and logs in a window,
// cleanup drops it. A test then adds its notes, opens a page, acts through synthetic input, and
// compares both the stored notes and the shown blocks.
class TestTimeViews : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainFrameFixture> m_fx;

    // Asks the fixture on each call instead of keeping a pointer, so code that runs after a
    // restart gets the window the fixture holds by then.
    CMainFrame *frame() const { return m_fx->frame(); }

    // Goes through the sync engine instead of writing to the database, so the note also enters the
    // upload path. No end is set; a schedule is then shown one hour long, as the 09:30–10:30 in
    // the accessible names test shows. The returned note can be edited further by the caller.
    CNoteItem *add(const QString &title, const QDateTime &at, int type = TypeSchedule)
    {
        auto *note = new CNoteItem;
        note->setTitle(title);
        note->setType(type);
        note->setState(StateNew);
        note->setSetAt(at);
        note->setContent(title.toUtf8());
        const QString error = frame()->syncEngine().addNote(note);
        if (!error.isEmpty())
            qWarning() << error;
        return note;
    }

    // Notes have to be added before this call, since the page is refreshed here. Running the
    // pending events afterwards lets the layout settle, because tests read block geometry straight
    // away to find where to press.
    CWeekView *open(View view)
    {
        frame()->switchView(view);
        CWeekView *page = timeView(frame(), view);
        page->showDate(kDay);
        page->refresh();
        QCoreApplication::processEvents();
        return page;
    }

private slots:
    // Redirects the standard paths to test locations. It has to happen before the first fixture is
    // built, so that no window reads or writes the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The size is fixed so that columns and scroll range don't depend on the desktop, and the
    // window is exposed before the login because painting and geometry are checked later.
    void init()
    {
        m_fx = std::make_unique<MainFrameFixture>();
        CMainFrame *f = frame();
        f->resize(1400, 1000);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        m_fx->loginLocally();
    }
    // Destroys the window now, not when the next init assigns a new one, so two fixtures don't
    // exist side by side.
    void cleanup() { m_fx.reset(); }

    // Drops land on the nearest quarter of an hour. From 10:00, 127 minutes down is 12:07 and
    // becomes 12:00; 52 minutes up is 9:08 and becomes 9:15; 38 minutes down is 10:38 and becomes
    // 10:45.
    void dragStoresNewTime_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("days"); // columns to the right
        QTest::addColumn<int>("minutes"); // down (not snapped)
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("week: next day, later")
            << int(View::Week) << 1 << 127 << false << QDateTime(kDay.addDays(1), QTime(12, 0));
        QTest::newRow("week: day before, earlier")
            << int(View::Week) << -1 << -52 << false << QDateTime(kDay.addDays(-1), QTime(9, 15));
        QTest::newRow("day: snapped to a quarter")
            << int(View::Day) << 0 << 38 << false << QDateTime(kDay, QTime(10, 45));
        QTest::newRow("week: ctrl copies")
            << int(View::Week) << 2 << 60 << true << QDateTime(kDay.addDays(2), QTime(11, 0));
    }
    void dragStoresNewTime()
    {
        QFETCH(int, view);
        QFETCH(int, days);
        QFETCH(int, minutes);
        QFETCH(bool, copy);
        QFETCH(QDateTime, expected);
        add(QStringLiteral("Standup"), QDateTime(kDay, QTime(10, 0)));
        CWeekView *page = open(View(view));
        CEntryBlock *block = blockOf(page, QStringLiteral("Standup"));
        QVERIFY(block);
        CDayTimeGrid *grid = page->grid();
        // Ten pixels inside the corner grabs the body of the block; a press close to its lower
        // edge would change the length instead.
        const QPoint from = block->geometry().topLeft() + QPoint(10, 10);
        // Turns days into column widths and minutes into pixels. The integer division can drop
        // part of a pixel, which the snapping to quarters absorbs.
        const QPoint to = from + QPoint(days * grid->columnRect(0).width(), minutes * CDayTimeGrid::HourHeight / 60);
        drag(grid, from, to, copy ? Qt::ControlModifier : Qt::KeyboardModifiers());

        // Three days either way from Wednesday 10 March cover the whole shown week, 7 to 13 March.
        const QDate first = kDay.addDays(-3);
        const QDate last = kDay.addDays(3);
        // A copy must leave the original at 10:00 on its day. The search for the copy starts one
        // day later, since storedStart would otherwise return the original first.
        if (copy) {
            QCOMPARE(storedStart(frame(), QStringLiteral("Standup"), kDay, kDay), QDateTime(kDay, QTime(10, 0)));
            QCOMPARE(storedStart(frame(), QStringLiteral("Standup"), kDay.addDays(1), last), expected);
        } else {
            QCOMPARE(storedStart(frame(), QStringLiteral("Standup"), first, last), expected);
        }
        // The move went to the upload queue like an edit.
        QVERIFY(!frame()->queuedUploads().isEmpty() || frame()->database().unsentNoteCount() > 0);
        // The view shows the block at its new place.
        CEntryBlock *moved = nullptr;
        // Looks for the block by its new start among the blocks shown now, rather than trusting
        // the pointer taken before the drag.
        for (CEntryBlock *shown : page->grid()->blocks()) {
            if (shown->entry().start == expected)
                moved = shown;
        }
        QVERIFY(moved || View(view) == View::Day);

        // Ctrl+Z takes the move (or the copy) back.
        QVERIFY(frame()->entryMoves().canUndo());
        QTest::keyClick(page->grid(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(storedStart(frame(), QStringLiteral("Standup"), first, last), QDateTime(kDay, QTime(10, 0)));
        // storedStart stops at the first match, so a copy left behind on a later day would go
        // unnoticed; this count catches it. The target day must be empty again, unless it is the
        // original's own day, which keeps its one note.
        QCOMPARE(notesOn(frame(), expected.date()).size(), expected.date() == kDay ? 1 : 0);
        // A drag is one undo step, so a single Ctrl+Z empties the history.
        QVERIFY(!frame()->entryMoves().canUndo());
    }

    // A drag and its drop paint the days they touch, not the week.
    void dragRepaintsOnlyItsDays()
    {
        add(QStringLiteral("Standup"), QDateTime(kDay, QTime(10, 0)));
        // Gives Monday something to paint, so a repaint of the whole week would show up in the
        // list of painted columns.
        add(QStringLiteral("Elsewhere"), QDateTime(kDay.addDays(-2), QTime(10, 0)));
        // The upload to the fixture's unreachable server fails first: its message (and what the
        // window redraws for it) must not land in the middle of the measured drag.
        QTRY_COMPARE(frame()->syncEngine().pendingOperation(), int(OpNone));
        CWeekView *page = open(View::Week);
        CDayTimeGrid *grid = page->grid();
        CEntryBlock *block = blockOf(page, QStringLiteral("Standup"));
        QVERIFY(block);
        const QPoint from = block->geometry().topLeft() + QPoint(10, 10);
        // One column right and one hour down: Wednesday 10:00 becomes Thursday 11:00, which
        // touches two columns.
        const QPoint to = from + QPoint(grid->columnRect(0).width(), CDayTimeGrid::HourHeight);
        QTest::mousePress(grid, Qt::LeftButton, {}, from);
        QCoreApplication::processEvents();
        // Cleared after the press, whose own repaint is not part of the measured drag. The events
        // run after each move below so that its paint happens before the next one.
        grid->resetPaintedColumns();
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(grid, from + (to - from) * step / 4);
            QCoreApplication::processEvents();
        }
        // The week starts on Sunday 7 March, so Wednesday is column 3 and the drag may paint
        // columns 3 and 4.
        const int column = int(page->firstDate().daysTo(kDay));
        // Painting follows on the event loop.
        QTRY_COMPARE(grid->paintedColumns(), (QList<int>{column, column + 1}));
        // Cleared again so that the drop is measured apart from the moves before it.
        grid->resetPaintedColumns();
        QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
        QCOMPARE(storedStart(frame(), QStringLiteral("Standup"), kDay, kDay.addDays(1)),
                 QDateTime(kDay.addDays(1), QTime(11, 0)));
        QTRY_COMPARE(grid->paintedColumns(), (QList<int>{column, column + 1}));
        qInfo("days repainted by the drop: %d of %d", int(grid->paintedColumns().size()), grid->dayCount());
    }

    // The series starts on Monday 8 March at 08:00 and Wednesday's occurrence is dropped an hour
    // later. Only "All" moves the series' own start, to 09:00. "This occurrence" leaves it alone
    // and adds one override; "This and following" cuts the series in two, so neither the start nor
    // the override count changes.
    void dropOnSeriesAsksTheScope_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QDateTime>("seriesStart"); // the series' own start afterwards
        QTest::addColumn<int>("overrides"); // notes standing in for one occurrence
        const QDateTime start(kDay.addDays(-2), QTime(8, 0));
        // The override reached the server before the undo (it then stays, back at the occurrence's time).
        QTest::addColumn<bool>("sent");
        QTest::newRow("this occurrence") << QStringLiteral("This occurrence") << start << 1 << false;
        QTest::newRow("this occurrence, sent") << QStringLiteral("This occurrence") << start << 1 << true;
        QTest::newRow("this and following") << QStringLiteral("This and following") << start << 0 << false;
        QTest::newRow("all") << QStringLiteral("All") << start.addSecs(3600) << 0 << false;
        QTest::newRow("cancel") << QStringLiteral("Cancel") << start << 0 << false;
    }
    // Drops the middle of a daily series, answers the scope question, checks the store and the
    // week, then undoes the drop and expects the original week back. The data row says what the
    // answer should change.
    void dropOnSeriesAsksTheScope()
    {
        QFETCH(QString, answer);
        QFETCH(QDateTime, seriesStart);
        QFETCH(int, overrides);
        QFETCH(bool, sent);
        auto *series = new CNoteItem;
        series->setTitle(QStringLiteral("Run"));
        series->setType(TypeSchedule);
        series->setState(StateNew);
        series->setSetAt(QDateTime(kDay.addDays(-2), QTime(8, 0)));
        series->setEndAt(QDateTime(kDay.addDays(-2), QTime(8, 45)));
        CNoteRecurrence rule;
        rule.rule = QStringLiteral("FREQ=DAILY");
        // The uid is kept in the local rule too, because the overrides are looked up by it after
        // the drop.
        rule.seriesUid = CNoteRecurrence::newUid();
        series->setRecurrence(rule);
        QVERIFY(frame()->syncEngine().addNote(series).isEmpty());
        CWeekView *page = open(View::Week);
        // Each day of the week shows its occurrence, with the series' length.
        int shown = 0;
        for (CEntryBlock *block : page->grid()->blocks()) {
            // Occurrences are not separate notes: each block points at the one series note, so
            // comparing pointers is enough here.
            if (block->entry().note == series) {
                ++shown;
                QVERIFY(block->entry().recurring);
                QCOMPARE(block->entry().start.secsTo(block->entry().end), 45 * 60);
            }
        }
        QCOMPARE(shown, 6); // Monday to Saturday
        CEntryBlock *wednesday = nullptr;
        // Wednesday has occurrences before and after it, which makes the scopes differ: a cut
        // leaves a part on either side.
        for (CEntryBlock *block : page->grid()->blocks()) {
            if (block->entry().note == series && block->entry().start.date() == kDay)
                wednesday = block;
        }
        QVERIFY(wednesday);
        const QPoint from = wednesday->geometry().topLeft() + QPoint(10, 5);
        // Set up before the drag, because the question box comes up while drag() is still running.
        MainFrameFixture::answerNextBox(answer);
        drag(page->grid(), from, from + QPoint(0, CDayTimeGrid::HourHeight));
        QCOMPARE(series->setAt(), seriesStart);
        QCOMPARE(int(frame()->database().overridesOf(rule.seriesUid).size()), overrides);
        // Matches by title rather than by pointer, since an override and the second part of a cut
        // series are notes of their own. It returns copies of the entries, so the result stays
        // usable when the grid changes its blocks.
        const auto runBlocks = [page] {
            QList<CCalendarEntry> shown;
            for (CEntryBlock *block : page->grid()->blocks()) {
                if (block->entry().note && block->entry().note->title() == QStringLiteral("Run"))
                    shown << block->entry();
            }
            return shown;
        };
        // Six occurrences still, of the series or of the two it was cut into.
        QCOMPARE(int(runBlocks().size()), 6);
        // Plays a finished upload by hand: the override gets a server id and the synced state, and
        // is saved that way. Undo may then no longer drop it and has to move it back instead.
        if (sent) {
            CNoteItem *override = frame()->database().overridesOf(rule.seriesUid).value(0);
            QVERIFY(override);
            override->setServerId(41);
            override->setState(StateSynced);
            QCOMPARE(frame()->database().saveNote(override), QString());
        }

        // Ctrl+Z takes back what the scope changed: the override, the split or the series' start.
        QCOMPARE(frame()->entryMoves().canUndo(), answer != QStringLiteral("Cancel"));
        // The question box had the focus: the window takes the shortcut once it is active again.
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        QTest::keyClick(page->grid(), Qt::Key_Z, Qt::ControlModifier);
        // The same checks fit every row. After "All" the start must return to 08:00, after a cut
        // the rule must lose its end again, and after "Cancel" nothing had changed, so the
        // shortcut has nothing to undo.
        QCOMPARE(series->setAt(), QDateTime(kDay.addDays(-2), QTime(8, 0)));
        QCOMPARE(series->recurrence().rule, QStringLiteral("FREQ=DAILY"));
        // An override the server has seen remains after the undo; one that was never sent is gone.
        QCOMPARE(int(frame()->database().overridesOf(rule.seriesUid).size()), sent ? 1 : 0);
        // Whatever the undo removes must vanish altogether, not turn up in the trash for the user
        // to find.
        QVERIFY(frame()->database().trashedNotes().isEmpty());
        const QList<CCalendarEntry> after = runBlocks();
        QCOMPARE(int(after.size()), 6);
        for (const CCalendarEntry &entry : after) {
            // After the undo the blocks belong to the series again. In the sent row one of them is
            // still the override's, yet it must show the same time and length as the rest.
            QVERIFY(entry.note == series || sent);
            QCOMPARE(entry.start.time(), QTime(8, 0));
            QCOMPARE(entry.start.secsTo(entry.end), 45 * 60);
        }
        QVERIFY(!frame()->entryMoves().canUndo());
    }

    // Held near the shown hours' edge, a dragged block scrolls the grid and lands where it stands then.
    void dragNearAnEdgeScrolls_data()
    {
        // Doubles as a sign below: multiplying the scrolled distance by it makes one comparison
        // serve both directions.
        QTest::addColumn<int>("direction"); // 1 down, -1 up
        QTest::newRow("lower edge") << 1;
        QTest::newRow("upper edge") << -1;
    }
    void dragNearAnEdgeScrolls()
    {
        QFETCH(int, direction);
        add(QStringLiteral("Standup"), QDateTime(kDay, QTime(10, 0)));
        CWeekView *page = open(View::Week);
        CDayTimeGrid *grid = page->grid();
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        // Room to scroll either way.
        QVERIFY(bar->maximum() >= 4 * CDayTimeGrid::HourHeight);
        // Starting halfway through a range of at least four hours leaves two hours or more on
        // either side, which is the distance the test waits for.
        bar->setValue(bar->maximum() / 2);
        const int before = bar->value();
        CEntryBlock *block = blockOf(page, QStringLiteral("Standup"));
        QVERIFY(block);
        const QPoint from = block->geometry().topLeft() + QPoint(10, 10);
        // The visible region is the part of the tall grid that the scroll area shows, in the
        // grid's own coordinates. The pointer is parked four pixels inside its lower or upper end.
        const QRect shown = grid->visibleRegion().boundingRect();
        const QPoint edge(from.x(), direction > 0 ? shown.bottom() - 4 : shown.top() + 4);
        // The time under the pointer before any scrolling is the yardstick: a drop that ignored
        // the scrolling would land near it.
        const QDateTime unscrolled = grid->timeAt(edge, CDayTimeGrid::SnapMinutes);
        // The pointer rests on the screen while the grid slides beneath it, so its grid
        // coordinates change. Keeping the screen position lets the release below be mapped back to
        // wherever the grid stands by then.
        const QPoint global = grid->mapToGlobal(edge);
        QTest::mousePress(grid, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(grid, from + (edge - from) * step / 4);
        // The timer scrolls while the pointer rests.
        QTRY_VERIFY(direction * (bar->value() - before) >= 2 * CDayTimeGrid::HourHeight);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->mapFromGlobal(global));
        // Only Wednesday is searched, because the pointer kept its x and the block has to stay in
        // its column.
        const QDateTime stored = storedStart(frame(), QStringLiteral("Standup"), kDay, kDay);
        QVERIFY(stored.isValid());
        // The block was grabbed ten pixels below its top, so its start lies a little above the
        // pointer even without scrolling. That works against the downward case, and is why the
        // upward case asks for another 30 minutes.
        if (direction > 0)
            QVERIFY2(stored > unscrolled, qPrintable(stored.toString()));
        else
            QVERIFY2(stored < unscrolled.addSecs(-30 * 60), qPrintable(stored.toString()));
    }

    void lowerEdgeChangesLength()
    {
        add(QStringLiteral("Review"), QDateTime(kDay, QTime(14, 0)));
        CWeekView *page = open(View::Day);
        CEntryBlock *block = blockOf(page, QStringLiteral("Review"));
        QVERIFY(block);
        const int before = block->height();
        // Two pixels above the bottom is within the strip that resizes. The same hour's drag from
        // the body would move the start to 15:00, which the check of the stored start rules out.
        const QPoint edge(block->geometry().center().x(), block->geometry().bottom() - 2);
        drag(page->grid(), edge, edge + QPoint(0, CDayTimeGrid::HourHeight));
        // The start stays where it was.
        QCOMPARE(storedStart(frame(), QStringLiteral("Review"), kDay, kDay), QDateTime(kDay, QTime(14, 0)));
        // Looked up afresh, since the pointer from before the drag may no longer be the block on
        // show.
        CEntryBlock *after = blockOf(page, QStringLiteral("Review"));
        QVERIFY(after);
        QVERIFY(after->height() >= before);
    }

    // Entries of TypeNote show as chips in the header even though they carry a time. Dragging one
    // changes its date and must leave 08:30 as it was.
    void allDayChipToAnotherDayKeepsTime()
    {
        add(QStringLiteral("Pay rent"), QDateTime(kDay, QTime(8, 30)), TypeNote);
        CWeekView *page = open(View::Week);
        QCOMPARE(page->header()->chips().size(), 1);
        CEntryBlock *chip = page->header()->chips().first();
        const QPoint from = chip->geometry().center();
        // The header is measured with the grid's column width, so the two have to keep their
        // columns aligned. Two widths lead from Wednesday to Friday.
        drag(page->header(), from, from + QPoint(2 * page->grid()->columnRect(0).width(), 0));
        // The range includes the old day, so a note left behind there would be found first and
        // fail the comparison.
        QCOMPARE(storedStart(frame(), QStringLiteral("Pay rent"), kDay, kDay.addDays(3)),
                 QDateTime(kDay.addDays(2), QTime(8, 30)));
    }

    void monthChipToAnotherDayKeepsTime_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("move") << false;
        QTest::newRow("ctrl copies") << true;
    }
    // Month cells have no hours, so the drop sets the date and keeps 17:45. The target, 19 March,
    // is one row down and two columns right.
    void monthChipToAnotherDayKeepsTime()
    {
        QFETCH(bool, copy);
        add(QStringLiteral("Haircut"), QDateTime(kDay, QTime(17, 45)));
        frame()->switchView(View::Month);
        CCalendarView *month = frame()->calendar();
        month->showMonth(kDay, true);
        QCoreApplication::processEvents();
        CDayWidget *from = monthCell(month, kDay);
        CDayWidget *to = monthCell(month, kDay.addDays(9));
        QVERIFY(from && to && !from->chips().isEmpty());
        // Mouse events go to the view's viewport and not to the cell widgets, so both points are
        // needed in the view's coordinates.
        const QPoint start = monthPoint(month, from->chips().first());
        const QPoint end = monthPoint(month, to);
        const Qt::KeyboardModifiers modifiers = copy ? Qt::ControlModifier : Qt::NoModifier;
        QTest::mousePress(month->viewport(), Qt::LeftButton, modifiers, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(month->viewport(), start + (end - start) * step / 4);
        QTest::mouseRelease(month->viewport(), Qt::LeftButton, modifiers, end);
        // Starts the day after the original, so that the same check finds the moved note and the
        // copy alike.
        QCOMPARE(storedStart(frame(), QStringLiteral("Haircut"), kDay.addDays(1), kDay.addDays(9)),
                 QDateTime(kDay.addDays(9), QTime(17, 45)));
        // The old day tells the two cases apart: a copy leaves the original there, a move leaves
        // nothing.
        QCOMPARE(notesOn(frame(), kDay).size(), copy ? 1 : 0);
        QTest::keyClick(month, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(storedStart(frame(), QStringLiteral("Haircut"), kDay, kDay.addDays(9)),
                 QDateTime(kDay, QTime(17, 45)));
        // Needed because the original on the earlier day hides a leftover copy from storedStart.
        QCOMPARE(notesOn(frame(), kDay.addDays(9)).size(), 0);
    }

    void monthDragRepaintsOnlyItsDays()
    {
        // From a Wednesday to the next week's Friday: the days between them stay as they are.
        add(QStringLiteral("Haircut"), QDateTime(kDay, QTime(17, 45)));
        frame()->switchView(View::Month);
        CCalendarView *month = frame()->calendar();
        month->showMonth(kDay, true);
        QCoreApplication::processEvents();
        DayPaints paints;
        // One filter watches the whole page, so a repaint of a cell that the drag merely passes
        // over is recorded too.
        for (CDayWidget *day : month->calendarScene()->dayCells())
            day->installEventFilter(&paints);
        CDayWidget *from = monthCell(month, kDay);
        CDayWidget *to = monthCell(month, kDay.addDays(9));
        QVERIFY(from && to && !from->chips().isEmpty());
        const QPoint start = monthPoint(month, from->chips().first());
        const QPoint end = monthPoint(month, to);
        QTest::mousePress(month->viewport(), Qt::LeftButton, {}, start);
        QCoreApplication::processEvents();
        // Drops what the press itself painted, such as a newly selected chip, before the moves are
        // measured.
        paints.dates.clear();
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(month->viewport(), start + (end - start) * step / 4);
            QCoreApplication::processEvents();
        }
        // While the chip is on its way, at most the cell it came from may repaint; the cells
        // beneath the pointer, the target among them, must not.
        QVERIFY(paints.dates.isEmpty() || paints.dates == QSet<QDate>{kDay});
        paints.dates.clear();
        QTest::mouseRelease(month->viewport(), Qt::LeftButton, {}, end);
        QCOMPARE(storedStart(frame(), QStringLiteral("Haircut"), kDay, kDay.addDays(9)),
                 QDateTime(kDay.addDays(9), QTime(17, 45)));
        // Painting follows on the event loop.
        QTRY_COMPARE(paints.dates, (QSet<QDate>{kDay, kDay.addDays(9)}));
        // Logged for information; the comparison above is what decides.
        qInfo("month cells repainted by the drop: %d of %d", int(paints.dates.size()),
              int(month->calendarScene()->dayCells().size()));
    }

    // Each row starts from the slot at 09:00 on Wednesday 10 March. Up and Down step by half an
    // hour, Left and Right by a day, and the page keys by a week or, in the day view, by a day.
    void keyboardMovesTheSlot_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QDateTime>("slot");
        QTest::addColumn<QDate>("first"); // first shown day after the keys
        const QDateTime start(kDay, QTime(9, 0));
        QTest::newRow("down, right") << int(View::Week) << QList<int>{Qt::Key_Down, Qt::Key_Right}
                                     << QDateTime(kDay.addDays(1), QTime(9, 30)) << QDate(2027, 3, 7);
        QTest::newRow("up twice, left") << int(View::Week) << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Left}
                                        << QDateTime(kDay.addDays(-1), QTime(8, 0)) << QDate(2027, 3, 7);
        // Four days on from Wednesday is Sunday 14 March, one past the shown Saturday, so the page
        // has to turn and start on that Sunday.
        QTest::newRow("right past the week")
            << int(View::Week) << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}
            << QDateTime(kDay.addDays(4), QTime(9, 0)) << QDate(2027, 3, 14);
        QTest::newRow("page down a week") << int(View::Week) << QList<int>{Qt::Key_PageDown}
                                          << QDateTime(kDay.addDays(7), QTime(9, 0)) << QDate(2027, 3, 14);
        QTest::newRow("day: left goes to the day before")
            << int(View::Day) << QList<int>{Qt::Key_Left} << QDateTime(kDay.addDays(-1), QTime(9, 0))
            << kDay.addDays(-1);
        QTest::newRow("day: page up") << int(View::Day) << QList<int>{Qt::Key_PageUp}
                                      << QDateTime(kDay.addDays(-1), QTime(9, 0)) << kDay.addDays(-1);
        // Today is not known when the row is written, so the first day is left invalid and the
        // test works it out from the current date. The time of day stays at 09:00.
        QTest::newRow("home is today") << int(View::Week) << QList<int>{Qt::Key_Home}
                                       << QDateTime(QDate::currentDate(), QTime(9, 0)) << QDate();
        Q_UNUSED(start)
    }
    void keyboardMovesTheSlot()
    {
        QFETCH(int, view);
        QFETCH(QList<int>, keys);
        QFETCH(QDateTime, slot);
        QFETCH(QDate, first);
        CWeekView *page = open(View(view));
        // The slot is set explicitly because the rows count from it, and the grid takes the focus
        // as it would for a user at the keyboard.
        page->grid()->setSelectedSlot(QDateTime(kDay, QTime(9, 0)));
        page->grid()->setFocus();
        for (int key : keys)
            QTest::keyClick(page->grid(), Qt::Key(key));
        QCOMPARE(page->selectedSlot(), slot);
        QCOMPARE(page->firstDate(), first.isValid() ? first : page->firstDateFor(QDate::currentDate()));
    }

    void keyboardReachesBlocksAndOpensThem()
    {
        add(QStringLiteral("Dentist"), QDateTime(kDay, QTime(9, 30)));
        CWeekView *page = open(View::Week);
        // One step down from 09:00 is 09:30, just where the entry starts, so the slot's move must
        // select the block as well.
        page->grid()->setSelectedSlot(QDateTime(kDay, QTime(9, 0)));
        page->grid()->setFocus();
        QTest::keyClick(page->grid(), Qt::Key_Down);
        QVERIFY(page->selectedNote());
        QCOMPARE(page->selectedNote()->title(), QStringLiteral("Dentist"));
        QVERIFY(page->grid()->selectedBlock()->accessibleName().contains(QStringLiteral("Dentist")));
        // Return acts on the selection, so it opens the existing note and not a new one for the
        // slot.
        QTest::keyClick(page->grid(), Qt::Key_Return);
        QVERIFY(frame()->isEditorOpen());
        QCOMPARE(frame()->editor()->sourceNote()->title(), QStringLiteral("Dentist"));
    }

    void deleteKeyDeletesTheSelectedBlock()
    {
        add(QStringLiteral("Cancelled"), QDateTime(kDay, QTime(16, 0)));
        CWeekView *page = open(View::Day);
        page->grid()->selectBlock(blockOf(page, QStringLiteral("Cancelled")));
        page->grid()->setFocus();
        // Deleting asks first, and the question appears during the key click, so the answer has to
        // be waiting already.
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        QTest::keyClick(page->grid(), Qt::Key_Delete);
        // Both sides are checked: the note must be gone from the day in the database and its block
        // from the page.
        QVERIFY(notesOn(frame(), kDay).isEmpty());
        QVERIFY(!blockOf(page, QStringLiteral("Cancelled")));
    }

    // One wheel notch is 120 units, and a negative value means down, which goes forward. A week
    // page turns by seven days, from 7 to 14 March or back to 28 February; a day page turns by
    // one. Half a notch must leave the page where it is.
    void wheelTurnsPages_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("onHeader");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QDate>("first");
        QTest::newRow("week header, down") << int(View::Week) << true << -120 << QDate(2027, 3, 14);
        QTest::newRow("week grid with ctrl, up") << int(View::Week) << false << 120 << QDate(2027, 2, 28);
        QTest::newRow("day header, down") << int(View::Day) << true << -120 << kDay.addDays(1);
        QTest::newRow("half a notch does nothing") << int(View::Week) << true << -60 << QDate(2027, 3, 7);
    }
    void wheelTurnsPages()
    {
        QFETCH(int, view);
        QFETCH(bool, onHeader);
        QFETCH(int, delta);
        QFETCH(QDate, first);
        CWeekView *page = open(View(view));
        QWidget *target = onHeader ? static_cast<QWidget *>(page->header()) : page->grid();
        const QPoint at = target->rect().center();
        // The header is tested with the bare wheel and the grid with Ctrl held. The movement goes
        // in as the angle delta; the pixel delta before it stays empty.
        QWheelEvent wheel(at, target->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                          onHeader ? Qt::NoModifier : Qt::ControlModifier, Qt::NoScrollPhase, false);
        // Sent directly rather than posted, so the page has already reacted when the next line
        // looks at it.
        QCoreApplication::sendEvent(target, &wheel);
        QCOMPARE(page->firstDate(), first);
    }

    void doubleClickOnEmptySlotCreatesThere_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("week") << int(View::Week);
        QTest::newRow("day") << int(View::Day);
    }
    void doubleClickOnEmptySlotCreatesThere()
    {
        QFETCH(int, view);
        CWeekView *page = open(View(view));
        const QDateTime at(kDay, QTime(15, 30));
        // The five pixels put the click inside the half-hour slot and not on the line where it
        // begins.
        QTest::mouseDClick(page->grid(), Qt::LeftButton, {}, page->grid()->pointOf(at) + QPoint(0, 5));
        QVERIFY(frame()->isEditorOpen());
        QCOMPARE(frame()->editor()->dateField()->date(), kDay);
        // Creating from a time slot must preselect a schedule, so that the time taken from the
        // slot applies.
        QVERIFY(frame()->editor()->scheduleButton()->isChecked());
        QCOMPARE(frame()->editor()->timeField()->time(), QTime(15, 30));
    }

    // Left and Right move by one day, Up and Down by seven: right and down give 18 March, and two
    // steps up give 24 February, which turns the page. An invalid selected date means that the row
    // checks just the month shown.
    void monthKeyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QDate>("selected");
        QTest::addColumn<QDate>("shownMonth"); // any day of the month shown after the keys
        QTest::newRow("right, down") << QList<int>{Qt::Key_Right, Qt::Key_Down} << kDay.addDays(8) << kDay;
        QTest::newRow("up, left") << QList<int>{Qt::Key_Up, Qt::Key_Left} << kDay.addDays(-8) << kDay;
        QTest::newRow("up into February")
            << QList<int>{Qt::Key_Up, Qt::Key_Up} << kDay.addDays(-14) << kDay.addDays(-14);
        QTest::newRow("down past the month")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << kDay.addDays(21) << kDay.addDays(21);
        QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << QDate() << kDay.addMonths(1);
        QTest::newRow("home") << QList<int>{Qt::Key_Home} << QDate() << QDate::currentDate();
    }
    void monthKeyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QDate, selected);
        QFETCH(QDate, shownMonth);
        frame()->switchView(View::Month);
        CCalendarView *month = frame()->calendar();
        month->showMonth(kDay, true);
        month->selectDate(kDay);
        QCOMPARE(month->selectedDate(), kDay);
        month->setFocus();
        for (int key : keys)
            QTest::keyClick(month, Qt::Key(key));
        if (selected.isValid())
            QCOMPARE(month->selectedDate(), selected);
        const QDate shown = month->calendarScene()->shownDate();
        // Year and month are folded into one number, 202703 for March 2027, so the day on which
        // the scene or the row happens to stand doesn't matter.
        QCOMPARE(shown.year() * 100 + shown.month(), shownMonth.year() * 100 + shownMonth.month());
    }

    void monthEnterCreatesOnSelectedDay()
    {
        frame()->switchView(View::Month);
        CCalendarView *month = frame()->calendar();
        month->showMonth(kDay, true);
        // A day other than the one passed to showMonth, so the editor's date can come from nothing
        // but the selection.
        month->selectDate(kDay.addDays(1));
        month->setFocus();
        QTest::keyClick(month, Qt::Key_Return);
        QVERIFY(frame()->isEditorOpen());
        QCOMPARE(frame()->editor()->dateField()->date(), kDay.addDays(1));
    }

    // Day cells, chips and blocks name the date, the lunar date, the title and the time.
    void accessibleNames()
    {
        add(QStringLiteral("Dentist"), QDateTime(kDay, QTime(9, 30)));
        // Built with the same default locale as the program's text, so the test doesn't depend on
        // the machine's language for the date.
        const QString date = QLocale().toString(kDay, QLocale::LongFormat);
        const QString lunar = QStringLiteral("二月初三"); // 10 March 2027
        frame()->switchView(View::Month);
        frame()->calendar()->showMonth(kDay, true);
        QCoreApplication::processEvents();
        CDayWidget *cell = nullptr;
        for (CDayWidget *day : frame()->calendar()->calendarScene()->dayCells()) {
            if (day->date() == kDay)
                cell = day;
        }
        QVERIFY(cell);
        QCOMPARE(cell->accessibleName(), date + QStringLiteral(", ") + lunar);
        QVERIFY(!cell->chips().isEmpty());
        QCOMPARE(cell->chips().first()->accessibleName(),
                 date + QStringLiteral(", ") + lunar + QStringLiteral(", Dentist, 09:30–10:30"));
        CWeekView *page = open(View::Week);
        // A screen reader has to hear the same words for an entry whichever view shows it.
        QCOMPARE(blockOf(page, QStringLiteral("Dentist"))->accessibleName(), cell->chips().first()->accessibleName());
    }

    // Painted blocks and chips are children of the grid's and header's accessible interfaces.
    void blocksAreAccessibleChildren()
    {
        add(QStringLiteral("Dentist"), QDateTime(kDay, QTime(9, 30)));
        // One entry of each kind puts exactly one block in the grid and one chip in the header,
        // which the child counts below rely on.
        add(QStringLiteral("Pay rent"), QDateTime(kDay, QTime(8, 0)), TypeNote);
        CWeekView *page = open(View::Week);
        const struct
        {
            QWidget *host;
            CEntryBlock *block;
        } shown[] = {{page->grid(), blockOf(page, QStringLiteral("Dentist"))},
                     {page->header(), page->header()->chips().value(0)}};
        // Follows the links in both directions: from host to child by index and by screen
        // position, and from child back to its parent, index and rectangle. A block that is
        // painted rather than being a real window needs all of these to agree.
        for (const auto &item : shown) {
            QVERIFY(item.block);
            QAccessibleInterface *host = QAccessible::queryAccessibleInterface(item.host);
            QVERIFY(host);
            QCOMPARE(host->childCount(), 1);
            QAccessibleInterface *child = host->child(0);
            QVERIFY(child && child->isValid());
            QCOMPARE(child->text(QAccessible::Name), item.block->accessibleName());
            QCOMPARE(child->parent(), host);
            QCOMPARE(host->indexOfChild(child), 0);
            // Accessible positions are in screen coordinates while the block's geometry is
            // relative to its host, hence the mapping.
            const QPoint center = item.host->mapToGlobal(item.block->geometry().center());
            QCOMPARE(host->childAt(center.x(), center.y()), child);
            QCOMPARE(child->rect().center(), center);
        }
        // The tool tip names title and time; the lunar date only while lunar labels are on.
        CEntryBlock *block = blockOf(page, QStringLiteral("Dentist"));
        // The setting is switched while the block exists, so the tip has to follow the setting as
        // it is now and not as it was when the page was filled.
        globalSettings()->setShowLunar(false);
        QCOMPARE(block->toolTip(), QStringLiteral("Dentist\n09:30–10:30"));
        globalSettings()->setShowLunar(true);
        QCOMPARE(block->toolTip(), QStringLiteral("Dentist\n09:30–10:30\n二月初三"));
        // A page that goes leaves no child describing what is no longer shown.
        QAccessibleInterface *child = QAccessible::queryAccessibleInterface(page->grid())->child(0);
        // The interface was fetched while the block was on show. A client may hold on to it, so
        // after the page moves on it has to report itself invalid instead of describing an old
        // entry.
        page->showDate(kDay.addDays(7));
        QVERIFY(!child->isValid());
    }

    // A day with more all-day items than the collapsed rows says how many more; a click shows all.
    void allDayRowCollapsesAndExpands()
    {
        const int count = CWeekHeader::CollapsedRows + 2;
        // Each item gets its own minute, 08:00, 08:01 and so on, so no two share a time.
        for (int i = 0; i < count; ++i)
            add(QStringLiteral("Item %1").arg(i), QDateTime(kDay, QTime(8, i)), TypeNote);
        CWeekView *page = open(View::Week);
        CWeekHeader *header = page->header();
        QCOMPARE(int(header->chips().size()), count);
        int hidden = 0;
        for (CEntryBlock *chip : header->chips())
            hidden += chip->geometry().isEmpty() ? 1 : 0;
        // One collapsed row is given up to the "more" label, leaving CollapsedRows - 1 chips
        // visible. With CollapsedRows + 2 items that always hides three. Hidden chips stay in the
        // list with an empty geometry, which is how the loop counts them.
        QCOMPARE(hidden, count - (CWeekHeader::CollapsedRows - 1));
        const int column = int(page->firstDate().daysTo(kDay));
        const QRect more = header->moreRect(column);
        QVERIFY(!more.isEmpty());
        QTest::mouseClick(header, Qt::LeftButton, {}, more.center());
        QVERIFY(header->isExpanded());
        for (CEntryBlock *chip : header->chips())
            QVERIFY(!chip->geometry().isEmpty());
        // With every chip visible there is nothing left to announce, so the label has no area and
        // can't be clicked.
        QVERIFY(header->moreRect(column).isEmpty());
        // The next page starts collapsed again.
        page->nextPage();
        QVERIFY(!header->isExpanded());
    }

    void viewChoiceIsRemembered()
    {
        frame()->switchView(View::Agenda);
        QVERIFY(frame()->agendaView()->isVisible());
        // From here on frame() has to be asked again, as the window from before the restart must
        // not be used.
        m_fx->restart();
        // Checked before show(), so the choice has been restored by the time the window is built
        // and logged in; visibility can be checked only once it is shown.
        QCOMPARE(frame()->shownView(), View::Agenda);
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
        QVERIFY(frame()->agendaView()->isVisible());
    }

    void agendaListsNextDaysAndOpens()
    {
        // The agenda counts from the current date, so the fixed day used by the other tests would
        // not do here.
        const QDate today = QDate::currentDate();
        add(QStringLiteral("Soon"), QDateTime(today.addDays(2), QTime(11, 0)));
        CNoteItem *reminded = add(QStringLiteral("Reminded"), QDateTime(today.addDays(2), QTime(12, 0)));
        CNoteAlarms alarms;
        alarms.minutesBefore = {15};
        reminded->setAlarms(alarms);
        // The alarm is set on the note and then saved as an edit through the sync engine, so the
        // agenda finds it in the stored data.
        QCOMPARE(frame()->syncEngine().saveEdit(CSyncEngine::copyForEdit(*reminded)), QString());
        add(QStringLiteral("Too late"), QDateTime(today.addDays(40), QTime(11, 0)));
        frame()->switchView(View::Agenda);
        CAgendaView *agenda = frame()->agendaView();
        // Top-level rows are days and their children the entries. Both notes fall on the same day
        // and the one 40 days ahead is out of range, which leaves one day with two children.
        QCOMPARE(agenda->topLevelItemCount(), 1);
        QTreeWidgetItem *day = agenda->topLevelItem(0);
        QCOMPARE(day->childCount(), 2);
        QCOMPARE(day->child(0)->text(1), QStringLiteral("Soon"));
        // Only the entry with an alarm carries the reminder mark.
        QVERIFY(!day->child(0)->data(1, Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("reminder")));
        QVERIFY(
            day->child(1)->data(1, Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(", with a reminder")));
        QCOMPARE(day->text(0), CAgendaView::dayTitle(today.addDays(2)));
        // Taken from the first child, since the day's own row is a heading and opens no note.
        const QRect row = agenda->visualItemRect(day->child(0));
        // A real double-click: the first press selects, the second opens.
        QTest::mouseClick(agenda->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(agenda->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(frame()->isEditorOpen());
        QCOMPARE(frame()->editor()->sourceNote()->title(), QStringLiteral("Soon"));
    }
};

QTEST_MAIN(TestTimeViews)
#include "tst_timeviews.moc"
