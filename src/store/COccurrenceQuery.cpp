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
