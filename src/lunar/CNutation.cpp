/*
 * Sums a short table of sine terms to give the shift of the equinox along the ecliptic at a given
 * time. The five angles of the Sun and Moon are worked out once per call as polynomials in t, and
 * each table row combines them with its own small integer multiples. Nothing is kept between
 * calls.
 */
#include "CNutation.h"

#include <cmath>

namespace {

constexpr double DegToRad = 3.14159265358979323846 / 180.0;

// Multiples of D, M, M', F, Omega, then the sine coefficient and its rate per century,
// in units of 0.0001 arc second. Terms below 0.005" are left out.
struct NutationTerm
{
    signed char d, m, mp, f, om;
    double coefficient, rate;
};

const NutationTerm Terms[] = {
    {0, 0, 0, 0, 1, -171996, -174.2}, {-2, 0, 0, 2, 2, -13187, -1.6}, {0, 0, 0, 2, 2, -2274, -0.2},
    {0, 0, 0, 0, 2, 2062, 0.2},       {0, 1, 0, 0, 0, 1426, -3.4},    {0, 0, 1, 0, 0, 712, 0.1},
    {-2, 1, 0, 2, 2, -517, 1.2},      {0, 0, 0, 2, 1, -386, -0.4},    {0, 0, 1, 2, 2, -301, 0},
    {-2, -1, 0, 2, 2, 217, -0.5},     {-2, 0, 1, 0, 0, -158, 0},      {-2, 0, 0, 2, 1, 129, 0.1},
    {0, 0, -1, 2, 2, 123, 0},         {2, 0, 0, 0, 0, 63, 0},         {0, 0, 1, 0, 1, 63, 0.1},
    {2, 0, -1, 2, 2, -59, 0},         {0, 0, -1, 0, 1, -58, -0.1},    {0, 0, 1, 2, 1, -51, 0},
    {-2, 0, 2, 0, 0, 48, 0},          {0, 0, -2, 2, 1, 46, 0},        {2, 0, 0, 2, 2, -38, 0},
};

} // namespace

double CNutation::inLongitude(double t)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double d = (297.85036 + 445267.111480 * t - 0.0019142 * t2 + t3 / 189474) * DegToRad;
    const double m = (357.52772 + 35999.050340 * t - 0.0001603 * t2 - t3 / 300000) * DegToRad;
    const double mp = (134.96298 + 477198.867398 * t + 0.0086972 * t2 + t3 / 56250) * DegToRad;
    const double f = (93.27191 + 483202.017538 * t - 0.0036825 * t2 + t3 / 327270) * DegToRad;
    const double om = (125.04452 - 1934.136261 * t + 0.0020708 * t2 + t3 / 450000) * DegToRad;

    double sum = 0;
    for (const NutationTerm &term : Terms) {
        const double argument = term.d * d + term.m * m + term.mp * mp + term.f * f + term.om * om;
        // The amplitude drifts with time. At t = 0.25 the first row has -171996 - 174.2 * 0.25 =
        // -172039.55 units, about -17.2 arc seconds.
        sum += (term.coefficient + term.rate * t) * std::sin(argument);
    }
    // Table units become arc seconds, then the degrees the solar longitude is added up in.
    return sum * 0.0001 / 3600.0;
}
