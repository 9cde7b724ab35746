/*
 * Turns the store's notes into calendar occurrences for a range of days. Each query takes the
 * plain notes and overrides from the store's range listing, passes over the series found there,
 * then expands each visible series by its rule, less its exceptions and the starts an override
 * replaces. between() builds full date-times, while daysBetween() and notesByDay() share
 * visitDays(), which stays with wall-clock dates and times, and sort its visits day by day. Parsed
 * rules and day buckets live in members reused from call to call, and the results point at the
 * notes without copying them.
 */
#include "COccurrenceQuery.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The -1 returned here is what COccurrence::end() turns into an invalid date-time.
qint64 lengthOf(const CNoteItem *note)
{
    // An end before the start counts as no end; an end equal to the start is kept and gives 0.
    if (!note->endAt().isValid() || note->endAt() < note->setAt())
        return -1;
    return note->setAt().secsTo(note->endAt());
}

} // namespace

COccurrenceQuery::COccurrenceQuery(CDatabaseManager &store)
    : m_store(store)
{
}

// Parses a rule once per series and again when its text or start has changed. The map is keyed by
// address, so comparing both values also catches another note that later sits at the same address.
// The reference points into m_rules: it survives the insertion of other series, but a later call
// for the same series may rewrite what it refers to.
const CRecurrenceRule &COccurrenceQuery::ruleOf(const CNoteItem *series)
{
    KeptRule &kept = m_rules[series];
    // A rule that did not parse fails the last test and is parsed again at every call.
    if (kept.text != series->recurrence().rule || kept.start != series->setAt() || !kept.rule.isValid()) {
        kept.text = series->recurrence().rule;
        kept.start = series->setAt();
        kept.rule = CRecurrenceRule::parse(kept.text, kept.start);
    }
    return kept.rule;
}

// Overridden starts are still in this list; between() takes them out itself.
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
    // Compared as moments in time, so an exception given in another time zone still matches its
    // start.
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
    // An invalid or reversed range gives an empty list before the store is asked.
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
        // An override comes in with the plain notes, at its own date, and brings along the start
        // it replaces.
        occurrence.recurring = note->isOverride();
        if (occurrence.recurring)
            occurrence.originalStart = note->recurrence().recurrenceId;
        out.append(occurrence);
    }

    // Read once for all series: the starts that overrides have taken, by series uid.
    const QMultiHash<QString, QDateTime> overridden = m_store.overriddenStarts();
    // Only the last day limits the series asked for, as one that began years before the first day
    // may still occur in the range.
    for (CNoteItem *series : m_store.seriesStartingBy(last)) {
        if (!series->isVisible())
            continue;
        // Without this an overridden occurrence would show twice. If the one of 10 May was moved
        // to 12 May, the start on the 10th is dropped below, and the override was already listed
        // above on the 12th.
        const QList<QDateTime> taken = overridden.isEmpty() || !overridden.contains(series->recurrence().seriesUid)
                                           ? QList<QDateTime>()
                                           : overridden.values(series->recurrence().seriesUid);
        // Every occurrence of a series lasts as long as the series note itself.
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
            // The index settles the last ties, so the order is fully determined although std::sort
            // is not stable.
            return at != other.at ? at < other.at
                                  : (localId != other.localId ? localId < other.localId : index < other.index);
        }
    };
    std::vector<Key> keys;
    keys.reserve(size_t(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QDateTime &start = out.at(i).start;
        // Whole seconds on the clock face, counted from Julian day 0: 09:30 adds 34200 to its
        // day's multiple of 86400. Milliseconds are dropped, so two starts within one second are
        // ordered by local id.
        keys.push_back({start.date().toJulianDay() * 86400 + start.time().msecsSinceStartOfDay() / 1000,
                        out.at(i).note->localId(), i});
    }
    std::sort(keys.begin(), keys.end());
    QList<COccurrence> sorted;
    sorted.reserve(out.size());
    // Each index stands in keys once, so no element is moved from twice.
    for (const Key &key : keys)
        sorted.append(std::move(out[key.index]));
    return sorted;
}

namespace {

// The order of a day's occurrences as one number: time of day, then local id.
quint64 orderKey(const QTime &time, int localId)
{
    // Subtracting the smallest int moves the id into 0 to 2^32 - 1, so it fills the low half
    // without touching the time, and negative ids sort first: -1 becomes 2147483647 and 0 becomes
    // 2147483648.
    return (quint64(time.msecsSinceStartOfDay() / 1000) << 32)
           | quint64(qint64(localId) - std::numeric_limits<int>::min());
}

} // namespace

// Visits plain notes first, then one series after another, with all starts of a series in a row;
// notesByDay() relies on that. Callers check the day themselves before using it as an index.
template<typename Visit> void COccurrenceQuery::visitDays(const QDate &first, const QDate &last, Visit visit)
{
    QList<CNoteItem *> plain;
    m_store.notesInRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)), plain, true);
    for (CNoteItem *note : std::as_const(plain)) {
        if (note->isSeries())
            continue; // expanded below, its first occurrence included
        const QDateTime start = note->setAt();
        visit(note, note->localId(), start.date(), start.time(), note->isOverride());
    }

    // A start given as a date-time (an exception, an overridden start) is this wall-clock start.
    const auto sameStart = [](const QDateTime &given, const CWallClockStart &start) {
        // Equal clock times settle it cheaply. Only if they differ is a local date-time made, to
        // compare moments: 07:00 UTC is the same start as 09:00 in a zone two hours ahead.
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
        const int localId = series->localId(); // read once: the note's fields are far apart in memory
        for (const CWallClockStart &start : std::as_const(starts)) {
            const auto isStart = [&](const QDateTime &given) { return sameStart(given, start); };
            // Exceptions count only for a readable rule, as in occurrencesOf(); overridden starts
            // are left out in either case.
            if (rule.isValid() && std::any_of(exceptions.begin(), exceptions.end(), isStart))
                continue;
            if (std::any_of(taken.begin(), taken.end(), isStart))
                continue;
            visit(series, localId, start.date, start.time, true);
        }
    }
}

QList<COccurrenceDay> COccurrenceQuery::daysBetween(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid() || last < first)
        return {};
    // Each occurrence with its day and its order within the day; placed day by day (the days are
    // few), then each day sorted on its own: by start, then local id, then as listed, as
    // between() orders them.
    const qint64 firstDay = first.toJulianDay();
    // Both ends count: 1 to 31 January is 30 days apart, hence 31 days.
    const qint64 dayCount = first.daysTo(last) + 1;
    QList<COccurrenceDay> out;
    std::vector<std::pair<qint64, quint64>> keys;
    visitDays(first, last, [&](CNoteItem *note, int localId, const QDate &date, const QTime &time, bool recurring) {
        const qint64 day = date.toJulianDay() - firstDay;
        if (day < 0 || day >= dayCount)
            return; // not within the range
        // Both lists grow together, so position i in keys describes element i of out.
        keys.emplace_back(day, orderKey(time, localId));
        out.append({note, date, time, recurring});
    });
    // A counting sort by day. Counts go in one place further on, so that the running sum gives
    // each day's first position: 2, 0 and 3 occurrences make {0, 2, 0, 3}, then {0, 2, 2, 5}, and
    // day d owns the positions from begins[d] up to begins[d + 1].
    std::vector<qsizetype> begins(size_t(dayCount) + 1, 0);
    for (const auto &key : keys)
        ++begins[size_t(key.first) + 1];
    for (size_t d = 1; d < begins.size(); ++d)
        begins[d] += begins[d - 1];
    std::vector<std::pair<quint64, qsizetype>> placed(keys.size());
    // A copy to advance while placing; begins must stay as it is to mark the slices sorted below.
    std::vector<qsizetype> next(begins.begin(), begins.end() - 1);
    for (size_t i = 0; i < keys.size(); ++i)
        placed[size_t(next[size_t(keys[i].first)]++)] = {keys[i].second, qsizetype(i)};
    QList<COccurrenceDay> sorted;
    sorted.reserve(out.size());
    for (size_t d = 0; d + 1 < begins.size(); ++d) {
        const auto from = placed.begin() + begins[d];
        const auto to = placed.begin() + begins[d + 1];
        // Pairs compare by order key, then by position in out, which keeps ties as they were
        // visited.
        std::sort(from, to);
        for (auto it = from; it != to; ++it)
            sorted.append(out.at(it->second));
    }
    return sorted;
}

QList<QList<CNoteItem *>> COccurrenceQuery::notesByDay(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid() || last < first)
        return {};
    const qint64 firstDay = first.toJulianDay();
    const size_t dayCount = size_t(first.daysTo(last) + 1);
    // Kept between calls: a page's buckets hold some fifteen thousand entries.
    m_dayBuckets.resize(dayCount);
    // Emptying a bucket keeps its memory for the next page.
    for (auto &bucket : m_dayBuckets)
        bucket.clear();
    // No visit matches this pair, since day numbers start at 0.
    const CNoteItem *lastNote = nullptr;
    qint64 lastDay = -1;
    visitDays(first, last, [&](CNoteItem *note, int localId, const QDate &date, const QTime &time, bool) {
        const qint64 day = date.toJulianDay() - firstDay;
        if (day < 0 || day >= qint64(dayCount))
            return; // not within the range
        // A series' starts come in order: one that occurs again that day (an hourly rule) keeps
        // its first.
        if (note == lastNote && day == lastDay)
            return;
        lastNote = note;
        lastDay = day;
        m_dayBuckets[size_t(day)].emplace_back(orderKey(time, localId), note);
    });
    QList<QList<CNoteItem *>> out;
    out.resize(qsizetype(dayCount));
    for (size_t d = 0; d < dayCount; ++d) {
        auto &bucket = m_dayBuckets[d];
        // Has to be stable: the entries carry no position, and ties must stay as visited to agree
        // with daysBetween().
        std::stable_sort(bucket.begin(), bucket.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<CNoteItem *> &notes = out[qsizetype(d)];
        notes.reserve(qsizetype(bucket.size()));
        for (const auto &entry : bucket)
            notes.append(entry.second);
    }
    return out;
}
