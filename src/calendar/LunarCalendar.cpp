/*
 * Turns a Gregorian date into the Chinese texts of the calendar page. CChineseCalendar supplies
 * the lunar date and the solar term, and the functions here pick names from tables indexed by
 * those numbers. The text for a day cell tries a festival first, then a term, then the plain day
 * label, and an empty string means at each stage that there is nothing to show.
 */
#include "LunarCalendar.h"

#include "CChineseCalendar.h"
#include "CSolarTerms.h"

namespace {

const char *const HeavenlyStems[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};

const char *const EarthlyBranches[12] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};

const char *const ZodiacAnimals[12] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};

// The placeholder at index 0 lets the day number, 1 to 30, be used as the index directly. The
// month names work the same way.
const char *const LunarDayNames[31] = {"*",    "初一", "初二", "初三", "初四", "初五", "初六", "初七",
                                       "初八", "初九", "初十", "十一", "十二", "十三", "十四", "十五",
                                       "十六", "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三",
                                       "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};

const char *const LunarMonthNames[13] = {"*", "正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "腊"};

struct Festival
{
    int month;
    int day;
    const char *name;
};

// Festivals fall in ordinary (not leap) months.
const Festival Festivals[] = {
    {1, 1, "春节"}, {1, 15, "元宵"}, {5, 5, "端午"}, {7, 7, "七夕"}, {8, 15, "中秋"}, {9, 9, "重阳"}, {12, 8, "腊八"},
};

// The suffix follows the month name, so leap month 4 with the suffix 月 reads 闰四月.
QString monthLabel(const CLunarDate &lunar, const char *suffix)
{
    QString text;
    if (lunar.leap)
        text += QString::fromUtf8("闰");
    text += QString::fromUtf8(LunarMonthNames[lunar.month]);
    text += QString::fromUtf8(suffix);
    return text;
}

} // namespace

QString lunarLabel(const QDate &date, int mode)
{
    if (mode < 0 || mode > 2)
        return QString();
    const CLunarDate lunar = CChineseCalendar::lunarDate(date);
    if (!lunar.isValid())
        return QString();

    switch (mode) {
    case 0: {
        // This is the position in the cycle of 60, made non-negative before it is used as an
        // index. For 2024 it is 2020 % 60 = 40, which gives stem 0 (甲), branch 4 (辰) and animal 4
        // (龙).
        const int c = ((lunar.year - 4) % 60 + 60) % 60;
        return QString::fromUtf8(ZodiacAnimals[c % 12]) + QString::fromUtf8("年 ")
               + QString::fromUtf8(HeavenlyStems[c % 10]) + QLatin1Char(' ')
               + QString::fromUtf8(EarthlyBranches[c % 12]) + QLatin1Char(' ');
    }
    case 1:
        return monthLabel(lunar, "月");
    default:
        // The first day shows its month instead of 初一, so that the start of a month is visible in
        // the grid.
        if (lunar.day == 1)
            return monthLabel(lunar, "月 ");
        return QString::fromUtf8(LunarDayNames[lunar.day]);
    }
}

QString solarTermName(const QDate &date)
{
    const int degrees = CChineseCalendar::solarTermDegrees(date);
    // A negative value means that no term falls on the date.
    return degrees < 0 ? QString() : CSolarTerms::termName(degrees);
}

QString lunarFestivalName(const QDate &date)
{
    const CLunarDate lunar = CChineseCalendar::lunarDate(date);
    if (!lunar.isValid() || lunar.leap)
        return QString();
    for (const Festival &festival : Festivals) {
        if (festival.month == lunar.month && festival.day == lunar.day)
            return QString::fromUtf8(festival.name);
    }
    // New Year's Eve is the last day of month 12, whether it has 29 or 30 days.
    if (lunar.month == 12) {
        // The next day is looked up rather than the month's length. If it has no lunar date, no
        // name is given.
        const CLunarDate next = CChineseCalendar::lunarDate(date.addDays(1));
        if (next.isValid() && next.month == 1 && next.day == 1 && !next.leap)
            return QString::fromUtf8("除夕");
    }
    return QString();
}

QString lunarDayText(const QDate &date, LunarDayText kind)
{
    if (kind == LunarDayText::WithTermsAndFestivals) {
        const QString festival = lunarFestivalName(date);
        if (!festival.isEmpty())
            return festival;
        const QString term = solarTermName(date);
        if (!term.isEmpty())
            return term;
    }
    return lunarLabel(date, 2);
}
