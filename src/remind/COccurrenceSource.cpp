#include "COccurrenceSource.h"

QList<COccurrence> CSingleOccurrence::occurrences(const CAlarmedNote &, const COccurrence &first, const QDateTime &from,
                                                  const QDateTime &to) const
{
    if (first.start < from || first.start > to)
        return {};
    return {first};
}

COccurrence CSingleOccurrence::nextAfter(const CAlarmedNote &, const COccurrence &first, const QDateTime &after) const
{
    return first.start > after ? first : COccurrence();
}
