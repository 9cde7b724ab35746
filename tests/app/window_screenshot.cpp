// Renders the main window offscreen with a local account and a few notes: the month page
// with the find and content panes, the note editor, then the week, day and agenda views. Saves
// <prefix>-window.png, <prefix>-editor.png, <prefix>-week.png, <prefix>-day.png and <prefix>-agenda.png.
#include "CDlgEditNote.h"
#include "CImageTextEdit.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "MainFrameFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

// Fills a local account with sample notes dated relative to today and drives the real main window
// through its states, saving a picture of each. The notes go straight into the database, so the
// frame is told to reload with onToday() before a picture is taken. The month and editor pictures
// come first, and only then are today's schedules added for the time views. The path prefix comes
// from the first argument.
int main(int argc, char *argv[])
{
    // Declared before the fixture and so destroyed after it: the directory outlives everything
    // that may still write to it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // A bus address that leads nowhere keeps the run away from the user's session services. Like
    // the line above, it is set before anything can read the environment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("mirelo");

    MainFrameFixture fx;
    fx.settings()->setShowLunar(true);
    CMainFrame *frame = fx.frame();
    frame->resize(1400, 860);
    frame->show();
    fx.loginLocally(QStringLiteral("demo"));

    const QDate today = QDate::currentDate();
    const struct
    {
        int day;
        int type;
        int state;
        const char *title;
        const char *html;
    } samples[] = {
        {3, TypeNote, StateSynced, "Reading list",
         "<h3>Reading list</h3><ul><li>Tea classics</li><li>Star maps</li></ul>"},
        {3, TypeSchedule, StateNew, "Dentist", "<p>Bring the <b>insurance card</b>.</p>"},
        {11, TypeNote, StateModified, "Garden plan", "<p>Tomatoes by the <i>south</i> wall.</p>"},
        {18, TypeSchedule, StateSynced, "Team call", "<p>Quarterly review.</p>"},
        {24, TypeNote, StateSynced, "Recipe: dumplings", "<p>Flour, water, patience.</p>"},
    };
    for (const auto &s : samples) {
        auto *note = new CNoteItem;
        note->setType(s.type);
        note->setState(s.state);
        note->setTitle(QString::fromUtf8(s.title));
        // The day is held to the length of the month, so a sample on the 31st would land on the
        // 30th in June. The present samples end at 24 and are never moved.
        note->setSetAt(QDateTime(QDate(today.year(), today.month(), qMin(s.day, today.daysInMonth())),
                                 s.type == TypeSchedule ? QTime(9, 30) : QTime(0, 0)));
        note->setContent(QByteArray(s.html));
        if (!frame->database().insertNote(note).isEmpty())
            delete note;
    }
    frame->onToday();
    // value(0) gives a null pointer instead of failing when the search finds nothing.
    CNoteItem *shown = frame->database().searchNotes(QStringLiteral("Reading"), true).value(0);
    frame->showNote(shown, true, true);
    // Lets pending layout and paint events run, so that grab() doesn't catch a half-updated
    // window.
    QApplication::processEvents();
    frame->grab().save(prefix + QStringLiteral("-window.png"));

    frame->onEdit(shown);
    QApplication::processEvents();
    frame->grab().save(prefix + QStringLiteral("-editor.png"));
    // Leaves the editor again so that the time views below aren't pictured with it open.
    frame->editor()->cancelButton()->click();

    // Today's schedules, two of them overlapping, for the time views.
    const struct
    {
        QTime at;
        const char *title;
    } todays[] = {{QTime(9, 0), "Standup"}, {QTime(9, 30), "Design review"}, {QTime(13, 15), "Lunch with Li"}};
    for (const auto &s : todays) {
        auto *note = new CNoteItem;
        note->setType(TypeSchedule);
        note->setState(StateSynced);
        note->setTitle(QString::fromUtf8(s.title));
        note->setSetAt(QDateTime(today, s.at));
        note->setContent(QByteArray("<p>") + s.title + "</p>");
        if (!frame->database().insertNote(note).isEmpty())
            delete note;
    }
    const struct
    {
        CMainFrame::CalendarView view;
        const char *name;
    } views[] = {{CMainFrame::CalendarView::Week, "-week.png"},
                 {CMainFrame::CalendarView::Day, "-day.png"},
                 {CMainFrame::CalendarView::Agenda, "-agenda.png"}};
    for (const auto &v : views) {
        // The view is switched first, so that onToday() brings today into the view about to be
        // pictured.
        frame->switchView(v.view);
        frame->onToday();
        QApplication::processEvents();
        frame->grab().save(prefix + QString::fromLatin1(v.name));
    }
    // The next start shows the month again.
    frame->switchView(CMainFrame::CalendarView::Month);
    return 0;
}
