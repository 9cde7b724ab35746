#pragma once

#include <QDate>
#include <QString>

// Chinese lunar labels for the calendar page.
// mode 0: year ("龙年 壬 辰 "), mode 1: month ("闰四月"),
// mode 2: day ("初二", or the month label ending in "月 " on the first day of a month).
// Dates outside 19 February 1901 .. 31 December 2100 and unknown modes give an empty text.
QString lunarLabel(const QDate &date, int mode);

// The Chinese name of the solar term whose instant falls on the date in China (冬至 on
// 2026-12-22), or an empty text; empty outside the span of the lunar labels.
QString solarTermName(const QDate &date);

// The traditional festival on the date (春节, 元宵, 端午, 七夕, 中秋, 重阳, 腊八, 除夕), or an
// empty text.
QString lunarFestivalName(const QDate &date);

enum class LunarDayText {
    DayOnly, // the mode-2 label
    WithTermsAndFestivals // a festival's name, else a term's name, else the mode-2 label
};

// The lunar text a day cell shows beside the day number.
QString lunarDayText(const QDate &date, LunarDayText kind);
