// Two devices on one account against one real mirelo-server: seeded random sequences of new
// notes, edits, moves, deletions and passes on either device, with the server killed and started
// again at random points. Afterwards both devices and the server must hold the same notes, none
// twice, and every saved edit must still be there (in its note or in a conflict copy) unless a
// device that had it deleted the note.
//
// The suite runs a fixed set of seeds. MIRELO_TWODEVICES_SEEDS=N runs N seeds from
// MIRELO_TWODEVICES_FIRST (default 1000) instead (scripts/two-devices.sh).
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "EngineTestSupport.h"
#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("two_devices");
const QString kPassword = QStringLiteral("secret1");
// Marks the title of a conflict copy. runSeed leaves titles with this text out of its check for
// notes that are there twice.
const QLatin1String kCopyMark(" (conflict copy ");

// Every saved text is the text before it plus one new token: a note's text tells which edits
// it has seen.
QSet<QString> tokensOf(const QByteArray &content)
{
    // The digits are matched greedily, so "t12" is read as one token and not as "t1". "<p>t3</p>
    // t12" gives {t3, t12}.
    static const QRegularExpression token(QStringLiteral("t\\d+"));
    QSet<QString> found;
    auto it = token.globalMatch(QString::fromUtf8(content));
    while (it.hasNext())
        found.insert(it.next().captured());
    return found;
}

// One note in the form in which both devices and the server are compared. The text takes part only
// through its md5.
struct Seen
{
    int serverId;
    QString title;
    QString md5;
    QDateTime setAt;
    // Ordering looks at the id alone, while equality looks at every field. Sorted this way, two
    // lists line up note by note, and a difference in title, text or date still shows.
    bool operator<(const Seen &o) const { return serverId < o.serverId; }
    bool operator==(const Seen &o) const
    {
        return serverId == o.serverId && title == o.title && md5 == o.md5 && setAt == o.setAt;
    }
};

} // namespace

// runSeed builds a server and three clients, lets step act on the two devices, then compares all
// sides. One object serves every seed, so the counters, token lists and trace below must be back
// at their start before the next row; cleanup does that.
class TestTwoDevices : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerProcess> server;
    // Signs the account up and later lists what the server holds. It takes no part in the random
    // steps.
    std::unique_ptr<Device> lister;
    std::unique_ptr<EngineClient> devices[2];
    // Every random choice comes from here, so a seed repeats its draws. Timing is not repeated:
    // which notes a device shows at a step can depend on how far its calls have got.
    QRandomGenerator rng;
    bool down = false;
    int nextToken = 0;
    int nextNote = 0;
    QStringList saved; // every token saved on either device
    QSet<QString> deletedWith; // tokens in notes a device deleted while holding them
    QStringList trace;
    QElapsedTimer clock;

    // Needed after every restart: both devices and the lister must use the address that the new
    // server process reports.
    void pointAt(const QUrl &url)
    {
        for (auto &device : devices)
            device->network.setRemoteUrl(url);
        lister->manager.setRemoteUrl(url);
    }
    QList<CNoteItem *> visibleNotes(EngineClient &device)
    {
        QList<CNoteItem *> notes;
        for (CNoteItem *note : device.storedNotes()) {
            if (note->isVisible())
                notes << note;
        }
        return notes;
    }
    // Numbers are shared by both devices, so a token names exactly one edit. It counts as saved
    // before the save has run; the check right after each save ends the seed if that fails.
    QString newToken()
    {
        QString token = QStringLiteral("t%1").arg(++nextToken);
        saved << token;
        return token;
    }

    // One action on one device. Of 100 rolls, 22 add, 28 edit, 10 move, 10 delete, 18 ask for a
    // pass and 12 kill or start the server. Notes are also changed while the server is down, which
    // is how the devices drift apart.
    void step(int index)
    {
        const int who = int(rng.bounded(2));
        EngineClient &device = *devices[who];
        const QList<CNoteItem *> notes = visibleNotes(device);
        // Without a visible note this is null and the step becomes an add whatever the roll, so
        // the other branches may use note unchecked.
        CNoteItem *note = notes.isEmpty() ? nullptr : notes.at(int(rng.bounded(int(notes.size()))));
        const int roll = int(rng.bounded(100));
        QString what;
        if (roll < 22 || !note) {
            // The number is shared by both devices and no step changes a title, so the same title
            // twice at the end means one note was doubled.
            const QString title = QStringLiteral("n%1").arg(++nextNote);
            const QDate day = QDate(2024, 3, 1).addDays(rng.bounded(5));
            QVERIFY(device.add(title, QStringLiteral("<p>%1</p>").arg(newToken()), day));
            what = QStringLiteral("add ") + title;
        } else if (roll < 50) {
            // The stored note is left alone and the new text goes into a copy. Old text is kept in
            // front, so "<p>t1</p>" becomes "<p>t1</p> t4". An empty string from saveEdit means
            // success.
            CNoteItem *copy = CSyncEngine::copyForEdit(*note);
            copy->setContent(note->content() + ' ' + newToken().toUtf8());
            QCOMPARE(device.engine.saveEdit(copy), QString());
            what = QStringLiteral("edit ") + note->title();
        } else if (roll < 60) {
            CNoteItem *copy = CSyncEngine::copyForEdit(*note);
            // The date moves one to three days on. The added token lets the final check notice a
            // lost move as a lost edit.
            copy->setSetAt(note->setAt().addDays(1 + rng.bounded(3)));
            copy->setContent(note->content() + ' ' + newToken().toUtf8());
            QCOMPARE(device.engine.saveEdit(copy), QString());
            what = QStringLiteral("move ") + note->title();
        } else if (roll < 70) {
            // Tokens and title are read before deleteNote, after which note is not touched again.
            // Only tokens this device has seen are excused; an edit made elsewhere and not yet
            // fetched must survive.
            deletedWith.unite(tokensOf(note->content()));
            what = QStringLiteral("delete ") + note->title();
            QCOMPARE(device.engine.deleteNote(note), QString());
        } else if (roll < 88) {
            device.engine.requestPass();
            what = QStringLiteral("pass");
        } else if (!down) {
            // Killed outright, whatever it was doing.
            QVERIFY(signalServer(*server, SIGKILL));
            // The kill signal comes before stop(), so the server gets no chance to end in good
            // order.
            server->stop();
            down = true;
            what = QStringLiteral("kill the server");
        } else {
            QVERIFY2(server->start(), qPrintable(server->errorString()));
            pointAt(server->remoteUrl());
            down = false;
            what = QStringLiteral("start the server");
        }
        // restart() gives the time since the previous entry, so the figure includes the wait at
        // the end of the step before.
        trace << QStringLiteral("%1 %2: %3 (%4 ms)").arg(index).arg(who ? "B" : "A", what).arg(clock.restart());
        // Sometimes the next step comes while this one's calls are still on their way.
        const int wait = int(rng.bounded(3));
        // One step in three waits until the device is idle, one waits 0 to 29 ms, and one goes
        // straight on.
        if (wait == 0)
            QVERIFY(device.waitIdle());
        else if (wait == 1)
            QTest::qWait(int(rng.bounded(30)));
    }

    QList<Seen> seenOn(EngineClient &device)
    {
        QList<Seen> seen;
        for (CNoteItem *note : device.storedNotes()) {
            // A note must be marked as synchronised and its text must really hash to its stored
            // md5. One that fails makes the whole result empty, which cannot equal the server's
            // non-empty list.
            if (note->state() != StateSynced || CNoteItem::md5Of(note->content()) != note->md5()) {
                qWarning() << "not in step:" << note->title() << "state" << note->state();
                return {};
            }
            seen.append({note->serverId(), note->title(), note->md5(), note->setAt()});
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    void runSeed(quint32 seed, int steps)
    {
        rng.seed(seed);
        server = std::make_unique<ServerProcess>();
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        // The account must exist before the devices can log in, so the lister comes first.
        lister = std::make_unique<Device>(server->remoteUrl());
        QVERIFY(lister->signUp(kAccount, kPassword));
        for (auto &device : devices) {
            device = std::make_unique<EngineClient>(server->remoteUrl());
            device->session.setPulse(CAccountSession::Pulse::Never);
            QVERIFY(device->logIn(kAccount, kPassword));
        }
        clock.start();
        // A failed check inside step only leaves step, so the loop has to ask for the failure
        // itself.
        for (int i = 0; i < steps && !QTest::currentTestFailed(); ++i)
            step(i);
        if (QTest::currentTestFailed())
            return;
        if (down) {
            QVERIFY2(server->start(), qPrintable(server->errorString()));
            pointAt(server->remoteUrl());
            down = false;
        }
        trace << QStringLiteral("end: each device synchronises twice");
        // A goes before B, so what B sends in the first round reaches A only in the second.
        for (int round = 0; round < 2; ++round) {
            for (auto &device : devices) {
                device->engine.requestPass();
                QVERIFY(device->waitIdle());
            }
        }
        trace << QStringLiteral("synchronised (%1 ms)").arg(clock.restart());
        if (qEnvironmentVariableIsSet("MIRELO_TWODEVICES_TRACE"))
            qInfo().noquote() << trace.join(QLatin1Char('\n'));

        const QList<Seen> a = seenOn(*devices[0]);
        const QList<Seen> b = seenOn(*devices[1]);
        QList<Seen> remote;
        for (const RemoteNote &note : lister->listAll())
            remote.append({note.id, note.title, note.md5, note.setAt});
        std::sort(remote.begin(), remote.end());
        // The lists are printed before the checks, because the first failing check leaves the
        // function.
        if (!(a == remote && b == remote)) {
            for (int which = 0; which < 2; ++which) {
                for (CNoteItem *note : devices[which]->storedNotes())
                    qWarning().noquote() << (which ? "B" : "A") << note->serverId() << note->title() << note->state()
                                         << note->setAt().toString() << note->content();
            }
            for (const Seen &note : remote)
                qWarning().noquote() << "server" << note.serverId << note.title << note.setAt.toString();
        }
        // seenOn also returns an empty list on failure. Without this line, an empty server would
        // match it.
        QVERIFY(!remote.isEmpty());
        QCOMPARE(a.size(), remote.size());
        QVERIFY(a == remote);
        QVERIFY(b == remote);

        // No note twice: every note keeps its title; conflict copies are notes of their own.
        QSet<QString> titles;
        for (const Seen &note : remote) {
            if (note.title.contains(kCopyMark))
                continue;
            QVERIFY2(!titles.contains(note.title), qPrintable(note.title + QStringLiteral(" is there twice")));
            titles.insert(note.title);
        }

        for (int which = 0; which < 2; ++which) {
            QSet<QString> present;
            for (CNoteItem *note : devices[which]->storedNotes())
                present.unite(tokensOf(note->content()));
            // Say A deletes a note holding t1 and t4 while B has added t7 to it unseen. t1 and t4
            // may be gone, but t7 must be found on both devices.
            for (const QString &token : std::as_const(saved)) {
                if (!present.contains(token) && !deletedWith.contains(token))
                    QFAIL(qPrintable(QStringLiteral("edit %1 is lost on device %2").arg(token).arg(which ? "B" : "A")));
            }
        }
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        CPasswordHasher::useFastLimitsForTesting();
        // There is no GUI to show an error box in, so the text goes to the test output.
        CDatabaseManager::setErrorBoxHandler([](const QString &, const QString &text) { qWarning() << text; });
    }
    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "steps:\n" << trace.join(QLatin1Char('\n'));
            // Runs before the clients are released, as it reads from them. A device can still be
            // null when the seed failed during setup.
            for (auto &device : devices) {
                if (device)
                    qWarning() << "failures:" << device->failures;
            }
            if (server)
                qWarning().noquote() << "server log (since the last start):\n"
                                     << QString::fromUtf8(server->log().right(6000));
        }
        // The clients go before the server they talk to.
        for (int i = 1; i >= 0; --i)
            devices[i].reset();
        lister.reset();
        server.reset();
        down = false;
        nextToken = 0;
        nextNote = 0;
        saved.clear();
        deletedWith.clear();
        trace.clear();
    }

    void randomSequences_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        // Gives 0 when the variable is unset or not a number, and then the choices further down
        // apply: one named seed, else seeds 1 to 10.
        const int count = qEnvironmentVariableIntValue("MIRELO_TWODEVICES_SEEDS");
        if (count > 0) {
            // Asking whether it is set keeps an explicit 0 apart from the default 1000.
            const int first = qEnvironmentVariableIsSet("MIRELO_TWODEVICES_FIRST")
                                  ? qEnvironmentVariableIntValue("MIRELO_TWODEVICES_FIRST")
                                  : 1000;
            for (int i = 0; i < count; ++i)
                QTest::addRow("seed %d", first + i) << quint32(first + i) << 60;
            return;
        }
        const QString only = qEnvironmentVariable("MIRELO_TWODEVICES_SEED");
        if (!only.isEmpty()) {
            QTest::addRow("seed %s", qPrintable(only)) << quint32(only.toUInt()) << 40;
            return;
        }
        for (quint32 seed = 1; seed <= 10; ++seed)
            QTest::addRow("seed %u", seed) << seed << 40;
    }
    void randomSequences()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        runSeed(seed, steps);
    }
};

QTEST_GUILESS_MAIN(TestTwoDevices)
#include "tst_twodevices.moc"
