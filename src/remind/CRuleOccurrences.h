#pragma once

#include "COccurrenceSource.h"
#include "CRecurrenceRule.h"

#include <QHash>
#include <QString>

// Occurrences of notes that repeat, by their rule (CRecurrenceRule), without the starts their
// exceptions and overrides take out. Every occurrence lasts as long as the first. Rules are read
// once a note and kept while the note's rule and first start stay the same.
class CRuleOccurrences : public COccurrenceSource
{
public:
    bool recurs(const CAlarmedNote &note) const override;
    QList<CAlarmOccurrence> occurrences(const CAlarmedNote &note, const CAlarmOccurrence &first, const QDateTime &from,
                                        const QDateTime &to) const override;
    CAlarmOccurrence nextAfter(const CAlarmedNote &note, const CAlarmOccurrence &first,
                               const QDateTime &after) const override;

private:
    struct Parsed
    {
        QString text;
        QDateTime start;
        CRecurrenceRule rule;
    };
    const CRecurrenceRule &ruleOf(const CAlarmedNote &note, const CAlarmOccurrence &first) const;
    // The original start of an occurrence, as exceptions name it (a note without a time: its date).
    static bool isException(const CAlarmedNote &note, const QDateTime &start);
    static CAlarmOccurrence occurrenceAt(const CAlarmOccurrence &first, const QDateTime &start);

    mutable QHash<int, Parsed> m_rules;
};
