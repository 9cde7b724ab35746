#pragma once

#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>

class CDayTimeGrid;
class CWeekHeader;
class QScrollArea;

// The week view (seven day columns) or the day view (one): the header row with dates and
// all-day items above the scrolled time grid. Requests go out as signals; the window acts on them.
class CWeekView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWeekView)

public:
    enum class Span { Week, Day };
    // The hour the grid shows at the top when first shown.
    static constexpr int WorkingHoursStart = 8;

    CWeekView(CCalendarEntrySource *source, Span span, QWidget *parent = nullptr);

    Span span() const { return m_span; }
    int dayCount() const { return m_span == Span::Week ? 7 : 1; }
    // The first shown day for a date: the week's first day (from the settings) or the day itself.
    QDate firstDateFor(const QDate &date) const;
    QDate firstDate() const { return m_first; }

    // Shows the page holding the date and selects it (keeping the selected time of day).
    void showDate(const QDate &date);
    void nextPage() { movePages(1); }
    void previousPage() { movePages(-1); }
    void movePages(int pages);
    void refresh();
    void refreshDate(const QDate &date);
    // Lets go of every note (the account is closing).
    void clearEntries();

    QDate selectedDate() const;
    QDateTime selectedSlot() const;
    CNoteItem *selectedNote() const;
    // The occurrence selected with its note (its start tells which one of a series).
    CCalendarEntry selectedEntry() const;
    bool selectNote(CNoteItem *note);

    CDayTimeGrid *grid() const { return m_grid; }
    CWeekHeader *header() const { return m_header; }
    QScrollArea *scrollArea() const { return m_scroll; }

signals:
    void newNote(const QDate &date);
    void newSchedule(const QDateTime &start);
    void editNote(CNoteItem *note);
    void deleteNote(CNoteItem *note);
    void entryDropped(const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end, CEntryDrop drop);
    void selectionChanged();
    void todayRequested();
    void pageChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();

    CCalendarEntrySource *m_source = nullptr;
    Span m_span = Span::Week;
    QDate m_first;
    CDayTimeGrid *m_grid = nullptr;
    CWeekHeader *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_scrolledOnce = false;
    int m_wheelRest = 0;
};
