#pragma once

#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

class CDayTimeGrid;
class CEntryBlock;

// Above the time grid: each day's name, date and (when on) lunar label or festival, then a row
// of the notes and all-day items of each day. Its columns follow the grid's.
class CWeekHeader : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWeekHeader)

public:
    static constexpr int ChipHeight = 20;

    CWeekHeader(CDayTimeGrid *grid, QWidget *parent);

    void setEntries(const QList<CCalendarEntry> &entries);
    QList<CEntryBlock *> chips() const { return m_chips; }
    // What a column's title shows: week day and date, then the lunar text when lunar labels are on.
    static QString columnTitle(const QDate &date);
    QRect titleRect(int column) const;
    void layoutChips();
    CEntryBlock *selectedChip() const { return m_selected; }
    void selectChip(CEntryBlock *chip);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void dateClicked(const QDate &date);
    void chipSelected(CEntryBlock *chip);
    void newNote(const QDate &date);
    void editNote(CNoteItem *note);
    void entryDropped(const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end, CEntryDrop drop);
    void pageRequested(int pages);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int titleHeight() const;
    int rows() const;
    CEntryBlock *chipAt(const QPoint &point) const;
    int columnAt(int x) const;

    CDayTimeGrid *m_grid = nullptr;
    QList<CEntryBlock *> m_chips;
    QPointer<CEntryBlock> m_selected;
    QPointer<CEntryBlock> m_dragChip;
    QPoint m_pressPoint;
    bool m_dragging = false;
    int m_wheelRest = 0;
};
