/*
 * Shows reminders as desktop notifications over the session bus and reports the user's answers as
 * signals. show() picks between one notification per reminder and a summary of missed ones, and
 * notify() sends it without waiting. The id in the server's reply goes into m_shown with the notes
 * it stands for. That map is what later calls and incoming signals work from: it finds a
 * notification to replace or withdraw, and tells this program's ids from those of others.
 */
#include "CDesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLocale>
#include <QLoggingCategory>
#include <QVariantMap>

#include <utility>

Q_LOGGING_CATEGORY(lcNotify, "mirelo.notify")

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
// Asking for the capabilities must not hold up the program when the server hangs.
constexpr int kCapabilitiesTimeoutMs = 2000;

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

} // namespace

CDesktopNotifier::CDesktopNotifier(QObject *parent)
    : QObject(parent)
{
    // Without a session bus nothing is subscribed, and isAvailable() keeps show() from sending
    // anything.
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return;
    // The string-based SLOT form is resolved at run time, so the argument types here must match
    // the slot declarations; a mismatch is not caught when compiling.
    connection.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                       QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    connection.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                       QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

CDesktopNotifier::~CDesktopNotifier() = default;

bool CDesktopNotifier::isAvailable() const
{
    const QDBusConnection connection = bus();
    // Asks the bus whether the name has an owner, which does not start a server. The interface
    // pointer is tested because it can be null.
    return connection.isConnected() && connection.interface()
           && connection.interface()->isServiceRegistered(QLatin1String(kService)).value();
}

QStringList CDesktopNotifier::capabilities()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("GetCapabilities"));
    // Blocks the calling thread until the reply or the timeout. An error or an empty reply gives
    // an empty list, which hasActions() takes as no support for buttons.
    const QDBusMessage reply = bus().call(call, QDBus::Block, kCapabilitiesTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toStringList();
}

bool CDesktopNotifier::hasActions()
{
    // A server that is not there yet may still come: ask again next time.
    if (!m_capabilitiesKnown && isAvailable()) {
        m_actions = capabilities().contains(QLatin1String("actions"));
        // The answer is kept, so the blocking call is not repeated for each notification.
        m_capabilitiesKnown = true;
    }
    return m_actions;
}

QString CDesktopNotifier::bodyOf(const CReminder &reminder) const
{
    const QLocale locale;
    QStringList parts;
    // A reminder without a start of its own is described by the time it rings.
    const QDateTime start = reminder.start.isValid() ? reminder.start : reminder.at;
    // A note without a time has none to show: its start is the reminder time of day.
    if (reminder.end.isValid() && reminder.end.date() != start.date() && reminder.end.time() == QTime(0, 0)
        && start.secsTo(reminder.end) <= 24LL * 3600)
        parts << locale.toString(start.date(), QLocale::LongFormat);
    else
        parts << start.toString(QStringLiteral("HH:mm")) << locale.toString(start.date(), QLocale::LongFormat);
    // The label is optional, and an empty one for a given day adds nothing.
    if (m_lunarLabel) {
        const QString lunar = m_lunarLabel(start.date());
        if (!lunar.isEmpty())
            parts << lunar;
    }
    return parts.join(QStringLiteral("  "));
}

void CDesktopNotifier::show(const QList<CReminder> &reminders, bool missed)
{
    // Only a server that runs now is asked: starting one on demand could put it on a display
    // nobody looks at, and the reminders window lists everything anyway.
    if (reminders.isEmpty() || !isAvailable())
        return;
    // Several missed reminders share one notification instead of flooding the screen. It offers no
    // snooze, because snoozing works on a single note. One missed reminder is shown like any
    // other.
    if (missed && reminders.size() > 1) {
        QStringList lines;
        QList<int> ids;
        for (const CReminder &reminder : reminders) {
            lines << reminder.title + QStringLiteral(": ") + bodyOf(reminder);
            ids << reminder.localId;
        }
        notify(tr("%n missed reminder(s)", nullptr, int(reminders.size())), lines.join(QLatin1Char('\n')), ids, false);
        return;
    }
    for (const CReminder &reminder : reminders)
        notify(reminder.title, bodyOf(reminder), {reminder.localId}, true);
}

void CDesktopNotifier::notify(const QString &summary, const QString &body, const QList<int> &localIds, bool withSnooze)
{
    // A note rings in one notification at a time: a new ring replaces the one still shown.
    uint replaces = 0;
    if (localIds.size() == 1) {
        for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
            // The lists must be equal, so a single note does not replace a summary that merely
            // includes it.
            if (it.value() == localIds)
                replaces = it.key();
        }
    }
    // The list alternates key and label. The keys come back in onActionInvoked and must match the
    // strings compared there; the labels are only for display.
    QStringList actions;
    if (hasActions()) {
        actions << QStringLiteral("default") << tr("Open");
        if (withSnooze)
            actions << QStringLiteral("snooze") << tr("Snooze");
        actions << QStringLiteral("dismiss") << tr("Dismiss");
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("mirelo"));
    hints.insert(QStringLiteral("category"), QStringLiteral("x-mirelo.reminder"));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // Reminders stay until answered (expire timeout 0).
    call << m_appName << replaces << m_appIcon << summary << body << actions << hints << 0;
    // The reply arrives later, so the ids are captured by value. With this object as parent and
    // context, the handler cannot run after the notifier is gone.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, localIds](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            // No server, or one that refused: the reminders window still lists the reminder.
            qCDebug(lcNotify) << "notification not shown:" << reply.error().message();
            return;
        }
        // The note counts as shown only from here on: until the reply arrives, withdraw() and
        // shownNotes() do not see it. A replaced notification keeps its id, so its entry is
        // overwritten.
        m_shown.insert(reply.value(), localIds);
    });
}

// A note that is in a summary and also has its own notification appears twice.
QList<int> CDesktopNotifier::shownNotes() const
{
    QList<int> out;
    for (const QList<int> &ids : m_shown)
        out += ids;
    return out;
}

// Closes whatever notification mentions the note, including a summary that lists other notes too.
// The key is read before erase() invalidates the iterator, and erase() returns the next entry to
// look at.
void CDesktopNotifier::withdraw(int localId)
{
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!it.value().contains(localId)) {
            ++it;
            continue;
        }
        closeNotification(it.key());
        it = m_shown.erase(it);
    }
}

// Sends the request without waiting for an answer and leaves m_shown alone; both callers remove
// the entry themselves.
void CDesktopNotifier::closeNotification(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("CloseNotification"));
    call << id;
    bus().asyncCall(call);
}

void CDesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    const auto found = m_shown.find(id);
    if (found == m_shown.end())
        return; // another program's notification
    // Taken out before the entry goes.
    const QList<int> localIds = std::move(found.value());
    // Answered: some servers keep showing it otherwise.
    closeNotification(id);
    // Removed before any signal goes out, so a receiver that calls withdraw() or shownNotes() no
    // longer finds this notification and cannot disturb the iterator. The NotificationClosed that
    // follows finds no entry and does nothing.
    m_shown.erase(found);
    // Snooze needs exactly one note. Opening a summary passes 0 in place of a note id, since no
    // single note is meant.
    if (action == QLatin1String("snooze") && localIds.size() == 1)
        emit snoozeRequested(localIds.first(), m_snoozeMinutes);
    else if (action == QLatin1String("dismiss"))
        emit dismissRequested(localIds);
    else if (action == QLatin1String("default"))
        emit openRequested(localIds.size() == 1 ? localIds.first() : 0);
}

// The reason for closing is ignored: however it went away, the notification can no longer be
// replaced or withdrawn. Ids of other programs are not in the map, so removing them has no effect.
void CDesktopNotifier::onClosed(uint id, uint)
{
    m_shown.remove(id);
}
