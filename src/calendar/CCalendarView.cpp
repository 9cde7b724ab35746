/*
 * Shows the month scene and turns keys, wheel steps and mouse drags into requests. Most calls go
 * straight to the scene, and the scene's signals are passed on, with selection changes held back
 * while a selection is made by a call. A drag begins at a press on a chip, becomes real once the
 * pointer has moved far enough, and ends on release with a signal naming the old and the new day.
 * The view does not change a note itself: it emits what is wanted and leaves the change to the
 * receiver.
 */
#include "CCalendarView.h"

#include "CCalendarScene.h"
#include "CDayWidget.h"
#include "CNoteItemWidget.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

// The scene is a child of the view, so it is deleted with it.
CCalendarView::CCalendarView(CDatabaseManager *database, QWidget *parent)
    : CGraphicsViewLayoutScene(parent)
    , m_scene(new CCalendarScene(this, database))
{
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keeps the page's corner in the view's corner; centred, a page smaller than the viewport
    // would drift with each resize.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Cells are plain rectangles: a changed cell repaints itself, not a margin of its neighbours.
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    connect(m_scene, &CCalendarScene::newNote, this, &CCalendarView::newNote);
    connect(m_scene, &CCalendarScene::editNote, this, &CCalendarView::editNote);
    connect(m_scene, &CCalendarScene::listDay, this, &CCalendarView::listDay);
    connect(m_scene, &CCalendarScene::noteMenuRequested, this, &CCalendarView::noteMenuRequested);
    connect(m_scene, &CCalendarScene::dayMenuRequested, this, &CCalendarView::dayMenuRequested);
    // Goes through a slot and not from signal to signal, so that selectNote() can hold it back.
    connect(m_scene, &CCalendarScene::itemSelectionChanged, this, &CCalendarView::onItemSelectionChanged);
    setFocusPolicy(Qt::StrongFocus);
}

// Setting the rectangle makes the scene lay out its cells. A page that must be taller than the
// view will bring up the vertical scroll bar, so its width is taken off beforehand; otherwise the
// bar would cover part of the last column.
void CCalendarView::updateSceneRect()
{
    qreal w = width() - 5.0;
    qreal h = height() - 5.0;
    const qreal needed = CCalendarScene::minimumPageHeight();
    if (h < needed) {
        h = needed;
        if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            w -= verticalScrollBar()->sizeHint().width();
    }
    m_scene->setSceneRect(0.0, 0.0, w, h);
}

void CCalendarView::nextMonth(bool reload)
{
    m_scene->nextMonth(reload);
}

void CCalendarView::previousMonth(bool reload)
{
    m_scene->previousMonth(reload);
}

void CCalendarView::showMonth(const QDate &date, bool reload)
{
    m_scene->showMonth(date, reload);
}

bool CCalendarView::isCurrentMonth() const
{
    return m_scene->isCurrentMonth();
}

QList<CNoteItem *> CCalendarView::notesOfMonth() const
{
    return m_scene->notesOfMonth();
}

// The flag works because the scene's signals reach this object directly, within the call. It has
// to be reset right after, or the user's clicks would go unreported.
void CCalendarView::selectNote(CNoteItem *note, bool exclusive)
{
    m_blockSelectionForwarding = true;
    m_scene->selectNote(note, exclusive);
    m_blockSelectionForwarding = false;
}

QDate CCalendarView::selectedDate() const
{
    return m_scene->selectedDate();
}

CNoteItem *CCalendarView::selectedNote() const
{
    return m_scene->selectedNote();
}

QDate CCalendarView::selectedNoteDate() const
{
    return m_scene->selectedNoteDate();
}

void CCalendarView::clearNotes()
{
    m_scene->clearNotes();
}

void CCalendarView::refresh()
{
    m_scene->refresh();
}

void CCalendarView::updateWeekHeader()
{
    m_scene->updateWeekHeader();
}

void CCalendarView::refreshDate(const QDate &date)
{
    m_scene->refreshDate(date);
}

void CCalendarView::onItemSelectionChanged()
{
    if (m_blockSelectionForwarding)
        return;
    emit itemSelectionChanged();
}

// Compares months, not whether the day is on the page: with March shown, 1 April turns the page
// even if its cell is visible in the last row. The page must be turned before the cell is
// selected, since a cell is found by its date. monthShown() comes before the selection is set.
void CCalendarView::selectDate(const QDate &date)
{
    if (!date.isValid())
        return;
    const QDate shown = m_scene->shownDate();
    if (date.year() != shown.year() || date.month() != shown.month()) {
        m_scene->showMonth(date, true);
        emit monthShown();
    }
    m_scene->selectDate(date);
}

void CCalendarView::keyPressEvent(QKeyEvent *event)
{
    // Shift and the keypad flag are let through, so the keypad's arrows work too. Keys with Ctrl,
    // Alt or Meta go to the base class.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        CGraphicsViewLayoutScene::keyPressEvent(event);
        return;
    }
    // With no day selected the moves start from the date the page was shown for.
    const QDate selected = selectedDate().isValid() ? selectedDate() : m_scene->shownDate();
    switch (event->key()) {
    case Qt::Key_Left:
        selectDate(selected.addDays(-1));
        break;
    case Qt::Key_Right:
        selectDate(selected.addDays(1));
        break;
    // One row of the page is one week, so up and down move by seven days.
    case Qt::Key_Up:
        selectDate(selected.addDays(-7));
        break;
    case Qt::Key_Down:
        selectDate(selected.addDays(7));
        break;
    // Only a request: the page does not turn unless the receiver calls back.
    case Qt::Key_PageUp:
        emit previousMonthRequested();
        break;
    case Qt::Key_PageDown:
        emit nextMonthRequested();
        break;
    case Qt::Key_Home:
        emit todayRequested();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A selected chip goes before the day. Moving with the arrows deselects the chips, so
        // Enter then asks for a new note on the day reached.
        if (CNoteItem *note = selectedNote())
            emit editNote(note);
        else
            emit newNote(selected);
        break;
    case Qt::Key_Delete:
        if (CNoteItem *note = selectedNote())
            emit deleteNote(note);
        break;
    default:
        CGraphicsViewLayoutScene::keyPressEvent(event);
    }
}

void CCalendarView::wheelEvent(QWheelEvent *event)
{
    // One notch, one month; high-resolution wheels add up to a notch first.
    m_wheelRest += event->angleDelta().y();
    // Three deltas of 50 add up to 150: one month is turned and 30 is kept for the next event. A
    // single delta of 240 turns two months. A positive delta goes back.
    while (std::abs(m_wheelRest) >= 120) {
        const bool back = m_wheelRest > 0;
        m_wheelRest += back ? -120 : 120;
        emit(back ? previousMonthRequested() : nextMonthRequested());
    }
    // The base class never sees the event, so the wheel does not scroll a page that is taller than
    // the view.
    event->accept();
}

// Goes from the viewport to the scene, then to the proxy, whose coordinates match those of its
// embedded widget. Returns null between the cells, and the cell itself where no child lies under
// the point.
QWidget *CCalendarView::widgetAt(const QPoint &point) const
{
    auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(itemAt(point));
    if (!proxy || !proxy->widget())
        return nullptr;
    const QPoint local = proxy->mapFromScene(mapToScene(point)).toPoint();
    QWidget *child = proxy->widget()->childAt(local);
    return child ? child : proxy->widget();
}

void CCalendarView::mousePressEvent(QMouseEvent *event)
{
    m_dragNote = nullptr;
    m_dragging = false;
    if (event->button() == Qt::LeftButton) {
        // Walks outwards, so the chip is met before its cell. A press on a bare part of a cell
        // leaves m_dragNote null, and no drag can start from it.
        for (QWidget *widget = widgetAt(event->position().toPoint()); widget; widget = widget->parentWidget()) {
            if (auto *chip = qobject_cast<CNoteItemWidget *>(widget)) {
                m_dragNote = chip->noteItem();
                m_pressPoint = event->position().toPoint();
            }
            if (auto *cell = qobject_cast<CDayWidget *>(widget); cell && m_dragNote) {
                m_pressDate = cell->date();
                break;
            }
        }
    }
    CGraphicsViewLayoutScene::mousePressEvent(event);
}

void CCalendarView::mouseMoveEvent(QMouseEvent *event)
{
    CGraphicsViewLayoutScene::mouseMoveEvent(event);
    // A small shake during a click must not become a drag. With a start distance of 10, moving 6
    // right and 4 down is just enough.
    if (m_dragNote && (event->buttons() & Qt::LeftButton) && !m_dragging
        && (event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        viewport()->setCursor(Qt::DragMoveCursor);
    }
}

void CCalendarView::mouseReleaseEvent(QMouseEvent *event)
{
    CGraphicsViewLayoutScene::mouseReleaseEvent(event);
    // The drag state is copied and cleared before anything is emitted, as the receiver may reload
    // the page. The guarded pointer turns null if the note was deleted in the meantime.
    const QPointer<CNoteItem> note = m_dragNote;
    const bool dragging = m_dragging;
    m_dragNote = nullptr;
    m_dragging = false;
    viewport()->unsetCursor();
    if (!dragging || !note || event->button() != Qt::LeftButton)
        return;
    for (QWidget *widget = widgetAt(event->position().toPoint()); widget; widget = widget->parentWidget()) {
        auto *cell = qobject_cast<CDayWidget *>(widget);
        if (!cell)
            continue;
        // The first cell around the pointer decides. A drop on the title, on a header or on the
        // day it came from changes nothing.
        if (cell->cellKind() == CDayWidget::DayCell && m_pressDate.isValid() && cell->date() != m_pressDate) {
            const CEntryDrop drop = event->modifiers() & Qt::ControlModifier ? CEntryDrop::Copy : CEntryDrop::Move;
            // Both ends get the note's own time of day: a 09:30 note dragged from the 3rd to the
            // 5th goes from 09:30 on the 3rd to 09:30 on the 5th.
            const QTime time = note->setAt().time();
            emit noteDropped(note, QDateTime(m_pressDate, time), QDateTime(cell->date(), time), drop);
        }
        return;
    }
}

void CCalendarView::paintEvent(QPaintEvent *event)
{
    // The graphics view draws every item under the exposed region's bounding rectangle: two
    // changed cells far apart (a chip dropped on another week) would repaint every cell between
    // them. A few separate rectangles are drawn each on its own.
    const QRegion exposed = event->region();
    // Each part costs a full pass of the view's painting, so beyond this number the single
    // bounding rectangle is used.
    const int kMostParts = 4;
    if (exposed.rectCount() <= 1 || exposed.rectCount() > kMostParts) {
        CGraphicsViewLayoutScene::paintEvent(event);
        return;
    }
    for (const QRect &part : exposed) {
        // The new event carries just this rectangle, so the base class looks up only the items
        // under it.
        QPaintEvent partEvent(part);
        CGraphicsViewLayoutScene::paintEvent(&partEvent);
    }
}
