#pragma once

#include "CAlarmedNote.h"
#include "COccurrenceSource.h"
#include "CRuleOccurrences.h"
#include "CReminder.h"

#include <QHash>
#include <QList>
#include <QTime>

#include <limits>
#include <vector>

class CReminderClock;

// When the alarms of an account's notes ring, without timers or widgets: the owner asks for the
// next due instant, sets a timer for it and asks what is due when it fires.
//
// An alarm instant at or before a note's "acknowledged up to" was dismissed. A snooze silences
// the note's alarms up to its "snoozed until" and rings once then. What came due while nobody
// was asking (the program closed, the machine asleep, the clock put forward) rings once, one
// reminder a note, from up to kCatchUpDays back, and not for occurrences that ended more than
// kEndedGraceHours before.
class CReminderScheduler
{
public:
    static constexpr int kCatchUpDays = 7;
    static constexpr int kEndedGraceHours = 24;

    // The source stays the caller's; null takes every note as its rule has it (CRuleOccurrences).
    explicit CReminderScheduler(const CReminderClock &clock, const COccurrenceSource *source = nullptr);

    // Where a note without a time starts (09:00 unless set).
    QTime reminderTime() const { return m_reminderTime; }
    void setReminderTime(const QTime &time);

    void setNotes(const QList<CAlarmedNote> &notes);
    // Adds or replaces the note (a note without alarms or snooze is dropped).
    void setNote(const CAlarmedNote &note);
    void removeNote(int localId);
    int noteCount() const { return int(m_notes.size()); }
    const CAlarmedNote *note(int localId) const;

    // The first occurrence of a note as reminders see it.
    CAlarmOccurrence firstOccurrence(const CAlarmedNote &note) const;

    // The first instant after `after` at which something rings; invalid when nothing will.
    QDateTime nextDue(const QDateTime &after) const;
    // What rings within (from, to], one reminder a note (its latest), ordered by instant.
    QList<CReminder> dueBetween(const QDateTime &from, const QDateTime &to) const;
    // Every alarm instant within [from, to] with its state at the clock's now, ordered by instant.
    QList<CReminder> instants(const QDateTime &from, const QDateTime &to) const;
    // What a reminders list shows now: rung and not dismissed, or snoozed.
    QList<CReminder> pending() const;

    // The instant up to which everything was notified; invalid before the first check.
    QDateTime lastNotified() const { return m_lastNotified; }
    void setLastNotified(const QDateTime &at) { m_lastNotified = at; }
    // What rang since the last check, by the clock's now, and the check is remembered. The first
    // check ever rings nothing; after the clock went back, alarms not dismissed ring again when
    // their time comes again.
    QList<CReminder> takeDue();
    // When takeDue() next has something: the timer's instant.
    QDateTime nextWake() const;

    // The answers to a note's reminders at `now`.
    static CNoteAlarms dismissed(const CNoteAlarms &alarms, const QDateTime &now);
    static CNoteAlarms snoozed(const CNoteAlarms &alarms, const QDateTime &now, int minutes);

private:
    // A note with its instants in milliseconds since the epoch, worked out once: the next due
    // alarm over thousands of notes is then plain arithmetic.
    struct Entry
    {
        CAlarmedNote note;
        CAlarmOccurrence first;
        qint64 startMs = 0;
        qint64 acknowledgedMs = 0; // kNever when none
        qint64 snoozedMs = 0; // kNever when no snooze is on
        bool recurs = false;
    };
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();

    Entry entryOf(const CAlarmedNote &note) const;
    // Instants at or before this are silent: dismissed or covered by the snooze.
    static qint64 silentUpTo(const Entry &entry);
    // A note's alarm instants within (after, upTo], ascending, each with its occurrence.
    QList<CReminder> noteInstants(const Entry &entry, const QDateTime &after, const QDateTime &upTo) const;
    qint64 noteNextDue(const Entry &entry, qint64 after) const;
    // What of the note rings within (from, to] (the latest such, or nothing).
    bool noteDue(const Entry &entry, const QDateTime &from, const QDateTime &to, CReminder *out) const;
    // The note's reminder as a list shows it at `now`.
    bool notePending(const Entry &entry, const QDateTime &now, CReminder *out) const;
    CReminder reminderOf(const Entry &entry, const CAlarmOccurrence &occurrence, const QDateTime &at) const;

    const CReminderClock &m_clock;
    CRuleOccurrences m_rules;
    const COccurrenceSource *m_source;
    QTime m_reminderTime{9, 0};
    std::vector<Entry> m_notes;
    QHash<int, size_t> m_positions;
    QDateTime m_lastNotified;
};
