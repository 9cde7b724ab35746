#pragma once

#include <QDateTime>
#include <QList>

struct CAlarmedNote;

// One occurrence of a note as reminders see it.
struct CAlarmOccurrence
{
    QDateTime start;
    QDateTime end;
    bool isValid() const { return start.isValid(); }
};

// Where a note's occurrences come from. `first` is the note's first occurrence as reminders see
// it (a note without a time starts at the reminder time of day); every later one lasts as long.
class COccurrenceSource
{
public:
    virtual ~COccurrenceSource() = default;
    // False when the note occurs once only, at `first` (nothing else is asked of it then).
    virtual bool recurs(const CAlarmedNote &note) const = 0;
    // The occurrences whose start lies within [from, to], ascending.
    virtual QList<CAlarmOccurrence> occurrences(const CAlarmedNote &note, const CAlarmOccurrence &first,
                                                const QDateTime &from, const QDateTime &to) const = 0;
    // The first occurrence starting after `after` (not at it); invalid when none.
    virtual CAlarmOccurrence nextAfter(const CAlarmedNote &note, const CAlarmOccurrence &first,
                                       const QDateTime &after) const = 0;
};

// Every note occurs once, at its own date and time.
class CSingleOccurrence : public COccurrenceSource
{
public:
    bool recurs(const CAlarmedNote &) const override { return false; }
    QList<CAlarmOccurrence> occurrences(const CAlarmedNote &note, const CAlarmOccurrence &first, const QDateTime &from,
                                        const QDateTime &to) const override;
    CAlarmOccurrence nextAfter(const CAlarmedNote &note, const CAlarmOccurrence &first,
                               const QDateTime &after) const override;
};
