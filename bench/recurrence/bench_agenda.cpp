// The agenda of one year over many series (what `mirelo-cli agenda` and the window ask for),
// against libical expanding the same Gregorian rules over the same year by itself.
//
//   bench_agenda [series] [rounds]      default: 1000 series, 10 rounds
//
// Series are mixed a quarter each daily, weekly, monthly and lunar (see BenchSeries.h), started
// over 2021-2025. Our figure covers all of them (lunar ones too, which libical cannot expand
// correctly); libical's covers the Gregorian three quarters only, so the ratio overstates our
// cost. Times are processor time of this thread, best of the rounds. Target: 50 ms or less.

#include "BenchSeries.h"
#include "BenchSupport.h"
#include "CDatabaseManager.h"
#include "COccurrenceQuery.h"
#include "CPasswordHasher.h"
#include "DateTimeText.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>

namespace {

const char kAccount[] = "bench";
const char kPassword[] = "bench-password";
const quint32 kSeed = 20270102u;

icaltimetype icalOf(const QDateTime &at)
{
    icaltimetype time = icaltime_null_time();
    time.year = at.date().year();
    time.month = at.date().month();
    time.day = at.date().day();
    time.hour = at.time().hour();
    time.minute = at.time().minute();
    time.second = at.time().second();
    return time;
}

// libical alone: parse each rule, jump to the year where it can, step through it.
int libicalYear(const QList<QByteArray> &rules, const QList<QDateTime> &starts, const QDate &first, const QDate &last)
{
    int found = 0;
    const icaltimetype from = icalOf(QDateTime(first, QTime(0, 0)));
    const icaltimetype to = icalOf(QDateTime(last, QTime(23, 59, 59)));
    for (int i = 0; i < rules.size(); ++i) {
        const icalrecurrencetype rule = icalrecurrencetype_from_string(rules.at(i).constData());
        icalrecur_iterator *iterator = icalrecur_iterator_new(rule, icalOf(starts.at(i)));
        if (!iterator)
            continue;
        if (rule.count == 0 && icaltime_compare(from, icalOf(starts.at(i))) > 0)
            icalrecur_iterator_set_start(iterator, from);
        for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next);
             next = icalrecur_iterator_next(iterator)) {
            if (icaltime_compare(next, to) > 0)
                break;
            if (icaltime_compare(next, from) >= 0)
                ++found;
        }
        icalrecur_iterator_free(iterator);
    }
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    DateTimeText::readLocalZoneOnce();
    QCoreApplication app(argc, argv);
    CPasswordHasher::useFastLimitsForTesting();
    const int series = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 10;
    const QDateTime first(QDate(2021, 1, 1), QTime(0, 0));

    QTemporaryDir dir;
    CDatabaseManager store;
    if (!store.openDatabase(dir.filePath(QStringLiteral("bench-agenda.mirelo")))
        || !store.saveUser(QLatin1String(kAccount), QLatin1String(kPassword), 1).isEmpty()
        || !BenchSupport::addSeries(store, series, first, kSeed))
        return 1;

    const QStringList rules = BenchSupport::seriesRules(series);
    QList<QByteArray> gregorian;
    QList<QDateTime> starts;
    for (int i = 0; i < series; ++i) {
        if (!rules.at(i).startsWith(QLatin1String("RSCALE"))) {
            gregorian.append(rules.at(i).toLatin1());
            starts.append(BenchSupport::seriesStart(i, first, kSeed));
        }
    }

    const QDate from(2026, 1, 1);
    const QDate to(2026, 12, 31);
    double bestFresh = 1e300;
    double bestKept = 1e300;
    double bestIcal = 1e300;
    qsizetype occurrences = 0;
    int icalOccurrences = 0;
    for (int round = 0; round < rounds; ++round) {
        // Fresh: every rule parsed and checked again, as one `mirelo-cli agenda` run does.
        bestFresh = std::min(bestFresh, BenchSupport::cpuMillisOf(
                                            [&] { occurrences = COccurrenceQuery(store).between(from, to).size(); }));
        bestIcal = std::min(
            bestIcal, BenchSupport::cpuMillisOf([&] { icalOccurrences = libicalYear(gregorian, starts, from, to); }));
    }
    // Kept: the window's query object keeps the parsed rules between pages.
    COccurrenceQuery kept(store);
    kept.between(from, to);
    for (int round = 0; round < rounds; ++round)
        bestKept = std::min(bestKept, BenchSupport::cpuMillisOf([&] { kept.between(from, to); }));

    std::printf("agenda of 2026 over %d series: processor time of this thread, best of %d rounds\n", series, rounds);
    std::printf("%-52s %9s %10s %7s\n", "measure", "ours ms", "libical ms", "ratio");
    std::printf("%-52s %9.2f %10.2f %7.2f\n", "all series, rules parsed afresh (mirelo-cli agenda)", bestFresh,
                bestIcal, bestFresh / bestIcal);
    std::printf("%-52s %9.2f %10.2f %7.2f\n", "all series, rules kept (the window)", bestKept, bestIcal,
                bestKept / bestIcal);
    std::printf("(%lld occurrences; libical %d from the %lld Gregorian series; target 50 ms or less)\n",
                static_cast<long long>(occurrences), icalOccurrences, static_cast<long long>(gregorian.size()));
    return 0;
}
