#pragma once

// Nutation in longitude and the fundamental lunar-solar arguments shared by the Sun and Moon series.
class CNutation
{
public:
    // Nutation in longitude, in degrees, for Julian centuries of TT since J2000.0.
    static double inLongitude(double centuries);
};
