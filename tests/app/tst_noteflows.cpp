// The offline notebook end to end, driven through the real main window: calendar, editor,
// find pane and configuration dialog, with a local account and no server.
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CContentText.h"
#include "CDCTableWidget.h"
#include "CImageTextEdit.h"
#include "CDayWidget.h"
#include "CDlgEditNote.h"
#include "CDatabaseManager.h"
#include "CDlgFind.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CNoteItemWidget.h"
#include "COccurrenceQuery.h"
#include "CRepeatEdit.h"
#include "CSettings.h"
#include "MainFrameFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDateEdit>
#include <QDialog>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

// Lets a CNoteItem pointer be read back from a QVariant, which contextMenusOfChipAndDay() does
// with the recorded signal arguments.
Q_DECLARE_METATYPE(CNoteItem *)

namespace {

CCalendarScene *scene(CMainFrame *f)
{
    return f->calendar()->calendarScene();
}

// Returns null for a date that is not on the shown page. Callers use the result directly, so the
// calendar must be on the right month first.
CDayWidget *cellOf(CMainFrame *f, const QDate &date)
{
    for (CDayWidget *cell : scene(f)->dayCells()) {
        if (cell->date() == date)
            return cell;
    }
    return nullptr;
}

// Gives the centre of a widget embedded in the calendar scene in window coordinates. The point
// goes from the widget to its topmost parent, through that parent's proxy into the scene, then to
// the view's viewport and on to the window. The widget has to live in the scene, or there is no
// proxy to map through.
QPoint windowPos(CMainFrame *f, QWidget *widget)
{
    QWidget *top = widget;
    // The proxy belongs to the topmost embedded widget; a chip inside a day cell has none of its
    // own.
    while (top->parentWidget())
        top = top->parentWidget();
    const QPointF scenePos = top->graphicsProxyWidget()->mapToScene(
        QPointF(widget->mapTo(top, widget->rect().center())));
    CCalendarView *view = f->calendar();
    return view->viewport()->mapTo(f, view->mapFromScene(scenePos));
}

void doubleClick(CMainFrame *f, QWidget *widget)
{
    // Sent to the native window, so the click takes the user's route through the view, the scene
    // and the proxy instead of calling a handler directly.
    QTest::mouseDClick(f->windowHandle(), Qt::LeftButton, {}, windowPos(f, widget));
}

void click(CMainFrame *f, QWidget *widget)
{
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, windowPos(f, widget));
}

QStringList chipTitles(CMainFrame *f, const QDate &date)
{
    QStringList titles;
    // Titles come in the cell's own order, and a repeating note appears once in each cell where it
    // occurs.
    for (CNoteItem *note : cellOf(f, date)->noteItems())
        titles << note->title();
    return titles;
}

QStringList findTitles(CMainFrame *f)
{
    const QAbstractItemModel *model = f->findPaneWidget()->noteTable()->model();
    QStringList titles;
    // Column 2 of the find table holds the title. The rows are read in the order the pane shows
    // them.
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->index(row, 2).data().toString();
    return titles;
}

// The time matters only when schedule is true; otherwise the editor stays in its plain note mode.
// The editor must already be open.
void fillEditor(CMainFrame *f, const QString &title, const QDate &date, bool schedule = false, QTime time = {})
{
    CDlgEditNote *editor = f->editor();
    QVERIFY(editor && editor->isVisible());
    editor->titleField()->setText(title);
    editor->dateField()->setDate(date);
    if (schedule) {
        editor->scheduleButton()->click();
        editor->timeField()->setTime(time);
    }
}

// Runs the next modal dialog through the given function once it is up.
void onNextDialog(std::function<void(QDialog *)> act)
{
    // A modal dialog blocks the code that opens it, so this has to be called beforehand. The timer
    // then ticks inside the dialog's own event loop until a dialog is found.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        // A message box is a QDialog too, so whichever modal dialog comes up first is the one that
        // gets handled.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Deletion is deferred because the timer is still emitting the signal that runs this
        // lambda.
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

} // namespace

// Each test gets a fresh window with a logged-in local account from init(), and cleanup() destroys
// it again, so notes never pass from one test to another. Most tests work on one date, day, and
// find its cell on the current month's page.
class TestNoteFlows : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainFrameFixture> fx;
    // Borrowed from the fixture; valid between init() and cleanup().
    CMainFrame *f = nullptr;
    // Never today, and always inside the current month: from the 10th it gives the 13th, from the
    // 20th the 17th. Over all dates the result lies between the 4th and the 28th, which exist in
    // each month.
    const QDate day = QDate::currentDate().addDays(QDate::currentDate().day() < 15 ? 3 : -3);

    // Creates a note as a user would: double-click on the day, fill in, save. Returns null when
    // the editor did not open or the note is not found. The lookup takes the first match, so a
    // test should give its notes distinct titles.
    CNoteItem *newNoteThroughCalendar(const QString &title, const QDate &date)
    {
        doubleClick(f, cellOf(f, date));
        if (!f->isEditorOpen())
            return nullptr;
        f->editor()->titleField()->setText(title);
        // The body repeats the title followed by " body", which lets later tests search for or
        // recognise a note by its content alone.
        f->editor()->contentEditor()->setPlainText(title + QStringLiteral(" body"));
        f->editor()->saveButton()->click();
        return f->database().searchNotes(title, true).value(0);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The order matters. The window must be exposed before mouse events can be sent to its handle,
    // and the login must precede any double-click, which would otherwise bring up the login
    // prompt. onToday() puts the page on the month that contains day.
    void init()
    {
        fx = std::make_unique<MainFrameFixture>();
        f = fx->frame();
        f->resize(1400, 900);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        fx->loginLocally();
        f->onToday();
        f->refreshUiState();
    }
    void cleanup()
    {
        // Cleared before the fixture goes, so no pointer to a destroyed window stays behind.
        f = nullptr;
        fx.reset();
    }

    void repeatingNoteAsksTheScopeOfEachChange()
    {
        // Daily, three times, from the editor's Repeat control.
        doubleClick(f, cellOf(f, day));
        QVERIFY(f->isEditorOpen());
        CDlgEditNote *editor = f->editor();
        editor->titleField()->setText(QStringLiteral("walk"));
        editor->repeatField()->setPreset(CRepeatEdit::Daily);
        // The preset values double as indexes of the ending box, so their order and that of the
        // box entries must agree.
        editor->repeatField()->endingBox()->setCurrentIndex(CRepeatEdit::AfterCount);
        editor->repeatField()->countBox()->setValue(3);
        QCOMPARE(editor->repeatField()->rule(), QStringLiteral("FREQ=DAILY;COUNT=3"));
        editor->saveButton()->click();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(chipTitles(f, day.addDays(i)), QStringList{QStringLiteral("walk")});
        QVERIFY(cellOf(f, day.addDays(1))->chips().first()->showsRepeatMark());
        // Three daily occurrences fill the offsets 0, 1 and 2; offset 3 is the first free day.
        QVERIFY(chipTitles(f, day.addDays(3)).isEmpty());
        // The find pane lists the series as one row, although the month page shows three chips.
        QCOMPARE(findTitles(f).count(QStringLiteral("walk")), 1);

        // The second occurrence alone gets another title.
        doubleClick(f, cellOf(f, day.addDays(1))->chips().first());
        QVERIFY(f->isEditorOpen());
        // The editor opens on the date of the clicked occurrence and not on the start of the
        // series, while the repeat rule is still that of the whole series.
        QCOMPARE(f->editor()->dateField()->date(), day.addDays(1));
        QCOMPARE(f->editor()->repeatField()->preset(), CRepeatEdit::Daily);
        f->editor()->titleField()->setText(QStringLiteral("run"));
        QString asked;
        // Armed before the save, because the question about the scope blocks the click on the save
        // button until it is answered.
        MainFrameFixture::answerNextBox(QStringLiteral("This occurrence"), &asked);
        f->editor()->saveButton()->click();
        QVERIFY(asked.contains(QLatin1String("repeats")));
        QCOMPARE(chipTitles(f, day), QStringList{QStringLiteral("walk")});
        QCOMPARE(chipTitles(f, day.addDays(1)), QStringList{QStringLiteral("run")});
        QCOMPARE(chipTitles(f, day.addDays(2)), QStringList{QStringLiteral("walk")});

        // The third is deleted alone; the first, then, with all that follow.
        click(f, cellOf(f, day.addDays(2))->chips().first());
        MainFrameFixture::answerNextBox(QStringLiteral("This occurrence"));
        f->onDelete();
        QVERIFY(chipTitles(f, day.addDays(2)).isEmpty());
        QCOMPARE(chipTitles(f, day), QStringList{QStringLiteral("walk")});
        click(f, cellOf(f, day)->chips().first());
        MainFrameFixture::answerNextBox(QStringLiteral("All"));
        f->onDelete();
        QVERIFY(chipTitles(f, day).isEmpty());
        // "All" also takes the second occurrence, which had been changed on its own and carried
        // the title "run".
        QVERIFY(chipTitles(f, day.addDays(1)).isEmpty());
    }

    // "This and following" with another rule: the series ends before the occurrence and a new
    // one takes the new rule from there, in the window and in the file.
    void thisAndFollowingWithAnotherRuleSplitsTheSeries()
    {
        doubleClick(f, cellOf(f, day));
        QVERIFY(f->isEditorOpen());
        f->editor()->titleField()->setText(QStringLiteral("swim"));
        f->editor()->repeatField()->setPreset(CRepeatEdit::Daily);
        f->editor()->repeatField()->endingBox()->setCurrentIndex(CRepeatEdit::AfterCount);
        // Four daily occurrences, at offsets 0 to 3 from day.
        f->editor()->repeatField()->countBox()->setValue(4);
        f->editor()->saveButton()->click();
        QCOMPARE(chipTitles(f, day.addDays(3)), QStringList{QStringLiteral("swim")});

        // The third occurrence on: every other day, twice.
        doubleClick(f, cellOf(f, day.addDays(2))->chips().first());
        QVERIFY(f->isEditorOpen());
        // From the occurrence at offset 2, an interval of 2 with a count of 2 gives the offsets 2
        // and 4.
        f->editor()->repeatField()->intervalBox()->setValue(2);
        f->editor()->repeatField()->countBox()->setValue(2);
        QCOMPARE(f->editor()->repeatField()->rule(), QStringLiteral("FREQ=DAILY;INTERVAL=2;COUNT=2"));
        MainFrameFixture::answerNextBox(QStringLiteral("This and following"));
        f->editor()->saveButton()->click();
        QVERIFY(!f->isEditorOpen());
        // The old series keeps the offsets 0 and 1, the new one adds 2 and 4. Offset 3, which the
        // old rule used to fill, has to become empty.
        for (int offset : {0, 1, 2, 4})
            QCOMPARE(chipTitles(f, day.addDays(offset)), QStringList{QStringLiteral("swim")});
        QVERIFY(chipTitles(f, day.addDays(3)).isEmpty());
        QVERIFY(chipTitles(f, day.addDays(5)).isEmpty());

        // What the file holds, read by a store of its own.
        CDatabaseManager stored;
        // A second store on the same file shows what was really written, apart from the objects
        // the window holds in memory. It needs its own login before it can search the account's
        // notes.
        QVERIFY(stored.openDatabase(f->database().databaseName()));
        QVERIFY(stored.checkLogin(QStringLiteral("user1"), QStringLiteral("secret1")));
        QList<CNoteItem *> series = stored.searchNotes(QStringLiteral("swim"), true);
        // Sorted by start, so that the shortened series comes first and the new one second
        // whatever order the search returns.
        std::sort(series.begin(), series.end(),
                  [](const CNoteItem *a, const CNoteItem *b) { return a->setAt() < b->setAt(); });
        QCOMPARE(series.size(), 2);
        QCOMPARE(series.at(0)->setAt(), QDateTime(day, QTime(0, 0)));
        // The count went from 4 to 2, because two occurrences lie before the split.
        QCOMPARE(series.at(0)->recurrence().rule, QStringLiteral("FREQ=DAILY;COUNT=2"));
        QCOMPARE(series.at(1)->setAt(), QDateTime(day.addDays(2), QTime(0, 0)));
        QCOMPARE(series.at(1)->recurrence().rule, QStringLiteral("FREQ=DAILY;INTERVAL=2;COUNT=2"));
        QVERIFY(series.at(0)->isSeries() && series.at(1)->isSeries());
        // The two parts are separate series, each with its own identifier, so a later change to
        // one does not address the other.
        QVERIFY(series.at(0)->recurrence().seriesUid != series.at(1)->recurrence().seriesUid);
        QStringList days;
        // Days are turned into offsets from day, so the expected list holds on any date. The range
        // runs to offset 6, past the last occurrence at 4, to catch extra ones.
        for (const COccurrence &occurrence : COccurrenceQuery(stored).between(day, day.addDays(6)))
            days << QString::number(day.daysTo(occurrence.start.date()));
        QCOMPARE(days, QStringList({"0", "1", "2", "4"}));
    }

    void createNoteAndScheduleShowChipsAndRows()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("Buy tea"), day);
        QVERIFY(note);
        QVERIFY(!f->isEditorOpen());
        QVERIFY(!f->calendar()->isHidden());
        QCOMPARE(note->state(), int(StateNew));
        // A plain note has no time of its own and is stored at midnight of its day.
        QCOMPARE(note->setAt(), QDateTime(day, QTime(0, 0)));
        QCOMPARE(chipTitles(f, day), QStringList{"Buy tea"});
        QCOMPARE(findTitles(f), QStringList{"Buy tea"});
        // The upload starts by itself, so the note may still be waiting, the upload may be
        // running, or it may be queued behind another operation. Any of the three is accepted.
        QVERIFY(f->queuedUploads().contains(note) || f->pendingOp() == OpUpload
                || f->queuedOperations().contains(OpUpload));

        f->onNew(day);
        fillEditor(f, QStringLiteral("Dentist"), day, true, QTime(9, 30));
        f->editor()->saveButton()->click();
        const QList<CNoteItem *> found = f->database().searchNotes(QStringLiteral("Dentist"), true);
        QCOMPARE(found.size(), 1);
        QVERIFY(found.first()->isSchedule());
        // A schedule keeps the time from the editor, here 09:30, where the plain note above had
        // midnight.
        QCOMPARE(found.first()->setAt(), QDateTime(day, QTime(9, 30)));
        QCOMPARE(chipTitles(f, day).size(), 2);
        QCOMPARE(findTitles(f).size(), 2);
        // The saved note is selected and shown in the content pane.
        QCOMPARE(f->calendar()->selectedNote(), found.first());
    }

    void cancelChangesNothing()
    {
        doubleClick(f, cellOf(f, day));
        QVERIFY(f->isEditorOpen());
        f->editor()->titleField()->setText(QStringLiteral("never saved"));
        QString asked;
        // The changed title makes Cancel ask about unsaved changes, so the answer must be ready
        // before the button is clicked.
        MainFrameFixture::answerNextBox(QStringLiteral("Discard"), &asked);
        f->editor()->cancelButton()->click();
        QCOMPARE(asked, QStringLiteral("The note being edited has unsaved changes. Save them?"));
        QVERIFY(!f->isEditorOpen());
        QVERIFY(cellOf(f, day)->noteItems().isEmpty());
        // With false the search also covers notes marked as deleted, so this rules out that the
        // note was stored and then removed.
        QVERIFY(f->database().searchNotes(QStringLiteral("never"), false).isEmpty());
        QVERIFY(f->queuedUploads().isEmpty());
    }

    void secondEditIgnoredWhileEditorOpen()
    {
        CNoteItem *a = newNoteThroughCalendar(QStringLiteral("first"), day);
        CNoteItem *b = newNoteThroughCalendar(QStringLiteral("second"), day);
        QVERIFY(a && b);
        f->onEdit(a);
        QVERIFY(f->isEditorOpen());
        QCOMPARE(f->editor()->sourceNote(), a);
        // The call returns without replacing the open note, so text being typed for the first note
        // is not lost.
        f->onEdit(b); // e.g. a double-click on a find row
        QCOMPARE(f->editor()->sourceNote(), a);
        // Nothing was changed in the editor, so no question comes up and no answer is armed.
        f->editor()->cancelButton()->click();
    }

    void editingDateMovesChipAndUpdatesFindRowInPlace()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("movable"), day);
        QVERIFY(note);
        const QDate other = day.addDays(1);
        // Runs the pending events once, so that the new chip has its final place before its
        // position is worked out.
        QTest::qWait(0);
        doubleClick(f, cellOf(f, day)->chipOf(note));
        QVERIFY(f->isEditorOpen());
        QCOMPARE(f->editor()->sourceNote(), note);
        f->editor()->dateField()->setDate(other);
        f->editor()->titleField()->setText(QStringLiteral("moved"));
        f->editor()->saveButton()->click();
        QVERIFY(chipTitles(f, day).isEmpty());
        QCOMPARE(chipTitles(f, other), QStringList{"moved"});
        // One row with the new title: the existing row was updated and no second one was added.
        QCOMPARE(findTitles(f), QStringList{"moved"});
        QCOMPARE(note->title(), QStringLiteral("moved")); // the same shared object
        QCOMPARE(note->state(), int(StateNew)); // never uploaded: stays new
    }

    void deleteNeverUploadedNoteRemovesEverything()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("doomed"), day);
        QVERIFY(note);
        // Taken before the deletion, since the note object must not be read afterwards.
        const int localId = note->localId();
        // A QPointer turns null when its object is destroyed, which shows that the note itself is
        // gone and not merely hidden.
        QPointer<CNoteItem> watch(note);
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        f->onDelete(note);
        QVERIFY(watch.isNull());
        QVERIFY(!f->database().findNoteByLocalId(localId));
        QVERIFY(cellOf(f, day)->noteItems().isEmpty());
        QVERIFY(findTitles(f).isEmpty());
        // The old pointer serves here as a bare address to look for; it is not dereferenced.
        QVERIFY(!f->queuedUploads().contains(note));
        QVERIFY(f->database().searchNotes(QStringLiteral("doomed"), false).isEmpty());
    }

    // The question names the note; afterwards nothing is selected, so a second Delete cannot
    // remove another note.
    void deleteNamesTheNoteAndSelectsNothingAfter_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("never sent") << false;
        QTest::newRow("known to the server") << true;
    }
    void deleteNamesTheNoteAndSelectsNothingAfter()
    {
        QFETCH(bool, onServer);
        CNoteItem *first = newNoteThroughCalendar(QStringLiteral("first one"), day);
        CNoteItem *second = newNoteThroughCalendar(QStringLiteral("second one"), day);
        QVERIFY(first && second);
        if (onServer) {
            // Makes the note look as if it had been uploaded: a server id, the synced state, and
            // both written to the store. updateNote() returns an empty string on success.
            first->setServerId(42);
            first->setState(StateSynced);
            QVERIFY(f->database().updateNote(first, true, false, true).isEmpty());
        }
        // Selects the first note, since saving the second one had moved the selection to it.
        f->showNote(first, true, true);
        QCOMPARE(f->calendar()->selectedNote(), first);
        QString asked;
        MainFrameFixture::answerNextBox(QStringLiteral("OK"), &asked);
        f->onDelete();
        QVERIFY2(asked.contains(QStringLiteral("\"first one\"")), qPrintable(asked));
        QCOMPARE(chipTitles(f, day), QStringList{"second one"});
        QCOMPARE(f->calendar()->selectedNote(), nullptr);
        auto *table = f->findPaneWidget()->findChild<QTableView *>();
        QVERIFY(table);
        // The find pane lists its rows again after a delay. The wait covers that moment, because a
        // new listing could select a row and with it another note.
        QTest::qWait(150); // the find pane's re-listing
        QVERIFY(table->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(f->calendar()->selectedNote(), nullptr);
    }

    // A right click on a chip offers Open, Delete, Move to Date... and Copy to Date...; on the
    // day around the chips, New Note and New Schedule.
    void contextMenusOfChipAndDay()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("movable"), day);
        QVERIFY(note);
        CNoteItemWidget *chip = cellOf(f, day)->chipOf(note);
        QVERIFY(chip);
        QSignalSpy noteMenu(f->calendar(), &CCalendarView::noteMenuRequested);
        QSignalSpy dayMenu(f->calendar(), &CCalendarView::dayMenuRequested);
        // The event goes straight to the chip. It needs the point both in the chip's own
        // coordinates and on the screen, where the menu opens.
        QContextMenuEvent onChip(QContextMenuEvent::Mouse, chip->rect().center(),
                                 chip->mapToGlobal(chip->rect().center()));
        // The menu is already up when sendEvent() returns, so it is shown without blocking. It
        // must be closed before the next one is requested.
        const auto closePopUp = [] {
            QWidget *popUp = QApplication::activePopupWidget();
            QVERIFY(qobject_cast<QMenu *>(popUp));
            popUp->close();
        };
        QApplication::sendEvent(chip, &onChip);
        QCOMPARE(noteMenu.size(), 1);
        QCOMPARE(noteMenu.first().first().value<CNoteItem *>(), note);
        closePopUp();
        // Sent to the day cell itself, so no chip can take it and the cell's own menu has to
        // answer.
        QContextMenuEvent onDay(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(cellOf(f, day), &onDay);
        QCOMPARE(dayMenu.size(), 1);
        QCOMPARE(dayMenu.first().first().toDate(), day);
        closePopUp();
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // The caller owns the menu that createNoteMenu() returns, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(f->createNoteMenu(note));
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        // The empty text is the separator. It counts as an action, which puts "Move to Date..." at
        // index 3 and "Copy to Date..." at index 4.
        QCOMPARE(texts, QStringList({"Open", "Delete", "", "Move to Date...", "Copy to Date..."}));

        // A neighbouring day in the same month: from the 13th the 14th, from the 17th the 16th.
        // Both cells are therefore on the shown page.
        const QDate target = day.addDays(day.day() < 15 ? 1 : -1);
        const auto pick = [target](QDialog *dialog) {
            dialog->findChild<QDateEdit *>(QStringLiteral("pickDateEdit"))->setDate(target);
            dialog->accept();
        };
        // Armed before each trigger, because the action does not return until the date dialog is
        // closed.
        onNextDialog(pick);
        menu->actions().at(4)->trigger(); // Copy to Date...
        QCOMPARE(chipTitles(f, day), QStringList{"movable"});
        QCOMPARE(chipTitles(f, target), QStringList{"movable"});
        // A copy is a separate note object with the same content; the original stays on its day.
        QVERIFY(cellOf(f, target)->noteItems().first() != note);
        QCOMPARE(cellOf(f, target)->noteItems().first()->content(), note->content());

        onNextDialog(pick);
        menu->actions().at(3)->trigger(); // Move to Date...
        QCOMPARE(chipTitles(f, day), QStringList());
        QCOMPARE(chipTitles(f, target), QStringList({"movable", "movable"}));
        // Moving changes the date of the same object, so the target day now holds the copy and the
        // original.
        QCOMPARE(note->setAt().date(), target);

        menu->actions().at(0)->trigger(); // Open
        QVERIFY(f->isEditorOpen());
        QCOMPARE(f->editor()->sourceNote(), note);
        f->editor()->cancelButton()->click();

        std::unique_ptr<QMenu> dayMenuOf(f->createDayMenu(day));
        texts.clear();
        for (QAction *action : dayMenuOf->actions())
            texts << action->text();
        QCOMPARE(texts, QStringList({"New Note", "New Schedule"}));
        dayMenuOf->actions().at(1)->trigger();
        QVERIFY(f->isEditorOpen());
        QVERIFY(f->editor()->scheduleButton()->isChecked());
        QCOMPARE(f->editor()->dateField()->date(), day);
        f->editor()->cancelButton()->click();
    }

    // The month page as a PDF, lunar labels and all; never over a store.
    void monthExportsAsPdf()
    {
        QVERIFY(newNoteThroughCalendar(QStringLiteral("printed"), day));
        const QString pdf = fx->workDir() + QStringLiteral("/month.pdf");
        // An empty result means success; otherwise the text says what went wrong.
        QCOMPARE(f->exportMonthPdf(pdf), QString());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF file starts with this signature. The size check that follows rules out a file with
        // little more than a header.
        QVERIFY(file.read(5) == "%PDF-");
        QVERIFY(file.size() > 2000);
        // Here a message is wanted: the export refuses a target with the name of a store file.
        QVERIFY(!f->exportMonthPdf(fx->workDir() + QStringLiteral("/public.mirelo")).isEmpty());
        QStringList fileMenu;
        for (QAction *menu : f->menuBar()->actions()) {
            if (menu->text() == QLatin1String("&File")) {
                for (QAction *action : menu->menu()->actions())
                    fileMenu << action->text();
            }
        }
        QVERIFY(fileMenu.contains(QStringLiteral("Print...")));
        QVERIFY(fileMenu.contains(QStringLiteral("Export Month as PDF...")));
    }

    void deleteAnsweredCancelKeepsNote()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("kept"), day);
        QVERIFY(note);
        MainFrameFixture::answerNextBox(QStringLiteral("Cancel"));
        f->onDelete(note);
        QCOMPARE(chipTitles(f, day), QStringList{"kept"});
        QCOMPARE(note->state(), int(StateNew));
    }

    void deleteServerKnownNoteHidesAndQueues()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("on server"), day);
        QVERIFY(note);
        // A server id and the synced state turn the new note into one the server knows, which
        // changes how its deletion is handled.
        note->setServerId(42);
        note->setState(StateSynced);
        QVERIFY(f->database().updateNote(note, true, false, true).isEmpty());
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        f->onDelete(note);
        // Unlike a note that was never sent, this object survives the deletion and can still be
        // read; it is only marked as deleted.
        QCOMPARE(note->state(), int(StateDeleted));
        QVERIFY(cellOf(f, day)->noteItems().isEmpty());
        QVERIFY(findTitles(f).isEmpty());
        QVERIFY(f->database().searchNotes(QStringLiteral("on server"), true).isEmpty());
        // The row stays in the store under the deleted state, so the deletion can still be passed
        // on to the server. The search with true leaves it out, the one with false finds it.
        QCOMPARE(f->database().searchNotes(QStringLiteral("on server"), false).size(), 1);
    }

    void searchFindsContentAndFollowsMonthWithoutText()
    {
        QVERIFY(newNoteThroughCalendar(QStringLiteral("alpha"), day));
        QVERIFY(newNoteThroughCalendar(QStringLiteral("beta"), day));
        CDlgFind *pane = f->findPaneWidget();
        QLineEdit *edit = pane->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        // "beta body" occurs in the content and not in any title, so a match proves that the
        // content is searched.
        edit->setText(QStringLiteral("beta body"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(findTitles(f), QStringList{"beta"});
        f->onNextMonth(); // a kept search text is not replaced by the month
        QCOMPARE(findTitles(f), QStringList{"beta"});
        edit->clear();
        // Return with an empty field ends the text search, after which the pane lists the notes of
        // the shown month again.
        QTest::keyClick(edit, Qt::Key_Return);
        f->onToday();
        // Both notes lie in the current month, so going back to it lists the two of them.
        QCOMPARE(findTitles(f).size(), 2);
    }

    void loginFirstPromptWithoutAccount()
    {
        // init() has logged in already, so the account is taken away first.
        f->onLogout();
        QString seen;
        MainFrameFixture::answerNextBox(QStringLiteral("Cancel"), &seen);
        doubleClick(f, cellOf(f, day));
        QCOMPARE(seen, QStringLiteral("Please register, login first."));
        QVERIFY(!f->isEditorOpen());
        // One call answers a single box, so the second prompt, raised by onNew(), needs its own.
        MainFrameFixture::answerNextBox(QStringLiteral("Cancel"));
        f->onNew();
        QVERIFY(!f->isEditorOpen());
    }

    void todayActionFollowsMonth()
    {
        QAction *today = nullptr;
        for (QAction *a : f->findChildren<QAction *>())
            if (a->text() == QLatin1String("Today"))
                today = a;
        // init() left the calendar on the current month, where the Today action has nothing to do
        // and is disabled.
        QVERIFY(!today->isEnabled());
        f->onNextMonth();
        QVERIFY(today->isEnabled());
        f->onPrevMonth();
        QVERIFY(!today->isEnabled());
    }

    void optionsChangeWeekStartAndLunarLabels()
    {
        // The handler is set up before onOption(), which does not return until the dialog has been
        // closed.
        onNextDialog([](QDialog *dialog) {
            dialog->findChild<QRadioButton *>(QStringLiteral("mondayRadio"))->setChecked(true);
            dialog->findChild<QCheckBox *>(QStringLiteral("lunarCheckBox"))->setChecked(true);
            dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        f->onOption();
        // Qt numbers the weekdays from 1 for Monday to 7 for Sunday, so the setting compares
        // directly with dayOfWeek() of the first cell on the page.
        QCOMPARE(fx->settings()->firstDayOfWeek(), 1);
        QVERIFY(fx->settings()->showLunar());
        QCOMPARE(scene(f)->dayCells().first()->date().dayOfWeek(), 1);

        // The choice is changed and then cancelled: neither the stored setting nor the page may
        // move from Monday to Sunday.
        onNextDialog([](QDialog *dialog) {
            dialog->findChild<QRadioButton *>(QStringLiteral("sundayRadio"))->setChecked(true);
            dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        });
        f->onOption();
        QCOMPARE(fx->settings()->firstDayOfWeek(), 1);
        QCOMPARE(scene(f)->dayCells().first()->date().dayOfWeek(), 1);
    }

    void findRowSelectionSelectsChipAndContent()
    {
        CNoteItem *a = newNoteThroughCalendar(QStringLiteral("one"), day);
        CNoteItem *b = newNoteThroughCalendar(QStringLiteral("two"), day);
        QVERIFY(a && b);
        CDCTableWidget *table = f->findPaneWidget()->noteTable();
        // The row is looked up by title, as the order of two notes on the same day is not assumed.
        const int rowOfA = findTitles(f).indexOf(QStringLiteral("one"));
        // Selecting a row has to reach both the calendar, which selects the chip, and the content
        // pane, which shows the body.
        table->selectRow(rowOfA);
        QCOMPARE(f->calendar()->selectedNote(), a);
        QVERIFY(f->contentPane()->toPlainText().contains(QStringLiteral("one body")));
        // The other direction: a click on a chip moves the current row of the find table to the
        // same note.
        click(f, cellOf(f, day)->chipOf(b));
        QCOMPARE(f->findPaneWidget()->noteTable()->currentIndex().row(), findTitles(f).indexOf(QStringLiteral("two")));
    }
};

QTEST_MAIN(TestNoteFlows)
#include "tst_noteflows.moc"
