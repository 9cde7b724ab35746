#pragma once

// Time scales for the lunar calendar: Julian days, Terrestrial Time and China Standard Time.
class CAstroTime
{
public:
    static constexpr double J2000 = 2451545.0;
    static constexpr double DaysPerJulianCentury = 36525.0;

    // TT - UT in seconds for a decimal Gregorian year.
    static double deltaTSeconds(double year);

    // Julian centuries of TT since J2000.0.
    static double centuriesSinceJ2000(double jdTT) { return (jdTT - J2000) / DaysPerJulianCentury; }

    // Terrestrial Time to Universal Time, both as Julian dates.
    static double ttToUt(double jdTT);

    // The civil day (as a QDate Julian day number) in China that holds the instant: UTC+8, and
    // Beijing local mean time before 1929.
    static long long chinaDayOf(double jdTT);
};
