/*
 * Draws the hours of one or more days as columns, places the entries in them as blocks, and lets
 * mouse and keyboard select, move, resize and open them. setDays() chooses the columns and
 * setEntries() then fills them, so they are called in that order. Blocks are not widgets: the grid
 * owns them, lays them out, paints them and finds the one under the pointer. Either a block is
 * selected or the slot is highlighted, and the slot follows a selected block so that the keys go
 * on from there. Drags only move a preview; the result is emitted on release, and the entry stays
 * unchanged here.
 */
#include "CDayTimeGrid.h"

#include "CEntryBlock.h"
#include "CNoteItem.h"
#include "CEntryBlocksAccessible.h"
#include "COverlapLayout.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QToolTip>

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <tuple>

namespace {
constexpr int MinutesPerDay = 24 * 60;

// Seconds are dropped, so the grid works in whole minutes.
int minutesOf(const QTime &time)
{
    return time.hour() * 60 + time.minute();
}

// Rounds to the nearest step. With a step of 15, 52 gives 59 / 15 * 15 = 45 and 53 gives 60 / 15 *
// 15 = 60.
int snapped(int minutes, int step)
{
    return (minutes + step / 2) / step * step;
}
} // namespace

CDayTimeGrid::CDayTimeGrid(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves with no button held would not arrive, and the resize cursor could
    // not appear.
    setMouseTracking(true);
    // It paints every pixel: nothing behind it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Time grid"));
    // The extra pixel is for the line that closes the last hour.
    setMinimumHeight(24 * HourHeight + 1);
    m_slot = QDateTime(m_first, QTime(9, 0));
    // The current-time line moves once a minute.
    m_clock.setInterval(60 * 1000);
    connect(&m_clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
    // Only set up here: the timer is started by a drag that comes near an edge and stops itself.
    m_autoScroll.setInterval(AutoScrollInterval);
    connect(&m_autoScroll, &QTimer::timeout, this, &CDayTimeGrid::autoScrollStep);
    CEntryBlocksAccessible::installFactory();
}

// The blocks have no parent object that would delete them, so the grid has to.
CDayTimeGrid::~CDayTimeGrid()
{
    qDeleteAll(m_blocks);
}

QSize CDayTimeGrid::sizeHint() const
{
    return {GutterWidth + m_count * 120, 24 * HourHeight + 1};
}

// At least one column is kept, as columnRect() divides by the count. A slot outside the new days
// moves to the first day at the same time; one that is inside stays, which moveSlot() relies on.
// The blocks are not laid out here but by the setEntries() that follows.
void CDayTimeGrid::setDays(const QDate &first, int count)
{
    m_first = first;
    m_count = std::max(1, count);
    if (!m_slot.isValid() || m_slot.date() < m_first || m_slot.date() >= m_first.addDays(m_count))
        m_slot = QDateTime(m_first, m_slot.isValid() ? m_slot.time() : QTime(9, 0));
    update();
}

namespace {
// What a column shows, to tell whether new entries change it.
using DayKey = std::tuple<const CNoteItem *, QDateTime, QDateTime, QString>;
// One list per column, in block order, of what is compared before and after a reload. The title is
// part of the key so that a renamed note repaints its column. Blocks that start outside the
// columns are left out.
QList<QList<DayKey>> dayKeys(const QList<CEntryBlock *> &blocks, const QDate &first, int count)
{
    QList<QList<DayKey>> keys(count);
    for (const CEntryBlock *block : blocks) {
        const CCalendarEntry &entry = block->entry();
        const qint64 column = first.daysTo(entry.start.date());
        if (column >= 0 && column < count)
            keys[column] << DayKey{entry.note.data(), entry.start, entry.end,
                                   entry.note ? entry.note->title() : QString()};
    }
    return keys;
}
} // namespace

// Reuses the blocks of the last call, lays them out, restores the selection, and repaints only the
// columns whose content changed. When the first day differs from the last call, the whole grid is
// repainted instead.
void CDayTimeGrid::setEntries(const QList<CCalendarEntry> &entries)
{
    // Remembered as note and start: a block may hold another entry afterwards, so its pointer
    // would not tell what was selected.
    const CNoteItem *selectedNote = m_selected ? m_selected->entry().note : nullptr;
    const QDateTime selectedStart = m_selected ? m_selected->entry().start : QDateTime();
    const bool samePage = m_entriesFirst == m_first;
    // Must be taken before the loop below, which overwrites the entries in these same blocks.
    const QList<QList<DayKey>> before = samePage ? dayKeys(m_blocks, m_first, m_count) : QList<QList<DayKey>>();
    // A running drag points at a block that may be deleted or given another entry, so it is
    // dropped first. The selection is cleared for the same reason.
    endDrag();
    m_selected = nullptr;
    // The blocks of the page before are given the new entries; the rest go.
    int used = 0;
    for (const CCalendarEntry &entry : entries) {
        // Skips entries whose note is gone and those that start outside the shown days, even if
        // they last into them.
        if (!entry.note || entry.start.date() < m_first || entry.start.date() >= m_first.addDays(m_count))
            continue;
        if (used < m_blocks.size())
            m_blocks[used]->setEntry(entry);
        else
            m_blocks << new CEntryBlock(entry);
        ++used;
    }
    while (m_blocks.size() > used)
        delete m_blocks.takeLast();
    // Has to come before the selection is restored, because selectBlock() repaints by the block's
    // geometry.
    layoutBlocks();
    if (selectedNote)
        selectEntry(selectedNote, selectedStart);
    if (samePage) {
        const QList<QList<DayKey>> after = dayKeys(m_blocks, m_first, m_count);
        for (int column = 0; column < m_count; ++column) {
            // value() gives an empty list where there is no such column. The lists are compared in
            // order, so entries that only change places also repaint.
            if (before.value(column) != after.value(column))
                update(columnRect(column));
        }
    } else {
        m_entriesFirst = m_first;
        update();
    }
    CEntryBlocksAccessible::notifyReordered(this);
}

// Lists the columns that paintEvent() has marked as drawn.
QList<int> CDayTimeGrid::paintedColumns() const
{
    QList<int> columns;
    for (int column = 0; column < m_painted.size(); ++column) {
        if (m_painted[column])
            columns << column;
    }
    return columns;
}

// Whole pixels for each column; what is left over stays at the right edge. 705 pixels for 7 days
// give 100 each and 5 unused. The minimum of 1 keeps columnAt() from dividing by zero.
QRect CDayTimeGrid::columnRect(int column) const
{
    const int width = std::max(1, (this->width() - GutterWidth) / m_count);
    return {GutterWidth + column * width, 0, width, height()};
}

// Returns -1 in the hour gutter and in the unused pixels to the right of the last column.
int CDayTimeGrid::columnAt(int x) const
{
    if (x < GutterWidth)
        return -1;
    const int column = (x - GutterWidth) / columnRect(0).width();
    return column < m_count ? column : -1;
}

// The middle of the day's column at the given time. The date is not checked against the shown
// days.
QPoint CDayTimeGrid::pointOf(const QDateTime &time) const
{
    const int column = int(m_first.daysTo(time.date()));
    const QRect box = columnRect(column);
    return {box.left() + box.width() / 2, yOfMinutes(minutesOf(time.time()))};
}

// Rounds down to the step that contains the point: with steps of 30, minute 95 gives 95 / 30 * 30
// = 90, or 01:30. Points above or below the day are held to its first and last step. Outside the
// columns the result is invalid.
QDateTime CDayTimeGrid::timeAt(const QPoint &point, int stepMinutes) const
{
    const int column = columnAt(point.x());
    if (column < 0)
        return {};
    int minutes = std::clamp(point.y() * 60 / HourHeight, 0, MinutesPerDay - stepMinutes);
    minutes = minutes / stepMinutes * stepMinutes;
    return {m_first.addDays(column), QTime(minutes / 60, minutes % 60)};
}

// Splits the column into equal places side by side and leaves one pixel between them: a box of 96
// pixels with 3 places gives blocks 31 wide at 0, 32 and 64. A short entry still gets a height of
// 13 pixels, so it can be seen and hit.
QRect CDayTimeGrid::blockRect(int column, int startMinutes, int endMinutes, int place, int places) const
{
    const QRect box = columnRect(column).adjusted(1, 0, -3, 0);
    const int width = box.width() / places;
    const int top = yOfMinutes(startMinutes);
    const int bottom = std::max(top + 14, yOfMinutes(endMinutes));
    return {box.left() + place * width, top + 1, std::max(4, width - 1), bottom - top - 1};
}

// Works through one day at a time, since only blocks of the same column can overlap. day, spans
// and places share their indexes, so the three must stay in step.
void CDayTimeGrid::layoutBlocks()
{
    for (int column = 0; column < m_count; ++column) {
        const QDate date = m_first.addDays(column);
        QList<CEntryBlock *> day;
        QList<COverlapLayout::Span> spans;
        for (CEntryBlock *block : m_blocks) {
            if (block->entry().start.date() != date)
                continue;
            const int start = minutesOf(block->entry().start.time());
            const QDateTime end = block->entry().shownEnd();
            // A block is cut at midnight when its end falls on a later day: 23:30 to 00:30 becomes
            // 1410 to 1440. Otherwise it lasts at least a minute, so that no span is empty.
            const int stop = end.date() > date ? MinutesPerDay : std::max(start + 1, minutesOf(end.time()));
            day << block;
            spans << COverlapLayout::Span{start, stop};
        }
        const QList<COverlapLayout::Place> places = COverlapLayout::arrange(spans);
        for (int i = 0; i < day.size(); ++i)
            day[i]->setGeometry(blockRect(column, spans[i].start, spans[i].end, places[i].column, places[i].columns));
    }
}

CEntryBlock *CDayTimeGrid::blockAt(const QPoint &point) const
{
    // The last laid out is on top.
    for (auto it = m_blocks.crbegin(); it != m_blocks.crend(); ++it) {
        if ((*it)->geometry().contains(point))
            return *it;
    }
    return nullptr;
}

// Slightly larger than the slot, to take in its border lines. A slot outside the shown days gives
// an empty rectangle, and updating that repaints nothing.
QRect CDayTimeGrid::slotRect(const QDateTime &slot) const
{
    if (!slot.isValid())
        return {};
    const int column = int(m_first.daysTo(slot.date()));
    if (column < 0 || column >= m_count)
        return {};
    const QRect box = columnRect(column);
    return {box.left(), yOfMinutes(minutesOf(slot.time())) - 1, box.width() + 1, yOfMinutes(SlotMinutes) + 3};
}

// An invalid slot, as from a click in the gutter, keeps the old one. It does not deselect a block,
// so mousePressEvent() does that first; otherwise the slot would not be drawn.
void CDayTimeGrid::setSelectedSlot(const QDateTime &slot)
{
    if (!slot.isValid() || slot == m_slot)
        return;
    update(slotRect(m_slot));
    m_slot = slot;
    update(slotRect(m_slot));
    emit selectionChanged();
}

// Null clears the selection and leaves the slot where it is. Selecting the same block again does
// nothing and sends no signal.
void CDayTimeGrid::selectBlock(CEntryBlock *block)
{
    if (m_selected == block)
        return;
    // Only what changes is painted again: the blocks and the slots before and after.
    const QRect slotBefore = slotRect(m_slot);
    if (m_selected) {
        m_selected->setSelected(false);
        // The focus frame is drawn two pixels outside the block, so the repainted area has to
        // reach beyond it.
        update(m_selected->geometry().adjusted(-3, -3, 3, 3));
    }
    m_selected = block;
    if (block) {
        block->setSelected(true);
        update(block->geometry().adjusted(-3, -3, 3, 3));
        CEntryBlocksAccessible::notifyFocus(this, int(m_blocks.indexOf(block)));
        // The slot moves to the one in which the block starts: with slots of 30 minutes, 10:50 is
        // minute 650, and 650 / 30 * 30 = 630 gives 10:30.
        m_slot = QDateTime(block->entry().start.date(), QTime(0, 0).addSecs(minutesOf(block->entry().start.time())
                                                                            / SlotMinutes * SlotMinutes * 60));
    }
    // Both slots are repainted because the highlight is hidden while a block is selected and shown
    // again when none is.
    update(slotBefore);
    update(slotRect(m_slot));
    emit selectionChanged();
}

// An invalid start accepts the first block of the note; a valid one picks out a single occurrence
// of a series.
bool CDayTimeGrid::selectEntry(const CNoteItem *note, const QDateTime &start)
{
    for (CEntryBlock *block : m_blocks) {
        if (block->entry().note == note && (!start.isValid() || block->entry().start == start)) {
            selectBlock(block);
            return true;
        }
    }
    return false;
}

// The column width follows the widget's width, so the blocks need new rectangles.
void CDayTimeGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBlocks();
}

// Paints from back to front: background, columns, hours, slot, current time, blocks, drag preview
// and focus frame. The background must fill the whole dirty rectangle, as the widget is declared
// opaque and nothing is cleared beforehand.
void CDayTimeGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, palette().color(QPalette::Base));
    const QDate today = QDate::currentDate();
    // Lines are one-pixel fills: the raster engine fills far faster than it strokes.
    for (int column = 0; column < m_count; ++column) {
        const QRect box = columnRect(column);
        if (m_first.addDays(column) == today)
            painter.fillRect(box, QColor(255, 250, 225));
        painter.fillRect(QRect(box.left(), dirty.top(), 1, dirty.height()), QColor(215, 215, 215));
    }
    // The hour labels are laid out once: they are the same on every page.
    if (m_hourLabels.isEmpty()) {
        const QLocale locale;
        for (int hour = 0; hour < 24; ++hour) {
            QStaticText label(locale.toString(QTime(hour, 0), QStringLiteral("HH:mm")));
            label.setTextFormat(Qt::PlainText);
            // Does the text layout now, with the current font; a later change of font makes
            // changeEvent() drop the labels.
            label.prepare(QTransform(), font());
            m_hourLabels << label;
        }
    }
    if (m_painted.size() != m_count)
        m_painted = QList<bool>(m_count, false);
    for (int column = 0; column < m_count; ++column) {
        // The inset ignores the few pixels that a repaint of the neighbouring column's block or
        // slot spills over, so those do not count as painting this column.
        if (event->region().intersects(columnRect(column).adjusted(4, 0, -4, 0)))
            m_painted[column] = true;
    }
    // Runs to 24 to draw the closing line at midnight, which has no label and no half-hour line
    // below it.
    for (int hour = 0; hour <= 24; ++hour) {
        const int y = yOfMinutes(hour * 60);
        // An hour also owns the half-hour line and the label below its own line, so it is skipped
        // only when its whole height lies outside the dirty area.
        if (y > dirty.bottom() + 1 || y + HourHeight < dirty.top() - 1)
            continue;
        painter.fillRect(QRect(GutterWidth - 4, y, width() - GutterWidth + 4, 1), QColor(205, 205, 205));
        if (hour < 24) {
            painter.fillRect(QRect(GutterWidth, y + HourHeight / 2, width() - GutterWidth, 1), QColor(235, 235, 235));
            painter.setPen(QColor(110, 110, 110));
            const QStaticText &label = m_hourLabels[hour];
            painter.drawStaticText(QPointF(GutterWidth - 6 - label.size().width(), y + 1), label);
        }
    }
    // The selected slot (below its upper line), then the keyboard focus on it.
    if (m_slot.isValid() && !m_selected) {
        const int column = int(m_first.daysTo(m_slot.date()));
        if (column >= 0 && column < m_count) {
            const int start = minutesOf(m_slot.time());
            const QRect box = columnRect(column);
            const QRect slot(box.left() + 1, yOfMinutes(start), box.width() - 1, yOfMinutes(SlotMinutes));
            painter.fillRect(slot.adjusted(0, 1, 0, 0), palette().color(QPalette::Highlight).lighter(170));
            if (hasFocus()) {
                QStyleOptionFocusRect option;
                option.initFrom(this);
                option.rect = slot;
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
            }
        }
    }
    // The line is drawn over the slot but before the blocks, which therefore cover it.
    const int todayColumn = int(m_first.daysTo(today));
    if (todayColumn >= 0 && todayColumn < m_count) {
        const QRect box = columnRect(todayColumn);
        const int y = yOfMinutes(minutesOf(QTime::currentTime()));
        painter.setPen(QPen(QColor(220, 40, 40), 2));
        painter.drawLine(box.left(), y, box.right(), y);
        painter.setBrush(QColor(220, 40, 40));
        painter.drawEllipse(QPoint(box.left(), y), 3, 3);
    }
    // Drawn in list order, which blockAt() searches backwards, so the block seen on top is also
    // the one that is hit.
    for (const CEntryBlock *block : m_blocks) {
        if (block->geometry().intersects(dirty))
            block->paint(painter, palette(), m_glyphs);
    }
    if (m_previewShown)
        m_preview.paint(painter, palette(), m_glyphs);
    // Comes last so that neither a block nor the preview covers the frame. With no block selected
    // the slot has shown the focus already.
    if (hasFocus() && m_selected) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = m_selected->geometry().adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// Selects what was hit and prepares a drag. Nothing moves yet: until a move shows the preview, the
// release counts as a plain click.
void CDayTimeGrid::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    CEntryBlock *block = blockAt(point);
    if (block) {
        selectBlock(block);
        m_dragBlock = block;
        m_pressPoint = point;
        // The lowest pixels of a block are its handle. A resize needs no minimum distance, while a
        // press elsewhere waits in Pending until the pointer has moved far enough.
        const bool edge = point.y() >= block->geometry().bottom() - EdgeGrip;
        m_drag = Drag::Pending;
        if (edge)
            m_drag = Drag::Resize;
        const int pressMinutes = point.y() * 60 / HourHeight;
        // Remembers how far below the start the block was gripped. Pressed at 10:20, a block from
        // 10:00 keeps its start 20 minutes above the pointer and does not jump.
        m_grabOffsetMinutes = pressMinutes - minutesOf(block->entry().start.time());
        return;
    }
    // In this order, because the slot is highlighted only when no block is selected.
    selectBlock(nullptr);
    setSelectedSlot(timeAt(point, SlotMinutes));
}

// Turns a pointer position into the times a drop there would give, for the preview as well as for
// the release, so both agree. Needs m_dragBlock. A resize keeps the start and takes the end from
// the pointer; a move keeps the shown length.
void CDayTimeGrid::draggedTimes(const QPoint &point, QDateTime &start, QDateTime &end) const
{
    const CCalendarEntry &entry = m_dragBlock->entry();
    const qint64 length = entry.start.secsTo(entry.shownEnd());
    if (m_drag == Drag::Resize) {
        start = entry.start;
        const int startMinutes = minutesOf(entry.start.time());
        const int minutes = std::clamp(snapped(point.y() * 60 / HourHeight, SnapMinutes), startMinutes + SnapMinutes,
                                       MinutesPerDay);
        // A QTime cannot be 24:00, so the end of the day is written as 00:00 of the next.
        end = minutes == MinutesPerDay ? QDateTime(entry.start.date().addDays(1), QTime(0, 0))
                                       : QDateTime(entry.start.date(), QTime(minutes / 60, minutes % 60));
        return;
    }
    int column = columnAt(std::clamp(point.x(), GutterWidth, width() - 1));
    // The pointer is held to the right of the gutter, so -1 can only mean the unused pixels beyond
    // the last column.
    if (column < 0)
        column = m_count - 1;
    // With the pointer at minute 632, a grip of 20 and steps of 15, 612 is rounded to 615: the
    // block starts at 10:15.
    const int minutes = std::clamp(snapped(point.y() * 60 / HourHeight - m_grabOffsetMinutes, SnapMinutes), 0,
                                   MinutesPerDay - SnapMinutes);
    start = QDateTime(m_first.addDays(column), QTime(minutes / 60, minutes % 60));
    end = start.addSecs(length);
}

// Runs for each pointer move and for each scroll step. It changes the preview only; the dragged
// entry keeps its times.
void CDayTimeGrid::updateDrag(const QPoint &point)
{
    if (m_drag == Drag::Pending) {
        if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_drag = Drag::Move;
    }
    // Done once per drag. From here on m_previewShown also tells mouseReleaseEvent() that the
    // block was really dragged.
    if (!m_previewShown) {
        m_preview.setEntry(m_dragBlock->entry());
        m_preview.setSelected(true);
        m_preview.setGeometry(m_dragBlock->geometry());
        m_previewShown = true;
        m_dragBlock->setGhost(true);
        update(m_dragBlock->geometry());
    }
    QDateTime start;
    QDateTime end;
    draggedTimes(point, start, end);
    const int column = int(m_first.daysTo(start.date()));
    const int startMinutes = minutesOf(start.time());
    // The part after midnight is not drawn in the next column: the preview ends at the bottom of
    // its own.
    const int endMinutes = end.date() > start.date() ? MinutesPerDay : minutesOf(end.time());
    const QRect place = blockRect(column, startMinutes, endMinutes, 0, 1);
    // Positions are snapped, so most small moves give the same rectangle and need no repaint.
    // Otherwise both the place left and the new one are painted.
    if (place != m_preview.geometry()) {
        update(m_preview.geometry());
        m_preview.setGeometry(place);
        update(place);
    }
}

// Negative scrolls up, positive down, zero not at all. 10 pixels into a margin give a speed of 5,
// with 2 as the least. There is no scrolling past the first or last hour, because the visible part
// then already touches the grid's edge.
int CDayTimeGrid::autoScrollSpeed(const QPoint &point) const
{
    const QRect shown = visibleRegion().boundingRect();
    if (shown.isEmpty())
        return 0;
    // Faster the deeper the pointer is in the margin (or past the edge).
    if (shown.top() > 0 && point.y() < shown.top() + AutoScrollMargin)
        return -std::clamp((shown.top() + AutoScrollMargin - point.y()) / 2, 2, AutoScrollMargin);
    if (shown.bottom() < height() - 1 && point.y() > shown.bottom() - AutoScrollMargin)
        return std::clamp((point.y() - shown.bottom() + AutoScrollMargin) / 2, 2, AutoScrollMargin);
    return 0;
}

// Stops the timer by itself once the drag is over or the pointer has left the margin. The position
// is kept in screen coordinates and mapped again after the scroll, since the same screen point
// then lies over another hour.
void CDayTimeGrid::autoScrollStep()
{
    const int speed = m_drag == Drag::Move || m_drag == Drag::Resize ? autoScrollSpeed(mapFromGlobal(m_dragGlobal)) : 0;
    if (speed == 0) {
        m_autoScroll.stop();
        return;
    }
    emit scrollRequested(speed);
    // The pointer stands still on the screen while the hours move under it.
    updateDrag(mapFromGlobal(m_dragGlobal));
}

// Drops the drag without reporting anything, for a cancel, a reload and a release alike. It may be
// called when no drag is running. The block is still needed for its repaint, so its pointer is
// cleared last.
void CDayTimeGrid::endDrag()
{
    m_autoScroll.stop();
    m_drag = Drag::None;
    if (m_previewShown)
        update(m_preview.geometry());
    m_previewShown = false;
    if (m_dragBlock) {
        m_dragBlock->setGhost(false);
        update(m_dragBlock->geometry());
    }
    m_dragBlock = nullptr;
}

void CDayTimeGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_drag != Drag::None && m_dragBlock && (event->buttons() & Qt::LeftButton)) {
        m_dragGlobal = event->globalPosition().toPoint();
        updateDrag(point);
        // Held near an edge, the hours scroll on a timer, as the pointer may not move again.
        if (m_drag != Drag::Pending && autoScrollSpeed(point) != 0) {
            // Starting a running timer would begin its interval anew, and a pointer that keeps
            // moving could hold back the scrolling.
            if (!m_autoScroll.isActive())
                m_autoScroll.start();
        } else {
            m_autoScroll.stop();
        }
        return;
    }
    CEntryBlock *block = blockAt(point);
    // The same test as in mousePressEvent(), so the cursor shows a resize exactly where a press
    // would begin one.
    setCursor(block && point.y() >= block->geometry().bottom() - EdgeGrip ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void CDayTimeGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None || !m_dragBlock) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool moved = m_previewShown;
    QDateTime start;
    QDateTime end;
    if (moved)
        draggedTimes(event->position().toPoint(), start, end);
    // Everything needed is read before endDrag(), which clears the drag state. The entry is copied
    // because the receiver may call setEntries() and replace the block's content during the
    // signal.
    const CCalendarEntry entry = m_dragBlock->entry();
    const bool resize = m_drag == Drag::Resize;
    endDrag();
    // A plain click, or a block put back where it was, reports nothing.
    if (!moved || (start == entry.start && end == entry.shownEnd()))
        return;
    // A move keeps a missing end missing; a resize gives the entry one.
    if (!resize && !entry.end.isValid())
        end = QDateTime();
    // Ctrl is read at the release, not at the press, and has no meaning for a resize.
    const CEntryDrop drop = !resize && (event->modifiers() & Qt::ControlModifier) ? CEntryDrop::Copy : CEntryDrop::Move;
    emit entryDropped(entry, start, end, drop);
}

// Opens the block under the pointer or asks for a schedule at the start of the slot hit. In the
// gutter the time is invalid and nothing happens.
void CDayTimeGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    if (CEntryBlock *block = blockAt(point)) {
        emit editNote(block->entry().note);
        return;
    }
    const QDateTime time = timeAt(point, SlotMinutes);
    if (time.isValid())
        emit newSchedule(time);
}

bool CDayTimeGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Passing the block's rectangle makes the tip disappear when the pointer leaves that
        // block, though it stays inside the same widget.
        if (const CEntryBlock *block = blockAt(help->pos()))
            QToolTip::showText(help->globalPos(), block->toolTip(), this, block->geometry());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// Moves the slot by days or minutes. Minutes never leave the day: Down in the last slot stays
// there. A step past the first or last column is handed to the owner.
void CDayTimeGrid::moveSlot(int days, int minutes)
{
    QDateTime slot = m_slot.isValid() ? m_slot : QDateTime(m_first, QTime(9, 0));
    const int total = std::clamp(minutesOf(slot.time()) + minutes, 0, MinutesPerDay - SlotMinutes);
    slot = QDateTime(slot.date().addDays(days), QTime(total / 60, total % 60));
    const qint64 offset = m_first.daysTo(slot.date());
    if (offset < 0 || offset >= m_count) {
        selectBlock(nullptr);
        // The slot is set outside the shown days before the signal, so that a setDays() that
        // brings its day into view keeps it selected.
        m_slot = slot;
        emit stepOutside(days);
        return;
    }
    // A block starting in the slot takes the selection, so the keyboard reaches every block.
    for (CEntryBlock *block : m_blocks) {
        const QDateTime start = block->entry().start;
        if (start >= slot && start < slot.addSecs(SlotMinutes * 60)) {
            selectBlock(block);
            // selectBlock() has moved the slot to the block's own, so the slot that was asked for
            // is put back.
            m_slot = slot;
            return;
        }
    }
    selectBlock(nullptr);
    m_slot = slot;
    update();
    emit selectionChanged();
}

void CDayTimeGrid::keyPressEvent(QKeyEvent *event)
{
    // Tested before the modifiers, so that a drag with Ctrl held for a copy can be cancelled too.
    if (event->key() == Qt::Key_Escape && m_drag != Drag::None) {
        endDrag();
        return;
    }
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        moveSlot(0, -SlotMinutes);
        break;
    case Qt::Key_Down:
        moveSlot(0, SlotMinutes);
        break;
    case Qt::Key_Left:
        moveSlot(-1, 0);
        break;
    case Qt::Key_Right:
        moveSlot(1, 0);
        break;
    case Qt::Key_PageUp:
        emit pageRequested(-1);
        break;
    case Qt::Key_PageDown:
        emit pageRequested(1);
        break;
    case Qt::Key_Home:
        emit todayRequested();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The selected block goes before the slot, which is set as well while a block is selected.
        if (m_selected)
            emit editNote(m_selected->entry().note);
        else if (m_slot.isValid())
            emit newSchedule(m_slot);
        break;
    case Qt::Key_Delete:
        if (m_selected)
            emit deleteNote(m_selected->entry().note);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The labels depend on font and locale. Clearing them is enough, as the next paint builds them
// again.
void CDayTimeGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange)
        m_hourLabels.clear();
    QWidget::changeEvent(event);
}

// The focus frame is drawn only while the grid has the focus, so gaining or losing it needs a
// repaint.
void CDayTimeGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void CDayTimeGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
