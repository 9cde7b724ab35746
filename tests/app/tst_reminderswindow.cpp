// The program's own reminders list on a real store and service, with a clock of the test's own.
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CReminderClock.h"
#include "CReminderService.h"
#include "CRemindersWindow.h"
#include "ItemCodes.h"
#include "StoreTestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Returns whatever m_now holds, so time stands still until the test moves it. It is declared after
// the store and before the service, which is handed it by reference and so must not outlive it.
class CFixedClock : public CReminderClock
{
public:
    QDateTime now() const override { return m_now; }
    QDateTime m_now;
};

// Joins the title and the state column of each row, so one comparison checks order, titles and
// states together.
QStringList rows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(2);
    return out;
}

} // namespace

class TestRemindersWindow : public QObject
{
    Q_OBJECT
private slots:
    void answersFromTheList()
    {
        StoreTest::Sandbox sandbox;
        CDatabaseManager store;
        QVERIFY(store.openDatabase(sandbox.path(QStringLiteral("w.mirelo"))));
        QCOMPARE(store.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1), QString());
        QVERIFY(store.checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        int ids[2] = {};
        const char *titles[2] = {"dentist", "standup"};
        for (int i = 0; i < 2; ++i) {
            // Fills the hour from the index: 10:00 for "dentist", 11:00 for "standup".
            CNoteItem *note = StoreTest::newNote(QString::fromLatin1(titles[i]),
                                                 QStringLiteral("2027-03-10 1%1:00:00").arg(i), {}, StateNew, 0,
                                                 TypeSchedule);
            CNoteAlarms alarms;
            // An hour's lead puts the alarms at 09:00 and 10:00. Both lie between the 08:00 mark
            // set below and the clock's 10:30, so both rows start as "Due".
            alarms.minutesBefore = {60};
            note->setAlarms(alarms);
            QCOMPARE(store.insertNote(note), QString());
            ids[i] = note->localId();
        }
        QVERIFY(store.setLastNotified(StoreTest::at(QStringLiteral("2027-03-10 08:00:00"))));
        CFixedClock clock;
        clock.m_now = StoreTest::at(QStringLiteral("2027-03-10 10:30:00"));
        CReminderService service(store, clock);
        service.start();

        CRemindersWindow window(service);
        QCOMPARE(rows(window.list()), (QStringList{"dentist|Due", "standup|Due"}));
        QVERIFY(window.dismissAllButton()->isEnabled());

        // Snoozing acts on the current row, so it is picked first. Ten minutes from the fixed
        // 10:30 give 10:40.
        window.list()->setCurrentItem(window.list()->topLevelItem(1));
        window.snoozeSelected(10);
        QCOMPARE(rows(window.list()), (QStringList{"dentist|Due", "standup|Snoozed until 10:40"}));

        QSignalSpy open(&window, &CRemindersWindow::openRequested);
        window.list()->setCurrentItem(window.list()->topLevelItem(0));
        window.openButton()->click();
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().at(0).toInt(), ids[0]);

        // Row 0 is still current after the open click, which left the list alone, so this
        // dismisses "dentist".
        window.dismissButton()->click();
        QCOMPARE(rows(window.list()), QStringList{"standup|Snoozed until 10:40"});
        // A snoozed reminder is cleared too, not just due ones.
        window.dismissAllButton()->click();
        QCOMPARE(window.list()->topLevelItemCount(), 0);
        QVERIFY(!window.dismissButton()->isEnabled());
        QVERIFY(!window.snoozeButton()->isEnabled());
        QVERIFY(!window.dismissAllButton()->isEnabled());
        // The dismissal must reach the store, not just the window; index 1 is the second alarmed
        // note.
        QVERIFY(store.alarmedNotes().at(1).alarms.acknowledgedUpTo.isValid());
    }
};

QTEST_MAIN(TestRemindersWindow)
#include "tst_reminderswindow.moc"
