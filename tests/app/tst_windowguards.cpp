// What the main window asks before something typed or stored could be lost, and the calendar's
// way into the find pane for crowded days. Driven through the real window with a local account.
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CDayWidget.h"
#include "CDlgEditNote.h"
#include "CDlgFind.h"
#include "CImageTextEdit.h"
#include "CMainFrame.h"
#include "CMoreNotesWidget.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "MainFrameFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QDesktopServices>
#include <QGraphicsProxyWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTimeEdit>
#include <QTimer>

namespace {

// Answers the next message boxes in turn by the given button texts; records each box's text.
// The watcher ends with its owner, so one left unanswered never reaches the next test.
void answerBoxes(QObject *owner, const QStringList &buttons, QStringList *seen)
{
    // The timer belongs to owner and fires inside the event loop of a modal box, so it can answer
    // while the call that opened the box is still blocked. It must therefore be started before
    // that call.
    auto *timer = new QTimer(owner);
    timer->setInterval(10);
    // Shared because the lambda outlives this function. The list shrinks by one text per box, and
    // the position of a text decides which box it answers.
    auto remaining = std::make_shared<QStringList>(buttons);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, remaining, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A clicked box may still be the active modal widget at the next tick, 10 ms later. The
        // property keeps it from using up a second answer and from being recorded twice.
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        seen->append(box->text());
        const QString wanted = remaining->takeFirst();
        QAbstractButton *match = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // Button texts may carry a mnemonic mark, so "&Save" has to compare equal to "Save".
            if (button->text().remove(QLatin1Char('&')) == wanted)
                match = button;
        }
        // A box without the wanted button is rejected rather than left open. The blocked caller
        // then returns and the test fails on its own checks instead of hanging.
        if (match)
            match->click();
        else
            box->reject();
        // Once the last answer is given the watcher goes away. Boxes opened later are neither
        // recorded nor answered.
        if (remaining->isEmpty())
            timer->deleteLater();
    });
    timer->start();
}

// Writes a note straight into the frame's database, past the editor. The calendar is not told, so
// tests that look at its cells call refresh() afterwards. Returns nullptr if the insert fails,
// which is why callers wrap it in QVERIFY.
CNoteItem *storeNote(CMainFrame *f, const QString &title, const QDateTime &at, int state, int type = TypeNote)
{
    auto *note = new CNoteItem;
    note->setTitle(title);
    note->setType(type);
    note->setSetAt(at);
    note->setContent(QByteArray("<p>") + title.toUtf8() + "</p>");
    note->setState(state);
    // A new note has no server id yet and gets 0. The other states stand for notes the server
    // already knows, so they get a non-zero one.
    note->setServerId(state == StateNew ? 0 : 50);
    // insertNote() reports an error as text, and an empty string means success. After a failure
    // the note still belongs to this function and is deleted here.
    if (!f->database().insertNote(note).isEmpty()) {
        delete note;
        return nullptr;
    }
    return note;
}

// Looks through the cells of the page now shown. A date outside that page gives nullptr, so
// callers check the result before using it.
CDayWidget *cellOf(CMainFrame *f, const QDate &date)
{
    for (CDayWidget *cell : f->calendar()->calendarScene()->dayCells()) {
        if (cell->date() == date)
            return cell;
    }
    return nullptr;
}

} // namespace

// Stands in for the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name "open" and calls it with the address, so its
    // name and its single QUrl parameter must stay as they are.
    void open(const QUrl &url) { opened << url; }
};

// Each test, and each row of a data-driven one, runs between init() and cleanup() with its own
// fixture, window and local login. What one test stores or clears can't reach the next.
class TestWindowGuards : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainFrameFixture> fx;
    // Borrowed from fx and never deleted here. It has to be fetched again after each
    // fx->restart().
    CMainFrame *f = nullptr;
    // A day other than today that stays in the current month: the 14th gives the 17th, the 15th
    // gives the 12th. The tests take a neighbouring day by the same rule, +1 before the 15th and
    // otherwise -1, which stays in the month too.
    const QDate day = QDate::currentDate().addDays(QDate::currentDate().day() < 15 ? 3 : -3);

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        fx = std::make_unique<MainFrameFixture>();
        f = fx->frame();
        f->resize(1400, 900);
        f->show();
        // Layout and visibility checks need a window that is really on screen, so the login and
        // the first page wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(f));
        fx->loginLocally();
        f->onToday();
        f->refreshUiState();
    }
    void cleanup()
    {
        // Cleared first so that f never points at a frame the fixture has already destroyed.
        f = nullptr;
        fx.reset();
    }

    void closeWithDirtyEditorAsks_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("save") << QStringList{"Save"} << "Draft" << true << true;
        // Two boxes are expected here: the question about saving, then one that has only to be
        // confirmed. The missing title stops the save, so the window must stay open with the text
        // in place.
        QTest::newRow("save without a title stays in the editor") << QStringList{"Save", "OK"} << "" << false << false;
        QTest::newRow("discard") << QStringList{"Discard"} << "Draft" << true << false;
        QTest::newRow("cancel") << QStringList{"Cancel"} << "Draft" << false << false;
    }
    void closeWithDirtyEditorAsks()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, title);
        QFETCH(bool, closed);
        QFETCH(bool, stored);
        f->onNew(day);
        CDlgEditNote *editor = f->editor();
        QVERIFY(f->isEditorOpen());
        editor->titleField()->setText(title);
        editor->contentEditor()->setPlainText(QStringLiteral("typed text worth keeping"));
        // Without a change the close would ask nothing, and the checks on the box below would fail
        // for the wrong reason.
        QVERIFY(editor->isChanged());

        QStringList seen;
        answerBoxes(f, answers, &seen);
        // close() returns only after the boxes are answered, and its result tells whether the
        // window accepted the close. By then seen is complete.
        QCOMPARE(f->close(), closed);
        // As many boxes as answers: an extra question would go unanswered, a missing one would
        // leave seen too short.
        QCOMPARE(seen.size(), answers.size());
        QVERIFY(seen.first().contains(QStringLiteral("unsaved changes")));
        QCOMPARE(f->isVisible(), !closed);
        // Searching by the typed body shows whether the note reached the database, whatever its
        // title. Only the "save" row expects a hit.
        QCOMPARE(f->database().searchNotes(QStringLiteral("typed text worth keeping"), true).size(), stored ? 1 : 0);
        if (!closed) {
            // Still there to be finished.
            QVERIFY(f->isEditorOpen());
            QCOMPARE(editor->contentEditor()->toPlainText(), QStringLiteral("typed text worth keeping"));
        }
    }

    void closeWithoutChangesAsksNothing_data()
    {
        QTest::addColumn<bool>("editorOpen");
        QTest::newRow("calendar shown") << false;
        QTest::newRow("editor open, untouched") << true;
    }
    void closeWithoutChangesAsksNothing()
    {
        QFETCH(bool, editorOpen);
        if (editorOpen)
            f->onNew(day);
        QStringList seen;
        // No box is expected. The watcher is there so that an unwanted one is recorded and
        // cancelled instead of blocking close() for good.
        answerBoxes(f, {QStringLiteral("Cancel")}, &seen);
        QVERIFY(f->close());
        // Gives the 10 ms watcher several ticks to notice a box that opens only after close() has
        // returned.
        QTest::qWait(50);
        QVERIFY(seen.isEmpty());
    }

    void clearLocalDataAsksFirst_data()
    {
        QTest::addColumn<int>("unsent");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("nothing unsent, cancelled") << 0 << "Cancel" << false;
        QTest::newRow("nothing unsent, confirmed") << 0 << "Yes" << true;
        QTest::newRow("three unsent, cancelled") << 3 << "Cancel" << false;
        QTest::newRow("three unsent, confirmed") << 3 << "Yes" << true;
    }
    void clearLocalDataAsksFirst()
    {
        QFETCH(int, unsent);
        QFETCH(QString, answer);
        QFETCH(bool, cleared);
        const QDateTime at(day, QTime(0, 0));
        QVERIFY(storeNote(f, QStringLiteral("synced"), at, StateSynced));
        // With three unsent notes there is one of each state, so a new, a changed and a deleted
        // note must each count as unsent. The synced note stored above must not.
        const int states[] = {StateNew, StateModified, StateDeleted};
        for (int i = 0; i < unsent; ++i)
            QVERIFY(storeNote(f, QStringLiteral("unsent %1").arg(i), at, states[i % 3]));
        QCOMPARE(f->database().unsentNoteCountOfAllAccounts(), unsent);
        // The login is remembered for the next start.
        fx->settings()->setAlwaysLogin(true);
        fx->settings()->setLoginName(QStringLiteral("user1"));
        fx->settings()->setLoginPassword(QStringLiteral("secret1"));
        fx->settings()->save();

        QStringList seen;
        answerBoxes(f, {answer}, &seen);
        QAction *clear = nullptr;
        // The action is found by its visible text, so a new wording in the menu has to be followed
        // here.
        for (QAction *action : f->findChildren<QAction *>()) {
            if (action->text() == QLatin1String("Clear local data"))
                clear = action;
        }
        QVERIFY(clear);
        // trigger() runs the whole action, box included, before it returns. The checks below see
        // the final state.
        clear->trigger();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().contains(QStringLiteral("will be lost")), unsent > 0);
        // The warning has to give the exact number: three unsent notes must read "sent to the
        // server: 3."
        if (unsent > 0)
            QVERIFY(seen.first().contains(QStringLiteral("sent to the server: %1.").arg(unsent)));
        // Cancelling has to leave both the session and the account row alone; confirming has to
        // remove both.
        QCOMPARE(f->database().isLoggedIn(), !cleared);
        QCOMPARE(f->database().findUserIdByAccount(QStringLiteral("user1")) > 0, !cleared);
        QCOMPARE(f->hasAnyLogin(), !cleared);
        // Cleared, the next start logs nobody in.
        fx->restart();
        f = fx->frame();
        QCOMPARE(fx->settings()->alwaysLogin(), !cleared);
        QCOMPARE(fx->settings()->loginName(), cleared ? QString() : QStringLiteral("user1"));
        // A kept password is compared only when a session bus address is set. A cleared one must
        // read back empty with or without a bus.
        if (cleared || !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QCOMPARE(fx->settings()->loginPassword(), cleared ? QString() : QStringLiteral("secret1"));
    }

    // At 800x500, with the panes open, every week can still be reached.
    void smallWindowReachesEveryWeek()
    {
        f->resize(800, 500);
        QTest::qWait(20);
        CCalendarView *view = f->calendar();
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTest::qWait(20);
        const QList<CDayWidget *> cells = view->calendarScene()->dayCells();
        // Rows squeezed to fit the window would make the scrolling check below pass without
        // proving anything, so the cells must keep their minimum height.
        for (CDayWidget *cell : {cells.first(), cells.last()})
            QVERIFY(cell->height() >= CDayWidget::MinDayHeight);
        const QRect last = view->mapFromScene(cells.last()->graphicsProxyWidget()->sceneBoundingRect()).boundingRect();
        // The bounding rectangle of an integer polygon counts its far points as pixels. A cell
        // that ends exactly at x = 780 in a viewport 780 wide has right() 780, while the
        // viewport's own rectangle ends at 779. The extra pixel allows for that.
        QVERIFY2(view->viewport()->rect().adjusted(0, 0, 1, 1).contains(last),
                 qPrintable(QStringLiteral("last cell at %1,%2 %3x%4 in %5x%6")
                                .arg(last.x())
                                .arg(last.y())
                                .arg(last.width())
                                .arg(last.height())
                                .arg(view->viewport()->width())
                                .arg(view->viewport()->height())));
    }

    // Without a browser the address comes in a box it can be copied from; with one, no box.
    void forgotPasswordShowsTheAddressWithoutABrowser()
    {
        const QString expected = fx->settings()->serverWebUrl() + QStringLiteral("/user/forgot_pwd/");
        QString seen;
        MainFrameFixture::answerNextBox(QStringLiteral("OK"), &seen);
        f->onForgotPwd();
        QVERIFY2(seen.endsWith(expected), qPrintable(seen));

        UrlCatcher catcher;
        // Only addresses with the scheme http go to the catcher, so this part relies on the
        // fixture's server address using it.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        seen.clear();
        f->onForgotPwd();
        // The catcher is a local object, so the handler is taken back before it goes out of scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(expected)});
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void newNoteAfterAnEditStartsEmpty()
    {
        // The old note differs from an empty one in title, type, time and content, so a field the
        // editor forgets to reset shows up below.
        CNoteItem *old = storeNote(f, QStringLiteral("Dentist appointment"), QDateTime(day, QTime(14, 30)), StateSynced,
                                   TypeSchedule);
        QVERIFY(old);
        f->calendar()->refresh();
        f->onEdit(old);
        QVERIFY(f->isEditorOpen());
        QCOMPARE(f->editor()->titleField()->text(), QStringLiteral("Dentist appointment"));
        f->editor()->cancelButton()->click();
        QVERIFY(!f->isEditorOpen());

        // A different date from the old note's, so that a date left over from the edit can't pass
        // for the new one.
        const QDate chosen = day.addDays(day.day() < 15 ? 1 : -1);
        f->onNew(chosen);
        CDlgEditNote *editor = f->editor();
        QCOMPARE(editor->titleField()->text(), QString());
        QVERIFY(editor->noteButton()->isChecked());
        QCOMPARE(editor->timeField()->time(), QTime(0, 0));
        QCOMPARE(editor->dateField()->date(), chosen);
        QCOMPARE(editor->contentEditor()->toPlainText(), QString());
    }

    void moreMarkListsTheDayInTheFindPane()
    {
        QList<CNoteItem *> notes;
        for (int i = 0; i < 8; ++i)
            notes << storeNote(f, QStringLiteral("Christmas task %1").arg(i), QDateTime(day, QTime(8 + i, 0)),
                               StateSynced);
        // A note on a neighbouring day shows that the pane lists one day and not the whole month.
        QVERIFY(storeNote(f, QStringLiteral("other day"), QDateTime(day.addDays(day.day() < 15 ? 1 : -1), QTime(0, 0)),
                          StateSynced));
        f->calendar()->refresh();
        CDayWidget *cell = cellOf(f, day);
        QVERIFY(cell);
        // The mark may appear only after a later layout pass, so this polls instead of checking
        // once.
        QTRY_VERIFY(cell->moreMark() && cell->moreMark()->isVisible());
        // The cell keeps an item for each of the eight notes, including those that find no room
        // and are covered by the mark.
        QCOMPARE(cell->noteItems().size(), 8);

        // Hidden first, so that its being visible afterwards can only come from the click.
        f->findChild<QDockWidget *>(QStringLiteral("find_dock"))->hide();
        emit cell->moreMark()->click(cell->moreMark());
        QVERIFY(f->findChild<QDockWidget *>(QStringLiteral("find_dock"))->isVisible());
        QList<CNoteItem *> listed = f->findPaneWidget()->listedNotes();
        QCOMPARE(listed.size(), 8);
        for (CNoteItem *note : notes)
            QVERIFY(listed.contains(note));
        QVERIFY(f->findPaneWidget()->searchText().isEmpty());
    }

    // Bold, italic and a list typed in the editor come back after the note is stored, the
    // program restarted and the note opened again.
    void formattingSurvivesStoreAndRestart()
    {
        f->onNew(day);
        CDlgEditNote *editor = f->editor();
        editor->titleField()->setText(QStringLiteral("formatted"));
        CImageTextEdit *text = editor->contentEditor();
        text->setHtml(QStringLiteral("<p>strong slanted</p><p>item</p>"));
        // textCursor() returns a copy. Moving it changes nothing in the editor until
        // setTextCursor() hands it back, hence the call before each action.
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(0);
        // Positions lie between characters: "strong" is 0 to 6, the space 6 to 7, "slanted" 7 to
        // 14, and the paragraph break takes 14 to 15. So 16 is inside "item".
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        editor->boldAction()->trigger();
        cursor.setPosition(7);
        cursor.setPosition(14, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        editor->italicAction()->trigger();
        cursor.setPosition(16);
        text->setTextCursor(cursor);
        editor->numberedListAction()->trigger();
        editor->saveButton()->click();
        QVERIFY(!f->isEditorOpen());

        fx->restart();
        f = fx->frame();
        f->show();
        fx->loginLocally();
        f->onToday(); // loads the month's notes
        const QList<CNoteItem *> found = f->database().searchNotes(QStringLiteral("formatted"), true);
        QCOMPARE(found.size(), 1);
        f->onEdit(found.first());
        QTextDocument *document = f->editor()->contentEditor()->document();
        QTextCursor at(document);
        // charFormat() describes the character before the cursor. Position 2 reads the "t" of
        // "strong", and position 9 below reads the "l" of "slanted".
        at.setPosition(2);
        QVERIFY(at.charFormat().fontWeight() >= QFont::Bold);
        QVERIFY(!at.charFormat().fontItalic());
        at.setPosition(9);
        QVERIFY(at.charFormat().fontItalic());
        QVERIFY(at.charFormat().fontWeight() < QFont::Bold);
        QVERIFY(document->findBlockByNumber(1).textList());
        QCOMPARE(document->findBlockByNumber(1).textList()->format().style(), QTextListFormat::ListDecimal);
        // Loading the stored text must not count as an edit, or closing an untouched note would
        // ask about unsaved changes.
        QVERIFY(!f->editor()->isChanged());
    }
};

QTEST_MAIN(TestWindowGuards)
#include "tst_windowguards.moc"
