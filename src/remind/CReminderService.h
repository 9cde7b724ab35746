#pragma once

#include "CReminder.h"
#include "CReminderScheduler.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class CDatabaseManager;
class CNoteItem;
class CReminderClock;

// Rings the alarms of the store's current account: one timer for the next due alarm, and a
// check of the wall clock every minute while any alarm is ahead (the timer's clock stops while
// the machine sleeps, and does not follow a changed wall clock). What came due since the last
// run, also while the program was closed, rings at start. Up to when it rang is kept in the
// store, per account.
class CReminderService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CReminderService)
public:
    static constexpr int kWallClockCheckMs = 60 * 1000;
    static constexpr int kReloadDelayMs = 250;

    // How an answered note is saved; by default straight into the store. The window saves
    // through the synchronisation so that the answer reaches the other devices.
    using AlarmWriter = std::function<QString(CNoteItem *note, const CNoteAlarms &alarms)>;

    // The clock and source stay the caller's; a null source follows each note's own rule.
    CReminderService(CDatabaseManager &store, const CReminderClock &clock, const COccurrenceSource *source = nullptr,
                     QObject *parent = nullptr);
    ~CReminderService() override;

    void setAlarmWriter(AlarmWriter writer) { m_writer = std::move(writer); }
    void setReminderTime(const QTime &time);
    const CReminderScheduler &scheduler() const { return m_scheduler; }

    // Reads the account's alarms and rings what was missed since the last run (once, as one group).
    void start();
    // Stops ringing (logout).
    void stop();
    bool isRunning() const { return m_running; }
    // Reads the alarms again: after imports, passes, an account change. Calls within
    // kReloadDelayMs are read once.
    void reload();
    // What rang and is not answered, and what is snoozed.
    QList<CReminder> pending() const { return m_scheduler.pending(); }
    // Rings what is due by the clock now (the timers call it; so may a test that moved its clock).
    void checkNow();
    // When the alarm timer fires next; invalid while it is stopped.
    QDateTime armedFor() const { return m_armedFor; }
    bool wallClockCheckActive() const { return m_wallClock.isActive(); }

    // Answers to a note's reminder. False (with nothing changed) when the note is gone.
    bool snooze(int localId, int minutes);
    bool dismiss(int localId);
    void dismissAll();

signals:
    // Alarms that came due. `missed` when they came due while nobody was there to see them
    // (at start, after a sleep or a clock put forward): show them as one group.
    void remindersDue(const QList<CReminder> &reminders, bool missed);
    // What pending() returns changed.
    void pendingChanged();

private:
    void readNotes();
    void arm();
    void ring(const QList<CReminder> &due, bool missed);
    void noteChanged(CNoteItem *note);
    void noteGone(CNoteItem *note);
    bool answer(int localId, const std::function<CNoteAlarms(const CNoteAlarms &)> &change);
    CNoteItem *noteOf(int localId);

    CDatabaseManager &m_store;
    const CReminderClock &m_clock;
    CReminderScheduler m_scheduler;
    AlarmWriter m_writer;
    // Children, so that they go wherever the service goes.
    QTimer m_alarm{this};
    QTimer m_wallClock{this};
    QTimer m_reload{this};
    QDateTime m_armedFor;
    // Wall time and monotonic time of the last check: a gap between them is a sleep or a jump.
    QDateTime m_lastCheckWall;
    QElapsedTimer m_sinceLastCheck;
    bool m_running = false;
};
