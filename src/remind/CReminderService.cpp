#include "CReminderService.h"

#include "CDatabaseManager.h"
#include "CNoteEvents.h"
#include "CNoteItem.h"
#include "CReminderClock.h"
#include "ItemCodes.h"

#include <algorithm>

namespace {

// QTimer takes an int of milliseconds; further alarms are re-armed on the way.
constexpr qint64 kLongestWaitMs = 24LL * 60 * 60 * 1000;
// A check that finds the wall clock this far from where the monotonic clock says it should be
// saw a sleep or a clock change: what came due meanwhile was missed.
constexpr qint64 kJumpMs = 90LL * 1000;

CAlarmedNote alarmedOf(const CNoteItem &note)
{
    CAlarmedNote alarmed;
    alarmed.localId = note.localId();
    alarmed.type = note.type();
    alarmed.title = note.title();
    alarmed.setAt = note.setAt();
    alarmed.alarms = note.alarms();
    return alarmed;
}

} // namespace

CReminderService::CReminderService(CDatabaseManager &store, const CReminderClock &clock,
                                   const COccurrenceSource *source, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
    , m_scheduler(clock, source)
{
    m_alarm.setSingleShot(true);
    m_alarm.setTimerType(Qt::PreciseTimer);
    connect(&m_alarm, &QTimer::timeout, this, &CReminderService::checkNow);
    m_wallClock.setInterval(kWallClockCheckMs);
    connect(&m_wallClock, &QTimer::timeout, this, &CReminderService::checkNow);
    m_reload.setSingleShot(true);
    // A pass announces its notes page by page: read the alarms once per short while.
    m_reload.setInterval(kReloadDelayMs);
    connect(&m_reload, &QTimer::timeout, this, [this] {
        if (!m_running)
            return;
        readNotes();
        checkNow();
        // Answered elsewhere, edited, imported: what the lists show may have changed.
        emit pendingChanged();
    });

    CNoteEvents *events = CNoteEvents::instance();
    connect(events, &CNoteEvents::noteDataChanged, this, &CReminderService::noteChanged);
    connect(events, &CNoteEvents::noteStateChanged, this, &CReminderService::noteChanged);
    connect(events, &CNoteEvents::noteDeleting, this, &CReminderService::noteGone);
}

CReminderService::~CReminderService() = default;

void CReminderService::setReminderTime(const QTime &time)
{
    m_scheduler.setReminderTime(time);
    if (m_running)
        arm();
}

void CReminderService::start()
{
    m_running = true;
    readNotes();
    QDateTime last = m_store.lastNotified();
    // The first run rings nothing of the past.
    if (!last.isValid())
        last = m_clock.now();
    m_scheduler.setLastNotified(last);
    m_lastCheckWall = QDateTime();
    const QList<CReminder> missed = m_scheduler.takeDue();
    m_store.setLastNotified(m_scheduler.lastNotified());
    m_lastCheckWall = m_clock.now();
    m_sinceLastCheck.start();
    ring(missed, true);
    arm();
    emit pendingChanged();
}

void CReminderService::stop()
{
    m_running = false;
    m_alarm.stop();
    m_wallClock.stop();
    m_reload.stop();
    m_armedFor = QDateTime();
    m_scheduler.setNotes({});
    emit pendingChanged();
}

void CReminderService::reload()
{
    if (m_running && !m_reload.isActive())
        m_reload.start();
}

void CReminderService::readNotes()
{
    m_scheduler.setNotes(m_store.alarmedNotes());
}

void CReminderService::checkNow()
{
    if (!m_running)
        return;
    const QDateTime now = m_clock.now();
    // A wall clock ahead of the monotonic one: asleep, or the clock was put forward.
    const bool jumped = m_lastCheckWall.isValid() && m_sinceLastCheck.isValid()
                        && m_lastCheckWall.msecsTo(now) - m_sinceLastCheck.elapsed() > kJumpMs;
    const QList<CReminder> due = m_scheduler.takeDue();
    m_lastCheckWall = now;
    m_sinceLastCheck.restart();
    if (!due.isEmpty())
        m_store.setLastNotified(m_scheduler.lastNotified());
    ring(due, jumped && due.size() > 1);
    arm();
    if (!due.isEmpty())
        emit pendingChanged();
}

void CReminderService::ring(const QList<CReminder> &due, bool missed)
{
    if (!due.isEmpty())
        emit remindersDue(due, missed);
}

void CReminderService::arm()
{
    const QDateTime next = m_scheduler.nextWake();
    m_armedFor = next;
    if (!next.isValid()) {
        // Nothing ahead: nothing can come due, whatever the clock does.
        m_alarm.stop();
        m_wallClock.stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(m_clock.now().msecsTo(next), 0, kLongestWaitMs);
    m_alarm.start(int(wait));
    if (!m_wallClock.isActive())
        m_wallClock.start();
}

void CReminderService::noteChanged(CNoteItem *note)
{
    // Only the store's own notes: an editor's copy holds what is not saved.
    if (!m_running || note->localId() < 1 || m_store.findNoteByLocalId(note->localId()) != note)
        return;
    const bool hidden = note->state() == StateDeleted || note->state() == StateServerNew;
    if (hidden)
        m_scheduler.removeNote(note->localId());
    else if (m_scheduler.note(note->localId()) || !note->alarms().isEmpty())
        m_scheduler.setNote(alarmedOf(*note));
    else
        return;
    arm();
    emit pendingChanged();
}

void CReminderService::noteGone(CNoteItem *note)
{
    if (!m_running || !m_scheduler.note(note->localId()))
        return;
    // The object may leave memory while its row stays: read the rows again.
    reload();
}

CNoteItem *CReminderService::noteOf(int localId)
{
    if (CNoteItem *note = m_store.findNoteByLocalId(localId))
        return note;
    const QList<CNoteItem *> loaded = m_store.visibleNotesOf({localId});
    return loaded.isEmpty() ? nullptr : loaded.first();
}

bool CReminderService::answer(int localId, const std::function<CNoteAlarms(const CNoteAlarms &)> &change)
{
    CNoteItem *note = noteOf(localId);
    if (!note)
        return false;
    const CNoteAlarms answered = change(note->alarms());
    QString error;
    if (m_writer) {
        error = m_writer(note, answered);
    } else {
        note->setAlarms(answered);
        error = m_store.saveNote(note);
    }
    if (!error.isEmpty())
        return false;
    CAlarmedNote alarmed = alarmedOf(*note);
    alarmed.alarms = answered;
    m_scheduler.setNote(alarmed);
    arm();
    emit pendingChanged();
    return true;
}

bool CReminderService::snooze(int localId, int minutes)
{
    const QDateTime now = m_clock.now();
    return answer(localId,
                  [&](const CNoteAlarms &alarms) { return CReminderScheduler::snoozed(alarms, now, minutes); });
}

bool CReminderService::dismiss(int localId)
{
    const QDateTime now = m_clock.now();
    return answer(localId, [&](const CNoteAlarms &alarms) { return CReminderScheduler::dismissed(alarms, now); });
}

void CReminderService::dismissAll()
{
    const QList<CReminder> all = pending();
    for (const CReminder &reminder : all)
        dismiss(reminder.localId);
}
