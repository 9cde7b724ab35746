#pragma once

#include "CNoteItem.h"
#include "COccurrenceQuery.h"

#include <QDateTime>
#include <QPointer>
#include <QList>
#include <QString>

class CDatabaseManager;

// One thing a time view shows: a note or schedule at its start, or one occurrence of a series.
struct CCalendarEntry
{
    // Guarded: the store may delete a note before a view is refreshed.
    QPointer<CNoteItem> note;
    QDateTime start;
    QDateTime end; // invalid when the note has none
    QDateTime originalStart; // the series' own start of this occurrence; invalid for a plain note
    bool recurring = false;

    // A schedule without an end is shown this long.
    static constexpr int DefaultMinutes = 60;
    // The end a view draws: the stored one, or the default length.
    QDateTime shownEnd() const;
    // Notes, and schedules lasting a day or more, go in the row above the time grid.
    bool isAllDay() const;
    // "date, lunar date, title, time" for accessibility.
    QString accessibleText() const;
    // "date, lunar date" of a day cell.
    static QString accessibleDate(const QDate &date);
};

// What the week, day and agenda views list: the store's occurrences of a range of days (plain
// notes, and each occurrence of a series with its end).
class CCalendarEntrySource
{
public:
    explicit CCalendarEntrySource(CDatabaseManager &store)
        : m_store(store)
        , m_occurrences(store)
    {
    }
    virtual ~CCalendarEntrySource() = default;
    CCalendarEntrySource(const CCalendarEntrySource &) = delete;
    CCalendarEntrySource &operator=(const CCalendarEntrySource &) = delete;

    // Every visible entry from the first day's start to the last day's end, by start.
    virtual QList<CCalendarEntry> between(const QDate &first, const QDate &last);
    CDatabaseManager &store() const { return m_store; }

private:
    CDatabaseManager &m_store;
    COccurrenceQuery m_occurrences;
};

// What a drop of a dragged entry does to it.
enum class CEntryDrop { Move, Copy };
