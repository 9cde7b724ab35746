// Repetition in the local store: its table beside the notes, the occurrences of a range, and
// the three scopes of a change to one occurrence.
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "COccurrenceQuery.h"
#include "CSeriesEdit.h"
#include "CStoreTransaction.h"
#include "ItemCodes.h"
#include "StoreTestSupport.h"

#include <QTest>

#include <memory>

using namespace StoreTest;

// Lets scopes_data declare a CSeriesScope column, since QTest moves data values about by their
// meta-type. The macro has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(CSeriesScope)

namespace {

// Stores the rule text as given, with no parsing, so a test can also pass text the store cannot
// read, or an empty rule for an override that needs only the series' uid. Two series in one test
// need different uids: the default "uid-1" is what findSeries and overridesOf are asked for.
CNoteRecurrence rule(const QString &text, const QString &uid = QStringLiteral("uid-1"))
{
    CNoteRecurrence recurrence;
    recurrence.rule = text;
    recurrence.seriesUid = uid;
    return recurrence;
}

// Turns each occurrence into text such as "03-02 09:30 standup" and keeps the list's order, so
// comparing two lists checks the order too. The year is left out, which works because each range
// asked for lies within one year.
QStringList startsOf(const QList<COccurrence> &occurrences)
{
    QStringList out;
    for (const COccurrence &occurrence : occurrences)
        out.append(occurrence.start.toString(QStringLiteral("MM-dd hh:mm")) + QLatin1Char(' ')
                   + occurrence.note->title());
    return out;
}

// Gives the same text from a separate date and time, so a result of daysBetween can be compared
// directly with one of between.
QStringList startsOf(const QList<COccurrenceDay> &occurrences)
{
    QStringList out;
    for (const COccurrenceDay &occurrence : occurrences)
        out.append(occurrence.date.toString(QStringLiteral("MM-dd")) + QLatin1Char(' ')
                   + occurrence.time.toString(QStringLiteral("hh:mm")) + QLatin1Char(' ') + occurrence.note->title());
    return out;
}

// Empty parts are dropped, so an empty text gives an empty list and not a list with one empty
// string. Titles used in such a list cannot contain the bar.
QStringList split(const char *list)
{
    return QString::fromUtf8(list).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

// Each test, and each data row, starts from its own sandbox and a store in which the user ann was
// just saved. Checks go two ways: through the open store, and after openStore or through RawDb,
// which show what really reached the file.
class TestNoteRecurrence : public QObject
{
    Q_OBJECT
    std::unique_ptr<Sandbox> m_box;
    // Declared after the sandbox, so it is also destroyed before it when cleanup has not run.
    std::unique_ptr<CDatabaseManager> m_db;

    // Swaps in a new manager on the same file, so that what is read afterwards comes from the file
    // and not from objects the former store had loaded. Note pointers taken earlier must not be
    // used after it; tests keep the local ids and look the notes up again. A failed check here
    // leaves only this helper, not the calling test.
    void openStore()
    {
        m_db = std::make_unique<CDatabaseManager>();
        QVERIFY(m_db->openDatabase(QString()));
        QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    }
    CNoteItem *addSeries(const QString &title, const QString &setAt, const QString &text)
    {
        CNoteItem *note = newNote(title, setAt);
        note->setRecurrence(rule(text));
        // QCOMPARE returns without a value when it fails, which a function returning a pointer
        // cannot do. The lambda takes that return; the failure is still recorded and the note is
        // handed back.
        [&] { QCOMPARE(m_db->insertNote(note), QString()); }();
        return note;
    }
    // Applies a plan as the window and the command line do, through the store.
    void apply(CSeriesEdit::Plan &plan)
    {
        // A plan with an error stops here, before anything is written.
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        // An inserted note is passed on to the store and stays alive, so it is not freed here. An
        // empty string from insertNote means success.
        while (!plan.inserts.isEmpty())
            QCOMPARE(m_db->insertNote(plan.inserts.takeFirst()), QString());
        // The saves are copies that carry new values to the store, so each one is freed as soon as
        // it is written.
        while (!plan.saves.isEmpty()) {
            std::unique_ptr<CNoteItem> copy(plan.saves.takeFirst());
            QCOMPARE(m_db->saveNote(copy.get()), QString());
        }
        for (CNoteItem *note : std::as_const(plan.deletes))
            QVERIFY(m_db->removeNote(note->localId()));
    }

private slots:
    // The sandbox comes first because it sets the working directory, and the empty name makes the
    // store open its default file there.
    void init()
    {
        m_box = std::make_unique<Sandbox>();
        m_db = std::make_unique<CDatabaseManager>();
        QVERIFY(m_db->openDatabase(QString()));
        QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
    }
    // The store closes its file before the sandbox takes the directory away and restores the old
    // one.
    void cleanup()
    {
        m_db.reset();
        m_box.reset();
    }

    void repetitionIsKeptBesideTheNotes();
    void trashKeepsTheRepetition();
    void olderProgramsSeeEveryNoteOnce();
    void occurrencesOfARange();
    void pageDaysMatchTheOccurrences_data();
    void pageDaysMatchTheOccurrences();
    void scopes_data();
    void scopes();
    void rollbackTakesTheRepetitionBack();
};

// Sends a rule, an exception and an end time through saveNote and reads them back from a new
// store, next to a note that has none of them. It then removes first the repetition and later the
// note itself, to see when the row in note_recurrence goes.
void TestNoteRecurrence::repetitionIsKeptBesideTheNotes()
{
    CNoteItem *series = addSeries(QStringLiteral("standup"), QStringLiteral("2026-03-02 09:30:00"),
                                  QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE"));
    // Works on a copy: the exception counts only once setRecurrence puts it back. As the series is
    // already inserted, the saveNote below tests the update of an existing repetition.
    CNoteRecurrence recurrence = series->recurrence();
    recurrence.exceptions = {at(QStringLiteral("2026-03-04 09:30:00"))};
    series->setRecurrence(recurrence);
    series->setEndAt(at(QStringLiteral("2026-03-02 10:15:00")));
    QCOMPARE(m_db->saveNote(series), QString());
    const int seriesId = series->localId();
    CNoteItem *plain = newNote(QStringLiteral("plain"), QStringLiteral("2026-03-03 08:00:00"));
    QCOMPARE(m_db->insertNote(plain), QString());
    const int plainId = plain->localId();

    openStore();
    m_db->loadAllNotes();
    const CNoteItem *loaded = m_db->findNoteByLocalId(seriesId);
    QVERIFY(loaded);
    QCOMPARE(loaded->recurrence(), recurrence);
    QCOMPARE(loaded->endAt(), at(QStringLiteral("2026-03-02 10:15:00")));
    QVERIFY(m_db->findNoteByLocalId(plainId)->recurrence().isEmpty());
    // Looking a series up by its uid must give the very object that the local id gives.
    QCOMPARE(m_db->findSeries(QStringLiteral("uid-1")), loaded);

    // Taking the repetition away leaves only the end; a row whose note an older program deleted
    // is never listed and goes at the next open.
    CNoteItem *edited = m_db->findNoteByLocalId(seriesId);
    edited->setRecurrence(CNoteRecurrence());
    QCOMPARE(m_db->saveNote(edited), QString());
    {
        RawDb raw(m_box->path(CDatabaseManager::defaultFileName()));
        // The one row left is the series', kept for its end time alone. The plain note has neither
        // a repetition nor an end, so it adds no row.
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM note_recurrence")).toInt(), 1);
        // Deletes from notes only, as a program unaware of the second table would, and so leaves a
        // row without its note. The block closes this connection before the store is opened again.
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), {seriesId}));
    }
    openStore();
    QVERIFY(m_db->seriesStartingBy(QDate(2030, 1, 1)).isEmpty());
    RawDb raw(m_box->path(CDatabaseManager::defaultFileName()));
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM note_recurrence")).toInt(), 0);
}

void TestNoteRecurrence::trashKeepsTheRepetition()
{
    // Never sent (restored under a new id) and sent (its deletion still unsent: the same note).
    for (const int serverId : {0, 5}) {
        // Both passes use "uid-1", so the second one relies on the first having purged its series
        // completely.
        CNoteItem *series = addSeries(QStringLiteral("yearly"), QStringLiteral("2026-02-17 00:00:00"),
                                      QStringLiteral("RSCALE=CHINESE;FREQ=YEARLY"));
        series->setServerId(serverId);
        series->setEndAt(at(QStringLiteral("2026-02-17 01:00:00")));
        QCOMPARE(m_db->saveNote(series), QString());
        const int id = series->localId();
        if (serverId == 0) {
            QCOMPARE(m_db->deleteNote(series), QString());
            // Accepts either outcome of deleteNote: the note is still there and can be removed
            // now, or it is already gone.
            QVERIFY(m_db->removeNote(id) || !m_db->findNoteByLocalId(id));
        } else {
            // Marked deleted, its deletion waiting to be sent: the trash holds a copy already.
            series->setState(StateDeleted);
            QCOMPARE(m_db->saveNoteState(series), QString());
        }
        QString error;
        // The trash is asked by the old local id in both cases, but the result has to be used
        // through the returned pointer, as a restored note may have another id.
        CNoteItem *restored = m_db->restoreFromTrash(id, &error);
        QVERIFY2(restored, qPrintable(error));
        QCOMPARE(restored->recurrence().rule, QStringLiteral("RSCALE=CHINESE;FREQ=YEARLY"));
        QCOMPARE(restored->endAt(), at(QStringLiteral("2026-02-17 01:00:00")));
        // 17 February 2026 is the first day of the Chinese year, and in 2027 that day is 6
        // February. One hit there shows that the restored rule is really expanded by the lunar
        // calendar and not just kept as text.
        QCOMPARE(COccurrenceQuery(*m_db).between(QDate(2027, 2, 6), QDate(2027, 2, 6)).size(), 1);
        // Gone for good: its repetition goes too.
        QCOMPARE(m_db->purgeNote(restored), QString());
        QVERIFY(m_db->seriesStartingBy(QDate(2030, 1, 1)).isEmpty());
    }
}

void TestNoteRecurrence::olderProgramsSeeEveryNoteOnce()
{
    addSeries(QStringLiteral("yearly"), QStringLiteral("2026-02-17 00:00:00"),
              QStringLiteral("RSCALE=CHINESE;FREQ=YEARLY"));
    // An override is a note of its own, with the series' uid and the start it replaces but no
    // rule: here the occurrence of 6 February 2027, moved to the 7th.
    CNoteItem *override = newNote(QStringLiteral("moved"), QStringLiteral("2027-02-07 00:00:00"));
    CNoteRecurrence tied;
    tied.seriesUid = QStringLiteral("uid-1");
    tied.recurrenceId = at(QStringLiteral("2027-02-06 00:00:00"));
    override->setRecurrence(tied);
    QCOMPARE(m_db->insertNote(override), QString());
    m_db.reset();

    // The notes table keeps its columns; an older program reading it sees two notes, once each.
    RawDb raw(m_box->path(CDatabaseManager::defaultFileName()));
    QStringList columns;
    for (const QVariantList &row : raw.rows(QStringLiteral("PRAGMA table_info(notes)")))
        columns.append(row.at(1).toString());
    // The names are compared in order, so a column added to, dropped from or moved within notes
    // fails here. Repetition data has to go into the table beside it.
    QCOMPARE(columns, split("id|server_id|user_id|set_at|type|title|content|content_size|md5|state|server_version"));
    // One row for the series and one for the override: occurrences are worked out when asked for
    // and are not stored as notes.
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 2);
}

void TestNoteRecurrence::occurrencesOfARange()
{
    addSeries(QStringLiteral("standup"), QStringLiteral("2026-03-02 09:30:00"),
              QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE"));
    // Starts 36 years before the range, so the query has to reach far back for a series and still
    // list only the days asked for.
    CNoteItem *daily = newNote(QStringLiteral("pills"), QStringLiteral("1990-01-01 08:00:00"));
    daily->setRecurrence(rule(QStringLiteral("FREQ=DAILY"), QStringLiteral("uid-2")));
    QCOMPARE(m_db->insertNote(daily), QString());
    CNoteItem *plain = newNote(QStringLiteral("dentist"), QStringLiteral("2026-03-03 14:00:00"));
    plain->setEndAt(at(QStringLiteral("2026-03-03 15:00:00")));
    QCOMPARE(m_db->insertNote(plain), QString());
    // A rule this program cannot read (kept verbatim) shows at its own date only.
    CNoteItem *foreign = newNote(QStringLiteral("foreign"), QStringLiteral("2026-03-04 07:00:00"));
    foreign->setRecurrence(rule(QStringLiteral("FREQ=WEEKLY;X-NAME=1"), QStringLiteral("uid-3")));
    QCOMPARE(m_db->insertNote(foreign), QString());

    COccurrenceQuery query(*m_db);
    const QList<COccurrence> found = query.between(QDate(2026, 3, 2), QDate(2026, 3, 4));
    // Both ends of the range count. 2 March 2026 is a Monday, so the standup falls on the 2nd and
    // the 4th, and notes of one day are ordered by time.
    QCOMPARE(startsOf(found), split("03-02 08:00 pills|03-02 09:30 standup|03-03 08:00 pills|03-03 14:00 dentist|"
                                    "03-04 07:00 foreign|03-04 08:00 pills|03-04 09:30 standup"));
    QCOMPARE(found.at(3).end(), at(QStringLiteral("2026-03-03 15:00:00")));
    QVERIFY(!found.at(3).recurring);
    // Entry 6 is Wednesday's standup. It was not moved, so its original start equals its start,
    // while entry 3, the dentist, belongs to no series.
    QVERIFY(found.at(6).recurring);
    QCOMPARE(found.at(6).originalStart, at(QStringLiteral("2026-03-04 09:30:00")));
    QCOMPARE(startsOf(query.daysBetween(QDate(2026, 3, 2), QDate(2026, 3, 4))), startsOf(found));
    // A hidden series shows nowhere.
    daily->setState(StateDeleted);
    QCOMPARE(m_db->saveNoteState(daily), QString());
    // Without the pills only the dentist is left on 3 March.
    QCOMPARE(query.between(QDate(2026, 3, 3), QDate(2026, 3, 3)).size(), 1);
}

// A month page asks for days and times of day, made without local date-times: they are the
// same occurrences, in the same order, as the agenda's, for each way a rule is expanded.
void TestNoteRecurrence::pageDaysMatchTheOccurrences_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("exceptions");
    QTest::newRow("daily, an exception") << QStringLiteral("FREQ=DAILY") << QStringLiteral("2025-12-30 08:00:00")
                                         << QStringList{QStringLiteral("2026-03-03 08:00:00")};
    // UNTIL includes its own moment: 19 March 2026 is a Thursday, so the series runs on the 5th,
    // 9th, 12th, 16th and 19th.
    QTest::newRow("weekly until, starting in the range")
        << QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TH;UNTIL=20260319T073000") << QStringLiteral("2026-03-05 07:30:00")
        << QStringList();
    // The count starts in January: 30 January, 27 February and 27 March use up the three, so a
    // page that begins in late February must still count the earlier ones.
    QTest::newRow("monthly by weekday, counted")
        << QStringLiteral("FREQ=MONTHLY;BYDAY=-1FR;COUNT=3") << QStringLiteral("2026-01-30 18:00:00") << QStringList();
    QTest::newRow("start the rule does not give")
        << QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=15") << QStringLiteral("2026-03-02 09:00:00") << QStringList();
    // Lunar days 1 and 15 fall on 19 March and 3 March 2026. The exception removes the first of
    // them, and the other lies in the one-day range as well.
    QTest::newRow("lunar monthly, 初一 and 十五")
        << QStringLiteral("RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=1,15") << QStringLiteral("2024-02-10 07:00:00")
        << QStringList{QStringLiteral("2026-03-19 07:00:00")};
    // The second and last occurrence is on 17 April 2026, after both ranges, so only the plain
    // note may show.
    QTest::newRow("lunar yearly, counted") << QStringLiteral("RSCALE=CHINESE;FREQ=YEARLY;COUNT=2")
                                           << QStringLiteral("2025-03-29 12:00:00") << QStringList();
    QTest::newRow("libical: last weekday of the month")
        << QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1") << QStringLiteral("2026-01-30 17:00:00")
        << QStringList{QStringLiteral("2026-02-27 17:00:00")};
    // Steps of seven hours cross midnight: 1 March has 06:00, 13:00 and 20:00, the 2nd has 03:00,
    // 10:00 and 17:00, and the exception takes out the 10:00.
    QTest::newRow("libical: hourly, several a day")
        << QStringLiteral("FREQ=HOURLY;INTERVAL=7") << QStringLiteral("2026-03-01 06:00:00")
        << QStringList{QStringLiteral("2026-03-02 10:00:00")};
}

void TestNoteRecurrence::pageDaysMatchTheOccurrences()
{
    QFETCH(QString, rule);
    QFETCH(QString, start);
    QFETCH(QStringList, exceptions);
    CNoteItem *series = newNote(QStringLiteral("s"), start);
    // The fetched variable hides the helper of the same name, hence the leading colons.
    CNoteRecurrence recurrence = ::rule(rule);
    for (const QString &exception : std::as_const(exceptions))
        recurrence.exceptions.append(at(exception));
    series->setRecurrence(recurrence);
    QCOMPARE(m_db->insertNote(series), QString());
    QCOMPARE(m_db->insertNote(newNote(QStringLiteral("plain"), QStringLiteral("2026-03-03 08:00:00"))), QString());
    // An occurrence changed on its own stands in for the series' one.
    const QList<QDateTime> starts = COccurrenceQuery(*m_db).occurrencesOf(series, QDate(2026, 3, 1),
                                                                          QDate(2026, 3, 31));
    // Needs a second start in March to replace. For the daily row this is 2 March 08:00: it has to
    // vanish, and "changed" has to appear on the 31st at 23:00.
    if (starts.size() > 1) {
        CNoteItem *override = newNote(QStringLiteral("changed"), QStringLiteral("2026-03-31 23:00:00"));
        override->setRecurrence(::rule(QString()));
        CNoteRecurrence overriding = override->recurrence();
        overriding.recurrenceId = starts.at(1);
        override->setRecurrence(overriding);
        QCOMPARE(m_db->insertNote(override), QString());
    }

    COccurrenceQuery query(*m_db);
    // The first range is a page of six whole weeks, 42 days from Sunday to Saturday; the second is
    // a single day, where first and last are the same.
    for (const auto &[first, last] :
         {std::pair(QDate(2026, 2, 22), QDate(2026, 4, 4)), std::pair(QDate(2026, 3, 3), QDate(2026, 3, 3))}) {
        const QStringList expected = startsOf(query.between(first, last));
        // Two empty lists would compare equal and prove nothing. The plain note on 3 March lies in
        // both ranges.
        QVERIFY(!expected.isEmpty());
        const QList<COccurrenceDay> days = query.daysBetween(first, last);
        QCOMPARE(startsOf(days), expected);
        // Each day's notes, a series once a day.
        QList<QList<CNoteItem *>> byDay(first.daysTo(last) + 1);
        for (const COccurrenceDay &day : days) {
            // The index is the distance from the first day: on the page, 22 February is 0 and 4
            // April is 41, which is why the list has one entry more than the difference.
            QList<CNoteItem *> &notes = byDay[first.daysTo(day.date)];
            if (!notes.contains(day.note))
                notes.append(day.note);
        }
        QCOMPARE(query.notesByDay(first, last), byDay);
    }
}

void TestNoteRecurrence::scopes_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<CSeriesScope>("scope");
    QTest::addColumn<QStringList>("expected");
    // A counted weekly series of four Mondays; the change is made to the third, moved to 11:00
    // and renamed "moved" when saved.
    QTest::newRow("save this occurrence") << false << CSeriesScope::ThisOccurrence
                                          << split("03-02 09:00 w|03-09 09:00 w|03-16 11:00 moved|03-23 09:00 w");
    QTest::newRow("save this and following")
        << false << CSeriesScope::ThisAndFollowing
        << split("03-02 09:00 w|03-09 09:00 w|03-16 11:00 moved|03-23 11:00 moved");
    // The edit moves 16 March from 09:00 to 11:00. For the whole series this counts as a shift of
    // the time of day: all four Mondays keep their dates.
    QTest::newRow("save all") << false << CSeriesScope::All
                              << split("03-02 11:00 moved|03-09 11:00 moved|03-16 11:00 moved|03-23 11:00 moved");
    QTest::newRow("delete this occurrence")
        << true << CSeriesScope::ThisOccurrence << split("03-02 09:00 w|03-09 09:00 w|03-23 09:00 w");
    QTest::newRow("delete this and following")
        << true << CSeriesScope::ThisAndFollowing << split("03-02 09:00 w|03-09 09:00 w");
    QTest::newRow("delete all") << true << CSeriesScope::All << QStringList();
}

void TestNoteRecurrence::scopes()
{
    QFETCH(bool, deleting);
    QFETCH(CSeriesScope, scope);
    QFETCH(QStringList, expected);
    CNoteItem *series = addSeries(QStringLiteral("w"), QStringLiteral("2026-03-02 09:00:00"),
                                  QStringLiteral("FREQ=WEEKLY;COUNT=4"));
    const QDateTime third = at(QStringLiteral("2026-03-16 09:00:00"));
    if (deleting) {
        CSeriesEdit::Plan plan = CSeriesEdit::remove(*series, m_db->overridesOf(QStringLiteral("uid-1")), third, scope);
        apply(plan);
    } else {
        // The edit is a separate item without a local id. It takes over the series' recurrence
        // unchanged, so only the title and the time differ.
        CNoteItem edited;
        edited.setTitle(QStringLiteral("moved"));
        edited.setSetAt(at(QStringLiteral("2026-03-16 11:00:00")));
        edited.setRecurrence(series->recurrence());
        CSeriesEdit::Plan plan = CSeriesEdit::save(*series, m_db->overridesOf(QStringLiteral("uid-1")), third, edited,
                                                   scope);
        apply(plan);
    }
    // The range runs well past the fourth Monday, so a split that started the count of four again
    // would show up as extra dates from 30 March on.
    QCOMPARE(startsOf(COccurrenceQuery(*m_db).between(QDate(2026, 3, 1), QDate(2026, 4, 30))), expected);
    QCOMPARE(startsOf(COccurrenceQuery(*m_db).daysBetween(QDate(2026, 3, 1), QDate(2026, 4, 30))), expected);
    // The same from a store opened afresh: everything was written.
    openStore();
    QCOMPARE(startsOf(COccurrenceQuery(*m_db).between(QDate(2026, 3, 1), QDate(2026, 4, 30))), expected);
}

QTEST_GUILESS_MAIN(TestNoteRecurrence)
void TestNoteRecurrence::rollbackTakesTheRepetitionBack()
{
    // A change saved inside a transaction that is rolled back must leave nothing behind, neither
    // in the table nor in what the store believes the table to hold.
    CNoteItem *kept = addSeries(QStringLiteral("kept"), QStringLiteral("2026-03-02 09:00:00"),
                                QStringLiteral("FREQ=DAILY"));
    const int keptId = kept->localId();
    const CNoteRecurrence monthly = rule(QStringLiteral("FREQ=MONTHLY"));
    {
        // Goes out of scope without a commit, and that is what rolls the save back.
        CStoreTransaction transaction(*m_db);
        QVERIFY(transaction.isActive());
        std::unique_ptr<CNoteItem> changed(new CNoteItem);
        changed->copyFrom(*kept, true);
        changed->setRecurrence(monthly);
        QCOMPARE(m_db->saveNote(changed.get()), QString());
    }
    // The caller puts its object back; the same change made again afterwards must reach the table.
    kept->setRecurrence(rule(QStringLiteral("FREQ=DAILY")));
    // Saves the same monthly rule as before. Were the store still to take the rolled-back rule as
    // written, it could find no change and skip the write; the read after openStore would then
    // give the daily rule.
    std::unique_ptr<CNoteItem> again(new CNoteItem);
    again->copyFrom(*kept, true);
    again->setRecurrence(monthly);
    QCOMPARE(m_db->saveNote(again.get()), QString());
    openStore();
    m_db->loadAllNotes();
    QCOMPARE(m_db->findNoteByLocalId(keptId)->recurrence(), monthly);
}

#include "tst_noterecurrence.moc"
