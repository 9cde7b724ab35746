#include "LunarCalendar.h"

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
    void everyCoveredDayFollowsItsPredecessor();
};

static QString u(const char *text)
{
    return QString::fromUtf8(text);
}

void TestLunarCalendar::labelsOfKnownDates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");

    QTest::newRow("first covered day") << QDate(1921, 2, 8) << u("鸡年 辛 酉 ") << u("正月") << u("正月 ");
    QTest::newRow("last day of the rabbit year") << QDate(2012, 1, 22) << u("兔年 辛 卯 ") << u("腊月") << u("廿九");
    QTest::newRow("dragon new year") << QDate(2012, 1, 23) << u("龙年 壬 辰 ") << u("正月") << u("正月 ");
    QTest::newRow("second day of the year") << QDate(2012, 1, 24) << u("龙年 壬 辰 ") << u("正月") << u("初二");
    QTest::newRow("last day before a leap month") << QDate(2012, 5, 20) << u("龙年 壬 辰 ") << u("四月") << u("三十");
    QTest::newRow("first day of leap month 4") << QDate(2012, 5, 21) << u("龙年 壬 辰 ") << u("闰四月") << u("闰四月 ");
    QTest::newRow("inside leap month 4") << QDate(2012, 5, 22) << u("龙年 壬 辰 ") << u("闰四月") << u("初二");
    QTest::newRow("month after the leap month") << QDate(2012, 6, 19) << u("龙年 壬 辰 ") << u("五月") << u("五月 ");
    QTest::newRow("thirtieth of month 9") << QDate(2014, 10, 23) << u("马年 甲 午 ") << u("九月") << u("三十");
    QTest::newRow("first day of leap month 9") << QDate(2014, 10, 24) << u("马年 甲 午 ") << u("闰九月") << u("闰九月 ");
    QTest::newRow("last covered day") << QDate(2021, 2, 11) << u("鼠年 庚 子 ") << u("腊月") << u("三十");
    QTest::newRow("new year 2000") << QDate(2000, 2, 5) << u("龙年 庚 辰 ") << u("正月") << u("正月 ");
    QTest::newRow("29 February 2000") << QDate(2000, 2, 29) << u("龙年 庚 辰 ") << u("正月") << u("廿五");
    QTest::newRow("1 March 2000") << QDate(2000, 3, 1) << u("龙年 庚 辰 ") << u("正月") << u("廿六");
    QTest::newRow("1 October 1949") << QDate(1949, 10, 1) << u("牛年 己 丑 ") << u("八月") << u("初十");
    QTest::newRow("new year 1984") << QDate(1984, 2, 2) << u("鼠年 甲 子 ") << u("正月") << u("正月 ");
    QTest::newRow("leap month 6 of 2017") << QDate(2017, 7, 23) << u("鸡年 丁 酉 ") << u("闰六月") << u("闰六月 ");
    QTest::newRow("leap month 4 of 2020") << QDate(2020, 5, 23) << u("鼠年 庚 子 ") << u("闰四月") << u("闰四月 ");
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
    QTest::newRow("day before the table") << QDate(1921, 2, 7);
    QTest::newRow("day after the table") << QDate(2021, 2, 12);
    QTest::newRow("page of March 2021") << QDate(2021, 3, 1);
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
}

void TestLunarCalendar::unknownModesGiveEmptyLabels()
{
    QVERIFY(lunarLabel(QDate(2012, 1, 24), -1).isEmpty());
    QVERIFY(lunarLabel(QDate(2012, 1, 24), 3).isEmpty());
}

// Walks the whole table day by day: the lunar day counts up by one, a new month starts
// after day 29 or 30 only, and the year label changes exactly at the first day of month 1.
void TestLunarCalendar::everyCoveredDayFollowsItsPredecessor()
{
    QStringList dayNames;
    dayNames << QString();
    const char *const names[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                 "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                 "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    for (const char *name : names)
        dayNames << u(name);

    int previousDay = 0;
    QString previousYear;
    QString previousMonth;
    int newYears = 0;
    int leapMonths = 0;
    for (QDate date(1921, 2, 8); date <= QDate(2021, 2, 11); date = date.addDays(1)) {
        const QString year = lunarLabel(date, 0);
        const QString month = lunarLabel(date, 1);
        const QString day = lunarLabel(date, 2);
        QVERIFY2(!year.isEmpty() && !month.isEmpty() && !day.isEmpty(), qPrintable(date.toString()));

        const bool firstOfMonth = day == month + QLatin1Char(' ');
        if (firstOfMonth) {
            QVERIFY2(previousDay == 0 || previousDay == 29 || previousDay == 30, qPrintable(date.toString()));
            QVERIFY2(month != previousMonth, qPrintable(date.toString()));
            const bool newYear = month == u("正月");
            QCOMPARE(year != previousYear, newYear);
            if (newYear)
                ++newYears;
            if (month.startsWith(u("闰")))
                ++leapMonths;
            previousDay = 1;
        } else {
            const int index = int(dayNames.indexOf(day));
            QVERIFY2(index == previousDay + 1, qPrintable(date.toString() + QLatin1Char(' ') + day));
            QCOMPARE(month, previousMonth);
            QCOMPARE(year, previousYear);
            previousDay = index;
        }
        previousYear = year;
        previousMonth = month;
    }
    QCOMPARE(previousDay, 30);
    QCOMPARE(newYears, 100);
    QCOMPARE(leapMonths, 37);
}

QTEST_APPLESS_MAIN(TestLunarCalendar)
#include "tst_lunarcalendar.moc"
