#pragma once

#include <QDate>
#include <QList>

// A day of the Chinese lunar calendar.
struct CLunarDate
{
    int year = 0; // the Gregorian year in which the lunar year begins
    int month = 0; // 1 .. 12; a leap month carries the number of the month before it
    bool leap = false;
    int day = 0; // 1 .. 30; 0 when the date is outside the covered span
    bool isValid() const { return day != 0; }
};

// A month of the Chinese lunar calendar.
struct CLunarMonth
{
    int month = 0; // 1 .. 12
    bool leap = false;
    QDate firstDay;
    int days = 0; // 29 or 30
};

// The lunar calendar in China Standard Time (UTC+8) built from computed new moons and solar
// terms: a month starts on the day of a new moon, the month holding the winter solstice is
// month 11, and in a span of 13 months between two such months the first month without a
// principal term is the leap month. Results are computed once per year and kept.
class CChineseCalendar
{
public:
    static QDate firstCoveredDate() { return QDate(1901, 2, 19); }
    static QDate lastCoveredDate() { return QDate(2100, 12, 31); }

    // The lunar date of a Gregorian date, or an invalid one outside the covered span.
    static CLunarDate lunarDate(const QDate &date);

    // The months of the lunar year that begins (正月初一) in the Gregorian year, in order, its
    // leap month after the month whose number it carries; empty outside 1901 .. 2100.
    static QList<CLunarMonth> monthsOfYear(int year);

    // Longitude in degrees (0, 15, .. 345) of the solar term whose instant falls on the date in
    // UTC+8, or -1 when none does or the date is outside the covered span.
    static int solarTermDegrees(const QDate &date);
};
