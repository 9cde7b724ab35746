#include "CChineseCalendar.h"

#include "CAstroTime.h"
#include "CNewMoons.h"
#include "CSolarTerms.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <map>
#include <vector>

namespace {

constexpr int WinterSolstice = 270;

// Day numbers (as QDate::toJulianDay) in China of the 24 terms of one Gregorian year, indexed
// by longitude / 15; each is computed when first asked for (0 until then).
using YearTerms = std::array<qint64, CSolarTerms::TermCount>;

// The months from the one holding the winter solstice of December (year - 1) up to, not
// including, the one holding the solstice of December (year).
struct SolsticeYear
{
    std::vector<qint64> starts; // first day of each month, then the first day of the next month 11
    std::vector<int> numbers;
    std::vector<bool> leaps;
    int firstMonthOne = 0; // index of month 1, where the lunar year `year` begins
};

QMutex g_mutex;
std::map<int, YearTerms> g_terms;
std::map<int, SolsticeYear> g_solsticeYears;

qint64 termDay(int year, int degrees)
{
    qint64 &day = g_terms[year][degrees / 15];
    if (day == 0)
        day = CAstroTime::chinaDayOf(CSolarTerms::termInstant(year, degrees));
    return day;
}

qint64 newMoonDay(int k)
{
    return CAstroTime::chinaDayOf(CNewMoons::newMoon(k));
}

SolsticeYear computeSolsticeYear(int year)
{
    const qint64 solstice = termDay(year - 1, WinterSolstice);
    const qint64 nextSolstice = termDay(year, WinterSolstice);

    // Month 11 begins with the last new moon on or before the solstice's day.
    int k = CNewMoons::lunationNear(CSolarTerms::termInstant(year - 1, WinterSolstice));
    qint64 start = newMoonDay(k);
    while (start > solstice)
        start = newMoonDay(--k);
    for (qint64 next = newMoonDay(k + 1); next <= solstice; next = newMoonDay(k + 1)) {
        ++k;
        start = next;
    }

    SolsticeYear result;
    result.starts.push_back(start);
    for (qint64 next = newMoonDay(++k); next <= nextSolstice; next = newMoonDay(++k))
        result.starts.push_back(next);
    // The last start collected is the next month 11: it closes the span.
    const int months = int(result.starts.size()) - 1;

    // Principal terms in the span: the first solstice and those of `year` up to 240 degrees.
    std::vector<qint64> principal{solstice};
    for (int degrees = 0; degrees < 360; degrees += 30) {
        if (degrees != WinterSolstice)
            principal.push_back(termDay(year, degrees));
    }

    int leapIndex = -1;
    if (months == 13) {
        for (int i = 0; i < months && leapIndex < 0; ++i) {
            bool hasPrincipal = false;
            for (qint64 day : principal)
                hasPrincipal = hasPrincipal || (day >= result.starts[i] && day < result.starts[i + 1]);
            if (!hasPrincipal)
                leapIndex = i;
        }
    }

    int number = 11;
    for (int i = 0; i < months; ++i) {
        const bool leap = i == leapIndex;
        if (i > 0 && !leap)
            number = number % 12 + 1;
        result.numbers.push_back(number);
        result.leaps.push_back(leap);
        if (number == 1 && !leap && result.firstMonthOne == 0)
            result.firstMonthOne = i;
    }
    return result;
}

const SolsticeYear &solsticeYear(int year)
{
    auto found = g_solsticeYears.find(year);
    if (found != g_solsticeYears.end())
        return found->second;
    return g_solsticeYears.emplace(year, computeSolsticeYear(year)).first->second;
}

bool covered(const QDate &date)
{
    return date.isValid() && date >= CChineseCalendar::firstCoveredDate()
           && date <= CChineseCalendar::lastCoveredDate();
}

} // namespace

CLunarDate CChineseCalendar::lunarDate(const QDate &date)
{
    if (!covered(date))
        return CLunarDate();

    const qint64 day = date.toJulianDay();
    int year = date.year();
    QMutexLocker locker(&g_mutex);
    // After the solstice the date can only belong to the span that ends next December.
    if (day > termDay(year, WinterSolstice))
        ++year;
    const SolsticeYear *span = &solsticeYear(year);
    if (day < span->starts.front())
        span = &solsticeYear(--year);
    else if (day >= span->starts.back())
        span = &solsticeYear(++year);

    CLunarDate result;
    for (size_t i = 0; i + 1 < span->starts.size(); ++i) {
        if (day < span->starts[i + 1]) {
            result.year = int(i) < span->firstMonthOne ? year - 1 : year;
            result.month = span->numbers[i];
            result.leap = span->leaps[i];
            result.day = int(day - span->starts[i]) + 1;
            break;
        }
    }
    return result;
}

QList<CLunarMonth> CChineseCalendar::monthsOfYear(int year)
{
    QList<CLunarMonth> months;
    if (year < firstCoveredDate().year() || year > lastCoveredDate().year())
        return months;
    QMutexLocker locker(&g_mutex);
    // Made once per year: a month page expands hundreds of lunar rules, each asking for years.
    static std::map<int, QList<CLunarMonth>> made;
    if (const auto found = made.find(year); found != made.end())
        return found->second;
    const auto collect = [&months](const SolsticeYear &span, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            CLunarMonth month;
            month.month = span.numbers[i];
            month.leap = span.leaps[i];
            month.firstDay = QDate::fromJulianDay(span.starts[i]);
            month.days = int(span.starts[i + 1] - span.starts[i]);
            months.append(month);
        }
    };
    // 正月 to the month before the next 十一月 lie in this span, the rest in the next one.
    const SolsticeYear &span = solsticeYear(year);
    collect(span, size_t(span.firstMonthOne), span.starts.size() - 1);
    const SolsticeYear &next = solsticeYear(year + 1);
    collect(next, 0, size_t(next.firstMonthOne));
    made.emplace(year, months);
    return months;
}

int CChineseCalendar::solarTermDegrees(const QDate &date)
{
    if (!covered(date))
        return -1;
    // Each Gregorian month holds two terms: January 小寒 (285) and 大寒 (300), and so on.
    const int first = (285 + 30 * (date.month() - 1)) % 360;
    const qint64 day = date.toJulianDay();
    QMutexLocker locker(&g_mutex);
    for (int degrees : {first, (first + 15) % 360}) {
        if (termDay(date.year(), degrees) == day)
            return degrees;
    }
    return -1;
}
