#pragma once

#include "CRecurrenceRule.h"

// Expands a Gregorian rule through libical 3.0.16 (its C API stays in the source file). Times
// are floating: the series keeps its wall-clock time across daylight-saving changes.
class CIcalExpansion
{
public:
    CIcalExpansion(const CRecurrenceParts &parts, const QDateTime &start);

    // False when libical does not take the rule (the parts were checked before).
    bool isUsable() const { return m_usable; }
    // Occurrences in [from, to] in order, at most limit (0: no limit); the start is not added
    // unless the rule produces it.
    void expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const;

private:
    QByteArray m_text;
    QDateTime m_start;
    bool m_counted = false;
    bool m_usable = false;
};
