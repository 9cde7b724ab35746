// The synchronisation engine of the real main window against a real mirelo-server process,
// with a second client of the same account acting as another device.
#include "CCalendarView.h"
#include "CAttachmentItem.h"
#include "CDatabaseManager.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "MainFrameFixture.h"
#include "ServerProcess.h"
#include "StubHttpServer.h"
#include "SyncTestSupport.h"

#include <QAction>
#include <QProgressBar>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("erin_001");
const QString kPassword = QStringLiteral("secret1");

// minute must stay within 0 to 59, the range QTime accepts; seed() wraps its counter with % 60 for
// that, so its note 60 gets 8:00 again.
QDateTime today(int minute = 0)
{
    return QDateTime(QDate::currentDate(), QTime(8, minute));
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A note written straight into the store as an earlier session would have left it.
CNoteItem *addStored(CMainFrame *f, const QString &title, int state)
{
    auto *note = new CNoteItem;
    note->setTitle(title);
    note->setSetAt(today());
    note->setContent(title.toUtf8() + " body");
    note->setState(state);
    if (!f->database().insertNote(note).isEmpty())
        return nullptr;
    return note;
}

} // namespace

// Sets up one account that two clients share: the main window under test and a plain network
// client that plays the second machine. A case changes notes on either side, runs a pass or a
// pulse until the window is idle, and compares both sides through remoteTitles() and
// checkedLocalTitles(). The request log shows how many calls that took.
class TestSyncEngine : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Device> device;
    std::unique_ptr<MainFrameFixture> fx;
    std::unique_ptr<RequestLog> log;
    CMainFrame *f = nullptr;

    // Logs the window in on the account; the pulse answer then runs the first pass.
    void logIn()
    {
        // No box may appear during a login. A failing check in these helpers returns from the
        // helper only; the calling test goes on and is reported as failed.
        BoxAnswerer boxes;
        loginThroughPanel(f, kAccount, kPassword);
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (%1)").arg(kAccount));
    }
    // Runs one pass to its end. The list behind boxes covers everything since the answerer was
    // made, so a caller that already has a text in it passes nothing.
    void runPass(BoxAnswerer *boxes = nullptr)
    {
        f->onSync();
        QVERIFY(waitIdle(f, *log));
        if (boxes)
            QCOMPARE(boxes->texts, QStringList());
    }
    void pulse()
    {
        // Called by name through the meta-object system, which works without public access and
        // spares the wait for the timer. The call fails if the slot is renamed.
        QVERIFY(QMetaObject::invokeMethod(f, "onTimeOutUserPulse"));
        QVERIFY(waitIdle(f, *log));
    }
    QStringList remoteTitles()
    {
        QStringList titles;
        for (const RemoteNote &note : device->listAll())
            titles << note.title;
        return sorted(titles);
    }
    // The visible local notes, and every one of them in step with its server copy.
    QStringList checkedLocalTitles()
    {
        // Reloads the store and checks every note before it gives back the titles. The first
        // mismatch prints a warning and returns an empty list, which no expected list with titles
        // in it equals.
        QStringList titles;
        const QList<RemoteNote> remote = device->listAll();
        QSet<int> serverIds;
        for (CNoteItem *note : storedNotes(f)) {
            titles << note->title();
            if (note->state() != StateSynced) {
                qWarning() << note->title() << "is in state" << note->state();
                return {};
            }
            serverIds.insert(note->serverId());
            const auto match = std::find_if(remote.begin(), remote.end(),
                                            [note](const RemoteNote &r) { return r.id == note->serverId(); });
            // The end check comes first, since match is dereferenced after it. The md5 is compared
            // twice, with the server's and with one computed from the local content: a row updated
            // before its content arrived would pass the first test alone.
            if (match == remote.end() || match->title != note->title() || match->md5 != note->md5()
                || CNoteItem::md5Of(note->content()) != note->md5() || note->content().isEmpty()) {
                qWarning() << note->title() << "differs from the server or lacks its content";
                return {};
            }
        }
        // Two local notes with one server id are a duplicate: ids 5, 5 and 9 give a set of 2
        // against 3 titles.
        if (serverIds.size() != titles.size())
            return {};
        return sorted(titles);
    }
    void seed(int count, const QString &prefix = QStringLiteral("server note"))
    {
        for (int i = 0; i < count; ++i) {
            // Padded to two digits, so that sorting as text keeps the counting order: 7 becomes
            // "server note 07" and stands before "server note 10".
            const QString title = QStringLiteral("%1 %2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(device->insert(title, "<p>" + title.toUtf8() + "</p>", today(i % 60), 100 + i) > 0);
        }
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        CPasswordHasher::useFastLimitsForTesting();
        CDatabaseManager::setErrorBoxHandler([](const QString &, const QString &text) { qWarning() << text; });
    }
    void init()
    {
        server = std::make_unique<ServerProcess>();
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        device = std::make_unique<Device>(server->remoteUrl());
        QVERIFY(device->signUp(kAccount, kPassword));
        fx = std::make_unique<MainFrameFixture>(server->remoteUrl().toString());
        f = fx->frame();
        log = std::make_unique<RequestLog>(f->network());
        f->resize(1200, 800);
        f->show();
    }
    void cleanup()
    {
        // A case that fails between SIGSTOP and SIGCONT returns early and leaves the server
        // stopped. A stopped process handles nothing, not even SIGTERM, so it is resumed before
        // the clients and the process are taken down.
        if (server->isRunning())
            signalServer(*server, SIGCONT);
        log.reset();
        f = nullptr;
        fx.reset();
        device.reset();
        if (QTest::currentTestFailed())
            qWarning().noquote() << "server log:\n" << QString::fromUtf8(server->log().right(3000));
        server.reset();
    }

    void serverNotesArriveInPages_data()
    {
        // A page holds up to 10 notes and a shorter page ends the pass. 23 notes come as 10, 10
        // and 3; 20 come as 10, 10 and 0, because a full page cannot tell that it was the last; an
        // amount of 0 asks for no page.
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("pages");
        QTest::newRow("23 notes: pages at 0, 10 and 20") << 23 << 3;
        QTest::newRow("20 notes: an empty third page ends the pass") << 20 << 3;
        QTest::newRow("9 notes: one page") << 9 << 1;
        QTest::newRow("no notes: no page") << 0 << 0;
    }
    void serverNotesArriveInPages()
    {
        QFETCH(int, amount);
        QFETCH(int, pages);
        seed(amount);
        logIn();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 1);
        QCOMPARE(log->count(QStringLiteral("get_note_list_by_offset")), pages);
        QCOMPARE(log->count(QStringLiteral("get_note_content")), amount);
        QCOMPARE(checkedLocalTitles().size(), amount);
        if (amount > 0) {
            QCOMPARE(f->syncProgressBar()->maximum(), amount);
            QCOMPARE(f->syncProgressBar()->value(), amount);
        }
        QVERIFY(f->syncProgressBar()->isHidden());
        QCOMPARE(f->calendar()->notesOfMonth().size(), amount);

        // Nothing changed: the next pass reads the list only.
        log->actions.clear();
        runPass();
        QCOMPARE(log->count(QStringLiteral("get_note_list_by_offset")), pages);
        QCOMPARE(log->count(QStringLiteral("get_note_content")), 0);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 0);
    }

    void everyPassAsksForTheAmount()
    {
        logIn(); // the account is empty: that pass ends at the amount
        QVERIFY(device->insert(QStringLiteral("late"), "<p>late</p>", today()) > 0);
        runPass();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 2);
        QCOMPARE(checkedLocalTitles(), QStringList{"late"});
    }

    void localChangesReachTheOtherDevice()
    {
        logIn();
        BoxAnswerer boxes;
        CNoteItem *note = createThroughEditor(f, QStringLiteral("tea"), QStringLiteral("buy green tea"), QDate::currentDate());
        QVERIFY(note);
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(remoteTitles(), QStringList{"tea"});
        // The editor may wrap the typed text in markup, so the server copy is held against the
        // note's content and not against the typed words.
        QCOMPARE(device->content(note->serverId()), note->content());
        QCOMPARE(checkedLocalTitles(), QStringList{"tea"});

        editThroughEditor(f, note, QStringLiteral("coffee"), QStringLiteral("buy coffee instead"));
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(remoteTitles(), QStringList{"coffee"});
        QVERIFY(note->content().contains("buy coffee instead"));
        QCOMPARE(device->content(note->serverId()), note->content());
        QCOMPARE(checkedLocalTitles(), QStringList{"coffee"});

        f->onDelete(note);
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(remoteTitles(), QStringList());
        QCOMPARE(storedNotes(f).size(), 0);
        QCOMPARE(boxes.texts, QStringList{"Do you want to delete the selected note item?"});
        // A new note and an edited one go out under the same action, hence 2 for the creation and
        // the edit.
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 2);
        QCOMPARE(log->count(QStringLiteral("delete_note_item")), 1);
    }

    void otherDeviceChangesArriveAfterAPulse()
    {
        const int a = device->insert(QStringLiteral("a"), "<p>a</p>", today(1));
        const int b = device->insert(QStringLiteral("b"), "<p>b</p>", today(2));
        const int c = device->insert(QStringLiteral("c"), "<p>c</p>", today(3));
        QVERIFY(a > 0 && b > 0 && c > 0);
        logIn();
        QCOMPARE(checkedLocalTitles(), QStringList({"a", "b", "c"}));

        // The new date must stay inside the current month, or the calendar check below would miss
        // b2. Before the 15th it moves 5 days on, from then on 5 days back: the 14th becomes the
        // 19th, the 15th the 10th and the 31st the 26th.
        const QDateTime moved(QDate::currentDate().addDays(QDate::currentDate().day() < 15 ? 5 : -5), QTime(9, 0));
        QVERIFY(device->update(b, QStringLiteral("b2"), "<p>b, second version</p>", moved));
        QVERIFY(device->remove(c));
        QVERIFY(device->insert(QStringLiteral("d"), "<p>d</p>", today(4)) > 0);
        // The login's own pass is already counted, so the pulse is measured against this value.
        const int passes = log->count(QStringLiteral("get_amount_of_notes"));
        pulse();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), passes + 1);
        QCOMPARE(checkedLocalTitles(), QStringList({"a", "b2", "d"}));
        QCOMPARE(f->database().findNoteByServerId(b)->content(), QByteArray("<p>b, second version</p>"));
        QCOMPARE(f->database().findNoteByServerId(b)->setAt(), moved);
        QStringList shown;
        for (const CNoteItem *note : f->calendar()->notesOfMonth())
            shown << note->title();
        QCOMPARE(sorted(shown), QStringList({"a", "b2", "d"}));

        // The stamp of that pulse was saved: the next pulse starts nothing.
        pulse();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), passes + 1);
    }

    void notesTheServerNoLongerListsGoExceptNeverSentOnes()
    {
        const int a = device->insert(QStringLiteral("gone"), "<p>gone</p>", today(1));
        const int b = device->insert(QStringLiteral("gone too"), "<p>gone too</p>", today(2));
        // An account the server reports empty keeps its local notes; this one keeps a note.
        QVERIFY(device->insert(QStringLiteral("stays"), "<p>stays</p>", today(3)) > 0);
        logIn();
        // Left by an earlier session: a note never sent, and an unsent edit of b.
        QVERIFY(addStored(f, QStringLiteral("never sent"), StateNew));
        CNoteItem *edited = f->database().findNoteByServerId(b);
        edited->setState(StateModified);
        QCOMPARE(f->database().updateNote(edited, true, false, true), QString());
        // Removed after the login pass, so both notes are still known locally when the next list
        // arrives without them.
        QVERIFY(device->remove(a));
        QVERIFY(device->remove(b));

        BoxAnswerer boxes;
        runPass(&boxes);
        // A note in StateNew was never on the server, so its absence from the list says nothing.
        // The edited note did have a server copy, and the deletion there wins over the unsent
        // edit.
        QCOMPARE(checkedLocalTitles(), QStringList({"never sent", "stays"}));
        QCOMPARE(remoteTitles(), QStringList({"never sent", "stays"}));
        // The pass's own insert was answered like the queue's: later passes send nothing again.
        runPass(&boxes);
        runPass(&boxes);
        QCOMPARE(remoteTitles(), QStringList({"never sent", "stays"}));
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 1);
    }

    void passRequestedWhileAnInsertIsOnItsWayWaitsForIt()
    {
        QVERIFY(device->insert(QStringLiteral("listed"), "<p>listed</p>", today()) > 0);
        logIn();
        QVERIFY(addStored(f, QStringLiteral("never sent"), StateNew));
        // As the pass sends its insert, ask for the next pass right away.
        bool asked = false;
        // Called from inside the send, so onSync() is entered while the pass is still at work on
        // that very request. The flag is set before it, and later uploads ask for nothing more.
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("update_note_item") && !asked) {
                asked = true;
                f->onSync();
            }
        };
        BoxAnswerer boxes;
        runPass(&boxes);
        QVERIFY(asked);
        // One pass at the login, one from runPass() and the one asked for in between. A third pass
        // that did not wait for the insert's answer would still see the note as new and send it a
        // second time.
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 3);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 1);
        QCOMPARE(remoteTitles(), QStringList({"listed", "never sent"}));
        QCOMPARE(checkedLocalTitles(), QStringList({"listed", "never sent"}));
    }

    void repeatedPassesCreateNoDuplicates()
    {
        seed(12, QStringLiteral("old"));
        logIn();
        BoxAnswerer boxes;
        // There is no wait after this, so its upload is still on the way when the pass is asked
        // for. n2 lies in the store without being queued: only a pass finds it.
        QVERIFY(createThroughEditor(f, QStringLiteral("n1"), QStringLiteral("one"), QDate::currentDate()));
        QVERIFY(addStored(f, QStringLiteral("n2"), StateNew));
        f->onSync();
        // Made while the pass runs: queued behind it.
        QVERIFY(createThroughEditor(f, QStringLiteral("n3"), QStringLiteral("three"), QDate::currentDate()));
        f->onSync();
        QVERIFY(waitIdle(f, *log));
        for (int i = 0; i < 3; ++i) {
            runPass(&boxes);
            pulse();
        }
        QStringList expected{"n1", "n2", "n3"};
        for (int i = 0; i < 12; ++i)
            expected << QStringLiteral("old %1").arg(i, 2, 10, QLatin1Char('0'));
        expected = sorted(expected);
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QCOMPARE(boxes.texts, QStringList());
    }

    void serverKilledDuringAPassLosesAndDuplicatesNothing()
    {
        seed(35);
        // An earlier offline session left a never-sent note.
        fx->loginLocally(kAccount, kPassword);
        QVERIFY(addStored(f, QStringLiteral("offline"), StateNew));
        f->database().resetCurrentUser();

        // Kill the server as the pass asks for its second page, with the first page's content
        // downloads still on their way.
        log->onSent = [&](const QString &action) {
            // The count already includes the request being sent. A failed QVERIFY here leaves the
            // lambda only.
            if (action == QLatin1String("get_note_list_by_offset") && log->count(action) == 2)
                QVERIFY(signalServer(*server, SIGKILL));
        };
        BoxAnswerer boxes;
        loginThroughPanel(f, kAccount, kPassword);
        QVERIFY(waitIdle(f, *log));
        log->onSent = nullptr;
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(f->syncProgressBar()->isHidden());
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());
        // The 10 notes of the first page and the offline one; their rows are kept even where the
        // content never came.
        QVERIFY(storedNotes(f).size() >= 11);

        // A note made while the server is down waits for the next try.
        CNoteItem *made = createThroughEditor(f, QStringLiteral("made while down"), QStringLiteral("x"), QDate::currentDate());
        QVERIFY(made);
        QVERIFY(waitIdle(f, *log));
        // A call that fails for want of a server keeps its note in the queue, and the operation
        // stays queued beside it without running, so waitIdle() does return.
        QVERIFY(f->queuedUploads().contains(made));
        QCOMPARE(f->queuedOperations(), QList<int>{OpUpload});
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());

        QVERIFY2(server->start(), qPrintable(server->errorString()));
        // Both clients are told the URL again, because the restarted process need not come back
        // under the old one.
        f->network().setRemoteUrl(server->remoteUrl());
        device->manager.setRemoteUrl(server->remoteUrl());
        // The first pass fetches the rest and sends what waited; the second must find nothing left
        // that it would send again.
        runPass(&boxes);
        runPass(&boxes);

        QStringList expected{"made while down", "offline"};
        for (int i = 0; i < 35; ++i)
            expected << QStringLiteral("server note %1").arg(i, 2, 10, QLatin1Char('0'));
        expected = sorted(expected);
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QVERIFY(f->queuedUploads().isEmpty());
    }

    void refusedUploadEndsTheQueueOperation()
    {
        const int id = device->insert(QStringLiteral("shared"), "<p>shared</p>", today());
        logIn();
        // Deleted without a pulse or a pass, so the window still offers the note and its edit goes
        // to an id the server no longer has.
        QVERIFY(device->remove(id));
        BoxAnswerer boxes;
        editThroughEditor(f, f->database().findNoteByServerId(id), QStringLiteral("shared, edited"), QStringLiteral("e"));
        QVERIFY(waitIdle(f, *log));
        // Answered in the language the login asked for, the client's default "cn".
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("服务器上不存在该笔记。")});
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());

        // The queue still works, and a pass settles the rest (the server's deletion wins).
        QVERIFY(createThroughEditor(f, QStringLiteral("next"), QStringLiteral("n"), QDate::currentDate()));
        QVERIFY(waitIdle(f, *log));
        // Called without boxes, whose list holds the refusal and would fail the check.
        runPass();
        QCOMPARE(remoteTitles(), QStringList{"next"});
        QCOMPARE(checkedLocalTitles(), QStringList{"next"});
    }

    void queueWhileAnInsertIsOnItsWay_data()
    {
        // step picks one thing to do while the server is held, and expected is what both sides
        // must list afterwards. "edit first" is handled by the final else.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("entry with nothing to send") << "queue synced" << QStringList({"first", "old", "second"});
        QTest::newRow("queued note destroyed") << "delete second" << QStringList({"first", "old"});
        QTest::newRow("note deleted before its insert is answered") << "delete first" << QStringList({"old", "second"});
        QTest::newRow("note edited before its insert is answered") << "edit first" << QStringList({"first, edited", "old", "second"});
    }
    void queueWhileAnInsertIsOnItsWay()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, expected);
        QVERIFY(device->insert(QStringLiteral("old"), "<p>old</p>", today()) > 0);
        logIn();
        BoxAnswerer boxes;
        // The server holds every call until it is resumed.
        QVERIFY(signalServer(*server, SIGSTOP));
        // The first note's insert goes out and stays unanswered; the second can only wait in the
        // queue behind it.
        CNoteItem *first = createThroughEditor(f, QStringLiteral("first"), QStringLiteral("1"), QDate::currentDate());
        CNoteItem *second = createThroughEditor(f, QStringLiteral("second"), QStringLiteral("2"), QDate::currentDate());
        QVERIFY(first && second);
        QCOMPARE(f->pendingOp(), int(OpUpload));
        if (step == QLatin1String("queue synced")) {
            f->queueUpload(storedNote(f, QStringLiteral("old")));
        } else if (step == QLatin1String("delete second")) {
            f->onDelete(second);
            // contains() compares the pointer only, so asking is allowed even though the note
            // itself may be gone.
            QVERIFY(!f->queuedUploads().contains(second));
        } else if (step == QLatin1String("delete first")) {
            // The note has no server id until its insert is answered, so the deletion on the
            // server has to follow that answer.
            f->onDelete(first);
        } else {
            // The edit must lead to a further upload once the insert is answered; with the second
            // note that makes the 3 calls allowed at the end.
            editThroughEditor(f, first, QStringLiteral("first, edited"), QStringLiteral("1, edited"));
        }
        QVERIFY(signalServer(*server, SIGCONT));
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QVERIFY(f->queuedUploads().isEmpty());
        for (const QString &text : std::as_const(boxes.texts))
            QCOMPARE(text, QStringLiteral("Do you want to delete the selected note item?"));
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
        // The spy is in place before the call, so the answer cannot slip past it.
        QSignalSpy answered(&device->manager, &CNetworkManager::readyReadyfinished);
        QVERIFY(device->manager.updateNoteItem(&made, false) && answered.wait());
        const int id = device->manager.value(QStringLiteral("note_id")).toInt();
        logIn();
        CNoteItem *note = f->database().findNoteByServerId(id);
        QCOMPARE(note->attachments().size(), 2);

        // Here the first file is deleted; the note goes up, then the deletion, the other file
        // asks for nothing.
        note->attachments().first()->setState(StateDeleted);
        note->setState(StateModified);
        QCOMPARE(f->database().updateNote(note, true, false, true), QString());
        log->actions.clear();
        BoxAnswerer boxes;
        f->queueUpload(note);
        QVERIFY(waitIdle(f, *log));
        // The list is compared in order and in full, which also rules out a pass or an upload of
        // b.txt.
        QCOMPARE(log->actions, QStringList({"update_note_item", "delete_attachment_item"}));
        QCOMPARE(boxes.texts, QStringList());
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
        // With the server held, this note's insert is on its way and the next one waits in the
        // queue at the moment of the logout.
        QVERIFY(createThroughEditor(f, QStringLiteral("sent before logout"), QStringLiteral("s"), QDate::currentDate()));
        QVERIFY(createThroughEditor(f, QStringLiteral("queued at logout"), QStringLiteral("q"), QDate::currentDate()));
        f->onLogout();
        // Only the queue is emptied; the notes stay in the store and are found again at the next
        // login.
        QVERIFY(f->queuedUploads().isEmpty());
        QVERIFY(signalServer(*server, SIGCONT));
        QVERIFY(waitIdle(f, *log)); // the insert is answered while nobody is logged in

        // Another account here: nothing of the first one goes out under its login.
        Device other(server->remoteUrl());
        QVERIFY(other.signUp(QStringLiteral("frank_01"), kPassword));
        BoxAnswerer boxes;
        loginThroughPanel(f, QStringLiteral("frank_01"), kPassword);
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(other.listAll().size(), 0);
        f->onLogout();

        // Back on the first account: the answered insert is taken over, the other note sent.
        logIn();
        const QStringList expected{"listed", "queued at logout", "sent before logout"};
        QCOMPARE(remoteTitles(), expected);
        QCOMPARE(checkedLocalTitles(), expected);
        QCOMPARE(boxes.texts, QStringList());
    }

    // Failure shapes the real server does not produce, from an in-process stand-in.
    void brokenAnswersEndThePass_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        // A well-formed answer, so that in the last two rows it is the transfer that fails and not
        // the text.
        const QByteArray page = "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[]}";
        QTest::newRow("unreadable answer") << QByteArray("this is no answer") << 200 << int(StubHttpServer::Mode::Answer) << true;
        QTest::newRow("error page") << QByteArray("<html>oops</html>") << 500 << int(StubHttpServer::Mode::Answer) << true;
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
        // The stub hands out its answers in the order given. An amount of 0 would end the pass at
        // once, so 1 leads it on to the broken page.
        stub.enqueue("{\"action\":\"get_amount_of_notes\",\"result\":0,\"amount\":1}");
        stub.enqueue({body, status, StubHttpServer::Mode(mode)});
        f->network().setRemoteUrl(stub.remoteUrl());
        f->network().setTransferTimeout(500);

        BoxAnswerer boxes;
        f->onSync();
        QVERIFY(waitIdle(f, *log));
        // One call for the amount and one for the page: the failure is not tried again.
        QCOMPARE(stub.requests().size(), 2);
        QCOMPARE(boxes.texts.size(), shown ? 1 : 0);
        if (StubHttpServer::Mode(mode) == StubHttpServer::Mode::Hang)
            QCOMPARE(boxes.texts.value(0), QStringLiteral("Network timeout."));
        QVERIFY(f->syncProgressBar()->isHidden());
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());
        QVERIFY(f->queuedOperations().isEmpty());
        // Nothing was taken from the broken page: the local note stays, and the next pass works.
        f->network().setRemoteUrl(server->remoteUrl());
        // A fresh answerer, since the first may already hold the error text and runPass() demands
        // an empty list.
        BoxAnswerer later;
        runPass(&later);
        QCOMPARE(checkedLocalTitles(), QStringList{"kept"});
    }

    void localEditWinsOverContentStillOnItsWay()
    {
        const int id = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        logIn();
        QVERIFY(device->update(id, QStringLiteral("plan"), "<p>plan B</p>", today()));
        // Hold the server as the pass asks for the new content, and edit the note meanwhile.
        log->onSent = [&](const QString &action) {
            if (action == QLatin1String("get_note_content"))
                QVERIFY(signalServer(*server, SIGSTOP));
        };
        // The login pass has already fetched plan A; with the log emptied, a count of 1 below
        // means plan B.
        log->actions.clear();
        // Called directly and not through pulse(), which waits until no call is open and would
        // time out with the server stopped.
        QVERIFY(QMetaObject::invokeMethod(f, "onTimeOutUserPulse"));
        // The pass ends with its content download still held.
        QVERIFY(QTest::qWaitFor(
            [&] { return log->count(QStringLiteral("get_note_content")) == 1 && f->pendingOp() == OpNone; }, 10000));
        // Without this a later content request would stop the server again after it is resumed.
        log->onSent = nullptr;
        CNoteItem *note = f->database().findNoteByServerId(id);
        // The list has told the window of a newer version, but its content is still missing.
        QCOMPARE(note->state(), int(StateServerModified));
        editThroughEditor(f, note, QStringLiteral("plan"), QStringLiteral("plan C"));
        QVERIFY(signalServer(*server, SIGCONT));
        QVERIFY(waitIdle(f, *log));
        // The held answer with plan B arrives after the edit and must not overwrite it, and the
        // edit must reach the server.
        QVERIFY(note->content().contains("plan C"));
        QCOMPARE(device->content(id), note->content());
        QCOMPARE(checkedLocalTitles(), QStringList{"plan"});
    }
};

QTEST_MAIN(TestSyncEngine)
#include "tst_syncengine.moc"
