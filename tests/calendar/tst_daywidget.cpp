/*
 * Checks day cells, their chips and the arrows as single widgets, without a store or a scene.
 * Notes come from makeNote() and are handed to a cell with setNotes(), which picks the visible
 * ones, orders them and shows as many chips as its height allows. Selection lives in the note, so
 * it outlasts chips that are reused, dropped or built later. Mouse tests show the widget as a
 * window of its own and send events there; the others read properties or grab an image. Cells also
 * read the settings of the shared test environment, which init() puts back before each test.
 */
#include "CArrowWidget.h"
#include "CCalendarEntry.h"
#include "CDayWidget.h"
#include "CMoreNotesWidget.h"
#include "CNoteItem.h"
#include "CNoteItemWidget.h"
#include "CNoteRecurrence.h"
#include "CalendarTestEnv.h"

#include <QImage>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

// The parent owns the note; with a null parent the caller has to delete it. The fixed moment, 5
// September 2012 at 09:00, is what the expected tips and time texts are built on.
CNoteItem *makeNote(QObject *parent, const QString &title, int type = TypeNote, int state = StateSynced)
{
    auto *note = new CNoteItem(parent);
    note->setTitle(title);
    note->setType(type);
    note->setState(state);
    note->setSetAt(QDateTime(QDate(2012, 9, 5), QTime(9, 0)));
    return note;
}

// Keeps the order of the list, so that comparing titles checks the order too and a failure prints
// readable names.
QStringList titlesOf(const QList<CNoteItem *> &notes)
{
    QStringList titles;
    for (const CNoteItem *note : notes)
        titles << note->title();
    return titles;
}

// True when some pixel of the image is within a small distance of the colour.
bool containsColour(const QImage &image, const QColor &colour)
{
    // Compares red, green and blue and leaves alpha out. The margin of 7 per channel lets text
    // with smoothed edges match, while the colours looked for here lie much further apart.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 8 && qAbs(c.green() - colour.green()) < 8
                && qAbs(c.blue() - colour.blue()) < 8)
                return true;
        }
    }
    return false;
}

} // namespace

class TestDayWidget : public QObject
{
    Q_OBJECT
    std::unique_ptr<CalendarTestEnv> m_env;

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<CalendarTestEnv>();
        QVERIFY(m_env->isValid());
    }
    void cleanupTestCase() { m_env.reset(); }
    // cellTexts() changes the second setting from row to row, so both are put back before each
    // test and each row.
    void init()
    {
        m_env->settings()->setShowLunar(false);
        m_env->settings()->setShowLunarTermsAndFestivals(true);
    }

    void chipIconFollowsTypeAndState_data();
    void chipIconFollowsTypeAndState();
    void chipsAreBuiltOnlyForVisibleNotes();
    void rebuiltChipKeepsTheNoteSelection();
    void chipWritesItsSelectionIntoTheNote();
    void chipOfDeletedNoteShowsNothing();
    void dayCellBackgroundMarksTheWeekend_data();
    void dayCellBackgroundMarksTheWeekend();
    void headerBackgroundMarksTheWeekend();
    void cellTexts_data();
    void cellTexts();
    void todayKeepsItsOrangeNumberOutsideTheShownMonth();
    void doubleClickGivesClickDbClickClick();
    void releaseOnHeaderStillClicks();
    void rightButtonDoesNothing();
    void titleArrowsAskForTheAdjacentMonths();
    void arrowImageIsCentredWhenRoomAllows_data();
    void arrowImageIsCentredWhenRoomAllows();
    void clearNotesDeletesChipsAtOnce();
    void chipTitleElidesAndTipShowsAll_data();
    void chipTitleElidesAndTipShowsAll();
    void crowdedDayShowsMore_data();
    void crowdedDayShowsMore();
    void schedulesComeFirstByTime();
    void conflictCopyNamesItsOriginal_data();
    void conflictCopyNamesItsOriginal();
    void noteBeyondTheChipsIsSelectedThroughItsMark();
    void seriesChipDescribesTheDayItShowsOn();
};

// The "_local" picture goes with the states new, modified and deleted; synced and server-modified
// notes get the plain one. The type picks the note or the schedule picture, and a type that is
// neither gives an empty path.
void TestDayWidget::chipIconFollowsTypeAndState_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("icon");

    const QString note = QStringLiteral(":/res/itemnote.png");
    const QString noteLocal = QStringLiteral(":/res/itemnote_local.png");
    const QString schedule = QStringLiteral(":/res/itemschedule.png");
    const QString scheduleLocal = QStringLiteral(":/res/itemschedule_local.png");
    QTest::newRow("note synced") << int(TypeNote) << int(StateSynced) << note;
    QTest::newRow("note new") << int(TypeNote) << int(StateNew) << noteLocal;
    QTest::newRow("note modified") << int(TypeNote) << int(StateModified) << noteLocal;
    QTest::newRow("note deleted") << int(TypeNote) << int(StateDeleted) << noteLocal;
    QTest::newRow("note server modified") << int(TypeNote) << int(StateServerModified) << note;
    QTest::newRow("schedule synced") << int(TypeSchedule) << int(StateSynced) << schedule;
    QTest::newRow("schedule modified") << int(TypeSchedule) << int(StateModified) << scheduleLocal;
    QTest::newRow("schedule server modified") << int(TypeSchedule) << int(StateServerModified) << schedule;
    QTest::newRow("unknown type") << 7 << int(StateNew) << QString();
}

void TestDayWidget::chipIconFollowsTypeAndState()
{
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(QString, icon);

    CNoteItem note;
    note.setType(type);
    note.setState(state);
    QCOMPARE(CNoteItemWidget::iconPath(&note), icon);
    // Loads the picture as well, so a path that is spelled right but missing from the resources
    // fails here.
    if (!icon.isEmpty())
        QVERIFY2(!QPixmap(icon).isNull(), "icon compiled into the program");
}

void TestDayWidget::chipsAreBuiltOnlyForVisibleNotes()
{
    // Owns the notes and is declared before the cell. At the end of the function the cell and its
    // chips are therefore destroyed first, while the notes still exist.
    QObject owner;
    QList<CNoteItem *> notes;
    for (int state = StateSynced; state <= StateServerModified; ++state)
        notes << makeNote(&owner, QStringLiteral("state %1").arg(state), TypeNote, state);

    CDayWidget cell(CDayWidget::DayCell);
    cell.setNotes(notes);
    // Six states go in and four come out: 3 and 4 are the hidden ones, in keeping with the two
    // lookups below.
    QCOMPARE(titlesOf(cell.noteItems()), QStringList({QStringLiteral("state 0"), QStringLiteral("state 1"),
                                                      QStringLiteral("state 2"), QStringLiteral("state 5")}));
    QCOMPARE(cell.chips().size(), 4);
    // Uses a state as an index, which works because the loop filled the list in state order from 0
    // upwards.
    QVERIFY(!cell.chipOf(notes.at(StateDeleted)));
    QVERIFY(!cell.chipOf(notes.at(StateServerNew)));
    for (CNoteItemWidget *chip : cell.chips())
        QCOMPARE(chip->parentWidget(), &cell);
}

void TestDayWidget::rebuiltChipKeepsTheNoteSelection()
{
    QObject owner;
    CNoteItem *first = makeNote(&owner, QStringLiteral("first"));
    CNoteItem *second = makeNote(&owner, QStringLiteral("second"));

    CDayWidget cell(CDayWidget::DayCell);
    cell.setNotes({first, second});
    // Watches the chip itself, so the test can tell a reused chip from a new one and later see the
    // moment it is deleted.
    QPointer<CNoteItemWidget> oldChip = cell.chipOf(second);
    // True means that the selection has changed. The cell finds its selected note through this
    // change, without being told separately.
    QVERIFY(oldChip->setSelected(true, true));
    QCOMPARE(cell.selectedNote(), second);

    // The chips are shown in place (building them was most of a month page's cost).
    cell.setNotes({first, second});
    CNoteItemWidget *newChip = cell.chipOf(second);
    QCOMPARE(newChip, oldChip.data());
    QVERIFY(newChip->isSelected());
    QVERIFY(!cell.chipOf(first)->isSelected());
    QCOMPARE(cell.selectedNote(), second);

    // In another order each chip follows its note's selection.
    cell.setNotes({second, first});
    // The chips may be reused for other notes when the order changes, so the selection must be
    // taken from the note and not stay with the widget's position.
    QVERIFY(cell.chipOf(second)->isSelected());
    QVERIFY(!cell.chipOf(first)->isSelected());
    QCOMPARE(cell.selectedNote(), second);
    QCOMPARE(cell.chips().size(), 2);

    // A chip no longer needed is hidden at once and deleted by the event loop.
    oldChip = cell.chipOf(first);
    cell.setNotes({second});
    QCOMPARE(cell.chips().size(), 1);
    QVERIFY(!cell.chipOf(first));
    // Still alive right after setNotes(), which makes it possible to change the notes while the
    // chip itself is handling an event.
    QVERIFY(oldChip);
    QVERIFY(oldChip->isHidden());
    // Runs the event loop until the postponed deletion has happened and the QPointer is null.
    QTRY_VERIFY(!oldChip);
    QCOMPARE(cell.selectedNote(), second);
}

// Covers the chip without a cell around it: selecting it marks the note, and its tip follows the
// note's title without setNoteItem() being called again.
void TestDayWidget::chipWritesItsSelectionIntoTheNote()
{
    QObject owner;
    CNoteItem *note = makeNote(&owner, QStringLiteral("n"));
    CNoteItemWidget chip;
    chip.setNoteItem(note);
    QCOMPARE(chip.toolTip(), QStringLiteral("n\n2012-09-05"));
    QSignalSpy changed(&chip, &CHsWidget::selectedChanged);

    QVERIFY(chip.setSelected(true, true));
    QVERIFY(note->selected());
    QVERIFY(!chip.setSelected(true, true)); // no change, no announcement
    QCOMPARE(changed.count(), 1);

    // The second argument decides about the signal. With false the selection changes, as the
    // result shows, but the spy still stands at one.
    QVERIFY(chip.setSelected(false, false));
    QVERIFY(!note->selected());
    QCOMPARE(changed.count(), 1);

    note->setTitle(QStringLiteral("renamed"));
    QCOMPARE(chip.toolTip(), QStringLiteral("renamed\n2012-09-05"));
}

void TestDayWidget::chipOfDeletedNoteShowsNothing()
{
    // No parent, because the test itself deletes this note while the cell still shows it.
    auto *note = makeNote(nullptr, QStringLiteral("gone"));
    CDayWidget cell(CDayWidget::DayCell);
    cell.setNotes({note});
    CNoteItemWidget *chip = cell.chips().value(0);
    QVERIFY(chip);
    delete note; // the store may drop a note before its day is refreshed
    // The chip stays in the cell but lets go of its note and returns null, so code that reads a
    // chip's note has to expect that.
    QVERIFY(!chip->noteItem());
    QVERIFY(cell.noteItems().isEmpty());
    QVERIFY(!cell.selectedNote());
    chip->resize(60, 16);
    // Rendering to a pixmap runs the paint code although the cell was not shown.
    chip->grab(); // paints without the note
}

// The day of the week alone decides: a Sunday of the adjacent month is grey like any other, and a
// Monday there stays white. Belonging to the shown month changes nothing in the background.
void TestDayWidget::dayCellBackgroundMarksTheWeekend_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("inShownMonth");
    QTest::addColumn<QColor>("background");

    const QColor weekday(255, 255, 255);
    const QColor weekend(240, 240, 240);
    QTest::newRow("Friday") << QDate(2012, 9, 7) << true << weekday;
    QTest::newRow("Saturday") << QDate(2012, 9, 8) << true << weekend;
    QTest::newRow("Sunday") << QDate(2012, 9, 9) << true << weekend;
    QTest::newRow("Sunday of the adjacent month") << QDate(2012, 8, 26) << false << weekend;
    QTest::newRow("Monday of the adjacent month") << QDate(2012, 8, 27) << false << weekday;
}

void TestDayWidget::dayCellBackgroundMarksTheWeekend()
{
    QFETCH(QDate, date);
    QFETCH(bool, inShownMonth);
    QFETCH(QColor, background);

    CDayWidget cell(CDayWidget::DayCell);
    // A cell without a date starts out white, so the weekend colour below must come from
    // setDate().
    QCOMPARE(cell.palette().color(QPalette::Window), QColor(255, 255, 255));
    cell.setDate(date);
    cell.setInShownMonth(inShownMonth);
    // All three palette groups must agree, or the colour would change when the window loses focus
    // or the cell is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(cell.palette().color(group, QPalette::Window), background);

    cell.resize(120, 80);
    const QImage image = cell.grab().toImage();
    // Reads a pixel near the bottom right corner, away from the label. The position is taken from
    // the image's size, which can exceed the widget's on a scaled screen.
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), background);
}

// Saturday (6) and Sunday (7) get the lighter blue. Going back to 1 shows that the weekday colour
// is restored and not just set once.
void TestDayWidget::headerBackgroundMarksTheWeekend()
{
    CDayWidget header(CDayWidget::HeaderCell);
    QCOMPARE(header.palette().color(QPalette::Window), QColor(112, 146, 190));
    header.setWeekDay(6);
    QCOMPARE(header.palette().color(QPalette::Window), QColor(150, 200, 240));
    header.setWeekDay(7);
    QCOMPARE(header.palette().color(QPalette::Window), QColor(150, 200, 240));
    header.setWeekDay(1);
    QCOMPARE(header.palette().color(QPalette::Window), QColor(112, 146, 190));

    CDayWidget title(CDayWidget::TitleCell);
    QCOMPARE(title.palette().color(QPalette::Window), QColor(58, 88, 129));
}

// Expected labels for the three kinds of cell. Cells with a date pass 0 as week day, and header
// rows pass no date, since each kind uses just one of the two.
void TestDayWidget::cellTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("weekDay");
    QTest::addColumn<bool>("lunar");
    QTest::addColumn<bool>("termsAndFestivals");
    QTest::addColumn<QString>("text");

    // Turns the UTF-8 bytes of the literals into a QString, which the Chinese labels need.
    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    QTest::newRow("day") << int(CDayWidget::DayCell) << QDate(2012, 1, 23) << 0 << false << true << u("23");
    // On the first day of a lunar month the label is the month's name, not the day's, and a space
    // follows it. The next row, a day later, shows the ordinary day name.
    QTest::newRow("day, lunar month start")
        << int(CDayWidget::DayCell) << QDate(2012, 1, 23) << 0 << true << false << u("23 正月 ");
    QTest::newRow("day, lunar day") << int(CDayWidget::DayCell) << QDate(2012, 1, 24) << 0 << true << false
                                    << u("24 初二");
    QTest::newRow("day after the old lunar table")
        << int(CDayWidget::DayCell) << QDate(2021, 3, 1) << 0 << true << true << u("1 十八");
    // Where no lunar date is available the number and its space remain, and nothing is put in the
    // label's place.
    QTest::newRow("day beyond the lunar span")
        << int(CDayWidget::DayCell) << QDate(2101, 3, 1) << 0 << true << true << u("1 ");
    QTest::newRow("festival replaces the day label")
        << int(CDayWidget::DayCell) << QDate(2012, 1, 23) << 0 << true << true << u("23 春节");
    QTest::newRow("term replaces the day label")
        << int(CDayWidget::DayCell) << QDate(2026, 12, 22) << 0 << true << true << u("22 冬至");
    // The same date as in the row before, with terms switched off: the label falls back to the
    // ordinary lunar day.
    QTest::newRow("term, setting off") << int(CDayWidget::DayCell) << QDate(2026, 12, 22) << 0 << true << false
                                       << u("22 十四");
    // Terms and festivals are part of the lunar label, so with lunar off they do not appear even
    // though their own setting is on.
    QTest::newRow("term, lunar off") << int(CDayWidget::DayCell) << QDate(2026, 12, 22) << 0 << false << true
                                     << u("22");
    QTest::newRow("title") << int(CDayWidget::TitleCell) << QDate(2012, 9, 5) << 0 << false << true
                           << u("2012 September");
    QTest::newRow("title, lunar") << int(CDayWidget::TitleCell) << QDate(2012, 1, 23) << 0 << true << true
                                  << u("2012 January 龙年 壬 辰  正月");
    QTest::newRow("Monday header") << int(CDayWidget::HeaderCell) << QDate() << 1 << false << true << u("Monday");
    QTest::newRow("Sunday header") << int(CDayWidget::HeaderCell) << QDate() << 7 << true << true << u("Sunday");
    // A week day above 7 gives an empty text instead of wrapping round to Monday.
    QTest::newRow("header out of range") << int(CDayWidget::HeaderCell) << QDate() << 8 << false << true << QString();
}

void TestDayWidget::cellTexts()
{
    QFETCH(int, kind);
    QFETCH(QDate, date);
    QFETCH(int, weekDay);
    QFETCH(bool, lunar);
    QFETCH(bool, termsAndFestivals);
    QFETCH(QString, text);

    // Only this setting goes through the environment. Whether lunar dates are shown is passed to
    // displayText() directly, so the lunar setting from init() does not matter here.
    m_env->settings()->setShowLunarTermsAndFestivals(termsAndFestivals);
    CDayWidget cell(kind);
    // Header rows carry a null date, and for them setDate() is left out.
    if (date.isValid())
        cell.setDate(date);
    cell.setWeekDay(weekDay);
    QCOMPARE(cell.displayText(lunar), text);
}

// Being today outranks being outside the shown month: the number stays orange where other days of
// the adjacent month turn grey.
void TestDayWidget::todayKeepsItsOrangeNumberOutsideTheShownMonth()
{
    const QColor orange(255, 117, 26);
    CDayWidget today(CDayWidget::DayCell);
    today.setDate(QDate::currentDate());
    today.setInShownMonth(false);
    today.resize(120, 80);
    QVERIFY(containsColour(today.grab().toImage(), orange));

    CDayWidget other(CDayWidget::DayCell);
    // Forty days back cannot be today, so orange in this image would mean that the colour is given
    // to days that should not have it.
    other.setDate(QDate::currentDate().addDays(-40));
    other.setInShownMonth(false);
    other.resize(120, 80);
    const QImage image = other.grab().toImage();
    QVERIFY(!containsColour(image, orange));
    QVERIFY(containsColour(image, QColor(200, 200, 200)));
}

void TestDayWidget::doubleClickGivesClickDbClickClick()
{
    CDayWidget cell(CDayWidget::DayCell);
    cell.setPressable(true);
    cell.resize(100, 80);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));

    QStringList events;
    connect(&cell, &CHsWidget::click, this, [&events] { events << QStringLiteral("click"); });
    connect(&cell, &CHsWidget::dbClick, this, [&events] { events << QStringLiteral("dbClick"); });
    // Delivers both clicks of the pair to the window. The first arrives as a click, the second as
    // dbClick followed by its own click, so a handler for single clicks runs twice.
    QTest::mouseDClick(cell.windowHandle(), Qt::LeftButton, {}, QPoint(50, 40));
    QCOMPARE(events, QStringList({QStringLiteral("click"), QStringLiteral("dbClick"), QStringLiteral("click")}));
    // The second release has to lift the pressed look as well, or the cell would stay drawn as
    // held down.
    QVERIFY(!cell.isPressed());
}

// A header is not made pressable, so it shows no pressed state, yet releasing the button still
// counts as a click. The scene relies on that to clear the day selection.
void TestDayWidget::releaseOnHeaderStillClicks()
{
    CDayWidget header(CDayWidget::HeaderCell);
    header.resize(100, 60);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    QSignalSpy clicks(&header, &CHsWidget::click);

    QTest::mousePress(header.windowHandle(), Qt::LeftButton, {}, QPoint(50, 30));
    QVERIFY(!header.isPressed());
    QTest::mouseRelease(header.windowHandle(), Qt::LeftButton, {}, QPoint(50, 30));
    QCOMPARE(clicks.count(), 1);
    // The signal carries the sender, so one slot can serve many cells and still know which was
    // clicked.
    QCOMPARE(clicks.at(0).at(0).value<CHsWidget *>(), &header);
}

void TestDayWidget::rightButtonDoesNothing()
{
    CDayWidget cell(CDayWidget::DayCell);
    cell.setPressable(true);
    // Pressable and selectable are both switched on, so the right button is ignored because of the
    // button and not because the cell is inert.
    cell.setSelectable(true);
    cell.resize(100, 80);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    QSignalSpy clicks(&cell, &CHsWidget::click);
    QSignalSpy dbClicks(&cell, &CHsWidget::dbClick);

    // Press and release are sent apart, so that the pressed state can be looked at in between.
    QTest::mousePress(cell.windowHandle(), Qt::RightButton, {}, QPoint(50, 40));
    QVERIFY(!cell.isPressed());
    QTest::mouseRelease(cell.windowHandle(), Qt::RightButton, {}, QPoint(50, 40));
    QTest::mouseDClick(cell.windowHandle(), Qt::RightButton, {}, QPoint(50, 40));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(dbClicks.count(), 0);
    QVERIFY(!cell.isSelected());
}

void TestDayWidget::titleArrowsAskForTheAdjacentMonths()
{
    CDayWidget title(CDayWidget::TitleCell);
    title.resize(700, 60);
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));
    QCOMPARE(title.previousArrow()->toolTip(), QStringLiteral("Previous Month"));
    QCOMPARE(title.nextArrow()->toolTip(), QStringLiteral("Next Month"));
    // Each arrow takes half of the title.
    QCOMPARE(title.previousArrow()->geometry(), QRect(0, 0, 350, 60));
    QCOMPARE(title.nextArrow()->geometry(), QRect(350, 0, 350, 60));

    QSignalSpy previous(&title, &CDayWidget::clickPrevious);
    QSignalSpy next(&title, &CDayWidget::clickNext);
    QSignalSpy titleClicks(&title, &CHsWidget::click);
    // With a title 700 wide the halves meet at 350: x = 100 lies on the left arrow and x = 600 on
    // the right one. Points this far from the picture show that the whole half reacts.
    QTest::mouseClick(title.windowHandle(), Qt::LeftButton, {}, QPoint(100, 30));
    QCOMPARE(previous.count(), 1);
    QCOMPARE(next.count(), 0);
    QTest::mouseClick(title.windowHandle(), Qt::LeftButton, {}, QPoint(600, 30));
    QCOMPARE(previous.count(), 1);
    QCOMPARE(next.count(), 1);
    // The arrows keep the click to themselves; the title cell beneath does not report one of its
    // own.
    QCOMPARE(titleClicks.count(), 0);
}

void TestDayWidget::arrowImageIsCentredWhenRoomAllows_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("image");
    // The picture is 32 x 32. Here (351 - 32) / 2 gives 159 with the half pixel dropped, and (60 -
    // 32) / 2 gives 14.
    QTest::newRow("wide and tall") << QSize(351, 60) << QRect(159, 14, 32, 32);
    QTest::newRow("exactly 32") << QSize(32, 32) << QRect(0, 0, 32, 32);
    // The two directions are worked out apart: a width of 20 is less than 32, so the picture
    // starts at 0 and is cut to 20, while in height it is still centred at 14.
    QTest::newRow("narrow") << QSize(20, 60) << QRect(0, 14, 20, 32);
}

void TestDayWidget::arrowImageIsCentredWhenRoomAllows()
{
    QFETCH(QSize, size);
    QFETCH(QRect, image);
    QCOMPARE(CArrowWidget::imageRect(size), image);
}

// Unlike setNotes(), which leaves a surplus chip to the event loop, clearNotes() deletes at once:
// the QPointer is null without any events being processed. It must therefore not be called from a
// chip's own signal.
void TestDayWidget::clearNotesDeletesChipsAtOnce()
{
    QObject owner;
    CDayWidget cell(CDayWidget::DayCell);
    cell.setNotes({makeNote(&owner, QStringLiteral("a")), makeNote(&owner, QStringLiteral("b"))});
    QPointer<CNoteItemWidget> chip = cell.chips().value(0);
    cell.clearNotes();
    QVERIFY(!chip);
    QVERIFY(cell.chips().isEmpty());
    QVERIFY(cell.noteItems().isEmpty());
}

// A schedule's tip ends with date and time, a note's with the date alone. The tip holds the full
// title even where the chip cuts it.
void TestDayWidget::chipTitleElidesAndTipShowsAll_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::addColumn<QString>("tip");
    const QString title = QStringLiteral("Christmas shopping with the whole family");
    QTest::newRow("narrow note") << int(TypeNote) << 60 << true << title + QStringLiteral("\n2012-09-05");
    QTest::newRow("narrow schedule") << int(TypeSchedule) << 100 << true
                                     << title + QStringLiteral("\n2012-09-05 09:00");
    QTest::newRow("wide enough") << int(TypeNote) << 2000 << false << title + QStringLiteral("\n2012-09-05");
}

void TestDayWidget::chipTitleElidesAndTipShowsAll()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(bool, elided);
    QFETCH(QString, tip);
    QObject owner;
    CNoteItem *note = makeNote(&owner, QStringLiteral("Christmas shopping with the whole family"), type);
    CNoteItemWidget chip;
    chip.setMaximumSize(QWIDGETSIZE_MAX, 16);
    // The width is set before the note is assigned, and shownTitle() must reflect it although the
    // chip has not been shown or painted.
    chip.resize(width, 16);
    chip.setNoteItem(note);
    QCOMPARE(chip.toolTip(), tip);
    const QString shown = chip.shownTitle();
    if (elided) {
        // 0x2026 is the single ellipsis character. Cutting it off with chopped(1) must leave the
        // beginning of the title, which shows that the text is cut at its end and not in the
        // middle.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.size() > 1); // some of the title is left to read
        QVERIFY(note->title().startsWith(shown.chopped(1)));
    } else {
        QCOMPARE(shown, note->title());
    }
    // The tip follows a changed time.
    note->setSetAt(QDateTime(QDate(2012, 9, 6), QTime(14, 30)));
    QVERIFY(chip.toolTip().endsWith(type == TypeSchedule ? QStringLiteral("2012-09-06 14:30")
                                                         : QStringLiteral("2012-09-06")));
}

namespace {
// Height of a day cell with room for this many chip lines.
int heightFor(int lines)
{
    // Label on top, one pitch per line, and a margin below. Using the cell's own constants keeps
    // the tests right when those sizes change.
    return CDayWidget::LabelHeight + lines * CDayWidget::ChipPitch + CDayWidget::ChipMargin;
}
} // namespace

// Chips stack one per line across the whole cell; what does not fit is counted on the last line.
void TestDayWidget::crowdedDayShowsMore_data()
{
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("visibleChips");
    QTest::addColumn<int>("more"); // 0: no mark shown
    QTest::newRow("all fit") << 3 << heightFor(3) << 150 << 3 << 0;
    // The mark needs a line of its own. With room for three lines, four notes give two chips and
    // "+2 more", not three chips and "+1".
    QTest::newRow("one too many") << 4 << heightFor(3) << 150 << 2 << 2;
    QTest::newRow("five a day, two lines") << 5 << heightFor(2) << 150 << 1 << 4;
    // The lowest cell has one line. Two notes leave it to the mark alone, whereas a single note,
    // in the next row, still gets its chip.
    QTest::newRow("lowest cell, two notes") << 2 << int(CDayWidget::MinDayHeight) << 150 << 0 << 2;
    QTest::newRow("lowest cell, one note") << 1 << int(CDayWidget::MinDayHeight) << 150 << 1 << 0;
    // Width plays no part in the count: eight lines take eight chips even at 40 pixels, and the
    // wide cell below still puts one chip on a line, giving 5 and 12 - 5 = 7.
    QTest::newRow("tall and narrow") << 8 << heightFor(8) << 40 << 8 << 0;
    QTest::newRow("wide cell") << 12 << heightFor(6) << 600 << 5 << 7;
}

void TestDayWidget::crowdedDayShowsMore()
{
    QFETCH(int, notes);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(int, visibleChips);
    QFETCH(int, more);
    QObject owner;
    QList<CNoteItem *> list;
    for (int i = 0; i < notes; ++i)
        list << makeNote(&owner, QStringLiteral("note %1").arg(i));
    CDayWidget cell(CDayWidget::DayCell);
    cell.setMinimumSize(0, 0);
    // Sized by the test, as the month grid sizes it, not by what its chips would like.
    cell.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    cell.setDate(QDate(2012, 9, 5));
    cell.resize(width, height);
    // isVisible() is false for a child of a hidden widget, so the cell must be shown before the
    // chips are counted.
    cell.show();
    cell.setNotes(list);

    int shown = 0;
    for (CNoteItemWidget *chip : cell.chips()) {
        if (!chip->isVisible())
            continue;
        // One line each, as wide as the cell, below the day's label.
        QCOMPARE(chip->geometry(),
                 QRect(CDayWidget::ChipMargin, CDayWidget::LabelHeight + shown * CDayWidget::ChipPitch,
                       width - 2 * CDayWidget::ChipMargin, CDayWidget::ChipHeight));
        ++shown;
    }
    QCOMPARE(shown, visibleChips);
    // Hidden chips still belong to the day: selection and lists see every note.
    QCOMPARE(cell.noteItems().size(), notes);
    if (more == 0) {
        // The mark may not exist at all or may exist and be hidden; both are right when everything
        // fits.
        QVERIFY(!cell.moreMark() || !cell.moreMark()->isVisible());
        return;
    }
    QVERIFY(cell.moreMark() && cell.moreMark()->isVisible());
    QCOMPARE(cell.moreMark()->hiddenCount(), more);
    QCOMPARE(cell.moreMark()->text(), QStringLiteral("+%1 more").arg(more));
    // The mark takes the line directly after the last visible chip, so with no chips it sits just
    // below the label.
    QCOMPARE(cell.moreMark()->geometry().top(), CDayWidget::LabelHeight + visibleChips * CDayWidget::ChipPitch);
    QCOMPARE(cell.moreMark()->width(), width - 2 * CDayWidget::ChipMargin);

    QSignalSpy asked(&cell, &CDayWidget::moreNotes);
    // Raises the mark's signal directly, without a mouse event. The cell must answer with its own
    // date, so that a listener knows which day to list.
    emit cell.moreMark()->click(cell.moreMark());
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toDate(), QDate(2012, 9, 5));

    // Room again: every chip comes back and the mark goes.
    cell.resize(width, heightFor(notes));
    QVERIFY(!cell.moreMark()->isVisible());
    QCOMPARE(cell.chips().size(), notes);
}

// Schedules come first, by time, each with its time before the title; notes follow in order.
void TestDayWidget::schedulesComeFirstByTime()
{
    QObject owner;
    CNoteItem *noteB = makeNote(&owner, QStringLiteral("b note"));
    CNoteItem *late = makeNote(&owner, QStringLiteral("late"), TypeSchedule);
    late->setSetAt(QDateTime(QDate(2012, 9, 5), QTime(14, 0)));
    CNoteItem *noteA = makeNote(&owner, QStringLiteral("a note"));
    CNoteItem *early = makeNote(&owner, QStringLiteral("early"), TypeSchedule);
    early->setSetAt(QDateTime(QDate(2012, 9, 5), QTime(9, 5)));
    CDayWidget cell(CDayWidget::DayCell);
    cell.resize(300, heightFor(4));
    cell.setNotes({noteB, late, noteA, early});
    // The two schedules are sorted by time, 09:05 before 14:00. The notes keep the order they were
    // given in, which is why "b note" stays ahead of "a note".
    QCOMPARE(titlesOf(cell.noteItems()), QStringList({"early", "late", "b note", "a note"}));
    QCOMPARE(cell.chips().size(), 4);
    QCOMPARE(CNoteItemWidget::timeText(cell.chips().at(0)->noteItem()), QStringLiteral("09:05"));
    // The time is kept apart from the title, so the shown title holds no "09:05".
    QCOMPARE(cell.chips().at(0)->shownTitle(), QStringLiteral("early"));
    QCOMPARE(CNoteItemWidget::timeText(noteA), QString());
    QCOMPARE(cell.chips().at(3)->shownTitle(), QStringLiteral("a note"));
}

// A copy is recognised by a complete suffix with date and time at the very end of the title. Only
// the last suffix is removed, so a copy of a copy names the first copy. In the other cases the
// result is empty.
void TestDayWidget::conflictCopyNamesItsOriginal_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("original");
    QTest::newRow("copy") << "Dentist (conflict copy 2026-03-14 09:30)"
                          << "Dentist";
    QTest::newRow("copy of a copy") << "A (conflict copy 2026-01-01 10:00) (conflict copy 2026-01-02 11:00)"
                                    << "A (conflict copy 2026-01-01 10:00)";
    QTest::newRow("plain title") << "Dentist"
                                 << "";
    QTest::newRow("no time") << "Trip (conflict copy soon)"
                             << "";
    QTest::newRow("text after") << "Dentist (conflict copy 2026-03-14 09:30) again"
                                << "";
}

void TestDayWidget::conflictCopyNamesItsOriginal()
{
    QFETCH(QString, title);
    QFETCH(QString, original);
    QCOMPARE(CNoteItemWidget::conflictOriginal(title), original);
    QObject owner;
    CNoteItem *note = makeNote(&owner, title);
    // With an empty original the text looked for becomes 'Conflict copy of ""', which must not
    // turn up in the tip of an ordinary note.
    QCOMPARE(CNoteItemWidget::toolTipText(note).contains(QStringLiteral("Conflict copy of \"%1\"").arg(original)),
             !original.isEmpty());
}

// A crowded day builds chips only for what fits; a note counted by "+N more" (listed in the find
// pane, say) is still selected, edited and deleted through the calendar's selection.
void TestDayWidget::noteBeyondTheChipsIsSelectedThroughItsMark()
{
    QObject owner;
    QList<CNoteItem *> list;
    for (int i = 0; i < 6; ++i)
        list << makeNote(&owner, QStringLiteral("note %1").arg(i));
    CNoteItem *last = list.last();
    CDayWidget cell(CDayWidget::DayCell);
    cell.setMinimumSize(0, 0);
    cell.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    cell.resize(150, heightFor(2));
    cell.show();
    cell.setNotes(list);
    // Room for two lines and six notes: one chip is built and the mark counts the other five, for
    // which no widget exists.
    QCOMPARE(cell.chips().size(), 1);
    QVERIFY(!cell.chipOf(last));

    // Works on the cell's notes and not on its chips, so it succeeds for a note without one.
    QVERIFY(cell.selectNote(last));
    QCOMPARE(cell.selectedNote(), last);
    // A note that the cell does not hold is refused, and the selection made before must survive
    // the attempt.
    CNoteItem stranger;
    QVERIFY(!cell.selectNote(&stranger));
    QCOMPARE(cell.selectedNote(), last);

    // Room for every chip: the note's chip is built selected.
    cell.resize(150, heightFor(6));
    QCOMPARE(cell.chips().size(), 6);
    QVERIFY(cell.chipOf(last)->isSelected());
    QCOMPARE(cell.selectedNote(), last);

    // Low again: the chip goes, the selection stays with the note until cleared.
    cell.resize(150, heightFor(2));
    QVERIFY(!cell.chipOf(last));
    QCOMPARE(cell.selectedNote(), last);
    // Clears the mark in the note itself. With no chip at hand, dropping the selection in the
    // chips alone would leave this note selected.
    cell.deselectNotes();
    QVERIFY(!last->selected());
    QCOMPARE(cell.selectedNote(), nullptr);
}

// Supplies main() for this test program. The moc include at the end is needed because the class
// with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestDayWidget)
void TestDayWidget::seriesChipDescribesTheDayItShowsOn()
{
    // A weekly schedule from 2012-09-05, shown a week and two weeks later (a page turn keeps the chip).
    QObject owner;
    // makeNote() sets the first occurrence to 5 September 2012, 09:00. Weekly steps from there
    // give the 12th and the 19th used in the loop.
    CNoteItem *series = makeNote(&owner, QStringLiteral("Choir"), TypeSchedule);
    CNoteRecurrence rule;
    rule.rule = QStringLiteral("FREQ=WEEKLY");
    series->setRecurrence(rule);
    CDayWidget cell(CDayWidget::DayCell);
    cell.resize(140, 80);
    for (const QDate &day : {QDate(2012, 9, 12), QDate(2012, 9, 19)}) {
        // The date comes before the notes, because a series chip describes the day of its cell and
        // not the day on which the series began.
        cell.setDate(day);
        cell.setNotes({series});
        CNoteItemWidget *chip = cell.chipOf(series);
        QVERIFY(chip);
        // The day is the cell's and the time is the series' own, so the first round expects
        // "2012-09-12 09:00". On the second round the text must move on to the 19th.
        QCOMPARE(chip->toolTip(), QStringLiteral("Choir\n%1 09:00\nRepeats").arg(day.toString(Qt::ISODate)));
        // The accessible name has to match what a calendar entry for this occurrence says. The
        // extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(chip->accessibleName(),
                 (CCalendarEntry{series, QDateTime(day, QTime(9, 0)), {}, {}, false}.accessibleText()));
    }
}

#include "tst_daywidget.moc"
