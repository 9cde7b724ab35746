/*
 * Checks the lunar calendar functions against single dates, lists of new years and leap months,
 * and the packed table day by day. Label modes 0, 1 and 2 give the year, month and day text; the
 * day text of a month's first day is the month name plus a space, which the day-by-day walk uses
 * to find month starts. Each data function fills the rows that the test of the same name fetches
 * by column name. The tests share no state, and the covered span they rely on is 19 February 1901
 * to 31 December 2100.
 */
#include "LunarCalendar.h"
#include "LunarFacts.h"
#include "PackedLunarTable.h"

#include <QTest>

class TestLunarCalendar : public QObject
{
    Q_OBJECT

private slots:
    void labelsOfKnownDates_data();
    void labelsOfKnownDates();
    void datesOutsideTheTableGiveEmptyLabels_data();
    void datesOutsideTheTableGiveEmptyLabels();
    void unknownModesGiveEmptyLabels();
    void everyCoveredDayFollowsItsPredecessor_data();
    void everyCoveredDayFollowsItsPredecessor();
    void newYears_data();
    void newYears();
    void leapMonths_data();
    void leapMonths();
    void sameLabelsAsThePackedTable();
    void solarTerms_data();
    void solarTerms();
    void festivals_data();
    void festivals();
    void dayTexts_data();
    void dayTexts();
};

static QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The expected texts are exact, trailing spaces included. The year text is animal, stem and branch
// with a space after each; the month text has no space at its end, and the day text has one just
// on a month's first day.
void TestLunarCalendar::labelsOfKnownDates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");

    QTest::newRow("first day of the packed table") << QDate(1921, 2, 8) << u("鸡年 辛 酉 ") << u("正月") << u("正月 ");
    QTest::newRow("last day of the rabbit year") << QDate(2012, 1, 22) << u("兔年 辛 卯 ") << u("腊月") << u("廿九");
    QTest::newRow("dragon new year") << QDate(2012, 1, 23) << u("龙年 壬 辰 ") << u("正月") << u("正月 ");
    QTest::newRow("second day of the year") << QDate(2012, 1, 24) << u("龙年 壬 辰 ") << u("正月") << u("初二");
    // Month 4 of 2012 ends on its 30th, then a second month 4 marked 闰 follows, then month 5.
    // These four rows pin both edges: the day count restarts while the year text stays the same.
    QTest::newRow("last day before a leap month") << QDate(2012, 5, 20) << u("龙年 壬 辰 ") << u("四月") << u("三十");
    QTest::newRow("first day of leap month 4") << QDate(2012, 5, 21) << u("龙年 壬 辰 ") << u("闰四月") << u("闰四月 ");
    QTest::newRow("inside leap month 4") << QDate(2012, 5, 22) << u("龙年 壬 辰 ") << u("闰四月") << u("初二");
    QTest::newRow("month after the leap month") << QDate(2012, 6, 19) << u("龙年 壬 辰 ") << u("五月") << u("五月 ");
    QTest::newRow("thirtieth of month 9") << QDate(2014, 10, 23) << u("马年 甲 午 ") << u("九月") << u("三十");
    QTest::newRow("first day of leap month 9")
        << QDate(2014, 10, 24) << u("马年 甲 午 ") << u("闰九月") << u("闰九月 ");
    QTest::newRow("last day of the packed table") << QDate(2021, 2, 11) << u("鼠年 庚 子 ") << u("腊月") << u("三十");
    QTest::newRow("new year 2000") << QDate(2000, 2, 5) << u("龙年 庚 辰 ") << u("正月") << u("正月 ");
    QTest::newRow("29 February 2000") << QDate(2000, 2, 29) << u("龙年 庚 辰 ") << u("正月") << u("廿五");
    QTest::newRow("1 March 2000") << QDate(2000, 3, 1) << u("龙年 庚 辰 ") << u("正月") << u("廿六");
    QTest::newRow("1 October 1949") << QDate(1949, 10, 1) << u("牛年 己 丑 ") << u("八月") << u("初十");
    QTest::newRow("new year 1984") << QDate(1984, 2, 2) << u("鼠年 甲 子 ") << u("正月") << u("正月 ");
    QTest::newRow("leap month 6 of 2017") << QDate(2017, 7, 23) << u("鸡年 丁 酉 ") << u("闰六月") << u("闰六月 ");
    QTest::newRow("leap month 4 of 2020") << QDate(2020, 5, 23) << u("鼠年 庚 子 ") << u("闰四月") << u("闰四月 ");
    QTest::newRow("first covered day") << QDate(1901, 2, 19) << u("牛年 辛 丑 ") << u("正月") << u("正月 ");
    QTest::newRow("horse new year 2026") << QDate(2026, 2, 17) << u("马年 丙 午 ") << u("正月") << u("正月 ");
    QTest::newRow("leap month 11 of 2033")
        << QDate(2033, 12, 22) << u("牛年 癸 丑 ") << u("闰十一月") << u("闰十一月 ");
    // A lunar month starts on the day, in UTC+8, that holds its new moon. With an instant this
    // close to midnight a small error in the computed time shifts the month start by a day, so 28
    // September 2057 must still be the 30th of month 8.
    QTest::newRow("new moon seconds after midnight")
        << QDate(2057, 9, 28) << u("牛年 丁 丑 ") << u("八月") << u("三十");
    QTest::newRow("day after it") << QDate(2057, 9, 29) << u("牛年 丁 丑 ") << u("九月") << u("九月 ");
    QTest::newRow("new moon seconds before midnight")
        << QDate(2097, 8, 7) << u("蛇年 丁 巳 ") << u("七月") << u("七月 ");
    QTest::newRow("after the packed table") << QDate(2021, 3, 1) << u("牛年 辛 丑 ") << u("正月") << u("十八");
    QTest::newRow("last covered day") << QDate(2100, 12, 31) << u("猴年 庚 申 ") << u("腊月") << u("腊月 ");
}

void TestLunarCalendar::labelsOfKnownDates()
{
    QFETCH(QDate, date);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, day);

    QCOMPARE(lunarLabel(date, 0), year);
    QCOMPARE(lunarLabel(date, 1), month);
    QCOMPARE(lunarLabel(date, 2), day);
}

void TestLunarCalendar::datesOutsideTheTableGiveEmptyLabels_data()
{
    QTest::addColumn<QDate>("date");
    QTest::newRow("day before the span") << QDate(1901, 2, 18);
    QTest::newRow("day after the span") << QDate(2101, 1, 1);
    // The rows named for a solar term check that the term lookup also stops at the edges of the
    // span, and not just the lunar labels.
    QTest::newRow("term day before the span") << QDate(1901, 2, 4);
    QTest::newRow("solstice after the span") << QDate(2101, 12, 21);
    QTest::newRow("far past") << QDate(1000, 1, 1);
    QTest::newRow("far future") << QDate(9999, 12, 31);
    QTest::newRow("before the common era") << QDate(-44, 3, 15);
    QTest::newRow("invalid date") << QDate();
}

void TestLunarCalendar::datesOutsideTheTableGiveEmptyLabels()
{
    QFETCH(QDate, date);
    for (int mode = 0; mode <= 2; ++mode)
        QVERIFY2(lunarLabel(date, mode).isEmpty(), qPrintable(QString::number(mode)));
    QVERIFY(solarTermName(date).isEmpty());
    QVERIFY(lunarFestivalName(date).isEmpty());
    QVERIFY(lunarDayText(date, LunarDayText::WithTermsAndFestivals).isEmpty());
}

void TestLunarCalendar::unknownModesGiveEmptyLabels()
{
    QVERIFY(lunarLabel(QDate(2012, 1, 24), -1).isEmpty());
    QVERIFY(lunarLabel(QDate(2012, 1, 24), 3).isEmpty());
}

// Each row states how many new years and leap months the walk must meet and the lunar day it ends
// on. The packed table runs from new year 1921 to the eve of new year 2021, so it holds 100 new
// years and ends on day 30; the whole span holds 200 and stops on day 1 of month 12.
void TestLunarCalendar::everyCoveredDayFollowsItsPredecessor_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("newYears");
    QTest::addColumn<int>("leapMonths");
    QTest::addColumn<int>("lastDay");

    QTest::newRow("span of the packed table") << QDate(1921, 2, 8) << QDate(2021, 2, 11) << 100 << 37 << 30;
    QTest::newRow("whole span") << QDate(1901, 2, 19) << QDate(2100, 12, 31) << 200 << 73 << 1;
}

// Walks a span day by day: the lunar day counts up by one, a new month starts after day 29
// or 30 only, and the year label changes exactly at the first day of month 1.
void TestLunarCalendar::everyCoveredDayFollowsItsPredecessor()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, newYears);
    QFETCH(int, leapMonths);
    QFETCH(int, lastDay);

    QStringList dayNames;
    // The empty entry fills index 0, so the index of a name is its day number: 廿五 is at 25.
    dayNames << QString();
    const char *const names[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                 "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                 "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    for (const char *name : names)
        dayNames << u(name);

    // The walk has to begin on a new year's day: previousYear is empty at first, so the year text
    // counts as changed and the month must then be 正月.
    int previousDay = 0;
    QString previousYear;
    QString previousMonth;
    int countedNewYears = 0;
    int countedLeapMonths = 0;
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        const QString year = lunarLabel(date, 0);
        const QString month = lunarLabel(date, 1);
        const QString day = lunarLabel(date, 2);
        QVERIFY2(!year.isEmpty() && !month.isEmpty() && !day.isEmpty(), qPrintable(date.toString()));

        const bool firstOfMonth = day == month + QLatin1Char(' ');
        if (firstOfMonth) {
            QVERIFY2(previousDay == 0 || previousDay == 29 || previousDay == 30, qPrintable(date.toString()));
            QVERIFY2(month != previousMonth, qPrintable(date.toString()));
            const bool newYear = month == u("正月");
            // Compares two truth values, so it fails both when the year text changes at another
            // month and when it stays the same at 正月.
            QCOMPARE(year != previousYear, newYear);
            if (newYear)
                ++countedNewYears;
            if (month.startsWith(u("闰")))
                ++countedLeapMonths;
            previousDay = 1;
        } else {
            const int index = int(dayNames.indexOf(day));
            // An unknown text gives index -1 and can't match, as previousDay + 1 is at least 1.
            // The list ends at 30, so a month that runs longer fails here too.
            QVERIFY2(index == previousDay + 1, qPrintable(date.toString() + QLatin1Char(' ') + day));
            QCOMPARE(month, previousMonth);
            QCOMPARE(year, previousYear);
            previousDay = index;
        }
        previousYear = year;
        previousMonth = month;
    }
    QCOMPARE(previousDay, lastDay);
    QCOMPARE(countedNewYears, newYears);
    QCOMPARE(countedLeapMonths, leapMonths);
}

void TestLunarCalendar::newYears_data()
{
    QTest::addColumn<QDate>("date");
    for (const char *day : NewYears)
        QTest::newRow(day) << QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
}

// Month 1 day 1 falls on the date, the year label changes there, and the day before is the
// last day of month 12.
void TestLunarCalendar::newYears()
{
    QFETCH(QDate, date);
    QCOMPARE(lunarLabel(date, 2), u("正月 "));
    QCOMPARE(lunarFestivalName(date), u("春节"));
    // Position in the 60-year cycle, where 1984 gives 0; the added 60 keeps it from going negative
    // for early years. For 2026, 2022 % 60 is 42 and 42 % 12 is 6, which is 马.
    const int cycle = ((date.year() - 4) % 60 + 60) % 60;
    const char *const animals[12] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
    QVERIFY(lunarLabel(date, 0).startsWith(u(animals[cycle % 12])));
    const QDate eve = date.addDays(-1);
    // The eve of the first new year, 19 February 1901, lies outside the span and has empty labels,
    // so it is left out.
    if (eve >= QDate(1901, 2, 19)) {
        QCOMPARE(lunarLabel(eve, 1), u("腊月"));
        QVERIFY(lunarLabel(eve, 0) != lunarLabel(date, 0));
        QCOMPARE(lunarFestivalName(eve), u("除夕"));
    }
}

void TestLunarCalendar::leapMonths_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("month");
    for (const LeapMonth &leap : LeapMonths)
        QTest::newRow(leap.firstDay) << QDate::fromString(QString::fromLatin1(leap.firstDay), Qt::ISODate)
                                     << leap.month;
}

// The leap month starts on the date and follows the month of the same number.
void TestLunarCalendar::leapMonths()
{
    QFETCH(QDate, date);
    QFETCH(int, month);
    // Index 0 is a filler, so month numbers 1 to 12 index directly; months 1 and 12 go by 正 and 腊
    // instead of a number.
    const char *const names[13] = {"", "正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "腊"};
    const QString plain = u(names[month]) + u("月");
    QCOMPARE(lunarLabel(date, 2), u("闰") + plain + QLatin1Char(' '));
    QCOMPARE(lunarLabel(date.addDays(-1), 1), plain);
    QCOMPARE(lunarLabel(date.addDays(-1), 0), lunarLabel(date, 0));
}

// The computed calendar gives every label the packed table of 1921-2020 gave.
void TestLunarCalendar::sameLabelsAsThePackedTable()
{
    int days = 0;
    for (QDate date(1921, 2, 8); date <= QDate(2021, 2, 11); date = date.addDays(1), ++days) {
        for (int mode = 0; mode <= 2; ++mode) {
            const QString expected = packedLunarLabel(date, mode);
            // Without this check two empty texts would compare as equal and a gap in both
            // calendars would pass.
            QVERIFY2(!expected.isEmpty(), qPrintable(date.toString(Qt::ISODate)));
            QCOMPARE(lunarLabel(date, mode), expected);
        }
    }
    // From 8 February 1921 to 8 February 2021 are 36525 days, 25 of them leap days; three more
    // days and the first day itself make 36529. The next line shows that the table ends there.
    QCOMPARE(days, 36529);
    QVERIFY(packedLunarLabel(QDate(2021, 2, 12), 2).isEmpty());
}

void TestLunarCalendar::solarTerms_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");

    QTest::newRow("winter solstice 2026") << QDate(2026, 12, 22) << u("冬至");
    QTest::newRow("day before it") << QDate(2026, 12, 21) << QString();
    QTest::newRow("day after it") << QDate(2026, 12, 23) << QString();
    QTest::newRow("start of spring 2026") << QDate(2026, 2, 4) << u("立春");
    QTest::newRow("minor cold 2026") << QDate(2026, 1, 5) << u("小寒");
    QTest::newRow("spring equinox 2000") << QDate(2000, 3, 20) << u("春分");
    // Instants within a minute of midnight in UTC+8 (the 2021 solstice came at 23:59).
    QTest::newRow("solstice 2021 at 23:59") << QDate(2021, 12, 21) << u("冬至");
    QTest::newRow("not the next day") << QDate(2021, 12, 22) << QString();
    QTest::newRow("grain rain 1950 at 23:59") << QDate(1950, 4, 20) << u("谷雨");
    QTest::newRow("not the next day, 1950") << QDate(1950, 4, 21) << QString();
    QTest::newRow("grain full 2008 at 00:01") << QDate(2008, 5, 21) << u("小满");
    QTest::newRow("not the day before, 2008") << QDate(2008, 5, 20) << QString();
    QTest::newRow("equinox 2084 at 23:59") << QDate(2084, 3, 19) << u("春分");
    QTest::newRow("not the next day, 2084") << QDate(2084, 3, 20) << QString();
    QTest::newRow("last solstice of the span") << QDate(2100, 12, 22) << u("冬至");
}

void TestLunarCalendar::solarTerms()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(solarTermName(date), name);
}

void TestLunarCalendar::festivals_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");

    QTest::newRow("spring festival") << QDate(2026, 2, 17) << u("春节");
    QTest::newRow("lantern") << QDate(2026, 3, 3) << u("元宵");
    QTest::newRow("dragon boat") << QDate(2026, 6, 19) << u("端午");
    QTest::newRow("double seventh") << QDate(2026, 8, 19) << u("七夕");
    QTest::newRow("mid-autumn") << QDate(2026, 9, 25) << u("中秋");
    QTest::newRow("double ninth") << QDate(2026, 10, 18) << u("重阳");
    QTest::newRow("laba") << QDate(2026, 1, 26) << u("腊八");
    // The eve is the last day of month 12, so its number depends on the length of the month: 16
    // February 2026 is a 29th and 11 February 2021 a 30th, while the 29th before the latter has no
    // name.
    QTest::newRow("eve, month 12 of 29 days") << QDate(2026, 2, 16) << u("除夕");
    QTest::newRow("eve, 29 days, 2012") << QDate(2012, 1, 22) << u("除夕");
    QTest::newRow("eve, month 12 of 30 days") << QDate(2021, 2, 11) << u("除夕");
    QTest::newRow("29th of a 30-day month 12") << QDate(2021, 2, 10) << QString();
    // Festivals belong to the plain month, so the fifth of a leap month 5 doesn't give 端午 a second
    // time.
    QTest::newRow("fifth of leap month 5") << QDate(2028, 6, 27) << QString();
    QTest::newRow("plain day") << QDate(2026, 12, 22) << QString();
    QTest::newRow("eve before the last new year") << QDate(2100, 2, 8) << u("除夕");
}

void TestLunarCalendar::festivals()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(lunarFestivalName(date), name);
}

// WithTermsAndFestivals shows one text, chosen in the order festival, solar term, plain day text.
// On 4 February 2019 a term falls on new year's eve and 除夕 is shown; 22 December 2026 has no
// festival, so 冬至 replaces 十四.
void TestLunarCalendar::dayTexts_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("dayOnly");
    QTest::addColumn<QString>("withExtras");

    QTest::newRow("term") << QDate(2026, 12, 22) << u("十四") << u("冬至");
    QTest::newRow("festival") << QDate(2026, 9, 25) << u("十五") << u("中秋");
    QTest::newRow("new year") << QDate(2026, 2, 17) << u("正月 ") << u("春节");
    QTest::newRow("eve wins over a term") << QDate(2019, 2, 4) << u("三十") << u("除夕");
    QTest::newRow("new year wins over a term") << QDate(2015, 2, 19) << u("正月 ") << u("春节");
    QTest::newRow("ordinary day") << QDate(2026, 12, 23) << u("十五") << u("十五");
    QTest::newRow("month start") << QDate(2026, 12, 9) << u("十一月 ") << u("十一月 ");
}

void TestLunarCalendar::dayTexts()
{
    QFETCH(QDate, date);
    QFETCH(QString, dayOnly);
    QFETCH(QString, withExtras);
    QCOMPARE(lunarDayText(date, LunarDayText::DayOnly), dayOnly);
    QCOMPARE(lunarDayText(date, LunarDayText::WithTermsAndFestivals), withExtras);
}

// The functions are called directly, so no application object is created. The .moc include below
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestLunarCalendar)
#include "tst_lunarcalendar.moc"
