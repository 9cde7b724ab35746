// Figures for importing an iCalendar file against libical parsing the same file in this process.
//
//   bench_ical [events]      default: 20000
//
// The file is written first, in the shape of a mail client's export: a VTIMEZONE, events in
// that zone, in UTC, all day and floating; one in ten recurring with an exception, one in five
// with an alarm, one in four with an HTML alternative. Printed: libical's icalparser_parse_string
// of the whole file (the floor: parsing it is the least any import does), a first import into a
// fresh store (reading, one component at a time through libical, mapping, writing every note in
// one transaction), and the same file imported again (every note found by its UID, none
// changed), each as processor time, events per second and the ratio to libical's parse (goal
// for the first import: 2 or less). Two partial runs show where the time goes: the file split
// and parsed one component at a time, and that plus the mapping onto notes; the rest of an
// import is the store's (rows, calendar links, marking notes for the search index). The search
// index catches up after the commit on the store's own thread: the import and that catch-up
// together are printed as the process's processor time (both threads) and wall time until the
// index holds every note. Best of three runs each.
// Build with optimisation (Release).

#include "BenchSupport.h"
#include "CDatabaseManager.h"
#include "CIcalImporter.h"
#include "CIcalNoteMapping.h"
#include "CIcalReader.h"
#include "CIcalTimeZones.h"
#include "CPasswordHasher.h"
#include "DateTimeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>

namespace {

const char kZone[] = "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\n"
                     "DTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:+0200\r\n"
                     "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\n"
                     "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                     "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

QByteArray calendarOf(int events)
{
    QByteArray file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mirelo bench//EN\r\nMETHOD:PUBLISH\r\n";
    file += kZone;
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < events; ++i) {
        const QDateTime at = base.addSecs(qint64(i) * 3 * 3600 + qint64(i % 7) * 900);
        const QByteArray clock = at.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
        file += "BEGIN:VEVENT\r\nUID:bench-" + QByteArray::number(i) + "@example.org\r\n";
        file += "DTSTAMP:20261201T090000Z\r\nCREATED:20261201T090000Z\r\nSEQUENCE:0\r\n";
        switch (i % 10) {
        case 0:
            file += "DTSTART;VALUE=DATE:" + clock.left(8) + "\r\nDTEND;VALUE=DATE:"
                    + at.date().addDays(1).toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\r\n";
            break;
        case 1:
        case 2:
            file += "DTSTART:" + clock + "Z\r\nDTEND:"
                    + at.addSecs(3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1() + "\r\n";
            break;
        case 3:
            file += "DTSTART:" + clock + "\r\nDURATION:PT45M\r\n";
            break;
        default:
            file += "DTSTART;TZID=\"W. Europe Standard Time\":" + clock + "\r\nDTEND;TZID=\"W. Europe Standard Time\":"
                    + at.addSecs(1800).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "\r\n";
            break;
        }
        file += "SUMMARY:Meeting " + QByteArray::number(i) + " about the quarterly figures\\, part "
                + QByteArray::number(i % 13) + "\r\n";
        file += "DESCRIPTION:Agenda for meeting " + QByteArray::number(i)
                + ":\\n1. Figures of the last quarter\\n2. Plans for the next one\\n3. Any other business"
                  "\\n\\nPlease bring the printed\r\n  report and your notes.\r\n";
        file += "LOCATION:Room " + QByteArray::number(100 + i % 40) + "\r\n";
        file += "CLASS:PUBLIC\r\nTRANSP:OPAQUE\r\nX-MICROSOFT-CDO-BUSYSTATUS:BUSY\r\n";
        if (i % 4 == 1)
            file += "X-ALT-DESC;FMTTYPE=text/html:<html><body><p><b>Agenda</b> for meeting " + QByteArray::number(i)
                    + "</p><ol><li>Figures</li><li>Plans</li></ol><script>x()</script></body></html>\r\n";
        if (i % 10 == 5)
            file += "RRULE:FREQ=WEEKLY;COUNT=10\r\nEXDATE;TZID=\"W. Europe Standard Time\":"
                    + at.addDays(7).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "\r\n";
        if (i % 5 == 2)
            file += "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n";
        file += "END:VEVENT\r\n";
    }
    file += "END:VCALENDAR\r\n";
    return file;
}

struct Run
{
    double cpuMs = 1e300;
    double wallMs = 1e300;
};

void keepBest(Run &best, double cpu, double wall)
{
    best.cpuMs = std::min(best.cpuMs, cpu);
    best.wallMs = std::min(best.wallMs, wall);
}

double processCpuMillis()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Returns once the store's indexer has caught up with every note marked.
void waitForTextIndex(CDatabaseManager &store)
{
    QEventLoop loop;
    QObject::connect(&store, &CDatabaseManager::textIndexProgress, &loop, [&](int done, int total) {
        if (done >= total && store.textIndexPending() == 0)
            loop.quit();
    });
    if (store.textIndexPending() > 0)
        loop.exec();
}

void print(const char *what, const Run &run, int events, const Run &reference)
{
    std::printf("%-34s %9.1f ms cpu %9.1f ms wall %10.0f events/s   ratio %.2f\n", what, run.cpuMs, run.wallMs,
                events / (run.cpuMs / 1000.0), run.cpuMs / reference.cpuMs);
}

} // namespace

int main(int argc, char *argv[])
{
    DateTimeText::readLocalZoneOnce();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int events = args.isEmpty() ? 20000 : args.first().toInt();
    if (events < 1) {
        std::fprintf(stderr, "usage: bench_ical [events]\n");
        return 1;
    }
    CPasswordHasher::useFastLimitsForTesting();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ics"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(calendarOf(events)) < 0)
            return 2;
    }
    std::printf("%d events, %.1f MB\n", events, double(QFile(path).size()) / (1024 * 1024));

    Run parse;
    Run split;
    Run mapped;
    Run first;
    Run indexed;
    Run again;
    for (int round = 0; round < 3; ++round) {
        // The floor: libical's parse of the same bytes, read the same way.
        QElapsedTimer wall;
        wall.start();
        const double parseCpu = BenchSupport::cpuMillisOf([&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            icalcomponent *calendar = icalparser_parse_string(bytes.constData());
            icalcomponent_free(calendar);
        });
        keepBest(parse, parseCpu, double(wall.nsecsElapsed()) / 1e6);

        // Where an import's time goes: the file split and each component parsed alone, then
        // also mapped onto notes (everything but the store).
        for (const bool map : {false, true}) {
            wall.restart();
            const double cpu = BenchSupport::cpuMillisOf([&] {
                CIcalReader reader;
                reader.readFile(path);
                CIcalTimeZones zones;
                CIcalNoteMapping mapping(zones);
                for (const CIcalReader::Block &block : reader.blocks()) {
                    QString reason;
                    CIcalComponentPtr component = reader.parse(block, &reason);
                    if (block.name == "VTIMEZONE") {
                        zones.addDefinition(component.release());
                        continue;
                    }
                    CIcalEntry entry;
                    if (map && component)
                        mapping.read(component.get(), reader.calendars().first(), &entry, &reason);
                }
            });
            keepBest(map ? mapped : split, cpu, double(wall.nsecsElapsed()) / 1e6);
        }

        CDatabaseManager store;
        if (!store.openDatabase(dir.filePath(QStringLiteral("bench-%1.mirelo").arg(round)))
            || !store.saveUser(QStringLiteral("bench"), QStringLiteral("bench-password"), 0).isEmpty())
            return 2;
        CIcalImporter importer(store);
        bool ok = false;
        wall.restart();
        const double processStart = processCpuMillis();
        double cpu = BenchSupport::cpuMillisOf([&] { ok = importer.importFile(path); });
        keepBest(first, cpu, double(wall.nsecsElapsed()) / 1e6);
        if (!ok || importer.added() != events) {
            std::fprintf(stderr, "import failed: %s (%d added)\n", qPrintable(importer.error()), importer.added());
            return 2;
        }
        waitForTextIndex(store);
        keepBest(indexed, processCpuMillis() - processStart, double(wall.nsecsElapsed()) / 1e6);
        wall.restart();
        cpu = BenchSupport::cpuMillisOf([&] { ok = importer.importFile(path); });
        keepBest(again, cpu, double(wall.nsecsElapsed()) / 1e6);
        if (!ok || importer.updated() != events)
            return 2;
    }
    print("libical parse (reference)", parse, events, parse);
    print("  split, each component parsed", split, events, parse);
    print("  ... and mapped onto notes", mapped, events, parse);
    print("import into a fresh store", first, events, parse);
    print("  ... and its search index caught up", indexed, events, parse);
    print("import again (all found by UID)", again, events, parse);
    std::printf("peak memory %.0f MB\n", BenchSupport::peakRssMb());
    return 0;
}
