// Figures for the lunar labels of a month page (42 day cells) against the packed month-length
// table they used to come from, measured side by side in this process.
//
//   bench_calendar [rounds]      default: 20
//
// Printed: a page whose years are already computed (the usual case while paging), and a page
// that first has to compute its years from the astronomy (once per year and process). The goal
// is 1 ms or less per page. Build with optimisation for meaningful figures.

#include "LunarCalendar.h"
#include "PackedLunarTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include <vector>

namespace {

constexpr int CellsPerPage = 42;

// First day of the page of a month: the Monday on or before the 1st.
QDate pageStart(int year, int month)
{
    const QDate first(year, month, 1);
    return first.addDays(1 - first.dayOfWeek());
}

// Runs one page's labels for every page start; returns nanoseconds per page. The summed
// lengths keep the work from being optimised away.
double timePages(const std::vector<QDate> &pages, const std::function<QString(const QDate &)> &label, qint64 *sink)
{
    QElapsedTimer timer;
    timer.start();
    for (const QDate &start : pages) {
        for (int i = 0; i < CellsPerPage; ++i)
            *sink += label(start.addDays(i)).size();
    }
    return double(timer.nsecsElapsed()) / double(pages.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = qMax(1, app.arguments().value(1, QStringLiteral("20")).toInt());
    QTextStream out(stdout);
    qint64 sink = 0;

    const auto computed = [](const QDate &date) { return lunarDayText(date, LunarDayText::WithTermsAndFestivals); };
    const auto packed = [](const QDate &date) { return packedLunarLabel(date, 2); };

    // Pages the packed table covers in full: March 1921 .. December 2020.
    std::vector<QDate> pages;
    for (int year = 1921; year <= 2020; ++year) {
        for (int month = (year == 1921 ? 3 : 1); month <= 12; ++month)
            pages.push_back(pageStart(year, month));
    }

    // Cold: the first pass computes every year once.
    const double coldComputed = timePages(pages, computed, &sink);
    const double coldPacked = timePages(pages, packed, &sink);
    // A page per year is what actually pays for the computation.
    std::vector<QDate> januaries;
    for (int year = 2101 - 1; year >= 2021; --year)
        januaries.push_back(pageStart(year, 1));
    const double firstPageOfYear = timePages(januaries, computed, &sink);
    const double firstPageOfYearPacked = timePages(
        januaries,
        [](const QDate &date) {
        return packedLunarLabel(date.addYears(-100), 2); // same work, inside the table's span
        },
        &sink);

    double warmComputed = 0;
    double warmPacked = 0;
    for (int round = 0; round < rounds; ++round) {
        warmComputed += timePages(pages, computed, &sink);
        warmPacked += timePages(pages, packed, &sink);
    }
    warmComputed /= rounds;
    warmPacked /= rounds;

    const auto line = [&out](const char *what, double ns, double referenceNs) {
        out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << QString::number(ns / 1000.0, 'f', 2)
            << " us/page  (packed table " << QString::number(referenceNs / 1000.0, 'f', 2) << " us/page, ratio "
            << QString::number(ns / referenceNs, 'f', 2) << ")\n";
    };
    out << "Lunar labels of a 42-day month page, " << pages.size() << " pages 1921-2020, " << rounds << " rounds\n";
    line("computed years, cached (lunarDayText)", warmComputed, warmPacked);
    line("first pass over 1921-2020 (computes years)", coldComputed, coldPacked);
    line("first page of an uncached year 2021-2100", firstPageOfYear, firstPageOfYearPacked);
    out << "(checksum " << sink << ")\n";
    return 0;
}
