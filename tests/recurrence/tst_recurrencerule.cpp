/*
 * Checks recurrence rules from three sides: the days a rule text gives, the errors a bad text
 * draws, and the text its parts are written back as. Most cases go through CRecurrenceRule::parse
 * with a start and then occurrences over a range, compared as day lists. The text cases use
 * parseParts and toText without a start. A last group feeds the same parts to CSimpleExpansion and
 * CIcalExpansion and demands equal lists, so libical serves as the reference. The tests share no
 * state; each builds its rule anew.
 */
#include "CIcalExpansion.h"
#include "CRecurrenceRule.h"
#include "CSimpleExpansion.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Builds a local-time moment from ISO text. The default of 09:00 gives the start and the later
// comparisons the same time of day; text that does not fit the format yields an invalid date
// rather than an error.
QDateTime at(const QString &day, const QString &time = QStringLiteral("09:00"))
{
    return QDateTime(QDate::fromString(day, QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(time, QStringLiteral("hh:mm")));
}

// Keeps order and duplicates, so comparing the result also catches days given twice or out of
// order. The time of day is dropped here; keepsTheTimeOfDay covers it.
QStringList days(const QList<QDateTime> &occurrences)
{
    QStringList out;
    for (const QDateTime &occurrence : occurrences)
        out.append(occurrence.toString(QStringLiteral("yyyy-MM-dd")));
    return out;
}

// Expected days are written as one string with single spaces between them. Where a list runs over
// several literals, each piece but the last must end in a space: the compiler joins them, and
// "1997-09-10" "1997-09-11" would become one entry.
QStringList split(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row, so
// renaming one of a pair means renaming the other.
class TestRecurrenceRule : public QObject
{
    Q_OBJECT
private slots:
    void expands_data();
    void expands();
    void refuses_data();
    void refuses();
    void keepsTheTimeOfDay();
    void startAlwaysCounts();
    void unboundedSeriesStaysInsideTheRange();
    void partsMakeTheirText_data();
    void partsMakeTheirText();
    void splittingHelpers();
    void arithmeticMatchesLibical_data();
    void arithmeticMatchesLibical();
};

// Each row holds a rule, the day of its start, the first and last day of the range asked for, and
// the days expected in it. Rules without COUNT or UNTIL never end, so there the last day of the
// range decides where the list stops.
void TestRecurrenceRule::expands_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");

    // Takes plain literals so that a row stays one call; the columns must be streamed in the order
    // they were added above, with matching types.
    const auto row = [](const char *name, const char *rule, const char *start, const char *from, const char *to,
                        const char *expected) {
        QTest::newRow(name) << QString::fromLatin1(rule) << QString::fromLatin1(start) << QString::fromLatin1(from)
                            << QString::fromLatin1(to) << split(expected);
    };
    // RFC 5545, section 3.8.5.3 (floating times; the start is 09:00 throughout).
    row("daily, 10 times", "FREQ=DAILY;COUNT=10", "1997-09-02", "1997-01-01", "1999-01-01",
        "1997-09-02 1997-09-03 1997-09-04 1997-09-05 1997-09-06 1997-09-07 1997-09-08 1997-09-09 1997-09-10 "
        "1997-09-11");
    // The steps are counted from the start, not from the range: 09-20 is 18 days after 09-02, nine
    // steps of two, so it is in. Counting that began at the range would hide a phase error with a
    // range starting on 09-21.
    row("every other day", "FREQ=DAILY;INTERVAL=2", "1997-09-02", "1997-09-20", "1997-09-30",
        "1997-09-20 1997-09-22 1997-09-24 1997-09-26 1997-09-28 1997-09-30");
    // The step runs across the month end: 09-22 plus ten days is 10-02.
    row("every 10 days, 5 times", "FREQ=DAILY;INTERVAL=10;COUNT=5", "1997-09-02", "1997-01-01", "1999-01-01",
        "1997-09-02 1997-09-12 1997-09-22 1997-10-02 1997-10-12");
    // An UNTIL without a time takes in its whole day: the 09:00 occurrence on 09-05 still counts.
    row("daily until a date", "FREQ=DAILY;UNTIL=19970905", "1997-09-02", "1997-01-01", "1999-01-01",
        "1997-09-02 1997-09-03 1997-09-04 1997-09-05");
    row("weekly, 10 times", "FREQ=WEEKLY;COUNT=10", "1997-09-02", "1997-01-01", "1999-01-01",
        "1997-09-02 1997-09-09 1997-09-16 1997-09-23 1997-09-30 1997-10-07 1997-10-14 1997-10-21 1997-10-28 "
        "1997-11-04");
    // Here UNTIL has a time. 12-24 is a Wednesday in a week that is due, but its 09:00 lies after
    // midnight, so the series ends on Monday 12-22.
    row("every other week MO,WE,FR until", "FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=MO,WE,FR;UNTIL=19971224T000000",
        "1997-09-01", "1997-01-01", "1999-01-01",
        "1997-09-01 1997-09-03 1997-09-05 1997-09-15 1997-09-17 1997-09-19 1997-09-29 1997-10-01 1997-10-03 "
        "1997-10-13 1997-10-15 1997-10-17 1997-10-27 1997-10-29 1997-10-31 1997-11-10 1997-11-12 1997-11-14 "
        "1997-11-24 1997-11-26 1997-11-28 1997-12-08 1997-12-10 1997-12-12 1997-12-22");
    // COUNT counts occurrences, not weeks: two days a week use up ten in five weeks.
    row("weekly TU,TH for five weeks", "FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH", "1997-09-02", "1997-01-01",
        "1999-01-01",
        "1997-09-02 1997-09-04 1997-09-09 1997-09-11 1997-09-16 1997-09-18 1997-09-23 1997-09-25 1997-09-30 "
        "1997-10-02");
    row("monthly on the first Friday", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR", "1997-09-05", "1997-01-01", "1999-01-01",
        "1997-09-05 1997-10-03 1997-11-07 1997-12-05 1998-01-02 1998-02-06 1998-03-06 1998-04-03 1998-05-01 "
        "1998-06-05");
    // Every second month from September gives two Sundays each, so ten occurrences reach from
    // September to May. A negative ordinal counts from the month's end.
    row("every other month, first and last Sunday", "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU", "1997-09-07",
        "1997-01-01", "1999-01-01",
        "1997-09-07 1997-09-28 1997-11-02 1997-11-30 1998-01-04 1998-01-25 1998-03-01 1998-03-29 1998-05-03 "
        "1998-05-31");
    // September 1997 has Mondays on 1, 8, 15, 22 and 29; the second from the end is the 22nd.
    row("second-to-last Monday", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO", "1997-09-22", "1997-01-01", "1999-01-01",
        "1997-09-22 1997-10-20 1997-11-17 1997-12-22 1998-01-19 1998-02-16");
    // Negative days follow the length of the month: 28 of 30 in September, 29 of 31 in October, 26
    // of 28 in February.
    row("third-to-last day", "FREQ=MONTHLY;BYMONTHDAY=-3", "1997-09-28", "1997-01-01", "1998-02-28",
        "1997-09-28 1997-10-29 1997-11-28 1997-12-29 1998-01-29 1998-02-26");
    row("2nd and 15th", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15", "1997-09-02", "1997-01-01", "1999-01-01",
        "1997-09-02 1997-09-15 1997-10-02 1997-10-15 1997-11-02 1997-11-15 1997-12-02 1997-12-15 1998-01-02 "
        "1998-01-15");
    // The rule names months but no day, so the day comes from the start: the 10th.
    row("yearly in June and July", "FREQ=YEARLY;COUNT=6;BYMONTH=6,7", "1997-06-10", "1997-01-01", "2003-01-01",
        "1997-06-10 1997-07-10 1998-06-10 1998-07-10 1999-06-10 1999-07-10");
    // BYDAY and BYMONTHDAY together narrow each other: a day must satisfy both. The start, a
    // Tuesday, does not fit the rule but would still be listed, so the range begins one day after
    // it.
    row("Friday the 13th", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", "1997-09-02", "1997-09-03", "2000-12-31",
        "1998-02-13 1998-03-13 1998-11-13 1999-08-13 2000-10-13");
    // BYSETPOS picks from the month's whole set of matching days, here the last. November 1997
    // ends on a Sunday, so its last weekday is Friday the 28th.
    row("last weekday of the month", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "1997-09-30", "1997-01-01",
        "1998-03-31", "1997-09-30 1997-10-31 1997-11-28 1997-12-31 1998-01-30 1998-02-27 1998-03-31");
    // The third day of the set in date order, not the third of one weekday: October 1997 offers
    // Wednesday 1, Thursday 2, Tuesday 7, so the 7th is taken.
    row("third TU, WE or TH", "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", "1997-09-04", "1997-01-01",
        "1999-01-01", "1997-09-04 1997-10-07 1997-11-06");
    // Week numbers and weekday ordinals are different counts, as the next row shows. Week 1 of
    // 1997 begins on 1996-12-30, which puts the Monday of week 20 on 05-12.
    row("Monday of week 20", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", "1997-05-12", "1997-01-01", "1999-12-31",
        "1997-05-12 1998-05-11 1999-05-17");
    // The first Monday of 1997 is 01-06, so the twentieth is 05-19, a week later than the Monday
    // of week 20. In 1999 both rules give 05-17.
    row("20th Monday of the year", "FREQ=YEARLY;BYDAY=20MO", "1997-05-19", "1997-01-01", "1999-12-31",
        "1997-05-19 1998-05-18 1999-05-17");
    // The Tuesday between the 2nd and the 8th is the one after the first Monday. The four-year
    // step is counted from 1996.
    row("US election day", "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8", "1996-11-05",
        "1996-01-01", "2004-12-31", "1996-11-05 2000-11-07 2004-11-02");

    // Lunar rules, from the program's own calendar.
    row("中秋 (八月十五) 2026-2031", "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15", "2026-09-25", "2026-01-01",
        "2031-12-31", "2026-09-25 2027-09-15 2028-10-03 2029-09-22 2030-09-12 2031-10-01");
    row("New Year 2027 is February 6", "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=1", "2026-02-17", "2026-01-01",
        "2028-12-31", "2026-02-17 2027-02-06 2028-01-26");
    // Without BYMONTH and BYMONTHDAY the lunar month and day are read from the start; 2026-02-17
    // is the first day of the first month, so the dates match the row above. COUNT ends the series
    // long before the range does.
    row("lunar yearly from the start's date", "RSCALE=CHINESE;FREQ=YEARLY;COUNT=3", "2026-02-17", "2026-01-01",
        "2040-12-31", "2026-02-17 2027-02-06 2028-01-26");
    // 4L is the leap fourth month, whose tenth day was 2020-06-01. With no SKIP given, years
    // lacking that month are left out, and up to 2030 none has it again.
    row("闰四月 birthday, OMIT", "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=4L;BYMONTHDAY=10", "2020-06-01", "2020-01-01",
        "2030-12-31", "2020-06-01");
    // 2021 has no leap fourth month; BACKWARD falls back to day 10 of the ordinary fourth month,
    // 05-21.
    row("闰四月 birthday, BACKWARD", "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=4L;BYMONTHDAY=10;SKIP=BACKWARD", "2020-06-01",
        "2020-01-01", "2021-12-31", "2020-06-01 2021-05-21");
    // FORWARD moves the same birthday on to day 10 of the fifth month, 06-19.
    row("闰四月 birthday, FORWARD", "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=4L;BYMONTHDAY=10;SKIP=FORWARD", "2020-06-01",
        "2020-01-01", "2021-12-31", "2020-06-01 2021-06-19");
    // A lunar month has 29 or 30 days. The months ending on 04-16, 06-14 and 07-13 have 29 and
    // give nothing.
    row("三十, OMIT", "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=30", "2026-03-18", "2026-01-01", "2026-08-12",
        "2026-03-18 2026-05-16 2026-08-12");
    // In a 29-day month BACKWARD takes its last day, such as 04-16.
    row("三十, BACKWARD", "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=30;SKIP=BACKWARD", "2026-03-18", "2026-01-01",
        "2026-08-12", "2026-03-18 2026-04-16 2026-05-16 2026-06-14 2026-07-13 2026-08-12");
    // FORWARD takes the first day of the next month instead, 04-17 where BACKWARD gave 04-16.
    // Months with a 30th are the same in all three rows.
    row("三十, FORWARD", "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=30;SKIP=FORWARD", "2026-03-18", "2026-01-01",
        "2026-08-12", "2026-03-18 2026-04-17 2026-05-16 2026-06-15 2026-07-14 2026-08-12");
    row("初一 and 十五", "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=1,15", "2027-02-06", "2027-02-01", "2027-04-07",
        "2027-02-06 2027-02-20 2027-03-08 2027-03-22 2027-04-07");
    // Counting from the end needs no SKIP: -1 is the 30th in one month and the 29th in the next.
    row("lunar, the last day of each month", "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=3", "2026-03-18",
        "2026-01-01", "2027-12-31", "2026-03-18 2026-04-16 2026-05-16");
    // The range opens a year after the start, yet the two-year step still runs from 2026, so 2027
    // is passed over and 2028 comes first.
    row("lunar, every other year", "RSCALE=CHINESE;FREQ=YEARLY;INTERVAL=2;BYMONTH=1;BYMONTHDAY=1", "2026-02-17",
        "2027-01-01", "2031-12-31", "2028-01-26 2030-02-03");
    // UNTIL is a Gregorian date even in a lunar rule, and its day is included.
    row("lunar until a date", "RSCALE=CHINESE;FREQ=YEARLY;UNTIL=20280126", "2026-02-17", "2026-01-01", "2031-12-31",
        "2026-02-17 2027-02-06 2028-01-26");
    row("Gregorian RSCALE", "RSCALE=GREGORIAN;FREQ=YEARLY;COUNT=2", "2026-03-14", "2026-01-01", "2030-12-31",
        "2026-03-14 2027-03-14");
}

// The range runs from 00:00 of the first day to 23:59 of the last, so a 09:00 occurrence on either
// edge is in.
void TestRecurrenceRule::expands()
{
    QFETCH(QString, rule);
    QFETCH(QString, start);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);

    QString error;
    // The parser's own message is shown if a row's rule is refused, which tells a parse failure
    // from a wrong expansion.
    const CRecurrenceRule parsed = CRecurrenceRule::parse(rule, at(start), &error);
    QVERIFY2(parsed.isValid(), qPrintable(error));
    QCOMPARE(days(parsed.occurrences(at(from, QStringLiteral("00:00")), at(to, QStringLiteral("23:59")))), expected);
}

// The error column holds a fragment the message must contain, not the full message, so wording
// after the fragment can change freely.
void TestRecurrenceRule::refuses_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown FREQ") << "FREQ=FORTNIGHTLY"
                                  << "FREQ: unknown frequency FORTNIGHTLY";
    QTest::newRow("no FREQ") << "COUNT=3"
                             << "FREQ: missing";
    // The ordinal is checked against what a month can hold: no weekday falls eight times in one.
    QTest::newRow("BYDAY=8MO") << "FREQ=MONTHLY;BYDAY=8MO"
                               << "BYDAY: 8MO is out of range";
    // The same 2MO form is legal in a monthly rule; it is refused because of the frequency.
    QTest::newRow("ordinal in a weekly rule") << "FREQ=WEEKLY;BYDAY=2MO"
                                              << "BYDAY: 2MO has an ordinal";
    QTest::newRow("not a weekday") << "FREQ=WEEKLY;BYDAY=XY"
                                   << "BYDAY: XY is not a weekday";
    // Each part is in range on its own, but February never has a 30th. Such a rule must be refused
    // instead of searched for without end.
    QTest::newRow("no occurrence") << "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"
                                   << "no occurrence";
    // Compared with the start that refuses() passes for all rows, 2026-03-14.
    QTest::newRow("UNTIL before the start") << "FREQ=DAILY;UNTIL=20260101"
                                            << "UNTIL: 2026-01-01 is before the start";
    QTest::newRow("lunar month 13") << "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=13;BYMONTHDAY=1"
                                    << "BYMONTH: 13 is not a month";
    // 31 is a valid day in a Gregorian rule; the limit depends on RSCALE, as a lunar month has at
    // most 30 days.
    QTest::newRow("lunar day 31") << "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=31"
                                  << "BYMONTHDAY: 31 is out of range";
    QTest::newRow("lunar weekly") << "RSCALE=CHINESE;FREQ=WEEKLY"
                                  << "FREQ: a lunar rule repeats";
    // The L suffix is accepted in the lunar rows of expands_data and refused without a lunar
    // RSCALE.
    QTest::newRow("leap month in Gregorian") << "FREQ=YEARLY;BYMONTH=4L"
                                             << "BYMONTH: 4L is a leap month";
    QTest::newRow("weekly BYSETPOS") << "FREQ=WEEKLY;BYDAY=MO,TU;BYSETPOS=1"
                                     << "BYSETPOS: only a monthly or yearly";
    // Each part is fine alone; the pair is refused because both would end the series.
    QTest::newRow("COUNT and UNTIL") << "FREQ=DAILY;COUNT=2;UNTIL=20270101"
                                     << "COUNT and UNTIL";
    QTest::newRow("unknown part") << "FREQ=DAILY;EVERY=2"
                                  << "EVERY: not a rule part";
    QTest::newRow("bad COUNT") << "FREQ=DAILY;COUNT=0"
                               << "COUNT: 0 is out of range";
    QTest::newRow("BYMONTHDAY 0") << "FREQ=MONTHLY;BYMONTHDAY=0"
                                  << "BYMONTHDAY: 0 is out of range";
    // A repeated part is an error, so neither value silently wins.
    QTest::newRow("twice") << "FREQ=DAILY;FREQ=WEEKLY"
                           << "FREQ: given more than once";
    QTest::newRow("SKIP without RSCALE") << "FREQ=MONTHLY;SKIP=FORWARD"
                                         << "SKIP: only a rule with RSCALE";
    // Rule texts use the compact form 20270101; a date with dashes is refused.
    QTest::newRow("bad UNTIL") << "FREQ=DAILY;UNTIL=2027-01-01"
                               << "UNTIL: 2027-01-01 is not a date";
    QTest::newRow("empty") << ""
                           << "the rule is empty";
}

// Both halves matter: the rule must be invalid, and for the reason the row names, since a rule
// refused for another reason would otherwise pass.
void TestRecurrenceRule::refuses()
{
    QFETCH(QString, rule);
    QFETCH(QString, error);
    QString message;
    QElapsedTimer timer;
    timer.start();
    const CRecurrenceRule parsed = CRecurrenceRule::parse(rule, at(QStringLiteral("2026-03-14")), &message);
    QVERIFY(!parsed.isValid());
    QVERIFY2(message.contains(error), qPrintable(message));
}

void TestRecurrenceRule::keepsTheTimeOfDay()
{
    const CRecurrenceRule rule = CRecurrenceRule::parse(QStringLiteral("FREQ=WEEKLY;COUNT=2"),
                                                        at(QStringLiteral("2026-03-27"), QStringLiteral("18:45")));
    // Invalid bounds leave the range open on both sides. That works here because COUNT ends the
    // series by itself.
    const QList<QDateTime> occurrences = rule.occurrences(QDateTime(), QDateTime());
    QCOMPARE(occurrences.size(), 2);
    // The week crosses a change to summer time in many zones: the wall-clock time stays.
    QCOMPARE(occurrences.last(), at(QStringLiteral("2026-04-03"), QStringLiteral("18:45")));
}

// The start belongs to the series even when the rule's own parts would not give it.
void TestRecurrenceRule::startAlwaysCounts()
{
    // A Saturday start with a Monday rule: the start comes first, then the Mondays.
    const CRecurrenceRule rule = CRecurrenceRule::parse(QStringLiteral("FREQ=WEEKLY;BYDAY=MO"),
                                                        at(QStringLiteral("2026-03-14")));
    QCOMPARE(days(rule.occurrences(at(QStringLiteral("2026-03-01")), at(QStringLiteral("2026-03-24")))),
             split("2026-03-14 2026-03-16 2026-03-23"));
}

// A rule with neither COUNT nor UNTIL has no end of its own, so the range must limit the work and
// the result.
void TestRecurrenceRule::unboundedSeriesStaysInsideTheRange()
{
    const CRecurrenceRule daily = CRecurrenceRule::parse(QStringLiteral("FREQ=DAILY"),
                                                         at(QStringLiteral("1990-01-01")));
    QVERIFY(!daily.isBounded());
    // Without an end of the range nothing is produced at all.
    QVERIFY(daily.occurrences(at(QStringLiteral("2026-01-01")), QDateTime()).isEmpty());
    // A range a century after the start, some 36,500 daily steps on, gives its seven days and
    // nothing from the years between.
    const QList<QDateTime> week = daily.occurrences(at(QStringLiteral("2090-03-01"), QStringLiteral("00:00")),
                                                    at(QStringLiteral("2090-03-07"), QStringLiteral("23:59")));
    QCOMPARE(week.size(), 7);
    QCOMPARE(week.front(), at(QStringLiteral("2090-03-01")));
    // 1950-02-17 is the first day of a lunar month, so the rule repeats on each first. In February
    // 2027 that is the 6th alone.
    const CRecurrenceRule lunar = CRecurrenceRule::parse(QStringLiteral("RSCALE=CHINESE;FREQ=MONTHLY"),
                                                         at(QStringLiteral("1950-02-17")));
    QCOMPARE(lunar.occurrences(at(QStringLiteral("2027-02-01")), at(QStringLiteral("2027-02-28"))).size(), 1);
}

// The text column is the normal form: upper case, with parts in a fixed order whatever order they
// came in.
void TestRecurrenceRule::partsMakeTheirText_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("text");
    QTest::newRow("weekly") << "freq=weekly;byday=mo,we;count=10"
                            << "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10";
    QTest::newRow("nth weekday") << "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR"
                                 << "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR";
    // RSCALE moves to the front and SKIP to the end, though the input has them second and third.
    QTest::newRow("lunar leap") << "FREQ=YEARLY;RSCALE=CHINESE;SKIP=FORWARD;BYMONTH=4L;BYMONTHDAY=10"
                                << "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=4L;BYMONTHDAY=10;SKIP=FORWARD";
    QTest::newRow("until date") << "FREQ=DAILY;UNTIL=20270101"
                                << "FREQ=DAILY;UNTIL=20270101";
}

void TestRecurrenceRule::partsMakeTheirText()
{
    QFETCH(QString, rule);
    QFETCH(QString, text);
    CRecurrenceParts parts;
    QString error;
    QVERIFY2(CRecurrenceRule::parseParts(rule, parts, &error), qPrintable(error));
    QCOMPARE(parts.toText(), text);
    // Reading the written text again must give equal parts, so storing a rule as text loses
    // nothing that the comparison looks at.
    CRecurrenceParts again;
    QVERIFY(CRecurrenceRule::parseParts(parts.toText(), again));
    QVERIFY(again == parts);
}

// The series is the five Mondays 03-02, 03-09, 03-16, 03-23 and 03-30. Both helpers leave out the
// moment they are given: two occurrences lie before 03-16, and the next after it is 03-23. After
// the last one the result is an invalid date.
void TestRecurrenceRule::splittingHelpers()
{
    const CRecurrenceRule rule = CRecurrenceRule::parse(QStringLiteral("FREQ=WEEKLY;COUNT=5"),
                                                        at(QStringLiteral("2026-03-02")));
    QCOMPARE(rule.countBefore(at(QStringLiteral("2026-03-16"))), 2);
    QCOMPARE(rule.nextAfter(at(QStringLiteral("2026-03-16"))), at(QStringLiteral("2026-03-23")));
    QVERIFY(!rule.nextAfter(at(QStringLiteral("2026-03-30"))).isValid());
}

void TestRecurrenceRule::arithmeticMatchesLibical_data()
{
    QTest::addColumn<QString>("rule");
    // Only rules that CSimpleExpansion::handles accepts belong here; the test fails on others. The
    // rule text doubles as the row name, so each must be unique to be told apart in the output.
    const char *const rules[] = {
        "FREQ=DAILY",
        "FREQ=DAILY;INTERVAL=3;COUNT=40",
        "FREQ=DAILY;INTERVAL=2;COUNT=300",
        "FREQ=WEEKLY;BYDAY=MO,TH;COUNT=150",
        "FREQ=DAILY;UNTIL=20270301T083000",
        "FREQ=WEEKLY",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR",
        "FREQ=WEEKLY;INTERVAL=3;BYDAY=SU,TU;WKST=SU;COUNT=25",
        "FREQ=WEEKLY;BYDAY=SA,SU;WKST=WE",
        "FREQ=MONTHLY",
        "FREQ=MONTHLY;BYMONTHDAY=31",
        "FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=1,-1,15",
        "FREQ=MONTHLY;BYDAY=2TU;COUNT=30",
        "FREQ=MONTHLY;BYDAY=-1FR,1MO",
        "FREQ=MONTHLY;INTERVAL=2;BYDAY=5TH",
        "FREQ=MONTHLY;BYDAY=TU",
        "FREQ=YEARLY",
        "FREQ=YEARLY;INTERVAL=2;BYMONTH=2,8;BYMONTHDAY=29",
        "FREQ=YEARLY;BYMONTH=3;COUNT=5",
    };
    for (const char *rule : rules)
        QTest::newRow(rule) << QString::fromLatin1(rule);
}

void TestRecurrenceRule::arithmeticMatchesLibical()
{
    QFETCH(QString, rule);
    CRecurrenceParts parts;
    QVERIFY(CRecurrenceRule::parseParts(rule, parts));
    // Guards the table: without it, a rule meant for the other path would be compared through an
    // expander that does not claim it.
    QVERIFY(CSimpleExpansion::handles(parts));
    // Starts on, and off, the days the rules give; a 31st and a leap day among them.
    for (const char *start : {"2024-01-31 08:30", "2024-02-29 00:00", "2025-06-04 23:15", "2026-03-14 09:00"}) {
        const QDateTime first = QDateTime::fromString(QString::fromLatin1(start), QStringLiteral("yyyy-MM-dd hh:mm"));
        // The first range begins at the start itself, the second far into the series. Its lower
        // edge lies a minute before day 200 and its upper edge exactly on day 500, so for
        // FREQ=DAILY both expanders must treat an occurrence on the end alike.
        for (const auto &[from, to] :
             {std::pair{first, first.addYears(3)}, std::pair{first.addDays(200).addSecs(-60), first.addDays(500)}}) {
            QList<QDateTime> ours;
            QList<QDateTime> libical;
            CSimpleExpansion(parts, first).expand(from, to, 0, ours);
            CIcalExpansion(parts, first).expand(from, to, 0, libical);
            // Two empty lists would agree without proving anything. The later range may rightly be
            // empty: INTERVAL=3;COUNT=40 ends on day 117, before day 200.
            if (from == first)
                QVERIFY(!libical.isEmpty());
            // Full moments are compared, times included. The message gives the two sizes; equal
            // sizes in a failure mean that the moments themselves differ.
            QVERIFY2(ours == libical, qPrintable(QStringLiteral("%1 from %2: %3 against libical's %4")
                                                     .arg(rule, QString::fromLatin1(start))
                                                     .arg(ours.size())
                                                     .arg(libical.size())));
        }
    }
}

QTEST_APPLESS_MAIN(TestRecurrenceRule)
#include "tst_recurrencerule.moc"
