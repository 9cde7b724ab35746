/*
 * Lists the occurrences of simple recurrence rules by working through periods (a day, week, month
 * or year) counted from the one that holds the start. A caller asks handles() first, since the
 * other methods assume a rule it accepted. The constructor fills in the day or month the rule
 * leaves to the start date, so that later steps find explicit lists. expand() goes through
 * expandAsDays, which turns date-times into days and calls back into expandDays(); that skips
 * periods ahead of the range where it can, then expands and filters the rest one by one.
 */
#include "CSimpleExpansion.h"

#include "DayExpansion.h"

#include <algorithm>

namespace {

using Frequency = CRecurrenceParts::Frequency;

// An ordinal of 0 means the weekday without a number, as in every Monday. An empty list passes
// too.
bool onlyPlainDays(const QList<CRecurrenceParts::WeekDay> &days)
{
    return std::all_of(days.begin(), days.end(), [](const CRecurrenceParts::WeekDay &day) { return day.ordinal == 0; });
}

// The day a BYMONTHDAY value names in a month (negative from its end), invalid when it has none.
QDate monthDay(const QDate &firstOfMonth, int day)
{
    const int days = firstOfMonth.daysInMonth();
    // In a 30-day month -1 gives 30 and -30 gives 1. Day 31 or -31 falls outside 1 to 30 and
    // yields an invalid date, which datesOfPeriod drops.
    const int number = day > 0 ? day : days + 1 + day;
    return number >= 1 && number <= days ? firstOfMonth.addDays(number - 1) : QDate();
}

// The ordinal-th weekday of the month (negative from its end), invalid when it has none.
QDate nthWeekDay(const QDate &firstOfMonth, int ordinal, int weekDay)
{
    // The ordinal must not be 0; datesOfPeriod handles plain weekdays separately.
    if (ordinal > 0) {
        // For the second Monday of a month that begins on a Wednesday, the offset is (1 - 3 + 7) %
        // 7 = 5, so the first Monday is the 6th and the second the 13th. A fifth weekday can run
        // into the next month, which the month check turns into an invalid date.
        const int offset = (weekDay - firstOfMonth.dayOfWeek() + 7) % 7;
        const QDate date = firstOfMonth.addDays(offset + 7 * (ordinal - 1));
        return date.month() == firstOfMonth.month() ? date : QDate();
    }
    const QDate last = firstOfMonth.addDays(firstOfMonth.daysInMonth() - 1);
    // The same from the end: in a month ending on a Sunday the last Friday is 2 days back, and -2
    // goes another 7 days back.
    const int offset = (last.dayOfWeek() - weekDay + 7) % 7;
    const QDate date = last.addDays(-offset - 7 * (-ordinal - 1));
    return date.month() == firstOfMonth.month() ? date : QDate();
}

} // namespace

bool CSimpleExpansion::handles(const CRecurrenceParts &parts)
{
    if (parts.scale != CRecurrenceParts::Scale::Gregorian || !parts.bySetPos.isEmpty() || !parts.byYearDay.isEmpty()
        || !parts.byWeekNo.isEmpty() || !parts.byHour.isEmpty() || !parts.byMinute.isEmpty()
        || !parts.bySecond.isEmpty())
        return false;
    switch (parts.frequency) {
    case Frequency::Daily:
        return parts.byDay.isEmpty() && parts.byMonthDay.isEmpty() && parts.byMonth.isEmpty();
    case Frequency::Weekly:
        return onlyPlainDays(parts.byDay) && parts.byMonthDay.isEmpty() && parts.byMonth.isEmpty();
    case Frequency::Monthly:
        // BYDAY and BYMONTHDAY together would have to narrow each other, but datesOfPeriod adds
        // their dates up, so that mix is refused.
        return parts.byMonth.isEmpty() && (parts.byDay.isEmpty() || parts.byMonthDay.isEmpty());
    case Frequency::Yearly:
        // BYMONTHDAY without BYMONTH applies to all months of the year, whereas the constructor
        // would fill in just the start's month.
        return parts.byDay.isEmpty() && (parts.byMonthDay.isEmpty() || !parts.byMonth.isEmpty());
    default:
        return false;
    }
}

CSimpleExpansion::CSimpleExpansion(const CRecurrenceParts &parts, const QDateTime &start)
    : m_parts(parts)
    , m_start(start)
{
    const QDate date = start.date();
    // A weekly rule without BYDAY repeats on the start's weekday. Likewise, a monthly rule
    // starting on the 31st gets day 31 and skips shorter months, and a yearly one starting on 29
    // February has dates in leap years only.
    if (m_parts.frequency == Frequency::Weekly && m_parts.byDay.isEmpty())
        m_parts.byDay.append({0, date.dayOfWeek()});
    if (m_parts.frequency == Frequency::Monthly && m_parts.byDay.isEmpty() && m_parts.byMonthDay.isEmpty())
        m_parts.byMonthDay.append(date.day());
    if (m_parts.frequency == Frequency::Yearly) {
        if (m_parts.byMonth.isEmpty())
            m_parts.byMonth.append({date.month(), false});
        if (m_parts.byMonthDay.isEmpty())
            m_parts.byMonthDay.append(date.day());
    }
}

QDate CSimpleExpansion::periodStart(const QDate &date) const
{
    switch (m_parts.frequency) {
    case Frequency::Weekly:
        // Goes back to the last week start: with weeks from Sunday (7), a Wednesday (3) goes back
        // (3 - 7 + 7) % 7 = 3 days.
        return date.addDays(-((date.dayOfWeek() - m_parts.weekStart + 7) % 7));
    case Frequency::Monthly:
        return QDate(date.year(), date.month(), 1);
    case Frequency::Yearly:
        return QDate(date.year(), 1, 1);
    default:
        return date;
    }
}

QDate CSimpleExpansion::nextPeriod(const QDate &periodStart, int periods) const
{
    switch (m_parts.frequency) {
    case Frequency::Weekly:
        return periodStart.addDays(7LL * periods);
    case Frequency::Monthly:
        // The period starts on the 1st, so adding months never has to shorten the day.
        return periodStart.addMonths(periods);
    case Frequency::Yearly:
        return periodStart.addYears(periods);
    default:
        return periodStart.addDays(periods);
    }
}

void CSimpleExpansion::datesOfPeriod(const QDate &first, QList<QDate> &dates) const
{
    dates.clear();
    switch (m_parts.frequency) {
    case Frequency::Daily:
        dates.append(first);
        return;
    case Frequency::Weekly:
        // Weekdays are placed relative to the week start: with weeks from Sunday (7), Monday (1)
        // is day (1 - 7 + 7) % 7 = 1 of the period.
        for (const CRecurrenceParts::WeekDay &day : m_parts.byDay)
            dates.append(first.addDays((day.day - m_parts.weekStart + 7) % 7));
        break;
    case Frequency::Monthly:
        for (int day : m_parts.byMonthDay)
            dates.append(monthDay(first, day));
        for (const CRecurrenceParts::WeekDay &day : m_parts.byDay) {
            if (day.ordinal != 0) {
                dates.append(nthWeekDay(first, day.ordinal, day.day));
                continue;
            }
            // A plain weekday stands for all its dates in the month, so it steps by weeks until
            // the month ends.
            for (QDate date = nthWeekDay(first, 1, day.day); date.isValid() && date.month() == first.month();
                 date = date.addDays(7))
                dates.append(date);
        }
        break;
    case Frequency::Yearly:
        for (const CRecurrenceParts::Month &month : m_parts.byMonth) {
            for (int day : m_parts.byMonthDay)
                dates.append(monthDay(QDate(first.year(), month.month, 1), day));
        }
        break;
    default:
        return;
    }
    // expandDays stops at the first date past its range and counts dates towards COUNT, so the
    // list must be valid, ascending and free of repeats. Repeats do arise: in a 31-day month, 15
    // and -17 are the same day.
    dates.removeAll(QDate());
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
}

void CSimpleExpansion::expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const
{
    expandAsDays(*this, m_start, from, to, limit, out);
}

void CSimpleExpansion::expandDays(const QDate &first, const QDate &last, int limit, QList<QDate> &out) const
{
    const QTime time = m_start.time();
    const QDate startDay = m_start.date();
    // The fixed end in 2100 bounds rules that have neither COUNT nor UNTIL.
    QDate lastDay = std::min(last, QDate(2100, 12, 31));
    // Occurrences are at the start's time of day, so an UNTIL earlier in the day excludes that
    // day: with a 09:00 start, UNTIL 12 May 08:00 makes 11 May the last day.
    if (m_parts.until.isValid())
        lastDay = std::min(lastDay,
                           m_parts.until.time() >= time ? m_parts.until.date() : m_parts.until.date().addDays(-1));
    const QDate firstDay = std::max(first, startDay);
    if (!firstDay.isValid() || !lastDay.isValid() || firstDay > lastDay)
        return;

    const int interval = std::max(1, m_parts.interval);
    const QDate firstPeriod = periodStart(startDay);
    QDate period = firstPeriod;
    long long index = 0;
    // The periods before the range need not be walked: without COUNT nothing there matters, and
    // a day or a week gives the same number of occurrences each (bar the first), so COUNT's
    // tally of them is a product.
    const bool fixedPerPeriod = m_parts.frequency == Frequency::Daily || m_parts.frequency == Frequency::Weekly;
    int produced = 0;
    // Monthly and yearly rules with COUNT are walked from the start, because their periods can
    // differ in size, as with a 31st that some months lack.
    if ((m_parts.count == 0 || fixedPerPeriod) && firstDay > startDay) {
        long long skipped = 0;
        const QDate target = periodStart(firstDay);
        switch (m_parts.frequency) {
        case Frequency::Daily:
        case Frequency::Weekly:
            skipped = firstPeriod.daysTo(target) / (m_parts.frequency == Frequency::Daily ? 1 : 7);
            break;
        case Frequency::Monthly:
            skipped = (target.year() - firstPeriod.year()) * 12LL + target.month() - firstPeriod.month();
            break;
        default:
            skipped = target.year() - firstPeriod.year();
            break;
        }
        // Lands one step short of the range, and the loop filters out what is too early. Every 3
        // days from 1 May with a range from 20 May: 19 / 3 - 1 = 5 steps, so the walk resumes on
        // 16 May.
        index = std::max(0LL, skipped / interval - 1);
        period = nextPeriod(firstPeriod, int(index * interval));
        if (m_parts.count > 0 && index > 0) {
            QList<QDate> first;
            datesOfPeriod(firstPeriod, first);
            const auto fromStart = std::count_if(first.begin(), first.end(),
                                                 [&](const QDate &d) { return d >= startDay; });
            // The first period may be cut by the start, so it is counted date by date. For Monday,
            // Wednesday and Friday starting on a Wednesday, with index 4, that is 2 + 3 * 3 = 11
            // occurrences already used; COUNT=10 would be over.
            const long long tally = fromStart
                                    + (index - 1) * (m_parts.frequency == Frequency::Daily ? 1 : m_parts.byDay.size());
            if (tally >= m_parts.count)
                return;
            produced = int(tally);
        }
    }
    QList<QDate> dates;
    // Periods are computed from the first one by index, so the interval stays in step with the
    // start even after a skip.
    for (; period <= lastDay; period = nextPeriod(firstPeriod, int(++index * interval))) {
        datesOfPeriod(period, dates);
        for (const QDate &date : std::as_const(dates)) {
            // Dates of the first period before the start are no occurrences and must not use up
            // COUNT.
            if (date < startDay)
                continue;
            if (date > lastDay)
                return;
            // Counted even when it lies before the range, since COUNT runs from the start of the
            // series.
            ++produced;
            if (date >= firstDay) {
                out.append(date);
                // The limit applies to the total size of `out`, including what was there before; 0
                // means no limit.
                if (limit > 0 && out.size() >= limit)
                    return;
            }
            if (m_parts.count > 0 && produced >= m_parts.count)
                return;
        }
    }
}
