// The trash window, a note's history and the daily backup, through the real main window with
// a local account and no server.
#include "CCalendarView.h"
#include "CDlgFind.h"
#include "CDlgHistory.h"
#include "CDlgTrash.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "MainFrameFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the next modal dialog of type T once it shows, then closes it.
template<typename T> void onNextDialog(const std::function<void(T *)> &act, bool *seen)
{
    // The timer has to be armed before the call that opens the dialog, because that call only
    // returns once the dialog closes. It polls from inside the dialog's own event loop.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, seen] {
        // The cast gives null when no modal widget is up or when it is of another type, so the
        // next tick, 10 ms later, tries again.
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before `act` runs, since `act` may spin the event loop and a further tick would
        // run it twice. deleteLater() is used because the timer's own slot is still executing.
        timer->stop();
        timer->deleteLater();
        act(dialog);
        *seen = true;
        // `act` may already have closed the dialog by pressing a button. If not, reject() ends its
        // loop so that the blocked caller can go on.
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

QPushButton *button(QWidget *dialog, const QString &text)
{
    // Searches nested children too and compares the whole text, so "Restore" does not match
    // "Restore as copy". Gives nullptr when no button fits.
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

class TestTrashWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFrameFixture> fixture;

    CMainFrame *frame() const { return fixture->frame(); }
    // Adds a note set for 09:00 today, so that monthTitles() can find it. Callers check the result
    // for nullptr and do not delete the note.
    CNoteItem *add(const QString &title, const QByteArray &content)
    {
        auto *note = new CNoteItem;
        note->setState(StateNew);
        note->setTitle(title);
        note->setSetAt(QDateTime(QDate::currentDate(), QTime(9, 0)));
        note->setContent(content);
        // addNote() returns an error text, and an empty one means success. After a failure the
        // note is still ours to delete.
        if (!frame()->syncEngine().addNote(note).isEmpty()) {
            delete note;
            return nullptr;
        }
        return note;
    }
    QStringList monthTitles() const
    {
        QStringList titles;
        for (const CNoteItem *note : frame()->notesOfMonth())
            titles << note->title();
        return titles;
    }

private slots:
    // Runs once before the first init(). Test mode moves the standard paths away from the user's
    // real data, which matters because the daily backup test deletes files below AppDataLocation.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // QTest calls this before each test function and each data row, so every run starts with a
        // fixture of its own.
        fixture = std::make_unique<MainFrameFixture>();
        fixture->loginLocally();
    }
    void cleanup() { fixture.reset(); }

    void deletedNoteIsRestoredFromTheTrashWindow()
    {
        CNoteItem *note = add(QStringLiteral("dentist"), "<p>bring the card</p>");
        QVERIFY(note);
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        frame()->onDelete(note);
        QVERIFY(!monthTitles().contains(QStringLiteral("dentist")));

        bool seen = false;
        onNextDialog<CDlgTrash>(
            [](CDlgTrash *trash) {
            QCOMPARE(trash->table()->rowCount(), 1);
            QCOMPARE(trash->table()->item(0, 0)->text(), QStringLiteral("dentist"));
            QCOMPARE(trash->table()->item(0, 3)->text(), QStringLiteral("here"));
            trash->table()->selectRow(0);
            button(trash, QStringLiteral("Restore"))->click();
            QCOMPARE(trash->table()->rowCount(), 0);
            },
            &seen);
        frame()->onTrash();
        // Without this check the test would pass over a dialog that never appeared, with none of
        // the checks in the lambda run.
        QVERIFY(seen);
        QVERIFY(monthTitles().contains(QStringLiteral("dentist")));
        // Left to send as a new note (this account has no server login here).
        QCOMPARE(frame()->database().unsentNoteCount(), 1);
    }

    void findPaneSearchesTheTrash()
    {
        CNoteItem *kept = add(QStringLiteral("kept"), "<p>quokka here</p>");
        CNoteItem *gone = add(QStringLiteral("gone"), "<p>quokka there</p>");
        QVERIFY(kept && gone);
        QVERIFY(add(QStringLiteral("other gone"), "<p>nothing</p>"));
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        frame()->onDelete(gone);
        MainFrameFixture::answerNextBox(QStringLiteral("OK"));
        // Local id 3 is "other gone", the third note added to this fresh notebook. Adding a note
        // before it would change the id.
        frame()->onDelete(frame()->database().findNoteByLocalId(3));
        frame()->findPaneWidget()->searchEdit()->setText(QStringLiteral("QUOKKA"));
        bool seen = false;
        onNextDialog<CDlgTrash>(
            [](CDlgTrash *trash) {
            QCOMPARE(trash->searchField()->text(), QStringLiteral("QUOKKA"));
            // Two notes contain "quokka" but only "gone" is in the trash, so one row shows that
            // the kept note is left out and that case is ignored.
            QCOMPARE(trash->table()->rowCount(), 1);
            QCOMPARE(trash->table()->item(0, 0)->text(), QStringLiteral("gone"));
            trash->searchField()->clear();
            QCOMPARE(trash->table()->rowCount(), 2);
            },
            &seen);
        frame()->findPaneWidget()->findChild<QAction *>(QStringLiteral("trashAction"))->trigger();
        QVERIFY(seen);
    }

    void historyRestoresAnEarlierText_data()
    {
        QTest::addColumn<bool>("asCopy");
        QTest::newRow("Restore") << false;
        QTest::newRow("Restore as copy") << true;
    }
    void historyRestoresAnEarlierText()
    {
        QFETCH(bool, asCopy);
        CNoteItem *note = add(QStringLiteral("plan"), "<p>plan A</p>");
        QVERIFY(note);
        // The edit is made on a copy, and saveEdit() carries the new text over to `note`, whose
        // pointer stays valid.
        CNoteItem *copy = CSyncEngine::copyForEdit(*note);
        copy->setContent("<p>plan B</p>");
        QCOMPARE(frame()->syncEngine().saveEdit(copy), QString());
        QCOMPARE(note->content(), QByteArray("<p>plan B</p>"));
        frame()->showNote(note, true, false);
        // onHistory() is given no note, so the selection has to be right before it is called.
        QCOMPARE(frame()->calendar()->selectedNote(), note);

        bool seen = false;
        onNextDialog<CDlgHistory>(
            [asCopy](CDlgHistory *history) {
            // Only the replaced text, plan A, is listed; the current plan B is not an entry.
            QCOMPARE(history->list()->count(), 1);
            QVERIFY(history->list()->item(0)->text().contains(QLatin1String("edited here")));
            button(history, asCopy ? QStringLiteral("Restore as copy") : QStringLiteral("Restore"))->click();
            },
            &seen);
        frame()->onHistory();
        QVERIFY(seen);
        QStringList titles = monthTitles();
        titles.sort();
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(titles, asCopy ? (QStringList{"plan", "plan"}) : QStringList{"plan"});
        if (asCopy) {
            QCOMPARE(note->content(), QByteArray("<p>plan B</p>"));
            const QList<CNoteItem *> month = frame()->notesOfMonth();
            QVERIFY(std::any_of(month.cbegin(), month.cend(),
                                [](CNoteItem *n) { return n->content() == "<p>plan A</p>"; }));
        } else {
            QCOMPARE(note->content(), QByteArray("<p>plan A</p>"));
        }
    }

    // Back Up Notebook, then Restore From Backup brings the notes of then back; the account logs
    // in again.
    void backUpAndRestoreFromTheMenu()
    {
        QVERIFY(add(QStringLiteral("kept"), "<p>k</p>"));
        const QString file = fixture->workDir() + QStringLiteral("/copy.mirelo");
        QVERIFY(frame()->backUpNotebook(file));
        QVERIFY(QFileInfo(file).size() > 0);
        // Added after the backup, so its absence at the end shows that the restore replaced the
        // notebook instead of merging into it.
        QVERIFY(add(QStringLiteral("after the backup"), "<p>a</p>"));

        QVERIFY(frame()->restoreNotebook(file));
        QVERIFY(!frame()->database().isLoggedIn());
        QVERIFY(frame()->notesOfMonth().isEmpty());
        fixture->loginLocally();
        QList<CNoteItem *> notes;
        frame()->database().notesInRange(QDateTime(), QDateTime(), notes, true);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first()->title(), QStringLiteral("kept"));
    }

    // At most one a day, the last seven kept.
    void dailyBackupKeepsTheLastSeven()
    {
        QVERIFY(add(QStringLiteral("kept"), "<p>k</p>"));
        const QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups"));
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        for (const QFileInfo &old : dir.entryInfoList(QDir::Files))
            QFile::remove(old.filePath());
        for (int day = 1; day <= 8; ++day) {
            // Day 1 is padded to "01", which makes sorting by name the same as sorting by date.
            // The files stay empty.
            QFile old(dir.filePath(QStringLiteral("notebook-2020-01-%1.mirelo").arg(day, 2, 10, QLatin1Char('0'))));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        fixture->restart();
        QStringList files = dir.entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 8); // off by default: nothing written, nothing removed
        fixture->settings()->setDailyBackup(true);
        fixture->restart();
        // The second start on the same day must not add another backup.
        fixture->restart();
        files = dir.entryList(QDir::Files, QDir::Name);
        const QString today =
            QStringLiteral("notebook-%1.mirelo").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // Eight old files and today's make nine; dropping 01 and 02 leaves 03 to 08 plus today,
        // which is seven.
        QCOMPARE(files.size(), 7);
        QCOMPARE(files.last(), today);
        QCOMPARE(files.first(), QStringLiteral("notebook-2020-01-03.mirelo"));
        // The old files are empty, so a size above zero shows that a backup was really written.
        QVERIFY(QFileInfo(dir.filePath(today)).size() > 0);
    }
};

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(TestTrashWindows)
#include "tst_trashwindows.moc"
