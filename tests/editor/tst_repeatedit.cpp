/*
 * Checks CRepeatEdit in both directions: a recurrence rule handed to it picks a preset and comes
 * back unchanged, and a preset chosen for a start date composes a rule. The two table-driven tests
 * take their rows from the function of the same name ending in _data, which Qt Test runs first.
 * Each test builds its own editor and sets the start before the rule or preset, because month
 * days, weekday positions and lunar dates are read against that start.
 */
#include "CRepeatEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

// addColumn and QFETCH pass the cells through Qt's metatype system, so the enum is registered
// there.
Q_DECLARE_METATYPE(CRepeatEdit::Preset)

class TestRepeatEdit : public QObject
{
    Q_OBJECT
private slots:
    void rulesShowAsTheirPreset_data();
    void rulesShowAsTheirPreset();
    void presetsComposeRules_data();
    void presetsComposeRules();
    void wrongRuleIsNamed();
};

void TestRepeatEdit::rulesShowAsTheirPreset_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<CRepeatEdit::Preset>("preset");
    // The start: Tuesday 2026-09-15, lunar 八月初五; the 3rd Tuesday of its month.
    QTest::newRow("none") << QString() << CRepeatEdit::None;
    QTest::newRow("daily") << "FREQ=DAILY;INTERVAL=2" << CRepeatEdit::Daily;
    QTest::newRow("weekdays") << "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR" << CRepeatEdit::Weekdays;
    QTest::newRow("weekly") << "FREQ=WEEKLY;BYDAY=TU,SA;COUNT=8" << CRepeatEdit::Weekly;
    // Day 15 is the start's own day, which makes this the preset; the same rule with day 1 is
    // Custom below. An UNTIL that is only a date still fits, one with a time does not.
    QTest::newRow("monthly day") << "FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20270101" << CRepeatEdit::MonthlyDay;
    QTest::newRow("monthly weekday") << "FREQ=MONTHLY;BYDAY=3TU" << CRepeatEdit::MonthlyWeekday;
    QTest::newRow("yearly") << "FREQ=YEARLY" << CRepeatEdit::Yearly;
    QTest::newRow("lunar yearly") << "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=5" << CRepeatEdit::LunarYearly;
    QTest::newRow("lunar monthly") << "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=5" << CRepeatEdit::LunarMonthly;
    // Rules no preset shows exactly stay as they came.
    QTest::newRow("another month day") << "FREQ=MONTHLY;BYMONTHDAY=1" << CRepeatEdit::Custom;
    QTest::newRow("set position") << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1" << CRepeatEdit::Custom;
    QTest::newRow("until a time") << "FREQ=DAILY;UNTIL=20270101T120000Z" << CRepeatEdit::Custom;
    QTest::newRow("unreadable") << "FREQ=WEEKLY;X-OWN-PART=1" << CRepeatEdit::Custom;
}

void TestRepeatEdit::rulesShowAsTheirPreset()
{
    QFETCH(QString, rule);
    QFETCH(CRepeatEdit::Preset, preset);
    CRepeatEdit edit;
    edit.setStart(QDateTime(QDate(2026, 9, 15), QTime(9, 0)));
    edit.setRule(rule);
    QCOMPARE(edit.preset(), preset);
    // Shown either way, the rule comes back as it was given.
    QCOMPARE(edit.rule(), rule);
}

void TestRepeatEdit::presetsComposeRules_data()
{
    QTest::addColumn<CRepeatEdit::Preset>("preset");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("lunar");
    // The 31st is the fifth Friday of July 2026. Counting from the end gives -1FR, which every
    // month has, while 5FR would miss months with four Fridays.
    QTest::newRow("last Friday") << CRepeatEdit::MonthlyWeekday << "2026-07-31"
                                 << "FREQ=MONTHLY;BYDAY=-1FR"
                                 << "";
    QTest::newRow("中秋") << CRepeatEdit::LunarYearly << "2026-09-25"
                          << "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15"
                          << "八月十五";
    // The L marks a leap month. Most years have no leap fourth month, and SKIP=BACKWARD then moves
    // the date to the regular fourth month.
    QTest::newRow("闰四月 birthday") << CRepeatEdit::LunarYearly << "2020-06-01"
                                     << "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=4L;BYMONTHDAY=10;SKIP=BACKWARD"
                                     << "闰四月初十";
    // A lunar month has 29 or 30 days, so SKIP=BACKWARD puts the short ones on day 29.
    QTest::newRow("三十 each month") << CRepeatEdit::LunarMonthly << "2026-03-18"
                                     << "RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=30;SKIP=BACKWARD"
                                     << "三十";
}

void TestRepeatEdit::presetsComposeRules()
{
    QFETCH(CRepeatEdit::Preset, preset);
    QFETCH(QString, start);
    QFETCH(QString, rule);
    QFETCH(QString, lunar);
    CRepeatEdit edit;
    edit.setStart(QDateTime(QDate::fromString(start, QStringLiteral("yyyy-MM-dd")), QTime(0, 0)));
    edit.setPreset(preset);
    QCOMPARE(edit.rule(), rule);
    QCOMPARE(edit.error(), QString());
    if (!lunar.isEmpty())
        QCOMPARE(edit.lunarText(), lunar);
    // Every N and an end apply to any preset.
    edit.intervalBox()->setValue(2);
    // The enumerator serves as the combo box index, so the entry for a count has to sit at exactly
    // that position.
    edit.endingBox()->setCurrentIndex(CRepeatEdit::AfterCount);
    edit.countBox()->setValue(4);
    QVERIFY(edit.rule().contains(QLatin1String("INTERVAL=2")));
    // Looking for COUNT=4 alone would also accept COUNT=40, hence the end of the rule or a
    // semicolon after it.
    QVERIFY(edit.rule().endsWith(QLatin1String("COUNT=4")) || edit.rule().contains(QLatin1String("COUNT=4;")));
    QCOMPARE(edit.error(), QString());
}

void TestRepeatEdit::wrongRuleIsNamed()
{
    CRepeatEdit edit;
    edit.setStart(QDateTime(QDate(2026, 9, 15), QTime(9, 0)));
    edit.setPreset(CRepeatEdit::Custom);
    // No month has eight Mondays, so the error has to open with the part and the value at fault.
    edit.customEdit()->setText(QStringLiteral("FREQ=MONTHLY;BYDAY=8MO"));
    QVERIFY(edit.error().startsWith(QLatin1String("BYDAY: 8MO")));
    edit.setPreset(CRepeatEdit::Weekly);
    for (int day = 1; day <= 7; ++day)
        edit.dayBox(day)->setChecked(false);
    QVERIFY(!edit.error().isEmpty());
    // The day boxes are still unchecked here; None has to drop both the rule and the error they
    // caused.
    edit.setPreset(CRepeatEdit::None);
    QCOMPARE(edit.rule(), QString());
    QCOMPARE(edit.error(), QString());
}

QTEST_MAIN(TestRepeatEdit)
#include "tst_repeatedit.moc"
