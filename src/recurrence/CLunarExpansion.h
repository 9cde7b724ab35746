#pragma once

#include "CRecurrenceRule.h"

// Expands a Chinese lunar rule (RSCALE=CHINESE, FREQ=YEARLY or MONTHLY, BYMONTH with leap
// months, BYMONTHDAY, SKIP) with the program's own lunar calendar, 1901 .. 2100. Missing
// BYMONTH and BYMONTHDAY default to the lunar month and day of the start.
class CLunarExpansion
{
public:
    CLunarExpansion(const CRecurrenceParts &parts, const QDateTime &start);

    // False when the start lies outside the span the lunar calendar covers.
    bool isUsable() const { return m_usable; }
    void expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const;
    // The days of the occurrences from `first` to `last` (inclusive), each at the start's time of
    // day; no local date-time is made.
    void expandDays(const QDate &first, const QDate &last, int limit, QList<QDate> &out) const;

private:
    CRecurrenceParts m_parts;
    QDateTime m_start;
    int m_startYear = 0;
    int m_startMonthIndex = 0; // the start's month within its lunar year
    bool m_usable = false;
};
