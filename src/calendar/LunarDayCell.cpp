#include "LunarDayCell.h"

#include "CSettings.h"
#include "LunarCalendar.h"

#include <QHash>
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
    // Asked for each chip of a page and each of its days: made once per date and language.
    static QLocale madeIn;
    static QHash<qint64, QString> made;
    const QLocale locale;
    if (locale != madeIn || made.size() > 4096) {
        made.clear();
        madeIn = locale;
    }
    if (const auto found = made.constFind(date.toJulianDay()); found != made.constEnd())
        return *found;
    QString text = locale.toString(date, QLocale::LongFormat);
    const QString lunar = lunarDateText(date);
    if (!lunar.isEmpty())
        text += QStringLiteral(", ") + lunar;
    made.insert(date.toJulianDay(), text);
    return text;
}
