/*
 * Turns the occurrences of notes into entries that the calendar views can list, and answers how an
 * entry's end, length and spoken text are to be shown.
 */
#include "CCalendarEntry.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "LunarDayCell.h"

#include <QLocale>

// An end that is missing or not after the start is replaced by start plus DefaultMinutes, so the
// result is later than a valid start.
QDateTime CCalendarEntry::shownEnd() const
{
    if (end.isValid() && end > start)
        return end;
    return start.addSecs(qint64(DefaultMinutes) * 60);
}

bool CCalendarEntry::isAllDay() const
{
    if (!note || note->isNote())
        return true;
    // Length decides, not midnight: 09:00 to 09:00 the next day is all-day, while 00:00 to 23:59
    // (86340 of 86400 seconds) is not.
    return end.isValid() && start.secsTo(end) >= 24 * 3600;
}

QString CCalendarEntry::accessibleDate(const QDate &date)
{
    return accessibleDayText(date);
}

QString CCalendarEntry::accessibleText() const
{
    QStringList parts;
    parts << accessibleDate(start.date());
    parts << (note ? note->title() : QString());
    if (note && note->isSchedule()) {
        parts << start.time().toString(QStringLiteral("HH:mm")) + QStringLiteral("–")
                     + shownEnd().time().toString(QStringLiteral("HH:mm"));
    }
    return parts.join(QStringLiteral(", "));
}

QList<CCalendarEntry> CCalendarEntrySource::between(const QDate &first, const QDate &last)
{
    const QList<COccurrence> occurrences = m_occurrences.between(first, last);
    QList<CCalendarEntry> entries;
    entries.reserve(occurrences.size());
    for (const COccurrence &occurrence : occurrences) {
        CCalendarEntry entry;
        entry.note = occurrence.note;
        entry.start = occurrence.start;
        entry.end = occurrence.end();
        entry.originalStart = occurrence.originalStart;
        entry.recurring = occurrence.recurring;
        entries << entry;
    }
    return entries;
}
