/*
 * Builds one calendar page from a header of all-day chips above a scrolled time grid, and keeps
 * the two in step. A date passes through showDate(), which works out the page's first day and,
 * only when that differs from m_first, sets the grid's days and calls load() to split the source's
 * entries between grid and header. The selection is shared: a block picked in the grid clears the
 * header's chip, and a picked chip clears the grid's block. Requests about notes are passed on as
 * signals, while paging and scrolling are handled here.
 */
#include "CWeekView.h"

#include "CDayTimeGrid.h"
#include "CEntryBlock.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "CWeekHeader.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

// The source must be usable already: the closing showDate() loads the first page through it. That
// call also emits pageChanged() before an owner can connect, so an owner reads firstDate() for the
// initial page.
CWeekView::CWeekView(CCalendarEntrySource *source, Span span, QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_span(span)
{
    setAccessibleName(span == Span::Week ? tr("Week") : tr("Day"));
    m_grid = new CDayTimeGrid;
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_header = new CWeekHeader(m_grid, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll, 1);
    setFocusProxy(m_grid);
    // The header's columns follow the grid's, which is narrower by the scroll bar.
    m_header->setContentsMargins(0, 0, m_scroll->verticalScrollBar()->sizeHint().width(), 0);
    m_grid->installEventFilter(this);

    connect(m_grid, &CDayTimeGrid::newSchedule, this, &CWeekView::newSchedule);
    connect(m_grid, &CDayTimeGrid::editNote, this, &CWeekView::editNote);
    connect(m_grid, &CDayTimeGrid::deleteNote, this, &CWeekView::deleteNote);
    connect(m_grid, &CDayTimeGrid::entryDropped, this, &CWeekView::entryDropped);
    connect(m_grid, &CDayTimeGrid::todayRequested, this, &CWeekView::todayRequested);
    connect(m_grid, &CDayTimeGrid::pageRequested, this, &CWeekView::movePages);
    connect(m_grid, &CDayTimeGrid::scrollRequested, this, [this](int pixels) {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->value() + pixels);
    });
    connect(m_grid, &CDayTimeGrid::selectionChanged, this, [this] {
        // Only a real block clears the chip. The chipSelected handler below calls
        // selectBlock(nullptr), and an unconditional clear here could drop the chip just picked if
        // that call reports a change.
        if (m_grid->selectedBlock())
            m_header->selectChip(nullptr);
        m_header->update();
        if (CEntryBlock *block = m_grid->selectedBlock()) {
            const QRect box = block->geometry();
            // The centre with half the size as margins asks for the whole block: one from y 400 to
            // 500 goes in as about 450 with a margin of 50.
            m_scroll->ensureVisible(box.center().x(), box.center().y(), box.width() / 2, box.height() / 2);
        } else if (m_grid->selectedSlot().isValid() && m_grid->selectedSlot().date() >= m_first
                   && m_grid->selectedSlot().date() < m_first.addDays(dayCount()))
            m_scroll->ensureVisible(m_grid->pointOf(m_grid->selectedSlot()).x(),
                                    m_grid->pointOf(m_grid->selectedSlot()).y(), 0, CDayTimeGrid::HourHeight);
        emit selectionChanged();
    });
    // The grid's slot already lies on the new day here, so its date alone picks the page and the
    // step count is ignored.
    connect(m_grid, &CDayTimeGrid::stepOutside, this, [this](int /*days*/) {
        const QDateTime slot = m_grid->selectedSlot();
        showDate(slot.date());
    });
    connect(m_header, &CWeekHeader::dateClicked, this, [this](const QDate &date) {
        m_grid->selectBlock(nullptr);
        m_grid->setSelectedSlot(QDateTime(date, m_grid->selectedSlot().time()));
        m_grid->setFocus(Qt::MouseFocusReason);
    });
    connect(m_header, &CWeekHeader::chipSelected, this, [this](CEntryBlock *chip) {
        if (chip)
            m_grid->selectBlock(nullptr);
        emit selectionChanged();
    });
    connect(m_header, &CWeekHeader::newNote, this, &CWeekView::newNote);
    connect(m_header, &CWeekHeader::editNote, this, &CWeekView::editNote);
    connect(m_header, &CWeekHeader::entryDropped, this, &CWeekView::entryDropped);
    connect(m_header, &CWeekHeader::pageRequested, this, &CWeekView::movePages);

    showDate(QDate::currentDate());
}

QDate CWeekView::firstDateFor(const QDate &date) const
{
    if (m_span == Span::Day)
        return date;
    const CSettings *settings = globalSettings();
    const int firstDay = settings ? settings->firstDayOfWeek() : 7;
    // Days back to the week's start, with 7 added so the remainder is not negative: a Wednesday
    // (3) with weeks from Sunday (7) gives (3 - 7 + 7) % 7 = 3, with weeks from Monday (1) it
    // gives 2. A setting outside 1 to 7 counts as Sunday.
    const int back = (date.dayOfWeek() - (firstDay >= 1 && firstDay <= 7 ? firstDay : 7) + 7) % 7;
    return date.addDays(-back);
}

void CWeekView::showDate(const QDate &date)
{
    if (!date.isValid())
        return;
    const QDate first = firstDateFor(date);
    const QDateTime slot(date, m_grid->selectedSlot().isValid() ? m_grid->selectedSlot().time() : QTime(9, 0));
    // A date on the current page only moves the selection; entries are not read again, which is
    // what refresh() is for.
    if (first != m_first) {
        m_first = first;
        m_grid->setDays(m_first, dayCount());
        m_header->setExpanded(false);
        load();
        // Sent before the slot moves below, so a listener can rely on firstDate() but not yet on
        // the new selection.
        emit pageChanged();
    }
    m_grid->selectBlock(nullptr);
    m_header->selectChip(nullptr);
    m_grid->setSelectedSlot(slot);
    m_header->update();
}

void CWeekView::movePages(int pages)
{
    const QDate selected = selectedDate().isValid() ? selectedDate() : m_first;
    // Stepping by whole pages keeps the week day: in the week view, two pages on from the 3rd is
    // the 17th.
    showDate(selected.addDays(qint64(pages) * dayCount()));
}

void CWeekView::load()
{
    // The second argument is the last shown day, not the day after it.
    const QList<CCalendarEntry> entries = m_source->between(m_first, m_first.addDays(dayCount() - 1));
    QList<CCalendarEntry> timed;
    QList<CCalendarEntry> allDay;
    for (const CCalendarEntry &entry : entries)
        (entry.isAllDay() ? allDay : timed) << entry;
    m_grid->setEntries(timed);
    m_header->setEntries(allDay);
}

void CWeekView::refresh()
{
    load();
}

void CWeekView::clearEntries()
{
    // m_first stays, so showDate() within this page leaves it empty; refresh() or a move to
    // another page fills it.
    m_grid->setEntries({});
    m_header->setEntries({});
}

void CWeekView::refreshDate(const QDate &date)
{
    if (date >= m_first && date < m_first.addDays(dayCount()))
        load();
}

QDate CWeekView::selectedDate() const
{
    // The chip goes first because picking one leaves the grid's slot where it was.
    if (CEntryBlock *chip = m_header->selectedChip())
        return chip->entry().start.date();
    return m_grid->selectedSlot().date();
}

QDateTime CWeekView::selectedSlot() const
{
    return m_grid->selectedSlot();
}

CCalendarEntry CWeekView::selectedEntry() const
{
    if (CEntryBlock *block = m_grid->selectedBlock())
        return block->entry();
    if (CEntryBlock *chip = m_header->selectedChip())
        return chip->entry();
    return {};
}

CNoteItem *CWeekView::selectedNote() const
{
    return selectedEntry().note;
}

bool CWeekView::selectNote(CNoteItem *note)
{
    if (!note)
        return false;
    // Searches the loaded page only and never turns to another; false means the note is not shown
    // here.
    if (m_grid->selectEntry(note, QDateTime()))
        return true;
    for (CEntryBlock *chip : m_header->chips()) {
        if (chip->entry().note == note) {
            m_header->selectChip(chip);
            return true;
        }
    }
    return false;
}

void CWeekView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Waits for the first show, when the scroll bar has a range to move in; later shows keep the
    // user's position.
    if (!m_scrolledOnce) {
        m_scrolledOnce = true;
        m_scroll->verticalScrollBar()->setValue(m_grid->yOfMinutes(WorkingHoursStart * 60));
    }
}

bool CWeekView::eventFilter(QObject *watched, QEvent *event)
{
    // In the grid the wheel scrolls the hours; with Ctrl (or sideways) it turns the pages.
    if (watched == m_grid && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const bool pages = (wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().x() != 0;
        if (pages) {
            m_wheelRest += wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
            // Small touchpad deltas add up until they make a full notch of 120. A rest of 250
            // turns two pages back and leaves 10 for the next event; each step has the opposite
            // sign of the rest, so the loop ends.
            while (std::abs(m_wheelRest) >= 120) {
                const int step = m_wheelRest > 0 ? -1 : 1;
                m_wheelRest += step * 120;
                movePages(step);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
