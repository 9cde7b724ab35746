// The synchronisation engine against mirelo-server's own dispatcher served in this process: the
// real protocol without a server process, with answers held, dropped, duplicated or reordered.
// Scenarios that kill or pause the server stay on the real process (tst_syncengine).
#include "CDatabaseManager.h"
#include "CInProcessServer.h"
#include "CPassState.h"
#include "CTextIndexer.h"
#include "CNoteItem.h"
#include "EngineTestSupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("erin_001");
const QString kPassword = QStringLiteral("secret1");
const QString kUpdateNoteItem = QStringLiteral("update_note_item"); // inserts and updates
const QString kContent = QStringLiteral("get_note_content");
const QString kContents = QStringLiteral("get_note_contents");

} // namespace

class TestEngineInProcess : public QObject, private ClientFixture
{
    Q_OBJECT
    // Outlives the clients posting through it: they go first in cleanup().
    std::unique_ptr<CInProcessServer> server;
    std::unique_ptr<Device> device;

    QStringList remoteTitles() { return SyncTest::remoteTitles(*device); }
    QStringList checkedLocalTitles() { return checkedTitles(c->storedNotes(), *device); }

    // Contents come in get_note_contents calls, or one call each from a server without it.
    static void addContentCallColumns()
    {
        QTest::addColumn<QString>("contentCall");
        QTest::addColumn<bool>("batchCall");
    }
    void useContentCall(bool batchCall)
    {
        if (!batchCall)
            qputenv("MIRELO_SERVER_WITHOUT_BATCH_CALL", "1");
    }

private slots:
    void initTestCase() { initEngineTestCase(); }
    void init()
    {
        server = std::make_unique<CInProcessServer>();
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        device = std::make_unique<Device>(CInProcessServer::remoteUrl());
        device->manager.setNetworkAccess(server.get());
        QVERIFY(device->signUp(kAccount, kPassword));
        startClient(CInProcessServer::remoteUrl(), kAccount, kPassword);
        c->network.setNetworkAccess(server.get());
    }
    void cleanup()
    {
        qunsetenv("MIRELO_SERVER_WITHOUT_BATCH_CALL");
        server->clearPolicies();
        server->releaseHeld();
        stopClient();
        device.reset();
        if (QTest::currentTestFailed())
            qWarning().noquote() << "calls served:" << server->received.join(QLatin1Char(' '));
        server.reset();
    }

    // A full pass both ways between this client and another device.
    void localChangesReachTheOtherDevice()
    {
        logIn();
        CNoteItem *note = c->add(QStringLiteral("tea"), QStringLiteral("buy green tea"), QDate::currentDate());
        QVERIFY(note);
        QVERIFY(c->waitIdle());
        QCOMPARE(remoteTitles(), QStringList{"tea"});
        QCOMPARE(device->content(note->serverId()), note->content());
        QCOMPARE(checkedLocalTitles(), QStringList{"tea"});

        c->edit(note, QStringLiteral("coffee"), QStringLiteral("buy coffee instead"));
        QVERIFY(c->waitIdle());
        QCOMPARE(remoteTitles(), QStringList{"coffee"});
        QCOMPARE(note->content(), QByteArray("buy coffee instead"));
        QCOMPARE(device->content(note->serverId()), note->content());
        QCOMPARE(checkedLocalTitles(), QStringList{"coffee"});

        QCOMPARE(engine->deleteNote(note), QString());
        QVERIFY(c->waitIdle());
        QCOMPARE(remoteTitles(), QStringList());
        QCOMPARE(c->storedNotes().size(), 0);
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 2);
        QCOMPARE(log->count(QStringLiteral("delete_note_item")), 1);
        QCOMPARE(engine->counts().sent, 3);
    }

    // A first pass keeps only what someone shows: the notes it writes leave memory once on
    // disk, a view that lists a day meanwhile gets fresh objects with the right text, nothing is
    // asked for twice (a note made again is not taken for one the list left out), and the next
    // pass finds everything in step.
    void firstPassKeepsOnlyTheNotesShown()
    {
        // One a day from today on.
        for (int i = 0; i < 25; ++i) {
            const QString title = QStringLiteral("day %1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(device->insert(title, "<p>" + title.toUtf8() + "</p>", today().addDays(i)) > 0);
        }
        QObject view;
        QList<CNoteItem *> shown;
        int heard = 0;
        connect(engine, &CSyncEngine::noteDateChanged, &view, [&](const QDate &day) {
            if (day != QDate::currentDate())
                return;
            for (CNoteItem *note : std::as_const(shown))
                disconnect(note, nullptr, &view, nullptr);
            shown.clear();
            store->notesOfDay(day, shown, true);
            for (CNoteItem *note : std::as_const(shown))
                connect(note, &CNoteItem::titleChanged, &view, [&heard] { ++heard; });
        });
        logIn();
        // All 25 contents in one get_note_contents call.
        QCOMPARE(log->count(kContents), 1);
        QCOMPARE(log->count(kContent), 0);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(store->loadedNotes(), shown);
        QCOMPARE(shown.first()->title(), QStringLiteral("day 00"));
        QCOMPARE(shown.first()->content(), device->content(shown.first()->serverId()));
        QCOMPARE(checkedLocalTitles(), remoteTitles());
        QCOMPARE(c->storedNotes().size(), 25);

        runPass();
        QCOMPARE(log->count(kContents), 1);
        QCOMPARE(log->count(kContent), 0);
        QCOMPARE(log->count(kUpdateNoteItem), 0);
        QCOMPARE(checkedLocalTitles(), remoteTitles());
        QCOMPARE(heard, 0);
        QCOMPARE(c->failures, QStringList());
    }

    // A pass sends inserts beside its operation; the next pass must not list before they are
    // answered, or a note inserted meanwhile comes back as a second one. The insert's answer is
    // held, and the next pass is asked for while it waits.
    void nextPassWaitsForAnInsertAnswerHeldBack()
    {
        seedServer(*device, 1, QStringLiteral("server note"));
        logIn();
        QVERIFY(c->addStored(QStringLiteral("never sent"), StateNew, today()));
        server->setPolicy(kUpdateNoteItem, CInProcessServer::Policy::Hold, 1);
        QPointer<QNetworkReply> insert;
        QStringList events;
        log->onSent = [&](const QString &action) {
            if (action == kUpdateNoteItem && !insert) {
                insert = c->network.currentReply();
                QVERIFY(insert);
                events << QStringLiteral("insert held");
            } else if (action == QLatin1String("get_amount_of_notes") && insert) {
                events << (insert->isFinished() ? QStringLiteral("listed after the insert")
                                                : QStringLiteral("listed beside the insert"));
            }
        };
        bool again = false;
        const QMetaObject::Connection repeat = connect(engine, &CSyncEngine::passFinished, this, [&] {
            if (!std::exchange(again, true))
                engine->requestPass(); // asked for while the pass's insert is still held
        });
        engine->requestPass();
        QVERIFY(QTest::qWaitFor([&] { return again; }, 10000));
        QCOMPARE(events, QStringList{"insert held"});
        // Time for a wrong engine to start listing beside the held insert.
        QTest::qWait(300);
        QCOMPARE(server->heldCount(), 1);
        server->releaseHeld();
        QVERIFY(c->waitIdle());
        log->onSent = nullptr;
        disconnect(repeat);
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(events, QStringList({"insert held", "listed after the insert"}));
        runPass();
        const QStringList expected{"never sent", "server note 00"};
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
    }

    // A pass sends a change left by an earlier run; the user edits the note again while that
    // update is held: the newer edit goes only after the older one was answered.
    void newerEditWaitsForTheUpdateOnItsWay()
    {
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        logIn();
        CNoteItem *note = store->findNoteByServerId(id);
        QVERIFY(note);
        note->setContent("plan B");
        note->setState(StateModified);
        QCOMPARE(store->saveNote(note), QString());
        QPointer<QNetworkReply> first;
        QStringList events;
        log->onSent = [&](const QString &action) {
            if (action != QLatin1String("update_note_item"))
                return;
            if (events.isEmpty()) {
                first = c->network.currentReply();
                QVERIFY(first);
                events << QStringLiteral("update");
            } else {
                events << (first && !first->isFinished() ? QStringLiteral("update beside the first")
                                                         : QStringLiteral("update after the first"));
            }
        };
        server->setPolicy(kUpdateNoteItem, CInProcessServer::Policy::Hold, 1);
        engine->requestPass();
        QVERIFY(QTest::qWaitFor([&] { return events.size() == 1; }, 10000));
        c->edit(note, QStringLiteral("plan"), QStringLiteral("plan C"));
        QTest::qWait(100); // time for a wrong engine to send the newer edit beside the held one
        server->releaseHeld();
        QVERIFY(c->waitIdle());
        log->onSent = nullptr;
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(events, QStringList({"update", "update after the first"}));
        QCOMPARE(device->content(id), QByteArray("plan C"));
        QCOMPARE(checkedLocalTitles(), QStringList{"plan"});
    }

    // The server made the note but the connection closed before its answer: sent again, by the
    // queue or by a pass, it makes no second note.
    void insertWhoseAnswerWasDroppedMakesNoSecondNote_data()
    {
        QTest::addColumn<bool>("byPass");
        QTest::newRow("queue") << false;
        QTest::newRow("pass") << true;
    }
    void insertWhoseAnswerWasDroppedMakesNoSecondNote()
    {
        QFETCH(bool, byPass);
        logIn();
        CNoteItem *note = c->addStored(QStringLiteral("sent once"), StateNew, today());
        QVERIFY(note);
        server->setPolicy(kUpdateNoteItem, CInProcessServer::Policy::Drop, 1);
        engine->queueUnsent();
        QVERIFY(c->waitIdle());
        QCOMPARE(server->received.count(kUpdateNoteItem), 1);
        QCOMPARE(remoteTitles(), QStringList{"sent once"});
        c->failures.clear();
        if (byPass)
            runPass();
        else
            engine->queueUnsent();
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(remoteTitles(), QStringList{"sent once"});
        runPass();
        QCOMPARE(checkedLocalTitles(), QStringList{"sent once"});
    }

    // A listed note whose content answer never came arrives whole with the next pass.
    void noteWhoseContentAnswerWasDroppedComesWithTheNextPass_data()
    {
        addContentCallColumns();
        QTest::newRow("one call per content") << kContent << false;
        QTest::newRow("several contents per call") << QStringLiteral("get_note_contents") << true;
    }
    void noteWhoseContentAnswerWasDroppedComesWithTheNextPass()
    {
        QFETCH(QString, contentCall);
        QFETCH(bool, batchCall);
        useContentCall(batchCall);
        logIn();
        const int serverId = device->insert(QStringLiteral("late"), "<p>late</p>", today());
        QVERIFY(serverId > 0);
        server->setPolicy(contentCall, CInProcessServer::Policy::Drop, 1);
        runPass();
        QVERIFY(engine->isSettled());
        QVERIFY(!store->findNoteByServerId(serverId));
        QVERIFY(!engine->findChild<CNoteItem *>());
        c->failures.clear();
        runPass();
        QVERIFY(engine->isSettled());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(checkedLocalTitles(), QStringList{"late"});
        CNoteItem *note = c->storedNote(QStringLiteral("late"));
        QVERIFY(note);
        QCOMPARE(note->content(), QByteArray("<p>late</p>"));
    }

    // The insert reached the server twice (sent again on its way): one note there and here.
    void duplicatedInsertMakesOneNote()
    {
        logIn();
        server->setPolicy(kUpdateNoteItem, CInProcessServer::Policy::Duplicate, 1);
        CNoteItem *note = c->add(QStringLiteral("tea"), QStringLiteral("buy green tea"), QDate::currentDate());
        QVERIFY(note);
        QVERIFY(c->waitIdle());
        // The second insert was told the note was made before; the engine may follow it up.
        QCOMPARE(server->received.count(kUpdateNoteItem), log->count(kUpdateNoteItem) + 1);
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(remoteTitles(), QStringList{"tea"});
        QCOMPARE(device->content(note->serverId()), note->content());
        runPass();
        QCOMPARE(checkedLocalTitles(), QStringList{"tea"});
    }

    // The amount said the server takes get_note_contents, yet the call is refused (another
    // instance, older): the notes it asked for come one call each.
    void refusedBatchCallFallsBackToSingleContents()
    {
        seedServer(*device, 3, QStringLiteral("server note"));
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("get_note_list_by_offset"))
                qputenv("MIRELO_SERVER_WITHOUT_BATCH_CALL", "1");
        };
        logIn();
        log->onSent = nullptr;
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(server->received.count(QStringLiteral("get_note_contents")), 1);
        QCOMPARE(server->received.count(kContent), 3);
        QCOMPARE(checkedLocalTitles(), QStringList({"server note 00", "server note 01", "server note 02"}));
    }

    // A pass cut off at its third page: the contents its first two pages wanted (waiting to fill
    // a batch) still come, and the next pass brings the rest.
    void contentsWantedBeforeAnInterruptedListingStillCome()
    {
        seedServer(*device, 25, QStringLiteral("server note"));
        int pages = 0;
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("get_note_list_by_offset") && ++pages == 2)
                server->setPolicy(action, CInProcessServer::Policy::Drop, 1);
        };
        logIn();
        log->onSent = nullptr;
        QVERIFY(c->waitIdle());
        QVERIFY(engine->isSettled());
        QCOMPARE(server->received.count(QStringLiteral("get_note_contents")), 1);
        QCOMPARE(checkedLocalTitles().size(), 20);
        c->failures.clear();
        runPass();
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(checkedLocalTitles().size(), 25);
    }

    // While contents do not come, the list is not read much further: the notes waiting for them
    // are held in memory. Once they come, the pass goes on to the end.
    void listingWaitsWhileManyNotesAwaitTheirContents()
    {
        seedServer(*device, 1000, QStringLiteral("server note"));
        server->setPolicy(QStringLiteral("get_note_contents"), CInProcessServer::Policy::Hold);
        c->session.logIn(kAccount, kPassword, CAccountSession::Remember::No);
        QVERIFY(QTest::qWaitFor([&] { return server->heldCount() == CPassState::batchesInFlight; }, 10000));
        QTest::qWait(100);
        const int pagesRead = int(server->received.count(QStringLiteral("get_note_list_by_offset")));
        QVERIFY2(pagesRead <= CPassState::maxAwaitedNotes / CPassState::pageSize + CPassState::pagesInFlight,
                 qPrintable(QString::number(pagesRead)));
        server->clearPolicies();
        server->releaseHeld();
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QCOMPARE(server->received.count(QStringLiteral("get_note_list_by_offset")), 100);
        QCOMPARE(checkedLocalTitles().size(), 1000);
    }

    // A pass holds the search index off until its last contents are written: the notes written
    // meanwhile stay stale (a search still finds them) and are indexed in one catch-up after.
    void passHoldsTheIndexUntilItsContentsAreWritten()
    {
        seedServer(*device, 100, QStringLiteral("server note"));
        QSignalSpy progress(store, &CDatabaseManager::textIndexProgress);
        // The second of the two batch calls waits (the server takes a call as it is posted): the
        // first one's 50 notes are written meanwhile.
        log->onSent = [&](const QString &action) {
            if (action == kContents && server->received.count(kContents) == 1)
                server->setPolicy(kContents, CInProcessServer::Policy::Hold, 1);
        };
        c->session.logIn(kAccount, kPassword, CAccountSession::Remember::No);
        QVERIFY(QTest::qWaitFor([&] { return server->heldCount() == 1 && store->textIndexPending() == 50; }, 10000));
        log->onSent = nullptr;
        // Longer than the indexer gathers commits before it starts.
        QTest::qWait(3 * CTextIndexer::kGatherMs);
        QCOMPARE(store->textIndexPending(), 50);
        QVERIFY(progress.isEmpty());
        QCOMPARE(store->searchNotes(QStringLiteral("server note")).size(), 50);
        server->releaseHeld();
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QVERIFY(QTest::qWaitFor([&] { return store->textIndexPending() == 0; }, 20000));
        QTRY_VERIFY(!progress.isEmpty() && progress.last() == (QVariantList{100, 100}));
        QCOMPARE(progress.first(), (QVariantList{0, 100}));
        QCOMPARE(store->searchNotes(QStringLiteral("server note")).size(), 100);
    }

    // Contents asked for in one pass answered last first: every note gets its own.
    void contentAnswersInReverseOrderFillEveryNote_data()
    {
        addContentCallColumns();
        QTest::addColumn<int>("notes");
        QTest::newRow("one call per content") << kContent << false << 3;
        // Three calls: 50, 50 and the 23 left once the list is read.
        QTest::newRow("several contents per call") << QStringLiteral("get_note_contents") << true << 123;
    }
    void contentAnswersInReverseOrderFillEveryNote()
    {
        QFETCH(QString, contentCall);
        QFETCH(bool, batchCall);
        QFETCH(int, notes);
        useContentCall(batchCall);
        seedServer(*device, notes, QStringLiteral("server note"));
        server->setPolicy(contentCall, CInProcessServer::Policy::Hold);
        c->session.logIn(kAccount, kPassword, CAccountSession::Remember::No);
        QVERIFY(QTest::qWaitFor([&] { return server->heldCount() == 3; }, 10000));
        server->clearPolicies();
        server->releaseHeld(CInProcessServer::ReleaseOrder::Reversed);
        QVERIFY(c->waitIdle());
        QCOMPARE(c->failures, QStringList());
        QStringList expected;
        for (int i = 0; i < notes; ++i)
            expected << QStringLiteral("server note %1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(checkedLocalTitles(), sorted(expected));
        for (CNoteItem *note : c->storedNotes())
            QCOMPARE(note->content(), device->content(note->serverId()));
    }
};

QTEST_GUILESS_MAIN(TestEngineInProcess)
#include "tst_engineinprocess.moc"
