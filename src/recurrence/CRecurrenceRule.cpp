/*
 * Ties the parts of a rule to the start of a series and answers which occurrences lie in a range,
 * which comes next and how many came before. parse reads and checks the text, stores parts and
 * start, lets prepare choose the expansion and then tries the rule out once. The queries reach the
 * lunar, the simple or the libical expansion, mostly through the private expand, which gives only
 * what the rule itself produces. Counting the start as an occurrence is therefore left to the
 * public queries.
 */
#include "CRecurrenceRule.h"

#include "CChineseCalendar.h"
#include "CIcalExpansion.h"
#include "CLunarExpansion.h"
#include "CSimpleExpansion.h"

#include <algorithm>

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

CRecurrenceRule CRecurrenceRule::parse(const QString &text, const QDateTime &start, QString *error)
{
    // Stays without a frequency, and so invalid, until all checks on text and start have passed;
    // the early returns depend on that.
    CRecurrenceRule rule;
    CRecurrenceParts parts;
    if (!parseParts(text, parts, error))
        return rule;
    if (!start.isValid()) {
        fail(error, QStringLiteral("the series has no start"));
        return rule;
    }
    // A date-only UNTIL on the day of the start passes, because it is held as 23:59:59 of that
    // day.
    if (parts.until.isValid() && parts.until < start) {
        fail(error, QStringLiteral("UNTIL: %1 is before the start %2")
                        .arg(parts.until.toString(parts.untilIsDate ? QStringLiteral("yyyy-MM-dd")
                                                                    : QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                             start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        return rule;
    }
    if (parts.scale == CRecurrenceParts::Scale::Chinese
        && (start.date() < CChineseCalendar::firstCoveredDate()
            || start.date() > CChineseCalendar::lastCoveredDate())) {
        fail(error, QStringLiteral("RSCALE: the lunar calendar covers 1901-02-19 to 2100-12-31"));
        return rule;
    }
    // prepare hands the parts and the start to the expansion it makes, so both must be set before
    // it is called.
    rule.m_text = text.trimmed();
    rule.m_parts = parts;
    rule.m_start = start;
    rule.prepare();

    // The rule itself must give something after its start, within the calendars' span.
    QList<QDateTime> first;
    // Two are asked for because the first may be the start itself; once that is removed, one left
    // over proves that the series repeats. A rule that gives nothing but its start is refused.
    rule.expand(start, QDateTime(QDate(2100, 12, 31), QTime(23, 59, 59)), 2, first);
    first.removeAll(start);
    if (first.isEmpty()) {
        fail(error, QStringLiteral("the rule has no occurrence after the start"));
        // A fresh rule is returned because the one built here already has its frequency and would
        // count as valid.
        return CRecurrenceRule();
    }
    return rule;
}

// Sets at most one of the two pointers. When both stay null, expand and wallClockStarts take the
// libical path. Copies of the rule share the expansion object, which is const.
void CRecurrenceRule::prepare()
{
    if (isLunar())
        m_lunar = std::make_shared<const CLunarExpansion>(m_parts, m_start);
    else if (CSimpleExpansion::handles(m_parts))
        m_simple = std::make_shared<const CSimpleExpansion>(m_parts, m_start);
}

void CRecurrenceRule::expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const
{
    if (m_lunar)
        m_lunar->expand(from, to, limit, out);
    else if (m_simple)
        m_simple->expand(from, to, limit, out);
    else
        CIcalExpansion(m_parts, m_start).expand(from, to, limit, out);
}

QList<QDateTime> CRecurrenceRule::occurrences(const QDateTime &from, const QDateTime &to) const
{
    QList<QDateTime> out;
    if (!isValid() || (!to.isValid() && !isBounded()) || (from.isValid() && to.isValid() && to < from))
        return out;
    if (to.isValid() && to < m_start)
        return out;
    expand(from, to, 0, out);
    // The start always counts, also when the rule would not give it.
    const bool startInRange = (!from.isValid() || m_start >= from) && (!to.isValid() || m_start <= to);
    // The list is ascending, so looking at its front is enough to avoid a duplicate. For a weekly
    // rule on Mondays that starts on a Wednesday, that Wednesday is put before the first Monday.
    if (startInRange && (out.isEmpty() || out.front() != m_start))
        out.prepend(m_start);
    return out;
}

QList<CWallClockStart> CRecurrenceRule::wallClockStarts(const QDate &first, const QDate &last) const
{
    QList<CWallClockStart> out;
    if (!isValid() || !first.isValid() || !last.isValid() || last < first || last < m_start.date())
        return out;
    // Rules left to libical may have several times within a day (BYHOUR), so they need full
    // date-times. occurrences has already added the start for them.
    if (!m_lunar && !m_simple) {
        for (const QDateTime &start : occurrences(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59))))
            out.append({start.date(), start.time()});
        return out;
    }
    QList<QDate> days;
    if (m_lunar)
        m_lunar->expandDays(first, last, 0, days);
    else
        m_simple->expandDays(first, last, 0, days);
    // The start always counts, also when the rule would not give it.
    const QDate startDay = m_start.date();
    const bool startInRange = startDay >= first && startDay <= last;
    const QTime time = m_start.time();
    out.reserve(days.size() + 1);
    // Comparing days is enough here, since all occurrences on this path share the start's time of
    // day.
    if (startInRange && (days.isEmpty() || days.front() != startDay))
        out.append({startDay, time});
    for (const QDate &day : std::as_const(days))
        out.append({day, time});
    return out;
}

QDateTime CRecurrenceRule::nextAfter(const QDateTime &after) const
{
    if (!isValid())
        return QDateTime();
    // Answers with the start even if the rule would not produce it, which the expansion below
    // could not do.
    if (after < m_start)
        return m_start;
    QList<QDateTime> next;
    // The range includes its lower bound, so it begins one second later to leave out `after`
    // itself: after 09:00:00 the search starts at 09:00:01. It ends with the year 2100, beyond
    // which no occurrence is reported.
    expand(after.addSecs(1), QDateTime(QDate(2100, 12, 31), QTime(23, 59, 59)), 1, next);
    return next.isEmpty() ? QDateTime() : next.front();
}

int CRecurrenceRule::countBefore(const QDateTime &before) const
{
    if (!isValid() || before <= m_start)
        return 0;
    // The upper bound is inclusive, so one second is taken off. For a daily series from 1 January
    // 09:00, asking before 4 January 09:00 ends the range at 08:59:59 and gives 3, the start
    // included.
    const QList<QDateTime> earlier = occurrences(m_start, before.addSecs(-1));
    return int(earlier.size());
}
