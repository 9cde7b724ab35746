#pragma once

#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QDate>
#include "CEntryBlock.h"

#include <QList>
#include <QWidget>

class CDayTimeGrid;

// Above the time grid: each day's name, date and (when on) lunar label or festival, then a row
// of the notes and all-day items of each day, painted here as chips. Its columns follow the grid's.
class CWeekHeader : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWeekHeader)

public:
    static constexpr int ChipHeight = 20;
    // Rows of chips shown before a day's last row says "+n more" (a click shows them all).
    static constexpr int CollapsedRows = 3;

    CWeekHeader(CDayTimeGrid *grid, QWidget *parent);
    ~CWeekHeader() override;

    void setEntries(const QList<CCalendarEntry> &entries);
    QList<CEntryBlock *> chips() const { return m_chips; }
    // What a column's title shows: week day and date, then the lunar text when lunar labels are on.
    static QString columnTitle(const QDate &date);
    QRect titleRect(int column) const;
    void layoutChips();
    // Every row shown, or at most CollapsedRows; a new page starts collapsed.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Where a column's "+n more" stands; empty when all its chips show.
    QRect moreRect(int column) const;
    CEntryBlock *selectedChip() const { return m_selected; }
    void selectChip(CEntryBlock *chip);
    CEntryBlock *chipAt(const QPoint &point) const;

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
    bool event(QEvent *event) override;

private:
    int titleHeight() const;
    int rows() const;
    int mostPerDay() const;
    int columnAt(int x) const;

    CDayTimeGrid *m_grid = nullptr;
    QList<CEntryBlock *> m_chips;
    CEntryBlock *m_selected = nullptr;
    CEntryBlock *m_dragChip = nullptr;
    QPoint m_pressPoint;
    bool m_dragging = false;
    bool m_expanded = false;
    CEntryBlock::Glyphs m_glyphs;
    // The first day the chips were laid out for (new entries of the same days repaint their columns).
    QDate m_entriesFirst;
    // Per column, how many chips the collapsed rows leave out.
    QList<int> m_hidden;
    int m_wheelRest = 0;
};
