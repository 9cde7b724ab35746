#pragma once

// The Moon's longitude and the instants of new moon (apparent geocentric longitudes of the Sun
// and the Moon equal).
class CNewMoons
{
public:
    // Geocentric ecliptic longitude of the Moon in degrees [0, 360), mean equinox of date,
    // for a Julian date in TT.
    static double geometricLongitude(double jdTT);

    // The new moon of lunation `k`, counted from the one near 6 January 2000 (k = 0), as a
    // Julian date in TT.
    static double newMoon(int k);

    // The lunation number whose mean new moon lies nearest to the Julian date.
    static int lunationNear(double jdTT);
};
