/*
 * Computes where the Sun stands from fixed cosine series for the Earth's orbit, and inverts that
 * to find when it reaches a given longitude. The geometric longitude comes straight from the
 * series, the apparent one adds nutation and aberration, and the search for a term's instant
 * evaluates the apparent one again and again until its guess settles. Julian dates are in TT
 * throughout, but the series take millennia while nutation takes centuries. The tables are
 * constant and no results are kept, so calls may come in any order.
 */
#include "CSolarTerms.h"

#include "CAstroTime.h"
#include "CNutation.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double RadToDeg = 180.0 / Pi;

// Heliocentric series of the Earth (a truncated planetary theory): each term is
// A cos(B + C tau), with A in 1e-8 radian (or 1e-8 AU for the radius), tau in Julian
// millennia of TT since J2000.0.
struct Term
{
    // The phase is in radians and the frequency in radians per millennium, so the cosine takes
    // them without conversion.
    double a, b, c;
};

const Term L0[] = {
    {175347046, 0, 0},
    {3341656, 4.6692568, 6283.0758500},
    {34894, 4.62610, 12566.15170},
    {3497, 2.7441, 5753.3849},
    {3418, 2.8289, 3.5231},
    {3136, 3.6277, 77713.7715},
    {2676, 4.4181, 7860.4194},
    {2343, 6.1352, 3930.2097},
    {1324, 0.7425, 11506.7698},
    {1273, 2.0371, 529.6910},
    {1199, 1.1096, 1577.3435},
    {990, 5.233, 5884.927},
    {902, 2.045, 26.298},
    {857, 3.508, 398.149},
    {780, 1.179, 5223.694},
    {753, 2.533, 5507.553},
    {505, 4.583, 18849.228},
    {492, 4.205, 775.523},
    {357, 2.920, 0.067},
    {317, 5.849, 11790.629},
    {284, 1.899, 796.298},
    {271, 0.315, 10977.079},
    {243, 0.345, 5486.778},
    {206, 4.806, 2544.314},
    {205, 1.869, 5573.143},
    {202, 2.458, 6069.777},
    {156, 0.833, 213.299},
    {132, 3.411, 2942.463},
    {126, 1.083, 20.775},
    {115, 0.645, 0.980},
    {103, 0.636, 4694.003},
    {102, 0.976, 15720.839},
    {102, 4.267, 7.114},
    {99, 6.21, 2146.17},
    {98, 0.68, 155.42},
    {86, 5.98, 161000.69},
    {85, 1.30, 6275.96},
    {85, 3.67, 71430.70},
    {80, 1.81, 17260.15},
    {79, 3.04, 12036.46},
    {75, 1.76, 5088.63},
    {74, 3.50, 3154.69},
    {74, 4.68, 801.82},
    {70, 0.83, 9437.76},
    {62, 3.98, 8827.39},
    {61, 1.82, 7084.90},
    {57, 2.78, 6286.60},
    {56, 4.39, 14143.50},
    {56, 3.47, 6279.55},
    {52, 0.19, 12139.55},
    {52, 1.33, 1748.02},
    {51, 0.28, 5856.48},
    {49, 0.49, 1194.45},
    {41, 5.37, 8429.24},
    {41, 2.40, 19651.05},
    {39, 6.17, 10447.39},
    {37, 6.04, 10213.29},
    {37, 2.57, 1059.38},
    {36, 1.71, 2352.87},
    {36, 1.78, 6812.77},
    {33, 0.59, 17789.85},
    {30, 0.44, 83996.85},
    {30, 2.74, 1349.87},
    {25, 3.16, 4690.48},
};

const Term L1[] = {
    {628331966747, 0, 0},       {206059, 2.678235, 6283.075850},
    {4303, 2.6351, 12566.1517}, {425, 1.590, 3.523},
    {119, 5.796, 26.298},       {109, 2.966, 1577.344},
    {93, 2.59, 18849.23},       {72, 1.14, 529.69},
    {68, 1.87, 398.15},         {67, 4.41, 5507.55},
    {59, 2.89, 5223.69},        {56, 2.17, 155.42},
    {45, 0.40, 796.30},         {36, 0.47, 775.52},
    {29, 2.65, 7.11},           {21, 5.34, 0.98},
    {19, 1.85, 5486.78},        {19, 4.97, 213.30},
    {17, 2.99, 6275.96},        {16, 0.03, 2544.31},
    {16, 1.43, 2146.17},        {15, 1.21, 10977.08},
    {12, 2.83, 1748.02},        {12, 3.26, 5088.63},
    {12, 5.27, 1194.45},        {12, 2.08, 4694.00},
    {11, 0.77, 553.57},         {10, 1.30, 6286.60},
    {10, 4.24, 1349.87},        {9, 2.70, 242.73},
    {9, 5.64, 951.72},          {8, 5.30, 2352.87},
    {6, 2.65, 9437.76},         {6, 4.67, 4690.48},
};

const Term L2[] = {
    {52919, 0, 0},      {8720, 1.0721, 6283.0758}, {309, 0.867, 12566.152}, {27, 0.05, 3.52},   {16, 5.19, 26.30},
    {16, 3.68, 155.42}, {10, 0.76, 18849.23},      {9, 2.06, 77713.77},     {7, 0.83, 775.52},  {5, 4.66, 1577.34},
    {4, 1.03, 7.11},    {4, 3.44, 5573.14},        {3, 5.14, 796.30},       {3, 6.05, 5507.55}, {3, 1.19, 242.73},
    {3, 6.12, 529.69},  {3, 0.31, 398.15},         {3, 2.28, 553.57},       {2, 4.38, 5223.69}, {2, 3.75, 0.98},
};

const Term L3[] = {
    {289, 5.844, 6283.076}, {35, 0, 0},          {17, 5.49, 12566.15}, {3, 5.20, 155.42},
    {1, 4.72, 3.52},        {1, 5.30, 18849.23}, {1, 5.97, 242.73},
};

const Term L4[] = {{114, 3.142, 0}, {8, 4.13, 6283.08}, {1, 3.84, 12566.15}};

const Term L5[] = {{1, 3.14, 0}};

// Radius vector: only its leading terms matter here (it scales the aberration).
const Term R0[] = {
    {100013989, 0, 0},
    {1670700, 3.0984635, 6283.0758500},
    {13956, 3.05525, 12566.15170},
    {3084, 5.1985, 77713.7715},
    {1628, 1.1739, 5753.3849},
    {1576, 2.8469, 7860.4194},
    {925, 5.453, 11506.770},
    {542, 4.564, 3930.210},
    {472, 3.661, 5884.927},
};

const Term R1[] = {{103019, 1.107490, 6283.075850}, {1721, 1.0644, 12566.1517}, {702, 3.142, 0}};

const Term R2[] = {{4359, 5.7846, 6283.0758}, {124, 5.579, 12566.152}};

// N is deduced from the array, so rows can be added to or dropped from a table without keeping a
// count in step.
template<size_t N> double series(const Term (&terms)[N], double tau)
{
    double sum = 0;
    for (const Term &term : terms)
        sum += term.a * std::cos(term.b + term.c * tau);
    return sum;
}

double normalized(double degrees)
{
    // fmod keeps the sign of its argument, so -30 stays -30 and needs a full turn added to become
    // 330.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Heliocentric longitude of the Earth in radians.
double earthLongitude(double tau)
{
    // Nested form of L0 + L1 tau + L2 tau^2 and so on up to tau^5. The constant row of L1 alone
    // adds about 6283 radians per millennium, so the result spans many turns and the caller has to
    // reduce it.
    const double l =
        series(L0, tau)
        + tau
              * (series(L1, tau)
                 + tau * (series(L2, tau) + tau * (series(L3, tau) + tau * (series(L4, tau) + tau * series(L5, tau)))));
    return l * 1e-8;
}

double earthRadius(double tau)
{
    // Same nesting as the longitude, here in AU because of the 1e-8 scale.
    return (series(R0, tau) + tau * (series(R1, tau) + tau * series(R2, tau))) * 1e-8;
}

// Names by longitude / 15, starting at 0 degrees.
const char *const TermNames[CSolarTerms::TermCount] = {
    "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至", "小暑", "大暑", "立秋", "处暑", "白露",
    "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至", "小寒", "大寒", "立春", "雨水", "惊蛰",
};

} // namespace

double CSolarTerms::geometricLongitude(double jdTT)
{
    // 365250 days are ten Julian centuries. Passing centuries to the series instead would make
    // every frequency act ten times too fast.
    const double tau = (jdTT - CAstroTime::J2000) / 365250.0;
    // Geocentric = heliocentric + 180 degrees; the small shift to the FK5 frame is -0.09033".
    return normalized(earthLongitude(tau) * RadToDeg + 180.0 - 0.09033 / 3600.0);
}

double CSolarTerms::aberration(double jdTT)
{
    const double tau = (jdTT - CAstroTime::J2000) / 365250.0;
    // The divisor is the distance in AU, so the shift is largest when the Earth is nearest the
    // Sun. It is negative: the Sun appears slightly behind its geometric place.
    return -20.4898 / 3600.0 / earthRadius(tau);
}

double CSolarTerms::apparentLongitude(double jdTT)
{
    const double centuries = CAstroTime::centuriesSinceJ2000(jdTT);
    // The sum can leave the range by a few arc seconds near 0 degrees, so it is reduced again
    // although the geometric part already was.
    return normalized(geometricLongitude(jdTT) + CNutation::inLongitude(centuries) + aberration(jdTT));
}

double CSolarTerms::termInstant(int year, int degrees)
{
    // Start from the mean motion counted from the March equinox; the terms from 285 degrees
    // on (小寒, 大寒, 立春, 雨水, 惊蛰) fall before it in the same Gregorian year.
    const double marchEquinox = 2451623.80984 + 365.242374 * (year - 2000);
    // Treats the Sun as moving evenly through the year. For 270 degrees this gives 273.93 days,
    // which from the equinox of March 2000 leads to 21 December 2000.
    double offset = degrees / 360.0 * 365.2422;
    // For 285 degrees the offset 289.15 becomes -76.09 days, early January of the same year.
    // Without this step these terms would be found one year late.
    if (degrees >= 285)
        offset -= 365.2422;
    double jd = marchEquinox + offset;
    // Newton steps with the Sun's speed from its mean motion and equation of the centre.
    for (int i = 0; i < 20; ++i) {
        // The gap is brought to the shorter way round the circle. With a target of 0 and the Sun
        // at 359.5, the raw -359.5 becomes 0.5, so the guess moves on half a day instead of back a
        // whole year.
        double difference = std::fmod(degrees - apparentLongitude(jd), 360.0);
        if (difference > 180)
            difference -= 360;
        else if (difference < -180)
            difference += 360;
        // The Sun's mean anomaly; dividing by RadToDeg turns degrees into radians.
        const double anomaly = (357.52911 + 0.98560028 * (jd - CAstroTime::J2000)) / RadToDeg;
        // Degrees per day, between about 0.953 and 1.019, so the division below can never meet
        // zero. An approximate speed is enough: it affects how quickly the steps shrink, while the
        // target is set by the full series.
        const double speed = 0.98564736 + 0.03294 * std::cos(anomaly) + 0.000688 * std::cos(2 * anomaly);
        const double step = difference / speed;
        jd += step;
        // A millionth of a day is under a tenth of a second. The limit of 20 rounds ends the loop
        // even if the steps do not get that small.
        if (std::fabs(step) < 1e-6)
            break;
    }
    return jd;
}

QString CSolarTerms::termName(int degrees)
{
    // This check also guards the table: what passes gives an index from 0 to 23.
    if (degrees < 0 || degrees >= 360 || degrees % 15 != 0)
        return QString();
    return QString::fromUtf8(TermNames[degrees / 15]);
}
