/*
 * Picks the lunar text for a day cell from the current setting; without settings, the plain day
 * label is used.
 */
#include "LunarDayCell.h"

#include "CSettings.h"
#include "LunarCalendar.h"

QString lunarDayCellText(const QDate &date)
{
    const CSettings *settings = globalSettings();
    const bool extras = settings && settings->showLunarTermsAndFestivals();
    return lunarDayText(date, extras ? LunarDayText::WithTermsAndFestivals : LunarDayText::DayOnly);
}
