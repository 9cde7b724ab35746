/*
 * Lists a rule's occurrences within a range by way of libical. The constructor turns the rule into
 * text once and notes whether libical can read it; each expand parses that text again and walks a
 * fresh iterator. Times cross over as bare clock readings without a zone. Results are appended to
 * the caller's list, which is not cleared.
 */
#include "CIcalExpansion.h"

#include <libical/ical.h>

namespace {

icaltimetype toIcal(const QDateTime &at)
{
    icaltimetype time = icaltime_null_time();
    const QDate date = at.date();
    const QTime clock = at.time();
    time.year = date.year();
    time.month = date.month();
    time.day = date.day();
    time.hour = clock.hour();
    time.minute = clock.minute();
    time.second = clock.second();
    time.is_date = 0;
    return time;
}

QDateTime fromIcal(const icaltimetype &time)
{
    return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
}

// One iterator, freed with its scope.
class CIterator
{
public:
    CIterator(const icalrecurrencetype &rule, const icaltimetype &start)
        : m_iterator(icalrecur_iterator_new(rule, start))
    {
    }
    ~CIterator()
    {
        if (m_iterator)
            icalrecur_iterator_free(m_iterator);
    }
    // A copy would free the same iterator twice.
    CIterator(const CIterator &) = delete;
    CIterator &operator=(const CIterator &) = delete;
    icalrecur_iterator *get() const { return m_iterator; }

private:
    icalrecur_iterator *m_iterator;
};

} // namespace

CIcalExpansion::CIcalExpansion(const CRecurrenceParts &parts, const QDateTime &start)
    : m_start(start)
    , m_counted(parts.count > 0)
{
    // Floating times on both sides: UNTIL goes in as local wall-clock time, like the start (a
    // date as the end of that day, so that it includes the day's occurrence).
    CRecurrenceParts plain = parts;
    plain.scale = CRecurrenceParts::Scale::Gregorian;
    plain.skip = CRecurrenceParts::Skip::Omit;
    QString text = plain.toText();
    if (plain.until.isValid()) {
        const int at = int(text.indexOf(QLatin1String("UNTIL=")));
        // UNTIL may be the last part; with no semicolon after it, the replacement runs to the end
        // of the text.
        const int end = int(text.indexOf(QLatin1Char(';'), at));
        text.replace(at, (end < 0 ? int(text.size()) : end) - at,
                     QStringLiteral("UNTIL=")
                         + plain.until.toLocalTime().toString(QStringLiteral("yyyyMMdd'T'hhmmss")));
    }
    m_text = text.toLatin1();
    const icalrecurrencetype rule = icalrecurrencetype_from_string(m_text.constData());
    m_usable = rule.freq != ICAL_NO_RECURRENCE;
}

void CIcalExpansion::expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const
{
    if (!m_usable)
        return;
    const icalrecurrencetype rule = icalrecurrencetype_from_string(m_text.constData());
    CIterator iterator(rule, toIcal(m_start));
    if (!iterator.get())
        return;
    // Without COUNT the iterator may jump to the range; with it every earlier occurrence counts.
    if (!m_counted && from.isValid() && from > m_start)
        icalrecur_iterator_set_start(iterator.get(), toIcal(from));
    for (icaltimetype next = icalrecur_iterator_next(iterator.get()); !icaltime_is_null_time(next);
         next = icalrecur_iterator_next(iterator.get())) {
        const QDateTime at = fromIcal(next);
        // Occurrences come in ascending order, so the first one past the end finishes the walk;
        // one exactly at from or to is kept.
        if (to.isValid() && at > to)
            return;
        // A counted rule walks from its start: five daily occurrences from 1 March, asked for from
        // 4 March, skip three here and leave the 4th and 5th.
        if (at < m_start || (from.isValid() && at < from))
            continue;
        out.append(at);
        // The limit is on the whole list, entries already there included: with 3 in it and a limit
        // of 5, two are added.
        if (limit > 0 && out.size() >= limit)
            return;
    }
}
