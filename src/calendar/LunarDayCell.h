#pragma once

#include <QDate>
#include <QString>

// The lunar text of a day cell while lunar labels are on: a festival's or solar term's name
// when the "terms and festivals" setting is on, otherwise the day label (lunarLabel mode 2).
QString lunarDayCellText(const QDate &date);

// The lunar month and day ("二月初三", "冬月初一"), empty outside the lunar table.
QString lunarDateText(const QDate &date);

// What a day cell or entry says to assistive technology: the long date, then the lunar date
// ("冬月初一" on a month's first day), whatever the labels shown.
QString accessibleDayText(const QDate &date);
