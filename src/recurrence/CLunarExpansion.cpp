#include "CLunarExpansion.h"

#include "CChineseCalendar.h"
#include "DayExpansion.h"

#include <algorithm>

namespace {

using Skip = CRecurrenceParts::Skip;

// The day of the month a BYMONTHDAY value names (negative from the end), moved by SKIP when the
// month lacks it: BACKWARD to the nearest day before, FORWARD to the nearest day after.
QDate dayIn(const CLunarMonth &month, int day, Skip skip)
{
    const int number = day > 0 ? day : month.days + 1 + day;
    if (number >= 1 && number <= month.days)
        return month.firstDay.addDays(number - 1);
    if (skip == Skip::Omit)
        return QDate();
    if (number > month.days)
        return skip == Skip::Backward ? month.firstDay.addDays(month.days - 1) : month.firstDay.addDays(month.days);
    return skip == Skip::Backward ? month.firstDay.addDays(-1) : month.firstDay;
}

int indexOf(const QList<CLunarMonth> &months, int number, bool leap)
{
    for (int i = 0; i < months.size(); ++i) {
        if (months[i].month == number && months[i].leap == leap)
            return i;
    }
    return -1;
}

// The month a BYMONTH entry names in a year's months. A leap month the year lacks becomes, by
// SKIP, the ordinary month of its number (BACKWARD) or the month after that (FORWARD).
const CLunarMonth *monthIn(const QList<CLunarMonth> &months, const QList<CLunarMonth> &nextYear,
                           const CRecurrenceParts::Month &wanted, Skip skip)
{
    const int index = indexOf(months, wanted.month, wanted.leap);
    if (index >= 0)
        return &months[index];
    const int plain = indexOf(months, wanted.month, false);
    if (!wanted.leap || skip == Skip::Omit || plain < 0)
        return nullptr;
    if (skip == Skip::Backward)
        return &months[plain];
    if (plain + 1 < months.size())
        return &months[plain + 1];
    return nextYear.isEmpty() ? nullptr : &nextYear.front();
}

} // namespace

CLunarExpansion::CLunarExpansion(const CRecurrenceParts &parts, const QDateTime &start)
    : m_parts(parts)
    , m_start(start)
{
    const CLunarDate lunar = CChineseCalendar::lunarDate(start.date());
    if (!lunar.isValid())
        return;
    m_startYear = lunar.year;
    m_startMonthIndex = indexOf(CChineseCalendar::monthsOfYear(lunar.year), lunar.month, lunar.leap);
    if (m_startMonthIndex < 0)
        return;
    if (m_parts.byMonthDay.isEmpty())
        m_parts.byMonthDay.append(lunar.day);
    if (m_parts.frequency == CRecurrenceParts::Frequency::Yearly && m_parts.byMonth.isEmpty())
        m_parts.byMonth.append({lunar.month, lunar.leap});
    m_usable = true;
}

void CLunarExpansion::expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const
{
    expandAsDays(*this, m_start, from, to, limit, out);
}

void CLunarExpansion::expandDays(const QDate &first, const QDate &last, int limit, QList<QDate> &out) const
{
    if (!m_usable)
        return;
    const QTime time = m_start.time();
    const QDate startDay = m_start.date();
    QDate lastDay = std::min(last, QDate(2100, 12, 31));
    if (m_parts.until.isValid())
        lastDay = std::min(lastDay,
                           m_parts.until.time() >= time ? m_parts.until.date() : m_parts.until.date().addDays(-1));
    const QDate firstDay = std::max(first, startDay);
    if (!firstDay.isValid() || !lastDay.isValid() || firstDay > lastDay)
        return;
    const bool yearly = m_parts.frequency == CRecurrenceParts::Frequency::Yearly;
    const int interval = std::max(1, m_parts.interval);
    int produced = 0;
    QDate taken;
    // Takes one period's dates in order; false once the series or the range has ended.
    const auto take = [&](QList<QDate> &dates) {
        std::sort(dates.begin(), dates.end());
        for (const QDate &date : std::as_const(dates)) {
            if (!date.isValid() || (taken.isValid() && date <= taken) || date < startDay)
                continue;
            taken = date;
            if (date > lastDay)
                return false;
            ++produced;
            if (date >= firstDay) {
                out.append(date);
                if (limit > 0 && out.size() >= limit)
                    return false;
            }
            if (m_parts.count > 0 && produced >= m_parts.count)
                return false;
        }
        return true;
    };

    int year = m_startYear;
    // Without COUNT nothing before the range matters: start at the last period before it.
    if (m_parts.count == 0 && firstDay.year() - 1 > year) {
        const int skipped = (firstDay.year() - 1 - year) / interval;
        if (yearly)
            year += skipped * interval;
    }
    QList<CLunarMonth> months = CChineseCalendar::monthsOfYear(year);
    if (yearly) {
        for (; !months.isEmpty(); year += interval) {
            const QList<CLunarMonth> next = CChineseCalendar::monthsOfYear(year + 1);
            QList<QDate> dates;
            for (const CRecurrenceParts::Month &wanted : m_parts.byMonth) {
                if (const CLunarMonth *month = monthIn(months, next, wanted, m_parts.skip)) {
                    for (int day : m_parts.byMonthDay)
                        dates.append(dayIn(*month, day, m_parts.skip));
                }
            }
            if (!take(dates))
                return;
            months = interval == 1 ? next : CChineseCalendar::monthsOfYear(year + interval);
        }
        return;
    }

    int index = m_startMonthIndex;
    // Monthly without COUNT, every month: the years before the range need not be walked. From the
    // first month of the lunar year before the range's: a day its month lacks may move forward
    // into the next month.
    if (m_parts.count == 0 && interval == 1) {
        const CLunarDate lunar = CChineseCalendar::lunarDate(firstDay);
        if (lunar.isValid() && lunar.year - 1 > year) {
            year = lunar.year - 1;
            months = CChineseCalendar::monthsOfYear(year);
            index = 0;
        }
    }
    for (; !months.isEmpty(); index += interval) {
        while (!months.isEmpty() && index >= months.size()) {
            index -= int(months.size());
            months = CChineseCalendar::monthsOfYear(++year);
        }
        if (months.isEmpty())
            return;
        QList<QDate> dates;
        for (int day : m_parts.byMonthDay)
            dates.append(dayIn(months[index], day, m_parts.skip));
        if (!take(dates))
            return;
    }
}
