#include "CCalendarEntry.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "LunarDayCell.h"

#include <QLocale>

#include <algorithm>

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
    QList<CNoteItem *> notes;
    m_store.notesInRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)), notes, true);
    QList<CCalendarEntry> entries;
    entries.reserve(notes.size());
    for (CNoteItem *note : notes) {
        CCalendarEntry entry;
        entry.note = note;
        entry.start = note->setAt();
        entries << entry;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CCalendarEntry &a, const CCalendarEntry &b) { return a.start < b.start; });
    return entries;
}
