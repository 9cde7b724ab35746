// Synchronisation seen through the real main window against a real mirelo-server process, with
// a second client of the same account acting as another device: progress bar, calendar, find
// pane and message boxes follow the engine. The engine's own cases run headless in tests/engine.
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CDayWidget.h"
#include "CNoteItemWidget.h"
#include "CDatabaseManager.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "MainFrameFixture.h"
#include "ServerProcess.h"
#include "StubHttpServer.h"
#include "SyncTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("erin_001");
const QString kPassword = QStringLiteral("secret1");

} // namespace

// Each test function, and each data row, gets its own server process, window and request log from
// init() and gives them up in cleanup(), so request counts start at nothing and no notes carry
// over. The tests share only the helpers below.
class TestSyncFlows : public QObject, private ServerFixture
{
    Q_OBJECT
    std::unique_ptr<MainFrameFixture> fx;
    // Built on the window's network object, so it is made after fx and must be dropped before it.
    std::unique_ptr<RequestLog> log;
    // Borrowed from fx, which has to outlive each use; cleanup() sets it back to null.
    CMainFrame *f = nullptr;

    // Logs the window in on the account; the pulse answer then runs the first pass.
    void logIn()
    {
        // The answerer covers the whole login, so a box raised at any point would show up in its
        // list of texts. A failed check in this helper returns from the helper only: the calling
        // test goes on, already marked as failed.
        BoxAnswerer boxes;
        loginThroughPanel(f, kAccount, kPassword);
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (%1)").arg(kAccount));
    }
    // Starts a pass by hand and waits for it to end. Boxes are checked only if the caller passes
    // an answerer, which must already exist before the call so that it can catch them.
    void runPass(BoxAnswerer *boxes = nullptr)
    {
        f->onSync();
        QVERIFY(waitIdle(f, *log));
        if (boxes)
            QCOMPARE(boxes->texts, QStringList());
    }
    void pulse()
    {
        // The slot is invoked by name instead of waiting for the timer. Renaming it in the window
        // still compiles, but invokeMethod() then returns false and this check fails.
        QVERIFY(QMetaObject::invokeMethod(f, "onTimeOutUserPulse"));
        QVERIFY(waitIdle(f, *log));
    }
    // The qualified name is needed: inside the class a plain remoteTitles would find this member,
    // which hides the function of the namespace.
    QStringList remoteTitles() { return SyncTest::remoteTitles(*device); }
    // The visible local notes, and every one of them in step with its server copy.
    QStringList checkedLocalTitles() { return checkedTitles(storedNotes(f), *device); }
    void seed(int count, const QString &prefix = QStringLiteral("server note")) { seedServer(*device, count, prefix); }

private slots:
    void initTestCase() { initEngineTestCase(); }
    void init()
    {
        // The server must be up first, because the window is built with its address.
        QVERIFY2(startServer(kAccount, kPassword), qPrintable(serverError()));
        fx = std::make_unique<MainFrameFixture>(server->remoteUrl().toString());
        f = fx->frame();
        log = std::make_unique<RequestLog>(f->network());
        f->resize(1200, 800);
        f->show();
    }
    void cleanup()
    {
        // SIGCONT lets a suspended process run again, so that it can react to being stopped below.
        // On a process that is not suspended it changes nothing by default.
        if (server->isRunning())
            signalServer(*server, SIGCONT);
        // Teardown runs against the order of init(): the log before the window whose network it
        // watches, and the server last, so that it is still there while the window closes.
        log.reset();
        f = nullptr;
        fx.reset();
        stopServer();
    }

    void serverNotesArriveInPages_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("batches");
        // The contents come in get_note_contents calls of up to 50 notes.
        QTest::newRow("23 notes: pages at 0, 10 and 20") << 23 << 3 << 1;
        // Two full pages of 10 already reach the announced 20. A client that asked until it met an
        // empty page would send a third request, at offset 20, and fail this row.
        QTest::newRow("20 notes: the amount ends the pass after two pages") << 20 << 2 << 1;
        QTest::newRow("9 notes: one page") << 9 << 1 << 1;
        QTest::newRow("no notes: no page") << 0 << 0 << 0;
    }
    void serverNotesArriveInPages()
    {
        QFETCH(int, amount);
        QFETCH(int, pages);
        QFETCH(int, batches);
        seed(amount);
        logIn();
        // Counted from the creation of the window, so a single amount request also shows that the
        // login led to exactly one pass.
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), 1);
        QCOMPARE(log->count(QStringLiteral("get_note_list_by_offset")), pages);
        QCOMPARE(log->count(QStringLiteral("get_note_contents")), batches);
        QCOMPARE(log->count(QStringLiteral("get_note_content")), 0);
        QCOMPARE(checkedLocalTitles().size(), amount);
        // With no notes the range and value of the bar are left unchecked; only its being hidden
        // is required then.
        if (amount > 0) {
            QCOMPARE(f->syncProgressBar()->maximum(), amount);
            QCOMPARE(f->syncProgressBar()->value(), amount);
        }
        // isHidden() asks for the bar's own flag, so the result does not depend on whether its
        // parents are visible. The bar keeps its last value while hidden, which is why the value
        // can still be read above.
        QVERIFY(f->syncProgressBar()->isHidden());
        QCOMPARE(f->calendar()->notesOfMonth().size(), amount);

        // Nothing changed: the next pass reads the list only.
        log->actions.clear();
        // The log was emptied just before, so the counts below belong to this second pass alone.
        // The page count repeats the first pass, while zero content requests show that unchanged
        // notes are not fetched again.
        runPass();
        QCOMPARE(log->count(QStringLiteral("get_note_list_by_offset")), pages);
        QCOMPARE(log->count(QStringLiteral("get_note_content")), 0);
        QCOMPARE(log->count(QStringLiteral("get_note_contents")), 0);
        QCOMPARE(log->count(QStringLiteral("update_note_item")), 0);
    }

    void localChangesReachTheOtherDevice()
    {
        logIn();
        // Lives to the end of the test because the deletion asks a question. The exact list
        // compared below also shows that neither the creation nor the edit raised a box.
        BoxAnswerer boxes;
        CNoteItem *note = createThroughEditor(f, QStringLiteral("tea"), QStringLiteral("buy green tea"),
                                              QDate::currentDate());
        QVERIFY(note);
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(remoteTitles(), QStringList{"tea"});
        // By now the upload must have given the local note its server id, since the device looks
        // the content up under it.
        QCOMPARE(device->content(note->serverId()), note->content());
        QCOMPARE(checkedLocalTitles(), QStringList{"tea"});

        editThroughEditor(f, note, QStringLiteral("coffee"), QStringLiteral("buy coffee instead"));
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(remoteTitles(), QStringList{"coffee"});
        // The same object is read after the edit, so the editor has to change the note in place
        // and not replace it.
        QVERIFY(note->content().contains("buy coffee instead"));
        QCOMPARE(device->content(note->serverId()), note->content());
        QCOMPARE(checkedLocalTitles(), QStringList{"coffee"});

        // The pointer is not used again after this call, as the note is gone from the store once
        // the deletion is through.
        f->onDelete(note);
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(remoteTitles(), QStringList());
        QCOMPARE(storedNotes(f).size(), 0);
        QCOMPARE(boxes.texts, QStringList{"Do you want to delete the note \"coffee\"?"});
        // A new note and an edited one go out under the same action: one request for "tea" and one
        // for "coffee" make 2. A deletion has an action of its own.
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

        // Moves the note by five days without leaving the current month, so that the calendar
        // still lists it: on the 14th it goes to the 19th, on the 15th back to the 10th.
        const QDateTime moved(QDate::currentDate().addDays(QDate::currentDate().day() < 15 ? 5 : -5), QTime(9, 0));
        QVERIFY(device->update(b, QStringLiteral("b2"), "<p>b, second version</p>", moved));
        QVERIFY(device->remove(c));
        QVERIFY(device->insert(QStringLiteral("d"), "<p>d</p>", today(4)) > 0);
        // The login has already run a pass, so the count is taken here and the checks below
        // compare with it.
        const int passes = log->count(QStringLiteral("get_amount_of_notes"));
        pulse();
        QCOMPARE(log->count(QStringLiteral("get_amount_of_notes")), passes + 1);
        QCOMPARE(checkedLocalTitles(), QStringList({"a", "b2", "d"}));
        // The lookup uses the id the note had at first, so the change must have updated the stored
        // note under that id. Text and time are held against the literal values and not just
        // against the server's copy.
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

    // A change refused because another device changed the note first is kept as a conflict copy:
    // its chip is marked and names the original, and the status bar says so after the pass.
    void conflictCopyIsMarkedAndAnnounced()
    {
        const int id = device->insert(QStringLiteral("Dentist"), "<p>one</p>", today(1));
        QVERIFY(id > 0);
        logIn();
        CNoteItem *note = storedNote(f, QStringLiteral("Dentist"));
        QVERIFY(note);
        // With the server down the edit cannot be sent and stays local. The other device then
        // changes the same note after the restart, so the later pass offers an edit based on an
        // outdated version.
        server->stop();
        editThroughEditor(f, note, QStringLiteral("Dentist"), QStringLiteral("changed here"));
        QVERIFY(waitIdle(f, *log));
        QVERIFY2(server->startAgain(), qPrintable(server->errorString()));
        QVERIFY(device->update(id, QStringLiteral("Dentist"), "<p>changed there</p>", today(1)));
        BoxAnswerer boxes;
        runPass(&boxes);
        QVERIFY(waitIdle(f, *log));
        // The cast picks QMainWindow's own statusBar(), whatever the window class declares under
        // that name.
        QVERIFY2(static_cast<QMainWindow *>(f)->statusBar()->currentMessage().contains(QStringLiteral("kept as")),
                 qPrintable(static_cast<QMainWindow *>(f)->statusBar()->currentMessage()));
        CNoteItem *copy = nullptr;
        for (CNoteItem *stored : storedNotes(f)) {
            // Only the start of the title is compared, because more text follows the fixed part.
            if (stored->title().startsWith(QStringLiteral("Dentist (conflict copy ")))
                copy = stored;
        }
        QVERIFY(copy);
        // The cells are searched only after the calendar has been rebuilt from the store, so that
        // the copy has its chip.
        f->calendar()->refresh();
        CNoteItemWidget *chip = nullptr;
        for (CDayWidget *cell : f->calendar()->calendarScene()->dayCells()) {
            // A cell that does not show the copy gives null, so all cells are searched and the
            // date of the copy need not be known.
            if (CNoteItemWidget *found = cell->chipOf(copy))
                chip = found;
        }
        QVERIFY(chip);
        QVERIFY2(chip->toolTip().contains(QStringLiteral("Conflict copy of \"Dentist\"")), qPrintable(chip->toolTip()));
        QCOMPARE(boxes.texts, QStringList());
    }

    // The permanent label in the status bar through a pass, against a dead server and after the
    // server has ended the login; failures never come as boxes.
    void statusLabelFollowsTheSync_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pass") << "none"
                              << "Synced";
        QTest::newRow("dead server") << "server stopped"
                                     << "Offline — 2 changes waiting";
        QTest::newRow("expired session") << "session ended"
                                         << "Log in again";
    }
    // Statements run on the server's database file while it runs.
    bool onServer(const QStringList &statements)
    {
        // After the first failure the remaining statements are skipped, because ok is tested
        // before each exec().
        bool ok = true;
        {
            // The inner block ends the life of the handle and the queries before removeDatabase(),
            // which Qt requires: a connection still in use would draw a warning and leave its
            // queries without a valid connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("server"));
            db.setDatabaseName(server->databasePath());
            ok = db.open();
            for (const QString &statement : statements)
                ok = ok && QSqlQuery(db).exec(statement);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("server"));
        return ok;
    }
    void statusLabelFollowsTheSync()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        seed(3);
        QStringList during;
        // Connected before the login, since the progress texts are replaced when the pass ends and
        // cannot be read afterwards.
        connect(&f->syncEngine(), &CSyncEngine::passProgress, this, [&] { during << f->syncStateLabel()->text(); });
        // The minute may change during the login. If it runs from 10:59 to 11:00, the label may
        // show either time, so both are accepted.
        const QString before = QTime::currentTime().toString(QStringLiteral("HH:mm"));
        logIn();
        const QString after = QTime::currentTime().toString(QStringLiteral("HH:mm"));
        QVERIFY(!during.isEmpty());
        for (const QString &text : std::as_const(during))
            QVERIFY2(QRegularExpression(QStringLiteral("^Synchronizing \\d+/3$")).match(text).hasMatch(),
                     qPrintable(text));
        QVERIFY2(QStringList({"Synced " + before, "Synced " + after}).contains(f->syncStateLabel()->text()),
                 qPrintable(f->syncStateLabel()->text()));

        BoxAnswerer boxes;
        if (fault == QLatin1String("server stopped")) {
            server->stop();
            // Each note created offline adds one waiting change, which gives the 2 in the expected
            // label.
            createThroughEditor(f, QStringLiteral("offline one"), QStringLiteral("a"), QDate::currentDate());
            createThroughEditor(f, QStringLiteral("offline two"), QStringLiteral("b"), QDate::currentDate());
            f->onSync();
            QVERIFY(waitIdle(f, *log));
            QVERIFY(!static_cast<QMainWindow *>(f)->statusBar()->currentMessage().isEmpty());
        } else if (fault == QLatin1String("session ended")) {
            // The sessions end, and the one new login the client tries with the same password
            // is refused as well (the password was changed meanwhile).
            QVERIFY(onServer({QStringLiteral("DELETE FROM sessions"),
                              QStringLiteral("UPDATE users SET password_hash = password_hash || 'x'")}));
            // The pulse meets the ended session. The login count of 2 is the one from logIn() plus
            // a single retry, and the stopped timer shows that no further attempts follow by
            // themselves.
            pulse();
            QVERIFY(!f->pulseTimer().isActive());
            QCOMPARE(log->count(QStringLiteral("login")), 2);
            // Cuts off the one character added above, for example "abcx" back to "abc", so that
            // the login at the end succeeds with the old password.
            QVERIFY(onServer({QStringLiteral("UPDATE users SET password_hash = substr(password_hash, 1, "
                                             "length(password_hash) - 1)")}));
        }
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(f->syncStateLabel()->text().startsWith(expected));

        if (fault == QLatin1String("session ended")) {
            // Logging in again clears the state.
            logIn();
            QVERIFY(f->syncStateLabel()->text().startsWith(QStringLiteral("Synced ")));
        }
    }

    // Failure shapes the real server does not produce, from an in-process stand-in.
    void brokenAnswersEndThePass_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        // A well-formed empty page. The last two rows use it so that only the way it is delivered
        // is at fault, not its content.
        const QByteArray page = "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[]}";
        QTest::newRow("unreadable answer")
            << QByteArray("this is no answer") << 200 << int(StubHttpServer::Mode::Answer) << true;
        QTest::newRow("error page") << QByteArray("<html>oops</html>") << 500 << int(StubHttpServer::Mode::Answer)
                                    << true;
        // A pass cut short says so in the status bar as well.
        QTest::newRow("cut short") << page << 200 << int(StubHttpServer::Mode::CutShort) << true;
        QTest::newRow("no answer until the timeout") << page << 200 << int(StubHttpServer::Mode::Hang) << true;
    }
    void brokenAnswersEndThePass()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(bool, shown);
        QVERIFY(device->insert(QStringLiteral("kept"), "<p>kept</p>", today()) > 0);
        // The login runs against the real server, which puts one note into the local store before
        // the network is turned to the stub.
        logIn();
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // The amount of 1 makes the pass go on and ask for a page; the broken answer is queued
        // second and so meets that request.
        stub.enqueue("{\"action\":\"get_amount_of_notes\",\"result\":0,\"amount\":1}");
        stub.enqueue({body, status, StubHttpServer::Mode(mode)});
        f->network().setRemoteUrl(stub.remoteUrl());
        // Keeps the row without an answer short: the pass ends at this limit.
        f->network().setTransferTimeout(500);

        BoxAnswerer boxes;
        f->onSync();
        QVERIFY(waitIdle(f, *log));
        // Exactly two requests: the broken page is neither asked for again nor followed by a
        // request for contents.
        QCOMPARE(stub.requests().size(), 2);
        // Reported in the status bar, not in a box.
        QCOMPARE(boxes.texts, QStringList());
        const QString message = static_cast<QMainWindow *>(f)->statusBar()->currentMessage();
        QCOMPARE(!message.isEmpty(), shown);
        if (StubHttpServer::Mode(mode) == StubHttpServer::Mode::Hang)
            QCOMPARE(message, QStringLiteral("Network timeout."));
        // A failed pass must leave the window ready for another one: bar hidden, action enabled
        // and no operation left in the queue.
        QVERIFY(f->syncProgressBar()->isHidden());
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());
        QVERIFY(f->queuedOperations().isEmpty());
        // Nothing was taken from the broken page: the local note stays, and the next pass works.
        f->network().setRemoteUrl(server->remoteUrl());
        BoxAnswerer later;
        runPass(&later);
        QCOMPARE(checkedLocalTitles(), QStringList{"kept"});
    }
};

// Supplies main() with the application object the widgets need. The include after it brings in the
// meta-object code, needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestSyncFlows)
#include "tst_syncflows.moc"
