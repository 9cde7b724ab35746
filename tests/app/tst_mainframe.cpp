/*
 * Checks the main window's outer behaviour: menus, toolbar and action states, the title, the find
 * dock, the layout kept over a restart, reminders without a notification server and the indexing
 * count in the status bar. Each test builds its own MainFrameFixture, so no window or working
 * directory is carried from one test to the next. Actions are looked up by their visible text, and
 * actionRow() packs their enabled states into a short string that the state table compares. What
 * has no public access is reached through CMainFrameTest. State changes come first, then
 * refreshUiState(), then the reading of actions or title.
 */
#include "CCalendarView.h"
#include "CMainFrame.h"
#include "CDesktopNotifier.h"
#include "CNoteItem.h"
#include "CReminderService.h"
#include "CRemindersWindow.h"
#include "CSettings.h"
#include "ItemCodes.h"
#include "MainFrameFixture.h"

#include "CDatabaseManager.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTreeWidget>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

// Reaches the window's private state the way the event handlers would change it.
class CMainFrameTest
{
public:
    // Starts the operation at the sync engine instead of setting a value on the window. The state
    // table calls refreshUiState() afterwards, before it reads the actions.
    static void setPending(CMainFrame *f, int op) { f->syncEngine().beginAccountOperation(op, nullptr); }
    static QDockWidget *findDock(CMainFrame *f) { return f->findDock; }
    static QDockWidget *contentDock(CMainFrame *f) { return f->contentDock; }
    static QAction *findAction(CMainFrame *f) { return f->findAction; }
};

namespace {

// Searches all descendants and needs the exact text, dots included: "Edit" does not find
// "Edit...". Returns the first match, or null when there is none.
QAction *action(CMainFrame *f, const QString &text)
{
    for (QAction *a : f->findChildren<QAction *>()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Register/Login, Logout, New, Edit/Delete, Synchronize as a compact string: 1 enabled, 0 not.
QString actionRow(CMainFrame *f)
{
    // A logged-in idle window with nothing selected gives "01101": Register off, Logout on, New
    // on, Edit off, Synchronize on. Each of the texts must exist in the window, since the lookup
    // result is used directly.
    QString row;
    for (const char *text : {"Register...", "Logout", "New...", "Edit...", "Synchronize"})
        row += action(f, QString::fromLatin1(text))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    // Login shares a digit with Register, and Delete with Edit. If a pair ever differs, the added
    // "!" makes the string longer than any expected value, so the row fails.
    if (action(f, QStringLiteral("Login..."))->isEnabled() != action(f, QStringLiteral("Register..."))->isEnabled()
        || action(f, QStringLiteral("Delete"))->isEnabled() != action(f, QStringLiteral("Edit..."))->isEnabled())
        row += QLatin1Char('!');
    return row;
}

} // namespace

class TestMainFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // No notification server on the bus: missed reminders show in the window's own list, and
    // nothing raises an error box.
    void remindersWithoutNotificationServer()
    {
        MainFrameFixture fx;
        CMainFrame *f = fx.frame();
        fx.loginLocally();
        CDatabaseManager &db = f->database();
        const QDateTime now = QDateTime::currentDateTime();
        auto *note = new CNoteItem;
        note->setState(StateNew);
        note->setType(TypeSchedule);
        note->setTitle(QStringLiteral("missed meeting"));
        // The note was due 30 minutes ago and its alarm is 0 minutes before that. With the last
        // notification set to 60 minutes ago, the alarm falls between that moment and now, which
        // makes it a missed one.
        note->setSetAt(now.addSecs(-30 * 60));
        CNoteAlarms alarms;
        alarms.minutesBefore = {0};
        note->setAlarms(alarms);
        // insertNote() reports success with an empty string and failure with a message.
        QCOMPARE(db.insertNote(note), QString());
        QVERIFY(db.setLastNotified(now.addSecs(-60 * 60)));
        QVERIFY(!f->desktopNotifier()->isAvailable());
        f->reminders()->start();
        QVERIFY(f->remindersList()->isVisible());
        QCOMPARE(f->remindersList()->list()->topLevelItemCount(), 1);
        QCOMPARE(f->remindersList()->list()->topLevelItem(0)->text(0), QStringLiteral("missed meeting"));
        // Hidden message boxes are tolerated; a visible one among the top-level windows fails the
        // test.
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QMessageBox *>(widget) || !widget->isVisible(), "an error box came up");
    }

    void menusToolbarAndActionsCompleteBeforeFirstShow()
    {
        MainFrameFixture fx;
        CMainFrame *f = fx.frame();
        const QStringList texts = {
            "Register...", "Login...", "Clear local data", "Logout", "New...",  "Edit...", "Delete",
            "Option...",   "About...", "Synchronize",      "Find",   "Content", "Today",   "Forgot password...",
            "Exit"};
        for (const QString &text : texts) {
            QAction *a = action(f, text);
            QVERIFY2(a, qPrintable(text));
            // This is the state before any refresh. Logout and "Edit..." are still enabled here
            // although nobody is logged in; the table below shows them off once refreshUiState()
            // has run.
            QCOMPARE(a->isEnabled(), text != QLatin1String("Today"));
            // Only New has a key of its own (the views' keys are on the View menu).
            QCOMPARE(a->shortcut().isEmpty(), text != QLatin1String("New..."));
        }
        QCOMPARE(action(f, QStringLiteral("Synchronize"))->toolTip(), QStringLiteral("Synchronize with Server"));
        QCOMPARE(action(f, QStringLiteral("Clear local data"))->statusTip(), QStringLiteral("Clear user local data"));
        QVERIFY(action(f, QStringLiteral("Find"))->isCheckable());
        QVERIFY(action(f, QStringLiteral("Content"))->isCheckable());

        QStringList menus;
        for (QAction *m : f->menuBar()->actions())
            menus << m->text();
        QCOMPARE(menus, QStringList({"&Begin", "&File", "&Edit", "&View", "&Tools", "&Help"}));
        QVERIFY(action(f, QStringLiteral("Import Calendar...")));
        QVERIFY(action(f, QStringLiteral("Export Calendar...")));

        auto *bar = f->findChild<QToolBar *>(QStringLiteral("main_toolbar"));
        QVERIFY(bar);
        QCOMPARE(bar->iconSize(), QSize(48, 48));
        QStringList buttons;
        // Separators are written as "|", so the grouping of the buttons is compared along with
        // their order.
        for (QAction *a : bar->actions())
            buttons << (a->isSeparator() ? QStringLiteral("|") : a->text());
        QCOMPARE(buttons, QStringList({"Login...", "Logout", "|", "New...", "Edit...", "Delete", "|", "Today", "Find",
                                       "|", "Synchronize", "|", "Month", "Week", "Day", "Agenda"}));
        // isHidden() is asked because the window itself was never shown: isVisible() would be
        // false for each child, whether it was hidden on purpose or not.
        QVERIFY(f->syncProgressBar()->isHidden());
    }

    void actionStateTable_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("loggedIn");
        // Operation codes as the row names use them: 0 idle, 1 auto login, 2 registering, 3
        // syncing, 4 uploading.
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("expected"); // Register/Login, Logout, New, Edit/Delete, Sync

        // While the login panel is up it outranks the rest: the row is all zeros with or without a
        // login.
        QTest::newRow("panel shown") << true << true << 0 << "00000";
        QTest::newRow("panel shown, nobody") << true << false << 0 << "00000";
        QTest::newRow("nobody, idle") << false << false << 0 << "10000";
        // A pending auto login leaves Register and Login usable, unlike registering or syncing
        // with nobody logged in.
        QTest::newRow("nobody, auto login pending") << false << false << 1 << "10000";
        QTest::newRow("nobody, registering") << false << false << 2 << "00000";
        QTest::newRow("nobody, syncing") << false << false << 3 << "00000";
        // During an operation a logged-in user can still write new notes, but can neither log out
        // nor start another synchronization.
        QTest::newRow("logged in, syncing") << false << true << 3 << "00100";
        QTest::newRow("logged in, uploading") << false << true << 4 << "00100";
        QTest::newRow("logged in, auto login") << false << true << 1 << "00100";
        QTest::newRow("logged in, idle, nothing selected") << false << true << 0 << "01101";
    }
    void actionStateTable()
    {
        QFETCH(bool, panel);
        QFETCH(bool, loggedIn);
        QFETCH(int, pending);
        QFETCH(QString, expected);
        MainFrameFixture fx;
        CMainFrame *f = fx.frame();
        f->show();
        if (loggedIn)
            fx.loginLocally();
        if (panel) {
            // Opens the login panel in place of the calendar; the hidden calendar is the sign that
            // it is up.
            f->onLogin();
            QVERIFY(f->calendar()->isHidden());
        }
        // Set last, so that neither the login nor the panel can replace the pending operation
        // before the refresh.
        CMainFrameTest::setPending(f, pending);
        f->refreshUiState();
        QCOMPARE(actionRow(f), expected);
        for (const char *always :
             {"Clear local data", "Option...", "About...", "Forgot password...", "Exit", "Find", "Content"})
            QVERIFY(action(f, QString::fromLatin1(always))->isEnabled());
    }

    void titleFollowsLogin()
    {
        MainFrameFixture fx;
        CMainFrame *f = fx.frame();
        f->show();
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (disconnect)"));
        fx.loginLocally(QStringLiteral("user1"));
        f->refreshUiState();
        QCOMPARE(f->windowTitle(), QStringLiteral("Mirelo (local)(user1)"));
    }

    void findActionMirrorsDock()
    {
        MainFrameFixture fx;
        CMainFrame *f = fx.frame();
        f->show();
        QDockWidget *dock = CMainFrameTest::findDock(f);
        QAction *find = CMainFrameTest::findAction(f);
        // The check mark follows the dock's visibility, which may settle a little after show(), so
        // it is polled.
        QTRY_VERIFY(find->isChecked());
        dock->close(); // the dock's own close button
        QTRY_VERIFY(!find->isChecked());
        // trigger() flips a checkable action at once, so the mark is read directly, while the
        // dock's appearance is polled.
        find->trigger();
        QVERIFY(find->isChecked());
        QTRY_VERIFY(dock->isVisible());
    }

    void paneVisibilityAndLayoutPersistAcrossRestart()
    {
        MainFrameFixture fx;
        fx.frame()->show();
        // Just one of the two panes is hidden, so that a restart which mixed them up, or restored
        // neither, would be noticed.
        CMainFrameTest::findDock(fx.frame())->hide();
        fx.restart(); // destroys window and settings (which saves), then builds both again
        QCOMPARE(fx.settings()->showViewFind(), false);
        QCOMPARE(fx.settings()->showViewContent(), true);
        QVERIFY(!fx.settings()->mainFrameState().isEmpty());
        fx.frame()->show();
        QVERIFY(CMainFrameTest::findDock(fx.frame())->isHidden());
        QVERIFY(!CMainFrameTest::contentDock(fx.frame())->isHidden());
        QVERIFY(!CMainFrameTest::findAction(fx.frame())->isChecked());
    }

    // A file whose notes wait for the search index (written by a program that does not index):
    // the status bar counts the catch-up on the store's thread, then the label goes.
    void statusBarShowsTextIndexCatchUp()
    {
        MainFrameFixture fx;
        // The window goes first, so that it is not working on the file while the raw connection
        // writes. The file and its notes table are left over from that first window.
        fx.destroyFrame();
        const int notes = 3000;
        {
            // The inner block ends the life of the connection and query objects before
            // removeDatabase(), which Qt requires to drop a connection that is no longer in use.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(QDir(fx.workDir()).filePath(CDatabaseManager::defaultFileName()));
            QVERIFY(raw.open());
            QSqlQuery insert(raw);
            // The recursive query counts i from 1 to 3000 and inserts "note 1" to "note 3000" in a
            // single statement, bypassing the program's own store.
            QVERIFY(insert.exec(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO notes(user_id, set_at, type, title, content, state) "
                               "SELECT 1, '2024-06-01 10:00:00', 1, 'note ' || i, '<p>pear</p>', 0 FROM n")
                    .arg(notes)));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        fx.createFrame();
        CMainFrame *f = fx.frame();
        QStringList shown;
        // With the window as context object, a signal emitted on the store's thread is delivered
        // on the window's thread, so the label and the list are touched there alone. The final
        // report, where done equals total, is not recorded.
        connect(&f->database(), &CDatabaseManager::textIndexProgress, f, [&shown, f](int done, int total) {
            if (done < total && !f->textIndexLabel()->isHidden())
                shown << f->textIndexLabel()->text();
        });
        QVERIFY(f->textIndexLabel()->isHidden() || f->database().textIndexPending() > 0);
        // 20 seconds instead of the usual 5, since the whole backlog has to be indexed before the
        // label goes.
        QTRY_VERIFY_WITH_TIMEOUT(f->database().textIndexPending() == 0 && f->textIndexLabel()->isHidden(), 20000);
        // value(0) gives an empty string when nothing was recorded, so that case ends in a failed
        // comparison and not in an out-of-range access.
        QCOMPARE(shown.value(0), QStringLiteral("indexing 0/%1").arg(notes));
    }
};

QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
