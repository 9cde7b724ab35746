/*
 * Turns a note's rule and its first occurrence into concrete occurrences, either all within a span
 * or the next one after a moment. Both queries get the parsed rule from ruleOf, drop the starts
 * that isException matches, and build the rest with occurrenceAt. When the rule cannot be read,
 * both fall back to the first occurrence alone.
 */
#include "CRuleOccurrences.h"

#include "CAlarmedNote.h"
#include "ItemCodes.h"

namespace {

// A rule that never yields a start that is not an exception again is not followed for ever.
constexpr int kMaxSkippedExceptions = 1000;

} // namespace

bool CRuleOccurrences::recurs(const CAlarmedNote &note) const
{
    return !note.rule.isEmpty();
}

const CRecurrenceRule &CRuleOccurrences::ruleOf(const CAlarmedNote &note, const CAlarmOccurrence &first) const
{
    // The reference returned points into m_rules, and a later call for the same note may overwrite
    // it, so use it up before asking again.
    Parsed &kept = m_rules[note.localId];
    if (kept.text != note.rule || kept.start != first.start) {
        kept.text = note.rule;
        kept.start = first.start;
        kept.rule = CRecurrenceRule::parse(note.rule, first.start);
    }
    return kept.rule;
}

bool CRuleOccurrences::isException(const CAlarmedNote &note, const QDateTime &start)
{
    for (const QDateTime &exception : note.exceptions) {
        // A TypeSchedule note needs the exact moment; for other types an exception at 00:00 also
        // removes a 09:00 start that day.
        if (note.type == TypeSchedule ? exception == start : exception.date() == start.date())
            return true;
    }
    return false;
}

CAlarmOccurrence CRuleOccurrences::occurrenceAt(const CAlarmOccurrence &first, const QDateTime &start)
{
    // A first occurrence from 09:00 to 10:30 gives 5400 seconds, so a start at 14:00 ends at
    // 15:30.
    return {start, start.addSecs(first.start.secsTo(first.end))};
}

QList<CAlarmOccurrence> CRuleOccurrences::occurrences(const CAlarmedNote &note, const CAlarmOccurrence &first,
                                                      const QDateTime &from, const QDateTime &to) const
{
    const CRecurrenceRule &rule = ruleOf(note, first);
    if (!rule.isValid()) // an unreadable rule: the note occurs once, as written
        return first.start >= from && first.start <= to ? QList<CAlarmOccurrence>{first} : QList<CAlarmOccurrence>{};
    QList<CAlarmOccurrence> out;
    for (const QDateTime &start : rule.occurrences(from, to)) {
        if (!isException(note, start))
            out.append(occurrenceAt(first, start));
    }
    return out;
}

CAlarmOccurrence CRuleOccurrences::nextAfter(const CAlarmedNote &note, const CAlarmOccurrence &first,
                                             const QDateTime &after) const
{
    const CRecurrenceRule &rule = ruleOf(note, first);
    if (!rule.isValid())
        return first.start > after ? first : CAlarmOccurrence();
    QDateTime from = after;
    for (int skipped = 0; skipped < kMaxSkippedExceptions; ++skipped) {
        const QDateTime start = rule.nextAfter(from);
        if (!start.isValid())
            return {};
        if (!isException(note, start))
            return occurrenceAt(first, start);
        // Searching on from the excluded start is what makes progress; otherwise each turn would
        // find the same one again.
        from = start;
    }
    return {};
}
