#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// How a note repeats, in the terms of iCalendar (RFC 5545, RFC 7529):
// - a series is a note with a rule (RRULE value, e.g. "FREQ=WEEKLY;BYDAY=MO" or
//   "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15"); its first occurrence is the note's
//   own date, the others are computed (CRecurrenceRule), never stored;
// - exceptions (EXDATE) are original starts of occurrences left out;
// - an override is a note of its own standing in for one occurrence: seriesUid names its
//   series and recurrenceId (RECURRENCE-ID) the original start it replaces.
// A series carries its own uid too, made when it gets its rule and kept for good; a note from a
// calendar file carries the file's UID there (with or without a rule), on every device.
struct CNoteRecurrence
{
    QString rule;
    QList<QDateTime> exceptions;
    QString seriesUid;
    QDateTime recurrenceId;

    bool isEmpty() const
    {
        return rule.isEmpty() && exceptions.isEmpty() && seriesUid.isEmpty() && !recurrenceId.isValid();
    }
    bool isSeries() const { return !rule.isEmpty(); }
    bool isOverride() const { return recurrenceId.isValid() && !seriesUid.isEmpty(); }
    bool operator==(const CNoteRecurrence &other) const
    {
        return rule == other.rule && exceptions == other.exceptions && seriesUid == other.seriesUid
               && recurrenceId == other.recurrenceId;
    }
    bool operator!=(const CNoteRecurrence &other) const { return !(*this == other); }

    // Exceptions as stored and sent: "yyyy-MM-dd hh:mm:ss" texts joined by commas, ascending.
    QString exceptionsText() const;
    // Unreadable items are left out.
    static QList<QDateTime> exceptionsFromText(const QString &text);
    // A fresh series uid.
    static QString newUid();
};
