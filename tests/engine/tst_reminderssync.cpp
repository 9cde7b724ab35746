// Answers to reminders travel between two devices of one account through a real mirelo-server:
// a snooze or a dismissal on one silences the other, each device's reminder service running on
// a clock of the test's own.
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "CReminderClock.h"
#include "CReminderService.h"
#include "EngineTestSupport.h"
#include "ItemCodes.h"
#include "ServerProcess.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("rita_001");
const QString kPassword = QStringLiteral("secret1");

class CFixedClock : public CReminderClock
{
public:
    QDateTime now() const override { return m_now; }
    QDateTime m_now;
};

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

// A device: its client and a reminder service that answers through the engine, as the window's.
struct CRingingDevice
{
    explicit CRingingDevice(const QUrl &url)
        : client(url)
        , service(client.store, clock)
    {
        service.setAlarmWriter([this](CNoteItem *note, const CNoteAlarms &alarms) {
            CNoteItem *copy = CSyncEngine::copyForEdit(*note);
            copy->setAlarms(alarms);
            const QString error = client.engine.saveEdit(copy);
            if (!error.isEmpty())
                delete copy;
            return error;
        });
        QObject::connect(&client.engine, &CSyncEngine::passFinished, &service, &CReminderService::reload);
    }
    bool sync()
    {
        client.engine.requestPass();
        return client.waitIdle();
    }
    QStringList pending() const
    {
        QStringList out;
        for (const CReminder &reminder : service.pending())
            out << reminder.title + QLatin1Char(' ') + QLatin1String(CReminder::stateName(reminder.state));
        return out;
    }
    CFixedClock clock;
    EngineClient client;
    CReminderService service;
};

} // namespace

class TestRemindersSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        CPasswordHasher::useFastLimitsForTesting();
    }

    void answersSilenceTheOtherDevice()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Device registrar(server.remoteUrl());
        QVERIFY(registrar.signUp(kAccount, kPassword));
        CRingingDevice laptop(server.remoteUrl());
        CRingingDevice phone(server.remoteUrl());
        QVERIFY(laptop.client.logIn(kAccount, kPassword));
        QVERIFY(phone.client.logIn(kAccount, kPassword));

        auto *note = new CNoteItem;
        note->setState(StateNew);
        note->setType(TypeSchedule);
        note->setTitle(QStringLiteral("standup"));
        note->setSetAt(at("2027-03-10 10:00"));
        note->setContent("<p>daily</p>");
        CNoteAlarms alarms;
        alarms.minutesBefore = {15};
        note->setAlarms(alarms);
        QCOMPARE(laptop.client.engine.addNote(note), QString());
        QVERIFY(laptop.client.waitIdle());
        QVERIFY(phone.sync());

        // Both rang at 09:45.
        for (CRingingDevice *device : {&laptop, &phone}) {
            device->clock.m_now = at("2027-03-10 09:46");
            QVERIFY(device->client.store.setLastNotified(at("2027-03-10 09:40")));
            device->service.start();
            QCOMPARE(device->pending(), QStringList{"standup due"});
        }
        QSignalSpy laptopRings(&laptop.service, &CReminderService::remindersDue);
        QSignalSpy laptopLists(&laptop.service, &CReminderService::pendingChanged);

        // Snoozed on the phone: the laptop shows it snoozed after its next pass.
        const int phoneId = phone.client.storedNote(QStringLiteral("standup"))->localId();
        QVERIFY(phone.service.snooze(phoneId, 10));
        QVERIFY(phone.client.waitIdle());
        QVERIFY(laptop.sync());
        QTRY_COMPARE(laptop.pending(), QStringList{"standup snoozed"});

        // Dismissed on the phone: the laptop's snooze never rings.
        phone.clock.m_now = at("2027-03-10 09:50");
        QVERIFY(phone.service.dismiss(phoneId));
        QVERIFY(phone.client.waitIdle());
        QVERIFY(laptop.sync());
        QTRY_VERIFY(laptop.pending().isEmpty());
        // The window's list and the notification follow this signal.
        QTRY_VERIFY(laptopLists.count() >= 2);
        laptop.clock.m_now = at("2027-03-10 10:05");
        laptop.service.checkNow();
        QCOMPARE(laptopRings.count(), 0);
        QVERIFY(!laptop.service.armedFor().isValid());
        // One note on both devices, no conflict copies.
        QCOMPARE(laptop.client.storedNotes().size(), 1);
        QCOMPARE(laptop.client.failures, QStringList());
        QCOMPARE(phone.client.failures, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRemindersSync)
#include "tst_reminderssync.moc"
