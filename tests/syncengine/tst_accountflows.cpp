// Registration, login, automatic login and offline login through the real main window,
// against a real mirelo-server process.
#include "CCalendarView.h"
#include "CDatabaseManager.h"
#include "CDlgLogin.h"
#include "CDlgRegister.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "CTranslations.h"
#include "MainFrameFixture.h"
#include "ServerProcess.h"
#include "SyncTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace SyncTest;

namespace {

// The remembered password lives in the desktop's secret store; scripts/test.sh starts one.
#define REQUIRE_SECRET_STORE()                                                                                         \
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))                                                       \
        QSKIP("no D-Bus session, so no secret store to remember the password in");

// Gives the temporary message of the status bar, which is empty once cleared. The synchronization
// state has its own label and is not part of it.
QString statusText(CMainFrame *f)
{
    // The cast makes sure that QMainWindow's statusBar() is called, whatever CMainFrame itself
    // declares under that name.
    return static_cast<QMainWindow *>(f)->statusBar()->currentMessage();
}

// Collects what the calendar shows now, not what the store holds. The titles are sorted so that
// comparisons do not depend on the calendar's order.
QStringList titlesOfMonth(CMainFrame *f)
{
    QStringList titles;
    for (const CNoteItem *note : f->calendar()->notesOfMonth())
        titles << note->title();
    titles.sort();
    return titles;
}

// A note made on this machine earlier, never sent.
void addLocalNote(CMainFrame *f, const QString &title)
{
    auto *note = new CNoteItem;
    note->setTitle(title);
    // Today's date puts the note into the current month, where titlesOfMonth() can find it.
    note->setSetAt(QDateTime(QDate::currentDate(), QTime(0, 0)));
    note->setContent(title.toUtf8());
    // StateNew marks the note as unsent, so the next synchronization pass inserts it on the
    // server.
    note->setState(StateNew);
    // insertNote() returns an error text, empty on success. A failed check in a helper leaves only
    // the helper: the test is marked as failed but runs on.
    QCOMPARE(f->database().insertNote(note), QString());
}

} // namespace

// Runs each account flow against its own server process and its own main window, which init()
// creates and cleanup() takes down again. The tests act through the panels and wait with
// waitIdle(). They then compare the window, the local store, the request log and, through a second
// Device, what the server holds. A restart replaces the window, so f and log must be set again
// with showFrame() before either is used.
class TestAccountFlows : public QObject, private ServerFixture
{
    Q_OBJECT
    std::unique_ptr<MainFrameFixture> fx;
    // Listens to the network object of the current window, so it has to be reset before that
    // window is replaced or destroyed. The plain pointer below is only borrowed from fx.
    std::unique_ptr<RequestLog> log;
    CMainFrame *f = nullptr;

    // Has to follow every creation or restart of the fixture, since f and log would otherwise
    // still refer to the old window.
    void showFrame()
    {
        f = fx->frame();
        log = std::make_unique<RequestLog>(f->network());
        f->resize(1200, 800);
        f->show();
    }
    // Remembers the login as the check box does, and starts the program again.
    void restartRemembering(const QString &name, const QString &password)
    {
        fx->settings()->setAlwaysLogin(true);
        fx->settings()->setLoginName(name);
        fx->settings()->setLoginPassword(password);
        // The settings must be saved before the restart, because the new start reads the login
        // from there.
        fx->settings()->save();
        // The log goes first because restart() destroys the window whose network it listens to.
        log.reset();
        fx->restart();
        QCOMPARE(fx->settings()->loginPassword(), password); // read back from the keyring
        showFrame();
        // The automatic login starts once the window has painted.
        QSignalSpy starting(&f->account(), &CAccountSession::statusText);
        // The spy is in place before the event loop runs again, so the first status text cannot be
        // missed. Waiting for it leaves the test at the moment when the login has just begun.
        QVERIFY(starting.wait());
    }

private slots:
    void initTestCase() { initEngineTestCase(); }
    void init()
    {
        QVERIFY2(startServer(), qPrintable(serverError()));
        // The window gets the address of the server just started, so the server has to be running
        // first.
        fx = std::make_unique<MainFrameFixture>(server->remoteUrl().toString());
        showFrame();
    }
    void cleanup()
    {
        // Translators installed for a Chinese row are children of the application and would
        // outlive the window. Deleting one also uninstalls it, so the next test starts in English
        // again.
        for (QTranslator *translator : qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly))
            delete translator;
        // Taken down in the reverse order of creation: the log before the window it listens to,
        // and the server last, so that the window closes while it is still running.
        log.reset();
        f = nullptr;
        fx.reset();
        stopServer();
    }

    void registerThenLogin()
    {
        // Must exist before any step that may open a message box, since a modal box would
        // otherwise hold up the test. Its list also proves later that no box appeared.
        BoxAnswerer boxes;
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (disconnect)"));
        registerThroughPanel(f, QStringLiteral("alice_01"), QStringLiteral("alice@example.org"),
                             QStringLiteral("secret1"));
        // Checked before the event loop runs again, so the registration is still waiting for its
        // answer.
        QCOMPARE(f->pendingOp(), int(OpRegister));
        QVERIFY(!f->calendar()->isHidden());
        QVERIFY(waitIdle(f, *log));

        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (alice_01)"));
        QVERIFY(f->database().findUserIdByAccount(QStringLiteral("alice_01")) > 0);
        QCOMPARE(f->database().currentAccount(), QStringLiteral("alice_01"));
        QVERIFY(f->database().currentUserServerId() > 0);
        QVERIFY(!f->pulseTimer().isActive()); // a registration starts no pulse

        f->onLogout();
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (disconnect)"));
        loginThroughPanel(f, QStringLiteral("alice_01"), QStringLiteral("secret1"));
        // The message is only there while the login is under way; further down it must be empty
        // again.
        QCOMPARE(statusText(f), QStringLiteral("Login on server..."));
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (alice_01)"));
        QVERIFY(f->pulseTimer().isActive());
        // The interval is in milliseconds, so a pulse goes out every two minutes.
        QCOMPARE(f->pulseTimer().interval(), 120000);
        QCOMPARE(statusText(f), QString());
        // The logout ended the registration's token on the server. The pulse goes out at once;
        // its new stamp starts a pass over the (empty) account.
        QCOMPARE(log->actions, QStringList({"register", "logout", "login", "user_pulse", "get_amount_of_notes"}));
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());
    }

    // The server answers in the interface's language, unless the settings name one.
    void refusedAnswersShowTheServerError_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<bool>("knownHere");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("error");
        const QString wrongLogin = QStringLiteral("Wrong user name or password.");
        const QString wrongLoginCn = QStringLiteral("用户名或密码错误。");
        const QString taken = QStringLiteral("The user name \"bobby_01\" is already taken.");
        QTest::newRow("wrong password, account new here") << false << false << "en"
                                                          << "" << wrongLogin;
        QTest::newRow("wrong password, account known here") << false << true << "en"
                                                            << "" << wrongLogin;
        QTest::newRow("name already taken") << true << false << "en"
                                            << "" << taken;
        QTest::newRow("Chinese interface, login") << false << false << "zh_CN"
                                                  << "" << wrongLoginCn;
        QTest::newRow("Chinese interface, register") << true << false << "zh_CN"
                                                     << "" << QStringLiteral("用户名 \"bobby_01\" 已被占用。");
        QTest::newRow("English interface, Chinese chosen") << false << false << "en"
                                                           << "cn" << wrongLoginCn;
        QTest::newRow("Chinese interface, English chosen") << true << false << "zh_CN"
                                                           << "en" << taken;
    }
    void refusedAnswersShowTheServerError()
    {
        QFETCH(bool, registering);
        QFETCH(bool, knownHere);
        QFETCH(QString, interface);
        QFETCH(QString, language);
        QFETCH(QString, error);
        // The plain English rows can use the window that init() made. The others need the
        // translation and the language setting in place before a window is built, hence the
        // restart.
        if (interface != QLatin1String("en") || !language.isEmpty()) {
            // install() runs in every case, being on the left of the "or". A Chinese interface
            // must have loaded the program's own catalogue; English needs none.
            QVERIFY(CTranslations::install(qApp, QLocale(interface)).contains(QStringLiteral("mirelo"))
                    || interface == QLatin1String("en"));
            fx->settings()->setLanguage(language);
            fx->settings()->save();
            log.reset();
            fx->restart();
            showFrame();
        }
        // Signs up on the server directly, behind the window's back. That makes the name taken for
        // a registration and "wrong12" a wrong password for a login.
        Device other(server->remoteUrl());
        QVERIFY(other.signUp(QStringLiteral("bobby_01"), QStringLiteral("secret1")));
        if (knownHere) {
            fx->loginLocally(QStringLiteral("bobby_01"), QStringLiteral("secret1"));
            addLocalNote(f, QStringLiteral("kept"));
            // Leaves the account's row and note in the store but makes nobody the current user, so
            // the login below starts from the logged-out state.
            f->database().resetCurrentUser();
        }

        BoxAnswerer boxes;
        if (registering)
            registerThroughPanel(f, QStringLiteral("bobby_01"), QStringLiteral("b@example.org"),
                                 QStringLiteral("other12"));
        else
            loginThroughPanel(f, QStringLiteral("bobby_01"), QStringLiteral("wrong12"));
        QVERIFY(waitIdle(f, *log));

        QCOMPARE(boxes.texts, QStringList{error});
        // The panel is back with what was typed (a refused password is typed again).
        QWidget *panel = registering ? static_cast<QWidget *>(f->registerForm()) : f->loginForm();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->text(), QStringLiteral("bobby_01"));
        if (registering)
            QCOMPARE(panel->findChild<QLineEdit *>(QStringLiteral("emailEdit"))->text(),
                     QStringLiteral("b@example.org"));
        else
            QCOMPARE(panel->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->text(), QString());
        // The word is translated the same way as in the window, so the comparison holds in both
        // languages.
        QCOMPARE(f->windowTitle(),
                 QStringLiteral("Mirelo (%1)").arg(QCoreApplication::translate("CMainFrame", "disconnect")));
        QVERIFY(!f->hasAnyLogin());
        QVERIFY(!f->pulseTimer().isActive());
        // A refused answer must neither add a row for the account nor remove one: the account is
        // known here afterwards exactly if it was before.
        QCOMPARE(f->database().findUserIdByAccount(QStringLiteral("bobby_01")) > 0, knownHere);
        if (knownHere) {
            // The row still opens with its own password and keeps its notes.
            QVERIFY(f->database().checkLogin(QStringLiteral("bobby_01"), QStringLiteral("secret1")));
            QCOMPARE(storedNotes(f).size(), 1);
        }
    }

    void loginWithNewPasswordShowsTheAccountsNotes()
    {
        // The server knows a newer password than this machine: the answer makes the row current.
        Device other(server->remoteUrl());
        QVERIFY(other.signUp(QStringLiteral("carla_01"), QStringLiteral("newpass1")));
        // This machine keeps the old password, so the new one typed below does not fit the local
        // row and only the server can confirm it.
        fx->loginLocally(QStringLiteral("carla_01"), QStringLiteral("oldpass1"));
        addLocalNote(f, QStringLiteral("from before"));
        f->database().resetCurrentUser();
        // Empties the calendar of the notes shown for the local login, so that the next check sees
        // only what the login brings.
        f->calendar()->refresh();

        BoxAnswerer boxes;
        loginThroughPanel(f, QStringLiteral("carla_01"), QStringLiteral("newpass1"));
        // Nothing may show yet: the local password check cannot succeed, and the server has not
        // answered.
        QCOMPARE(titlesOfMonth(f), QStringList());
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(f->database().currentAccount(), QStringLiteral("carla_01"));
        QVERIFY(titlesOfMonth(f).contains(QStringLiteral("from before")));
        // The row has taken over the password the server accepted, so the next offline login works
        // with it.
        QVERIFY(f->database().checkLogin(QStringLiteral("carla_01"), QStringLiteral("newpass1")));
    }

    void autoLoginShowsLocalNotesBeforeTheAnswer()
    {
        // The macro brings its own semicolon, so none follows here.
        REQUIRE_SECRET_STORE()
        Device other(server->remoteUrl());
        QVERIFY(other.signUp(QStringLiteral("dora_001"), QStringLiteral("secret1")));
        fx->loginLocally(QStringLiteral("dora_001"), QStringLiteral("secret1"));
        addLocalNote(f, QStringLiteral("written offline"));
        restartRemembering(QStringLiteral("dora_001"), QStringLiteral("secret1"));

        // The login is on its way at once; the local password check runs aside so that the
        // window paints first, and the notes follow without waiting for the server.
        QCOMPARE(f->pendingOp(), int(OpAutoLogin));
        QCOMPARE(log->actions, QStringList{"login"});
        QCOMPARE(statusText(f), QStringLiteral("Login on server..."));
        // Polls while the event loop runs, because the local password check finishes at a time of
        // its own.
        QTRY_COMPARE(titlesOfMonth(f), QStringList{"written offline"});
        // The server may already have answered while the line above was polling. The title says
        // "(local)" only until then, so it is checked only while the login is pending.
        if (f->pendingOp() == OpAutoLogin)
            QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (local)(dora_001)"));

        BoxAnswerer boxes;
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (dora_001)"));
        QCOMPARE(statusText(f), QString());
        QVERIFY(f->pulseTimer().isActive());
        // The server had no notes: the pass leaves the local one and sends it as new.
        const QList<RemoteNote> remote = [&] {
            // A device with its own login reads the server's list independently of the window. If
            // that login fails, the list is empty and the size check below reports it.
            Device device(server->remoteUrl());
            return device.logIn(QStringLiteral("dora_001"), QStringLiteral("secret1")) ? device.listAll()
                                                                                       : QList<RemoteNote>();
        }();
        QCOMPARE(remote.size(), 1);
        QCOMPARE(remote.first().title, QStringLiteral("written offline"));
        QCOMPARE(storedNote(f, QStringLiteral("written offline"))->state(), int(StateSynced));
        // The id from the server's answer must end up in the local note. Without it, later edits
        // could not be matched to the server's copy.
        QCOMPARE(storedNote(f, QStringLiteral("written offline"))->serverId(), remote.first().id);
    }

    void offlineLoginWithTheServerDown_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("login panel") << false;
        QTest::newRow("automatic login") << true;
    }
    void offlineLoginWithTheServerDown()
    {
        QFETCH(bool, automatic);
        // Only the automatic login reads the password from the keyring, so the panel row also runs
        // without a D-Bus session.
        if (automatic)
            REQUIRE_SECRET_STORE()
        Device other(server->remoteUrl());
        QVERIFY(other.signUp(QStringLiteral("emil_001"), QStringLiteral("secret1")));
        fx->loginLocally(QStringLiteral("emil_001"), QStringLiteral("secret1"));
        addLocalNote(f, QStringLiteral("local only"));
        f->database().resetCurrentUser();
        // The account had to be created while the server was up. From here on, only the local row
        // can confirm the password.
        server->stop();

        BoxAnswerer boxes;
        if (automatic)
            restartRemembering(QStringLiteral("emil_001"), QStringLiteral("secret1"));
        else
            loginThroughPanel(f, QStringLiteral("emil_001"), QStringLiteral("secret1"));
        // Both rows meet here: the local password check alone brings the notes, with no answer
        // from the server.
        QTRY_COMPARE(titlesOfMonth(f), QStringList{"local only"});
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (local)(emil_001)"));
        QVERIFY(waitIdle(f, *log));

        // No answer came: nothing stays pending, and nothing is shown for a refused connection.
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(statusText(f), QString());
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (local)(emil_001)"));
        QVERIFY(actionNamed(f, QStringLiteral("New..."))->isEnabled());
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());

        // Synchronize with the server still down ends by itself as well.
        f->onSync();
        // The operation is pending at once and must then end through the failed connection, or
        // waitIdle() would run into its timeout.
        QCOMPARE(f->pendingOp(), int(OpSync));
        QVERIFY(waitIdle(f, *log));
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(actionNamed(f, QStringLiteral("Synchronize"))->isEnabled());
        QCOMPARE(titlesOfMonth(f), QStringList{"local only"});
    }

    // Changes the server could not take go out by themselves once it answers again: at the first
    // pulse after the outage, and at the automatic login of the next start.
    void unsentChangesGoOutWhenTheServerAnswersAgain_data()
    {
        QTest::addColumn<bool>("restartWindow");
        QTest::newRow("server back, next pulse") << false;
        QTest::newRow("next start, automatic login") << true;
    }
    void unsentChangesGoOutWhenTheServerAnswersAgain()
    {
        QFETCH(bool, restartWindow);
        if (restartWindow)
            REQUIRE_SECRET_STORE()
        const QString account = QStringLiteral("fay_0001");
        const QString password = QStringLiteral("secret1");
        Device other(server->remoteUrl());
        QVERIFY(other.signUp(account, password));
        QVERIFY(other.insert(QStringLiteral("already there"), "<p>x</p>", today(1)) > 0);
        BoxAnswerer boxes;
        // In the second row the last argument ticks the box for automatic login, so the restart
        // further down needs no settings written by hand.
        loginThroughPanel(f, account, password, restartWindow);
        QVERIFY(waitIdle(f, *log));
        QVERIFY(storedNote(f, QStringLiteral("already there")));

        // The login and the first pass are over, so everything changed from here on has to wait in
        // the store.
        server->stop();
        editThroughEditor(f, storedNote(f, QStringLiteral("already there")), QStringLiteral("changed offline"),
                          QStringLiteral("while the server was away"));
        QVERIFY(createThroughEditor(f, QStringLiteral("new offline"), QStringLiteral("also"), QDate::currentDate()));
        QVERIFY(waitIdle(f, *log));
        // One edit and one new note make the two waiting changes.
        QCOMPARE(f->syncStateLabel()->text(), QStringLiteral("Offline — 2 changes waiting"));
        QVERIFY2(server->startAgain(), qPrintable(server->errorString()));

        if (restartWindow) {
            log.reset();
            fx->restart();
            showFrame();
            QSignalSpy starting(&f->account(), &CAccountSession::statusText);
            QVERIFY(starting.wait());
        } else {
            // Calls the slot by name instead of waiting two minutes for the timer. If the slot
            // were renamed, the call would return false and the test would fail here.
            QVERIFY(QMetaObject::invokeMethod(f, "onTimeOutUserPulse"));
        }
        // Waits for the result in the store, since the pass starts only after the login or pulse
        // has been answered. The longer limit leaves room for both uploads.
        QTRY_COMPARE_WITH_TIMEOUT(f->database().unsentNoteCount(), 0, 20000);
        QVERIFY(waitIdle(f, *log));
        QStringList titles;
        for (const RemoteNote &note : other.listAll())
            titles << note.title;
        // Exactly two titles: the edit changed the existing note instead of adding another, and
        // the new note was inserted once.
        QCOMPARE(sorted(titles), QStringList({"changed offline", "new offline"}));
        QCOMPARE(boxes.texts, QStringList());

        // One state at a time in the status bar, through the outage and the logout.
        QTRY_VERIFY2(f->syncStateLabel()->text().startsWith(QStringLiteral("Synced ")),
                     qPrintable(f->syncStateLabel()->text()));
        QCOMPARE(f->statusTip(), QString());
        // After a logout, neither the state label nor the status message may keep anything of the
        // account.
        f->onLogout();
        QCOMPARE(f->syncStateLabel()->text(), QString());
        QCOMPARE(statusText(f), QString());
    }
};

// These tests show real windows, so they need a full QApplication with widgets.
QTEST_MAIN(TestAccountFlows)
#include "tst_accountflows.moc"
