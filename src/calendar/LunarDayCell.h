#pragma once

#include <QDate>
#include <QString>

// The lunar text of a day cell while lunar labels are on: a festival's or solar term's name
// when the "terms and festivals" setting is on, otherwise the day label (lunarLabel mode 2).
QString lunarDayCellText(const QDate &date);
