/*
 * Answers for a note that occurs once by testing its given first occurrence alone.
 */
#include "COccurrenceSource.h"

QList<CAlarmOccurrence> CSingleOccurrence::occurrences(const CAlarmedNote &, const CAlarmOccurrence &first,
                                                       const QDateTime &from, const QDateTime &to) const
{
    // Both bounds count, so a start equal to `from` or `to` is returned.
    if (first.start < from || first.start > to)
        return {};
    return {first};
}

CAlarmOccurrence CSingleOccurrence::nextAfter(const CAlarmedNote &, const CAlarmOccurrence &first,
                                              const QDateTime &after) const
{
    return first.start > after ? first : CAlarmOccurrence();
}
