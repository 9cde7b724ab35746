#pragma once

#include <QString>

// How a note repeats, as a client sent it (all optional fields of a note write): the RRULE
// value, exception starts (comma-separated date-times), the series uid, the start an
// override replaces, and a schedule's end. Kept as texts: the service does not expand rules.
struct CServerRecurrence
{
    QString rule;
    QString exceptions;
    QString seriesUid;
    QString recurrenceId;
    QString endAt;

    bool isEmpty() const
    {
        return rule.isEmpty() && exceptions.isEmpty() && seriesUid.isEmpty() && recurrenceId.isEmpty()
               && endAt.isEmpty();
    }
};
