// Reminders delivered to a real notification server: dunst on a virtual X server, both started
// here on a D-Bus session bus of the test's own, read back through dunstctl.
#include "CDatabaseManager.h"
#include "CDesktopNotifier.h"
#include "CNoteItem.h"
#include "CReminderClock.h"
#include "CReminderService.h"
#include "ItemCodes.h"
#include "StoreTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The wall clock, moved on by the test when it must not wait for a snooze to end.
class COffsetClock : public CReminderClock
{
public:
    // Reads the real clock at each call, so time keeps running after the offset is moved.
    QDateTime now() const override { return QDateTime::currentDateTime().addSecs(m_offsetSecs); }
    qint64 m_offsetSecs = 0;
};

// Asks politely first and kills after five seconds, so a hanging child delays the end of the tests
// by ten seconds at most.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Gives an empty string when the program cannot start or takes over ten seconds. It finds the
// test's own bus through the environment, so startBus must have run before.
QString dunstctl(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), args);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// An empty answer from dunstctl reads as 0.
int displayed()
{
    return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt();
}

struct Shown
{
    QString appName;
    QString summary;
    QString body;
};

// What dunst shows no more, newest first.
QList<Shown> history()
{
    // The entries sit in an array inside the "data" array, and each field is an object with its
    // value under "data" again. Missing levels turn into empty values, so an unreadable answer
    // gives an empty list.
    const QJsonObject doc = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")}).toUtf8()).object();
    QList<Shown> out;
    for (const QJsonValue &entry : doc.value(QStringLiteral("data")).toArray().at(0).toArray()) {
        const QJsonObject o = entry.toObject();
        const auto field = [&o](const char *name) {
            return o.value(QLatin1String(name)).toObject().value(QStringLiteral("data")).toString();
        };
        out.append({field("appname"), field("summary"), field("body")});
    }
    return out;
}

// Also passed to qWaitFor as its condition, so it takes no arguments and asks the bus afresh at
// each call.
bool serverRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications"));
}

} // namespace

// Qt Test runs the slots in the order they are declared, and that order matters: withoutServer
// needs a bus with no notification server, and arrivesAndSnoozes starts one.
class TestReminderDelivery : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_xvfb;
    QProcess m_dunst;

    // A session bus of this test's own: the suite's tests share one, and a notification server
    // here must not reach the others (nor theirs this one).
    bool startBus()
    {
        // Without forking the daemon stays a child of this process, so stopProcess can end it. The
        // address is printed to its standard output.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000))
            return false;
        QByteArray address;
        // The address may come in pieces, so reading goes on up to the newline, or until ten
        // seconds pass without output.
        while (!address.contains('\n') && m_bus.waitForReadyRead(10000))
            address += m_bus.readAllStandardOutput();
        if (address.trimmed().isEmpty())
            return false;
        // Read by Qt at the first use of the session bus, and by the programs started here.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
        return true;
    }

    // Xvfb on a display it picks itself, dunst on it with a menu program that always answers
    // "Snooze" (the way dunst offers a notification's actions).
    bool startDesktop()
    {
        const QString menu = m_dir.filePath(QStringLiteral("pick-snooze.sh"));
        QFile script(menu);
        if (!script.open(QIODevice::WriteOnly))
            return false;
        // The menu program gets the choices on standard input and answers by printing one; grep
        // prints the first line that starts with #Snooze.
        script.write("#!/bin/sh\ngrep -m1 '^#Snooze'\n");
        script.close();
        // dunst runs the script as a program, so the owner needs the right to execute it.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        const QString config = m_dir.filePath(QStringLiteral("dunstrc"));
        QFile rc(config);
        if (!rc.open(QIODevice::WriteOnly))
            return false;
        rc.write(QStringLiteral("[global]\n    dmenu = %1\n    idle_threshold = 0\n").arg(menu).toUtf8());
        rc.close();

        // With -displayfd the server chooses a free display and writes its number to standard
        // output, so parallel runs do not collide on a fixed one.
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(10000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && m_xvfb.waitForReadyRead(10000))
            number += m_xvfb.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A number of 99 becomes DISPLAY=:99. It is set for dunst alone; the bus address reaches
        // dunst through the copied environment.
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
        m_dunst.setProcessEnvironment(env);
        m_dunst.start(QStringLiteral("dunst"), {QStringLiteral("-config"), config});
        if (!m_dunst.waitForStarted(10000))
            return false;
        // A started process is not yet a working server: dunst is ready once it owns the
        // notification name on the bus.
        return QTest::qWaitFor(serverRegistered, 10000);
    }

private slots:
    // The private bus must be up before sessionBus() is first called, because Qt keeps that
    // connection. The desktop is left for arrivesAndSnoozes to start.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(), "dbus-daemon");
        QVERIFY(startBus());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY2(!serverRegistered(), "a notification server already runs on this session bus");
        for (const char *program : {"Xvfb", "dunst", "dunstctl"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(program)).isEmpty(), program);
        QVERIFY(m_dir.isValid());
    }
    // The bus goes last, as dunst is connected to it; dunst also goes before the X server it draws
    // on.
    void cleanupTestCase()
    {
        stopProcess(m_dunst);
        stopProcess(m_xvfb);
        stopProcess(m_bus);
    }

    void bodies_data()
    {
        QTest::addColumn<int>("kind"); // 0: a schedule, 1: a note without a time, 2: a schedule with lunar dates
        QTest::addColumn<QString>("body");
        // Built with the same locale the test runs under, so the expected text holds in any
        // language.
        const QString day = QLocale().toString(QDate(2027, 3, 10), QLocale::LongFormat);
        QTest::newRow("schedule: time and date") << 0 << QStringLiteral("10:30  ") + day;
        QTest::newRow("note without a time: the date") << 1 << day;
        QTest::newRow("with lunar labels")
            << 2 << QStringLiteral("10:30  ") + day + QStringLiteral("  lunar 2027-03-10");
    }
    void bodies()
    {
        QFETCH(int, kind);
        QFETCH(QString, body);
        CDesktopNotifier notifier;
        if (kind == 2)
            notifier.setLunarLabel(
                [](const QDate &date) { return QStringLiteral("lunar ") + date.toString(Qt::ISODate); });
        CReminder reminder;
        // Kind 1 starts at 09:00 and ends at the next midnight, and its body must show no time.
        // The reminder's own moment, 15 minutes before the start, must not appear either: the body
        // says 10:30, not 10:15.
        reminder.start = QDateTime(QDate(2027, 3, 10), kind == 1 ? QTime(9, 0) : QTime(10, 30));
        reminder.end = kind == 1 ? QDateTime(QDate(2027, 3, 11), QTime(0, 0)) : reminder.start;
        reminder.at = reminder.start.addSecs(-15 * 60);
        QCOMPARE(notifier.bodyOf(reminder), body);
    }

    // Before any server runs: nothing is shown and nothing complains.
    void withoutServer()
    {
        CDesktopNotifier notifier;
        QVERIFY(!notifier.isAvailable());
        QVERIFY(!notifier.hasActions());
        CReminder reminder;
        reminder.localId = 1;
        reminder.title = QStringLiteral("nobody hears");
        reminder.at = reminder.start = QDateTime::currentDateTime();
        notifier.show({reminder}, false);
        // Runs the event loop briefly so that anything show() left pending gets its turn before
        // the check that no server has come up.
        QTest::qWait(50);
        QVERIFY(!serverRegistered());
    }

    // Follows one reminder all the way: stored note, service, notifier, dunst, the Snooze action
    // back to the service, and a second delivery once the snooze is over.
    void arrivesAndSnoozes()
    {
        QVERIFY(startDesktop());
        StoreTest::Sandbox sandbox;
        CDatabaseManager store;
        QVERIFY(store.openDatabase(sandbox.path(QStringLiteral("d.mirelo"))));
        QCOMPARE(store.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1), QString());
        QVERIFY(store.checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));

        // Due in a few seconds, at the start itself.
        const QDateTime start = QDateTime::currentDateTime().addSecs(3);
        auto *note = new CNoteItem;
        note->setTitle(QStringLiteral("dentist appointment"));
        note->setType(TypeSchedule);
        // Cuts the milliseconds: a start of 10:00:03.700 is stored as 10:00:03, so the note falls
        // due two to three seconds from now.
        note->setSetAt(
            QDateTime(start.date(), QTime(start.time().hour(), start.time().minute(), start.time().second())));
        note->setState(StateNew);
        CNoteAlarms alarms;
        alarms.minutesBefore = {0};
        note->setAlarms(alarms);
        QCOMPARE(store.insertNote(note), QString());

        // Declared before the service, so it outlives it; the offset changed further down must
        // reach the service through this same object.
        COffsetClock clock;
        CReminderService service(store, clock);
        CDesktopNotifier notifier;
        notifier.setSnoozeMinutes(5);
        QVERIFY(notifier.hasActions());
        // The two connections close the circle: due reminders go out to the notifier, and its
        // snooze requests come back. They are made before start() so that no early signal is lost.
        connect(&service, &CReminderService::remindersDue, &notifier, &CDesktopNotifier::show);
        connect(&notifier, &CDesktopNotifier::snoozeRequested, &service, &CReminderService::snooze);
        service.start();
        QVERIFY(service.armedFor().isValid());

        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 15000);
        // The notification's actions, chosen as a user would: "Snooze".
        dunstctl({QStringLiteral("context")});
        // The choice travels back over D-Bus, so the state is polled. value(0) gives a default
        // reminder while the list is empty, where at(0) would assert.
        QTRY_COMPARE_WITH_TIMEOUT(service.pending().value(0).state, CReminder::State::Snoozed, 10000);
        QTRY_COMPARE(displayed(), 0);
        const QList<Shown> first = history();
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().appName, QStringLiteral("Mirelo"));
        QCOMPARE(first.first().summary, QStringLiteral("dentist appointment"));
        QVERIFY2(first.first().body.contains(note->setAt().toString(QStringLiteral("HH:mm"))),
                 qPrintable(first.first().body));
        // The next alarm is five minutes from the snooze; two seconds either way allow for the
        // time the steps since then took.
        QVERIFY(qAbs(clock.now().secsTo(service.armedFor()) - 5 * 60) <= 2);

        // Five minutes on: it arrives again.
        clock.m_offsetSecs = 5 * 60 + 1;
        // Makes the service look at the moved clock at once, 301 seconds on and so just past the
        // end of the snooze, instead of waiting five real minutes.
        service.checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 10000);
        QCOMPARE(service.pending().value(0).state, CReminder::State::Due);
    }
};

// Provides an event loop, which D-Bus signals and the polling macros need, without a display for
// the test itself; dunst alone draws on the virtual one.
QTEST_GUILESS_MAIN(TestReminderDelivery)
#include "tst_reminderdelivery.moc"
