/*
 * Draws the strip above a day grid: a title for each day column and, below it, that day's entries
 * as chips, with "+n more" where a collapsed day has too many. Column positions, the first date
 * and the day count come from the grid, so both stay aligned. setEntries refills the chips,
 * layoutChips gives them rectangles, and painting, hit testing and tool tips work from those
 * rectangles; an empty one marks a chip that is not shown. Selection and expansion are handled
 * here, while drops, edits, new notes and page turns leave as signals for the receiver to carry
 * out.
 */
#include "CWeekHeader.h"

#include "CDayTimeGrid.h"
#include "CEntryBlocksAccessible.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "LunarDayCell.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <tuple>

CWeekHeader::CWeekHeader(CDayTimeGrid *grid, QWidget *parent)
    : QWidget(parent)
    , m_grid(grid)
{
    setAccessibleName(tr("Days and all-day items"));
    // Qt then does not clear the background before a paint, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CEntryBlocksAccessible::installFactory();
}

CWeekHeader::~CWeekHeader()
{
    // The chips are created without a parent and belong to this list, so nothing else deletes them
    // here.
    qDeleteAll(m_chips);
}

QString CWeekHeader::columnTitle(const QDate &date)
{
    const QLocale locale;
    // The day name follows the default locale, but the order month/day is fixed: 4 March 2024
    // gives "Mon 3/4" in English, followed by the lunar text when the settings ask for it.
    QString text = locale.dayName(date.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
                   + locale.toString(date, QStringLiteral("M/d"));
    const CSettings *settings = globalSettings();
    if (settings && settings->showLunar()) {
        const QString lunar = lunarDayCellText(date).trimmed();
        if (!lunar.isEmpty())
            text += QLatin1Char(' ') + lunar;
    }
    return text;
}

int CWeekHeader::titleHeight() const
{
    return fontMetrics().height() + 10;
}

// Counts by start date over all chips, hidden ones included: two chips on Monday and five on
// Tuesday give 5. Without chips it is 0.
int CWeekHeader::mostPerDay() const
{
    QHash<QDate, int> perDay;
    int most = 0;
    for (CEntryBlock *chip : m_chips)
        most = std::max(most, ++perDay[chip->entry().start.date()]);
    return most;
}

int CWeekHeader::rows() const
{
    const int most = mostPerDay();
    // At least one row, so that a page without entries keeps room below the titles for a double
    // click that makes a new note.
    return std::max(1, m_expanded ? most : std::min(most, int(CollapsedRows)));
}

void CWeekHeader::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    // Taken before the flag changes, since rows() depends on it; the layout around the header is
    // disturbed only if the height really differs.
    const int rowsBefore = rows();
    m_expanded = expanded;
    layoutChips();
    if (rows() != rowsBefore)
        updateGeometry();
    update();
}

// The place of "+n more" is the last collapsed row, which layoutChips leaves free on such a day.
// Empty for a column out of range (columnAt's -1 included) or with nothing hidden, so callers need
// no check of their own.
QRect CWeekHeader::moreRect(int column) const
{
    if (column < 0 || column >= m_hidden.size() || m_hidden[column] == 0)
        return {};
    const QRect box = m_grid->columnRect(column);
    return {box.left() + 2, titleHeight() + (CollapsedRows - 1) * (ChipHeight + 2), box.width() - 5, ChipHeight};
}

QSize CWeekHeader::sizeHint() const
{
    return {m_grid->sizeHint().width(), titleHeight() + rows() * (ChipHeight + 2) + 4};
}

QRect CWeekHeader::titleRect(int column) const
{
    const QRect box = m_grid->columnRect(column);
    return {box.left(), 0, box.width(), titleHeight()};
}

// The column under x, or -1 beside the columns. QRect::right() is the last pixel inside the box,
// hence the inclusive comparison.
int CWeekHeader::columnAt(int x) const
{
    for (int column = 0; column < m_grid->dayCount(); ++column) {
        const QRect box = m_grid->columnRect(column);
        if (x >= box.left() && x <= box.right())
            return column;
    }
    return -1;
}

namespace {
// What a column's chips show, to tell whether new entries change it.
using ChipKey = std::tuple<const CNoteItem *, QDateTime, QDateTime, QString>;
// One list per column in chip order, so a changed order within a day counts as a change too. Chips
// starting outside the page are left out.
QList<QList<ChipKey>> chipKeys(const QList<CEntryBlock *> &chips, const QDate &first, int count)
{
    QList<QList<ChipKey>> keys(count);
    for (const CEntryBlock *chip : chips) {
        const CCalendarEntry &entry = chip->entry();
        const qint64 column = first.daysTo(entry.start.date());
        if (column >= 0 && column < count)
            keys[column] << ChipKey{entry.note.data(), entry.start, entry.end,
                                    entry.note ? entry.note->title() : QString()};
    }
    return keys;
}
} // namespace

void CWeekHeader::setEntries(const QList<CCalendarEntry> &entries)
{
    const CNoteItem *selected = m_selected ? m_selected->entry().note : nullptr;
    const int rowsBefore = rows();
    const int columns = m_grid->dayCount();
    const bool samePage = m_entriesFirst == m_grid->firstDate();
    // Must be read before the loop below, which overwrites the entries of these same chips. On
    // another page the columns stand for other dates, so there is nothing to compare.
    const QList<QList<ChipKey>> before = samePage ? chipKeys(m_chips, m_entriesFirst, columns)
                                                  : QList<QList<ChipKey>>();
    // A refill ends a drag under way: the chip held may get another entry or be deleted below.
    m_dragChip = nullptr;
    m_dragging = false;
    m_selected = nullptr;
    // The chips of the page before are given the new entries; the rest go.
    int used = 0;
    CEntryBlock *reselect = nullptr;
    for (const CCalendarEntry &entry : entries) {
        CEntryBlock *chip = nullptr;
        if (used < m_chips.size()) {
            chip = m_chips[used];
            chip->setEntry(entry);
        } else {
            chip = new CEntryBlock(entry);
            m_chips << chip;
        }
        ++used;
        // The selection follows the note, not the chip, as chips change their entries. If a note
        // has several entries, the first one takes it.
        if (entry.note && entry.note == selected && !reselect)
            reselect = chip;
    }
    while (m_chips.size() > used)
        delete m_chips.takeLast();
    // Has to come before selectChip, which takes an empty rectangle as a sign that the chip is
    // hidden and expands the header.
    layoutChips();
    if (reselect)
        selectChip(reselect);
    // A new height lays the whole view out again: only when the rows change.
    if (rows() != rowsBefore) {
        updateGeometry();
        update();
    } else if (samePage) {
        // Only the days whose chips changed are painted again.
        const QList<QList<ChipKey>> after = chipKeys(m_chips, m_entriesFirst, columns);
        for (int column = 0; column < columns; ++column) {
            if (before.value(column) != after.value(column)) {
                const QRect box = m_grid->columnRect(column);
                // From below the title to the bottom: the titles do not depend on the entries.
                update(QRect(box.left(), titleHeight(), box.width() + 1, height() - titleHeight()));
            }
        }
    } else {
        update();
    }
    m_entriesFirst = m_grid->firstDate();
    CEntryBlocksAccessible::notifyReordered(this);
}

// Two passes, because whether the last collapsed row holds a chip or "+n more" depends on the
// day's total. A collapsed day with exactly CollapsedRows chips shows them all; with one more it
// shows CollapsedRows - 1 and "+2 more". Within a day the chips keep the order of m_chips. To be
// called again whenever the entries, the columns or the expansion change.
void CWeekHeader::layoutChips()
{
    const int columns = m_grid->dayCount();
    QList<int> perColumn(columns, 0);
    for (CEntryBlock *chip : std::as_const(m_chips)) {
        const int column = int(m_grid->firstDate().daysTo(chip->entry().start.date()));
        if (column >= 0 && column < columns)
            ++perColumn[column];
    }
    // A collapsed day with more chips than rows gives its last row to "+n more".
    m_hidden = QList<int>(columns, 0);
    QList<int> row(columns, 0);
    for (CEntryBlock *chip : std::as_const(m_chips)) {
        const int column = int(m_grid->firstDate().daysTo(chip->entry().start.date()));
        if (column < 0 || column >= columns) {
            chip->setGeometry({});
            continue;
        }
        // Counted for hidden chips as well, so that each later chip of the day is also seen to be
        // past the limit.
        const int at = row[column]++;
        const bool shown = m_expanded || perColumn[column] <= CollapsedRows || at < CollapsedRows - 1;
        if (!shown) {
            ++m_hidden[column];
            chip->setGeometry({});
            continue;
        }
        const QRect box = m_grid->columnRect(column);
        chip->setGeometry(QRect(box.left() + 2, titleHeight() + at * (ChipHeight + 2), box.width() - 5, ChipHeight));
    }
}

// Null clears the selection, and chipSelected is then emitted with null. Choosing the chip already
// selected does nothing and emits nothing.
void CWeekHeader::selectChip(CEntryBlock *chip)
{
    if (m_selected == chip)
        return;
    if (m_selected) {
        m_selected->setSelected(false);
        update(m_selected->geometry());
    }
    m_selected = chip;
    // A chip folded into "+n more" has no rectangle to highlight; expanding lays the chips out
    // again and gives it one if its day is on the page.
    if (chip && chip->geometry().isEmpty())
        setExpanded(true);
    if (chip) {
        chip->setSelected(true);
        update(chip->geometry());
        CEntryBlocksAccessible::notifyFocus(this, int(m_chips.indexOf(chip)));
    }
    emit chipSelected(chip);
}

void CWeekHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The chips keep their rectangles between paints, so new column widths reach them only through
    // a new layout.
    layoutChips();
}

void CWeekHeader::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QDate today = QDate::currentDate();
    for (int column = 0; column < m_grid->dayCount(); ++column) {
        const QDate date = m_grid->firstDate().addDays(column);
        const QRect title = titleRect(column);
        if (date == today)
            painter.fillRect(QRect(title.left(), 0, title.width(), height()), QColor(255, 240, 190));
        QFont font = painter.font();
        font.setBold(date == today);
        painter.setFont(font);
        // Qt counts the days from Monday as 1, so 6 and 7 are Saturday and Sunday.
        painter.setPen(date.dayOfWeek() >= 6 ? QColor(190, 60, 40) : palette().color(QPalette::WindowText));
        painter.drawText(title.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(columnTitle(date), Qt::ElideRight, title.width() - 4));
        // Lines as one-pixel fills, as in the grid.
        painter.fillRect(QRect(title.left(), 0, 1, height()), QColor(205, 205, 205));
        const QDateTime slot = m_grid->selectedSlot();
        if (slot.isValid() && slot.date() == date)
            painter.fillRect(QRect(title.left() + 2, title.bottom() - 1, title.width() - 4, 2),
                             palette().color(QPalette::Highlight));
    }
    // The loop leaves the painter bold when the last column is today.
    painter.setFont(font());
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(180, 180, 180));
    // The dragged chip last, over the others.
    for (const CEntryBlock *chip : std::as_const(m_chips)) {
        if ((chip != m_dragChip || !m_dragging) && !chip->geometry().isEmpty())
            chip->paint(painter, palette(), m_glyphs);
    }
    if (m_dragChip && m_dragging)
        m_dragChip->paint(painter, palette(), m_glyphs);
    painter.setPen(palette().color(QPalette::Link));
    for (int column = 0; column < m_hidden.size(); ++column) {
        const QRect more = moreRect(column);
        if (!more.isEmpty())
            painter.drawText(more.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             tr("+%n more", nullptr, m_hidden[column]));
    }
}

bool CWeekHeader::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Chips are painted, not widgets, so their tool tips are looked up by position. Passing
        // the chip's rectangle lets Qt hide the tip once the cursor leaves it.
        if (const CEntryBlock *chip = chipAt(help->pos()))
            QToolTip::showText(help->globalPos(), chip->toolTip(), this, chip->geometry());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

CEntryBlock *CWeekHeader::chipAt(const QPoint &point) const
{
    for (CEntryBlock *chip : m_chips) {
        if (chip->geometry().contains(point))
            return chip;
    }
    return nullptr;
}

// A press in a column reports its date first, whatever lies under the cursor. A press on empty
// space clears the selection; one on a chip also prepares a drag, which starts only when the mouse
// moves far enough.
void CWeekHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int column = columnAt(point.x());
    if (column >= 0)
        emit dateClicked(m_grid->firstDate().addDays(column));
    if (moreRect(column).contains(point)) {
        setExpanded(true);
        return;
    }
    CEntryBlock *chip = chipAt(point);
    selectChip(chip);
    m_dragChip = chip;
    m_pressPoint = point;
    m_dragging = false;
}

void CWeekHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragChip || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Once begun, the drag goes on even if the cursor returns to where it was pressed.
    if (!m_dragging && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging) {
        const int column = columnAt(point.x());
        if (column >= 0) {
            const QRect box = m_grid->columnRect(column);
            const QRect before = m_dragChip->geometry();
            // The chip jumps from column to column and keeps its row; the inset of 2 matches
            // layoutChips. Beside the columns it stays in the last one it reached.
            const QRect after = before.translated(box.left() + 2 - before.left(), 0);
            if (after != before) {
                m_dragChip->setGeometry(after);
                update(before);
                update(after);
            }
        }
    }
}

void CWeekHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragChip)
        return;
    // A copy, since a receiver of entryDropped may refill the header, which rewrites or deletes
    // the chip.
    const CCalendarEntry entry = m_dragChip->entry();
    const bool dragging = m_dragging;
    m_dragChip = nullptr;
    m_dragging = false;
    if (!dragging)
        return;
    // Back in its place until the drop (if the window takes it) shows it on the new day.
    layoutChips();
    update();
    const int column = columnAt(event->position().toPoint().x());
    // A drop beside the columns counts as the entry's own day, so it moves nothing.
    const QDate target = column >= 0 ? m_grid->firstDate().addDays(column) : entry.start.date();
    const qint64 days = entry.start.date().daysTo(target);
    if (days == 0)
        return;
    // Another day, the same time of day.
    const QDateTime start = entry.start.addDays(days);
    // Both ends shift by the same number of days, which keeps the length: dragged from the 3rd to
    // the 6th, an entry running to the 4th then ends on the 7th. An entry without an end stays
    // without one.
    const QDateTime end = entry.end.isValid() ? entry.end.addDays(days) : QDateTime();
    // Ctrl counts as it is at the release, not at the press.
    const CEntryDrop drop = event->modifiers() & Qt::ControlModifier ? CEntryDrop::Copy : CEntryDrop::Move;
    emit entryDropped(entry, start, end, drop);
}

void CWeekHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (CEntryBlock *chip = chipAt(point)) {
        emit editNote(chip->entry().note);
        return;
    }
    const int column = columnAt(point.x());
    // A double click on a title makes no note.
    if (column >= 0 && point.y() >= titleHeight())
        emit newNote(m_grid->firstDate().addDays(column));
}

void CWeekHeader::wheelEvent(QWheelEvent *event)
{
    // One notch, one page; high-resolution wheels add up to a notch first.
    m_wheelRest += event->angleDelta().y();
    while (std::abs(m_wheelRest) >= 120) {
        const int step = m_wheelRest > 0 ? -1 : 1;
        // Takes the used notch off and keeps the remainder with its sign: three turns of 50 add up
        // to 150, which asks for the page before (-1) and leaves 30. A single -240 asks for the
        // next page twice.
        m_wheelRest += step * 120;
        emit pageRequested(step);
    }
    event->accept();
}
