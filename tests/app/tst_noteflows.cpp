// The offline notebook end to end, driven through the real main window: calendar, editor,
// find pane and configuration dialog, with a local account and no server.
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CContentText.h"
#include "CDCTableWidget.h"
#include "CImageTextEdit.h"
#include "CDayWidget.h"
#include "CDlgEditNote.h"
#include "CDlgFind.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CNoteItemWidget.h"
#include "CRepeatEdit.h"
#include "CSettings.h"
#include "MainFrameFixture.h"

#include <QApplication>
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
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

namespace {

CCalendarScene *scene(CMainFrame *f)
{
    return f->calendar()->calendarScene();
}

CDayWidget *cellOf(CMainFrame *f, const QDate &date)
{
    for (CDayWidget *cell : scene(f)->dayCells()) {
        if (cell->date() == date)
            return cell;
    }
    return nullptr;
}

QPoint windowPos(CMainFrame *f, QWidget *widget)
{
    QWidget *top = widget;
    while (top->parentWidget())
        top = top->parentWidget();
    const QPointF scenePos = top->graphicsProxyWidget()->mapToScene(
        QPointF(widget->mapTo(top, widget->rect().center())));
    CCalendarView *view = f->calendar();
    return view->viewport()->mapTo(f, view->mapFromScene(scenePos));
}

void doubleClick(CMainFrame *f, QWidget *widget)
{
    QTest::mouseDClick(f->windowHandle(), Qt::LeftButton, {}, windowPos(f, widget));
}

void click(CMainFrame *f, QWidget *widget)
{
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, windowPos(f, widget));
}

QStringList chipTitles(CMainFrame *f, const QDate &date)
{
    QStringList titles;
    for (CNoteItem *note : cellOf(f, date)->noteItems())
        titles << note->title();
    return titles;
}

QStringList findTitles(CMainFrame *f)
{
    const QAbstractItemModel *model = f->findPaneWidget()->noteTable()->model();
    QStringList titles;
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->index(row, 2).data().toString();
    return titles;
}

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
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

} // namespace

class TestNoteFlows : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainFrameFixture> fx;
    CMainFrame *f = nullptr;
    const QDate day = QDate::currentDate().addDays(QDate::currentDate().day() < 15 ? 3 : -3);

    CNoteItem *newNoteThroughCalendar(const QString &title, const QDate &date)
    {
        doubleClick(f, cellOf(f, date));
        if (!f->isEditorOpen())
            return nullptr;
        f->editor()->titleField()->setText(title);
        f->editor()->contentEditor()->setPlainText(title + QStringLiteral(" body"));
        f->editor()->saveButton()->click();
        return f->database().searchNotes(title, true).value(0);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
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
        editor->repeatField()->endingBox()->setCurrentIndex(CRepeatEdit::AfterCount);
        editor->repeatField()->countBox()->setValue(3);
        QCOMPARE(editor->repeatField()->rule(), QStringLiteral("FREQ=DAILY;COUNT=3"));
        editor->saveButton()->click();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(chipTitles(f, day.addDays(i)), QStringList{QStringLiteral("walk")});
        QVERIFY(cellOf(f, day.addDays(1))->chips().first()->showsRepeatMark());
        QVERIFY(chipTitles(f, day.addDays(3)).isEmpty());
        QCOMPARE(findTitles(f).count(QStringLiteral("walk")), 1);

        // The second occurrence alone gets another title.
        doubleClick(f, cellOf(f, day.addDays(1))->chips().first());
        QVERIFY(f->isEditorOpen());
        QCOMPARE(f->editor()->dateField()->date(), day.addDays(1));
        QCOMPARE(f->editor()->repeatField()->preset(), CRepeatEdit::Daily);
        f->editor()->titleField()->setText(QStringLiteral("run"));
        QString asked;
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
        QVERIFY(chipTitles(f, day.addDays(1)).isEmpty());
    }

    void createNoteAndScheduleShowChipsAndRows()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("Buy tea"), day);
        QVERIFY(note);
        QVERIFY(!f->isEditorOpen());
        QVERIFY(!f->calendar()->isHidden());
        QCOMPARE(note->state(), int(StateNew));
        QCOMPARE(note->setAt(), QDateTime(day, QTime(0, 0)));
        QCOMPARE(chipTitles(f, day), QStringList{"Buy tea"});
        QCOMPARE(findTitles(f), QStringList{"Buy tea"});
        QVERIFY(f->queuedUploads().contains(note) || f->pendingOp() == OpUpload
                || f->queuedOperations().contains(OpUpload));

        f->onNew(day);
        fillEditor(f, QStringLiteral("Dentist"), day, true, QTime(9, 30));
        f->editor()->saveButton()->click();
        const QList<CNoteItem *> found = f->database().searchNotes(QStringLiteral("Dentist"), true);
        QCOMPARE(found.size(), 1);
        QVERIFY(found.first()->isSchedule());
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
        f->editor()->cancelButton()->click();
        QVERIFY(!f->isEditorOpen());
        QVERIFY(cellOf(f, day)->noteItems().isEmpty());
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
        f->onEdit(b); // e.g. a double-click on a find row
        QCOMPARE(f->editor()->sourceNote(), a);
        f->editor()->cancelButton()->click();
    }

    void editingDateMovesChipAndUpdatesFindRowInPlace()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("movable"), day);
        QVERIFY(note);
        const QDate other = day.addDays(1);
        QTest::qWait(0);
        doubleClick(f, cellOf(f, day)->chipOf(note));
        QVERIFY(f->isEditorOpen());
        QCOMPARE(f->editor()->sourceNote(), note);
        f->editor()->dateField()->setDate(other);
        f->editor()->titleField()->setText(QStringLiteral("moved"));
        f->editor()->saveButton()->click();
        QVERIFY(chipTitles(f, day).isEmpty());
        QCOMPARE(chipTitles(f, other), QStringList{"moved"});
        QCOMPARE(findTitles(f), QStringList{"moved"});
        QCOMPARE(note->title(), QStringLiteral("moved")); // the same shared object
        QCOMPARE(note->state(), int(StateNew)); // never uploaded: stays new
    }

    void deleteNeverUploadedNoteRemovesEverything()
    {
        CNoteItem *note = newNoteThroughCalendar(QStringLiteral("doomed"), day);
        QVERIFY(note);
        const int localId = note->localId();
        QPointer<CNoteItem> watch(note);
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        f->onDelete(note);
        QVERIFY(watch.isNull());
        QVERIFY(!f->database().findNoteByLocalId(localId));
        QVERIFY(cellOf(f, day)->noteItems().isEmpty());
        QVERIFY(findTitles(f).isEmpty());
        QVERIFY(!f->queuedUploads().contains(note));
        QVERIFY(f->database().searchNotes(QStringLiteral("doomed"), false).isEmpty());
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
        note->setServerId(42);
        note->setState(StateSynced);
        QVERIFY(f->database().updateNote(note, true, false, true).isEmpty());
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        f->onDelete(note);
        QCOMPARE(note->state(), int(StateDeleted));
        QVERIFY(cellOf(f, day)->noteItems().isEmpty());
        QVERIFY(findTitles(f).isEmpty());
        QVERIFY(f->database().searchNotes(QStringLiteral("on server"), true).isEmpty());
        QCOMPARE(f->database().searchNotes(QStringLiteral("on server"), false).size(), 1);
    }

    void searchFindsContentAndFollowsMonthWithoutText()
    {
        QVERIFY(newNoteThroughCalendar(QStringLiteral("alpha"), day));
        QVERIFY(newNoteThroughCalendar(QStringLiteral("beta"), day));
        CDlgFind *pane = f->findPaneWidget();
        QLineEdit *edit = pane->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        edit->setText(QStringLiteral("beta body"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(findTitles(f), QStringList{"beta"});
        f->onNextMonth(); // a kept search text is not replaced by the month
        QCOMPARE(findTitles(f), QStringList{"beta"});
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Return);
        f->onToday();
        QCOMPARE(findTitles(f).size(), 2);
    }

    void loginFirstPromptWithoutAccount()
    {
        f->onLogout();
        QString seen;
        MainFrameFixture::answerNextBox(QStringLiteral("Cancel"), &seen);
        doubleClick(f, cellOf(f, day));
        QCOMPARE(seen, QStringLiteral("Please register, login first."));
        QVERIFY(!f->isEditorOpen());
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
        QVERIFY(!today->isEnabled());
        f->onNextMonth();
        QVERIFY(today->isEnabled());
        f->onPrevMonth();
        QVERIFY(!today->isEnabled());
    }

    void optionsChangeWeekStartAndLunarLabels()
    {
        onNextDialog([](QDialog *dialog) {
            dialog->findChild<QRadioButton *>(QStringLiteral("mondayRadio"))->setChecked(true);
            dialog->findChild<QCheckBox *>(QStringLiteral("lunarCheckBox"))->setChecked(true);
            dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        f->onOption();
        QCOMPARE(fx->settings()->firstDayOfWeek(), 1);
        QVERIFY(fx->settings()->showLunar());
        QCOMPARE(scene(f)->dayCells().first()->date().dayOfWeek(), 1);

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
        const int rowOfA = findTitles(f).indexOf(QStringLiteral("one"));
        table->selectRow(rowOfA);
        QCOMPARE(f->calendar()->selectedNote(), a);
        QVERIFY(f->contentPane()->toPlainText().contains(QStringLiteral("one body")));
        click(f, cellOf(f, day)->chipOf(b));
        QCOMPARE(f->findPaneWidget()->noteTable()->currentIndex().row(), findTitles(f).indexOf(QStringLiteral("two")));
    }
};

QTEST_MAIN(TestNoteFlows)
#include "tst_noteflows.moc"
