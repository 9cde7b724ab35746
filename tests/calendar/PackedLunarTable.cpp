/*
 * Turns a Gregorian date into a Chinese lunar label by counting days through a table of month
 * lengths. The public function rejects dates outside the table and unknown modes, has the date
 * converted to a year index, month, leap flag and day, and then picks the text for the mode: 0 for
 * the year, 1 for the month, 2 for the day. Out-of-range input gives an empty string. All data is
 * constant, so calls do not depend on each other.
 */
#include "PackedLunarTable.h"

namespace {

const char *const HeavenlyStems[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};

const char *const EarthlyBranches[12] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};

const char *const ZodiacAnimals[12] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};

const char *const LunarDayNames[31] = {"*",    "初一", "初二", "初三", "初四", "初五", "初六", "初七",
                                       "初八", "初九", "初十", "十一", "十二", "十三", "十四", "十五",
                                       "十六", "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三",
                                       "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};

// Index 0 is a filler, here and in the day names, so that months and days counted from 1 can be
// used as indices directly.
const char *const LunarMonthNames[13] = {"*", "正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "腊"};

const int DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// One entry per lunar year from 1921: leap month number in the bits above 16, a value of
// 4095 or more marks a 13-month year, and the low 12 or 13 bits give the month lengths
// (first month at the highest bit; set = 30 days, clear = 29 days).
const int FirstYear = 1921;
const int LunarYearInfo[100] = {
    0xA4B,   0x5164B, 0x6A5,   0x6D4,   0x415B5, 0x2B6,   0x957,   0x2092F, 0x497,   0x60C96, // 1921
    0xD4A,   0xEA5,   0x50DA9, 0x5AD,   0x2B6,   0x3126E, 0x92E,   0x7192D, 0xC95,   0xD4A, // 1931
    0x61B4A, 0xB55,   0x56A,   0x4155B, 0x25D,   0x92D,   0x2192B, 0xA95,   0x71695, 0x6CA, // 1941
    0xB55,   0x50AB5, 0x4DA,   0xA5B,   0x30A57, 0x52B,   0x8152A, 0xE95,   0x6AA,   0x615AA, // 1951
    0xAB5,   0x4B6,   0x414AE, 0xA57,   0x526,   0x31D26, 0xD95,   0x70B55, 0x56A,   0x96D, // 1961
    0x5095D, 0x4AD,   0xA4D,   0x41A4D, 0xD25,   0x81AA5, 0xB54,   0xB6A,   0x612DA, 0x95B, // 1971
    0x49B,   0x41497, 0xA4B,   0xA164B, 0x6A5,   0x6D4,   0x615B4, 0xAB6,   0x957,   0x5092F, // 1981
    0x497,   0x64B,   0x30D4A, 0xEA5,   0x80D65, 0x5AC,   0xAB6,   0x5126D, 0x92E,   0xC96, // 1991
    0x41A95, 0xD4A,   0xDA5,   0x20B55, 0x56A,   0x7155B, 0x25D,   0x92D,   0x5192B, 0xA95, // 2001
    0xB4A,   0x416AA, 0xAD5,   0x90AB5, 0x4BA,   0xA5B,   0x60A57, 0x52B,   0xA93,   0x40E95, // 2011
};

const QDate FirstCovered(1921, 2, 8);
// The last day of the lunar year that began in 2020, the final entry of the table.
const QDate LastCovered(2021, 2, 11);

struct LunarDate
{
    int yearIndex = 0; // index into LunarYearInfo
    int month = 0; // 1 .. 12
    bool leap = false;
    int day = 0; // 1 .. 30
};

LunarDate toLunar(const QDate &date)
{
    const int y = date.year();
    const int m = date.month();
    // Day 1 is 8 February 1921, the first day of lunar year 1921. Every year divisible by 4
    // is a leap year throughout the covered span.
    int n = (y - FirstYear) * 365 + (y - FirstYear) / 4 + DaysBeforeMonth[m - 1] + date.day() - 38;
    if (y % 4 == 0 && m >= 3)
        ++n;

    LunarDate result;
    for (int i = 0; i < 100; ++i) {
        const int v = LunarYearInfo[i];
        const int k = v >= 4095 ? 12 : 11;
        // Walks the months from the highest bit down, taking off each length until the rest fits.
        // For 10 March 1921, n is 59 + 10 - 38 = 31; the first month has 30 days, which leaves day
        // 1 of month 2.
        for (int j = k; j >= 0; --j) {
            const int length = 29 + ((v >> j) & 1);
            if (n <= length) {
                const int p = k - j + 1;
                result.yearIndex = i;
                result.day = n;
                result.month = p;
                if (k == 12) {
                    // A leap month follows the month whose number it repeats, so later positions
                    // move back by one. In 1922 the leap month is 5: position 5 is month 5,
                    // position 6 is leap month 5, and position 7 is month 6.
                    const int leapMonth = v / 65536;
                    if (p == leapMonth + 1) {
                        result.month = leapMonth;
                        result.leap = true;
                    } else if (p > leapMonth + 1) {
                        result.month = p - 1;
                    }
                }
                return result;
            }
            n -= length;
        }
    }
    return result; // unreachable for covered dates
}

QString monthLabel(const LunarDate &lunar, const char *suffix)
{
    QString text;
    if (lunar.leap)
        text += QString::fromUtf8("闰");
    text += QString::fromUtf8(LunarMonthNames[lunar.month]);
    text += QString::fromUtf8(suffix);
    return text;
}

} // namespace

QString packedLunarLabel(const QDate &date, int mode)
{
    if (!date.isValid() || date < FirstCovered || date > LastCovered || mode < 0 || mode > 2)
        return QString();

    const LunarDate lunar = toLunar(date);
    if (lunar.day == 0)
        return QString();

    switch (mode) {
    case 0: {
        // The place in the 60-year cycle. For 1921 it is 1917 % 60 = 57, which gives stem 7 (辛)
        // and branch 9 (酉), with the animal 鸡.
        const int c = (lunar.yearIndex + 1917) % 60;
        return QString::fromUtf8(ZodiacAnimals[c % 12]) + QString::fromUtf8("年 ")
               + QString::fromUtf8(HeavenlyStems[c % 10]) + QLatin1Char(' ')
               + QString::fromUtf8(EarthlyBranches[c % 12]) + QLatin1Char(' ');
    }
    case 1:
        return monthLabel(lunar, "月");
    default:
        // The first day of a month shows the month's name instead of its own.
        if (lunar.day == 1)
            return monthLabel(lunar, "月 ");
        return QString::fromUtf8(LunarDayNames[lunar.day]);
    }
}
