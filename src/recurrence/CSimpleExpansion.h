#pragma once

#include "CRecurrenceRule.h"

// Expands the common Gregorian rules by date arithmetic: libical 3.0.16 (built with ICU) runs
// an ICU calendar for every step, some 3 µs an occurrence, too slow for a year of a thousand
// series. Takes DAILY, WEEKLY (plain BYDAY), MONTHLY (BYMONTHDAY, or BYDAY alone), YEARLY (at
// most BYMONTH and BYMONTHDAY), each with INTERVAL, COUNT, UNTIL and WKST; anything else goes
// to libical. Gives what libical gives for them (tests compare the two), the start counted
// only when the rule produces it.
class CSimpleExpansion
{
public:
    static bool handles(const CRecurrenceParts &parts);

    CSimpleExpansion(const CRecurrenceParts &parts, const QDateTime &start);
    void expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const;
    // The days of the occurrences from `first` to `last` (inclusive), each at the start's time of
    // day; no local date-time is made.
    void expandDays(const QDate &first, const QDate &last, int limit, QList<QDate> &out) const;

private:
    // The dates of one period (a day, week, month or year) starting at `first`, in order.
    void datesOfPeriod(const QDate &first, QList<QDate> &dates) const;
    QDate periodStart(const QDate &date) const;
    QDate nextPeriod(const QDate &periodStart, int periods) const;

    CRecurrenceParts m_parts;
    QDateTime m_start;
};
