#include "LunarDayCell.h"

#include "CSettings.h"
#include "LunarCalendar.h"

#include <QLocale>

QString lunarDayCellText(const QDate &date)
{
    const CSettings *settings = globalSettings();
    const bool extras = settings && settings->showLunarTermsAndFestivals();
    return lunarDayText(date, extras ? LunarDayText::WithTermsAndFestivals : LunarDayText::DayOnly);
}

QString lunarDateText(const QDate &date)
{
    // On a month's first day the day label is the month's name.
    const QString day = lunarLabel(date, 2);
    if (day.isEmpty())
        return {};
    return day.endsWith(QLatin1String("月 ")) ? day.trimmed() + QStringLiteral("初一")
                                              : lunarLabel(date, 1) + day.trimmed();
}

QString accessibleDayText(const QDate &date)
{
    QString text = QLocale().toString(date, QLocale::LongFormat);
    const QString lunar = lunarDateText(date);
    if (!lunar.isEmpty())
        text += QStringLiteral(", ") + lunar;
    return text;
}
