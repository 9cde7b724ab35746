// Calendar files through the window: the import command, an .ics dropped onto the month page,
// the export, and a file given before anybody is logged in. A local account, no server.
#include "CCalendarView.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "MainFrameFixture.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <libical/ical.h>

namespace {

// Two events, one timed at 09:00 UTC on 5 March 2027 and one lasting all of 6 March. Both stay in
// March 2027 in any time zone, so one month page holds them. The lines end in CRLF, as iCalendar
// text requires.
const QByteArray kCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                             "BEGIN:VEVENT\r\nUID:one@t\r\nDTSTART:20270305T090000Z\r\nSUMMARY:One\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:two@t\r\nDTSTART;VALUE=DATE:20270306\r\nSUMMARY:Two\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n";

// Returns the path even when the file could not be opened, so a failed write shows up later as a
// failed import.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QString path = QDir(dir).filePath(name);
    QFile file(path);
    // WriteOnly truncates, so writing the same name twice leaves one copy of the bytes. The QFile
    // destructor flushes and closes at the return, before the importer opens the path.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QStringList titlesOf(const QList<CNoteItem *> &notes)
{
    QStringList titles;
    for (const CNoteItem *note : notes)
        titles << note->title();
    // Sorted, so that the comparisons do not depend on the order in which the month lists its
    // notes.
    titles.sort();
    return titles;
}

} // namespace

class TestCalendarFiles : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points the standard locations at test directories, which keeps the user's own
    // settings and data out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void importShowsTheNotesMonth()
    {
        MainFrameFixture fixture;
        fixture.loginLocally();
        CMainFrame *frame = fixture.frame();
        // The test never turns the page itself: the import has to bring the calendar to March 2027
        // for notesOfMonth() to return these two notes.
        frame->importCalendarFile(writeFile(fixture.workDir(), QStringLiteral("a.ics"), kCalendar));
        QCOMPARE(titlesOf(frame->calendar()->notesOfMonth()), QStringList({"One", "Two"}));
        QVERIFY2(
            frame->QMainWindow::statusBar()->currentMessage().contains(QLatin1String("2 added, 0 updated, 0 skipped")),
            qPrintable(frame->QMainWindow::statusBar()->currentMessage()));

        // Again: nothing doubled. A broken file: an error box, nothing changed.
        frame->importCalendarFile(writeFile(fixture.workDir(), QStringLiteral("a.ics"), kCalendar));
        // The same two UIDs came in again, so the count stays at 2 and does not become 4.
        QCOMPARE(frame->calendar()->notesOfMonth().size(), 2);
        QString seen;
        // The answer is armed before the import because the error box is modal and blocks the call
        // until it is clicked.
        MainFrameFixture::answerNextBox(QStringLiteral("OK"), &seen);
        // The first 150 bytes hold the whole first event (it ends at byte 123) and the second one
        // up to the letters "DT" of its DTSTART. The text therefore stops inside an open VEVENT.
        frame->importCalendarFile(writeFile(fixture.workDir(), QStringLiteral("b.ics"), kCalendar.left(150)));
        QVERIFY2(seen.contains(QLatin1String("the file ends inside VEVENT")), qPrintable(seen));
        QCOMPARE(frame->calendar()->notesOfMonth().size(), 2);
    }

    void droppedFileIsImported()
    {
        MainFrameFixture fixture;
        fixture.loginLocally();
        CMainFrame *frame = fixture.frame();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QWidget *viewport = frame->calendar()->viewport();
        // The drag and drop events keep a pointer to this object, so it has to outlive both of
        // them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(writeFile(fixture.workDir(), QStringLiteral("drop.ics"), kCalendar))});
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        // Polled, so that the import may run after the drop event has already returned.
        QTRY_COMPARE(titlesOf(frame->calendar()->notesOfMonth()), QStringList({"One", "Two"}));

        // A drop without calendar files imports nothing.
        QMimeData text;
        text.setUrls({QUrl::fromLocalFile(writeFile(fixture.workDir(), QStringLiteral("x.txt"), kCalendar))});
        QDropEvent other(QPointF(at), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &other);
        QTest::qWait(20);
        QCOMPARE(frame->calendar()->notesOfMonth().size(), 2);
    }

    void exportWritesACalendarLibicalReads()
    {
        MainFrameFixture fixture;
        fixture.loginLocally();
        CMainFrame *frame = fixture.frame();
        frame->importCalendarFile(writeFile(fixture.workDir(), QStringLiteral("a.ics"), kCalendar));
        const QString out = QDir(fixture.workDir()).filePath(QStringLiteral("out.ics"));
        QVERIFY(frame->exportCalendarNotes(frame->calendar()->notesOfMonth(), out));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // libical serves as an independent reader of the export. The component it returns belongs
        // to the caller, hence the icalcomponent_free() below.
        icalcomponent *parsed = icalparser_parse_string(text.constData());
        QVERIFY(parsed);
        // libical can return a component for partly broken text and record the bad lines as error
        // properties inside it, so a non-null result alone would not be enough.
        QCOMPARE(icalcomponent_count_errors(parsed), 0);
        QCOMPARE(icalcomponent_count_components(parsed, ICAL_VEVENT_COMPONENT), 2);
        icalcomponent_free(parsed);
        QVERIFY(text.contains("UID:one@t\r\n"));
    }

    void fileBeforeLoginAsksForOne()
    {
        MainFrameFixture fixture;
        CMainFrame *frame = fixture.frame();
        QString seen;
        MainFrameFixture::answerNextBox(QStringLiteral("Cancel"), &seen);
        frame->importCalendarFile(writeFile(fixture.workDir(), QStringLiteral("a.ics"), kCalendar));
        QCOMPARE(seen, QStringLiteral("Please register, login first."));
        fixture.loginLocally();
        frame->database().loadAllNotes();
        // Nothing was stored after the later login either: the import that was cancelled at the
        // prompt is dropped, not kept until somebody logs in.
        QCOMPARE(frame->database().loadedNotes().size(), 0);
    }
};

QTEST_MAIN(TestCalendarFiles)
#include "tst_calendarfiles.moc"
