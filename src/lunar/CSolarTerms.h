#pragma once

#include <QString>

// The Sun's apparent position and the 24 solar terms (the instants when its apparent geocentric
// ecliptic longitude reaches a multiple of 15 degrees).
class CSolarTerms
{
public:
    static constexpr int TermCount = 24;

    // Apparent geocentric ecliptic longitude of the Sun in degrees [0, 360), for a Julian date in TT.
    static double apparentLongitude(double jdTT);

    // Geometric longitude (mean equinox of date, no aberration or nutation), in degrees.
    static double geometricLongitude(double jdTT);

    // The annual aberration in longitude, in degrees (about -20.5").
    static double aberration(double jdTT);

    // The instant (Julian date, TT) in Gregorian year `year` when the apparent longitude reaches
    // `degrees` (a multiple of 15). Every term falls once in each Gregorian year.
    static double termInstant(int year, int degrees);

    // Chinese name of the term at `degrees` (0 = 春分, 270 = 冬至), or empty for other values.
    static QString termName(int degrees);

    // The principal terms are the twelve at multiples of 30 degrees.
    static bool isPrincipal(int degrees) { return degrees % 30 == 0; }
};
