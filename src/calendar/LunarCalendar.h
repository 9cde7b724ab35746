#pragma once

#include <QDate>
#include <QString>

// Chinese lunar labels for the calendar page.
// mode 0: year ("龙年 壬 辰 "), mode 1: month ("闰四月"),
// mode 2: day ("初二", or the month label ending in "月 " on the first day of a month).
// Dates outside 8 February 1921 .. 11 February 2021 (the span of the table) and unknown
// modes give an empty text.
QString lunarLabel(const QDate &date, int mode);
