#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>

#include <algorithm>

// For rules whose occurrences are whole days at the start's time of day: the bounds taken to
// days, the days expanded by the rule, each given the start's time.
template<class Expansion>
void expandAsDays(const Expansion &expansion, const QDateTime &start, const QDateTime &from, const QDateTime &to,
                  int limit, QList<QDateTime> &out)
{
    const QTime time = start.time();
    QDate lastDay = QDate(2100, 12, 31);
    if (to.isValid())
        lastDay = std::min(lastDay, to.time() >= time ? to.date() : to.date().addDays(-1));
    QDate firstDay = start.date();
    if (from.isValid())
        firstDay = std::max(firstDay, from.time() <= time ? from.date() : from.date().addDays(1));
    QList<QDate> days;
    expansion.expandDays(firstDay, lastDay, limit > 0 ? std::max(1, limit - int(out.size())) : 0, days);
    out.reserve(out.size() + days.size());
    for (const QDate &day : std::as_const(days))
        out.append(QDateTime(day, time));
}
