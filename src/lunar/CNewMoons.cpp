#include "CNewMoons.h"

#include "CAstroTime.h"
#include "CSolarTerms.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DegToRad = Pi / 180.0;
constexpr double SynodicMonth = 29.530588861;
constexpr double MeanNewMoonJ2000 = 2451550.09766;

// Periodic terms of the Moon's longitude (a truncated lunar theory): multiples of the mean
// elongation D, the Sun's mean anomaly M, the Moon's mean anomaly M' and its argument of
// latitude F, with the sine coefficient in 1e-6 degree. Terms in M are scaled by the
// eccentricity factor E once per unit of |M|.
struct LongitudeTerm
{
    signed char d, m, mp, f;
    int coefficient;
};

const LongitudeTerm Terms[] = {
    {0, 0, 1, 0, 6288774}, {2, 0, -1, 0, 1274027}, {2, 0, 0, 0, 658314},  {0, 0, 2, 0, 213618}, {0, 1, 0, 0, -185116},
    {0, 0, 0, 2, -114332}, {2, 0, -2, 0, 58793},   {2, -1, -1, 0, 57066}, {2, 0, 1, 0, 53322},  {2, -1, 0, 0, 45758},
    {0, 1, -1, 0, -40923}, {1, 0, 0, 0, -34720},   {0, 1, 1, 0, -30383},  {2, 0, 0, -2, 15327}, {0, 0, 1, 2, -12528},
    {0, 0, 1, -2, 10980},  {4, 0, -1, 0, 10675},   {0, 0, 3, 0, 10034},   {4, 0, -2, 0, 8548},  {2, 1, -1, 0, -7888},
    {2, 1, 0, 0, -6766},   {1, 0, -1, 0, -5163},   {1, 1, 0, 0, 4987},    {2, -1, 1, 0, 4036},  {2, 0, 2, 0, 3994},
    {4, 0, 0, 0, 3861},    {2, 0, -3, 0, 3665},    {0, 1, -2, 0, -2689},  {2, 0, -1, 2, -2602}, {2, -1, -2, 0, 2390},
    {1, 0, 1, 0, -2348},   {2, -2, 0, 0, 2236},    {0, 1, 2, 0, -2120},   {0, 2, 0, 0, -2069},  {2, -2, -1, 0, 2048},
    {2, 0, 1, -2, -1773},  {2, 0, 0, 2, -1595},    {4, -1, -1, 0, 1215},  {0, 0, 2, 2, -1110},  {3, 0, -1, 0, -892},
    {2, 1, 1, 0, -810},    {4, -1, -2, 0, 759},    {0, 2, -1, 0, -713},   {2, 2, -1, 0, -700},  {2, 1, -2, 0, 691},
    {2, -1, 0, -2, 596},   {4, 0, 1, 0, 549},      {0, 0, 4, 0, 537},     {4, -1, 0, 0, 520},   {1, 0, -2, 0, -487},
    {2, 1, 0, -2, -399},   {0, 0, 2, -2, -381},    {1, 1, 1, 0, 351},     {3, 0, -2, 0, -340},  {4, 0, -3, 0, 330},
    {2, -1, 2, 0, 327},    {0, 2, 1, 0, -323},     {1, 1, -1, 0, 299},    {2, 0, 3, 0, 294},
};

double normalized(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Difference Moon - Sun of the apparent longitudes, in (-180, 180]. The nutation shifts both
// alike, so it drops out: what remains is the Sun's aberration.
double elongation(double jdTT)
{
    const double difference = normalized(CNewMoons::geometricLongitude(jdTT) - CSolarTerms::geometricLongitude(jdTT)
                                         - CSolarTerms::aberration(jdTT));
    return difference > 180 ? difference - 360 : difference;
}

} // namespace

double CNewMoons::geometricLongitude(double jdTT)
{
    const double t = CAstroTime::centuriesSinceJ2000(jdTT);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double lp = 218.3164477 + 481267.88123421 * t - 0.0015786 * t2 + t3 / 538841 - t4 / 65194000;
    const double d = (297.8501921 + 445267.1114034 * t - 0.0018819 * t2 + t3 / 545868 - t4 / 113065000) * DegToRad;
    const double m = (357.5291092 + 35999.0502909 * t - 0.0001536 * t2 + t3 / 24490000) * DegToRad;
    const double mp = (134.9633964 + 477198.8675055 * t + 0.0087414 * t2 + t3 / 69699 - t4 / 14712000) * DegToRad;
    const double f = (93.2720950 + 483202.0175233 * t - 0.0036539 * t2 - t3 / 3526000 + t4 / 863310000) * DegToRad;
    const double a1 = (119.75 + 131.849 * t) * DegToRad;
    const double a2 = (53.09 + 479264.290 * t) * DegToRad;
    const double e = 1 - 0.002516 * t - 0.0000074 * t2;

    double sum = 0;
    for (const LongitudeTerm &term : Terms) {
        double coefficient = term.coefficient;
        const int eccentricityPower = term.m < 0 ? -term.m : term.m;
        for (int i = 0; i < eccentricityPower; ++i)
            coefficient *= e;
        sum += coefficient * std::sin(term.d * d + term.m * m + term.mp * mp + term.f * f);
    }
    // Venus, Jupiter and the flattening of the Earth.
    sum += 3958 * std::sin(a1) + 1962 * std::sin(lp * DegToRad - f) + 318 * std::sin(a2);
    return normalized(lp + sum * 1e-6);
}

int CNewMoons::lunationNear(double jdTT)
{
    return static_cast<int>(std::lround((jdTT - MeanNewMoonJ2000) / SynodicMonth));
}

double CNewMoons::newMoon(int k)
{
    // Mean new moon plus its largest periodic corrections (a few minutes off), then Newton
    // steps with the relative speed of Moon and Sun from their main inequalities.
    const double t = k / 1236.85;
    const double m = (2.5534 + 29.10535670 * k) * DegToRad;
    const double mp = (201.5643 + 385.81693528 * k + 0.0107582 * t * t) * DegToRad;
    const double f = (160.7108 + 390.67050284 * k - 0.0016118 * t * t) * DegToRad;
    double jd = MeanNewMoonJ2000 + SynodicMonth * k + 0.00015437 * t * t - 0.40720 * std::sin(mp)
                + 0.17241 * std::sin(m) + 0.01608 * std::sin(2 * mp) + 0.01039 * std::sin(2 * f)
                + 0.00739 * std::sin(mp - m) - 0.00514 * std::sin(mp + m);
    for (int i = 0; i < 20; ++i) {
        const double days = jd - CAstroTime::J2000;
        const double d = (297.8502 + 12.19074912 * days) * DegToRad;
        const double sunAnomaly = (357.5291 + 0.98560028 * days) * DegToRad;
        const double moonAnomaly = (134.9634 + 13.06499295 * days) * DegToRad;
        const double speed = 12.19074912 + 1.4340 * std::cos(moonAnomaly) + 0.2516 * std::cos(2 * d - moonAnomaly)
                             + 0.2801 * std::cos(2 * d) + 0.0974 * std::cos(2 * moonAnomaly)
                             - 0.0329 * std::cos(sunAnomaly);
        const double step = -elongation(jd) / speed;
        jd += step;
        if (std::fabs(step) < 1e-6)
            break;
    }
    return jd;
}
