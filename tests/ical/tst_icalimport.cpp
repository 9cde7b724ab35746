// Calendar files into and out of a real store: the shapes common producers write, the examples
// of RFC 5545, time zones, identity across imports, broken files, and exports read back.
#include "CDatabaseManager.h"
#include "CHtmlPlainText.h"
#include "CIcalExporter.h"
#include "CIcalImporter.h"
#include "CIcalReader.h"
#include "CNoteItem.h"
#include "COccurrenceQuery.h"
#include "CSeriesEdit.h"
#include "ItemCodes.h"
#include "StoreTestSupport.h"

#include <QTest>

#include <libical/ical.h>

#include <memory>

namespace {

// Lines joined with CRLF, as most producers write them.
QByteArray crlf(const QStringList &lines)
{
    // The join puts CRLF only between entries, so the last line needs its own. An entry may itself
    // hold several lines: the zone constants below are raw strings with bare LF inside, so files
    // built with them mix both line ends, and the importer has to take that.
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

QByteArray calendar(const QStringList &body, const QStringList &head = {})
{
    return crlf(QStringList{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                            QStringLiteral("PRODID:-//Mirelo tests//EN")}
                + head + body + QStringList{QStringLiteral("END:VCALENDAR")});
}

// Gives one note as text, for example "2027-03-01 09:30|schedule|Team sync". The date comes first
// in ISO order, so sorting such texts as strings sorts the notes by time. Seconds, length and
// repetition are left out: a weekly series gives one line, at its first start.
QString describe(const CNoteItem *note)
{
    // The date goes in with a call of its own, the kind and title together in a second one. The
    // two-argument arg() replaces both places in a single pass, so a title that contains something
    // like %1 is not expanded again.
    return QStringLiteral("%1|%2|%3")
        .arg(note->setAt().toString(QStringLiteral("yyyy-MM-dd hh:mm")))
        .arg(note->isSchedule() ? QStringLiteral("schedule") : QStringLiteral("note"), note->title());
}

// Central European time: +02:00 from the last Sunday of March at 02:00, +01:00 from the last
// Sunday of October at 03:00. The text has no line break at its end, since it is used as one entry
// of a line list and crlf() adds the break.
const QString kBerlinZone = QStringLiteral(R"(BEGIN:VTIMEZONE
TZID:Europe/Berlin
X-LIC-LOCATION:Europe/Berlin
BEGIN:DAYLIGHT
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
TZNAME:CEST
DTSTART:19700329T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
TZNAME:CET
DTSTART:19701025T030000
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
END:STANDARD
END:VTIMEZONE)");

// The same kind of definition under a Windows name, with rules that start in 1601. It has -04:00
// from the second Sunday of March and -05:00 from the first Sunday of November. In January 09:00
// here is 14:00 UTC and so 15:00 in Berlin, the conversion behind many expected values below.
const QString kEasternZone = QStringLiteral(R"(BEGIN:VTIMEZONE
TZID:Eastern Standard Time
BEGIN:STANDARD
DTSTART:16011104T020000
RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11
TZOFFSETFROM:-0400
TZOFFSETTO:-0500
END:STANDARD
BEGIN:DAYLIGHT
DTSTART:16010311T020000
RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3
TZOFFSETFROM:-0500
TZOFFSETTO:-0400
END:DAYLIGHT
END:VTIMEZONE)");

} // namespace

// The test functions share nothing but the sandbox and the store, and Qt Test calls init() and
// cleanup() around each function and each data row, so rows cannot see each other's notes.
// Expected times are Berlin's local time, so the tests hold only where that is the local zone
// while they run.
class TestIcalImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreTest::Sandbox> m_box;
    // Declared after the sandbox, so that it is destroyed before it, in the same order as
    // cleanup() resets the two.
    std::unique_ptr<CDatabaseManager> m_store;

    // Every visible note of the current account, described and sorted.
    QStringList notes()
    {
        // Reads the notes from the store again, so the result shows what was saved by an import
        // and not what the importer still has in hand. Notes that are not visible, such as those
        // marked deleted, are left out.
        m_store->loadAllNotes();
        QStringList out;
        for (const CNoteItem *note : m_store->loadedNotes()) {
            if (note->isVisible())
                out << describe(note);
        }
        // The order in which the store returns notes does not matter to the tests. Expected lists
        // therefore have to be written in sorted order: by time, then "note" before "schedule",
        // then title.
        out.sort();
        return out;
    }
    // Finds the first visible note with exactly this title, or returns null. It loads the notes
    // afresh on each call. Several tests dereference the result at once, so they rely on the title
    // being there; where a title may be missing, check the pointer first, as contentOf() does.
    CNoteItem *noteTitled(const QString &title)
    {
        m_store->loadAllNotes();
        for (CNoteItem *note : m_store->loadedNotes()) {
            if (note->title() == title && note->isVisible())
                return note;
        }
        return nullptr;
    }
    // A missing note gives a text of its own instead of a null dereference, so a failed comparison
    // shows that the note was not found and the run goes on. Empty content stays distinguishable
    // from a missing note.
    QString contentOf(const QString &title)
    {
        const CNoteItem *note = noteTitled(title);
        return note ? QString::fromUtf8(note->content()) : QStringLiteral("<missing>");
    }
    // Every occurrence within the days: "yyyy-MM-dd hh:mm[-hh:mm]|title", in order.
    static QStringList occurrences(CDatabaseManager &store, const QDate &first, const QDate &last)
    {
        // Unlike notes(), this expands a series into its single dates and takes the store as a
        // parameter, so that a second account can be compared with the first. The order is the one
        // the query returns; nothing is sorted here.
        store.loadAllNotes();
        QStringList out;
        for (const COccurrence &one : COccurrenceQuery(store).between(first, last)) {
            QString text = one.start.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
            // An occurrence without a length shows only its start, so "2027-01-05 15:00|Weekly"
            // and "2027-01-05 15:00-16:00|Weekly" are different results. A lost or invented end
            // therefore fails the comparison.
            if (one.length > 0)
                text += one.end().toString(QStringLiteral("-hh:mm"));
            out << text + QLatin1Char('|') + one.note->title();
        }
        return out;
    }
    // A fresh account in a store file of its own.
    std::unique_ptr<CDatabaseManager> freshAccount(const QString &file)
    {
        // Returns null when the file cannot be opened or the user cannot be saved, saveUser()
        // reporting success by an empty text. The file lies in the sandbox, so the returned store
        // must be gone before cleanup(); as a local variable of a test function it is.
        auto store = std::make_unique<CDatabaseManager>();
        if (!store->openDatabase(m_box->path(file))
            || !store->saveUser(QStringLiteral("zoe"), QStringLiteral("pw"), 0).isEmpty())
            return nullptr;
        return store;
    }

private slots:
    // Gives each test an empty store with one account, "ann", made after the sandbox. saveUser()
    // returns an error text, so comparing it with an empty string is the check that it worked.
    void init()
    {
        m_box = std::make_unique<StoreTest::Sandbox>();
        m_store = std::make_unique<CDatabaseManager>();
        QVERIFY(m_store->openDatabase(QString()));
        QCOMPARE(m_store->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
    }
    void cleanup()
    {
        // The store goes first, while the sandbox it was opened in still exists.
        m_store.reset();
        m_box.reset();
    }

    // Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without
    // the ending runs once for each row. The columns are fetched by name, so the names in
    // addColumn and QFETCH, and their types, have to agree.
    void producerShapes_data();
    void producerShapes();
    void rfcExamples_data();
    void rfcExamples();
    void timeZones_data();
    void timeZones();
    void contentIsSafeHtml();
    void reimportUpdatesInsteadOfAdding();
    void brokenFileImportsNothing_data();
    void brokenFileImportsNothing();
    void brokenComponentIsSkippedAndNamed_data();
    void brokenComponentIsSkippedAndNamed();
    void limitsProtectMemory();
    void exportIsValidAndRoundTrips();
    void keptLinesGoOutAgain();
    void linesKeptBeforeRepetitionGoOutAsTheyCame();
    void recurringComponents_data();
    void recurringComponents();
    void reimportWithOverridesChangesNothing();
    void seriesExportRoundTrips();
    void uidTravelsWithTheNote();
    void allDayLengthGoesOutAsItsEnd_data();
    void allDayLengthGoesOutAsItsEnd();
    void alarmTriggers_data();
    void alarmTriggers();
    void alarmsExportAndRoundTrip();
};

// Rows with the file as bytes, the notes it should give in the sorted form of notes(), and how
// many components are passed over. In the web calendar the weekly series counts as one note and
// its moved occurrence as another, 16:00 UTC in July is 18:00 in Berlin, and the two days of
// Christmas are one note on the first. In the mail client's file 09:00 Eastern in January is 15:00
// in Berlin.
void TestIcalImport::producerShapes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("skipped");

    // A web calendar's feed: its own zone definitions, UTC times, a folded description, a
    // weekly series with one occurrence moved.
    QTest::newRow("web calendar") << calendar(
        QStringList{kBerlinZone,
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("DTSTART;TZID=Europe/Berlin:20270301T093000"),
                    QStringLiteral("DTEND;TZID=Europe/Berlin:20270301T100000"),
                    QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"),
                    QStringLiteral("DTSTAMP:20270101T120000Z"),
                    QStringLiteral("UID:7kukuqrfedlm2f9t2vqeoq5bcl@google.com"),
                    QStringLiteral("CREATED:20261220T101010Z"),
                    QStringLiteral("DESCRIPTION:Standing meeting. Agenda in the shared folder\\, as always. Th"),
                    QStringLiteral(" is line was folded by the producer."),
                    QStringLiteral("LAST-MODIFIED:20261221T101010Z"),
                    QStringLiteral("SEQUENCE:0"),
                    QStringLiteral("STATUS:CONFIRMED"),
                    QStringLiteral("SUMMARY:Team sync"),
                    QStringLiteral("TRANSP:OPAQUE"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("DTSTART;TZID=Europe/Berlin:20270310T110000"),
                    QStringLiteral("DTEND;TZID=Europe/Berlin:20270310T113000"),
                    QStringLiteral("DTSTAMP:20270101T120000Z"),
                    QStringLiteral("UID:7kukuqrfedlm2f9t2vqeoq5bcl@google.com"),
                    QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20270308T093000"),
                    QStringLiteral("SUMMARY:Team sync (moved)"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("DTSTART:20270704T160000Z"),
                    QStringLiteral("DTEND:20270704T170000Z"),
                    QStringLiteral("DTSTAMP:20270101T120000Z"),
                    QStringLiteral("UID:0a1b2c3d@google.com"),
                    QStringLiteral("SUMMARY:Call with Sam"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("DTSTART;VALUE=DATE:20271225"),
                    QStringLiteral("DTEND;VALUE=DATE:20271227"),
                    QStringLiteral("DTSTAMP:20270101T120000Z"),
                    QStringLiteral("UID:holiday_20271225@google.com"),
                    QStringLiteral("SUMMARY:Christmas"),
                    QStringLiteral("TRANSP:TRANSPARENT"),
                    QStringLiteral("END:VEVENT")},
        {QStringLiteral("CALSCALE:GREGORIAN"), QStringLiteral("METHOD:PUBLISH"), QStringLiteral("X-WR-CALNAME:Work"),
         QStringLiteral("X-WR-TIMEZONE:Europe/Berlin")})
                                  << QStringList{QStringLiteral("2027-03-01 09:30|schedule|Team sync"),
                                                 QStringLiteral("2027-03-10 11:00|schedule|Team sync (moved)"),
                                                 QStringLiteral("2027-07-04 18:00|schedule|Call with Sam"),
                                                 QStringLiteral("2027-12-25 00:00|note|Christmas")}
                                  << 0;

    // A mail client's export: Windows zone names with their definitions, quoted TZIDs, an HTML
    // alternative, all-day events flagged its own way.
    QTest::newRow("mail client") << calendar(
        QStringList{kEasternZone,
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("CLASS:PUBLIC"),
                    QStringLiteral("CREATED:20261201T090000Z"),
                    QStringLiteral("DESCRIPTION:Quarterly numbers\\n"),
                    QStringLiteral("DTEND;TZID=\"Eastern Standard Time\":20270115T100000"),
                    QStringLiteral("DTSTAMP:20261201T090000Z"),
                    QStringLiteral("DTSTART;TZID=\"Eastern Standard Time\":20270115T090000"),
                    QStringLiteral("LOCATION:Board room"),
                    QStringLiteral("PRIORITY:5"),
                    QStringLiteral("SEQUENCE:0"),
                    QStringLiteral("SUMMARY;LANGUAGE=en-us:Quarterly review"),
                    QStringLiteral("TRANSP:OPAQUE"),
                    QStringLiteral("UID:040000008200E00074C5B7101A82E00800000000"
                                   "D0E0CB5F4B4ED80100000000000000001000000034A2"),
                    QStringLiteral("X-ALT-DESC;FMTTYPE=text/html:<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//E"),
                    QStringLiteral(" N\">\\n<HTML>\\n<HEAD>\\n<META NAME=\"Generator\" CONTENT=\"MS Exchange Server"),
                    QStringLiteral(" \">\\n<TITLE></TITLE>\\n</HEAD>\\n<BODY>\\n<P><B>Quarterly</B> numbers</P>\\n</B"),
                    QStringLiteral(" ODY>\\n</HTML>"),
                    QStringLiteral("X-MICROSOFT-CDO-BUSYSTATUS:BUSY"),
                    QStringLiteral("X-MICROSOFT-CDO-IMPORTANCE:1"),
                    QStringLiteral("BEGIN:VALARM"),
                    QStringLiteral("TRIGGER:-PT15M"),
                    QStringLiteral("ACTION:DISPLAY"),
                    QStringLiteral("DESCRIPTION:Reminder"),
                    QStringLiteral("END:VALARM"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("DTEND;VALUE=DATE:20270202"),
                    QStringLiteral("DTSTAMP:20261201T090000Z"),
                    QStringLiteral("DTSTART;VALUE=DATE:20270201"),
                    QStringLiteral("SUMMARY:Out of office"),
                    QStringLiteral("UID:040000008200E00074C5B7101A82E0080002"),
                    QStringLiteral("X-MICROSOFT-CDO-ALLDAYEVENT:TRUE"),
                    QStringLiteral("END:VEVENT")},
        {QStringLiteral("METHOD:PUBLISH"), QStringLiteral("X-MS-OLK-FORCEINSPECTOROPEN:TRUE")})
                                 << QStringList{QStringLiteral("2027-01-15 15:00|schedule|Quarterly review"),
                                                QStringLiteral("2027-02-01 00:00|note|Out of office")}
                                 << 0;

    // A desktop calendar: LF line ends, zone ids behind the vendor's path, no definitions,
    // to-dos, journal entries and a free/busy block.
    QByteArray desktop = calendar(
        QStringList{QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("CREATED:20261101T080000Z"),
                    QStringLiteral("LAST-MODIFIED:20261101T080000Z"),
                    QStringLiteral("DTSTAMP:20261101T080000Z"),
                    QStringLiteral("UID:5c0a5a0b-1c8f-4b7a-9c56-2b9f0d1e7f10"),
                    QStringLiteral("SUMMARY:Dentist"),
                    QStringLiteral("DTSTART;TZID=/freeassociation.sourceforge.net/Tzfile/Europe/London:"
                                   "20270420T083000"),
                    QStringLiteral("DTEND;TZID=/freeassociation.sourceforge.net/Tzfile/Europe/London:"
                                   "20270420T090000"),
                    QStringLiteral("X-MOZ-GENERATION:1"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VTODO"),
                    QStringLiteral("UID:todo-1@desktop"),
                    QStringLiteral("DTSTAMP:20261101T080000Z"),
                    QStringLiteral("SUMMARY:File taxes"),
                    QStringLiteral("DUE;VALUE=DATE:20270531"),
                    QStringLiteral("STATUS:NEEDS-ACTION"),
                    QStringLiteral("END:VTODO"),
                    QStringLiteral("BEGIN:VTODO"),
                    QStringLiteral("UID:todo-2@desktop"),
                    QStringLiteral("DTSTAMP:20261101T080000Z"),
                    QStringLiteral("SUMMARY:Someday"),
                    QStringLiteral("END:VTODO"),
                    QStringLiteral("BEGIN:VJOURNAL"),
                    QStringLiteral("UID:journal-1@desktop"),
                    QStringLiteral("DTSTAMP:20261101T080000Z"),
                    QStringLiteral("DTSTART;TZID=/mozilla.org/20070129_1/Europe/Berlin:20270102T200000"),
                    QStringLiteral("SUMMARY:Evening notes"),
                    QStringLiteral("DESCRIPTION:Quiet day."),
                    QStringLiteral("END:VJOURNAL"),
                    QStringLiteral("BEGIN:VFREEBUSY"),
                    QStringLiteral("UID:fb-1@desktop"),
                    QStringLiteral("DTSTAMP:20261101T080000Z"),
                    QStringLiteral("FREEBUSY:20270105T090000Z/PT8H"),
                    QStringLiteral("END:VFREEBUSY")},
        {QStringLiteral("X-WR-CALNAME:Home")});
    // calendar() writes CRLF; this turns the whole file into one with LF alone, including the
    // lines of the events.
    desktop.replace("\r\n", "\n");
    // Saved as UTF-16 by a mail client, with its byte order mark.
    const QString text = QString::fromUtf8(calendar(QStringList{
        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:utf16@test"), QStringLiteral("DTSTART:20270201T110000Z"),
        QStringLiteral("SUMMARY:Caf\u00e9 \u519c\u5386"), QStringLiteral("END:VEVENT")}));
    // The two bytes FF FE are the mark of little-endian UTF-16. They are the only hint at the
    // encoding, as nothing inside the calendar text names it.
    QByteArray utf16("\xFF\xFE");
    // size() counts 16-bit units, hence two bytes for each. utf16() hands them over in the byte
    // order of the machine, so they agree with the mark above on a little-endian one.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16 file") << utf16
                                 << QStringList{QString::fromUtf8(
                                        "2027-02-01 12:00|schedule|Caf\xc3\xa9 \xe5\x86\x9c\xe5\x8e\x86")}
                                 << 0;

    // Five components, three notes. The journal entry has a time, 20:00, but becomes an all-day
    // note of its date. The dentist's 08:30 in London is 07:30 UTC in April and so 09:30 in
    // Berlin. The to-do with a due date lands on that date. The to-do without a date and the
    // free/busy block are the two that are skipped.
    QTest::newRow("desktop calendar") << desktop
                                      << QStringList{QStringLiteral("2027-01-02 00:00|note|Evening notes"),
                                                     QStringLiteral("2027-04-20 09:30|schedule|Dentist"),
                                                     QStringLiteral("2027-05-31 00:00|note|File taxes")}
                                      << 2;
}

// Runs one producer's file through an import into an empty store and compares the notes, the
// counters and the remarks.
void TestIcalImport::producerShapes()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    QCOMPARE(notes(), expected);
    // In an empty store no component can meet a note it already made, so each expected note has to
    // be counted as added, an override included. A note counted as updated here would mean that
    // two components of the file were merged.
    QCOMPARE(importer.added(), int(expected.size()));
    QCOMPARE(importer.skipped(), skipped);
    // Remarks are what an import says about a zone it does not know, as the timeZones rows show.
    // The zone names here, quoted, Windows style or behind a vendor's path, must all be understood
    // without one.
    QVERIFY(importer.remarks().isEmpty());
}

// The events, to-dos, journal entries and free/busy block as the standard prints them, with the
// same columns as producerShapes_data(). The rows cover what each kind of component becomes when
// its dates are whole days, UTC times or absent.
void TestIcalImport::rfcExamples_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("skipped");

    // The expected list is in order of time, not in that of the file. 16:30 UTC is 18:30 in Berlin
    // for both timed events, as summer time had begun on 30 March 1997. The anniversary repeats
    // yearly but is one note at its first date, and the festival of eleven days stands on its
    // first day.
    QTest::newRow("3.6.1 events") << calendar(
        QStringList{QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("UID:19970901T130000Z-123401@example.com"),
                    QStringLiteral("DTSTAMP:19970901T130000Z"),
                    QStringLiteral("DTSTART:19970903T163000Z"),
                    QStringLiteral("DTEND:19970903T190000Z"),
                    QStringLiteral("SUMMARY:Annual Employee Review"),
                    QStringLiteral("CLASS:PRIVATE"),
                    QStringLiteral("CATEGORIES:BUSINESS,HUMAN RESOURCES"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("UID:19970901T130000Z-123402@example.com"),
                    QStringLiteral("DTSTAMP:19970901T130000Z"),
                    QStringLiteral("DTSTART:19970401T163000Z"),
                    QStringLiteral("DTEND:19970402T010000Z"),
                    QStringLiteral("SUMMARY:Laurel is in sensitivity awareness class."),
                    QStringLiteral("CLASS:PUBLIC"),
                    QStringLiteral("CATEGORIES:BUSINESS,HUMAN RESOURCES"),
                    QStringLiteral("TRANSP:TRANSPARENT"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("UID:19970901T130000Z-123403@example.com"),
                    QStringLiteral("DTSTAMP:19970901T130000Z"),
                    QStringLiteral("DTSTART;VALUE=DATE:19971102"),
                    QStringLiteral("SUMMARY:Our Blissful Anniversary"),
                    QStringLiteral("TRANSP:TRANSPARENT"),
                    QStringLiteral("CLASS:CONFIDENTIAL"),
                    QStringLiteral("CATEGORIES:ANNIVERSARY,PERSONAL,SPECIAL OCCASION"),
                    QStringLiteral("RRULE:FREQ=YEARLY"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("UID:20070423T123432Z-541111@example.com"),
                    QStringLiteral("DTSTAMP:20070423T123432Z"),
                    QStringLiteral("DTSTART;VALUE=DATE:20070628"),
                    QStringLiteral("DTEND;VALUE=DATE:20070709"),
                    QStringLiteral("SUMMARY:Festival International de Jazz de Montreal"),
                    QStringLiteral("TRANSP:TRANSPARENT"),
                    QStringLiteral("END:VEVENT")})
                                  << QStringList{QStringLiteral("1997-04-01 18:30|schedule|Laurel is in sensitivity "
                                                                "awareness class."),
                                                 QStringLiteral("1997-09-03 18:30|schedule|Annual Employee Review"),
                                                 QStringLiteral("1997-11-02 00:00|note|Our Blissful Anniversary"),
                                                 QStringLiteral("2007-06-28 00:00|note|Festival International de "
                                                                "Jazz de Montreal")}
                                  << 0;

    // A to-do stands at its DUE, not at its DTSTART: the second one starts on 14 May and is due on
    // 9 July at 13:00 UTC, which is 15:00 in Berlin. Its COMPLETED line does not keep it out. Only
    // the free/busy block is skipped.
    QTest::newRow("3.6.2 to-dos, 3.6.3 journal, 3.6.4 free/busy")
        << calendar(QStringList{QStringLiteral("BEGIN:VTODO"),
                                QStringLiteral("UID:20070313T123432Z-456553@example.com"),
                                QStringLiteral("DTSTAMP:20070313T123432Z"),
                                QStringLiteral("DUE;VALUE=DATE:20070501"),
                                QStringLiteral("SUMMARY:Submit Quebec Income Tax Return for 2006"),
                                QStringLiteral("CLASS:CONFIDENTIAL"),
                                QStringLiteral("CATEGORIES:FAMILY,FINANCE"),
                                QStringLiteral("STATUS:NEEDS-ACTION"),
                                QStringLiteral("END:VTODO"),
                                QStringLiteral("BEGIN:VTODO"),
                                QStringLiteral("UID:20070514T103211Z-123404@example.com"),
                                QStringLiteral("DTSTAMP:20070514T103211Z"),
                                QStringLiteral("DTSTART:20070514T110000Z"),
                                QStringLiteral("DUE:20070709T130000Z"),
                                QStringLiteral("COMPLETED:20070707T100000Z"),
                                QStringLiteral("SUMMARY:Submit Revised Internet-Draft"),
                                QStringLiteral("PRIORITY:1"),
                                QStringLiteral("STATUS:NEEDS-ACTION"),
                                QStringLiteral("END:VTODO"),
                                QStringLiteral("BEGIN:VJOURNAL"),
                                QStringLiteral("UID:19970901T130000Z-123405@example.com"),
                                QStringLiteral("DTSTAMP:19970901T130000Z"),
                                QStringLiteral("DTSTART;VALUE=DATE:19970317"),
                                QStringLiteral("SUMMARY:Staff meeting minutes"),
                                QStringLiteral("DESCRIPTION:1. Staff meeting: Participants include Joe\\,"),
                                QStringLiteral("  Lisa\\, and Bob. Aurora project plans were reviewed."),
                                QStringLiteral("  There is currently no budget reserves for this project."),
                                QStringLiteral("  Lisa will escalate to management. Next meeting on Tuesday.\\n"),
                                QStringLiteral(" 2. Telephone Conference: ABC Corp. sales representative"),
                                QStringLiteral("  called to discuss new printers. Promised to get us a demo by"),
                                QStringLiteral("  Friday.\\n3. Henry Miller (Handsoff Insurance): Car was"),
                                QStringLiteral("  totaled by tree. Is looking into a loaner car. 555-2323"),
                                QStringLiteral("  (tel)."),
                                QStringLiteral("END:VJOURNAL"),
                                QStringLiteral("BEGIN:VFREEBUSY"),
                                QStringLiteral("UID:19970901T082949Z-FA43EF@example.com"),
                                QStringLiteral("ORGANIZER:mailto:jane_doe@example.com"),
                                QStringLiteral("ATTENDEE:mailto:john_public@example.com"),
                                QStringLiteral("DTSTART:19971015T050000Z"),
                                QStringLiteral("DTEND:19971016T050000Z"),
                                QStringLiteral("DTSTAMP:19970901T083000Z"),
                                QStringLiteral("END:VFREEBUSY")})
        << QStringList{QStringLiteral("1997-03-17 00:00|note|Staff "
                                      "meeting minutes"),
                       QStringLiteral("2007-05-01 00:00|note|Submit "
                                      "Quebec Income Tax Return for "
                                      "2006"),
                       QStringLiteral("2007-07-09 15:00|schedule|"
                                      "Submit Revised Internet-"
                                      "Draft")}
        << 1;

    // Section 4: a zone defined only from late 1998 on, and an event before its first observance.
    QTest::newRow("4 examples") << calendar(
        QStringList{QStringLiteral("BEGIN:VTIMEZONE"),
                    QStringLiteral("TZID:America/New_York"),
                    QStringLiteral("BEGIN:STANDARD"),
                    QStringLiteral("DTSTART:19981025T020000"),
                    QStringLiteral("TZOFFSETFROM:-0400"),
                    QStringLiteral("TZOFFSETTO:-0500"),
                    QStringLiteral("TZNAME:EST"),
                    QStringLiteral("END:STANDARD"),
                    QStringLiteral("BEGIN:DAYLIGHT"),
                    QStringLiteral("DTSTART:19990404T020000"),
                    QStringLiteral("TZOFFSETFROM:-0500"),
                    QStringLiteral("TZOFFSETTO:-0400"),
                    QStringLiteral("TZNAME:EDT"),
                    QStringLiteral("END:DAYLIGHT"),
                    QStringLiteral("END:VTIMEZONE"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("DTSTAMP:19980309T231000Z"),
                    QStringLiteral("UID:guid-1.example.com"),
                    QStringLiteral("ORGANIZER;ROLE=CHAIR:mailto:mrbig@example.com"),
                    QStringLiteral("ATTENDEE;RSVP=TRUE;ROLE=REQ-PARTICIPANT;CUTYPE=GROUP:"),
                    QStringLiteral(" mailto:employee-A@example.com"),
                    QStringLiteral("DESCRIPTION:Project XYZ Review Meeting"),
                    QStringLiteral("CATEGORIES:MEETING"),
                    QStringLiteral("CLASS:PUBLIC"),
                    QStringLiteral("CREATED:19980309T130000Z"),
                    QStringLiteral("SUMMARY:XYZ Project Review"),
                    QStringLiteral("DTSTART;TZID=America/New_York:19990312T083000"),
                    QStringLiteral("DTEND;TZID=America/New_York:19990312T093000"),
                    QStringLiteral("LOCATION:1CP Conference Room 4350"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("DTSTAMP:19970324T120000Z"),
                    QStringLiteral("SEQUENCE:0"),
                    QStringLiteral("UID:uid3@example.com"),
                    QStringLiteral("ORGANIZER:mailto:jdoe@example.com"),
                    QStringLiteral("ATTENDEE;RSVP=TRUE:mailto:jsmith@example.com"),
                    QStringLiteral("DTSTART:19970324T123000Z"),
                    QStringLiteral("DTEND:19970324T210000Z"),
                    QStringLiteral("CATEGORIES:MEETING,PROJECT"),
                    QStringLiteral("CLASS:PUBLIC"),
                    QStringLiteral("SUMMARY:Calendaring Interoperability Planning Meeting"),
                    QStringLiteral("DESCRIPTION:Discuss how we can test c&s interoperability\\n"),
                    QStringLiteral(" using iCalendar and other IETF standards."),
                    QStringLiteral("LOCATION:LDB Lobby"),
                    QStringLiteral("ATTACH;FMTTYPE=application/postscript:ftp://example.com/pub/"),
                    QStringLiteral(" conf/bkgrnd.ps"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VTODO"),
                    QStringLiteral("DTSTAMP:19980130T134500Z"),
                    QStringLiteral("SEQUENCE:2"),
                    QStringLiteral("UID:uid4@example.com"),
                    QStringLiteral("ORGANIZER:mailto:unclesam@example.com"),
                    QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:jqpublic@example.com"),
                    QStringLiteral("DUE:19980415T000000"),
                    QStringLiteral("STATUS:NEEDS-ACTION"),
                    QStringLiteral("SUMMARY:Submit Income Taxes"),
                    QStringLiteral("BEGIN:VALARM"),
                    QStringLiteral("ACTION:AUDIO"),
                    QStringLiteral("TRIGGER:19980403T120000Z"),
                    QStringLiteral("ATTACH;FMTTYPE=audio/basic:http://example.com/pub/audio-"),
                    QStringLiteral(" files/ssbanner.aud"),
                    QStringLiteral("REPEAT:4"),
                    QStringLiteral("DURATION:PT1H"),
                    QStringLiteral("END:VALARM"),
                    QStringLiteral("END:VTODO"),
                    QStringLiteral("BEGIN:VJOURNAL"),
                    QStringLiteral("DTSTAMP:19970324T120000Z"),
                    QStringLiteral("UID:uid5@example.com"),
                    QStringLiteral("ORGANIZER:mailto:jsmith@example.com"),
                    QStringLiteral("STATUS:DRAFT"),
                    QStringLiteral("CLASS:PUBLIC"),
                    QStringLiteral("CATEGORIES:Project Report,XYZ,Weekly Meeting"),
                    QStringLiteral("DESCRIPTION:Project xyz Review Meeting Minutes\\n"),
                    QStringLiteral(" Agenda\\n1. Review of project version 1.0 requirements.\\n2."),
                    QStringLiteral("  Definition"),
                    QStringLiteral(" of project processes.\\n3. Review of project schedule.\\n"),
                    QStringLiteral(" Participants: John Smith\\, Jane Doe\\, Jim Dandy\\n-It was"),
                    QStringLiteral("  decided that the requirements need to be signed off by"),
                    QStringLiteral("  product marketing.\\n-Project processes were accepted.\\n"),
                    QStringLiteral(" -Project schedule needs to account for scheduled holidays"),
                    QStringLiteral("  and employee vacation time. Check with HR for specific"),
                    QStringLiteral("  dates.\\n-New schedule will be distributed by Friday.\\n-"),
                    QStringLiteral(" Next weeks meeting is cancelled. No meeting until 3/23."),
                    QStringLiteral("END:VJOURNAL")})
                                << QStringList{QStringLiteral("1997-03-24 00:00|note|Project xyz Review Meeting "
                                                              "Minutes Agend"),
                                               QStringLiteral("1997-03-24 13:30|schedule|Calendaring "
                                                              "Interoperability Planning Meeting"),
                                               QStringLiteral("1998-04-15 00:00|schedule|Submit Income Taxes"),
                                               QStringLiteral("1999-03-12 14:30|schedule|XYZ Project Review")}
                                << 0;
}

// The last row also shows what fills a gap: its journal entry has neither DTSTART nor SUMMARY, so
// the day of its DTSTAMP and the first 40 characters of its description stand in, with the line
// break as a space ("... Minutes Agend"). Its to-do is due at 00:00 as a date with a time, so it
// is a schedule at midnight and not an all-day note. 08:30 in New York on 12 March 1999 is 14:30
// in Berlin.
void TestIcalImport::rfcExamples()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    QCOMPARE(notes(), expected);
    QCOMPARE(importer.skipped(), skipped);
}

// Each row is one event start and the local time it must give. head holds calendar properties,
// zones holds a VTIMEZONE placed before the event, and start is the complete DTSTART line with its
// parameters. remark says whether the import has to report that it did not know the zone.
void TestIcalImport::timeZones_data()
{
    QTest::addColumn<QStringList>("head");
    QTest::addColumn<QStringList>("zones");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("expected"); // Berlin's local time
    QTest::addColumn<bool>("remark");

    const QStringList none;
    // Berlin is one hour ahead of UTC in January and two in July, so the same 08:00Z gives 09:00
    // here and 10:00 in the next row. A fixed offset would pass only one of them.
    QTest::newRow("UTC") << none << none << QStringLiteral("DTSTART:20270115T080000Z")
                         << QStringLiteral("2027-01-15 09:00") << false;
    QTest::newRow("UTC in summer") << none << none << QStringLiteral("DTSTART:20270701T080000Z")
                                   << QStringLiteral("2027-07-01 10:00") << false;
    // 08:00 in New York in January is 13:00 UTC and 14:00 in Berlin. The file defines no zone, so
    // the name alone has to be enough.
    QTest::newRow("IANA name without VTIMEZONE")
        << none << none << QStringLiteral("DTSTART;TZID=America/New_York:20270115T080000")
        << QStringLiteral("2027-01-15 14:00") << false;
    // A Windows name is not an IANA name and has to be translated first: 08:00 Pacific in January
    // is 16:00 UTC, 17:00 in Berlin.
    QTest::newRow("Windows name without VTIMEZONE")
        << none << none << QStringLiteral("DTSTART;TZID=Pacific Standard Time:20270115T080000")
        << QStringLiteral("2027-01-15 17:00") << false;
    // 08:00 at +09:00 is 23:00 UTC on the day before, which is exactly midnight in Berlin on the
    // 15th. The result must stay a schedule at 00:00; midnight alone does not make an all-day
    // note.
    QTest::newRow("Windows name with its VTIMEZONE")
        << none << QStringList{QStringLiteral("BEGIN:VTIMEZONE"),    QStringLiteral("TZID:Tokyo Standard Time"),
                               QStringLiteral("BEGIN:STANDARD"),     QStringLiteral("DTSTART:16010101T000000"),
                               QStringLiteral("TZOFFSETFROM:+0900"), QStringLiteral("TZOFFSETTO:+0900"),
                               QStringLiteral("END:STANDARD"),       QStringLiteral("END:VTIMEZONE")}
        << QStringLiteral("DTSTART;TZID=\"Tokyo Standard Time\":20270115T080000") << QStringLiteral("2027-01-15 00:00")
        << false;
    // The file defines Europe/Berlin with a fixed +03:00, so 08:00 is 05:00 UTC and 06:00 in real
    // Berlin time. If the known zone of that name were used instead, the result would be 08:00.
    QTest::newRow("VTIMEZONE wins over the name it defines")
        << none << QStringList{QStringLiteral("BEGIN:VTIMEZONE"),    QStringLiteral("TZID:Europe/Berlin"),
                               QStringLiteral("BEGIN:STANDARD"),     QStringLiteral("DTSTART:19700101T000000"),
                               QStringLiteral("TZOFFSETFROM:+0300"), QStringLiteral("TZOFFSETTO:+0300"),
                               QStringLiteral("END:STANDARD"),       QStringLiteral("END:VTIMEZONE")}
        << QStringLiteral("DTSTART;TZID=Europe/Berlin:20270115T080000") << QStringLiteral("2027-01-15 06:00") << false;
    // The zones column is empty because timeZones() itself appends the definition behind the
    // event. It recognises this row by the beginning of its tag, so the two texts must be changed
    // together.
    QTest::newRow("zone defined after the event")
        << none << none << QStringLiteral("DTSTART;TZID=Eastern Standard Time:20270313T120000")
        << QStringLiteral("2027-03-13 18:00") << false;
    // In 2027 the change in the zone falls on Sunday 14 March. On the 13th noon is still at
    // -05:00: 17:00 UTC, 18:00 in Berlin.
    QTest::newRow("DST change: before") << none << QStringList{kEasternZone}
                                        << QStringLiteral("DTSTART;TZID=Eastern Standard Time:20270313T120000")
                                        << QStringLiteral("2027-03-13 18:00") << false;
    // One day after the change noon is at -04:00: 16:00 UTC and 17:00 in Berlin, which itself
    // changes only on 28 March. Together with the row before, this shows that the rules of the
    // definition are followed and not just one of its offsets.
    QTest::newRow("DST change: after") << none << QStringList{kEasternZone}
                                       << QStringLiteral("DTSTART;TZID=Eastern Standard Time:20270315T120000")
                                       << QStringLiteral("2027-03-15 17:00") << false;
    // On 28 March 2027 Berlin's clocks jump from 02:00 to 03:00, so 03:00 is the first local time
    // after the gap. It must not move by an hour on its way through UTC.
    QTest::newRow("DST change: local side")
        << none << QStringList{kBerlinZone} << QStringLiteral("DTSTART;TZID=Europe/Berlin:20270328T030000")
        << QStringLiteral("2027-03-28 03:00") << false;
    // The part in front of the zone name is a producer's own path. Asia/Tokyo is found behind it,
    // and 08:00 there is midnight in Berlin.
    QTest::newRow("vendor path prefix") << none << none
                                        << QStringLiteral("DTSTART;TZID=/mozilla.org/20070129_1/Asia/Tokyo:"
                                                          "20270115T080000")
                                        << QStringLiteral("2027-01-15 00:00") << false;
    // The name is only a display text, but it states its offset: at +03:00, 08:00 is 05:00 UTC and
    // 06:00 in Berlin. The quotes are needed because the text contains a colon and a comma, which
    // would otherwise end the parameter's value.
    QTest::newRow("display name with an offset")
        << none << none << QStringLiteral("DTSTART;TZID=\"(UTC+03:00) Moscow, St. Petersburg\":20270115T080000")
        << QStringLiteral("2027-01-15 06:00") << false;
    // With no definition and no known name the clock time is taken as local, 08:00, and the import
    // leaves a remark. The event is kept rather than skipped, so the remark is all that tells of
    // the doubt.
    QTest::newRow("unknown zone, no VTIMEZONE")
        << none << none << QStringLiteral("DTSTART;TZID=Nowhere Standard Time:20270115T080000")
        << QStringLiteral("2027-01-15 08:00") << true;
    // The same result as for an unknown zone, but without a remark: a time that names no zone is
    // local by definition.
    QTest::newRow("floating") << none << none << QStringLiteral("DTSTART:20270115T080000")
                              << QStringLiteral("2027-01-15 08:00") << false;
    // A calendar-wide zone gives floating times a meaning: 13:30 at +05:30 is 08:00 UTC and 09:00
    // in Berlin.
    QTest::newRow("floating with X-WR-TIMEZONE")
        << QStringList{QStringLiteral("X-WR-TIMEZONE:Asia/Kolkata")} << none
        << QStringLiteral("DTSTART:20270115T133000") << QStringLiteral("2027-01-15 09:00") << false;
    // A time with a Z is already fixed, so the calendar's zone must not be applied to it. 08:00Z
    // stays 09:00 in Berlin.
    QTest::newRow("X-WR-TIMEZONE leaves UTC alone")
        << QStringList{QStringLiteral("X-WR-TIMEZONE:Asia/Kolkata")} << none
        << QStringLiteral("DTSTART:20270115T080000Z") << QStringLiteral("2027-01-15 09:00") << false;
}

// Builds a calendar around the row's DTSTART line, imports it and compares the single note and the
// presence of a remark.
void TestIcalImport::timeZones()
{
    QFETCH(QStringList, head);
    QFETCH(QStringList, zones);
    QFETCH(QString, start);
    QFETCH(QString, expected);
    QFETCH(bool, remark);
    QStringList body{QStringLiteral("BEGIN:VEVENT"),
                     QStringLiteral("UID:tz@test"),
                     QStringLiteral("DTSTAMP:20270101T000000Z"),
                     start,
                     QStringLiteral("SUMMARY:At"),
                     QStringLiteral("END:VEVENT")};
    // The zone that comes after its event, as some producers write it.
    if (QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("zone defined after")))
        body << kEasternZone;
    // The zones come before the event here, except in the row handled above. The title and the
    // kind are the same in all rows, so only the time can make the comparison fail.
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(calendar(zones + body, head)), qPrintable(importer.error()));
    QCOMPARE(notes(), QStringList{expected + QStringLiteral("|schedule|At")});
    QCOMPARE(!importer.remarks().isEmpty(), remark);
}

// Checks how a description becomes a note's HTML, once from an HTML alternative and once from
// plain text. The content is compared whole, so anything left over or lost shows.
void TestIcalImport::contentIsSafeHtml()
{
    // The folds of the HTML lie in the middle of words and of a tag name's attribute
    // ("tracker.exam" and "ple", "hr" and "ef"). The lines have to be joined before the HTML is
    // looked at, or the pieces would not be recognised.
    const QByteArray file = calendar(QStringList{
        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:html@test"), QStringLiteral("DTSTART;VALUE=DATE:20270101"),
        QStringLiteral("SUMMARY:Html"),
        QStringLiteral("X-ALT-DESC;FMTTYPE=text/html:<p onmouseover=\"steal()\">Hi <img src=\"https://tracker.exam"),
        QStringLiteral(" ple/p.gif\"><img src=\"data:image/png;base64,iVBORw0KGgo=\"><script>alert(1)</script><a hr"),
        QStringLiteral(" ef=\"javascript:alert(2)\">x</a><a href=\"https://example.org/\">y</a></p>"),
        QStringLiteral("END:VEVENT"), QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:text@test"),
        QStringLiteral("DTSTART;VALUE=DATE:20270102"), QStringLiteral("SUMMARY:Text"),
        QStringLiteral("DESCRIPTION:a <b> & c\\nnext\\n\\nsecond"), QStringLiteral("LOCATION:Hall\\, east"),
        QStringLiteral("END:VEVENT")});
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    // What is left of the HTML: the event handler is gone from the paragraph, the image from the
    // web is removed while the one held in a data: address stays, the script goes together with
    // its text, and the javascript: link keeps its text but loses its target. The ordinary https
    // link is unchanged.
    QCOMPARE(contentOf(QStringLiteral("Html")),
             QStringLiteral("<p>Hi <img src=\"data:image/png;base64,iVBORw0KGgo=\"><a>x</a><a "
                            "href=\"https://example.org/\">y</a></p>"));
    // In plain text the characters special to HTML are escaped, a single line break becomes a br
    // and an empty line begins a new paragraph. The location follows as a paragraph of its own,
    // with its escaped comma restored.
    QCOMPARE(contentOf(QStringLiteral("Text")),
             QStringLiteral("<p>a &lt;b&gt; &amp; c<br />next</p><p>second</p><p>Location: Hall, east</p>"));
}

// Follows the same file through repeated imports and checks the state of each note as well as the
// counters, because the state decides what a later synchronisation sends.
void TestIcalImport::reimportUpdatesInsteadOfAdding()
{
    // Four events: a single one whose title is the parameter, a series, an override of its second
    // day, and one without a UID. Only the first differs between calls, so any change seen in the
    // other three would be a false one.
    const auto file = [](const QString &title) {
        return calendar(QStringList{QStringLiteral("BEGIN:VEVENT"),
                                    QStringLiteral("UID:same@test"),
                                    QStringLiteral("DTSTART:20270105T090000Z"),
                                    QStringLiteral("SUMMARY:") + title,
                                    QStringLiteral("END:VEVENT"),
                                    QStringLiteral("BEGIN:VEVENT"),
                                    QStringLiteral("UID:series@test"),
                                    QStringLiteral("DTSTART:20270106T090000Z"),
                                    QStringLiteral("RRULE:FREQ=DAILY;COUNT=3"),
                                    QStringLiteral("SUMMARY:Series"),
                                    QStringLiteral("END:VEVENT"),
                                    QStringLiteral("BEGIN:VEVENT"),
                                    QStringLiteral("UID:series@test"),
                                    QStringLiteral("RECURRENCE-ID:20270107T090000Z"),
                                    QStringLiteral("DTSTART:20270107T100000Z"),
                                    QStringLiteral("SUMMARY:Series moved"),
                                    QStringLiteral("END:VEVENT"),
                                    QStringLiteral("BEGIN:VEVENT"),
                                    QStringLiteral("DTSTART;VALUE=DATE:20270108"),
                                    QStringLiteral("SUMMARY:No uid"),
                                    QStringLiteral("END:VEVENT")});
    };
    // One importer serves all of the imports below. Its counters speak of the last import only:
    // added() is 4 now and 0 after the second run.
    CIcalImporter importer(*m_store);
    QVERIFY(importer.importBytes(file(QStringLiteral("First"))));
    QCOMPARE(importer.added(), 4);
    const QStringList first = notes();

    // As after a synchronisation: an unchanged note must not become a change to send.
    for (CNoteItem *note : m_store->loadedNotes()) {
        note->setState(StateSynced);
        QCOMPARE(m_store->saveNoteState(note), QString());
    }
    // The same file again finds all four notes, also the one without a UID. updated() counts the
    // notes that were found, whether or not anything in them changed, so it is 4 although the
    // state stays synced.
    QVERIFY(importer.importBytes(file(QStringLiteral("First"))));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(importer.updated(), 4);
    QCOMPARE(notes(), first);
    QCOMPARE(noteTitled(QStringLiteral("First"))->state(), int(StateSynced));

    // Only the title differs, so the note is found by its UID, renamed in place and marked as
    // modified. The series next to it was not touched by the change and must stay synced.
    QVERIFY(importer.importBytes(file(QStringLiteral("Renamed"))));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(notes().size(), 4);
    QVERIFY(!noteTitled(QStringLiteral("First")));
    QCOMPARE(noteTitled(QStringLiteral("Renamed"))->state(), int(StateModified));
    QCOMPARE(noteTitled(QStringLiteral("Series"))->state(), int(StateSynced));

    // A note deleted here comes back as a new one.
    CNoteItem *renamed = noteTitled(QStringLiteral("Renamed"));
    // Marks the note deleted, but its row stays in the store, so the next import meets a UID it
    // has seen. It must not bring the deleted note back to life: it adds one in state new, while
    // the other three are found as before.
    renamed->setState(StateDeleted);
    QCOMPARE(m_store->saveNoteState(renamed), QString());
    QVERIFY(importer.importBytes(file(QStringLiteral("Renamed"))));
    QCOMPARE(importer.added(), 1);
    QCOMPARE(importer.updated(), 3);
    QCOMPARE(noteTitled(QStringLiteral("Renamed"))->state(), int(StateNew));
}

// Files that cannot be read as a calendar at all, with the beginning of the error each must give.
// The line numbers are those a text editor would show, counted from 1.
void TestIcalImport::brokenFileImportsNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    const QByteArray good = calendar(QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:a@test"),
                                                 QStringLiteral("DTSTART:20270105T090000Z"),
                                                 QStringLiteral("SUMMARY:A"), QStringLiteral("END:VEVENT")});
    QTest::newRow("a web page") << QByteArray("<!DOCTYPE html>\n<html><body>Sign in</body></html>\n")
                                << QStringLiteral("line 1: this is not an iCalendar file");
    QTest::newRow("a vCard") << QByteArray("\n\nBEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n")
                             << QStringLiteral("line 3: this is not an iCalendar file");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("The file is empty");
    QTest::newRow("cut inside an event") << good.left(good.indexOf("SUMMARY"))
                                         << QStringLiteral("line 6: the file ends inside VEVENT begun on line 4");
    // Here the event itself is complete and only the closing line of the calendar is gone. The
    // file is still refused, since nothing shows how much more was lost.
    QTest::newRow("cut before the calendar's end")
        << good.left(good.indexOf("END:VCALENDAR"))
        << QStringLiteral("line 8: the file ends before END:VCALENDAR of the calendar begun on line 1");
    // The length of 16 has to be given: the data contains zero bytes, and without it the byte
    // array would end at the first of them, after eight bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                            << QStringLiteral("line 1: this is not an iCalendar file");
}

// Checks that a refused file changes nothing, both from memory and from disk. The note imported
// first gives the store something that could be lost, and leaves the importer with counters and a
// result from an earlier run.
void TestIcalImport::brokenFileImportsNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    CIcalImporter importer(*m_store);
    QVERIFY(importer.importBytes(calendar(QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:old@test"),
                                                      QStringLiteral("DTSTART:20270101T090000Z"),
                                                      QStringLiteral("SUMMARY:Old"), QStringLiteral("END:VEVENT")})));
    const QStringList before = notes();

    // The error is compared only by its beginning, as a message may go on with advice or details.
    // added() was 1 after the first import and must be 0 again.
    QVERIFY(!importer.importBytes(file));
    QVERIFY2(importer.error().startsWith(error), qPrintable(importer.error()));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(notes(), before);

    // The same bytes through the file path. The file is closed before the import, so that its
    // content has been written out by then.
    const QString path = m_box->path(QStringLiteral("broken.ics"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    QVERIFY(!importer.importFile(path));
    QVERIFY2(importer.error().startsWith(error), qPrintable(importer.error()));
    // A file that does not exist is an error with its name in it, not an empty import. The notes
    // are compared once more after all three failures.
    QVERIFY(!importer.importFile(m_box->path(QStringLiteral("missing.ics"))));
    QVERIFY(importer.error().contains(QLatin1String("missing.ics")));
    QCOMPARE(notes(), before);
}

void TestIcalImport::brokenComponentIsSkippedAndNamed_data()
{
    QTest::addColumn<QStringList>("broken");
    QTest::addColumn<QString>("skip");

    QTest::newRow("no END:VEVENT") << QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:x@test"),
                                                  QStringLiteral("DTSTART:20270105T090000Z"),
                                                  QStringLiteral("SUMMARY:Lost end")}
                                   << QStringLiteral("line 9: VEVENT: VEVENT has no END:VEVENT before line 13.");
    QTest::newRow("unclosed alarm") << QStringList{QStringLiteral("BEGIN:VEVENT"),
                                                   QStringLiteral("UID:x@test"),
                                                   QStringLiteral("DTSTART:20270105T090000Z"),
                                                   QStringLiteral("BEGIN:VALARM"),
                                                   QStringLiteral("TRIGGER:-PT5M"),
                                                   QStringLiteral("END:VEVENT")}
                                    << QStringLiteral("line 9: VEVENT: VALARM begun on line 12 has no END:VALARM.");
    // An end without a beginning is counted as a skipped component of its own, and reading goes on
    // behind it.
    QTest::newRow("stray END") << QStringList{QStringLiteral("END:VEVENT")}
                               << QStringLiteral("line 9: VEVENT: END:VEVENT has no BEGIN:VEVENT.");
    // The start is written with hyphens, a space and a colon, which is not the form of the format.
    // Without a readable start there is no day to put the note on, so the event is skipped rather
    // than guessed at.
    QTest::newRow("start unreadable") << QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:x@test"),
                                                     QStringLiteral("DTSTART:2027-01-05 09:00"),
                                                     QStringLiteral("SUMMARY:Bad start"), QStringLiteral("END:VEVENT")}
                                      << QStringLiteral("line 9: VEVENT: its start cannot be read");
    // A well-formed event can be skipped too: its status says that it does not take place.
    QTest::newRow("cancelled") << QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:x@test"),
                                              QStringLiteral("DTSTART:20270105T090000Z"),
                                              QStringLiteral("STATUS:CANCELLED"), QStringLiteral("END:VEVENT")}
                               << QStringLiteral("line 9: VEVENT: it is cancelled.");
    QTest::newRow("called off")
        << QStringList{QStringLiteral("END:VCALENDAR"),  QStringLiteral("BEGIN:VCALENDAR"),
                       QStringLiteral("METHOD:CANCEL"),  QStringLiteral("BEGIN:VEVENT"),
                       QStringLiteral("UID:x@test"),     QStringLiteral("DTSTART:20270105T090000Z"),
                       QStringLiteral("END:VEVENT"),     QStringLiteral("END:VCALENDAR"),
                       QStringLiteral("BEGIN:VCALENDAR")}
        << QStringLiteral("line 12: VEVENT: the file calls it off (METHOD:CANCEL).");
    // A line without a colon, a control character and a zero in the title do not cost the event:
    // it is imported and not counted as skipped.
    QTest::newRow("stray bytes survive") << QStringList{
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:x@test"),
        QStringLiteral("DTSTART:20270105T090000Z"),
        QStringLiteral("garbage without a colon \x01"),
        QStringLiteral("SUMMARY:Stray") + QChar(0) + QStringLiteral(" bytes \xff"),
        QStringLiteral("END:VEVENT")} << QString();
}

// Places the broken lines between two good events of the same file. Both must arrive whatever
// stands between them; the one behind shows that reading finds its way again.
void TestIcalImport::brokenComponentIsSkippedAndNamed()
{
    QFETCH(QStringList, broken);
    QFETCH(QString, skip);
    const QStringList before{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:before@test"),
                             QStringLiteral("DTSTART:20270101T090000Z"), QStringLiteral("SUMMARY:Before"),
                             QStringLiteral("END:VEVENT")};
    const QStringList after{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:after@test"),
                            QStringLiteral("DTSTART:20270102T090000Z"), QStringLiteral("SUMMARY:After"),
                            QStringLiteral("END:VEVENT")};
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(calendar(before + broken + after)), qPrintable(importer.error()));
    QVERIFY(noteTitled(QStringLiteral("Before")));
    QVERIFY(noteTitled(QStringLiteral("After")));
    // Without an expected reason all three events have to be imported, so there is no skip to look
    // at, and first() below would be called on an empty list.
    if (skip.isEmpty()) {
        QCOMPARE(importer.skipped(), 0);
        QCOMPARE(importer.added(), 3);
        return;
    }
    QCOMPARE(importer.added(), 2);
    QCOMPARE(importer.skipped(), 1);
    QVERIFY2(importer.skips().first().text().startsWith(skip), qPrintable(importer.skips().first().text()));
}

// Sets one limit at a time and checks what exceeding it costs: too large a component costs only
// itself, while too many components or too large a file refuse the whole import.
void TestIcalImport::limitsProtectMemory()
{
    QStringList body;
    for (int i = 0; i < 5; ++i) {
        body << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:%1@test").arg(i)
             << QStringLiteral("DTSTART:20270105T090000Z") << QStringLiteral("SUMMARY:E%1").arg(i)
             << QStringLiteral("END:VEVENT");
    }
    // The sixth event is one of more than 3000 bytes, nearly all of them in a single long line. It
    // exceeds both the 2048 bytes allowed for a component and the 1000 bytes allowed for a file
    // below.
    body << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:big@test")
         << QStringLiteral("DTSTART:20270105T090000Z")
         << QStringLiteral("DESCRIPTION:") + QString(3000, QLatin1Char('x')) << QStringLiteral("END:VEVENT");
    const QByteArray file = calendar(body);

    // The importer takes its limits when it is made, so each case has one of its own. The later
    // cases start from a fresh CIcalLimits, which keeps the limit of the case before from having a
    // say.
    CIcalLimits limits;
    limits.maxComponentBytes = 2048;
    CIcalImporter sized(*m_store, limits);
    QVERIFY(sized.importBytes(file));
    QCOMPARE(sized.added(), 5);
    QCOMPARE(sized.skipped(), 1);
    QVERIFY2(sized.skips().first().text().contains(QLatin1String("larger than")),
             qPrintable(sized.skips().first().text()));

    limits = CIcalLimits();
    limits.maxComponents = 4;
    CIcalImporter counted(*m_store, limits);
    QVERIFY(!counted.importBytes(file));
    QVERIFY2(counted.error().startsWith(QLatin1String("line 24: the file holds more than 4 components")),
             qPrintable(counted.error()));

    limits = CIcalLimits();
    // The file is larger than this because of the long description alone. The five notes counted
    // at the end are those of the first case, so neither refused import added or removed any.
    limits.maxFileBytes = 1000;
    CIcalImporter whole(*m_store, limits);
    QVERIFY(!whole.importBytes(file));
    QVERIFY(whole.error().contains(QLatin1String("larger than")));
    QCOMPARE(notes().size(), 5);
}

// Exports notes made here, checks the text byte by byte where its form matters, has libical read
// it, and imports it into a second account. An error shared by our exporter and importer would not
// show in the last step, which is why libical stands between them.
void TestIcalImport::exportIsValidAndRoundTrips()
{
    // A picture inside the note's content. It makes the content far longer than a line may be, and
    // it has to come back unchanged through folding and unfolding.
    const QByteArray picture = "<p>Look: <img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf"
                               "FcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==\"></p>";
    // One note for each difficulty: characters that must be escaped, a time in summer with no
    // content, an all-day note on the day the clocks change, and a long Chinese title whose
    // characters take three bytes each in UTF-8. The last content adds backslash, semicolon, comma
    // and quotes.
    const struct
    {
        const char *title;
        const char *setAt;
        int type;
        QByteArray content;
    } made[] = {
        {"Winter, in Berlin; with a comma", "2027-01-15 09:30:00", TypeSchedule, "<p>First</p><p>Second</p>"},
        {"Summer schedule", "2027-07-15 23:30:00", TypeSchedule, QByteArray()},
        {"All-day note", "2027-03-28 00:00:00", TypeNote, picture},
        {"长标题：农历新年前的准备工作清单，包括打扫、采购年货与写春联，这一行必须折叠而且不能切断字符",
         "2027-02-05 00:00:00", TypeNote, "<p>\xe4\xb8\xad\xe6\x96\x87\\ back; slash, \"quoted\"</p>"},
    };
    for (const auto &one : made) {
        CNoteItem *note = StoreTest::newNote(QString::fromUtf8(one.title), QString::fromLatin1(one.setAt), one.content,
                                             StateNew, 0, one.type);
        QCOMPARE(m_store->insertNote(note), QString());
    }
    const QStringList original = notes();
    QList<CNoteItem *> all = m_store->loadedNotes();

    CIcalExporter exporter(*m_store);
    // The text as a whole is checked first for the forms other programs depend on: a timed start
    // names its zone, the zone is defined in the file, and an all-day note ends on the following
    // day, because DTEND is exclusive.
    const QByteArray text = exporter.exportNotes(all);
    QCOMPARE(exporter.error(), QString());
    QVERIFY(text.contains("DTSTART;TZID=Europe/Berlin:20270115T093000\r\n"));
    QVERIFY(text.contains("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"));
    QVERIFY(text.contains("DTSTART;VALUE=DATE:20270328\r\nDTEND;VALUE=DATE:20270329\r\n"));
    QVERIFY(text.contains("SUMMARY:Winter\\, in Berlin\\; with a comma\r\n"));
    QVERIFY(text.endsWith("END:VCALENDAR\r\n"));
    // Splitting at LF leaves the CR on each line and one empty piece after the last line. The
    // limit of 75 counts bytes without the line break. Every piece is decoded on its own, so a
    // fold within a character of several bytes leaves a replacement character.
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        QVERIFY2(line.endsWith('\r'), line.constData());
        QVERIFY2(line.size() - 1 <= 75, line.constData());
        QVERIFY2(!QString::fromUtf8(line).contains(QChar::ReplacementCharacter), "a fold split a character");
    }

    // libical reads it without a single error, and finds what we meant.
    CIcalComponentPtr parsed(icalparser_parse_string(text.constData()));
    QVERIFY(parsed);
    // libical does not fail on a faulty line but records it as an error inside the component, so a
    // successful parse alone says little. The count has to be zero.
    QCOMPARE(icalcomponent_count_errors(parsed.get()), 0);
    QCOMPARE(icalcomponent_count_components(parsed.get(), ICAL_VEVENT_COMPONENT), 4);
    // Taken from the parsed file, so the time below is worked out from the VTIMEZONE we wrote and
    // not from a zone built into libical. It belongs to the parsed component and is not freed
    // here.
    icaltimezone *berlin = icalcomponent_get_timezone(parsed.get(), "Europe/Berlin");
    QVERIFY(berlin);
    for (icalcomponent *event = icalcomponent_get_first_component(parsed.get(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(parsed.get(), ICAL_VEVENT_COMPONENT)) {
        // 23:30 in Berlin in July is 21:30 UTC. Both sides are compared as seconds since the
        // epoch, so a wrong offset in the exported zone shows even though the clock time in the
        // text is right.
        if (qstrcmp(icalcomponent_get_summary(event), "Summer schedule") == 0) {
            const icaltimetype start = icalcomponent_get_dtstart(event);
            QCOMPARE(qint64(icaltime_as_timet_with_zone(start, berlin)),
                     StoreTest::at(QStringLiteral("2027-07-15 23:30:00")).toSecsSinceEpoch());
        }
    }

    // Exported again: the same UIDs.
    const auto uids = [](const QByteArray &calendarText) {
        // Collects the UID lines in the order of the events. trim removes the CR that is left
        // after splitting at LF.
        QList<QByteArray> found;
        for (const QByteArray &line : calendarText.split('\n')) {
            if (line.startsWith("UID:"))
                found << line.trimmed();
        }
        return found;
    };
    // A UID that changed with each export would make other calendars add the notes again. The
    // order of the events has to be the same as well, as the lists are compared element by
    // element.
    QCOMPARE(uids(exporter.exportNotes(all)), uids(text));

    // Into a fresh account: the same notes, and again without doubling them.
    std::unique_ptr<CDatabaseManager> fresh = freshAccount(QStringLiteral("fresh.mirelo"));
    QVERIFY(fresh);
    CIcalImporter importer(*fresh);
    QVERIFY2(importer.importBytes(text), qPrintable(importer.error()));
    QCOMPARE(importer.added(), 4);
    QCOMPARE(importer.skipped(), 0);
    fresh->loadAllNotes();
    QStringList copied;
    for (const CNoteItem *note : fresh->loadedNotes())
        copied << describe(note);
    copied.sort();
    QCOMPARE(copied, original);
    // describe() leaves out the content, so it is compared here on its own, byte for byte. The
    // note without content must come back with none and not with an empty paragraph.
    for (const auto &one : made) {
        const auto same = [&](const CNoteItem *note) { return note->title() == QString::fromUtf8(one.title); };
        const auto found = std::find_if(fresh->loadedNotes().begin(), fresh->loadedNotes().end(), same);
        QVERIFY(found != fresh->loadedNotes().end());
        QCOMPARE((*found)->content(), one.content);
    }
    // The second import of the same text finds all four notes by their UIDs.
    QVERIFY(importer.importBytes(text));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(importer.updated(), 4);
}

// The alarm in the middle holds a line that is no property at all, and its trigger counts from the
// end of the event. It is thus an alarm a note cannot hold, and one that could not go out exactly
// as it was read.
void TestIcalImport::keptLinesGoOutAgain()
{
    // Repetition leaves as the notes hold it, in the export's zone; what notes cannot hold leaves as
    // it came, made valid on its own: an all-day length, alarms without libical's notes.
    const QByteArray file = calendar(
        QStringList{kEasternZone,
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("UID:series@test"),
                    QStringLiteral("DTSTART;TZID=Eastern Standard Time:20270105T090000"),
                    QStringLiteral("DTEND;TZID=Eastern Standard Time:20270105T103000"),
                    QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5"),
                    QStringLiteral("EXDATE;TZID=Eastern Standard Time:20270112T090000"),
                    QStringLiteral("SUMMARY:Weekly"),
                    QStringLiteral("BEGIN:VALARM"),
                    QStringLiteral("TRIGGER;RELATED=END:-PT15M"),
                    QStringLiteral("ACTION:DISPLAY"),
                    QStringLiteral("this line is broken"),
                    QStringLiteral("DESCRIPTION:Soon"),
                    QStringLiteral("END:VALARM"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("UID:series@test"),
                    QStringLiteral("RECURRENCE-ID;TZID=Eastern Standard Time:20270119T090000"),
                    QStringLiteral("DTSTART;TZID=Eastern Standard Time:20270119T110000"),
                    QStringLiteral("SUMMARY:Weekly, later"),
                    QStringLiteral("END:VEVENT"),
                    QStringLiteral("BEGIN:VEVENT"),
                    QStringLiteral("UID:trip@test"),
                    QStringLiteral("DTSTART;VALUE=DATE:20270201"),
                    QStringLiteral("DTEND;VALUE=DATE:20270204"),
                    QStringLiteral("SUMMARY:Trip"),
                    QStringLiteral("END:VEVENT")});
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    // The series, its override and the trip are a note each. The override shares the UID of the
    // series and is told apart by its RECURRENCE-ID.
    QCOMPARE(importer.added(), 3);
    m_store->loadAllNotes();
    CIcalExporter exporter(*m_store);
    const QByteArray text = exporter.exportNotes(m_store->loadedNotes());
    // The rule has no zone in it and leaves as it came. The exception and the times are converted:
    // 09:00 Eastern in January is 15:00 in Berlin, and the end at 10:30 becomes 16:30.
    QVERIFY(text.contains("RRULE:FREQ=WEEKLY;COUNT=5\r\n"));
    QVERIFY(text.contains("EXDATE;TZID=Europe/Berlin:20270112T150000\r\n"));
    QVERIFY(
        text.contains("DTSTART;TZID=Europe/Berlin:20270105T150000\r\nDTEND;TZID=Europe/Berlin:20270105T163000\r\n"));
    QVERIFY(text.contains("UID:series@test\r\nDTSTAMP:"));
    QVERIFY(text.contains("RECURRENCE-ID;TZID=Europe/Berlin:20270119T150000\r\n"));
    // The length goes out as DTEND. A DURATION beside it would be wrong, as an event may have only
    // one of the two.
    QVERIFY(!text.contains("DURATION:PT"));
    // DTEND is exclusive, so 1 to 4 February is a trip of three days. The same end has to come out
    // again, and not the last day of the trip.
    QVERIFY(text.contains("DTSTART;VALUE=DATE:20270201\r\nDTEND;VALUE=DATE:20270204\r\nSUMMARY:Trip\r\n"));
    QVERIFY(!text.contains("DURATION:P3D"));
    // The lines of the alarm keep their order and wording, and the broken one is gone. Because of
    // that, and because nothing is added in its place, libical finds no error in the text below.
    QVERIFY(text.contains(
        "BEGIN:VALARM\r\nTRIGGER;RELATED=END:-PT15M\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"));
    CIcalComponentPtr parsed(icalparser_parse_string(text.constData()));
    QVERIFY(parsed);
    QCOMPARE(icalcomponent_count_errors(parsed.get()), 0);

    // Imported again, the overrides and series are the same three notes.
    QVERIFY(importer.importBytes(text));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(importer.updated(), 3);
}

// The note itself has neither an end nor a rule here; they exist only as lines in its calendar
// link. The test shows both steps: the lines go out unchanged, and an import of that text moves
// them into the note.
void TestIcalImport::linesKeptBeforeRepetitionGoOutAsTheyCame()
{
    // A link written before notes held ends and rules: its lines still go out, and no DTEND twice.
    CNoteItem *note = StoreTest::newNote(QStringLiteral("Old weekly"), QStringLiteral("2027-01-05 15:00:00"),
                                         QByteArray(), StateNew, 0, TypeSchedule);
    QCOMPARE(m_store->insertNote(note), QString());
    // The link ties the note to a UID and holds raw lines, each with its CRLF, that the note has
    // no field for. It is saved after the note was inserted, as it refers to the note by its local
    // id.
    CDatabaseManager::CalendarLink link;
    link.localId = note->localId();
    link.uid = QStringLiteral("old@test");
    link.kept = QStringLiteral("DURATION:PT1H30M\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE:20270112T140000Z\r\n");
    QCOMPARE(m_store->saveCalendarLink(link), QString());
    CIcalExporter exporter(*m_store);
    const QByteArray text = exporter.exportNotes({note});
    // The kept lines follow SUMMARY in one block and in their own order. The exception stays in
    // UTC, whereas a note that holds its own exceptions writes them in the zone of the export.
    QVERIFY(text.contains("SUMMARY:Old weekly\r\nDURATION:PT1H30M\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"
                          "EXDATE:20270112T140000Z\r\nEND:VEVENT\r\n"));
    QVERIFY(!text.contains("DTEND"));

    // Imported again, it becomes a real series with the same occurrences.
    CIcalImporter importer(*m_store);
    // The UID in the text is that of the link, so the import finds this note and updates it.
    // isSeries() is asked through the pointer from above, which needs the object itself to have
    // been updated.
    QVERIFY2(importer.importBytes(text), qPrintable(importer.error()));
    QCOMPARE(importer.updated(), 1);
    QVERIFY(note->isSeries());
    // Five weekly dates from 5 January, less 12 January: 14:00 UTC in the exception is the
    // occurrence at 15:00 in Berlin. The PT1H30M of the old link has become the note's end, so
    // each one lasts until 16:30.
    QCOMPARE(occurrences(*m_store, QDate(2027, 1, 1), QDate(2027, 3, 1)),
             (QStringList{QStringLiteral("2027-01-05 15:00-16:30|Old weekly"),
                          QStringLiteral("2027-01-19 15:00-16:30|Old weekly"),
                          QStringLiteral("2027-01-26 15:00-16:30|Old weekly"),
                          QStringLiteral("2027-02-02 15:00-16:30|Old weekly")}));
}

// Each row is the body of a calendar, a range of days and the occurrences expected within it. The
// range is often narrower than the series, so that counting from the wrong end would show.
void TestIcalImport::recurringComponents_data()
{
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("expected");

    // Puts the lines of one event between its BEGIN and END, so that the rows show only what
    // matters to them.
    const auto event = [](const QStringList &lines) {
        return QStringList{QStringLiteral("BEGIN:VEVENT")} + lines + QStringList{QStringLiteral("END:VEVENT")};
    };
    // RFC 5545 3.8.5.3 examples, New York's 09:00 being Berlin's 15:00 (summer time on both sides).
    QTest::newRow("daily, ten times") << event({QStringLiteral("UID:daily@test"), QStringLiteral("SUMMARY:Daily"),
                                                QStringLiteral("DTSTART;TZID=America/New_York:19970902T090000"),
                                                QStringLiteral("DTEND;TZID=America/New_York:19970902T100000"),
                                                QStringLiteral("RRULE:FREQ=DAILY;COUNT=10")})
                                      << QDate(1997, 9, 9) << QDate(1997, 9, 30)
                                      << QStringList{QStringLiteral("1997-09-09 15:00-16:00|Daily"),
                                                     QStringLiteral("1997-09-10 15:00-16:00|Daily"),
                                                     QStringLiteral("1997-09-11 15:00-16:00|Daily")};
    // UNTIL is an instant in UTC: 24 December 00:00Z. The occurrence of the 23rd is at 14:00Z,
    // before it, and that of the 24th, also at 14:00Z, is after it. The end comes from DURATION,
    // here half an hour.
    QTest::newRow("daily until, in winter")
        << event({QStringLiteral("UID:until@test"), QStringLiteral("SUMMARY:Until"),
                  QStringLiteral("DTSTART;TZID=America/New_York:19971201T090000"), QStringLiteral("DURATION:PT30M"),
                  QStringLiteral("RRULE:FREQ=DAILY;UNTIL=19971224T000000Z")})
        << QDate(1997, 12, 22) << QDate(1997, 12, 31)
        << QStringList{QStringLiteral("1997-12-22 15:00-15:30|Until"), QStringLiteral("1997-12-23 15:00-15:30|Until")};
    // Two days in every second week, so COUNT=8 is used up after four such weeks, on 16 October.
    // There is neither DTEND nor DURATION, so the occurrences show no end.
    QTest::newRow("every other week on Tuesday and Thursday")
        << event({QStringLiteral("UID:biweekly@test"), QStringLiteral("SUMMARY:Biweekly"),
                  QStringLiteral("DTSTART;TZID=America/New_York:19970902T090000"),
                  QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH")})
        << QDate(1997, 9, 1) << QDate(1997, 12, 31)
        << QStringList{QStringLiteral("1997-09-02 15:00|Biweekly"), QStringLiteral("1997-09-04 15:00|Biweekly"),
                       QStringLiteral("1997-09-16 15:00|Biweekly"), QStringLiteral("1997-09-18 15:00|Biweekly"),
                       QStringLiteral("1997-09-30 15:00|Biweekly"), QStringLiteral("1997-10-02 15:00|Biweekly"),
                       QStringLiteral("1997-10-14 15:00|Biweekly"), QStringLiteral("1997-10-16 15:00|Biweekly")};
    // The second Fridays are 8 January, 12 February and 12 March. The exception removes the one in
    // February but still uses up a count, so two are left and no date in April takes its place.
    QTest::newRow("monthly on the second Friday, with an exception in its zone")
        << (QStringList{kEasternZone}
            + event({QStringLiteral("UID:secondfriday@test"), QStringLiteral("SUMMARY:Review"),
                     QStringLiteral("DTSTART;TZID=Eastern Standard Time:20270108T090000"),
                     QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=2FR;COUNT=3"),
                     QStringLiteral("EXDATE;TZID=Eastern Standard Time:20270212T090000")}))
        << QDate(2027, 1, 1) << QDate(2027, 6, 30)
        << QStringList{QStringLiteral("2027-01-08 15:00|Review"), QStringLiteral("2027-03-12 15:00|Review")};
    // Exceptions of an all-day series are dates as well and have to match by day. Of 4, 11 and 18
    // January the middle one drops out. The one-day length is not shown as an end time.
    QTest::newRow("all-day, a date left out")
        << event({QStringLiteral("UID:allday@test"), QStringLiteral("SUMMARY:Bins"),
                  QStringLiteral("DTSTART;VALUE=DATE:20270104"), QStringLiteral("DTEND;VALUE=DATE:20270105"),
                  QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3"), QStringLiteral("EXDATE;VALUE=DATE:20270111")})
        << QDate(2027, 1, 1) << QDate(2027, 1, 31)
        << QStringList{QStringLiteral("2027-01-04 00:00|Bins"), QStringLiteral("2027-01-18 00:00|Bins")};
    // An override replaces its occurrence, also when it comes before its series.
    const QStringList moved = event({QStringLiteral("UID:weekly@test"), QStringLiteral("SUMMARY:Moved"),
                                     QStringLiteral("RECURRENCE-ID:20270112T140000Z"),
                                     QStringLiteral("DTSTART:20270113T100000Z"),
                                     QStringLiteral("DTEND:20270113T110000Z")});
    // The series has dates on 5, 12 and 19 January at 15:00 in Berlin. The override names the
    // second one by its original start and moves it to the 13th at 11:00, so the 12th must not
    // appear beside it. The importer cannot rely on having seen the series first.
    QTest::newRow("an override before its series")
        << (moved
            + event({QStringLiteral("UID:weekly@test"), QStringLiteral("SUMMARY:Weekly"),
                     QStringLiteral("DTSTART:20270105T140000Z"), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3")}))
        << QDate(2027, 1, 1) << QDate(2027, 1, 31)
        << QStringList{QStringLiteral("2027-01-05 15:00|Weekly"), QStringLiteral("2027-01-13 11:00-12:00|Moved"),
                       QStringLiteral("2027-01-19 15:00|Weekly")};
    // RECURRENCE-ID points at a series the file does not contain. The event is then a note like
    // any other, neither skipped nor held back.
    QTest::newRow("an override without its series stands alone")
        << moved << QDate(2027, 1, 1) << QDate(2027, 1, 31)
        << QStringList{QStringLiteral("2027-01-13 11:00-12:00|Moved")};
}

// Nothing may be skipped in these rows, not even an override without its series. The occurrences
// are asked from the store, so the rule, its exceptions and its overrides all have to have been
// saved.
void TestIcalImport::recurringComponents()
{
    QFETCH(QStringList, body);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, expected);
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(calendar(body)), qPrintable(importer.error()));
    QCOMPARE(importer.skipped(), 0);
    QCOMPARE(occurrences(*m_store, first, last), expected);
}

// An override and an exception both make a note differ from a plain event. If the import compared
// them wrongly, every run would mark the notes as changed and have them sent again.
void TestIcalImport::reimportWithOverridesChangesNothing()
{
    const QByteArray file = calendar(
        {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:weekly@test"), QStringLiteral("SUMMARY:Weekly"),
         QStringLiteral("DTSTART;TZID=Europe/Berlin:20270105T150000"), QStringLiteral("DURATION:PT1H"),
         QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4"), QStringLiteral("EXDATE;TZID=Europe/Berlin:20270126T150000"),
         QStringLiteral("END:VEVENT"), QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:weekly@test"),
         QStringLiteral("SUMMARY:Later"), QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20270112T150000"),
         QStringLiteral("DTSTART;TZID=Europe/Berlin:20270112T170000"), QStringLiteral("END:VEVENT")});
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    QCOMPARE(importer.added(), 2);
    // COUNT=4 gives 5, 12, 19 and 26 January. The last is an exception and the second is replaced
    // by the override at 17:00. The override has no length of its own and does not take over the
    // hour of its series.
    const QStringList before = occurrences(*m_store, QDate(2027, 1, 1), QDate(2027, 2, 28));
    QCOMPARE(before,
             (QStringList{QStringLiteral("2027-01-05 15:00-16:00|Weekly"), QStringLiteral("2027-01-12 17:00|Later"),
                          QStringLiteral("2027-01-19 15:00-16:00|Weekly")}));
    // As if sent: a second import that finds nothing new leaves them so.
    for (CNoteItem *note : m_store->loadedNotes()) {
        note->setState(StateSynced);
        QCOMPARE(m_store->saveNoteState(note), QString());
    }
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    QCOMPARE(importer.added(), 0);
    // Both notes are found and counted as updated, yet must keep the state synced, which is
    // checked for each of them below.
    QCOMPARE(importer.updated(), 2);
    QCOMPARE(occurrences(*m_store, QDate(2027, 1, 1), QDate(2027, 2, 28)), before);
    for (const CNoteItem *note : m_store->loadedNotes())
        QCOMPARE(note->state(), int(StateSynced));
}

// The series starts in the program and not in a file, so its rule, exception and uid are those a
// user's edit makes. It crosses the change to summer time on 28 March 2027, and its local time
// must not shift with it.
void TestIcalImport::seriesExportRoundTrips()
{
    // A series made here, with an end, an exception and one occurrence edited on its own.
    CNoteItem *series = StoreTest::newNote(QStringLiteral("Standup"), QStringLiteral("2027-03-22 09:30:00"),
                                           QByteArray(), StateNew, 0, TypeSchedule);
    series->setEndAt(StoreTest::at(QStringLiteral("2027-03-22 09:45:00")));
    CNoteRecurrence recurrence;
    // Six dates: 22, 24, 29 and 31 March, 5 and 7 April. The exception is given by the start of
    // the occurrence, 24 March at 09:30. The uid is set by hand because the override made below
    // has to share it.
    recurrence.rule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6");
    recurrence.exceptions = {StoreTest::at(QStringLiteral("2027-03-24 09:30:00"))};
    recurrence.seriesUid = CNoteRecurrence::newUid();
    series->setRecurrence(recurrence);
    QCOMPARE(m_store->insertNote(series), QString());
    CNoteItem edited;
    edited.copyFrom(*series, true);
    edited.setTitle(QStringLiteral("Standup, after the clock change"));
    edited.setSetAt(StoreTest::at(QStringLiteral("2027-03-29 10:00:00")));
    edited.setEndAt(StoreTest::at(QStringLiteral("2027-03-29 10:30:00")));
    // The occurrence to edit is named by its original start, 29 March 09:30, and not by the new
    // time in edited. save() returns a plan with an error text and the notes to insert; the test
    // puts those into the store itself.
    CSeriesEdit::Plan plan = CSeriesEdit::save(*series, {}, StoreTest::at(QStringLiteral("2027-03-29 09:30:00")),
                                               edited, CSeriesScope::ThisOccurrence);
    QCOMPARE(plan.error, QString());
    for (CNoteItem *note : plan.inserts)
        QCOMPARE(m_store->insertNote(note), QString());
    plan.inserts.clear();
    const QStringList original = occurrences(*m_store, QDate(2027, 3, 1), QDate(2027, 4, 30));
    // Six dates less the exception leave five, and the edited one shows its own time and title in
    // place of 09:30.
    QCOMPARE(original, (QStringList{QStringLiteral("2027-03-22 09:30-09:45|Standup"),
                                    QStringLiteral("2027-03-29 10:00-10:30|Standup, after the clock change"),
                                    QStringLiteral("2027-03-31 09:30-09:45|Standup"),
                                    QStringLiteral("2027-04-05 09:30-09:45|Standup"),
                                    QStringLiteral("2027-04-07 09:30-09:45|Standup")}));

    CIcalExporter exporter(*m_store);
    const QByteArray text = exporter.exportNotes(m_store->loadedNotes());
    QCOMPARE(exporter.error(), QString());
    QVERIFY(text.contains("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6\r\n"));
    QVERIFY(text.contains("EXDATE;TZID=Europe/Berlin:20270324T093000\r\n"));
    QVERIFY(text.contains("DTEND;TZID=Europe/Berlin:20270322T094500\r\n"));
    // RECURRENCE-ID carries the start the occurrence had in the series, 09:30, while its DTSTART
    // has the new time of 10:00. Only with the original start can a reader tell which date is
    // replaced.
    QVERIFY(text.contains("RECURRENCE-ID;TZID=Europe/Berlin:20270329T093000\r\n"));

    // libical reads it without an error, and the override carries its series' UID.
    CIcalComponentPtr parsed(icalparser_parse_string(text.constData()));
    QVERIFY(parsed);
    QCOMPARE(icalcomponent_count_errors(parsed.get()), 0);
    // Two events are expected, the series and its override. Both must have the same UID, since a
    // reader joins them by it.
    QStringList uids;
    for (icalcomponent *event = icalcomponent_get_first_component(parsed.get(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(parsed.get(), ICAL_VEVENT_COMPONENT))
        uids << QString::fromUtf8(icalcomponent_get_uid(event));
    QCOMPARE(uids.size(), 2);
    QCOMPARE(uids.at(0), uids.at(1));

    // Into a fresh account: the same occurrences, and again without doubling them.
    std::unique_ptr<CDatabaseManager> fresh = freshAccount(QStringLiteral("fresh.mirelo"));
    QVERIFY(fresh);
    CIcalImporter importer(*fresh);
    QVERIFY2(importer.importBytes(text), qPrintable(importer.error()));
    QCOMPARE(importer.added(), 2);
    QCOMPARE(occurrences(*fresh, QDate(2027, 3, 1), QDate(2027, 4, 30)), original);
    QVERIFY(importer.importBytes(text));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(occurrences(*fresh, QDate(2027, 3, 1), QDate(2027, 4, 30)), original);

    // And back into this account: the override finds its own note again.
    CIcalImporter again(*m_store);
    QVERIFY2(again.importBytes(text), qPrintable(again.error()));
    QCOMPARE(again.added(), 0);
    QCOMPARE(occurrences(*m_store, QDate(2027, 3, 1), QDate(2027, 4, 30)), original);
}

// Each row gives the date lines of an all-day event, by how many days the note is moved before the
// export, the DTEND expected, and a DURATION line expected as it came. An empty text means that no
// such line may appear.
void TestIcalImport::allDayLengthGoesOutAsItsEnd_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("moveDays");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("kept");

    const QString start = QStringLiteral("DTSTART;VALUE=DATE:20270201");
    // The end is the day after the last one: until 4 February means the 1st, 2nd and 3rd.
    QTest::newRow("three days") << QStringList{start, QStringLiteral("DTEND;VALUE=DATE:20270204")} << 0 << "20270204"
                                << "";
    QTest::newRow("one day") << QStringList{start, QStringLiteral("DTEND;VALUE=DATE:20270202")} << 0 << "20270202"
                             << "";
    // An all-day event without an end lasts one day, so the export states the day after its start.
    QTest::newRow("no end") << QStringList{start} << 0 << "20270202"
                            << "";
    // Seven days from 1 February end on the 8th. The length is a whole number of days, so it goes
    // out as a DTEND and the DURATION disappears.
    QTest::newRow("a week as a duration") << QStringList{start, QStringLiteral("DURATION:P1W")} << 0 << "20270208"
                                          << "";
    // Moved by five days the note starts on 6 February, and its three days end on the 9th. An end
    // kept as a fixed date would still say 4 February and lie before the start.
    QTest::newRow("moved, the length kept")
        << QStringList{start, QStringLiteral("DTEND;VALUE=DATE:20270204")} << 5 << "20270209"
        << "";
    // 36 hours cannot be written as an exclusive end day without changing the length, so the line
    // goes out as it came and no DTEND is written beside it.
    QTest::newRow("not whole days") << QStringList{start, QStringLiteral("DURATION:PT36H")} << 0 << ""
                                    << "DURATION:PT36H";
    // A repeated alarm's own DURATION is no length of the note.
    QTest::newRow("repeated alarm") << QStringList{start,
                                                   QStringLiteral("DTEND;VALUE=DATE:20270203"),
                                                   QStringLiteral("BEGIN:VALARM"),
                                                   QStringLiteral("ACTION:DISPLAY"),
                                                   QStringLiteral("DESCRIPTION:Soon"),
                                                   QStringLiteral("TRIGGER:-P1D"),
                                                   QStringLiteral("REPEAT:1"),
                                                   QStringLiteral("DURATION:P1D"),
                                                   QStringLiteral("END:VALARM")}
                                    << 0 << "20270203"
                                    << "DURATION:P1D";
    // The event states no length, so it ends on the next day. The only DURATION in the file
    // belongs to the alarm; taken for that of the event it would look like a plain day and would
    // vanish from the alarm.
    QTest::newRow("repeated alarm, no end") << QStringList{start,
                                                           QStringLiteral("BEGIN:VALARM"),
                                                           QStringLiteral("ACTION:DISPLAY"),
                                                           QStringLiteral("DESCRIPTION:Soon"),
                                                           QStringLiteral("TRIGGER:-P1D"),
                                                           QStringLiteral("REPEAT:1"),
                                                           QStringLiteral("DURATION:P1D"),
                                                           QStringLiteral("END:VALARM")}
                                            << 0 << "20270202"
                                            << "DURATION:P1D";
}

// Imports one all-day event, moves it if the row says so, exports it, and takes the export through
// another import to see that nothing changes any more.
void TestIcalImport::allDayLengthGoesOutAsItsEnd()
{
    QFETCH(QStringList, lines);
    QFETCH(int, moveDays);
    QFETCH(QString, end);
    QFETCH(QString, kept);

    // The exclusive end day comes back as it came, counted from where the note is now.
    const QByteArray file = calendar(
        QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:trip@test"), QStringLiteral("SUMMARY:Trip")}
        + lines + QStringList{QStringLiteral("END:VEVENT")});
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    CNoteItem *note = noteTitled(QStringLiteral("Trip"));
    QVERIFY(note);
    QVERIFY(!note->isSchedule());
    // The change is saved through a copy that carries the identity of the note. The export below
    // is made from note, so it can show the new date only if saving brought it into that object.
    if (moveDays) {
        std::unique_ptr<CNoteItem> moved(new CNoteItem);
        moved->copyFrom(*note, true);
        moved->setSetAt(note->setAt().addDays(moveDays));
        QCOMPARE(m_store->saveNote(moved.get()), QString());
    }
    CIcalExporter exporter(*m_store);
    // A fixed time for DTSTAMP. The last check compares two exports byte for byte, and with the
    // current time they could differ in that line alone.
    exporter.setStamp(QDateTime(QDate(2027, 1, 2), QTime(12, 0), Qt::UTC));
    const QByteArray text = exporter.exportNotes({note});
    // Counting, and not only searching, also finds an end that is written twice, once from the
    // note and once from the lines kept from the file.
    QCOMPARE(text.count("DTEND"), end.isEmpty() ? 0 : 1);
    if (!end.isEmpty())
        QVERIFY2(text.contains("\r\nDTEND;VALUE=DATE:" + end.toLatin1() + "\r\n"), text.constData());
    QCOMPARE(text.count("DURATION"), kept.isEmpty() ? 0 : 1);
    if (!kept.isEmpty())
        QVERIFY(text.contains(kept.toLatin1() + "\r\n"));
    CIcalComponentPtr parsed(icalparser_parse_string(text.constData()));
    QVERIFY(parsed);
    QCOMPARE(icalcomponent_count_errors(parsed.get()), 0);

    // Read again, the same note with the same length.
    QVERIFY(importer.importBytes(text));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(importer.updated(), 1);
    // After the second import the note and its kept lines must give the very same text, so
    // repeated rounds neither collect lines nor lose them.
    QCOMPARE(exporter.exportNotes({note}), text);
}

// Covers three situations for the same file: notes with a calendar link, copies of them on another
// device without one, and notes that lie in the trash. They differ in how the uid finds a note, or
// must not find it.
void TestIcalImport::uidTravelsWithTheNote()
{
    // The UID is the note's series uid (synchronised), the override's that of its series; a
    // device holding the notes without links finds them by it.
    const QByteArray file = calendar(
        {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:weekly@test"), QStringLiteral("SUMMARY:Weekly"),
         QStringLiteral("DTSTART;TZID=Europe/Berlin:20270105T150000"), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3"),
         QStringLiteral("END:VEVENT"), QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:weekly@test"),
         QStringLiteral("SUMMARY:Later"), QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20270112T150000"),
         QStringLiteral("DTSTART;TZID=Europe/Berlin:20270112T170000"), QStringLiteral("END:VEVENT"),
         QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:once@test"), QStringLiteral("SUMMARY:Once"),
         QStringLiteral("DTSTART;VALUE=DATE:20270107"), QStringLiteral("END:VEVENT")});
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    QCOMPARE(noteTitled(QStringLiteral("Weekly"))->recurrence().seriesUid, QStringLiteral("weekly@test"));
    QCOMPARE(noteTitled(QStringLiteral("Later"))->recurrence().seriesUid, QStringLiteral("weekly@test"));
    QCOMPARE(noteTitled(QStringLiteral("Once"))->recurrence().seriesUid, QStringLiteral("once@test"));

    // The same notes on a device that never saw the file, as synchronisation brings them.
    std::unique_ptr<CDatabaseManager> other = freshAccount(QStringLiteral("other.mirelo"));
    QVERIFY(other);
    m_store->loadAllNotes();
    for (const CNoteItem *note : m_store->loadedNotes()) {
        auto *copy = new CNoteItem;
        copy->copyFrom(*note, true);
        // The local id belongs to the store the note was read from. Set to 0, the copy enters the
        // other store as a note of its own there, while its uid, carried over by copyFrom(), stays
        // the same.
        copy->setLocalId(0);
        copy->setState(StateSynced);
        QCOMPARE(other->insertNote(copy), QString());
    }
    CIcalImporter otherImporter(*other);
    QVERIFY2(otherImporter.importBytes(file), qPrintable(otherImporter.error()));
    // No link exists in this store, so only the uid in the notes can have led to them. The notes
    // stay synced, as the file brought nothing new.
    QCOMPARE(otherImporter.added(), 0);
    QCOMPARE(otherImporter.updated(), 3);
    other->loadAllNotes();
    QCOMPARE(other->loadedNotes().size(), 3);
    for (const CNoteItem *note : other->loadedNotes())
        QCOMPARE(note->state(), int(StateSynced));
    const QByteArray text = CIcalExporter(*other).exportNotes(other->loadedNotes());
    // The series and its override are two events under one UID, and the single event has its own.
    QCOMPARE(text.count("UID:weekly@test\r\n"), 2);
    QCOMPARE(text.count("UID:once@test\r\n"), 1);

    // Deleted, the notes still carry the uid in the trash, where an override of it would take an
    // occurrence of a series imported again: that series gets a uid of its own.
    for (const QString &title : {QStringLiteral("Weekly"), QStringLiteral("Later"), QStringLiteral("Once")})
        QVERIFY(m_store->removeNote(noteTitled(title)->localId()));
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    // None of the notes in the trash is taken up again, so all three are added. The import
    // succeeds a third time from the same importer, now with nothing visible to match.
    QCOMPARE(importer.added(), 3);
    const QString uid = noteTitled(QStringLiteral("Weekly"))->recurrence().seriesUid;
    // The override gets the same new uid as its series, or it would no longer replace its
    // occurrence. The single event has no overrides that could be mixed up and keeps the uid of
    // the file.
    QVERIFY(!uid.isEmpty() && uid != QStringLiteral("weekly@test"));
    QCOMPARE(noteTitled(QStringLiteral("Later"))->recurrence().seriesUid, uid);
    QCOMPARE(noteTitled(QStringLiteral("Once"))->recurrence().seriesUid, QStringLiteral("once@test"));
    QCOMPARE(occurrences(*m_store, QDate(2027, 1, 1), QDate(2027, 1, 31)),
             (QStringList{QStringLiteral("2027-01-05 15:00|Weekly"), QStringLiteral("2027-01-07 00:00|Once"),
                          QStringLiteral("2027-01-12 17:00|Later"), QStringLiteral("2027-01-19 15:00|Weekly")}));
    // Its export still says the file's UID, from this device's link.
    QCOMPARE(CIcalExporter(*m_store).exportNotes(m_store->loadedNotes()).count("UID:weekly@test\r\n"), 2);
}

// Each row is the inside of one VALARM, the minutes before the note that it should become, and
// whether it is instead kept as lines. The two exclude each other: a note's alarm is a whole
// number of minutes from 0 to four weeks before its time.
void TestIcalImport::alarmTriggers_data()
{
    QTest::addColumn<QStringList>("alarm");
    QTest::addColumn<QString>("leads");
    QTest::addColumn<bool>("kept");
    // The component and its times, when not an event at 09:00 UTC.
    QTest::addColumn<QStringList>("times");

    const auto display = [](const QString &trigger) {
        return QStringList{QStringLiteral("ACTION:DISPLAY"), QStringLiteral("DESCRIPTION:Soon"), trigger};
    };
    QTest::newRow("minutes before") << display(QStringLiteral("TRIGGER:-PT15M")) << "15" << false << QStringList();
    // A day is 24 hours of 60 minutes, so 1440.
    QTest::newRow("a day before") << display(QStringLiteral("TRIGGER:-P1D")) << "1440" << false << QStringList();
    QTest::newRow("at the start") << display(QStringLiteral("TRIGGER:PT0S")) << "0" << false << QStringList();
    QTest::newRow("related to the start")
        << display(QStringLiteral("TRIGGER;RELATED=START:-PT1H30M")) << "90" << false << QStringList();
    // Four weeks are 28 times 1440, or 40320 minutes, the largest lead a note can hold. The row
    // with one day more, further down, is no longer turned into an alarm of the note.
    QTest::newRow("four weeks") << display(QStringLiteral("TRIGGER:-P4W")) << "40320" << false << QStringList();
    QTest::newRow("a sound") << QStringList{QStringLiteral("ACTION:AUDIO"), QStringLiteral("TRIGGER:-PT5M")} << "5"
                             << false << QStringList();
    // A note's alarm cannot come after its time, so this one is only kept for the next export.
    QTest::newRow("after the start") << display(QStringLiteral("TRIGGER:PT15M")) << "" << true << QStringList();
    QTest::newRow("related to the end") << display(QStringLiteral("TRIGGER;RELATED=END:-PT15M")) << "" << true
                                        << QStringList();
    QTest::newRow("a set instant") << display(QStringLiteral("TRIGGER;VALUE=DATE-TIME:20270315T080000Z")) << "" << true
                                   << QStringList();
    QTest::newRow("over four weeks") << display(QStringLiteral("TRIGGER:-P4W1D")) << "" << true << QStringList();
    // 90 seconds are a minute and a half. Rounding would change when the alarm rings, so it is
    // kept as it came.
    QTest::newRow("not whole minutes") << display(QStringLiteral("TRIGGER:-PT90S")) << "" << true << QStringList();
    // The trigger alone would fit a note, but the two repetitions would be lost, so the whole
    // alarm is kept.
    QTest::newRow("repeated") << display(QStringLiteral("TRIGGER:-PT15M"))
                                     + QStringList{QStringLiteral("REPEAT:2"), QStringLiteral("DURATION:PT5M")}
                              << "" << true << QStringList();
    QTest::newRow("mail") << QStringList{QStringLiteral("ACTION:EMAIL"), QStringLiteral("SUMMARY:Soon"),
                                         QStringLiteral("DESCRIPTION:Soon"),
                                         QStringLiteral("ATTENDEE:mailto:ann@example.org"),
                                         QStringLiteral("TRIGGER:-PT15M")}
                          << "" << true << QStringList();

    // A to-do's note is when it is due; RELATED=START counts from its DTSTART, RELATED=END from DUE.
    const QStringList todo{QStringLiteral("BEGIN:VTODO"), QStringLiteral("DTSTART:20270315T073000Z"),
                           QStringLiteral("DUE:20270315T090000Z")};
    // The start is 07:30 and the due time 09:00, 90 minutes apart. An alarm 15 minutes before the
    // start is therefore 105 minutes before the note's time.
    QTest::newRow("to-do, before its start")
        << display(QStringLiteral("TRIGGER;RELATED=START:-PT15M")) << "105" << false << todo;
    QTest::newRow("to-do, by default from its start")
        << display(QStringLiteral("TRIGGER:PT0S")) << "90" << false << todo;
    QTest::newRow("to-do, before it is due")
        << display(QStringLiteral("TRIGGER;RELATED=END:-PT15M")) << "15" << false << todo;
    // An hour after the start is 08:30, still 30 minutes before the to-do is due. A trigger after
    // the start is thus no reason to keep the alarm as lines; only its distance to the note's time
    // counts.
    QTest::newRow("to-do, after its start but before it is due")
        << display(QStringLiteral("TRIGGER:PT1H")) << "30" << false << todo;
    // 15 minutes after 09:00 is after the note's own time, which no lead in minutes can express.
    QTest::newRow("to-do, after it is due")
        << display(QStringLiteral("TRIGGER;RELATED=END:PT15M")) << "" << true << todo;
    QTest::newRow("to-do, over four weeks before it is due")
        << display(QStringLiteral("TRIGGER:-P5W")) << "" << true << todo;
    // Without DTSTART (which RFC 5545 asks for) producers mean the time it is due.
    const QStringList dueOnly{QStringLiteral("BEGIN:VTODO"), QStringLiteral("DUE:20270315T090000Z")};
    QTest::newRow("to-do without a start") << display(QStringLiteral("TRIGGER:-PT15M")) << "15" << false << dueOnly;
    QTest::newRow("to-do without a start, before it is due")
        << display(QStringLiteral("TRIGGER;RELATED=END:-PT1H")) << "60" << false << dueOnly;
    // A to-do without DUE starts at its DTSTART, with no end known.
    const QStringList startOnly{QStringLiteral("BEGIN:VTODO"), QStringLiteral("DTSTART:20270315T090000Z")};
    QTest::newRow("to-do without a due time")
        << display(QStringLiteral("TRIGGER:-PT10M")) << "10" << false << startOnly;
    // Without DUE there is no end to count from. The start must not be used in its place, so the
    // alarm is kept as lines.
    QTest::newRow("to-do without a due time, related to the end")
        << display(QStringLiteral("TRIGGER;RELATED=END:-PT10M")) << "" << true << startOnly;
}

// Imports one component with one alarm, exports it and imports it again. The alarm must be either
// in the note or in the kept lines at each stage, as being in both would double it in the export.
void TestIcalImport::alarmTriggers()
{
    QFETCH(QStringList, alarm);
    QFETCH(QString, leads);
    QFETCH(bool, kept);
    QFETCH(QStringList, times);

    if (times.isEmpty())
        times = QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("DTSTART:20270315T090000Z")};
    // BEGIN: has six characters, so mid(6) leaves the name of the component, and BEGIN:VTODO gives
    // END:VTODO.
    const QString end = QStringLiteral("END:") + times.constFirst().mid(6);
    const QByteArray file = calendar(times
                                     + QStringList{QStringLiteral("UID:alarm@test"), QStringLiteral("SUMMARY:Dentist"),
                                                   QStringLiteral("BEGIN:VALARM")}
                                     + alarm + QStringList{QStringLiteral("END:VALARM"), end});
    CIcalImporter importer(*m_store);
    QVERIFY2(importer.importBytes(file), qPrintable(importer.error()));
    QCOMPARE(importer.added(), 1);
    const CNoteItem *note = noteTitled(QStringLiteral("Dentist"));
    QVERIFY(note);
    QCOMPARE(note->alarms().offsetsText(), leads);

    CIcalExporter exporter(*m_store);
    const QByteArray text = exporter.exportNotes(m_store->loadedNotes());
    // A kept alarm goes out as it came; a note's alarm exactly once, in our own form.
    QCOMPARE(text.count("BEGIN:VALARM"), 1);
    // The two forms are told apart by the description: an alarm written from the note carries the
    // title, Dentist, while the alarms in the rows say Soon or nothing.
    QCOMPARE(text.contains("ACTION:DISPLAY\r\nDESCRIPTION:Dentist\r\nTRIGGER:"), !kept);
    if (kept) {
        for (const QString &line : alarm)
            QVERIFY2(text.contains((line + QStringLiteral("\r\n")).toUtf8()), qPrintable(line));
    }

    // The second round reads our own form of the alarm. It must give the same leads again, and one
    // alarm in the next export, whether it came from the note or from kept lines.
    QVERIFY(importer.importBytes(text));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(noteTitled(QStringLiteral("Dentist"))->alarms().offsetsText(), leads);
    QCOMPARE(exporter.exportNotes(m_store->loadedNotes()).count("BEGIN:VALARM"), 1);
}

// Starts from alarms set in the program and covers both ends of what a note allows, 0 minutes and
// kMaxMinutesBefore.
void TestIcalImport::alarmsExportAndRoundTrip()
{
    CNoteItem *note = StoreTest::newNote(QStringLiteral("Flight; to Chengdu"), QStringLiteral("2027-04-02 07:10:00"),
                                         QByteArray(), StateNew, 0, TypeSchedule);
    CNoteAlarms alarms;
    for (const int minutes : {0, 15, 120, 1440, CNoteAlarms::kMaxMinutesBefore})
        QVERIFY(alarms.addMinutesBefore(minutes));
    note->setAlarms(alarms);
    QCOMPARE(m_store->insertNote(note), QString());

    CIcalExporter exporter(*m_store);
    const QByteArray text = exporter.exportNotes({note});
    // The triggers are written in the largest unit that fits: 120 minutes are 2 hours, 1440 a day,
    // and the largest lead 28 days. The description is the title of the note and is escaped like
    // it.
    for (const char *trigger : {"PT0S", "-PT15M", "-PT2H", "-P1D", "-P28D"})
        QVERIFY2(
            text.contains(QByteArray("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Flight\\; to Chengdu\r\nTRIGGER:")
                          + trigger + "\r\nEND:VALARM\r\n"),
            trigger);

    // libical reads every alarm as a display alarm that many seconds before the start.
    CIcalComponentPtr parsed(icalparser_parse_string(text.constData()));
    QVERIFY(parsed);
    QCOMPARE(icalcomponent_count_errors(parsed.get()), 0);
    icalcomponent *event = icalcomponent_get_first_component(parsed.get(), ICAL_VEVENT_COMPONENT);
    QVERIFY(event);
    QList<int> seconds;
    for (icalcomponent *alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        QCOMPARE(icalproperty_get_action(icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY)),
                 ICAL_ACTION_DISPLAY);
        // A trigger holds either a set time or a duration. A null time shows that it is relative,
        // and only then does the duration mean anything; it is negative before the start.
        const icaltriggertype trigger = icalproperty_get_trigger(
            icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
        QVERIFY(icaltime_is_null_time(trigger.time));
        seconds << icaldurationtype_as_int(trigger.duration);
    }
    // The order counts as well: the alarms go out from the shortest lead to the longest.
    QCOMPARE(seconds, (QList<int>{0, -15 * 60, -2 * 3600, -86400, -28 * 86400}));

    // A fresh account gets the same alarms, and a second import neither adds nor doubles them.
    std::unique_ptr<CDatabaseManager> fresh = freshAccount(QStringLiteral("alarms.mirelo"));
    QVERIFY(fresh);
    CIcalImporter importer(*fresh);
    QVERIFY2(importer.importBytes(text), qPrintable(importer.error()));
    QCOMPARE(importer.added(), 1);
    fresh->loadAllNotes();
    QCOMPARE(fresh->loadedNotes().size(), 1);
    const CNoteItem *copy = fresh->loadedNotes().constFirst();
    QCOMPARE(copy->alarms().minutesBefore, alarms.minutesBefore);
    const QByteArray again = CIcalExporter(*fresh).exportNotes(fresh->loadedNotes());
    // The fresh account writes five alarms again. Had the import also kept their lines beside the
    // note's own alarms, there would be ten.
    QCOMPARE(again.count("BEGIN:VALARM"), 5);
    QVERIFY(importer.importBytes(again));
    QCOMPARE(importer.added(), 0);
    QCOMPARE(importer.updated(), 1);
    fresh->loadAllNotes();
    QCOMPARE(fresh->loadedNotes().constFirst()->alarms().minutesBefore, alarms.minutesBefore);
    // The note was never synchronised in this account, so being updated by the second import must
    // leave it new and not turn it into a modified one.
    QCOMPARE(fresh->loadedNotes().constFirst()->state(), StateNew);
}

// Makes a main() that runs the tests with a core application only, without a display. The include
// after it is needed because the class with Q_OBJECT is defined in this source file, so the code
// moc generates for it has to be compiled here.
QTEST_GUILESS_MAIN(TestIcalImport)
#include "tst_icalimport.moc"
