/*
 * Exercises the month page as a user meets it: notes go into a store, a CCalendarView shows a
 * month, mouse events go to its window, and the checks read cells, chips, signals and geometry. A
 * test normally runs addNote(), then showMonth(..., true) or a refresh so that the chips are read,
 * then settle() before a chip is clicked. windowPos() joins the two worlds by turning a point in
 * an embedded widget into a window position. Settings and folder are shared by the whole run,
 * while init() and cleanup() give each test its own store and view.
 */
#include "CArrowWidget.h"
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CDatabaseManager.h"
#include "CDayWidget.h"
#include "CMoreNotesWidget.h"
#include "CNoteItem.h"
#include "CNoteItemWidget.h"
#include "CalendarTestEnv.h"

#include <QGraphicsProxyWidget>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// doubleClickOnChipEditsItsNote() reads a CNoteItem * back out of a recorded signal argument with
// value<CNoteItem *>(), and a QVariant can hold the pointer only when its type is known to the
// meta-type system.
Q_DECLARE_METATYPE(CNoteItem *)

// The month page driven through the view, with a real store in a temporary folder and
// mouse events delivered to the view's window like the platform does.
class TestCalendarScene : public QObject
{
    Q_OBJECT
    std::unique_ptr<CalendarTestEnv> m_env;
    // Declared before m_view, because members are destroyed in reverse order and the view works on
    // a raw pointer to this store.
    std::unique_ptr<CDatabaseManager> m_db;
    std::unique_ptr<CCalendarView> m_view;
    // Raised before use and not set back, so the first store is notes-1.mirelo, the next
    // notes-2.mirelo. No test, and no data row, opens a file that an earlier one has filled.
    int m_dbNumber = 0;

    // Valid only between init() and cleanup(), since it goes through m_view. The tests fetch the
    // scene anew at each use instead of keeping a pointer.
    CCalendarScene *scene() const { return m_view->calendarScene(); }

    // Creates a note at 10:30 on the given day and inserts it into the store. The view is not
    // told: a chip appears only after a later showMonth() with reload, refresh() or refreshDate().
    // The returned pointer is the one the chips are later compared with, so callers must not
    // delete it.
    CNoteItem *addNote(const QDate &date, const QString &title, int state = StateSynced, int type = TypeNote)
    {
        auto *note = new CNoteItem(m_db.get());
        note->setTitle(title);
        note->setType(type);
        note->setState(state);
        // The fixed time matters to seriesShowsOnEachDayItOccurs(), whose exception names the same
        // 10:30.
        note->setSetAt(QDateTime(date, QTime(10, 30)));
        note->setContent(title.toUtf8());
        // insertNote() answers with an error text, empty on success. QVERIFY contains a plain
        // return and so cannot be used in a function that returns a pointer; a failure is logged
        // here and shows up in the caller's own checks.
        const QString error = m_db->insertNote(note);
        if (!error.isEmpty())
            qWarning() << "insert failed" << error;
        return note;
    }

    // Looks the date up among the cells of the page now shown, grey days of the adjacent months
    // included. It gives null for a date off the page, and most callers dereference the result at
    // once, so they must show the right month first.
    CDayWidget *cellOf(const QDate &date) const
    {
        for (CDayWidget *cell : scene()->dayCells()) {
            if (cell->date() == date)
                return cell;
        }
        return nullptr;
    }

    // Window position of a point inside a widget embedded (directly or as a child) in the scene.
    QPoint windowPos(QWidget *widget, QPoint local = QPoint(-1, -1)) const
    {
        // (-1, -1) stands for "not given" and becomes the centre of the widget, which is where
        // click() and doubleClick() aim.
        if (local == QPoint(-1, -1))
            local = widget->rect().center();
        // Only the outermost widget is embedded through a proxy. For a chip or an arrow the loop
        // climbs to the cell that holds it; for a cell it stops at once.
        QWidget *cell = widget;
        while (cell->parentWidget())
            cell = cell->parentWidget();
        const QGraphicsProxyWidget *proxy = cell->graphicsProxyWidget();
        // The proxy's item coordinates are those of the cell, so the point goes from widget to
        // cell, then to the scene.
        const QPointF scenePos = proxy->mapToScene(QPointF(widget->mapTo(cell, local)));
        // mapFromScene() gives viewport coordinates and takes scrolling into account. mapTo() adds
        // the offset of the viewport inside the view, which is the top-level window here, so the
        // result fits windowHandle().
        return m_view->viewport()->mapTo(m_view.get(), m_view->mapFromScene(scenePos));
    }

    // Sends the press and release to the QWindow, not to the widget, so that they travel through
    // view, scene and proxy as real ones do. The target has to be laid out and inside the
    // viewport, or the click lands on something else.
    void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(m_view->windowHandle(), button, {}, windowPos(widget));
    }
    // One call makes the target report click, dbClick and click again, in this order. Tests that
    // count selection signals therefore expect three of them.
    void doubleClick(QWidget *widget)
    {
        QTest::mouseDClick(m_view->windowHandle(), Qt::LeftButton, {}, windowPos(widget));
    }

    // Lets new chips get their place in the cell before they are clicked.
    static void settle() { QCoreApplication::processEvents(); }

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants, so the pointer type is registered before
        // a spy on editNote is made.
        qRegisterMetaType<CNoteItem *>();
        m_env = std::make_unique<CalendarTestEnv>();
        QVERIFY(m_env->isValid());
        // Errors that the store hands to this handler end up in the test log, where they can be
        // read next to the failing check.
        CDatabaseManager::setErrorBoxHandler(
            [](const QString &title, const QString &text) { qWarning() << "error box" << title << text; });
    }
    void cleanupTestCase()
    {
        CDatabaseManager::setErrorBoxHandler(nullptr);
        // Goes last: cleanup() has by then dropped the view and store of the final test, whose
        // file lies in this folder.
        m_env.reset();
    }
    // Qt Test calls this before each test function and again before each row of a data table.
    void init()
    {
        // The settings outlive a test, and pageStartsOnTheFirstDayOfWeek() changes this one.
        // Setting it again, before the view is built, keeps the dates expected elsewhere right:
        // with Sunday first, September 2012 begins on 26 August.
        m_env->settings()->setFirstDayOfWeek(7);
        m_env->settings()->setShowLunar(false);
        m_db = std::make_unique<CDatabaseManager>();
        QVERIFY(m_db->openDatabase(m_env->path(QStringLiteral("notes-%1.mirelo").arg(++m_dbNumber))));
        m_view = std::make_unique<CCalendarView>(m_db.get());
        // Large enough for the whole page without a scroll bar, as the last row of
        // smallViewScrollsToEveryWeek_data() checks with the same size. Clicks can thus reach all
        // weeks.
        m_view->resize(1000, 760);
        m_view->show();
        // The window handle that the mouse helpers use exists only once the view is shown, and
        // positions are dependable only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // The view goes first because it was built on the store's raw pointer and its chips point
        // to notes that the store keeps.
        m_view.reset();
        m_db.reset();
    }

    void startsOnTheCurrentMonthWithoutChips();
    // Qt Test pairs a slot ending in _data with the slot of the same name without it, and runs the
    // latter once per row. Renaming one means renaming both, and both must stay private slots to
    // be found.
    void pageStartsOnTheFirstDayOfWeek_data();
    void pageStartsOnTheFirstDayOfWeek();
    void monthArithmeticClampsTheDay_data();
    void monthArithmeticClampsTheDay();
    void reloadFlagDecidesWhetherChipsAreRead();
    void onlyVisibleNotesGetChips();
    void seriesShowsOnEachDayItOccurs();
    void pageEdgesTakeTheRightNotes_data();
    void pageEdgesTakeTheRightNotes();
    void refreshDateOutsideThePageDoesNothing();
    void clickSelectsOneDayAndAnnouncesIt();
    void clickOnHeaderClearsTheDaySelectionSilently();
    void dayAndChipSelectionsAreIndependent();
    void chipSelectionSurvivesRebuildingTheDay();
    void doubleClickOnAdjacentMonthDayAsksForNewNote();
    void doubleClickOnHeaderAsksForNothing();
    void doubleClickOnChipEditsItsNote();
    void rightClickOnDayDoesNothing();
    void titleArrowsAreReportedByTheScene();
    void hoverFollowsTheMouse();
    void programmaticSelectionIsNotEchoed();
    void notesOfMonthRunsFromTheLastChipBack();
    void clearNotesEmptiesEveryDay();
    void sceneFollowsTheViewSize();
    void columnsStayEqualWithCrowdedDays();
    void smallViewScrollsToEveryWeek_data();
    void smallViewScrollsToEveryWeek();
};

// A view built while the store already holds a note for today shows the month but reads no notes
// until refresh() is called.
void TestCalendarScene::startsOnTheCurrentMonthWithoutChips()
{
    addNote(QDate::currentDate(), QStringLiteral("today"));
    // m_view was built before the note existed and would prove nothing, so a second view is made
    // on the same store.
    CCalendarView view(m_db.get());
    QVERIFY(view.isCurrentMonth());
    QCOMPARE(view.calendarScene()->shownDate(), QDate::currentDate());
    QVERIFY(view.notesOfMonth().isEmpty());
    QVERIFY(!view.selectedDate().isValid());
    QVERIFY(!view.selectedNote());
    QCOMPARE(view.calendarScene()->backgroundBrush().color(), QColor(245, 239, 207));
    view.refresh();
    QCOMPARE(view.notesOfMonth().size(), 1);
}

// 1 September 2012 is a Saturday, so the page goes back five days with Monday first (27 August),
// six with Sunday first (26 August) and none with Saturday first. 1 February 2015 is a Sunday and
// needs no leading days with Sunday first.
void TestCalendarScene::pageStartsOnTheFirstDayOfWeek_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<int>("firstDayOfWeek");
    QTest::addColumn<QDate>("firstShown");
    QTest::addColumn<int>("firstHeader");

    QTest::newRow("September 2012, Monday") << QDate(2012, 9, 15) << 1 << QDate(2012, 8, 27) << 1;
    QTest::newRow("September 2012, Sunday") << QDate(2012, 9, 15) << 7 << QDate(2012, 8, 26) << 7;
    QTest::newRow("September 2012, Saturday") << QDate(2012, 9, 15) << 6 << QDate(2012, 9, 1) << 6;
    QTest::newRow("February 2015, Sunday") << QDate(2015, 2, 10) << 7 << QDate(2015, 2, 1) << 7;
    QTest::newRow("February 2015, Monday") << QDate(2015, 2, 10) << 1 << QDate(2015, 1, 26) << 1;
    // Values outside 1 to 7 must give the same page and header as 7 does, hence the same expected
    // dates as in the Sunday row.
    QTest::newRow("damaged setting 0 acts as Sunday") << QDate(2012, 9, 15) << 0 << QDate(2012, 8, 26) << 7;
    QTest::newRow("damaged setting 9 acts as Sunday") << QDate(2012, 9, 15) << 9 << QDate(2012, 8, 26) << 7;
}

void TestCalendarScene::pageStartsOnTheFirstDayOfWeek()
{
    QFETCH(QDate, month);
    QFETCH(int, firstDayOfWeek);
    QFETCH(QDate, firstShown);
    QFETCH(int, firstHeader);

    m_env->settings()->setFirstDayOfWeek(firstDayOfWeek);
    // init() built the view with Sunday first, so the header is brought up to the new setting
    // before the month is shown. Reloading is left off because only dates are checked.
    m_view->updateWeekHeader();
    m_view->showMonth(month, false);

    const QList<CDayWidget *> cells = scene()->dayCells();
    QCOMPARE(cells.size(), 42);
    int inMonth = 0;
    for (int i = 0; i < cells.size(); ++i) {
        QCOMPARE(cells.at(i)->date(), firstShown.addDays(i));
        // Comparing month numbers is enough: 42 days in a row cannot hold the same month of two
        // years.
        QCOMPARE(cells.at(i)->isInShownMonth(), cells.at(i)->date().month() == month.month());
        inMonth += cells.at(i)->isInShownMonth() ? 1 : 0;
    }
    // Together with the unbroken run of dates this shows that the whole month is on the page, not
    // just part of it.
    QCOMPARE(inMonth, month.daysInMonth());
    // The title keeps the very date that was asked for, 15 September say, and not the first of the
    // month.
    QCOMPARE(scene()->titleCell()->date(), month);

    const QList<CDayWidget *> headers = scene()->headerCells();
    QCOMPARE(headers.size(), 7);
    for (int i = 0; i < 7; ++i) {
        // Week days run from 1 to 7 and wrap. With firstHeader 7, column 0 gives (7 - 1 + 0) % 7 +
        // 1 = 7 and column 1 gives 7 % 7 + 1 = 1, so Monday follows Sunday.
        QCOMPARE(headers.at(i)->weekDay(), (firstHeader - 1 + i) % 7 + 1);
        QCOMPARE(headers.at(i)->weekDay(), cells.at(i)->date().dayOfWeek());
    }
    // This February fills exactly four weeks from the first column. The remaining 42 - 28 = 14
    // cells run into March and end on the 14th.
    if (month == QDate(2015, 2, 10) && firstDayOfWeek == 7)
        QCOMPARE(cells.last()->date(), QDate(2015, 3, 14));
}

void TestCalendarScene::monthArithmeticClampsTheDay_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QDate>("shown");

    QTest::newRow("31 January to leap February") << QDate(2012, 1, 31) << 1 << QDate(2012, 2, 29);
    QTest::newRow("31 January to common February") << QDate(2013, 1, 31) << 1 << QDate(2013, 2, 28);
    // Each step starts from the day now shown, not from the first one: 31 January becomes 28
    // February, and from there the next step gives 28 March, not 31.
    QTest::newRow("clamped day stays clamped") << QDate(2013, 1, 31) << 2 << QDate(2013, 3, 28);
    QTest::newRow("31 March back to February") << QDate(2013, 3, 31) << -1 << QDate(2013, 2, 28);
    QTest::newRow("December to January") << QDate(2012, 12, 15) << 1 << QDate(2013, 1, 15);
    QTest::newRow("January back to December") << QDate(2013, 1, 15) << -1 << QDate(2012, 12, 15);
}

void TestCalendarScene::monthArithmeticClampsTheDay()
{
    QFETCH(QDate, start);
    QFETCH(int, steps);
    QFETCH(QDate, shown);

    m_view->showMonth(start, false);
    // Takes the months one at a time, so that clamping can happen at each step. The sign of steps
    // picks the direction and its size the number of calls.
    for (int i = 0; i < qAbs(steps); ++i) {
        if (steps > 0)
            m_view->nextMonth(false);
        else
            m_view->previousMonth(false);
    }
    QCOMPARE(scene()->shownDate(), shown);
    QCOMPARE(scene()->titleCell()->date(), shown);
    // The expected value is worked out from the clock by year and month, since the day shown plays
    // no part in being the current month.
    QCOMPARE(m_view->isCurrentMonth(),
             shown.year() == QDate::currentDate().year() && shown.month() == QDate::currentDate().month());
}

void TestCalendarScene::reloadFlagDecidesWhetherChipsAreRead()
{
    CNoteItem *september = addNote(QDate(2012, 9, 5), QStringLiteral("september"));
    CNoteItem *october = addNote(QDate(2012, 10, 20), QStringLiteral("october"));

    m_view->showMonth(QDate(2012, 9, 1), true);
    QCOMPARE(m_view->notesOfMonth(), QList<CNoteItem *>({september}));
    // Remembers the widget, not the date. On the September page it is cell 10, counted from 26
    // August; the October page begins on 30 September, so the same widget then stands for 10
    // October.
    CDayWidget *holder = cellOf(QDate(2012, 9, 5));

    // Without reloading the dates move on but the chips stay in their cells.
    m_view->nextMonth(false);
    QCOMPARE(m_view->notesOfMonth(), QList<CNoteItem *>({september}));
    QCOMPARE(holder->noteItems(), QList<CNoteItem *>({september}));
    QVERIFY(holder->date() != QDate(2012, 9, 5));

    // Reads the notes for the month now shown. The September chip has to go and the October one
    // has to appear in its proper cell.
    m_view->refresh();
    QCOMPARE(m_view->notesOfMonth(), QList<CNoteItem *>({october}));
    QCOMPARE(cellOf(QDate(2012, 10, 20))->noteItems(), QList<CNoteItem *>({october}));
}

// Notes in the states StateDeleted and StateServerNew get no chip, whatever else is on the day.
// The others keep the order in which they were inserted.
void TestCalendarScene::onlyVisibleNotesGetChips()
{
    const QDate day(2012, 9, 5);
    QList<CNoteItem *> visible;
    // Counts through the states as integers, so it relies on their values following one another
    // without a gap.
    for (int state = StateSynced; state <= StateServerModified; ++state) {
        CNoteItem *note = addNote(day, QStringLiteral("state %1").arg(state), state);
        if (state != StateDeleted && state != StateServerNew)
            visible << note;
    }
    m_view->showMonth(day, true);
    QCOMPARE(cellOf(day)->noteItems(), visible);

    // A note marked deleted loses its chip when its day is refreshed.
    visible.first()->setState(StateDeleted);
    // The store is given the changed state before the day is refreshed. An empty text means that
    // the update succeeded.
    QVERIFY(m_db->updateNote(visible.first(), true, false, false).isEmpty());
    m_view->refreshDate(day);
    QCOMPARE(cellOf(day)->noteItems(), visible.mid(1));
}

// One stored note with a recurrence gets a chip on each day of the page it falls on, while the
// month's list names it once.
void TestCalendarScene::seriesShowsOnEachDayItOccurs()
{
    // Every lunar 初一 and 十五 from 2027's New Year (6 February), but not on 20 February.
    CNoteItem *series = addNote(QDate(2027, 2, 6), QStringLiteral("incense"));
    CNoteRecurrence recurrence;
    recurrence.rule = QStringLiteral("RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=1,15");
    recurrence.seriesUid = QStringLiteral("uid");
    recurrence.exceptions = {QDateTime(QDate(2027, 2, 20), QTime(10, 30))};
    series->setRecurrence(recurrence);
    // The note was inserted as a plain one, so it is saved again after its recurrence has been
    // set.
    QVERIFY(m_db->saveNote(series).isEmpty());
    CNoteItem *plain = addNote(QDate(2027, 3, 8), QStringLiteral("plain"));

    m_view->showMonth(QDate(2027, 3, 1), true);
    QList<QDate> days;
    for (CDayWidget *cell : scene()->dayCells()) {
        if (cell->noteItems().contains(series))
            days.append(cell->date());
    }
    // With Sunday first this page runs from 28 February to 10 April 2027. It takes in the lunar
    // firsts on 8 March and 7 April and the fifteenth on 22 March; 7 April is a grey day and
    // counts as well.
    QCOMPARE(days, QList<QDate>({QDate(2027, 3, 8), QDate(2027, 3, 22), QDate(2027, 4, 7)}));
    QCOMPARE(cellOf(QDate(2027, 3, 8))->noteItems(), QList<CNoteItem *>({series, plain}));
    QVERIFY(cellOf(QDate(2027, 3, 22))->chipOf(series)->showsRepeatMark());
    QVERIFY(!cellOf(QDate(2027, 3, 8))->chipOf(plain)->showsRepeatMark());

    // The month's list (the find pane's) holds the series once.
    QCOMPARE(scene()->notesOfMonth().count(series), 1);

    // Refreshing one day expands the series for that day alone.
    m_view->refreshDate(QDate(2027, 3, 22));
    QCOMPARE(cellOf(QDate(2027, 3, 22))->noteItems(), QList<CNoteItem *>({series}));
}

// The page's notes come from one query over its 42 days and are dealt to the cells by date.
void TestCalendarScene::pageEdgesTakeTheRightNotes_data()
{
    QTest::addColumn<QDateTime>("setAt");
    QTest::addColumn<bool>("shown");
    // September 2012 with Sunday first: 26 August to 6 October.
    QTest::newRow("first moment of the page") << QDateTime(QDate(2012, 8, 26), QTime(0, 0)) << true;
    // Both end days belong to the page in full. 26 August plus 41 days is 6 October, so a note one
    // second before midnight that day is still in, and one at 0:00 on the 7th is out.
    QTest::newRow("last moment of the page") << QDateTime(QDate(2012, 10, 6), QTime(23, 59, 59)) << true;
    QTest::newRow("just before the page") << QDateTime(QDate(2012, 8, 25), QTime(23, 59, 59)) << false;
    QTest::newRow("just after the page") << QDateTime(QDate(2012, 10, 7), QTime(0, 0)) << false;
}

void TestCalendarScene::pageEdgesTakeTheRightNotes()
{
    QFETCH(QDateTime, setAt);
    QFETCH(bool, shown);
    CNoteItem *note = addNote(setAt.date(), QStringLiteral("edge"));
    // addNote() stores 10:30, so the exact moment is set afterwards and written back to the store
    // before a page is read.
    note->setSetAt(setAt);
    QVERIFY(m_db->updateNote(note, false, false, true).isEmpty());
    CNoteItem *middle = addNote(QDate(2012, 9, 15), QStringLiteral("middle"));

    // Shown after another page, so that the cells' chips are taken over from it.
    m_view->showMonth(QDate(2012, 7, 1), true);
    m_view->showMonth(QDate(2012, 9, 1), true);
    QCOMPARE(cellOf(QDate(2012, 9, 15))->noteItems(), QList<CNoteItem *>({middle}));
    // The note in the middle is there in both cases, which tells a missing edge note from a page
    // that failed to load.
    QCOMPARE(m_view->notesOfMonth().size(), shown ? 2 : 1);
    // For a date off the page cellOf() gives null, so the cell is looked at only when the note
    // should be shown.
    if (shown)
        QCOMPARE(cellOf(setAt.date())->noteItems(), QList<CNoteItem *>({note}));
}

// Takes the chips of all cells before and after. The September page has no notes at first, so a
// chip placed by mistake for the December note or for the invalid date would make the two
// snapshots differ.
void TestCalendarScene::refreshDateOutsideThePageDoesNothing()
{
    m_view->showMonth(QDate(2012, 9, 1), true);
    QList<QList<CNoteItemWidget *>> before;
    for (CDayWidget *cell : scene()->dayCells())
        before << cell->chips();

    addNote(QDate(2012, 12, 25), QStringLiteral("christmas"));
    m_view->refreshDate(QDate(2012, 12, 25));
    m_view->refreshDate(QDate());
    QList<QList<CNoteItemWidget *>> after;
    for (CDayWidget *cell : scene()->dayCells())
        after << cell->chips();
    QCOMPARE(after, before);
    QVERIFY(m_view->notesOfMonth().isEmpty());

    // A grey day of the next month is on the page and does get refreshed.
    CNoteItem *october = addNote(QDate(2012, 10, 2), QStringLiteral("october"));
    m_view->refreshDate(QDate(2012, 10, 2));
    QCOMPARE(m_view->notesOfMonth(), QList<CNoteItem *>({october}));
}

void TestCalendarScene::clickSelectsOneDayAndAnnouncesIt()
{
    m_view->showMonth(QDate(2012, 9, 1), true);
    // Two spies, because a click is announced by the scene and passed on by the view, and both
    // have to happen once per click.
    QSignalSpy announced(scene(), &CCalendarScene::itemSelectionChanged);
    QSignalSpy forwarded(m_view.get(), &CCalendarView::itemSelectionChanged);

    click(cellOf(QDate(2012, 9, 12)));
    QCOMPARE(m_view->selectedDate(), QDate(2012, 9, 12));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(forwarded.count(), 1);

    // A second click changes nothing but is still announced.
    click(cellOf(QDate(2012, 9, 12)));
    QCOMPARE(m_view->selectedDate(), QDate(2012, 9, 12));
    QCOMPARE(announced.count(), 2);

    click(cellOf(QDate(2012, 9, 20)));
    QCOMPARE(m_view->selectedDate(), QDate(2012, 9, 20));
    // Counts over the whole page, so a day left selected by the earlier click would be noticed
    // even though selectedDate() already names the new one.
    int selected = 0;
    for (CDayWidget *cell : scene()->dayCells())
        selected += cell->isSelected() ? 1 : 0;
    QCOMPARE(selected, 1);
    QCOMPARE(announced.count(), 3);
}

void TestCalendarScene::clickOnHeaderClearsTheDaySelectionSilently()
{
    CNoteItem *note = addNote(QDate(2012, 9, 5), QStringLiteral("kept"));
    m_view->showMonth(QDate(2012, 9, 1), true);
    settle();
    click(cellOf(QDate(2012, 9, 12)));
    // Sets up both kinds of selection, a day and a chip on another day, to show that the header
    // click clears the first and leaves the second.
    click(cellOf(QDate(2012, 9, 5))->chipOf(note));
    QCOMPARE(m_view->selectedNote(), note);
    QCOMPARE(m_view->selectedDate(), QDate(2012, 9, 12));

    // Created after the clicks that prepare the test, so that they are not counted.
    QSignalSpy announced(scene(), &CCalendarScene::itemSelectionChanged);
    click(scene()->headerCells().at(3));
    QVERIFY(!m_view->selectedDate().isValid());
    QCOMPARE(m_view->selectedNote(), note);
    QCOMPARE(announced.count(), 0);
}

void TestCalendarScene::dayAndChipSelectionsAreIndependent()
{
    CNoteItem *note = addNote(QDate(2012, 9, 5), QStringLiteral("chip"));
    m_view->showMonth(QDate(2012, 9, 1), true);
    settle();
    QSignalSpy announced(scene(), &CCalendarScene::itemSelectionChanged);

    click(cellOf(QDate(2012, 9, 12)));
    CNoteItemWidget *chip = cellOf(QDate(2012, 9, 5))->chipOf(note);
    click(chip);
    QVERIFY(chip->isSelected());
    // The selection is kept in the note as well as in the chip, and both must agree.
    QVERIFY(note->selected());
    QCOMPARE(m_view->selectedNote(), note);
    // The click on the chip selects the chip only, not its day.
    QCOMPARE(m_view->selectedDate(), QDate(2012, 9, 12));
    QCOMPARE(announced.count(), 2);

    click(cellOf(QDate(2012, 9, 20)));
    QCOMPARE(m_view->selectedNote(), note);
    QCOMPARE(m_view->selectedDate(), QDate(2012, 9, 20));
}

void TestCalendarScene::chipSelectionSurvivesRebuildingTheDay()
{
    const QDate day(2012, 9, 5);
    CNoteItem *first = addNote(day, QStringLiteral("first"));
    CNoteItem *second = addNote(day, QStringLiteral("second"));
    CNoteItem *other = addNote(QDate(2012, 9, 6), QStringLiteral("other"));
    m_view->showMonth(day, true);
    settle();

    click(cellOf(day)->chipOf(second));
    // A QPointer turns null when its chip is deleted. A plain pointer could compare equal by
    // chance if a new chip were given the freed address.
    QPointer<CNoteItemWidget> oldChip = cellOf(day)->chipOf(second);
    m_view->refreshDate(day);
    CNoteItemWidget *newChip = cellOf(day)->chipOf(second);
    QCOMPARE(newChip, oldChip.data()); // shown in place
    QVERIFY(newChip->isSelected());
    QVERIFY(newChip->isVisible());
    QCOMPARE(m_view->selectedNote(), second);

    // Selecting another chip clears the rebuilt one, and the mark in its note.
    settle();
    // This chip sits in another cell, so clearing the old selection has to work across the page
    // and not just within one day.
    click(cellOf(QDate(2012, 9, 6))->chipOf(other));
    QVERIFY(!newChip->isSelected());
    QVERIFY(!second->selected());
    QVERIFY(!first->selected());
    QCOMPARE(m_view->selectedNote(), other);
}

void TestCalendarScene::doubleClickOnAdjacentMonthDayAsksForNewNote()
{
    m_view->showMonth(QDate(2012, 9, 1), true);
    QSignalSpy newNote(m_view.get(), &CCalendarView::newNote);
    QSignalSpy announced(scene(), &CCalendarScene::itemSelectionChanged);

    CDayWidget *grey = scene()->dayCells().first();
    QCOMPARE(grey->date(), QDate(2012, 8, 26));
    QVERIFY(!grey->isInShownMonth());
    doubleClick(grey);
    QCOMPARE(newNote.count(), 1);
    QCOMPARE(newNote.at(0).at(0).toDate(), QDate(2012, 8, 26));
    QCOMPARE(m_view->selectedDate(), QDate(2012, 8, 26));
    QCOMPARE(announced.count(), 3); // click, double-click, click
}

void TestCalendarScene::doubleClickOnHeaderAsksForNothing()
{
    m_view->showMonth(QDate(2012, 9, 1), true);
    // A day is selected beforehand, so that the double-click on the header has something to clear.
    click(cellOf(QDate(2012, 9, 12)));
    QSignalSpy newNote(m_view.get(), &CCalendarView::newNote);
    QSignalSpy announced(scene(), &CCalendarScene::itemSelectionChanged);

    doubleClick(scene()->headerCells().at(0));
    QCOMPARE(newNote.count(), 0);
    QVERIFY(!m_view->selectedDate().isValid());
    QCOMPARE(announced.count(), 0);
}

// The chip takes the double-click for itself: its note is offered for editing, and the day beneath
// is neither selected nor asked for a new note.
void TestCalendarScene::doubleClickOnChipEditsItsNote()
{
    const QDate day(2012, 9, 5);
    addNote(day, QStringLiteral("first"));
    CNoteItem *schedule = addNote(day, QStringLiteral("meeting"), StateModified, TypeSchedule);
    m_view->showMonth(day, true);
    settle();
    QSignalSpy editNote(m_view.get(), &CCalendarView::editNote);
    QSignalSpy newNote(m_view.get(), &CCalendarView::newNote);
    QSignalSpy forwarded(m_view.get(), &CCalendarView::itemSelectionChanged);

    CNoteItemWidget *chip = cellOf(day)->chipOf(schedule);
    QStringList events;
    // Both lambdas write to the same list, which shows the order between the two signals; separate
    // spies would give counts only. The list is local, so the chip must not be clicked after this
    // function returns.
    connect(chip, &CHsWidget::click, this, [&events] { events << QStringLiteral("click"); });
    connect(chip, &CHsWidget::dbClick, this, [&events] { events << QStringLiteral("dbClick"); });
    doubleClick(chip);

    QCOMPARE(events, QStringList({QStringLiteral("click"), QStringLiteral("dbClick"), QStringLiteral("click")}));
    QCOMPARE(editNote.count(), 1);
    QCOMPARE(editNote.at(0).at(0).value<CNoteItem *>(), schedule);
    QCOMPARE(newNote.count(), 0); // the day under the chip asks for nothing
    QCOMPARE(m_view->selectedNote(), schedule);
    QVERIFY(!m_view->selectedDate().isValid());
    QCOMPARE(forwarded.count(), 3);
}

void TestCalendarScene::rightClickOnDayDoesNothing()
{
    m_view->showMonth(QDate(2012, 9, 1), true);
    QSignalSpy announced(scene(), &CCalendarScene::itemSelectionChanged);
    QSignalSpy newNote(m_view.get(), &CCalendarView::newNote);
    click(cellOf(QDate(2012, 9, 12)), Qt::RightButton);
    // doubleClick() is tied to the left button, so the call is spelled out here. It uses another
    // day than the single click, to tell which of the two went wrong.
    QTest::mouseDClick(m_view->windowHandle(), Qt::RightButton, {}, windowPos(cellOf(QDate(2012, 9, 13))));
    QVERIFY(!m_view->selectedDate().isValid());
    QCOMPARE(announced.count(), 0);
    QCOMPARE(newNote.count(), 0);
}

void TestCalendarScene::titleArrowsAreReportedByTheScene()
{
    m_view->showMonth(QDate(2012, 9, 1), true);
    QSignalSpy previous(scene(), &CCalendarScene::clickPrevious);
    QSignalSpy next(scene(), &CCalendarScene::clickNext);
    QSignalSpy announced(scene(), &CCalendarScene::itemSelectionChanged);

    // The arrows are children of the title cell, and the scene passes their requests on as its own
    // signals. No selection is announced for them.
    click(scene()->titleCell()->previousArrow());
    click(scene()->titleCell()->nextArrow());
    click(scene()->titleCell()->nextArrow());
    QCOMPARE(previous.count(), 1);
    QCOMPARE(next.count(), 2);
    QCOMPARE(announced.count(), 0);
    // The month changes only when the main window acts on the request.
    QCOMPARE(scene()->shownDate(), QDate(2012, 9, 1));
}

void TestCalendarScene::hoverFollowsTheMouse()
{
    m_view->showMonth(QDate(2012, 9, 1), true);
    CDayWidget *first = cellOf(QDate(2012, 9, 12));
    CDayWidget *second = cellOf(QDate(2012, 9, 13));
    QCOMPARE(first->hoverColor(), QColor(181, 230, 29, 120));

    QTest::mouseMove(m_view->windowHandle(), windowPos(first));
    // Hover changes reach the widget through the event loop, so the check is repeated until it
    // holds or times out.
    QTRY_VERIFY(first->isHovered());
    QTest::mouseMove(m_view->windowHandle(), windowPos(second));
    QTRY_VERIFY(second->isHovered());
    // Needs no retry: by the time the second cell is hovered, the first must have lost its mark.
    QVERIFY(!first->isHovered());

    // Header cells stay inert, and so do the title arrows' hosts.
    QTest::mouseMove(m_view->windowHandle(), windowPos(scene()->headerCells().at(2)));
    QTRY_VERIFY(!second->isHovered());
    QVERIFY(!scene()->headerCells().at(2)->isHovered());

    // The arrow shows its image only under the mouse.
    CArrowWidget *next = scene()->titleCell()->nextArrow();
    QTest::mouseMove(m_view->windowHandle(), windowPos(next));
    QTRY_VERIFY(next->isHovered());
    QVERIFY(!scene()->titleCell()->previousArrow()->isHovered());
}

// Selection made through selectNote() is silent, so a caller that reacts to itemSelectionChanged
// by selecting a note does not set off a loop. Only the click at the end is announced.
void TestCalendarScene::programmaticSelectionIsNotEchoed()
{
    CNoteItem *a = addNote(QDate(2012, 9, 5), QStringLiteral("a"));
    CNoteItem *b = addNote(QDate(2012, 9, 7), QStringLiteral("b"));
    CNoteItem *elsewhere = addNote(QDate(2012, 11, 7), QStringLiteral("elsewhere"));
    m_view->showMonth(QDate(2012, 9, 1), true);
    settle();
    QSignalSpy forwarded(m_view.get(), &CCalendarView::itemSelectionChanged);

    m_view->selectNote(b, true);
    QCOMPARE(m_view->selectedNote(), b);
    // Without the exclusive flag the other chips are left alone, so a and b are both selected
    // until the next call.
    m_view->selectNote(a, false);
    QVERIFY(cellOf(QDate(2012, 9, 7))->chipOf(b)->isSelected()); // not exclusive: b stays
    m_view->selectNote(a, true);
    QVERIFY(!cellOf(QDate(2012, 9, 7))->chipOf(b)->isSelected());
    QCOMPARE(m_view->selectedNote(), a);
    // A note outside the page leaves no chip selected.
    m_view->selectNote(elsewhere, true);
    QVERIFY(!m_view->selectedNote());
    QCOMPARE(forwarded.count(), 0);

    // A click on a chip does reach the main window.
    click(cellOf(QDate(2012, 9, 7))->chipOf(b));
    QCOMPARE(forwarded.count(), 1);
    QCOMPARE(m_view->selectedNote(), b);
}

// The list goes backwards through the cells and backwards within each day, so a and b of 1
// September come out as b, a.
void TestCalendarScene::notesOfMonthRunsFromTheLastChipBack()
{
    CNoteItem *a = addNote(QDate(2012, 9, 1), QStringLiteral("a"));
    CNoteItem *b = addNote(QDate(2012, 9, 1), QStringLiteral("b"));
    CNoteItem *c = addNote(QDate(2012, 9, 30), QStringLiteral("c"));
    CNoteItem *d = addNote(QDate(2012, 10, 6), QStringLiteral("d")); // last cell of the page
    addNote(QDate(2012, 10, 7), QStringLiteral("off the page"));
    m_view->showMonth(QDate(2012, 9, 1), true);
    QCOMPARE(scene()->dayCells().last()->date(), QDate(2012, 10, 6));
    QCOMPARE(m_view->notesOfMonth(), QList<CNoteItem *>({d, c, b, a}));
}

void TestCalendarScene::clearNotesEmptiesEveryDay()
{
    CNoteItem *note = addNote(QDate(2012, 9, 1), QStringLiteral("a"));
    addNote(QDate(2012, 9, 2), QStringLiteral("b"));
    m_view->showMonth(QDate(2012, 9, 1), true);
    settle();
    // Selects a chip first, so that clearing has to drop the selection along with the chips.
    click(cellOf(QDate(2012, 9, 1))->chipOf(note));
    m_view->clearNotes();
    QVERIFY(m_view->notesOfMonth().isEmpty());
    QVERIFY(!m_view->selectedNote());
    for (CDayWidget *cell : scene()->dayCells())
        QVERIFY(cell->chips().isEmpty());
    // The records themselves belong to the store and live on.
    QCOMPARE(m_db->findNoteByLocalId(note->localId()), note);
}

void TestCalendarScene::sceneFollowsTheViewSize()
{
    m_view->resize(800, 600);
    // The scene is five pixels smaller than the view in both directions: 800 x 600 gives 795 x
    // 595.
    QCOMPARE(scene()->sceneRect(), QRectF(0, 0, 795, 595));

    // A resize event that does not change the size leaves the scene alone.
    scene()->setSceneRect(0, 0, 10, 10);
    // Old and new size are equal here. The odd 10 x 10 rectangle set just before would be
    // overwritten if the view laid out its scene again.
    QResizeEvent same(m_view->size(), m_view->size());
    QCoreApplication::sendEvent(m_view.get(), &same);
    QCOMPARE(scene()->sceneRect(), QRectF(0, 0, 10, 10));

    m_view->resize(1200, 900);
    QCOMPARE(scene()->sceneRect(), QRectF(0, 0, 1195, 895));
    // The page fills the scene: the last day cell ends at its bottom right corner.
    const QRectF last = scene()->dayCells().last()->graphicsProxyWidget()->sceneBoundingRect();
    QCOMPARE(last.right(), 1195.0);
    QCOMPARE(last.bottom(), 895.0);
}

// A large sync fills some days: the seven columns and six weeks keep their sizes all the same.
void TestCalendarScene::columnsStayEqualWithCrowdedDays()
{
    const QDate month = scene()->shownDate();
    // The 10th, and the 11th used below, exist in any month, so the test does not depend on the
    // date it is run on.
    const QDate crowded(month.year(), month.month(), 10);
    for (int i = 0; i < 60; ++i)
        addNote(crowded, QStringLiteral("A rather long title of note %1 that came from the server").arg(i));
    for (int i = 0; i < 3; ++i)
        addNote(crowded.addDays(1), QStringLiteral("short %1").arg(i), StateSynced, TypeSchedule);
    scene()->refresh();
    settle();
    QVERIFY(cellOf(crowded)->moreMark() && cellOf(crowded)->moreMark()->isVisible());
    const QList<CDayWidget *> cells = scene()->dayCells();
    const QRectF first = cells.first()->graphicsProxyWidget()->sceneBoundingRect();
    for (CDayWidget *cell : cells) {
        const QRectF r = cell->graphicsProxyWidget()->sceneBoundingRect();
        // Half a pixel is allowed because sizes in the scene are fractions when the page does not
        // divide evenly.
        QVERIFY2(qAbs(r.width() - first.width()) < 0.5 && qAbs(r.height() - first.height()) < 0.5,
                 qPrintable(QStringLiteral("%1: %2x%3").arg(cell->date().toString()).arg(r.width()).arg(r.height())));
        // Every chip ends inside its cell.
        for (CNoteItemWidget *chip : cell->chips())
            QVERIFY(cell->rect().contains(chip->geometry()));
    }
    // Equal columns could still stop short of the edge or run past it; this ties the last one to
    // the scene's right side.
    QCOMPARE(cells.last()->graphicsProxyWidget()->sceneBoundingRect().right(), scene()->sceneRect().right());
}

// A low window (or a large scale on a small screen): the weeks shrink to their lowest, and the
// view then scrolls so that the last one can still be reached.
void TestCalendarScene::smallViewScrollsToEveryWeek_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("low view") << QSize(800, 350) << true;
    // The extra 5 makes up for the scene being that much smaller than the view, so this is the
    // limit at which no scroll bar is needed.
    QTest::newRow("just fits") << QSize(800, int(CCalendarScene::minimumPageHeight()) + 5) << false;
    // At 200 % a screen of 1366 x 768 has 683 x 384 logical pixels, of which this view gets 300 in
    // height.
    QTest::newRow("200 % on 1366x768") << QSize(683, 300) << true;
    QTest::newRow("large enough") << QSize(1000, 760) << false;
}

void TestCalendarScene::smallViewScrollsToEveryWeek()
{
    QFETCH(QSize, size);
    QFETCH(bool, scrolls);
    m_view->resize(size);
    settle();
    const qreal lowest = CDayWidget::MinDayHeight;
    for (CDayWidget *cell : scene()->dayCells())
        QVERIFY(cell->graphicsProxyWidget()->sceneBoundingRect().height() >= lowest - 0.5);
    QScrollBar *bar = m_view->verticalScrollBar();
    QCOMPARE(bar->isVisible(), scrolls);
    // No column is cut off at the side either.
    QVERIFY(scene()->sceneRect().width() <= m_view->viewport()->width());
    bar->setValue(bar->maximum());
    settle();
    const QRect last =
        m_view->mapFromScene(scene()->dayCells().last()->graphicsProxyWidget()->sceneBoundingRect()).boundingRect();
    // Mapping to the viewport rounds to whole pixels, so one pixel more is allowed at the right
    // and bottom. On failure the rectangle is printed.
    QVERIFY2(
        m_view->viewport()->rect().adjusted(0, 0, 1, 1).contains(last),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(last.x()).arg(last.y()).arg(last.width()).arg(last.height())));
    bar->setValue(0);
    settle();
    const QRect title =
        m_view->mapFromScene(scene()->titleCell()->graphicsProxyWidget()->sceneBoundingRect()).boundingRect();
    QCOMPARE(title.top(), 0);
}

// Supplies main() with the application object that widgets need. The moc include has to follow
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestCalendarScene)
#include "tst_calendarscene.moc"
