/*
 * Checks what CReminderScheduler answers, under a clock that stands still until a test moves it.
 * The tests build CAlarmedNote values, mostly with note(), hand them over through setNotes(), and
 * compare either one instant or a whole list turned into text by described(). Repeating notes come
 * from CDailySource where a test passes one in; a scheduler built from the clock alone works
 * without it. takeDue() depends on the calls before it as well as on the clock, so the steps in
 * clockJumps() build on each other and must keep their order.
 */
#include "CReminderClock.h"
#include "CReminderScheduler.h"
#include "ItemCodes.h"

#include <QSet>
#include <QTest>

namespace {

// Time changes only when a test assigns m_now. The nextDue() and dueBetween() tests leave it
// invalid, because they pass their instants in as arguments.
class CFixedClock : public CReminderClock
{
public:
    QDateTime now() const override { return m_now; }
    // Tests write this after the scheduler is built and expect the next call to see it, so the
    // clock object has to outlive the scheduler.
    QDateTime m_now;
};

// Notes whose id is in the set occur every day at their first start's time.
class CDailySource : public COccurrenceSource
{
public:
    explicit CDailySource(QSet<int> ids)
        : m_ids(std::move(ids))
    {
    }
    // Only the id counts here; a rule text in the note is not looked at.
    bool recurs(const CAlarmedNote &note) const override { return m_ids.contains(note.localId); }
    // Walks day by day from the first start and keeps the starts from `from` to `to`, both
    // included. With a first start on 1 March 08:00, asking for 5 March 07:00 to 6 March 08:00
    // gives the 5th and the 6th. An occurrence that began before `from` is left out even if it is
    // still running then.
    QList<CAlarmOccurrence> occurrences(const CAlarmedNote &, const CAlarmOccurrence &first, const QDateTime &from,
                                        const QDateTime &to) const override
    {
        QList<CAlarmOccurrence> out;
        // Taken once from the first occurrence, so that every later day lasts equally long.
        const qint64 length = first.start.secsTo(first.end);
        for (CAlarmOccurrence at = first; at.start <= to; at.start = at.start.addDays(1)) {
            // The loop step moves only the start, so the end must be set again on each pass or it
            // would stay at the first day's.
            at.end = at.start.addSecs(length);
            if (at.start >= from)
                out.append(at);
        }
        return out;
    }
    CAlarmOccurrence nextAfter(const CAlarmedNote &note, const CAlarmOccurrence &first,
                               const QDateTime &after) const override
    {
        // The window opens one second past `after`, which shuts out a start at `after` itself, and
        // closes a day later. For 5 March 08:00 it runs from 08:00:01 on the 5th to 08:00:01 on
        // the 6th, and so finds the start at 08:00 on the 6th.
        const QList<CAlarmOccurrence> next = occurrences(note, first, after.addSecs(1), after.addDays(1).addSecs(1));
        for (const CAlarmOccurrence &occurrence : next) {
            if (occurrence.start > after)
                return occurrence;
        }
        return {};
    }

private:
    QSet<int> m_ids;
};

// The text must fit the pattern exactly, without seconds; anything else gives an invalid
// QDateTime, which the tables use to mean "nothing due". The result is in local time.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

// "id type date-time leads [ack] [snooze]": "1 S 2027-03-10 10:00 15,0 ack=... snz=...".
CAlarmedNote note(int id, int type, const char *setAt, const char *leads, const char *ack = nullptr,
                  const char *snooze = nullptr)
{
    CAlarmedNote n;
    n.localId = id;
    n.type = type;
    n.title = QStringLiteral("note %1").arg(id);
    // Rows with TypeNote give midnight here, as such a note has a day but no time; endAt is left
    // alone, and a row that needs an end sets it itself.
    n.setAt = at(setAt);
    // The parse stands outside the assertion because Q_ASSERT does not evaluate its condition in
    // release builds, and the note would then have no leads.
    const bool read = n.alarms.setOffsetsText(QString::fromLatin1(leads));
    Q_ASSERT(read);
    // Without an argument the field keeps its default, which stands for a note nobody has
    // answered.
    if (ack)
        n.alarms.acknowledgedUpTo = at(ack);
    if (snooze)
        n.alarms.snoozedUntil = at(snooze);
    return n;
}

using Notes = QList<CAlarmedNote>;

// "id@yyyy-MM-dd hh:mm[ state]" for each reminder, to compare whole results at once.
QStringList described(const QList<CReminder> &reminders, bool withState)
{
    // The list keeps the order it was given, so a comparison also checks how the scheduler sorts.
    QStringList out;
    for (const CReminder &r : reminders) {
        QString text = QStringLiteral("%1@%2").arg(r.localId).arg(r.at.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        if (withState)
            text += QLatin1Char(' ') + QLatin1String(CReminder::stateName(r.state));
        out.append(text);
    }
    return out;
}

constexpr int S = TypeSchedule;
constexpr int N = TypeNote;

} // namespace

// Qt Test runs the private slots in turn and calls a slot ending in _data first, to fill the table
// for the slot of the same name. The two names must stay paired.
class TestReminderScheduler : public QObject
{
    Q_OBJECT
private slots:
    void nextDue_data();
    void nextDue();
    void dueBetween_data();
    void dueBetween();
    void instants_data();
    void instants();
    void pending();
    void clockJumps();
    void answers();
    void editsAndReminderTime();
    void seriesByTheirRules();
};

// Each row streams its values in the order of the columns: notes, ids that repeat daily, the
// instant to look past, and the expected answer. An invalid QDateTime means that no alarm is left.
void TestReminderScheduler::nextDue_data()
{
    QTest::addColumn<Notes>("notes");
    QTest::addColumn<QSet<int>>("daily");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("expected");

    const QSet<int> none;
    QTest::newRow("lead before start") << Notes{note(1, S, "2027-03-10 10:00", "15")} << none << at("2027-03-10 09:00")
                                       << at("2027-03-10 09:45");
    // The alarm falls exactly on `after` and is not returned, so a caller that asks again with the
    // instant it has just handled moves on.
    QTest::newRow("only after, not at") << Notes{note(1, S, "2027-03-10 10:00", "15")} << none << at("2027-03-10 09:45")
                                        << QDateTime();
    // The alarms fall at 10:00 on the 9th, and at 09:00 and 10:00 on the 10th. The first is
    // already past at noon on the 9th, so the 60 minute lead comes next.
    QTest::newRow("several leads, nearest first") << Notes{note(1, S, "2027-03-10 10:00", "0,60,1440")} << none
                                                  << at("2027-03-09 12:00") << at("2027-03-10 09:00");
    QTest::newRow("at start") << Notes{note(1, S, "2027-03-10 10:00", "0,60")} << none << at("2027-03-10 09:00")
                              << at("2027-03-10 10:00");
    // 40320 minutes are 28 days, which takes 31 March back to 3 March at the same time of day.
    QTest::newRow("four weeks lead") << Notes{note(1, S, "2027-03-31 10:00", "40320")} << none << at("2027-03-01 00:00")
                                     << at("2027-03-03 10:00");
    // A note without a time rings at the reminder time, 09:00 unless it is set otherwise, and not
    // at the midnight it is stored with.
    QTest::newRow("note without time at 09:00")
        << Notes{note(1, N, "2027-03-10 00:00", "0")} << none << at("2027-03-09 00:00") << at("2027-03-10 09:00");
    // The lead counts back from the reminder time: 1440 minutes before 09:00 on the 10th is 09:00
    // on the 9th.
    QTest::newRow("note without time, lead a day")
        << Notes{note(1, N, "2027-03-10 00:00", "1440")} << none << at("2027-03-01 00:00") << at("2027-03-09 09:00");
    // The alarms are 09:45, 09:25 and, for the third note, 08:00 on the 10th. That last one equals
    // `after` and drops out, which leaves 09:25 as the earliest.
    QTest::newRow("earliest over notes") << Notes{note(1, S, "2027-03-10 10:00", "15"),
                                                  note(2, S, "2027-03-10 09:30", "5"),
                                                  note(3, S, "2027-03-11 08:00", "1440")}
                                         << none << at("2027-03-10 08:00") << at("2027-03-10 09:25");
    // The acknowledgement at 09:50 covers the alarm at 09:45 but not the one at 09:55.
    QTest::newRow("acknowledged alarms are silent") << Notes{note(1, S, "2027-03-10 10:00", "5,15", "2027-03-10 09:50")}
                                                    << none << at("2027-03-10 08:00") << at("2027-03-10 09:55");
    QTest::newRow("all acknowledged") << Notes{note(1, S, "2027-03-10 10:00", "5,15", "2027-03-10 10:00")} << none
                                      << at("2027-03-10 08:00") << QDateTime();
    // The alarm at 09:55 lies before the end of the snooze and is swallowed by it, so 09:57 is the
    // next instant after 09:46.
    QTest::newRow("snooze rings, covering alarms before it")
        << Notes{note(1, S, "2027-03-10 10:00", "0,5,15", nullptr, "2027-03-10 09:57")} << none
        << at("2027-03-10 09:46") << at("2027-03-10 09:57");
    QTest::newRow("after the snooze the next alarm")
        << Notes{note(1, S, "2027-03-10 10:00", "0,5,15", nullptr, "2027-03-10 09:57")} << none
        << at("2027-03-10 09:57") << at("2027-03-10 10:00");
    // The acknowledgement at 09:58 is later than the snooze end at 09:55 and cancels it, so
    // nothing remains.
    QTest::newRow("snooze answered later is over")
        << Notes{note(1, S, "2027-03-10 10:00", "15", "2027-03-10 09:58", "2027-03-10 09:55")} << none
        << at("2027-03-10 09:50") << QDateTime();
    // A snooze makes an instant of its own, even when the note has no leads.
    QTest::newRow("snooze without alarms left")
        << Notes{note(1, S, "2027-03-10 10:00", "", nullptr, "2027-03-10 09:55")} << none << at("2027-03-10 09:50")
        << at("2027-03-10 09:55");
    // The daily alarm is at 07:50. Asking from exactly that time on the 5th has to skip to the
    // 6th.
    QTest::newRow("every occurrence rings") << Notes{note(1, S, "2027-03-01 08:00", "10")} << QSet<int>{1}
                                            << at("2027-03-05 07:50") << at("2027-03-06 07:50");
    // An acknowledgement is one instant for the whole series: 09:00 on the 5th silences that day's
    // 07:50 and leaves the 6th alone.
    QTest::newRow("recurring, acknowledged today") << Notes{note(1, S, "2027-03-01 08:00", "10", "2027-03-05 09:00")}
                                                   << QSet<int>{1} << at("2027-03-05 07:00") << at("2027-03-06 07:50");
}

void TestReminderScheduler::nextDue()
{
    QFETCH(Notes, notes);
    QFETCH(QSet<int>, daily);
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, expected);
    CFixedClock clock;
    // The scheduler gets only the address, so the source is declared ahead of it and is destroyed
    // after it.
    const CDailySource source(daily);
    CReminderScheduler scheduler(clock, &source);
    scheduler.setNotes(notes);
    QCOMPARE(scheduler.nextDue(after), expected);
}

// These rows fix the window as open at `from` and closed at `to`. Windows laid end to end then
// neither miss an alarm on the border nor ring it twice.
void TestReminderScheduler::dueBetween_data()
{
    QTest::addColumn<Notes>("notes");
    QTest::addColumn<QSet<int>>("daily");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("expected");

    const QSet<int> none;
    QTest::newRow("the alarm's own minute")
        << Notes{note(1, S, "2027-03-10 10:00", "15")} << none << at("2027-03-10 09:44") << at("2027-03-10 09:45")
        << QStringList{"1@2027-03-10 09:45"};
    QTest::newRow("from is exclusive") << Notes{note(1, S, "2027-03-10 10:00", "15")} << none << at("2027-03-10 09:45")
                                       << at("2027-03-10 09:50") << QStringList{};
    // Note 1 has 09:00 and 09:45 inside the window and gives only the later one. The result is
    // sorted by time and not by id, so note 2 with 09:00 comes first.
    QTest::newRow("one reminder a note, its latest")
        << Notes{note(1, S, "2027-03-10 10:00", "0,15,60"), note(2, S, "2027-03-10 09:00", "0")} << none
        << at("2027-03-10 08:00") << at("2027-03-10 09:50") << QStringList{"2@2027-03-10 09:00", "1@2027-03-10 09:45"};
    // The alarms at 07:50 on the 6th, 7th and 8th all fall in the window, and only the last is
    // reported.
    QTest::newRow("missed days of a series, grouped once")
        << Notes{note(1, S, "2027-03-01 08:00", "10")} << QSet<int>{1} << at("2027-03-05 12:00")
        << at("2027-03-08 07:55") << QStringList{"1@2027-03-08 07:50"};
    // The note has no end, so its start at 10:00 on the 5th counts as one. At 10:01 on the 6th
    // that is a day and a minute ago, and the reminder is dropped; the next row stops two minutes
    // earlier and keeps it.
    QTest::newRow("ended more than a day ago") << Notes{note(1, S, "2027-03-05 10:00", "15")} << none
                                               << at("2027-03-01 00:00") << at("2027-03-06 10:01") << QStringList{};
    QTest::newRow("ended less than a day ago")
        << Notes{note(1, S, "2027-03-05 10:00", "15")} << none << at("2027-03-01 00:00") << at("2027-03-06 09:59")
        << QStringList{"1@2027-03-05 09:45"};
    CAlarmedNote longMeeting = note(1, S, "2027-03-05 10:00", "15");
    // The window closes 47 hours after the start but only 21 hours after this end, so the reminder
    // is kept only if the age is measured from the end.
    longMeeting.endAt = at("2027-03-06 12:00");
    QTest::newRow("a schedule ends at its end time") << Notes{longMeeting} << none << at("2027-03-01 00:00")
                                                     << at("2027-03-07 09:00") << QStringList{"1@2027-03-05 09:45"};
    // The closing time is 38 hours after the alarm, but 23 hours after the note's day is over,
    // which is still within the one day allowed.
    QTest::newRow("a day note ends with its day")
        << Notes{note(1, N, "2027-03-05 00:00", "0")} << none << at("2027-03-01 00:00") << at("2027-03-06 23:00")
        << QStringList{"1@2027-03-05 09:00"};
    // 20160 minutes are 14 days, which puts the alarm on 6 March, more than 13 days before the
    // window closes. It is dropped although the event itself is still ahead.
    QTest::newRow("no more than seven days back") << Notes{note(1, S, "2027-03-20 10:00", "20160")} << none
                                                  << at("2027-02-01 00:00") << at("2027-03-20 00:00") << QStringList{};
    // 10080 minutes are 7 days, so the alarm is at 10:00 on the 13th, six days before the window
    // closes and inside the limit.
    QTest::newRow("seven days back still rings")
        << Notes{note(1, S, "2027-03-20 10:00", "10080")} << none << at("2027-02-01 00:00") << at("2027-03-19 10:00")
        << QStringList{"1@2027-03-13 10:00"};
    QTest::newRow("acknowledged stays silent")
        << Notes{note(1, S, "2027-03-10 10:00", "15", "2027-03-10 09:46")} << none << at("2027-03-10 09:00")
        << at("2027-03-10 10:30") << QStringList{};
    QTest::newRow("snooze rings at its end")
        << Notes{note(1, S, "2027-03-10 10:00", "15", nullptr, "2027-03-10 09:55")} << none << at("2027-03-10 09:50")
        << at("2027-03-10 09:55") << QStringList{"1@2027-03-10 09:55"};
    // The snooze end at 09:55 and the alarm at 10:00 are both in the window, and the rule of one
    // reminder a note keeps the later one.
    QTest::newRow("a later alarm after the snooze")
        << Notes{note(1, S, "2027-03-10 10:00", "0,15", nullptr, "2027-03-10 09:55")} << none << at("2027-03-10 09:50")
        << at("2027-03-10 10:00") << QStringList{"1@2027-03-10 10:00"};
}

void TestReminderScheduler::dueBetween()
{
    QFETCH(Notes, notes);
    QFETCH(QSet<int>, daily);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, expected);
    CFixedClock clock;
    const CDailySource source(daily);
    CReminderScheduler scheduler(clock, &source);
    scheduler.setNotes(notes);
    QCOMPARE(described(scheduler.dueBetween(from, to), false), expected);
}

// The state in the expected text depends on `now`, so each row brings its own clock time.
void TestReminderScheduler::instants_data()
{
    QTest::addColumn<Notes>("notes");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("expected");

    // "due" means unanswered, whether the instant has passed or not: 10:00 is still ten minutes
    // ahead here.
    QTest::newRow("future and past alarms are due")
        << Notes{note(1, S, "2027-03-10 10:00", "0,15")} << at("2027-03-10 09:50")
        << QStringList{"1@2027-03-10 09:45 due", "1@2027-03-10 10:00 due"};
    QTest::newRow("acknowledged are dismissed")
        << Notes{note(1, S, "2027-03-10 10:00", "0,15", "2027-03-10 09:47")} << at("2027-03-10 09:50")
        << QStringList{"1@2027-03-10 09:45 dismissed", "1@2027-03-10 10:00 due"};
    // A running snooze adds its own end as an instant and also marks the earlier alarm as snoozed;
    // the alarm after it stays due.
    QTest::newRow("a snooze on") << Notes{note(1, S, "2027-03-10 10:00", "0,15", nullptr, "2027-03-10 09:55")}
                                 << at("2027-03-10 09:50")
                                 << QStringList{"1@2027-03-10 09:45 snoozed", "1@2027-03-10 09:55 snoozed",
                                                "1@2027-03-10 10:00 due"};
    // Three minutes past its end the snooze no longer holds, and both instants read as due again.
    QTest::newRow("a snooze that rang") << Notes{note(1, S, "2027-03-10 10:00", "15", nullptr, "2027-03-10 09:55")}
                                        << at("2027-03-10 09:58")
                                        << QStringList{"1@2027-03-10 09:45 due", "1@2027-03-10 09:55 due"};
    QTest::newRow("ordered over notes") << Notes{note(2, S, "2027-03-10 11:00", "60"),
                                                 note(1, N, "2027-03-10 00:00", "0")}
                                        << at("2027-03-01 00:00")
                                        << QStringList{"1@2027-03-10 09:00 due", "2@2027-03-10 10:00 due"};
}

void TestReminderScheduler::instants()
{
    QFETCH(Notes, notes);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, expected);
    CFixedClock clock;
    clock.m_now = now;
    CReminderScheduler scheduler(clock);
    scheduler.setNotes(notes);
    // The window is fixed to 10 March, so an alarm in a new row has to fall on that day to show
    // up.
    QCOMPARE(described(scheduler.instants(at("2027-03-10 00:00"), at("2027-03-10 23:59")), true), expected);
}

void TestReminderScheduler::pending()
{
    CFixedClock clock;
    clock.m_now = at("2027-03-10 09:50");
    CReminderScheduler scheduler(clock);
    // The alarms are 09:45, 09:30 snoozed until 10:00, 11:45, and 09:45 acknowledged at 09:46.
    // Note 2 is therefore listed with the end of its snooze and not with its alarm.
    scheduler.setNotes(
        {note(1, S, "2027-03-10 10:00", "15"), note(2, S, "2027-03-10 10:30", "60", nullptr, "2027-03-10 10:00"),
         note(3, S, "2027-03-10 12:00", "15"), note(4, S, "2027-03-10 09:55", "10", "2027-03-10 09:46")});
    // Rung and unanswered, snoozed; not the future one, not the dismissed one.
    QCOMPARE(described(scheduler.pending(), true),
             (QStringList{"1@2027-03-10 09:45 due", "2@2027-03-10 10:00 snoozed"}));
}

void TestReminderScheduler::clockJumps()
{
    CFixedClock clock;
    CReminderScheduler scheduler(clock);
    // The alarms are at 09:45 and 14:00.
    scheduler.setNotes({note(1, S, "2027-03-10 10:00", "15"), note(2, S, "2027-03-10 14:00", "0")});

    clock.m_now = at("2027-03-10 09:00");
    QVERIFY(scheduler.takeDue().isEmpty()); // the first check ever rings nothing
    QCOMPARE(scheduler.nextWake(), at("2027-03-10 09:45"));

    // Forward past both alarms (a suspend, or the clock put forward): each rings once.
    clock.m_now = at("2027-03-10 15:00");
    QCOMPARE(described(scheduler.takeDue(), false), (QStringList{"1@2027-03-10 09:45", "2@2027-03-10 14:00"}));
    // The clock has not moved since the call before, which already handed out everything up to
    // now.
    QVERIFY(scheduler.takeDue().isEmpty());
    // An invalid instant means there is nothing to wake for.
    QCOMPARE(scheduler.nextWake(), QDateTime());

    // Back before them: nothing rings at the jump, the undismissed ones ring again in their time.
    clock.m_now = at("2027-03-10 09:30");
    QVERIFY(scheduler.takeDue().isEmpty());
    // This alarm has rung before, but ringing does not acknowledge it, so it lies ahead again once
    // the clock is back.
    QCOMPARE(scheduler.nextWake(), at("2027-03-10 09:45"));
    // Replaces the note with the same id. The acknowledgement at 15:00 is later than the clock's
    // 09:30 and still silences 09:45, which leaves only note 2.
    scheduler.setNote(note(1, S, "2027-03-10 10:00", "15", "2027-03-10 15:00"));
    QCOMPARE(scheduler.nextWake(), at("2027-03-10 14:00"));
    clock.m_now = at("2027-03-10 14:00");
    QCOMPARE(described(scheduler.takeDue(), false), QStringList{"2@2027-03-10 14:00"});

    // Closed for a while: the remembered instant brings what came due meanwhile.
    CReminderScheduler restarted(clock);
    restarted.setNotes({note(3, S, "2027-03-12 10:00", "30")});
    // Must come before the first takeDue(), which would otherwise ring nothing, like the first
    // check above.
    restarted.setLastNotified(at("2027-03-10 14:00"));
    clock.m_now = at("2027-03-12 11:00");
    QCOMPARE(described(restarted.takeDue(), false), QStringList{"3@2027-03-12 09:30"});
    // takeDue() moves the remembered instant to the clock's time, not to the time of the last
    // alarm.
    QCOMPARE(restarted.lastNotified(), clock.m_now);
}

// Both helpers are static and return a changed copy, so an answer can be worked out without a
// scheduler.
void TestReminderScheduler::answers()
{
    CNoteAlarms alarms;
    alarms.minutesBefore = {0, 15};
    const QDateTime now = at("2027-03-10 09:46");
    // The ten minutes count from now, 09:46, and not from the alarm at 09:45.
    const CNoteAlarms snoozed = CReminderScheduler::snoozed(alarms, now, 10);
    QCOMPARE(snoozed.snoozedUntil, at("2027-03-10 09:56"));
    // Snoozing only puts the reminder off; it must not count as an answer.
    QVERIFY(!snoozed.acknowledgedUpTo.isValid());
    // Dismissing at 09:50 ends the snooze as well, though that would have run until 09:56.
    const CNoteAlarms dismissed = CReminderScheduler::dismissed(snoozed, at("2027-03-10 09:50"));
    QCOMPARE(dismissed.acknowledgedUpTo, at("2027-03-10 09:50"));
    QVERIFY(!dismissed.snoozedUntil.isValid());
    QCOMPARE(dismissed.minutesBefore, alarms.minutesBefore);
    // An acknowledgement never goes back.
    QCOMPARE(CReminderScheduler::dismissed(dismissed, at("2027-03-10 09:00")).acknowledgedUpTo, at("2027-03-10 09:50"));
}

void TestReminderScheduler::editsAndReminderTime()
{
    CFixedClock clock;
    CReminderScheduler scheduler(clock);
    scheduler.setNotes({note(1, N, "2027-03-10 00:00", "0"), note(2, S, "2027-03-10 08:00", "0"),
                        note(3, S, "2027-03-10 07:00", "0")});
    // Takes effect on notes already set: note 1 moves from 09:00 to 07:30, while the schedules
    // keep their own times. Note 3 rings exactly at 07:00 and is shut out as equal to `after`.
    scheduler.setReminderTime(QTime(7, 30));
    QCOMPARE(scheduler.nextDue(at("2027-03-10 07:00")), at("2027-03-10 07:30"));
    scheduler.removeNote(1);
    QCOMPARE(scheduler.noteCount(), 2);
    QCOMPARE(scheduler.nextDue(at("2027-03-10 07:00")), at("2027-03-10 08:00"));
    scheduler.setNote(note(2, S, "2027-03-10 08:00", "")); // its alarms taken off
    // A note set again with neither leads nor a snooze is dropped, not kept as a silent entry.
    QCOMPARE(scheduler.noteCount(), 1);
    QCOMPARE(scheduler.nextDue(at("2027-03-10 07:00")), QDateTime());
    QVERIFY(scheduler.note(3));
    QVERIFY(!scheduler.note(2));
}

// The scheduler's own source: each note's rule, its exceptions left out.
void TestReminderScheduler::seriesByTheirRules()
{
    CFixedClock clock;
    CReminderScheduler scheduler(clock);
    CAlarmedNote daily = note(1, S, "2027-03-01 08:00", "10");
    daily.rule = QStringLiteral("FREQ=DAILY");
    // An exception of a schedule names the start of the occurrence, 08:00, and not the alarm at
    // 07:50.
    daily.exceptions = {at("2027-03-03 08:00")};
    CAlarmedNote weeklyDay = note(2, N, "2027-03-01 00:00", "0");
    // The rule gives 1 and 8 March, and the exception below takes the second away.
    weeklyDay.rule = QStringLiteral("FREQ=WEEKLY;COUNT=2");
    weeklyDay.exceptions = {at("2027-03-08 00:00")}; // a day note's exception names its day
    scheduler.setNotes({daily, weeklyDay});
    // The alarm on the 2nd was a minute ago and the 3rd is an exception, so the 4th is next.
    QCOMPARE(scheduler.nextDue(at("2027-03-02 07:51")), at("2027-03-04 07:50"));
    // Note 2 rings at the reminder time on its first day, ahead of the daily note's next alarm on
    // the 2nd.
    QCOMPARE(scheduler.nextDue(at("2027-03-01 08:00")), at("2027-03-01 09:00"));
    // The daily note has alarms from the 6th to the 9th and shows the last. Note 2 would have rung
    // at 09:00 on the 8th, so its absence shows that the exception works.
    QCOMPARE(described(scheduler.dueBetween(at("2027-03-05 12:00"), at("2027-03-09 12:00")), false),
             QStringList{"1@2027-03-09 07:50"});
    // The weekly one has no second occurrence left: only the daily one is ahead.
    QCOMPARE(scheduler.nextDue(at("2027-03-09 12:00")), at("2027-03-10 07:50"));
}

// Runs with a core application only, so no display is needed. The moc include below belongs to the
// Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestReminderScheduler)
#include "tst_reminderscheduler.moc"
