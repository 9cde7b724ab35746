#include "COccurrenceQuery.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"

#include <algorithm>
#include <vector>

namespace {

qint64 lengthOf(const CNoteItem *note)
{
    if (!note->endAt().isValid() || note->endAt() < note->setAt())
        return -1;
    return note->setAt().secsTo(note->endAt());
}

} // namespace

COccurrenceQuery::COccurrenceQuery(CDatabaseManager &store)
    : m_store(store)
{
}

const CRecurrenceRule &COccurrenceQuery::ruleOf(const CNoteItem *series)
{
    KeptRule &kept = m_rules[series];
    if (kept.text != series->recurrence().rule || kept.start != series->setAt() || !kept.rule.isValid()) {
        kept.text = series->recurrence().rule;
        kept.start = series->setAt();
        kept.rule = CRecurrenceRule::parse(kept.text, kept.start);
    }
    return kept.rule;
}

QList<QDateTime> COccurrenceQuery::occurrencesOf(CNoteItem *series, const QDate &first, const QDate &last)
{
    const CRecurrenceRule &rule = ruleOf(series);
    const QDateTime from(first, QTime(0, 0));
    const QDateTime to(last, QTime(23, 59, 59));
    if (!rule.isValid()) {
        // A rule this program cannot read (kept verbatim): the note shows at its own date.
        if (series->setAt() >= from && series->setAt() <= to)
            return {series->setAt()};
        return {};
    }
    QList<QDateTime> starts = rule.occurrences(from, to);
    const QList<QDateTime> &exceptions = series->recurrence().exceptions;
    if (!exceptions.isEmpty()) {
        starts.erase(std::remove_if(starts.begin(), starts.end(),
                                    [&exceptions](const QDateTime &start) { return exceptions.contains(start); }),
                     starts.end());
    }
    return starts;
}

QList<COccurrence> COccurrenceQuery::between(const QDate &first, const QDate &last)
{
    QList<COccurrence> out;
    if (!first.isValid() || !last.isValid() || last < first)
        return out;
    QList<CNoteItem *> plain;
    m_store.notesInRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)), plain, true);
    for (CNoteItem *note : std::as_const(plain)) {
        if (note->isSeries())
            continue; // expanded below, its first occurrence included
        COccurrence occurrence;
        occurrence.note = note;
        occurrence.start = note->setAt();
        occurrence.length = lengthOf(note);
        occurrence.recurring = note->isOverride();
        if (occurrence.recurring)
            occurrence.originalStart = note->recurrence().recurrenceId;
        out.append(occurrence);
    }

    const QMultiHash<QString, QDateTime> overridden = m_store.overriddenStarts();
    for (CNoteItem *series : m_store.seriesStartingBy(last)) {
        if (!series->isVisible())
            continue;
        const QList<QDateTime> taken = overridden.isEmpty() || !overridden.contains(series->recurrence().seriesUid)
                                           ? QList<QDateTime>()
                                           : overridden.values(series->recurrence().seriesUid);
        const qint64 length = lengthOf(series);
        for (const QDateTime &start : occurrencesOf(series, first, last)) {
            if (!taken.isEmpty() && taken.contains(start))
                continue;
            COccurrence occurrence;
            occurrence.note = series;
            occurrence.start = start;
            occurrence.length = length;
            occurrence.originalStart = start;
            occurrence.recurring = true;
            out.append(occurrence);
        }
    }
    // Sorted by wall-clock keys: comparing local date-times is most of the cost of a year's agenda.
    struct Key
    {
        qint64 at;
        int localId;
        qsizetype index;
        bool operator<(const Key &other) const
        {
            return at != other.at ? at < other.at
                                  : (localId != other.localId ? localId < other.localId : index < other.index);
        }
    };
    std::vector<Key> keys;
    keys.reserve(size_t(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QDateTime &start = out.at(i).start;
        keys.push_back({start.date().toJulianDay() * 86400 + start.time().msecsSinceStartOfDay() / 1000,
                        out.at(i).note->localId(), i});
    }
    std::sort(keys.begin(), keys.end());
    QList<COccurrence> sorted;
    sorted.reserve(out.size());
    for (const Key &key : keys)
        sorted.append(std::move(out[key.index]));
    return sorted;
}

QList<COccurrenceDay> COccurrenceQuery::daysBetween(const QDate &first, const QDate &last)
{
    QList<COccurrenceDay> out;
    if (!first.isValid() || !last.isValid() || last < first)
        return out;
    QList<CNoteItem *> plain;
    m_store.notesInRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)), plain, true);
    for (CNoteItem *note : std::as_const(plain)) {
        if (note->isSeries())
            continue; // expanded below, its first occurrence included
        const QDateTime start = note->setAt();
        out.append({note, start.date(), start.time(), note->isOverride()});
    }

    // A start given as a date-time (an exception, an overridden start) is this wall-clock start.
    const auto sameStart = [](const QDateTime &given, const CWallClockStart &start) {
        return given.date() == start.date && (given.time() == start.time || given == QDateTime(start.date, start.time));
    };
    const QMultiHash<QString, QDateTime> overridden = m_store.overriddenStarts();
    for (CNoteItem *series : m_store.seriesStartingBy(last)) {
        if (!series->isVisible())
            continue;
        const CRecurrenceRule &rule = ruleOf(series);
        QList<CWallClockStart> starts;
        if (rule.isValid()) {
            starts = rule.wallClockStarts(first, last);
        } else {
            // A rule this program cannot read (kept verbatim): the note shows at its own date.
            const QDateTime start = series->setAt();
            if (start.date() >= first && start.date() <= last)
                starts.append({start.date(), start.time()});
        }
        const QList<QDateTime> &exceptions = series->recurrence().exceptions;
        const QList<QDateTime> taken = overridden.isEmpty() || !overridden.contains(series->recurrence().seriesUid)
                                           ? QList<QDateTime>()
                                           : overridden.values(series->recurrence().seriesUid);
        for (const CWallClockStart &start : std::as_const(starts)) {
            const auto isStart = [&](const QDateTime &given) { return sameStart(given, start); };
            if (rule.isValid() && std::any_of(exceptions.begin(), exceptions.end(), isStart))
                continue;
            if (std::any_of(taken.begin(), taken.end(), isStart))
                continue;
            out.append({series, start.date, start.time, true});
        }
    }
    // By start, then local id, then as listed: as between() orders them. Sorted day by day: the
    // days are few, and a page's fifteen thousand occurrences sort faster in 42 small lists.
    struct Key
    {
        int secs;
        int localId;
        qsizetype index;
        bool operator<(const Key &other) const
        {
            return secs != other.secs ? secs < other.secs
                                      : (localId != other.localId ? localId < other.localId : index < other.index);
        }
    };
    const qint64 firstDay = first.toJulianDay();
    std::vector<std::vector<Key>> days(size_t(first.daysTo(last) + 1));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const COccurrenceDay &day = out.at(i);
        const qint64 at = day.date.toJulianDay() - firstDay;
        if (at < 0 || at >= qint64(days.size()))
            continue; // not within the range (an override's start lies outside it)
        days[size_t(at)].push_back({day.time.msecsSinceStartOfDay() / 1000, day.note->localId(), i});
    }
    QList<COccurrenceDay> sorted;
    sorted.reserve(out.size());
    for (std::vector<Key> &keys : days) {
        std::sort(keys.begin(), keys.end());
        for (const Key &key : keys)
            sorted.append(out.at(key.index));
    }
    return sorted;
}
