/*
 * Builds a month page of 42 day cells under a title cell and a row of week-day headers, and keeps
 * it filled. The cells are made once and embedded through proxies; turning the page gives them new
 * dates and, on a reload, the notes that one occurrence query found for the whole page. The
 * selected state lives in the cells and chips, so the getters search the cells instead of reading
 * a copy. A click first changes the selection and is announced after that. The page takes its size
 * from the scene rectangle and is laid out again when that changes.
 */
#include "CCalendarScene.h"

#include "CDatabaseManager.h"
#include "CDayWidget.h"
#include "CNoteItem.h"
#include "CNoteItemWidget.h"
#include "COccurrenceQuery.h"
#include "CSettings.h"

#include <QGraphicsGridLayout>
#include <QGraphicsProxyWidget>
#include <QGraphicsWidget>
#include <QSet>

namespace {
// Six weeks hold any month: at most six days come before the 1st, and 6 + 31 = 37. The fixed
// number lets the same cells serve each page.
const int PageDays = 42;
const int WeekDays = 7;
} // namespace

// Creates the cells that are reused for as long as the scene lives. The order matters: the headers
// must exist before updateWeekHeader() and the day cells before showMonth(), since both work on
// the stored lists.
CCalendarScene::CCalendarScene(QObject *parent, CDatabaseManager *database)
    : QGraphicsScene(parent)
    , m_database(database)
{
    connect(this, &QGraphicsScene::selectionChanged, this, &CCalendarScene::OnSelectionChanged);
    // The page gets its column and row sizes from here: until a scene rectangle is set,
    // layOutPage() has not run.
    connect(this, &QGraphicsScene::sceneRectChanged, this, &CCalendarScene::onSceneRectChanged);

    m_gridWidget = new QGraphicsWidget;
    addItem(m_gridWidget);
    m_gridWidget->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGraphicsGridLayout(m_gridWidget);
    grid->setSpacing(Spacing);
    grid->setContentsMargins(0, 0, 0, 0);

    // setWidget() hands the cell over to its proxy, whose parent is the grid widget. The pointers
    // kept in the members own nothing.
    auto embed = [this, grid](CDayWidget *cell, int row, int column, int columnSpan) {
        auto *proxy = new QGraphicsProxyWidget(m_gridWidget);
        proxy->setWidget(cell);
        cell->setProxyItem(proxy);
        grid->addItem(proxy, row, column, 1, columnSpan);
    };

    m_titleCell = new CDayWidget(CDayWidget::TitleCell);
    embed(m_titleCell, 0, 0, WeekDays);
    connect(m_titleCell, &CHsWidget::click, this, &CCalendarScene::onClickWidget);
    connect(m_titleCell, &CHsWidget::dbClick, this, &CCalendarScene::onDbClickWidget);
    connect(m_titleCell, &CDayWidget::clickPrevious, this, &CCalendarScene::clickPrevious);
    connect(m_titleCell, &CDayWidget::clickNext, this, &CCalendarScene::clickNext);

    for (int i = 0; i < WeekDays; ++i) {
        auto *header = new CDayWidget(CDayWidget::HeaderCell);
        embed(header, 1, i, 1);
        connect(header, &CHsWidget::click, this, &CCalendarScene::onClickWidget);
        connect(header, &CHsWidget::dbClick, this, &CCalendarScene::onDbClickWidget);
        m_headerCells.append(header);
    }
    updateWeekHeader();

    for (int i = 0; i < PageDays; ++i) {
        auto *cell = new CDayWidget(CDayWidget::DayCell);
        cell->setSelectable(true);
        cell->setHoverable(true);
        cell->setPressable(true);
        // Rows 0 and 1 hold the title and the headers. Cell 16, for example, goes to row 2 + 16 /
        // 7 = 4 and column 16 % 7 = 2.
        embed(cell, 2 + i / WeekDays, i % WeekDays, 1);
        // The selection is updated before it is announced: keep this order.
        connect(cell, &CHsWidget::click, this, &CCalendarScene::onClickWidget);
        connect(cell, &CHsWidget::dbClick, this, &CCalendarScene::onDbClickWidget);
        connect(cell, &CDayWidget::clickNoteItem, this, &CCalendarScene::onClickWidget);
        connect(cell, &CDayWidget::dbClickNoteItem, this, &CCalendarScene::onDbClickWidget);
        connect(cell, &CHsWidget::click, this, &CCalendarScene::itemSelectionChanged);
        connect(cell, &CHsWidget::dbClick, this, &CCalendarScene::itemSelectionChanged);
        connect(cell, &CDayWidget::clickNoteItem, this, &CCalendarScene::itemSelectionChanged);
        connect(cell, &CDayWidget::dbClickNoteItem, this, &CCalendarScene::itemSelectionChanged);
        connect(cell, &CDayWidget::moreNotes, this, &CCalendarScene::listDay);
        connect(cell, &CDayWidget::noteMenuRequested, this, &CCalendarScene::noteMenuRequested);
        connect(cell, &CDayWidget::dayMenuRequested, this, &CCalendarScene::dayMenuRequested);
        m_dayCells.append(cell);
    }

    // Dates only: the store is not asked for notes until a month is shown with reload set.
    showMonth(QDate::currentDate(), false);
    setBackgroundBrush(QColor(245, 239, 207));
}

CCalendarScene::~CCalendarScene()
{
    // Deleting the grid widget deletes the proxies, and each proxy deletes its cell. Deleting
    // a cell while its proxy still watches it would make the proxy react to the cell hiding.
    delete m_gridWidget;
    // The base class is torn down after this body, so no member may go on pointing at a deleted
    // cell.
    m_gridWidget = nullptr;
    m_titleCell = nullptr;
    m_headerCells.clear();
    m_dayCells.clear();
}

int CCalendarScene::firstDayOfWeekSetting()
{
    const CSettings *settings = globalSettings();
    const int day = settings ? settings->firstDayOfWeek() : 7;
    // A value from a damaged settings store must not push the 1st off the page.
    return day >= 1 && day <= 7 ? day : 7;
}

// Steps back from the 1st to the nearest start of a week, by 0 to 6 days. With Sunday (7) first
// and a 1st on Wednesday (3), the offset is 3 - 7 = -4, made 3 by adding a week, so the page
// starts on the Sunday three days earlier.
QDate CCalendarScene::firstShownDate(const QDate &date, int firstDayOfWeek)
{
    const QDate first(date.year(), date.month(), 1);
    int offset = first.dayOfWeek() - firstDayOfWeek;
    if (offset < 0)
        offset += 7;
    return first.addDays(-offset);
}

// Gives each cell its date and, with reload, its notes. Without reload setNotes() is not called,
// so a caller that turns the page this way has to load the notes later. An invalid date leaves the
// page as it is.
void CCalendarScene::showMonth(const QDate &date, bool reload)
{
    if (!date.isValid())
        return;
    m_shownDate = date;
    m_titleCell->setDate(date);

    const QDate start = firstShownDate(date, firstDayOfWeekSetting());
    // One query for the page instead of one per day; a series shows on each day it occurs.
    QList<QList<CNoteItem *>> notesPerDay(PageDays);
    if (reload && m_database)
        notesOfDays(start, PageDays, notesPerDay);
    for (int i = 0; i < PageDays; ++i) {
        const QDate day = start.addDays(i);
        CDayWidget *cell = m_dayCells.at(i);
        cell->setDate(day);
        // Comparing the month number is enough: 42 days cannot reach the same month of another
        // year.
        cell->setInShownMonth(day.month() == date.month());
        if (reload && m_database)
            cell->setNotes(notesPerDay.at(i));
    }
}

// addMonths() shortens the day to fit the month, and the shortened day is kept: 31 January becomes
// 28 February in a common year, and the next step gives 28 March.
void CCalendarScene::nextMonth(bool reload)
{
    showMonth(m_shownDate.addMonths(1), reload);
}

void CCalendarScene::previousMonth(bool reload)
{
    showMonth(m_shownDate.addMonths(-1), reload);
}

void CCalendarScene::refresh()
{
    showMonth(m_shownDate, true);
}

// Reloads one day without touching the others. A date that is not on the page does nothing. A
// changed series may show on several days, so it needs refresh() instead.
void CCalendarScene::refreshDate(const QDate &date)
{
    if (!m_database)
        return;
    for (CDayWidget *cell : std::as_const(m_dayCells)) {
        if (cell->date() == date) {
            QList<QList<CNoteItem *>> notes(1);
            notesOfDays(date, 1, notes);
            cell->setNotes(notes.front());
            return;
        }
    }
}

// Both callers check m_database first, because it is dereferenced here. The query object is made
// on first use and then kept. Its range includes both ends, hence days - 1: 42 days from the 1st
// end on the 42nd, not the 43rd.
void CCalendarScene::notesOfDays(const QDate &first, int days, QList<QList<CNoteItem *>> &perDay)
{
    if (!m_occurrences)
        m_occurrences = std::make_unique<COccurrenceQuery>(*m_database);
    // A series shows on each day it occurs, once there (an hourly rule keeps one chip).
    perDay = m_occurrences->notesByDay(first, first.addDays(days - 1));
}

bool CCalendarScene::isCurrentMonth() const
{
    const QDate today = QDate::currentDate();
    return m_shownDate.year() == today.year() && m_shownDate.month() == today.month();
}

// Returns an invalid date when no day cell is selected, which callers must check.
QDate CCalendarScene::selectedDate() const
{
    for (CDayWidget *cell : m_dayCells) {
        if (cell->isSelected())
            return cell->date();
    }
    return QDate();
}

// m_selectedNoteDate is not cleared when the chips are replaced, so it counts only while some cell
// still reports a selected note.
QDate CCalendarScene::selectedNoteDate() const
{
    return selectedNote() ? m_selectedNoteDate : QDate();
}

CNoteItem *CCalendarScene::selectedNote() const
{
    for (CDayWidget *cell : m_dayCells) {
        if (CNoteItem *note = cell->selectedNote())
            return note;
    }
    return nullptr;
}

// Takes the first cell that accepts the note, so a series is selected at its earliest day on the
// page. With exclusive the old chip selection is dropped first and stays dropped when the note is
// not found. The selected day cell is left alone.
void CCalendarScene::selectNote(CNoteItem *note, bool exclusive)
{
    if (exclusive) {
        for (CDayWidget *cell : std::as_const(m_dayCells))
            cell->deselectNotes();
    }
    for (CDayWidget *cell : std::as_const(m_dayCells)) {
        if (cell->selectNote(note)) {
            m_selectedNoteDate = cell->date();
            return;
        }
    }
}

// Covers the whole page, including the days of the neighbouring months. With cells holding A, B
// and then A, C, the result is C, B, A: the second A is skipped because it was listed already.
QList<CNoteItem *> CCalendarScene::notesOfMonth() const
{
    // Built by prepending: the last chip of the last cell comes first. A series is listed once,
    // where it first occurs on the page.
    QList<QList<CNoteItem *>> perCell;
    perCell.reserve(m_dayCells.size());
    qsizetype total = 0;
    for (CDayWidget *cell : m_dayCells) {
        perCell.append(cell->noteItems());
        total += perCell.constLast().size();
    }
    QList<CNoteItem *> notes;
    notes.reserve(total);
    QSet<const CNoteItem *> listed;
    listed.reserve(total);
    for (const QList<CNoteItem *> &cellNotes : std::as_const(perCell)) {
        for (CNoteItem *note : cellNotes) {
            if (!listed.contains(note)) {
                listed.insert(note);
                notes.prepend(note);
            }
        }
    }
    return notes;
}

void CCalendarScene::clearNotes()
{
    for (CDayWidget *cell : std::as_const(m_dayCells))
        cell->clearNotes();
}

// Week days run from 1 to 7, so the sum is wrapped from zero and shifted back. With first = 7 the
// headers get (6 + 0) % 7 + 1 = 7, then (6 + 1) % 7 + 1 = 1, and so on to 6.
void CCalendarScene::updateWeekHeader()
{
    const int first = firstDayOfWeekSetting();
    for (int i = 0; i < m_headerCells.size(); ++i)
        m_headerCells.at(i)->setWeekDay((first - 1 + i) % WeekDays + 1);
}

void CCalendarScene::OnSelectionChanged()
{
    // The cells are widgets; the scene's own item selection is not used.
}

void CCalendarScene::onSceneRectChanged(const QRectF &rect)
{
    layOutPage(rect.size());
}

// Eight rows, the title, the headers and six weeks, have seven gaps between them.
qreal CCalendarScene::minimumPageHeight()
{
    return TitleHeight + HeaderHeight + 6 * CDayWidget::MinDayHeight + 7 * Spacing;
}

// Fixed sizes: the cells' own size hints (which follow their chips) decide nothing, so a day
// full of notes takes no width from its neighbours.
void CCalendarScene::layOutPage(const QSizeF &size)
{
    // The cast relies on the constructor having installed a grid layout on this widget; another
    // layout type there would break it.
    auto *grid = static_cast<QGraphicsGridLayout *>(m_gridWidget->layout());
    // Seven columns have six gaps: a width of 712 gives (712 - 12) / 7 = 100, unless MinChipWidth
    // is larger.
    const qreal column = qMax<qreal>(CDayWidget::MinChipWidth, (size.width() - (WeekDays - 1) * Spacing) / WeekDays);
    const qreal height = qMax(size.height(), minimumPageHeight());
    const qreal week = (height - TitleHeight - HeaderHeight - 7 * Spacing) / 6;
    for (int c = 0; c < WeekDays; ++c)
        grid->setColumnFixedWidth(c, column);
    grid->setRowFixedHeight(0, TitleHeight);
    grid->setRowFixedHeight(1, HeaderHeight);
    for (int r = 2; r < 8; ++r)
        grid->setRowFixedHeight(r, week);
    // Resized to the sum of the fixed sizes, so the layout has nothing left over to share out.
    // When MinChipWidth decides the columns, this is wider than the scene rectangle.
    m_gridWidget->resize(QSizeF(WeekDays * column + (WeekDays - 1) * Spacing, height));
}

// Keeps at most one day cell selected by clearing all of them before setting the new one. A cell
// that is already selected is left as it is.
void CCalendarScene::selectDayCell(CDayWidget *cell)
{
    if (cell->isSelected())
        return;
    for (CDayWidget *day : std::as_const(m_dayCells))
        day->setSelected(false, true);
    // Header and title cells are not selectable: for them only the clearing happens.
    cell->setSelected(true, true);
}

// Clears the chips in all day cells before this one is set; the other way round the new selection
// would be lost too. The day is found by walking up the chip's parents to its cell, and stays
// invalid if there is none.
void CCalendarScene::selectChip(CHsWidget *chip)
{
    for (CDayWidget *day : std::as_const(m_dayCells))
        day->deselectNotes();
    // A series has a chip on each day it occurs: the day tells which occurrence was picked.
    m_selectedNoteDate = QDate();
    for (QWidget *parent = chip->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *cell = qobject_cast<CDayWidget *>(parent)) {
            m_selectedNoteDate = cell->date();
            break;
        }
    }
    chip->setSelected(true, true);
}

// Title, header and day cells share one class, so all three go to selectDayCell(). Day and chip
// are selected separately: picking a chip does not move the selected day here.
void CCalendarScene::onClickWidget(CHsWidget *pWidget)
{
    if (auto *cell = qobject_cast<CDayWidget *>(pWidget))
        selectDayCell(cell);
    else if (auto *chip = qobject_cast<CNoteItemWidget *>(pWidget))
        selectChip(chip);
}

// Selects first, so whoever handles the request already finds the new selection. The title and
// header cells stand for no day and ask for no new note.
void CCalendarScene::onDbClickWidget(CHsWidget *pWidget)
{
    if (auto *cell = qobject_cast<CDayWidget *>(pWidget)) {
        selectDayCell(cell);
        if (cell->cellKind() == CDayWidget::DayCell)
            emit newNote(cell->date());
    } else if (auto *chip = qobject_cast<CNoteItemWidget *>(pWidget)) {
        selectChip(chip);
        // A chip may have no note, and then nothing is opened.
        if (CNoteItem *note = chip->noteItem())
            emit editNote(note);
    }
}

// Drops the chip selection as well, so that selectedNote() no longer returns a note from another
// day. No signal is sent from here. The date may belong to a neighbouring month, as long as the
// page shows it.
bool CCalendarScene::selectDate(const QDate &date)
{
    for (CDayWidget *cell : std::as_const(m_dayCells)) {
        if (cell->date() == date) {
            for (CDayWidget *day : std::as_const(m_dayCells))
                day->deselectNotes();
            selectDayCell(cell);
            return true;
        }
    }
    return false;
}
