#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A note's alarms and how far they were answered. Each alarm rings a number of minutes before
// the start of every occurrence of the note.
struct CNoteAlarms
{
    // Four weeks, the longest lead an alarm may have.
    static constexpr int kMaxMinutesBefore = 4 * 7 * 24 * 60;

    // Minutes before the start, ascending, each once, 0..kMaxMinutesBefore.
    QList<int> minutesBefore;
    // Alarm instants at or before this were dismissed or snoozed (invalid: none yet).
    QDateTime acknowledgedUpTo;
    // A snoozed alarm rings again at this instant (invalid: nothing snoozed).
    QDateTime snoozedUntil;

    bool isEmpty() const { return minutesBefore.isEmpty() && !acknowledgedUpTo.isValid() && !snoozedUntil.isValid(); }
    bool operator==(const CNoteAlarms &other) const;
    bool operator!=(const CNoteAlarms &other) const { return !(*this == other); }

    // Adds one lead, keeping the list sorted and free of repeats. False when out of range.
    bool addMinutesBefore(int minutes);

    // "15m", "2h", "1d" (also "0m"): the lead in minutes, or -1 with an error text in English.
    static int parseOffset(const QString &text, QString *error = nullptr);
    // The shortest of those forms for a lead.
    static QString formatOffset(int minutes);
    // The leads as stored and sent: minutes, comma-separated ("0,15,1440"); empty for none.
    QString offsetsText() const;
    // Reads offsetsText(); false (and nothing changed) when a part is not a lead in range.
    bool setOffsetsText(const QString &text);
};
