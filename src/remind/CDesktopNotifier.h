#pragma once

#include "CReminder.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QDBusPendingCallWatcher;

// Shows reminders through the desktop's notification server (org.freedesktop.Notifications on
// the session bus). Without one nothing is shown and nothing complains: the reminders window
// serves alone. Action buttons are offered only where the server says it shows them.
class CDesktopNotifier : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDesktopNotifier)
public:
    explicit CDesktopNotifier(QObject *parent = nullptr);
    ~CDesktopNotifier() override;

    void setAppName(const QString &name) { m_appName = name; }
    // An icon name of the desktop's theme or an absolute file path.
    void setAppIcon(const QString &icon) { m_appIcon = icon; }
    // The lunar date shown beside the date; an empty function shows none.
    void setLunarLabel(std::function<QString(const QDate &)> label) { m_lunarLabel = std::move(label); }
    void setSnoozeMinutes(int minutes) { m_snoozeMinutes = minutes; }
    int snoozeMinutes() const { return m_snoozeMinutes; }

    // A notification server owns its name on the bus now.
    bool isAvailable() const;
    // Its capabilities include "actions" (asked once, when first needed).
    bool hasActions();

    // One notification a reminder; reminders that were missed come as one, when there are several.
    void show(const QList<CReminder> &reminders, bool missed);
    // The notes whose notifications are shown.
    QList<int> shownNotes() const;
    // Takes back what is shown for the note (answered here or elsewhere).
    void withdraw(int localId);

    // The body of a reminder's notification: time, date and the lunar date when shown.
    QString bodyOf(const CReminder &reminder) const;

signals:
    void snoozeRequested(int localId, int minutes);
    void dismissRequested(const QList<int> &localIds);
    // localId 0: the group of missed reminders (show them all).
    void openRequested(int localId);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void notify(const QString &summary, const QString &body, const QList<int> &localIds, bool withSnooze);
    QStringList capabilities();
    void closeNotification(uint id);

    QString m_appName = QStringLiteral("Mirelo");
    QString m_appIcon = QStringLiteral("mirelo");
    std::function<QString(const QDate &)> m_lunarLabel;
    int m_snoozeMinutes = 10;
    bool m_capabilitiesKnown = false;
    bool m_actions = false;
    // Shown notification id -> the notes it is for.
    QHash<uint, QList<int>> m_shown;
};
