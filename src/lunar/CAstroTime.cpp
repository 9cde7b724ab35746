#include "CAstroTime.h"

#include <cmath>

// Polynomial fits of the observed and extrapolated Earth rotation, piecewise by era.
double CAstroTime::deltaTSeconds(double year)
{
    const double y = year;
    if (y < 1900) {
        const double t = y - 1860;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * t * t * t - 0.0004473624 * std::pow(t, 4)
               + std::pow(t, 5) / 233174;
    }
    if (y < 1920) {
        const double t = y - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * std::pow(t, 4);
    }
    if (y < 1941) {
        const double t = y - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961) {
        const double t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        const double t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        const double t = y - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * std::pow(t, 4)
               + 0.00002373599 * std::pow(t, 5);
    }
    // From 2005 the curve passes through the observed 69 s of 2025 (Earth's rotation has run
    // ahead of the older extrapolations), reaches about 85 s in 2050 and then bends over to the
    // long-term tidal parabola -20 + 32 u^2, which it joins in 2150.
    if (y < 2050) {
        const double t = y - 2005;
        return 64.69 + 0.04411 * t + 0.009044 * t * t;
    }
    const double u = (y - 1820) / 100;
    if (y < 2150)
        return -20 + 32 * u * u - 0.6428 * (2150 - y);
    return -20 + 32 * u * u;
}

double CAstroTime::ttToUt(double jdTT)
{
    const double year = 2000.0 + (jdTT - J2000) / 365.2425;
    return jdTT - deltaTSeconds(year) / 86400.0;
}

long long CAstroTime::chinaDayOf(double jdTT)
{
    // Until 1929 the calendar was reckoned in the local mean time of Beijing (116 deg 25' E,
    // UT + 7 h 45 min 40 s), since then in the time of the 120th meridian (UTC+8).
    constexpr double StandardTimeSince = 2425612.5 - 8.0 / 24.0; // 1929-01-01 00:00 UTC+8
    const double ut = ttToUt(jdTT);
    const double offsetHours = ut < StandardTimeSince ? 7.0 + 45.0 / 60 + 40.0 / 3600 : 8.0;
    // A Julian date starts at noon, a civil day at midnight.
    return static_cast<long long>(std::floor(ut + 0.5 + offsetHours / 24.0));
}
