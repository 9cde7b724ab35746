// Builds a month page with a few notes and lunar labels, offscreen, and saves it as a PNG so
// that anyone can look at the calendar without running the whole program.
//   calendar_screenshot [output.png] [yyyy-MM] [width] [height] [notes]
// With notes > 0 the account holds that many notes instead (10000: an account of real size),
// spread over three years around the month: about nine a day, schedules among them, a few
// conflict copies.
#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CDatabaseManager.h"
#include "CDayWidget.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "CStoreTransaction.h"
#include "CSyncEngine.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// One row of the fixed sample table. The day is used as it stands, so it must exist in every
// month: 28 is the highest that is always valid.
struct SampleNote
{
    int day;
    const char *title;
    int type;
    int state;
};

// Fills the page with a fixed mix of types and states, up to three notes on one day (the 12th),
// then two series and a note of the next month. A failed sample is reported and the rest still go
// in, so a picture can be made anyway.
void addSampleNotes(CDatabaseManager &db, const QDate &month)
{
    const SampleNote samples[] = {
        {3, "Dentist", TypeSchedule, StateSynced},     {5, "Buy paint", TypeNote, StateNew},
        {5, "Call Ana", TypeSchedule, StateModified},  {12, "Team meeting", TypeSchedule, StateSynced},
        {12, "Agenda draft", TypeNote, StateSynced},   {12, "Slides", TypeNote, StateModified},
        {17, "Garden", TypeNote, StateServerModified}, {21, "Concert", TypeSchedule, StateSynced},
        {26, "Removed", TypeNote, StateDeleted}, // hidden: no chip
        {28, "Trip notes", TypeNote, StateSynced},
    };
    for (const SampleNote &sample : samples) {
        auto *note = new CNoteItem(&db);
        note->setTitle(QString::fromUtf8(sample.title));
        note->setType(sample.type);
        note->setState(sample.state);
        note->setSetAt(QDateTime(QDate(month.year(), month.month(), sample.day), QTime(9, 0)));
        note->setContent(QByteArray("<p>") + sample.title + "</p>");
        const QString error = db.insertNote(note);
        if (!error.isEmpty())
            QTextStream(stderr) << "insert failed: " << error << '\n';
    }
    // A weekly series (chips with the repeat mark) and the lunar 初一 of each month.
    const struct
    {
        int day;
        const char *title;
        const char *rule;
    } series[] = {{1, "Yoga", "FREQ=WEEKLY;BYDAY=TU"}, {9, "Incense", "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=1"}};
    for (const auto &one : series) {
        auto *note = new CNoteItem(&db);
        note->setTitle(QString::fromUtf8(one.title));
        note->setType(TypeSchedule);
        note->setState(StateSynced);
        // The start days suit the default month: 1 December 2026 is a Tuesday, and the 9th begins
        // a lunar month. In other months the start need not fall on a day the rule names.
        note->setSetAt(QDateTime(QDate(month.year(), month.month(), one.day), QTime(7, 0)));
        CNoteRecurrence recurrence;
        recurrence.rule = QString::fromLatin1(one.rule);
        // Each series gets its own uid, so the two are told apart.
        recurrence.seriesUid = CNoteRecurrence::newUid();
        note->setRecurrence(recurrence);
        db.insertNote(note);
    }
    // One note on a grey day of the next month.
    auto *next = new CNoteItem(&db);
    next->setTitle(QStringLiteral("Next month"));
    // For the default month this is 1 January 2027, right after the last day of the page's month.
    next->setSetAt(QDateTime(month.addMonths(1), QTime(9, 0)));
    db.insertNote(next);
}

// Many notes of a real account, written in one transaction.
void addManyNotes(CDatabaseManager &db, const QDate &month, int count)
{
    const char *const words[] = {"Dentist",
                                 "Team meeting",
                                 "Call Ana",
                                 "Groceries",
                                 "Gym",
                                 "Invoice",
                                 "Piano lesson",
                                 "Book club",
                                 "Flight to Lisbon",
                                 "Car service",
                                 "Birthday present for grandmother",
                                 "Weekly report",
                                 "Plumber",
                                 "Read: the long history of the calendar",
                                 "Pay rent"};
    const int wordCount = int(sizeof(words) / sizeof(words[0]));
    // For December 2026 the range runs from 1 June 2025 up to 1 June 2028, which is 1096 days.
    // 10000 notes over them make about nine a day.
    const QDate first = QDate(month.year(), month.month(), 1).addMonths(-18);
    const int days = int(first.daysTo(first.addMonths(36)));
    CStoreTransaction transaction(db);
    for (int i = 0; i < count; ++i) {
        auto *note = new CNoteItem(&db);
        // 7 and 15 share no factor, so stepping by 7 passes through all the words. Adding i / days
        // shifts the choice by one on each lap through the range.
        QString title = QString::fromUtf8(words[(i * 7 + i / days) % wordCount]);
        // Every 97th note, beginning with the first, gets a conflict title: 104 of 10000. The date
        // in that title is worked out separately from the note's own date below.
        if (i % 97 == 0)
            title = CSyncEngine::conflictCopyTitle(title, QDateTime(first.addDays(i % days), QTime(8, 15)));
        note->setTitle(title);
        const bool schedule = i % 4 == 0;
        note->setType(schedule ? TypeSchedule : TypeNote);
        note->setState(i % 11 == 0 ? StateModified : StateSynced);
        // Steps of 37 days scatter neighbouring notes. Three years have 1095 or 1096 days, neither
        // divisible by 37, so each lap reaches every day once before repeating.
        note->setSetAt(QDateTime(first.addDays((i * 37) % days),
                                 schedule ? QTime(7 + (i / 3) % 13, ((i / 3) * 25) % 60) : QTime(0, 0)));
        note->setContent(QByteArray("<p>") + title.toUtf8() + "</p>");
        const QString error = db.insertNote(note);
        if (!error.isEmpty()) {
            QTextStream(stderr) << "insert failed: " << error << '\n';
            // Unlike the small sample set, one failure ends the run here, before commit() is
            // reached.
            return;
        }
    }
    if (!transaction.commit())
        QTextStream(stderr) << "commit failed\n";
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin when the QApplication is built, so this has to come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's is read or written: settings and the database live in a temporary home.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString output = args.value(1, QStringLiteral("calendar.png"));
    // A month without a day parses to its first day, so "2026-12" gives 1 December 2026. Text that
    // doesn't parse falls back to that same month.
    QDate month = QDate::fromString(args.value(2, QStringLiteral("2026-12")), QStringLiteral("yyyy-MM"));
    if (!month.isValid())
        month = QDate(2026, 12, 1);
    // toInt() gives 0 for text that is no number. The resize below replaces a zero or negative
    // size with the default, and a note count of 0 chooses the small sample set.
    const int width = args.value(3, QStringLiteral("1200")).toInt();
    const int height = args.value(4, QStringLiteral("800")).toInt();
    const int manyNotes = args.value(5, QStringLiteral("0")).toInt();

    CSettings settings(QStringLiteral("Vantrel Software Screenshot"), QStringLiteral("Mirelo"));
    settings.setShowLunar(true);
    settings.setFirstDayOfWeek(7);
    // Published before the view is built, so the calendar finds the lunar and week settings from
    // its first layout on.
    setGlobalSettings(&settings);

    int status = 0;
    {
        CDatabaseManager db;
        if (!db.openDatabase(home.filePath(QStringLiteral("public.mirelo"))))
            return 1;
        // The notes are stored before the view exists, so showMonth() finds them all when it loads
        // the page.
        if (manyNotes > 0)
            addManyNotes(db, month, manyNotes);
        else
            addSampleNotes(db, month);

        CCalendarView view(&db);
        // Without scroll bars the picture holds only the page, even at a small size.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(width > 0 ? width : 1200, height > 0 ? height : 800);
        view.show();
        view.showMonth(QDate(month.year(), month.month(), 15), true);

        // A selected day and a selected chip, as after a few clicks.
        CCalendarScene *scene = view.calendarScene();
        for (CDayWidget *cell : scene->dayCells()) {
            if (cell->date() == QDate(month.year(), month.month(), 19))
                scene->onClickWidget(cell);
        }
        const QList<CNoteItem *> notes = view.notesOfMonth();
        // The sample set has one "Team meeting", on the 12th. With many notes the title can occur
        // more than once in the month, and selectNote() is then called for each in turn.
        for (CNoteItem *note : notes) {
            if (note->title() == QLatin1String("Team meeting"))
                view.selectNote(note, true);
        }
        // Handling one event can post others, such as a layout that asks for a repaint, so a
        // single pass might leave the page unfinished.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();

        if (!view.grab().save(output)) {
            QTextStream(stderr) << "could not write " << output << '\n';
            // Recorded instead of returned, so the view and database are closed and the global
            // settings withdrawn before the program ends.
            status = 1;
        } else {
            QTextStream(stdout) << QDir(output).absolutePath() << '\n';
        }
    }
    // Withdrawn while the settings object is still alive, so the global pointer isn't left
    // pointing at a destroyed one.
    setGlobalSettings(nullptr);
    return status;
}
