// Reminders in the window: the service for the logged-in account, the desktop's notifications,
// the reminders window and the tray icon that keeps the program running when the window closes.
#include "CMainFrame.h"

#include "CDesktopNotifier.h"
#include "CNoteItem.h"
#include "CReminderService.h"
#include "CRemindersWindow.h"
#include "CSettings.h"
#include "LunarCalendar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QSystemTrayIcon>

namespace {

// Joins the month's label and the day's into one lunar date. On a first day the day label ends in
// the character for month, so the fixed name of the first day replaces it; otherwise the month
// would appear twice.
QString lunarDate(const QDate &date)
{
    const QString day = lunarLabel(date, 2);
    // On the first day of a month the day label is the month's own.
    return lunarLabel(date, 1).trimmed()
           + (day.trimmed().endsWith(QStringLiteral("月")) ? QStringLiteral("初一") : day);
}

} // namespace

// Creates the reminder service, the notifier and the reminders window and joins them by signals.
// The service reports due reminders, the notifier or the window returns the user's answer, and the
// service writes it through the alarm writer. The objects have to exist before
// applyReminderSettings, startReminders or hideToTray runs, as those use them without a test.
void CMainFrame::setUpReminders()
{
    reminderService = new CReminderService(dbManager, reminderClock, nullptr, this);
    // Answers are edits of the note: the engine sends them, so that the other devices fall silent.
    reminderService->setAlarmWriter([this](CNoteItem *note, const CNoteAlarms &alarms) {
        // The change is made on a copy. The engine keeps it when the returned error is empty;
        // otherwise it is deleted here, and the service receives the error.
        CNoteItem *copy = CSyncEngine::copyForEdit(*note);
        copy->setAlarms(alarms);
        QString error = engine.saveEdit(copy);
        if (!error.isEmpty())
            delete copy;
        return error;
    });
    notifier = new CDesktopNotifier(this);
    remindersWindow = new CRemindersWindow(*reminderService, this);
    remindersAction = new QAction(QIcon(QStringLiteral(":/res/reminder.png")), tr("&Reminders"), this);
    // 0 stands for no particular note and opens the list.
    connect(remindersAction, &QAction::triggered, this, [this] { showReminders(0); });

    connect(reminderService, &CReminderService::remindersDue, this, &CMainFrame::ringReminders);
    connect(reminderService, &CReminderService::pendingChanged, this, [this] {
        // Answered here or on another device: its notification goes.
        QSet<int> pending;
        for (const CReminder &reminder : reminderService->pending())
            pending.insert(reminder.localId);
        for (int localId : notifier->shownNotes()) {
            if (!pending.contains(localId))
                notifier->withdraw(localId);
        }
    });
    connect(notifier, &CDesktopNotifier::snoozeRequested, reminderService, &CReminderService::snooze);
    connect(notifier, &CDesktopNotifier::dismissRequested, this, [this](const QList<int> &localIds) {
        for (int localId : localIds)
            reminderService->dismiss(localId);
    });
    connect(notifier, &CDesktopNotifier::openRequested, this, &CMainFrame::showReminders);
    connect(remindersWindow, &CRemindersWindow::openRequested, this, &CMainFrame::showReminders);

    // What the account holds changed: read its alarms again.
    connect(&engine, &CSyncEngine::passFinished, reminderService, &CReminderService::reload);
    connect(&engine, &CSyncEngine::notesChanged, reminderService, &CReminderService::reload);
    // New notes (the editor's, an import's) announce only their day.
    connect(&engine, &CSyncEngine::noteDateChanged, reminderService, &CReminderService::reload);
    connect(&session, &CAccountSession::accountChanged, this, [this] {
        // accountChanged can also come without an open store, and then there are no alarms to
        // read.
        if (dbManager.isLoggedIn())
            startReminders();
    });
    // Stops the service when closing is announced, so it does not go on working with notes of an
    // account that is going away.
    connect(&session, &CAccountSession::accountClosing, reminderService, &CReminderService::stop);
    connect(&session, &CAccountSession::localDataCleared, reminderService, &CReminderService::stop);
}

// Passes the reminder time and the lunar label on; called when reminders start and after the
// options were accepted.
void CMainFrame::applyReminderSettings()
{
    const CSettings *settings = globalSettings();
    if (!settings)
        return;
    reminderService->setReminderTime(settings->reminderTime());
    // A null function switches the label off, so turning the option off also takes effect on a
    // running notifier.
    notifier->setLunarLabel(settings->showLunar() ? std::function<QString(const QDate &)>(lunarDate) : nullptr);
}

void CMainFrame::startReminders()
{
    applyReminderSettings();
    // Stopped first, so that a change from one account to another starts afresh instead of
    // continuing with the earlier alarms.
    reminderService->stop();
    reminderService->start();
}

void CMainFrame::ringReminders(const QList<CReminder> &due, bool missed)
{
    notifier->show(due, missed);
    // Without a notification server, or one that shows no buttons, our own list answers them.
    if (!notifier->isAvailable() || !notifier->hasActions())
        showReminders(0);
}

// Opens the note with this id if it can still be shown, otherwise the reminders window. Ids of 0
// or less, and notes deleted since the reminder came, therefore lead to the list.
void CMainFrame::showReminders(int localId)
{
    if (localId > 0) {
        const QList<CNoteItem *> notes = dbManager.visibleNotesOf({localId});
        if (!notes.isEmpty() && notes.first()) {
            bringToFront();
            showNote(notes.first(), true, false);
            return;
        }
    }
    remindersWindow->show();
    remindersWindow->raise();
    remindersWindow->activateWindow();
}

void CMainFrame::bringToFront()
{
    show();
    // Clears just the minimized bit, so a maximized window comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

// Returns true if the window was hidden and the program goes on in the tray, and false if nothing
// was hidden. It declines while quitting and where the desktop has no tray, since a hidden window
// could not be brought back there.
bool CMainFrame::hideToTray()
{
    if (quitting || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    CSettings *settings = globalSettings();
    if (!settings)
        return false;
    if (settings->keepRunningInTray() == CSettings::TrayChoice::NotAsked) {
        // Asked once, and only of someone who has reminders to miss.
        if (reminderService->scheduler().noteCount() == 0)
            return false;
        const auto answer = askKeepRunning();
        settings->setKeepRunningInTray(answer ? CSettings::TrayChoice::KeepRunning : CSettings::TrayChoice::Quit);
        settings->save();
    }
    // Covers a stored choice and the answer just given alike.
    if (settings->keepRunningInTray() != CSettings::TrayChoice::KeepRunning)
        return false;
    // Built the first time it is needed and reused, so hiding again adds no second icon or menu.
    if (!trayIcon) {
        trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/res/calendar.png")), this);
        trayIcon->setToolTip(QCoreApplication::applicationName());
        auto *menu = new QMenu(this);
        menu->addAction(tr("Show Mirelo"), this, &CMainFrame::bringToFront);
        menu->addAction(remindersAction);
        menu->addSeparator();
        menu->addAction(tr("Quit"), this, &CMainFrame::onExit);
        trayIcon->setContextMenu(menu);
        connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other reasons are left alone; a request for the context menu, for one, must not also
            // open the window.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                bringToFront();
        });
    }
    // The icon appears before the window goes, so there is a way back to it.
    trayIcon->show();
    hide();
    remindersWindow->hide();
    return true;
}

// Only Yes counts as consent. Escape gives No, which hideToTray stores as the choice to quit.
bool CMainFrame::askKeepRunning()
{
    return QMessageBox::question(this, tr("Reminders"),
                                 tr("Keep Mirelo running in the system tray, so that reminders come while the "
                                    "window is closed?\n\nYou can change this in the configuration later."))
           == QMessageBox::Yes;
}
