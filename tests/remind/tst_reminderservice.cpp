// The reminder service on a real store with a clock of the test's own: what rings at start,
// after edits and answers, and which timers run.
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CReminderClock.h"
#include "CReminderService.h"
#include "ItemCodes.h"
#include "StoreTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Shared by the services a test creates, so one assignment to m_now moves the time for all of
// them.
class CFixedClock : public CReminderClock
{
public:
    QDateTime now() const override { return m_now; }
    QDateTime m_now;
};

using StoreTest::at;

QStringList titles(const QList<CReminder> &reminders)
{
    QStringList out;
    for (const CReminder &r : reminders)
        out << r.title;
    return out;
}

} // namespace

// Every test gets a fresh store with one logged-in user. A test adds notes, builds the service on
// the store and the clock, and reads the result from the signal, the armed instant or the database
// file.
class TestReminderService : public QObject
{
    Q_OBJECT
    std::unique_ptr<StoreTest::Sandbox> m_sandbox;
    // Declared after the sandbox so that it is destroyed first, as its file lies under a sandbox
    // path.
    std::unique_ptr<CDatabaseManager> m_store;
    CFixedClock m_clock;

    // Returns null when insertNote() reports an error text, so callers check the pointer before
    // they use it. The leads are set before the insert, so they are stored together with the note.
    CNoteItem *addSchedule(const QString &title, const QString &setAt, QList<int> leads, int type = TypeSchedule)
    {
        CNoteItem *note = StoreTest::newNote(title, setAt, "<p>x</p>", StateNew, 0, type);
        CNoteAlarms alarms;
        alarms.minutesBefore = leads;
        note->setAlarms(alarms);
        if (!m_store->insertNote(note).isEmpty())
            return nullptr;
        return note;
    }
    // Replaces the store with a new one on the same file, so what a test reads afterwards comes
    // from the file and not from memory. The login has to be repeated for the new object.
    void reopen()
    {
        m_store = std::make_unique<CDatabaseManager>();
        QVERIFY(m_store->openDatabase(m_sandbox->path(QStringLiteral("r.mirelo"))));
        QVERIFY(m_store->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    }

private slots:
    // Qt Test runs this before each test. The user must be saved before the login can succeed, and
    // the clock goes back to 09:00 because a test may have moved it.
    void init()
    {
        m_sandbox = std::make_unique<StoreTest::Sandbox>();
        m_store = std::make_unique<CDatabaseManager>();
        QVERIFY(m_store->openDatabase(m_sandbox->path(QStringLiteral("r.mirelo"))));
        QCOMPARE(m_store->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1), QString());
        QVERIFY(m_store->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        m_clock.m_now = at(QStringLiteral("2027-03-10 09:00:00"));
    }
    void cleanup()
    {
        // The store goes before the sandbox that holds its file.
        m_store.reset();
        m_sandbox.reset();
    }

    void storeKeepsAlarms()
    {
        CNoteItem *note = addSchedule(QStringLiteral("dentist"), QStringLiteral("2027-03-10 10:00:00"), {15, 1440});
        QVERIFY(note);
        // The id is kept because the note is looked up by it again after the store has been
        // replaced.
        const int id = note->localId();
        QVERIFY(addSchedule(QStringLiteral("no alarms"), QStringLiteral("2027-03-10 11:00:00"), {}));
        CNoteAlarms answered = note->alarms();
        answered.acknowledgedUpTo = at(QStringLiteral("2027-03-10 09:46:00"));
        answered.snoozedUntil = at(QStringLiteral("2027-03-10 09:50:00"));
        note->setAlarms(answered);
        QCOMPARE(m_store->saveNote(note), QString());
        reopen();
        m_store->loadAllNotes();
        // Compares the whole value: both leads, the acknowledgement and the snooze.
        QCOMPARE(m_store->findNoteByLocalId(id)->alarms(), answered);
        const QList<CAlarmedNote> alarmed = m_store->alarmedNotes();
        // Two notes were stored; the one without leads must not be listed.
        QCOMPARE(alarmed.size(), 1);
        QCOMPARE(alarmed.first().localId, id);
        QCOMPARE(alarmed.first().alarms, answered);
        QCOMPARE(alarmed.first().title, QStringLiteral("dentist"));

        // Hidden notes ring no more; a deleted row takes its alarms with it.
        CNoteItem *listed = m_store->findNoteByLocalId(id);
        // This changes only the object; saveNoteState() below writes it to the store.
        listed->setState(StateDeleted);
        QCOMPARE(m_store->saveNoteState(listed), QString());
        QVERIFY(m_store->alarmedNotes().isEmpty());
        QVERIFY(m_store->removeNote(id));
        // Reads the table past the store, because alarmedNotes() was already empty before the row
        // was removed and could not show leftovers.
        StoreTest::RawDb raw(m_sandbox->path(QStringLiteral("r.mirelo")));
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM note_alarms")).toInt(), 0);
    }

    void missedAtStartRingOnceAsAGroup()
    {
        // The three alarms are 09:45 and 11:00 today and 12:00 tomorrow.
        QVERIFY(addSchedule(QStringLiteral("early"), QStringLiteral("2027-03-10 10:00:00"), {15}));
        QVERIFY(addSchedule(QStringLiteral("later"), QStringLiteral("2027-03-10 12:00:00"), {60}));
        QVERIFY(addSchedule(QStringLiteral("tomorrow"), QStringLiteral("2027-03-11 12:00:00"), {0}));
        // Has to be set before start(), which looks for missed alarms between this instant and the
        // clock's 11:30.
        QVERIFY(m_store->setLastNotified(at(QStringLiteral("2027-03-10 09:00:00"))));

        m_clock.m_now = at(QStringLiteral("2027-03-10 11:30:00"));
        CReminderService service(*m_store, m_clock);
        // The spy must exist before start(), as the signal is sent during that call.
        QSignalSpy due(&service, &CReminderService::remindersDue);
        service.start();
        QCOMPARE(due.count(), 1);
        QCOMPARE(titles(due.first().at(0).value<QList<CReminder>>()), (QStringList{"early", "later"}));
        // The second argument is true for reminders found at start; the next test gets false for
        // one that rings while the service runs.
        QCOMPARE(due.first().at(1).toBool(), true);
        QCOMPARE(service.armedFor(), at(QStringLiteral("2027-03-11 12:00:00")));
        QVERIFY(service.wallClockCheckActive());
        QCOMPARE(m_store->lastNotified(), m_clock.m_now);

        // A second start rings nothing again.
        CReminderService again(*m_store, m_clock);
        QSignalSpy dueAgain(&again, &CReminderService::remindersDue);
        again.start();
        // The first service stored 11:30 as the last notified instant, so nothing lies between
        // that and now. Both reminders are still unanswered and therefore stay pending.
        QCOMPARE(dueAgain.count(), 0);
        QCOMPARE(titles(again.pending()), (QStringList{"early", "later"}));
    }

    void editsAnswersAndTimers()
    {
        CReminderService service(*m_store, m_clock);
        QSignalSpy due(&service, &CReminderService::remindersDue);
        service.start();
        // Nothing ahead: no timer at all.
        QVERIFY(!service.armedFor().isValid());
        QVERIFY(!service.wallClockCheckActive());

        CNoteItem *note = addSchedule(QStringLiteral("dentist"), QStringLiteral("2027-03-10 10:00:00"), {15});
        QVERIFY(note);
        service.reload();
        // The wait lets the event loop run, in case the timer is not set at once.
        QTRY_COMPARE(service.armedFor(), at(QStringLiteral("2027-03-10 09:45:00")));
        QVERIFY(service.wallClockCheckActive());

        // An edit through the store moves the timer.
        CNoteItem copy;
        copy.copyFrom(*note, false);
        // The copy needs the stored note's id so that saving it changes that note.
        copy.setLocalId(note->localId());
        copy.setSetAt(at(QStringLiteral("2027-03-10 10:30:00")));
        QCOMPARE(m_store->saveNote(&copy), QString());
        // There is no reload() and no waiting here: the service has moved its timer by the time
        // saveNote() returns.
        QCOMPARE(service.armedFor(), at(QStringLiteral("2027-03-10 10:15:00")));

        m_clock.m_now = at(QStringLiteral("2027-03-10 10:15:00"));
        // The fixed clock does not advance with real time, so the test asks for the check itself
        // instead of waiting for a timer.
        service.checkNow();
        QCOMPARE(due.count(), 1);
        QCOMPARE(due.first().at(1).toBool(), false);
        QCOMPARE(titles(service.pending()), QStringList{"dentist"});

        QVERIFY(service.snooze(note->localId(), 5));
        QCOMPARE(service.pending().first().state, CReminder::State::Snoozed);
        // Five minutes from the clock's 10:15.
        QCOMPARE(service.armedFor(), at(QStringLiteral("2027-03-10 10:20:00")));
        m_clock.m_now = at(QStringLiteral("2027-03-10 10:20:00"));
        service.checkNow();
        QCOMPARE(due.count(), 2);
        // Dismissing leaves nothing ahead, so both timers must stop, as at the beginning of the
        // test.
        QVERIFY(service.dismiss(note->localId()));
        QVERIFY(service.pending().isEmpty());
        QVERIFY(!service.armedFor().isValid());
        QVERIFY(!service.wallClockCheckActive());
        // An id that no note has is refused with false.
        QVERIFY(!service.snooze(9999, 5));
        // The answer is in the file.
        StoreTest::RawDb raw(m_sandbox->path(QStringLiteral("r.mirelo")));
        // The stored acknowledgement is the clock's time at the dismissal, 10:20, and not the
        // alarm's 10:15.
        QCOMPARE(raw.value(QStringLiteral("SELECT acknowledged_up_to FROM note_alarms")).toString(),
                 QStringLiteral("2027-03-10 10:20:00"));
    }
};

QTEST_GUILESS_MAIN(TestReminderService)
#include "tst_reminderservice.moc"
