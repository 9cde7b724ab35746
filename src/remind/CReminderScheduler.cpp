/*
 * Turns notes into the instants at which they ring. setNotes and setNote cache each note's start,
 * acknowledgement and snooze as milliseconds; noteInstants expands them into alarm instants within
 * a window, and noteDue picks the one reminder a note yields there. dueBetween, pending and
 * instants collect these over the notes and sort them, while nextDue only keeps a minimum. takeDue
 * moves m_lastNotified to the clock's now and nextWake searches from that mark. dismissed and
 * snoozed only return changed alarms, which take effect once handed back through setNote.
 */
#include "CReminderScheduler.h"

#include "CReminderClock.h"
#include "ItemCodes.h"

#include <algorithm>

namespace {

constexpr qint64 kMinuteMs = 60LL * 1000;
constexpr qint64 kDayMs = 24LL * 60 * kMinuteMs;

qint64 msOf(const QDateTime &at)
{
    return at.toMSecsSinceEpoch();
}

QDateTime atMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The id breaks ties, so reminders of different notes at one instant keep a fixed order whatever
// their positions in m_notes.
bool earlier(const CReminder &a, const CReminder &b)
{
    if (a.at != b.at)
        return a.at < b.at;
    return a.localId < b.localId;
}

} // namespace

CReminderScheduler::CReminderScheduler(const CReminderClock &clock, const COccurrenceSource *source)
    : m_clock(clock)
    , m_source(source ? source : &m_rules)
{
}

void CReminderScheduler::setReminderTime(const QTime &time)
{
    if (!time.isValid() || time == m_reminderTime)
        return;
    m_reminderTime = time;
    // Notes without a time start elsewhere now.
    for (Entry &entry : m_notes)
        entry = entryOf(entry.note);
}

CAlarmOccurrence CReminderScheduler::firstOccurrence(const CAlarmedNote &note) const
{
    // A missing end, or one not after the start, gives an occurrence of zero length.
    if (note.type == TypeSchedule)
        return {note.setAt, note.endAt.isValid() && note.endAt > note.setAt ? note.endAt : note.setAt};
    // Such a note lasts until midnight: set for 5 March with reminders at 09:00, it runs from 5
    // March 09:00 to 6 March 00:00. That end is what the grace period in noteDue counts from.
    const QDate day = note.setAt.date();
    return {QDateTime(day, m_reminderTime), QDateTime(day.addDays(1), QTime(0, 0))};
}

CReminderScheduler::Entry CReminderScheduler::entryOf(const CAlarmedNote &note) const
{
    Entry entry;
    entry.note = note;
    entry.first = firstOccurrence(note);
    entry.startMs = msOf(entry.first.start);
    entry.recurs = m_source->recurs(note);
    const CNoteAlarms &alarms = note.alarms;
    entry.acknowledgedMs = alarms.acknowledgedUpTo.isValid() ? msOf(alarms.acknowledgedUpTo) : kNever;
    // A snooze answered later (dismissed here or on another device) is over.
    const qint64 snooze = alarms.snoozedUntil.isValid() ? msOf(alarms.snoozedUntil) : kNever;
    // A snooze until 10:00 with an acknowledgement at 10:05 is dropped here, so the other methods
    // need only compare with kNever to know that a snooze is on.
    entry.snoozedMs = snooze > entry.acknowledgedMs ? snooze : kNever;
    return entry;
}

qint64 CReminderScheduler::silentUpTo(const Entry &entry)
{
    // kNever is the smallest qint64, so a missing value loses the comparison without a special
    // case.
    return std::max(entry.acknowledgedMs, entry.snoozedMs);
}

void CReminderScheduler::setNotes(const QList<CAlarmedNote> &notes)
{
    m_notes.clear();
    m_positions.clear();
    // An upper bound, as setNote skips notes with neither alarms nor snooze. Of two notes with the
    // same id, the later replaces the earlier.
    m_notes.reserve(size_t(notes.size()));
    for (const CAlarmedNote &note : notes)
        setNote(note);
}

void CReminderScheduler::setNote(const CAlarmedNote &note)
{
    // A snooze alone keeps the note, since it still has to ring once.
    if (note.alarms.minutesBefore.isEmpty() && !note.alarms.snoozedUntil.isValid()) {
        removeNote(note.localId);
        return;
    }
    const auto found = m_positions.constFind(note.localId);
    if (found != m_positions.constEnd()) {
        m_notes[*found] = entryOf(note);
        return;
    }
    // The size before the push is the index the new entry gets, so the insertion has to come
    // first.
    m_positions.insert(note.localId, m_notes.size());
    m_notes.push_back(entryOf(note));
}

void CReminderScheduler::removeNote(int localId)
{
    const auto found = m_positions.constFind(localId);
    if (found == m_positions.constEnd())
        return;
    const size_t position = *found;
    m_positions.erase(found);
    // The last entry fills the gap, so removal shifts nothing else: taking position 1 out of four
    // moves entry 3 there and updates its index in m_positions. The order of m_notes therefore
    // means nothing, and the lists are sorted when built.
    if (position + 1 != m_notes.size()) {
        m_notes[position] = std::move(m_notes.back());
        m_positions[m_notes[position].note.localId] = position;
    }
    m_notes.pop_back();
}

const CAlarmedNote *CReminderScheduler::note(int localId) const
{
    const auto found = m_positions.constFind(localId);
    // The pointer leads into m_notes, so it holds only until the notes are next changed.
    return found == m_positions.constEnd() ? nullptr : &m_notes[*found].note;
}

CReminder CReminderScheduler::reminderOf(const Entry &entry, const CAlarmOccurrence &occurrence,
                                         const QDateTime &at) const
{
    CReminder reminder;
    reminder.localId = entry.note.localId;
    reminder.title = entry.note.title;
    reminder.at = at;
    reminder.start = occurrence.start;
    reminder.end = occurrence.end;
    return reminder;
}

QList<CReminder> CReminderScheduler::noteInstants(const Entry &entry, const QDateTime &after,
                                                  const QDateTime &upTo) const
{
    QList<CReminder> out;
    const qint64 afterMs = msOf(after);
    const qint64 upToMs = msOf(upTo);
    for (int minutes : entry.note.alarms.minutesBefore) {
        const qint64 lead = minutes * kMinuteMs;
        // A single occurrence is settled by arithmetic on the cached start, without asking the
        // source.
        if (!entry.recurs) {
            const qint64 at = entry.startMs - lead;
            if (at > afterMs && at <= upToMs)
                out.append(reminderOf(entry, entry.first, atMs(at)));
            continue;
        }
        // The source searches by start, so the window is shifted by the lead. With a lead of 10
        // minutes, alarms within (09:00, 09:30] belong to starts from 09:10 to 09:40.
        const QList<CAlarmOccurrence> occurrences = m_source->occurrences(entry.note, entry.first, atMs(afterMs + lead),
                                                                          atMs(upToMs + lead));
        for (const CAlarmOccurrence &occurrence : occurrences) {
            const qint64 at = msOf(occurrence.start) - lead;
            // The source includes both ends of its range, but `after` is excluded here: the start
            // at 09:10 would ring at 09:00, which belongs to the window before.
            if (at > afterMs && at <= upToMs)
                out.append(reminderOf(entry, occurrence, atMs(at)));
        }
    }
    // Each lead adds its own run of instants, so they interleave until sorted; noteDue relies on
    // the last being the latest.
    std::sort(out.begin(), out.end(), earlier);
    return out;
}

qint64 CReminderScheduler::noteNextDue(const Entry &entry, qint64 after) const
{
    qint64 best = kNever;
    const auto take = [&best](qint64 at) {
        if (best == kNever || at < best)
            best = at;
    };
    // The snooze's own end is tested against `after` alone, because the floor below already covers
    // it and would hide it.
    if (entry.snoozedMs != kNever && entry.snoozedMs > after)
        take(entry.snoozedMs);
    const qint64 floor = std::max(after, silentUpTo(entry));
    for (int minutes : entry.note.alarms.minutesBefore) {
        const qint64 lead = minutes * kMinuteMs;
        if (!entry.recurs) {
            if (entry.startMs - lead > floor)
                take(entry.startMs - lead);
            continue;
        }
        // nextAfter is strict, so the alarm found lies after the floor. With the floor at 09:00
        // and a lead of 10 minutes, a start at 09:10 is passed over.
        const CAlarmOccurrence next = m_source->nextAfter(entry.note, entry.first, atMs(floor + lead));
        if (next.isValid())
            take(msOf(next.start) - lead);
    }
    return best;
}

QDateTime CReminderScheduler::nextDue(const QDateTime &after) const
{
    const qint64 afterMs = msOf(after);
    qint64 best = kNever;
    for (const Entry &entry : m_notes) {
        const qint64 at = noteNextDue(entry, afterMs);
        if (at != kNever && (best == kNever || at < best))
            best = at;
    }
    return best == kNever ? QDateTime() : atMs(best);
}

bool CReminderScheduler::noteDue(const Entry &entry, const QDateTime &from, const QDateTime &to, CReminder *out) const
{
    const qint64 fromMs = msOf(from);
    const qint64 toMs = msOf(to);
    // Measured back from the window's end: for a window ending Wednesday 12:00, an occurrence that
    // ended Tuesday 11:00 is left out, while one that ended Tuesday 12:00 still rings.
    const qint64 endedBefore = toMs - qint64(kEndedGraceHours) * 60 * kMinuteMs;
    bool found = false;
    const auto consider = [&](const CReminder &reminder) {
        if (msOf(reminder.end) < endedBefore)
            return;
        // Assigning the whole reminder also resets its state to Due, so callers can reuse one
        // object for many notes. `out` is read only after it was written, and is left alone when
        // nothing is found.
        if (!found || reminder.at >= out->at)
            *out = reminder;
        found = true;
    };
    // The snooze rings for the latest occurrence it silenced.
    if (entry.snoozedMs != kNever && entry.snoozedMs > fromMs && entry.snoozedMs <= toMs) {
        // The search starts at the acknowledgement, so a dismissed occurrence is not picked, and
        // reaches back at most kCatchUpDays to keep the expansion of recurring notes short.
        const qint64 silencedFrom = std::max(entry.acknowledgedMs, entry.snoozedMs - kCatchUpDays * kDayMs);
        const QList<CReminder> silenced = noteInstants(entry, atMs(silencedFrom), atMs(entry.snoozedMs));
        // With no alarm in that stretch, the snooze still rings, for the first occurrence. The
        // empty instant is replaced on the next line.
        CReminder ring = silenced.isEmpty() ? reminderOf(entry, entry.first, QDateTime()) : silenced.last();
        ring.at = atMs(entry.snoozedMs);
        consider(ring);
    }
    // What was dismissed or snoozed is cut off the front of the window; if that reaches the
    // window's end, no ordinary alarm is left to look for.
    const qint64 after = std::max(fromMs, silentUpTo(entry));
    if (after < toMs) {
        const QList<CReminder> rung = noteInstants(entry, atMs(after), to);
        for (const CReminder &reminder : rung)
            consider(reminder);
    }
    return found;
}

QList<CReminder> CReminderScheduler::dueBetween(const QDateTime &from, const QDateTime &to) const
{
    // However long ago the last check was, the window is cut to kCatchUpDays, which bounds how
    // many occurrences are expanded.
    const QDateTime bounded = std::max(from, to.addDays(-kCatchUpDays));
    QList<CReminder> out;
    CReminder reminder;
    for (const Entry &entry : m_notes) {
        if (noteDue(entry, bounded, to, &reminder))
            out.append(reminder);
    }
    std::sort(out.begin(), out.end(), earlier);
    return out;
}

bool CReminderScheduler::notePending(const Entry &entry, const QDateTime &now, CReminder *out) const
{
    if (entry.snoozedMs != kNever && entry.snoozedMs > msOf(now)) {
        // The window ends at the snooze, up to which ordinary alarms are silent, so only the
        // snooze itself can be found. The grace period thus counts from the snooze's end, not from
        // now.
        if (!noteDue(entry, now, atMs(entry.snoozedMs), out))
            return false;
        out->state = CReminder::State::Snoozed;
        return true;
    }
    // Reaches the alarms that rang, and also a snooze that has run out without an answer.
    return noteDue(entry, now.addDays(-kCatchUpDays), now, out);
}

QList<CReminder> CReminderScheduler::pending() const
{
    const QDateTime now = m_clock.now();
    QList<CReminder> out;
    CReminder reminder;
    for (const Entry &entry : m_notes) {
        if (notePending(entry, now, &reminder))
            out.append(reminder);
    }
    std::sort(out.begin(), out.end(), earlier);
    return out;
}

QList<CReminder> CReminderScheduler::instants(const QDateTime &from, const QDateTime &to) const
{
    const qint64 nowMs = msOf(m_clock.now());
    // noteInstants leaves out its lower bound; one millisecond earlier makes `from` itself count.
    const QDateTime justBefore = from.addMSecs(-1);
    QList<CReminder> out;
    for (const Entry &entry : m_notes) {
        const auto stateOf = [&](qint64 at) {
            // Acknowledgement is tested first, so an alarm dismissed before a later snooze stays
            // Dismissed.
            if (at <= entry.acknowledgedMs)
                return CReminder::State::Dismissed;
            // Once the snooze has run out, the alarms it covered read as Due again.
            if (entry.snoozedMs != kNever && at <= entry.snoozedMs && entry.snoozedMs > nowMs)
                return CReminder::State::Snoozed;
            return CReminder::State::Due;
        };
        QList<CReminder> mine = noteInstants(entry, justBefore, to);
        if (entry.snoozedMs != kNever && entry.snoozedMs >= msOf(from) && entry.snoozedMs <= msOf(to)) {
            CReminder ring;
            // A window of one millisecond holds just the snooze's end, so noteDue supplies the
            // ring with the occurrence it stands for.
            if (noteDue(entry, atMs(entry.snoozedMs - 1), atMs(entry.snoozedMs), &ring))
                mine.append(ring);
        }
        for (CReminder &reminder : mine) {
            reminder.state = stateOf(msOf(reminder.at));
            out.append(reminder);
        }
    }
    std::sort(out.begin(), out.end(), earlier);
    return out;
}

QList<CReminder> CReminderScheduler::takeDue()
{
    const QDateTime now = m_clock.now();
    const QDateTime last = m_lastNotified;
    // The mark moves even when nothing is returned. If it was 10:00 and the clock now says 09:00,
    // it becomes 09:00, and a later check covers the hour again.
    m_lastNotified = now;
    if (!last.isValid() || now <= last)
        return {};
    return dueBetween(last, now);
}

QDateTime CReminderScheduler::nextWake() const
{
    // Counting from the last check rather than from now keeps an alarm that came due in between:
    // its instant is already past, and the caller should wake at once.
    return nextDue(m_lastNotified.isValid() ? m_lastNotified : m_clock.now());
}

CNoteAlarms CReminderScheduler::dismissed(const CNoteAlarms &alarms, const QDateTime &now)
{
    CNoteAlarms answered = alarms;
    // The mark never moves back, so an acknowledgement later than `now` survives. Alarms after it
    // still ring: dismissing the one 60 minutes before leaves the one 10 minutes before.
    if (!answered.acknowledgedUpTo.isValid() || answered.acknowledgedUpTo < now)
        answered.acknowledgedUpTo = now;
    answered.snoozedUntil = QDateTime();
    return answered;
}

CNoteAlarms CReminderScheduler::snoozed(const CNoteAlarms &alarms, const QDateTime &now, int minutes)
{
    CNoteAlarms answered = alarms;
    // Replaces any earlier snooze and leaves the acknowledgement as it was. The cast comes before
    // the multiplication, so large minute counts do not overflow an int.
    answered.snoozedUntil = now.addSecs(qint64(minutes) * 60);
    return answered;
}
