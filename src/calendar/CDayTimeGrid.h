#pragma once

#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include "CEntryBlock.h"

// The 0–24 h grid of the week and day views: one column per day, schedules as blocks from start
// to end placed side by side where they overlap, a selected half-hour slot, a line at the current
// time. Blocks are dragged to another time or day (or copied with Ctrl), their lower edge changes
// the end; drops are snapped to a quarter of an hour and handed on as requests. The blocks are
// painted here, not child widgets: a week holds two hundred of them.
class CDayTimeGrid : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDayTimeGrid)

public:
    static constexpr int GutterWidth = 52;
    static constexpr int HourHeight = 48;
    static constexpr int SlotMinutes = 30;
    static constexpr int SnapMinutes = 15;
    // Grabbing a block this close to its lower edge changes its end.
    static constexpr int EdgeGrip = 6;
    // A drag this close to the shown part's upper or lower edge scrolls the hours.
    static constexpr int AutoScrollMargin = 24;
    static constexpr int AutoScrollInterval = 30; // ms

    explicit CDayTimeGrid(QWidget *parent = nullptr);
    ~CDayTimeGrid() override;

    void setDays(const QDate &first, int count);
    QDate firstDate() const { return m_first; }
    int dayCount() const { return m_count; }
    // The entries to draw as blocks (the caller leaves out the all-day ones).
    void setEntries(const QList<CCalendarEntry> &entries);
    QList<CEntryBlock *> blocks() const { return m_blocks; }
    // The block under a point of the grid, the top one where they overlap.
    CEntryBlock *blockAt(const QPoint &point) const;

    QRect columnRect(int column) const;
    int yOfMinutes(int minutes) const { return minutes * HourHeight / 60; }
    // The grid point of a time inside the shown days (for the tests and scrolling).
    QPoint pointOf(const QDateTime &time) const;
    // The time under a point, snapped down to the given step; invalid outside the columns.
    QDateTime timeAt(const QPoint &point, int stepMinutes) const;

    QDateTime selectedSlot() const { return m_slot; }
    void setSelectedSlot(const QDateTime &slot);
    CEntryBlock *selectedBlock() const { return m_selected; }
    void selectBlock(CEntryBlock *block);
    // Selects the block showing this note at this start, when shown.
    bool selectEntry(const CNoteItem *note, const QDateTime &start);

    QSize sizeHint() const override;

    // The day columns painted since the last reset (a drag and its drop paint only their days).
    QList<int> paintedColumns() const;
    void resetPaintedColumns() { m_painted.fill(false); }

signals:
    void selectionChanged();
    void newSchedule(const QDateTime &start);
    void editNote(CNoteItem *note);
    void deleteNote(CNoteItem *note);
    void entryDropped(const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end, CEntryDrop drop);
    // The keyboard left the shown days by this many days.
    void stepOutside(int days);
    void pageRequested(int pages);
    void todayRequested();
    // A drag near an edge asks the scroll area around the grid to move by this many pixels.
    void scrollRequested(int pixels);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Drag { None, Pending, Move, Resize };
    void layoutBlocks();
    int columnAt(int x) const;
    void moveSlot(int days, int minutes);
    void updateDrag(const QPoint &point);
    // Pixels to scroll at each tick for a drag at this point (negative: up); 0 away from the edges.
    int autoScrollSpeed(const QPoint &point) const;
    void autoScrollStep();
    void endDrag();
    // The start and end the drag would give, snapped.
    void draggedTimes(const QPoint &point, QDateTime &start, QDateTime &end) const;
    // Where the selected slot is drawn (with its focus frame), empty outside the shown days.
    QRect slotRect(const QDateTime &slot) const;
    QRect blockRect(int column, int startMinutes, int endMinutes, int place, int places) const;

    QDate m_first = QDate::currentDate();
    int m_count = 7;
    QList<CEntryBlock *> m_blocks;
    CEntryBlock *m_selected = nullptr;
    QDateTime m_slot;

    Drag m_drag = Drag::None;
    CEntryBlock *m_dragBlock = nullptr;
    // Where the dragged block would land; shown while m_previewShown.
    CEntryBlock m_preview;
    bool m_previewShown = false;
    QPoint m_pressPoint;
    int m_grabOffsetMinutes = 0;
    QTimer m_clock;
    QTimer m_autoScroll;
    QPoint m_dragGlobal;
    QList<QStaticText> m_hourLabels;
    CEntryBlock::Glyphs m_glyphs;
    QList<bool> m_painted;
    // The first day the blocks were laid out for: new entries of the same days repaint only
    // the columns whose blocks changed.
    QDate m_entriesFirst;
};
