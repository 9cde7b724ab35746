// The synchronisation engine without any window, against a real mirelo-server process, with a
// second client of the same account acting as another device (scenarios that need no process
// run on the in-process server: tst_engineinprocess).
#include "CAttachmentItem.h"
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CPassState.h"
#include "EngineTestSupport.h"
#include "ServerProcess.h"
#include "StubHttpServer.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <utility>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("erin_001");
const QString kPassword = QStringLiteral("secret1");

// Deletes a note through a client of its own on another thread while this one blocks: a request
// this thread has just posted goes out only after the deletion was served.
bool removeElsewhere(const QUrl &remoteUrl, int serverId)
{
    bool ok = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        Device other(remoteUrl);
        ok = other.logIn(kAccount, kPassword) && other.remove(serverId);
    }));
    thread->start();
    thread->wait();
    return ok;
}

// Changes a note the same way (another device) while this thread blocks.
bool updateElsewhere(const QUrl &remoteUrl, int serverId, const QString &title, const QByteArray &content)
{
    bool ok = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        Device other(remoteUrl);
        ok = other.logIn(kAccount, kPassword) && other.update(serverId, title, content, today());
    }));
    thread->start();
    thread->wait();
    return ok;
}

QByteArray listPage(const QList<QPair<int, QString>> &notes, const QList<int> &versions)
{
    QByteArray json = R"({"action":"get_note_list_by_offset","result":0,"error":"","offset":0,"notes":[)";
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const QByteArray content = "<p>" + notes.at(i).second.toUtf8() + "</p>";
        json += (i > 0 ? "," : "")
                + QStringLiteral(R"({"id":%1,"type":1,"set_at":"%2","title":"%3","md5":"%4","content_size":%5,)"
                                 R"("attachments":[],"version":%6})")
                      .arg(notes.at(i).first)
                      .arg(today().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), notes.at(i).second,
                           QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()))
                      .arg(content.size())
                      .arg(versions.at(i))
                      .toUtf8();
    }
    return json + "]}";
}

QByteArray contentAnswer(int serverId, int version, const QByteArray &content)
{
    return QStringLiteral(R"({"action":"get_note_content","result":0,"error":"","note_id":%1,"version":%2})")
               .arg(serverId)
               .arg(version)
               .toUtf8()
           + content;
}

} // namespace

class TestSyncEngine : public QObject, private ServerFixture, private ClientFixture
{
    Q_OBJECT

    void pulse()
    {
        c->session.pulse();
        QVERIFY(c->waitIdle());
    }
    QStringList remoteTitles() { return SyncTest::remoteTitles(*device); }
    // The visible local notes, and every one of them in step with its server copy.
    QStringList checkedLocalTitles() { return checkedTitles(c->storedNotes(), *device); }
    void seed(int count, const QString &prefix = QStringLiteral("server note")) { seedServer(*device, count, prefix); }

    // Restarted as a server from before get_note_contents (its amount answer says nothing of it,
    // and it refuses the call).
    void restartWithoutBatchCall()
    {
        server->stop();
        qputenv("MIRELO_SERVER_WITHOUT_BATCH_CALL", "1");
        const bool started = server->startAgain();
        qunsetenv("MIRELO_SERVER_WITHOUT_BATCH_CALL");
        QVERIFY2(started, qPrintable(server->errorString()));
    }

private slots:
    void initTestCase() { initEngineTestCase(); }
    void init()
    {
        QVERIFY2(startServer(kAccount, kPassword), qPrintable(serverError()));
        startClient(server->remoteUrl(), kAccount, kPassword);
    }
    void cleanup()
    {
        if (server->isRunning())
            signalServer(*server, SIGCONT);
        stopClient();
        stopServer();
    }

    void serverNotesArriveInPages_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("batchCall");
        QTest::addColumn<int>("batches");
        QTest::newRow("23 notes: pages at 0, 10 and 20") << 23 << 3 << true << 1;
        QTest::newRow("20 notes: the amount ends the pass after two pages") << 20 << 2 << true << 1;
        QTest::newRow("9 notes: one page") << 9 << 1 << true << 1;
        QTest::newRow("no notes: no page") << 0 << 0 << true << 0;
        QTest::newRow("123 notes: contents 50 to a call") << 123 << 13 << true << 3;
        QTest::newRow("23 notes, older server: one call per content") << 23 << 3 << false << 0;
        QTest::newRow("9 notes, older server") << 9 << 1 << false << 0;
    }
    void serverNotesArriveInPages()
    {
        QFETCH(int, amount);
        QFETCH(int, pages);
        QFETCH(bool, batchCall);
        QFETCH(int, batches);
        if (!batchCall)
            restartWithoutBatchCall();
        seed(amount);
        logIn();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 1);
        QCOMPARE(log->count(QStringLiteral("get_note_list_by_offset")), pages);
        QCOMPARE(log->count(QStringLiteral("get_note_content")), batchCall ? 0 : amount);
        QCOMPARE(log->count(QStringLiteral("get_note_contents")), batches);
        QCOMPARE(checkedLocalTitles().size(), amount);
        if (amount > 0) {
            QCOMPARE(c->progressTotal, amount);
            QCOMPARE(c->progressDone, amount);
        }
        QVERIFY(!c->passRunning);
        QCOMPARE(c->passesFinished, 1);
        QCOMPARE(engine->counts().received, amount);

        // Nothing changed: the next pass reads the list only.
        log->actions.clear();
        runPass();
        QCOMPARE(log->count(QStringLiteral("get_note_list_by_offset")), pages);
        QCOMPARE(log->count(QStringLiteral("get_note_content")), 0);
        QCOMPARE(log->count(QStringLiteral("get_note_contents")), 0);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 0);
    }

    // Notes in step with the server stay rows through a pass: what the list changed, and what it
    // left out, come into memory; the rest does not.
    void unchangedNotesStayRows()
    {
        seed(23);
        logIn();
        const QList<RemoteNote> listed = device->listAll();
        QCOMPARE(listed.size(), 23);
        const RemoteNote &changed = listed.at(3);
        const RemoteNote &gone = listed.at(7);
        QVERIFY(device->update(changed.id, QStringLiteral("changed elsewhere"), "<p>" + changed.title.toUtf8() + "</p>",
                               changed.setAt));
        QVERIFY(device->remove(gone.id));
        const int loadedBefore = int(store->loadedNotes().size());
        log->actions.clear();
        runPass();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(log->count(QStringLiteral("get_note_contents")), 0);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 0);
        QCOMPARE(log->count(QStringLiteral("get_note_content")), 1); // whether the left-out one exists
        QCOMPARE(engine->counts().removed, 1);
        QCOMPARE(int(store->loadedNotes().size()), loadedBefore + 1);
        QCOMPARE(store->loadedNoteByServerId(changed.id)->title(), QStringLiteral("changed elsewhere"));
        QCOMPARE(checkedLocalTitles(), remoteTitles());
        QCOMPARE(checkedLocalTitles().size(), 22);
    }

    // Contents reach the store byte for byte, whether they come as JSON strings of a batch
    // answer or after a single content answer's object.
    void contentsArriveByteForByte_data()
    {
        QTest::addColumn<bool>("batchCall");
        QTest::newRow("several contents per call") << true;
        QTest::newRow("older server: one call per content") << false;
    }
    void contentsArriveByteForByte()
    {
        QFETCH(bool, batchCall);
        if (!batchCall)
            restartWithoutBatchCall();
        const QList<QByteArray> contents{
            "<p>\"quoted\" and \\ back\\\\slashes \\u0041 \\n</p>",
            "\r\n<p>line\rbreaks\n\ttabs\x01\x1f\x7f</p>\n",
            "  <p>blanks at both ends</p> \t",
            "<p>\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xe2\x80\xa8</p>",
            "<p>a backslash before a line break \\\n and a quote \\\"</p>",
            "/<\\/script>/",
        };
        QList<int> ids;
        for (int i = 0; i < contents.size(); ++i)
            ids << device->insert(QStringLiteral("note %1").arg(i), contents.at(i), today());
        logIn();
        QCOMPARE(log->count(QStringLiteral("get_note_contents")), batchCall ? 1 : 0);
        for (int i = 0; i < contents.size(); ++i) {
            const CNoteItem *note = store->findNoteByServerId(ids.at(i));
            QVERIFY(note);
            QCOMPARE(note->content(), contents.at(i));
            QCOMPARE(note->content(), device->content(ids.at(i)));
        }
    }

    // A batch answer stops at 4 MiB of content: the notes it left out are asked for again.
    void contentsLeftOutForSizeAreAskedAgain()
    {
        QList<int> ids;
        for (int i = 0; i < 5; ++i)
            ids << device->insert(QStringLiteral("large %1").arg(i), QByteArray(1536 * 1024, char('a' + i)), today());
        logIn();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(log->count(QStringLiteral("get_note_contents")), 2);
        QCOMPARE(checkedLocalTitles().size(), 5);
        for (const int id : std::as_const(ids))
            QCOMPARE(store->findNoteByServerId(id)->content(), device->content(id));
    }

    void everyPassAsksForTheAmount()
    {
        logIn(); // the account is empty: that pass ends at the amount
        QVERIFY(device->insert(QStringLiteral("late"), "<p>late</p>", today()) > 0);
        runPass();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 2);
        QCOMPARE(checkedLocalTitles(), QStringList{"late"});
    }

    void noteNeverSentGoesWithoutARequest()
    {
        c->loginLocally(kAccount, kPassword);
        CNoteItem *note = c->add(QStringLiteral("offline"), QStringLiteral("x"), QDate::currentDate());
        QVERIFY(note);
        QVERIFY(c->waitIdle()); // the dead-end insert: no server login, nothing answered
        note = c->storedNote(QStringLiteral("offline"));
        QVERIFY(note && note->serverId() < 1);
        log->actions.clear();
        QSignalSpy removed(engine, &CSyncEngine::noteRemoved);
        QCOMPARE(engine->deleteNote(note), QString());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(c->storedNotes().size(), 0);
        QVERIFY(c->waitIdle());
        QCOMPARE(log->actions, QStringList());
    }

    void otherDeviceChangesArriveAfterAPulse()
    {
        const int a = device->insert(QStringLiteral("a"), "<p>a</p>", today(1));
        const int b = device->insert(QStringLiteral("b"), "<p>b</p>", today(2));
        const int cc = device->insert(QStringLiteral("c"), "<p>c</p>", today(3));
        QVERIFY(a > 0 && b > 0 && cc > 0);
        logIn();
        QCOMPARE(checkedLocalTitles(), QStringList({"a", "b", "c"}));

        const QDateTime moved(QDate::currentDate().addDays(QDate::currentDate().day() < 15 ? 5 : -5), QTime(9, 0));
        QVERIFY(device->update(b, QStringLiteral("b2"), "<p>b, second version</p>", moved));
        QVERIFY(device->remove(cc));
        QVERIFY(device->insert(QStringLiteral("d"), "<p>d</p>", today(4)) > 0);
        const int passes = log->count(QStringLiteral("get_amount_of_notes"));
        QSignalSpy dates(engine, &CSyncEngine::noteDateChanged);
        QSignalSpy removed(engine, &CSyncEngine::noteRemoved);
        pulse();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), passes + 1);
        QCOMPARE(checkedLocalTitles(), QStringList({"a", "b2", "d"}));
        QCOMPARE(store->findNoteByServerId(b)->content(), QByteArray("<p>b, second version</p>"));
        QCOMPARE(store->findNoteByServerId(b)->setAt(), moved);
        // The views hear of both days of the moved note and of the removed one.
        QSet<QDate> days;
        for (const QList<QVariant> &args : std::as_const(dates))
            days.insert(args.at(0).toDate());
        QVERIFY(days.contains(moved.date()));
        QVERIFY(days.contains(QDate::currentDate()));
        QCOMPARE(removed.size(), 1);

        // The stamp of that pulse was saved: the next pulse starts nothing.
        pulse();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), passes + 1);
    }

    void notesTheServerNoLongerListsGoExceptUnsentOnes()
    {
        const int a = device->insert(QStringLiteral("gone"), "<p>gone</p>", today(1));
        const int b = device->insert(QStringLiteral("gone too"), "<p>gone too</p>", today(2));
        // An account the server reports empty keeps its local notes; this one keeps a note.
        QVERIFY(device->insert(QStringLiteral("stays"), "<p>stays</p>", today(3)) > 0);
        logIn();
        // Left by an earlier session: a note never sent, and an unsent edit of b.
        QVERIFY(c->addStored(QStringLiteral("never sent"), StateNew, today()));
        CNoteItem *edited = store->findNoteByServerId(b);
        edited->setState(StateModified);
        QCOMPARE(store->saveNoteState(edited), QString());
        QVERIFY(device->remove(a));
        QVERIFY(device->remove(b));

        runPass();
        QCOMPARE(c->failures, QStringList());
        // The unsent edit of a note deleted elsewhere is kept and sent again as a new note.
        const QStringList expected{"gone too", "never sent", "stays"};
        QCOMPARE(checkedLocalTitles(), expected);
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(engine->counts().removed, 1);
        QVERIFY(store->findNoteByServerId(b) == nullptr);
        // The pass's own inserts were answered like the queue's: later passes send nothing again.
        runPass();
        runPass();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 2);
    }

    // Another device deletes the first listed note between the pass's first and second page: the
    // offset of the second page then skips one note that is still on the server. (Pages go one
    // at a time here, so that the deletion falls between two of them.)
    void noteHiddenByPagingIsKept_data()
    {
        QTest::addColumn<bool>("editedHere");
        QTest::newRow("synced") << false;
        QTest::newRow("edited here") << true;
    }
    void noteHiddenByPagingIsKept()
    {
        QFETCH(bool, editedHere);
        seed(25);
        logIn();
        QList<int> ids;
        for (const RemoteNote &note : device->listAll())
            ids << note.id;
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids.size(), 25);
        CNoteItem *hidden = store->findNoteByServerId(ids.at(10));
        QVERIFY(hidden);
        const QString hiddenTitle = hidden->title();
        if (editedHere) {
            // An edit left unsent by an earlier session: only a pass sends it.
            hidden->setTitle(QStringLiteral("edited here"));
            hidden->setState(StateModified);
            QCOMPARE(store->saveNote(hidden), QString());
        }
        QVERIFY(device->update(ids.at(24), QStringLiteral("server note 24 changed"), "<p>changed</p>", today(30)));
        engine->setPagesInFlight(1);
        int pages = 0;
        bool removed = false;
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("get_note_list_by_offset") && ++pages == 2)
                removed = removeElsewhere(server->remoteUrl(), ids.at(0));
        };
        runPass();
        log->onSent = nullptr;
        QVERIFY(removed);
        QCOMPARE(c->failures, QStringList());
        QVERIFY(store->findNoteByServerId(ids.at(10)));
        QCOMPARE(engine->counts().removed, 0);
        // The first note was listed before it went: the next pass drops it.
        runPass();
        QCOMPARE(c->failures, QStringList());
        QVERIFY(!store->findNoteByServerId(ids.at(0)));
        QCOMPARE(engine->counts().removed, 1);
        QStringList expected = remoteTitles();
        QCOMPARE(expected.size(), 24);
        QCOMPARE(expected.count(editedHere ? QStringLiteral("edited here") : hiddenTitle), 1);
        QCOMPARE(checkedLocalTitles(), expected);
    }

    // The server made the note but its answer was lost: sending it again, by the queue or by a
    // pass, must not make a second one.
    void repeatedInsertMakesNoSecondNote_data()
    {
        QTest::addColumn<bool>("byPass");
        // Edited after the lost answer, as after a restart: nothing here remembers the attempt.
        QTest::addColumn<QString>("editedTitle");
        QTest::newRow("queue") << false << QString();
        QTest::newRow("pass") << true << QString();
        QTest::newRow("queue, edited since") << false << QStringLiteral("sent once, edited");
        QTest::newRow("pass, edited since") << true << QStringLiteral("sent once, edited");
    }
    void repeatedInsertMakesNoSecondNote()
    {
        QFETCH(bool, byPass);
        QFETCH(QString, editedTitle);
        logIn();
        CNoteItem *note = c->addStored(QStringLiteral("sent once"), StateNew, today());
        QVERIFY(note);
        // The first attempt, answered to somebody else: the same request with this store's key.
        const QString key = store->deviceId() + QLatin1Char(':') + QString::number(note->localId());
        QVERIFY(key.size() > 30);
        QCOMPARE(store->deviceId() + QLatin1Char(':') + QString::number(note->localId()), key);
        QSignalSpy answered(&device->manager, &CNetworkManager::readyReadyfinished);
        QVERIFY(device->manager.insertNoteItem(note, key));
        QVERIFY(answered.wait(10000));
        QCOMPARE(device->manager.result(), 0);
        const int first = device->manager.value(QStringLiteral("note_id")).toInt();
        QVERIFY(first > 0);
        const QString title = editedTitle.isEmpty() ? QStringLiteral("sent once") : editedTitle;
        if (!editedTitle.isEmpty()) {
            note->setTitle(editedTitle);
            QCOMPARE(store->saveNote(note), QString());
        }
        if (byPass)
            runPass();
        else
            engine->queueUnsent();
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(note->serverId(), first);
        QCOMPARE(remoteTitles(), QStringList{title});
        runPass();
        QCOMPARE(checkedLocalTitles(), QStringList{title});
    }

    // A note made here and deleted on another device while edited here goes up again; its key
    // is known to the server as that of a deleted note.
    void renewedNoteIsSentAgainThoughItsKeyWasUsed()
    {
        // An account the server reports empty keeps its notes as they are: this one is not empty.
        QVERIFY(device->insert(QStringLiteral("other"), "<p>other</p>", today(1)) > 0);
        logIn();
        CNoteItem *note = c->add(QStringLiteral("mine"), QStringLiteral("first"), QDate::currentDate());
        QVERIFY(note);
        QVERIFY(c->waitIdle());
        const int id = note->serverId();
        QVERIFY(id > 0);
        QVERIFY(device->remove(id));
        note->setTitle(QStringLiteral("mine, edited"));
        note->setState(StateModified);
        QCOMPARE(store->saveNote(note), QString());
        log->actions.clear();
        runPass();
        QCOMPARE(c->failures, QStringList());
        QVERIFY(note->serverId() > 0 && note->serverId() != id);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 2); // refused with its key, then without
        const QStringList expected{"mine, edited", "other"};
        QCOMPARE(remoteTitles(), expected);
        runPass();
        QCOMPARE(checkedLocalTitles(), expected);
    }

    void passRequestedWhileAnInsertIsOnItsWayWaitsForIt()
    {
        QVERIFY(device->insert(QStringLiteral("listed"), "<p>listed</p>", today()) > 0);
        logIn();
        QVERIFY(c->addStored(QStringLiteral("never sent"), StateNew, today()));
        // As the pass sends its insert, ask for the next pass right away.
        bool asked = false;
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("update_note_item") && !asked) {
                asked = true;
                engine->requestPass();
            }
        };
        runPass();
        QVERIFY(asked);
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 3);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 1);
        QCOMPARE(remoteTitles(), QStringList({"listed", "never sent"}));
        QCOMPARE(checkedLocalTitles(), QStringList({"listed", "never sent"}));
    }

    void repeatedPassesCreateNoDuplicates()
    {
        seed(12, QStringLiteral("old"));
        logIn();
        QVERIFY(c->add(QStringLiteral("n1"), QStringLiteral("one"), QDate::currentDate()));
        QVERIFY(c->addStored(QStringLiteral("n2"), StateNew, today()));
        engine->requestPass();
        // Made while the pass runs: queued behind it.
        QVERIFY(c->add(QStringLiteral("n3"), QStringLiteral("three"), QDate::currentDate()));
        engine->requestPass();
        QVERIFY(c->waitIdle());
        for (int i = 0; i < 3; ++i) {
            runPass();
            pulse();
        }
        QStringList expected{"n1", "n2", "n3"};
        for (int i = 0; i < 12; ++i)
            expected << QStringLiteral("old %1").arg(i, 2, 10, QLatin1Char('0'));
        expected = sorted(expected);
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QCOMPARE(c->failures, QStringList());
    }

    void serverKilledDuringAPassLosesAndDuplicatesNothing()
    {
        seed(35);
        // An earlier offline session left a never-sent note.
        c->loginLocally(kAccount, kPassword);
        QVERIFY(c->addStored(QStringLiteral("offline"), StateNew, today()));
        store->resetCurrentUser();

        // Kill the server as the pass asks for its second page, with the first page's content
        // downloads still on their way.
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("get_note_list_by_offset") && log->count(action) == 2)
                QVERIFY(signalServer(*server, SIGKILL));
        };
        c->session.logIn(kAccount, kPassword, CAccountSession::Remember::No);
        QVERIFY(c->waitIdle());
        log->onSent = nullptr;
        QCOMPARE(c->failures, QStringList());
        QVERIFY(!c->passRunning);
        QCOMPARE(engine->pendingOperation(), int(OpNone));
        // A listed note is written whole, with its content, or not at all. (The one made here
        // went up at the login, before the pass.)
        for (const CNoteItem *note : c->storedNotes()) {
            if (note->serverId() > 0 && note->title() != QLatin1String("offline")) {
                QCOMPARE(note->state(), int(StateSynced));
                QVERIFY(note->content().startsWith("<p>"));
            }
        }

        // A note made while the server is down waits for the next try.
        CNoteItem *made = c->add(QStringLiteral("made while down"), QStringLiteral("x"), QDate::currentDate());
        QVERIFY(made);
        QVERIFY(c->waitIdle());
        QVERIFY(engine->queuedUploads().contains(made));
        QCOMPARE(engine->queuedOperations(), QList<int>{OpUpload});
        QCOMPARE(engine->pendingOperation(), int(OpNone));
        QVERIFY(engine->isSettled());

        QVERIFY2(server->start(), qPrintable(server->errorString()));
        c->network.setRemoteUrl(server->remoteUrl());
        device->manager.setRemoteUrl(server->remoteUrl());
        runPass();
        runPass();
        QCOMPARE(c->failures, QStringList());

        QStringList expected{"made while down", "offline"};
        for (int i = 0; i < 35; ++i)
            expected << QStringLiteral("server note %1").arg(i, 2, 10, QLatin1Char('0'));
        expected = sorted(expected);
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QVERIFY(engine->queuedUploads().isEmpty());
        QCOMPARE(engine->unsentNotes(), 0);
    }

    void refusedUploadEndsTheQueueOperation()
    {
        const int id = device->insert(QStringLiteral("shared"), "<p>shared</p>", today());
        logIn();
        QVERIFY(device->remove(id));
        c->edit(store->findNoteByServerId(id), QStringLiteral("shared, edited"), QStringLiteral("e"));
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList{"The note does not exist on the server."});
        QCOMPARE(engine->pendingOperation(), int(OpNone));

        // The queue still works, and a pass settles the rest: the refused edit of the note
        // deleted elsewhere is kept and goes up as a new note.
        c->failures.clear();
        QVERIFY(c->add(QStringLiteral("next"), QStringLiteral("n"), QDate::currentDate()));
        QVERIFY(c->waitIdle());
        runPass();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(remoteTitles(), QStringList({"next", "shared, edited"}));
        QCOMPARE(checkedLocalTitles(), QStringList({"next", "shared, edited"}));
    }

    void queueWhileAnInsertIsOnItsWay_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("entry with nothing to send") << "queue synced" << QStringList({"first", "old", "second"});
        QTest::newRow("queued note destroyed") << "delete second" << QStringList({"first", "old"});
        QTest::newRow("note deleted before its insert is answered") << "delete first" << QStringList({"old", "second"});
        QTest::newRow("note edited before its insert is answered")
            << "edit first" << QStringList({"first, edited", "old", "second"});
    }
    void queueWhileAnInsertIsOnItsWay()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, expected);
        QVERIFY(device->insert(QStringLiteral("old"), "<p>old</p>", today()) > 0);
        logIn();
        // The server holds every call until it is resumed.
        QVERIFY(signalServer(*server, SIGSTOP));
        CNoteItem *first = c->add(QStringLiteral("first"), QStringLiteral("1"), QDate::currentDate());
        CNoteItem *second = c->add(QStringLiteral("second"), QStringLiteral("2"), QDate::currentDate());
        QVERIFY(first && second);
        QCOMPARE(engine->pendingOperation(), int(OpUpload));
        if (step == QLatin1String("queue synced")) {
            engine->queueUpload(c->storedNote(QStringLiteral("old")));
        } else if (step == QLatin1String("delete second")) {
            QCOMPARE(engine->deleteNote(second), QString());
            QVERIFY(!engine->queuedUploads().contains(second));
        } else if (step == QLatin1String("delete first")) {
            QCOMPARE(engine->deleteNote(first), QString());
        } else {
            c->edit(first, QStringLiteral("first, edited"), QStringLiteral("1, edited"));
        }
        QVERIFY(signalServer(*server, SIGCONT));
        QVERIFY(c->waitIdle());
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QVERIFY(engine->queuedUploads().isEmpty());
        QCOMPARE(c->failures, QStringList());
        // No insert went out twice.
        QVERIFY(log->count(QStringLiteral("update_note_item")) <= 3);
    }

    void attachmentDeletionGoesOutAfterItsNote()
    {
        // Another device made a note with two attachments.
        CNoteItem made;
        made.setLocalId(7);
        made.setTitle(QStringLiteral("with files"));
        made.setSetAt(today());
        made.setContent("<p>files</p>");
        QList<CAttachmentItem *> files;
        for (const char *name : {"a.txt", "b.txt"}) {
            auto *file = new CAttachmentItem(&made);
            file->setFileName(QString::fromLatin1(name));
            files << file;
        }
        made.setAttachments(files);
        QSignalSpy answered(&device->manager, &CNetworkManager::readyReadyfinished);
        QVERIFY(device->manager.updateNoteItem(&made, false) && answered.wait());
        const int id = device->manager.value(QStringLiteral("note_id")).toInt();
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        QCOMPARE(note->attachments().size(), 2);

        // Here the first file is deleted; the note goes up, then the deletion, the other file
        // asks for nothing.
        note->attachments().first()->setState(StateDeleted);
        note->setState(StateModified);
        QCOMPARE(store->saveNoteState(note), QString());
        log->actions.clear();
        engine->queueUpload(note);
        QVERIFY(c->waitIdle());
        QCOMPARE(log->actions, QStringList({"update_note_item", "delete_attachment_item"}));
        QCOMPARE(c->failures, QStringList());
        const QList<RemoteNote> remote = device->listAll();
        QCOMPARE(remote.size(), 1);
        QCOMPARE(remote.first().attachments, 1);
        QCOMPARE(note->state(), int(StateSynced));
    }

    void logoutKeepsUploadsToTheirAccount()
    {
        QVERIFY(device->insert(QStringLiteral("listed"), "<p>listed</p>", today()) > 0);
        logIn();
        QVERIFY(signalServer(*server, SIGSTOP));
        QVERIFY(c->add(QStringLiteral("sent before logout"), QStringLiteral("s"), QDate::currentDate()));
        QVERIFY(c->add(QStringLiteral("queued at logout"), QStringLiteral("q"), QDate::currentDate()));
        c->session.logOut();
        QVERIFY(engine->queuedUploads().isEmpty());
        QVERIFY(signalServer(*server, SIGCONT));
        QVERIFY(c->waitIdle()); // the insert is answered while nobody is logged in

        // Another account here: nothing of the first one goes out under its login.
        Device other(server->remoteUrl());
        QVERIFY(other.signUp(QStringLiteral("frank_01"), kPassword));
        QVERIFY(c->logIn(QStringLiteral("frank_01"), kPassword));
        QCOMPARE(other.listAll().size(), 0);
        c->session.logOut();

        // Back on the first account: the answered insert is taken over, the other note sent.
        logIn();
        const QStringList expected{"listed", "queued at logout", "sent before logout"};
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QCOMPARE(c->failures, QStringList());
    }

    // Failure shapes the real server does not produce, from an in-process stand-in.
    void brokenAnswersEndThePass_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        const QByteArray page = "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[]}";
        QTest::newRow("unreadable answer")
            << QByteArray("this is no answer") << 200 << int(StubHttpServer::Mode::Answer) << true;
        QTest::newRow("error page") << QByteArray("<html>oops</html>") << 500 << int(StubHttpServer::Mode::Answer)
                                    << true;
        QTest::newRow("cut short") << page << 200 << int(StubHttpServer::Mode::CutShort) << false;
        QTest::newRow("no answer until the timeout") << page << 200 << int(StubHttpServer::Mode::Hang) << true;
    }
    void brokenAnswersEndThePass()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(bool, shown);
        QVERIFY(device->insert(QStringLiteral("kept"), "<p>kept</p>", today()) > 0);
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue("{\"action\":\"get_amount_of_notes\",\"result\":0,\"amount\":1}");
        stub.enqueue({body, status, StubHttpServer::Mode(mode)});
        c->network.setRemoteUrl(stub.remoteUrl());
        c->network.setTransferTimeout(500);

        QSignalSpy finished(engine, &CSyncEngine::passFinished);
        engine->requestPass();
        QVERIFY(c->waitIdle());
        QCOMPARE(stub.requests().size(), 2);
        QCOMPARE(c->failures.size(), shown ? 1 : 0);
        if (StubHttpServer::Mode(mode) == StubHttpServer::Mode::Hang)
            QCOMPARE(c->failures.value(0), QStringLiteral("Network timeout."));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(!c->passRunning);
        QCOMPARE(engine->pendingOperation(), int(OpNone));
        QVERIFY(engine->queuedOperations().isEmpty());
        // Nothing was taken from the broken page: the local note stays, and the next pass works.
        c->network.setRemoteUrl(server->remoteUrl());
        c->failures.clear();
        runPass();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(checkedLocalTitles(), QStringList{"kept"});
    }

    // A listed note whose content does not come leaves nothing behind (no hidden row, no object
    // in memory); the next pass takes it whole, once.
    void noteWhoseContentFailsComesWithTheNextPass_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::newRow("deleted on the server meanwhile")
            << QByteArray("{\"action\":\"get_note_content\",\"result\":5,\"error\":\"gone\"}") << 200
            << int(StubHttpServer::Mode::Answer);
        QTest::newRow("error page") << QByteArray("<html>oops</html>") << 500 << int(StubHttpServer::Mode::Answer);
        QTest::newRow("cut short") << QByteArray("{\"action\":\"get_note_content\",\"result\":0,\"note_id\":7}<p>x</p>")
                                   << 200 << int(StubHttpServer::Mode::CutShort);
    }
    void noteWhoseContentFailsComesWithTheNextPass()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, mode);
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const QByteArray amount = "{\"action\":\"get_amount_of_notes\",\"result\":0,\"amount\":1}";
        const QByteArray page = "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[{\"id\":7,\"type\":1,"
                                "\"set_at\":\"2012-10-10 18:42:05\",\"title\":\"late\",\"md5\":\"abc\",\"version\":3,"
                                "\"attachments\":[]}]}";
        stub.enqueue(amount);
        stub.enqueue(page);
        stub.enqueue({body, status, StubHttpServer::Mode(mode)});
        c->network.setRemoteUrl(stub.remoteUrl());
        engine->requestPass();
        QVERIFY(c->waitIdle());
        QVERIFY(engine->isSettled());
        QVERIFY(!store->findNoteByServerId(7));
        QVERIFY(!engine->findChild<CNoteItem *>());
        for (const CNoteItem *note : c->storedNotes())
            QVERIFY(note->serverId() != 7);

        stub.enqueue(amount);
        stub.enqueue(page);
        stub.enqueue("{\"action\":\"get_note_content\",\"result\":0,\"note_id\":7,\"version\":3}<p>late</p>");
        engine->requestPass();
        QVERIFY(c->waitIdle());
        QVERIFY(engine->isSettled());
        int copies = 0;
        for (const CNoteItem *note : c->storedNotes()) {
            if (note->serverId() != 7)
                continue;
            ++copies;
            QCOMPARE(note->state(), int(StateSynced));
            QCOMPARE(note->content(), QByteArray("<p>late</p>"));
            QCOMPARE(note->serverVersion(), 3);
        }
        QCOMPARE(copies, 1);
    }

    // A change saved as modified by an earlier run has no queue entry: only a pass sends it.
    void passSendsAChangeLeftByAnEarlierRun()
    {
        const int id = device->insert(QStringLiteral("agenda"), "<p>agenda</p>", today());
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        QVERIFY(note);
        note->setTitle(QStringLiteral("agenda, offline edit"));
        note->setContent("<p>agenda, offline edit</p>");
        note->setState(StateModified);
        QCOMPARE(store->saveNote(note), QString());
        QVERIFY(engine->queuedUploads().isEmpty());
        runPass();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(remoteTitles(), QStringList{"agenda, offline edit"});
        QCOMPARE(device->content(id), QByteArray("<p>agenda, offline edit</p>"));
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 1);
    }

    // The user edits a note whose newer server text is still on its way: the late text must not
    // overwrite the edit, and the edit (based on the older text) must not overwrite the newer
    // one on the server. Both stay: the note takes the server's, the edit becomes a copy.
    void localEditOverContentStillOnItsWayKeepsBoth()
    {
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        logIn();
        QVERIFY(device->update(id, QStringLiteral("plan"), "<p>plan B</p>", today()));
        // Hold the server as the pass asks for the new content, and edit the note meanwhile.
        log->onSent = [&](const QString &action) {
            if (action.startsWith(QLatin1String("get_note_content")))
                QVERIFY(signalServer(*server, SIGSTOP));
        };
        log->actions.clear();
        c->session.pulse();
        // The pass ends with its content download (one call, of either kind) still held.
        QVERIFY(QTest::qWaitFor(
            [&] {
            return log->count(QStringLiteral("get_note_content")) + log->count(QStringLiteral("get_note_contents")) == 1
                   && engine->pendingOperation() == OpNone;
            },
            10000));
        log->onSent = nullptr;
        QVERIFY(!engine->isSettled()); // the download is still awaited
        CNoteItem *note = store->findNoteByServerId(id);
        QCOMPARE(note->state(), int(StateServerModified));
        c->edit(note, QStringLiteral("plan"), QStringLiteral("plan C"));
        QVERIFY(signalServer(*server, SIGCONT));
        QVERIFY(c->waitIdle());
        QVERIFY(engine->isSettled());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(engine->counts().conflicts, 1);
        QCOMPARE(note->content(), QByteArray("<p>plan B</p>"));
        QCOMPARE(device->content(id), note->content());
        const QStringList titles = checkedLocalTitles();
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.first(), QStringLiteral("plan"));
        QVERIFY(titles.last().startsWith(QLatin1String("plan (conflict copy ")));
        QCOMPARE(c->storedNote(titles.last())->content(), QByteArray("plan C"));
        QCOMPARE(remoteTitles(), titles);
    }

    // Both devices changed the note since this one last received it: the server keeps the other
    // device's version, and this one's text survives as a new note, on both.
    void concurrentEditsKeepBothVersions_data()
    {
        QTest::addColumn<bool>("byPass");
        QTest::newRow("edit sent by the queue") << false;
        QTest::newRow("edit left by an earlier run, sent by a pass") << true;
    }
    void concurrentEditsKeepBothVersions()
    {
        QFETCH(bool, byPass);
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today(5));
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        QVERIFY(note);
        QCOMPARE(note->serverVersion(), 1);
        QVERIFY(device->update(id, QStringLiteral("plan"), "<p>plan B</p>", today(5)));
        QSignalSpy saved(engine, &CSyncEngine::conflictSaved);
        const QDateTime before = QDateTime::currentDateTime();
        if (byPass) {
            note->setContent("<p>plan C</p>");
            note->setState(StateModified);
            QCOMPARE(store->saveNote(note), QString());
            runPass();
        } else {
            c->edit(note, QStringLiteral("plan"), QStringLiteral("<p>plan C</p>"));
            QVERIFY(c->waitIdle());
        }
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(engine->counts().conflicts, 1);
        QCOMPARE(saved.count(), 1);
        const QString copyTitle = saved.first().first().toString();
        const QStringList accepted{
            CSyncEngine::conflictCopyTitle(QStringLiteral("plan"), before),
            CSyncEngine::conflictCopyTitle(QStringLiteral("plan"), QDateTime::currentDateTime())};
        QVERIFY2(accepted.contains(copyTitle), qPrintable(copyTitle));
        QCOMPARE(note->content(), QByteArray("<p>plan B</p>"));
        QCOMPARE(note->serverVersion(), 2);
        QCOMPARE(device->content(id), QByteArray("<p>plan B</p>"));
        const QStringList expected = sorted({QStringLiteral("plan"), copyTitle});
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        CNoteItem *copy = c->storedNote(copyTitle);
        QCOMPARE(copy->content(), QByteArray("<p>plan C</p>"));
        QCOMPARE(copy->setAt(), note->setAt());
        QCOMPARE(device->content(copy->serverId()), QByteArray("<p>plan C</p>"));
        // Settled: more passes change nothing.
        runPass();
        QCOMPARE(engine->counts().conflicts, 1);
        QCOMPARE(remoteTitles(), expected);
    }

    // A note whose version this store never learnt (a file written before versions were kept)
    // is updated as before: the last writer wins, and the next pass teaches it the version.
    void updateWithoutKnownVersionWinsAsBefore()
    {
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        note->setServerVersion(0);
        QCOMPARE(store->saveServerVersion(note), QString());
        QVERIFY(device->update(id, QStringLiteral("plan"), "<p>plan B</p>", today()));
        c->edit(note, QStringLiteral("plan"), QStringLiteral("<p>plan C</p>"));
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(engine->counts().conflicts, 0);
        QCOMPARE(device->content(id), QByteArray("<p>plan C</p>"));
        QCOMPARE(note->serverVersion(), 3);
        runPass();
        QCOMPARE(checkedLocalTitles(), QStringList{"plan"});
    }

    // The server no longer accepts the login's token (it expired, or was ended elsewhere): one
    // new login with the same credentials, and what was refused goes on without a message.
    void refusedTokenLogsInAgain_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("pulse") << QStringLiteral("user_pulse");
        QTest::newRow("upload") << QStringLiteral("update_note_item");
        QTest::newRow("pass") << QStringLiteral("get_amount_of_notes");
    }
    void refusedTokenLogsInAgain()
    {
        QFETCH(QString, refused);
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        QSignalSpy expired(&c->session, &CAccountSession::sessionExpired);
        QVERIFY(c->network.logoutSession()); // the client keeps the token the server forgot
        QVERIFY(c->waitIdle());
        log->actions.clear();
        if (refused == QLatin1String("update_note_item")) {
            c->edit(note, QStringLiteral("plan"), QStringLiteral("<p>plan B</p>"));
        } else {
            QVERIFY(device->update(id, QStringLiteral("plan"), "<p>plan B</p>", today()));
            if (refused == QLatin1String("user_pulse"))
                c->session.pulse();
            else
                engine->requestPass();
        }
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(expired.count(), 0);
        QVERIFY(!log->actions.isEmpty());
        QCOMPARE(log->actions.first(), refused);
        QCOMPARE(log->count(QStringLiteral("login")), 1);
        QCOMPARE(device->content(id), QByteArray("<p>plan B</p>"));
        QCOMPARE(note->content(), QByteArray("<p>plan B</p>"));
        QCOMPARE(note->state(), int(StateSynced));
        QVERIFY(c->session.pulseTimer().isActive());
    }

    // The new login fails as well: the pulse stops, the user is told once (no message every two
    // minutes), and the unsent change stays for the next login.
    void refusedTokenAndRefusedLoginEndTheSession()
    {
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue(R"({"action":"update_note_item","result":2,"error":"Please log in again."})");
        stub.enqueue(R"({"action":"login","result":3,"error":"The password is wrong."})");
        c->network.setRemoteUrl(stub.remoteUrl());
        QSignalSpy expired(&c->session, &CAccountSession::sessionExpired);
        c->edit(note, QStringLiteral("plan"), QStringLiteral("<p>plan B</p>"));
        QVERIFY(c->waitIdle());
        QCOMPARE(expired.count(), 1);
        QCOMPARE(c->failures, QStringList());
        QVERIFY(!c->session.pulseTimer().isActive());
        QCOMPARE(note->state(), int(StateModified));
        QCOMPARE(engine->queuedUploads(), QList<CNoteItem *>{note});
        // The pulse stays quiet: no new login, nothing told twice.
        c->session.pulse();
        QVERIFY(c->waitIdle());
        QCOMPARE(expired.count(), 1);
        QCOMPARE(stub.requests().size(), 2);
        QCOMPARE(c->failures, QStringList());
        // Logged in again by hand, the change goes.
        c->network.setRemoteUrl(server->remoteUrl());
        QVERIFY(c->logIn(kAccount, kPassword));
        QCOMPARE(device->content(id), QByteArray("<p>plan B</p>"));
        QCOMPARE(note->state(), int(StateSynced));
    }

    // Two logins overlap (an automatic one and the user's, or two by hand): only the answer of
    // the latest counts, for the account it names; an answer after a logout counts for nobody.
    void loginAnswerGoesToItsOwnAccount_data()
    {
        QTest::addColumn<bool>("earlierAnsweredLast");
        QTest::addColumn<bool>("loggedOut");
        QTest::newRow("earlier login answered first") << false << false;
        QTest::newRow("earlier login answered last") << true << false;
        QTest::newRow("logout before the answer") << false << true;
    }
    void loginAnswerGoesToItsOwnAccount()
    {
        QFETCH(bool, earlierAnsweredLast);
        QFETCH(bool, loggedOut);
        const QString other = QStringLiteral("flynn_002");
        QVERIFY(device->insert(QStringLiteral("erin's"), "<p>e</p>", today()) > 0);
        Device flynn(server->remoteUrl());
        QVERIFY(flynn.signUp(other, kPassword));
        QVERIFY(flynn.insert(QStringLiteral("flynn's"), "<p>f</p>", today()) > 0);
        // The earlier login goes to a second server that answers only when told to.
        ServerProcess slow;
        QVERIFY2(slow.start(), qPrintable(slow.errorString()));
        QVERIFY(Device(slow.remoteUrl()).signUp(kAccount, kPassword));
        if (earlierAnsweredLast)
            QVERIFY(signalServer(slow, SIGSTOP));
        QSignalSpy answered(&c->session, &CAccountSession::loginAnswered);
        c->network.setRemoteUrl(earlierAnsweredLast ? slow.remoteUrl() : server->remoteUrl());
        c->session.logIn(kAccount, kPassword, CAccountSession::Remember::No);
        if (loggedOut) {
            c->session.logOut();
            QVERIFY(c->waitIdle());
            QVERIFY(!c->session.hasAnyLogin());
            QCOMPARE(answered.count(), 0);
            QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 0);
            QCOMPARE(c->failures, QStringList());
            return;
        }
        c->network.setRemoteUrl(server->remoteUrl());
        c->session.logIn(other, kPassword, CAccountSession::Remember::No);
        if (earlierAnsweredLast) {
            QVERIFY(QTest::qWaitFor([&] { return answered.count() == 1; }, 10000));
            QVERIFY(signalServer(slow, SIGCONT));
        }
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(answered.count(), 1);
        QCOMPARE(c->network.userName(), other);
        QCOMPARE(store->currentAccount(), other);
        // The pass ran with flynn's token, on flynn's notes.
        runPass();
        QCOMPARE(c->failures, QStringList());
        QStringList titles;
        for (const CNoteItem *note : c->storedNotes()) {
            titles << note->title();
            QCOMPARE(note->state(), int(StateSynced));
        }
        QCOMPARE(titles, QStringList{"flynn's"});
    }

    // Logging out ends the token on the server too; with the server down it still logs out.
    void logoutEndsTheTokenOnTheServer_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("server up") << true;
        QTest::newRow("server down") << false;
    }
    void logoutEndsTheTokenOnTheServer()
    {
        QFETCH(bool, serverUp);
        logIn();
        if (!serverUp)
            server->stop();
        log->actions.clear();
        c->session.logOut();
        QVERIFY(c->waitIdle());
        QCOMPARE(log->actions, QStringList{"logout"});
        QVERIFY(!c->session.hasAnyLogin());
        QVERIFY(c->network.loginToken().isEmpty());
        QCOMPARE(c->failures, QStringList());
        if (serverUp)
            QVERIFY(server->log().contains("action=logout user=1 result=0"));
    }

    // The note changed on another device between the version check and the deletion: the server
    // refuses the deletion as changed elsewhere. That is a conflict, not a failure: the note
    // comes back with the other device's change.
    void deletionRefusedAsChangedElsewhereBringsTheNoteBack()
    {
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        QVERIFY(note);
        bool changed = false;
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("delete_note_item"))
                changed = updateElsewhere(server->remoteUrl(), id, QStringLiteral("plan, moved"), "<p>plan B</p>");
        };
        log->actions.clear();
        QCOMPARE(engine->deleteNote(note), QString());
        QVERIFY(c->waitIdle());
        log->onSent = nullptr;
        QVERIFY(changed);
        QCOMPARE(log->count(QStringLiteral("delete_note_item")), 1);
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(engine->counts().conflicts, 1);
        QCOMPARE(checkedLocalTitles(), QStringList{"plan, moved"});
        QCOMPARE(store->findNoteByServerId(id)->content(), QByteArray("<p>plan B</p>"));
    }

    // A note new here is listed again, changed, while the content asked for at its first listing
    // is still on its way: it ends with the newer title, content and version, whichever content
    // answer comes first.
    void noteListedAgainWhileItsContentIsAwaitedTakesTheNewerOne_data()
    {
        QTest::addColumn<bool>("olderAnswerFirst");
        QTest::newRow("older answer first") << true;
        QTest::newRow("older answer last") << false;
    }
    void noteListedAgainWhileItsContentIsAwaitedTakesTheNewerOne()
    {
        QFETCH(bool, olderAnswerFirst);
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const int id = 50;
        const QByteArray amount = R"({"action":"get_amount_of_notes","result":0,"error":"","amount":1})";
        stub.enqueue(amount);
        stub.enqueue(listPage({{id, QStringLiteral("first")}}, {1}));
        stub.enqueue({contentAnswer(id, 1, "<p>first</p>"), 200, StubHttpServer::Mode::Hold});
        stub.enqueue(amount);
        stub.enqueue(listPage({{id, QStringLiteral("second")}}, {2}));
        stub.enqueue({contentAnswer(id, 2, "<p>second</p>"), 200, StubHttpServer::Mode::Hold});
        c->network.setRemoteUrl(stub.remoteUrl());
        engine->requestPass();
        QTRY_COMPARE(stub.heldCount(), 1);
        QTRY_COMPARE(engine->pendingOperation(), int(OpNone));
        engine->requestPass();
        QTRY_COMPARE(stub.heldCount(), 2);
        QSignalSpy answered(&c->network, &CNetworkManager::readyReadyfinished);
        QVERIFY(stub.releaseHeld(olderAnswerFirst ? 0 : 1));
        QVERIFY(answered.wait());
        QVERIFY(stub.releaseHeld(0));
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        CNoteItem *note = store->findNoteByServerId(id);
        QVERIFY(note);
        QCOMPARE(note->title(), QStringLiteral("second"));
        QCOMPARE(note->content(), QByteArray("<p>second</p>"));
        QCOMPARE(note->serverVersion(), 2);
        QCOMPARE(note->state(), int(StateSynced));
        QCOMPARE(store->findNotesByServerId(id).size(), 1);
    }

    // A note the list left out is asked for before it goes; only a clear "not found" removes it.
    void existenceCheckWithoutAClearAnswerKeepsTheNote_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("not found") << QByteArray(R"({"action":"get_note_content","result":5,"error":"No such note."})")
                                   << true;
        QTest::newRow("server error") << QByteArray(
            R"({"action":"get_note_content","result":8,"error":"The server failed."})")
                                      << false;
        QTest::newRow("refused token") << QByteArray(
            R"({"action":"get_note_content","result":2,"error":"Please log in again."})")
                                       << false;
        QTest::newRow("unreadable answer") << QByteArray("this is no answer") << false;
    }
    void existenceCheckWithoutAClearAnswerKeepsTheNote()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, removed);
        const int id = device->insert(QStringLiteral("kept"), "<p>kept</p>", today());
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue(R"({"action":"get_amount_of_notes","result":0,"error":"","amount":1})");
        stub.enqueue(listPage({}, {}));
        stub.enqueue(answer);
        c->network.setRemoteUrl(stub.remoteUrl());
        engine->requestPass();
        QVERIFY(c->waitIdle());
        QCOMPARE(stub.requests().size(), 3);
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(store->findNoteByServerId(id) == nullptr, removed);
        QCOMPARE(engine->counts().removed, removed ? 1 : 0);
        if (removed)
            return;
        QCOMPARE(store->findNoteByServerId(id)->state(), int(StateSynced));
        c->network.setRemoteUrl(server->remoteUrl());
        runPass();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(checkedLocalTitles(), QStringList{"kept"});
    }

    // The server takes logins but refuses every pulse that follows: one new login, then the
    // session has expired, once; no login loop.
    void serverRefusingEveryPulseExpiresTheSessionOnce()
    {
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const QByteArray refused = R"({"action":"user_pulse","result":2,"error":"Please log in again."})";
        stub.enqueue(refused);
        stub.enqueue(QStringLiteral(R"({"action":"login","result":0,"error":"","user_id":%1,"user_name":"%2",)"
                                    R"("login_token":"0123456789abcdef0123456789abcdef"})")
                         .arg(c->network.userId(), kAccount)
                         .toUtf8());
        for (int i = 0; i < 4; ++i)
            stub.enqueue(refused);
        c->network.setRemoteUrl(stub.remoteUrl());
        QSignalSpy expired(&c->session, &CAccountSession::sessionExpired);
        log->actions.clear();
        c->session.pulse();
        QTRY_COMPARE(expired.count(), 1);
        QVERIFY(c->waitIdle());
        QTest::qWait(100); // nothing more follows
        QCOMPARE(expired.count(), 1);
        QCOMPARE(log->actions, QStringList({"user_pulse", "login", "user_pulse"}));
        QVERIFY(!c->session.pulseTimer().isActive());
        QCOMPARE(c->failures, QStringList());
    }

    // The server names the account as it was registered; the name typed may differ in case.
    void loginAnswerNamingTheAccountInOtherLettersIsTaken()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue(QStringLiteral(R"({"action":"login","result":0,"error":"","user_id":4,"user_name":"%1",)"
                                    R"("login_token":"0123456789abcdef0123456789abcdef"})")
                         .arg(kAccount.toUpper())
                         .toUtf8());
        c->network.setRemoteUrl(stub.remoteUrl());
        c->session.setPulse(CAccountSession::Pulse::Never);
        QSignalSpy answered(&c->session, &CAccountSession::loginAnswered);
        c->session.logIn(kAccount, kPassword, CAccountSession::Remember::No);
        QVERIFY(c->waitIdle());
        QCOMPARE(answered.count(), 1);
        QCOMPARE(answered.first().at(0).toBool(), true);
        QVERIFY(c->session.hasServerLogin());
        QCOMPARE(c->network.userIdNumber(), 4);
        QVERIFY(store->isLoggedIn());
    }

    // A pass lists the note an earlier, unanswered insert of a local note made, and sends that
    // note's insert again; the server answers it as repeated before the listed copy's content
    // arrives. The listed copy is the local note: it must not be written as a second one.
    void repeatedInsertAnsweredBeforeTheListedCopysContentMakesNoSecondNote()
    {
        logIn();
        CNoteItem *note = c->addStored(QStringLiteral("sent once, edited"), StateNew, today());
        QVERIFY(note);
        const int id = 50;
        const int localId = note->localId();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue(R"({"action":"get_amount_of_notes","result":0,"error":"","amount":1})");
        stub.enqueue(listPage({{id, QStringLiteral("sent once")}}, {1}));
        stub.enqueue({contentAnswer(id, 1, "<p>sent once</p>"), 200, StubHttpServer::Mode::Hold, "get_note_content"});
        const QString answer = QStringLiteral(R"({"action":"%1","result":0,"error":"","note_id":%2,)"
                                              R"("note_local_id":%3,"version":%4%5})");
        stub.enqueue({answer.arg(QStringLiteral("insert_note_item"))
                          .arg(id)
                          .arg(localId)
                          .arg(1)
                          .arg(QStringLiteral(",\"repeated\":1"))
                          .toUtf8(),
                      200, StubHttpServer::Mode::Answer, "update_note_item"});
        stub.enqueue(
            {answer.arg(QStringLiteral("update_note_item")).arg(id).arg(localId).arg(2).arg(QString()).toUtf8(), 200,
             StubHttpServer::Mode::Answer, "update_note_item"});
        c->network.setRemoteUrl(stub.remoteUrl());
        engine->requestPass();
        QTRY_COMPARE(stub.requests().size(), 5);
        QTRY_COMPARE(note->state(), int(StateSynced));
        QCOMPARE(note->serverId(), id);
        QVERIFY(stub.releaseHeld());
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(store->findNotesByServerId(id).size(), 1);
        QCOMPARE(c->storedNotes().size(), 1);
        QCOMPARE(note->title(), QStringLiteral("sent once, edited"));
    }

    // A server that keeps sending full pages, or lists a note again, cannot end the pass.
    void passEndsAtTheAmountOrOnARepeatedId_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<bool>("repeatIds");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("fails");
        QTest::newRow("full pages past the amount") << 5 << false << 1 << false;
        // Pages go several at once: those already asked for come, no more follow the repeat.
        QTest::newRow("the same page again") << 1000 << true << CPassState::pagesInFlight + 1 << true;
    }
    void passEndsAtTheAmountOrOnARepeatedId()
    {
        QFETCH(int, amount);
        QFETCH(bool, repeatIds);
        QFETCH(int, pages);
        QFETCH(bool, fails);
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue(QStringLiteral(R"({"action":"get_amount_of_notes","result":0,"error":"","amount":%1})")
                         .arg(amount)
                         .toUtf8());
        for (int page = 0; page < 4; ++page) {
            QList<QPair<int, QString>> notes;
            const int first = repeatIds ? 1 : 1 + 10 * page;
            for (int i = 0; i < 10; ++i)
                notes.append({first + i, QStringLiteral("listed %1").arg(first + i)});
            stub.enqueue(
                {listPage(notes, QList<int>(10, 1)), 200, StubHttpServer::Mode::Answer, "get_note_list_by_offset"});
        }
        c->network.setRemoteUrl(stub.remoteUrl());
        engine->requestPass();
        QVERIFY(c->waitIdle());
        int listed = 0;
        for (const StubHttpServer::Request &request : stub.requests())
            listed += request.path.endsWith("get_note_list_by_offset") ? 1 : 0;
        // At most that many (the amount asks for more).
        QVERIFY2(listed >= 1 && listed <= pages, qPrintable(QString::number(listed)));
        QCOMPARE(!c->failures.isEmpty(), fails);
    }

    // Answers count for the note their request was sent for: one naming another note, or
    // another action, is ignored and counted.
    void answerNamingAnotherNoteIsIgnored_data()
    {
        QTest::addColumn<QString>("answerAction");
        QTest::addColumn<bool>("namesOther");
        QTest::newRow("deletion answer naming another local note") << QStringLiteral("delete_note_item") << true;
        QTest::newRow("deletion answer to an update") << QStringLiteral("delete_note_item") << false;
        QTest::newRow("update answer naming another local note") << QStringLiteral("update_note_item") << true;
    }
    void answerNamingAnotherNoteIsIgnored()
    {
        QFETCH(QString, answerAction);
        QFETCH(bool, namesOther);
        const int id = device->insert(QStringLiteral("edited"), "<p>one</p>", today());
        logIn();
        CNoteItem *edited = store->findNoteByServerId(id);
        QVERIFY(edited);
        CNoteItem *unsent = c->addStored(QStringLiteral("unsent"), StateNew, today());
        QVERIFY(unsent);
        QVERIFY(c->waitIdle());
        const int unsentLocalId = unsent->localId();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const int namedLocal = namesOther ? unsentLocalId : edited->localId();
        stub.enqueue(
            QStringLiteral(R"({"action":"%1","result":0,"error":"","note_id":%2,"note_local_id":%3,"version":2})")
                .arg(answerAction)
                .arg(id)
                .arg(namedLocal)
                .toUtf8());
        c->network.setRemoteUrl(stub.remoteUrl());
        const int ignoredBefore = engine->counts().ignored + c->network.mismatchedAnswers();
        c->edit(edited, QStringLiteral("edited"), QStringLiteral("<p>two</p>"));
        QVERIFY(c->waitIdle());
        QCOMPARE(engine->counts().ignored + c->network.mismatchedAnswers(), ignoredBefore + 1);
        QVERIFY(store->findNoteByLocalId(unsentLocalId));
        QVERIFY(store->findNoteByServerId(id));
        QCOMPARE(store->findNoteByServerId(id)->state(), int(StateModified));
        QVERIFY(!c->failures.isEmpty());
    }

    // Two inserts answered each with the other's answer: no server id goes to the wrong note.
    void swappedInsertAnswersTieNothing()
    {
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        c->network.setRemoteUrl(stub.remoteUrl());
        CNoteItem *first = c->addStored(QStringLiteral("first"), StateNew, today());
        CNoteItem *second = c->addStored(QStringLiteral("second"), StateNew, today());
        QVERIFY(first && second);
        stub.clearRequests();
        const QString answer = QStringLiteral(R"({"action":"insert_note_item","result":0,"error":"","note_id":%1,)"
                                              R"("note_local_id":%2,"version":1})");
        stub.enqueue(answer.arg(71).arg(second->localId()).toUtf8());
        stub.enqueue(answer.arg(72).arg(first->localId()).toUtf8());
        engine->queueUnsent();
        QVERIFY(c->waitIdle());
        QCOMPARE(first->serverId(), 0);
        QCOMPARE(second->serverId(), 0);
        QCOMPARE(first->state(), int(StateNew));
        QCOMPARE(second->state(), int(StateNew));
    }

    // An answer to a login that cannot be read ends that login at once.
    void unreadableLoginAnswerFailsAtOnce()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue("<html>proxy error</html>");
        c->network.setRemoteUrl(stub.remoteUrl());
        QSignalSpy answered(&c->session, &CAccountSession::loginAnswered);
        c->session.logIn(kAccount, kPassword, CAccountSession::Remember::No);
        QVERIFY(answered.wait(2000));
        QCOMPARE(answered.at(0).at(0).toBool(), false);
        QVERIFY(!c->failures.isEmpty());
        QVERIFY(!c->session.hasServerLogin());
    }

    // More attachments than the server takes: the note is refused here, before anything is sent.
    void noteWithTooManyAttachmentsIsRefusedBeforeSending_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sent");
        QTest::newRow("200: the most there can be") << 200 << true;
        QTest::newRow("201: one too many") << 201 << false;
    }
    void noteWithTooManyAttachmentsIsRefusedBeforeSending()
    {
        QFETCH(int, count);
        QFETCH(bool, sent);
        logIn();
        CNoteItem *note = c->addStored(QStringLiteral("many files"), StateNew, today());
        QVERIFY(note);
        QList<CAttachmentItem *> files;
        for (int i = 0; i < count; ++i) {
            auto *file = new CAttachmentItem(note);
            file->setFileName(QStringLiteral("f%1.txt").arg(i));
            files << file;
        }
        note->setAttachments(files);
        log->actions.clear();
        engine->queueUpload(note);
        QVERIFY(c->waitIdle());
        QCOMPARE(log->count(QStringLiteral("update_note_item")), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(c->failures, QStringList());
        } else {
            QCOMPARE(c->failures.size(), 1);
            QVERIFY2(c->failures.first().contains(QStringLiteral("at most 200")), qPrintable(c->failures.first()));
            QCOMPARE(note->state(), int(StateNew));
        }
    }

    // A content is kept as the bytes the server sent: a pass later finds it unchanged and
    // downloads nothing again.
    void contentKeepsItsBytesAndIsNotFetchedAgain_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBF<p>marked</p>");
        QTest::newRow("byte order mark inside") << QByteArray("<p>a\xEF\xBB\xBF"
                                                              "b</p>");
    }
    void contentKeepsItsBytesAndIsNotFetchedAgain()
    {
        QFETCH(QByteArray, content);
        const int id = device->insert(QStringLiteral("marked"), content, today());
        QVERIFY(id > 0);
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        QVERIFY(note);
        QCOMPARE(note->content(), content);
        log->actions.clear();
        const int received = engine->counts().received;
        runPass();
        QCOMPARE(log->count(QStringLiteral("get_note_content")), 0);
        QCOMPARE(engine->counts().received, received);
        QCOMPARE(store->findNoteByServerId(id)->content(), content);
    }
};

QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_syncengine.moc"
