/*
 * Checks how alarm offsets are read from text and written back, and how a note holds and passes on
 * its alarms. Single offsets with a unit go through CNoteAlarms::parseOffset and formatOffset,
 * comma-separated minutes through setOffsetsText and offsetsText. The last test sets alarms on a
 * CNoteItem and copies them to a second one, watching the change signal.
 */
#include "CNoteAlarms.h"
#include "CNoteItem.h"

#include <QSignalSpy>
#include <QTest>

class TestNoteAlarms : public QObject
{
    Q_OBJECT
private slots:
    void parseOffset_data();
    void parseOffset();
    void offsetsText_data();
    void offsetsText();
    void noteCarriesAlarms();
};

void TestNoteAlarms::parseOffset_data()
{
    // A result of -1 means refused, since 0 is a valid offset: an alarm at the start itself.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::newRow("minutes") << "15m" << 15;
    QTest::newRow("at start") << "0m" << 0;
    QTest::newRow("hours") << "2h" << 120;
    QTest::newRow("days") << "1d" << 1440;
    QTest::newRow("weeks") << "4w" << 40320;
    QTest::newRow("upper case, spaces") << " 30M " << 30;
    // The upper limit is inclusive: 28 days are 28 * 1440 = 40320 minutes, while 29 days make
    // 41760 and are refused.
    QTest::newRow("four weeks in days") << "28d" << 40320;
    QTest::newRow("beyond four weeks") << "29d" << -1;
    // Too large for an int; it must be refused, not wrapped into some valid offset.
    QTest::newRow("huge") << "99999999999999m" << -1;
    QTest::newRow("negative") << "-5m" << -1;
    QTest::newRow("no unit") << "15" << -1;
    QTest::newRow("unknown unit") << "15s" << -1;
    QTest::newRow("no number") << "m" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("fraction") << "1.5h" << -1;
}

void TestNoteAlarms::parseOffset()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QString error;
    QCOMPARE(CNoteAlarms::parseOffset(text, &error), minutes);
    // The error text is set exactly when the offset is refused.
    QCOMPARE(error.isEmpty(), minutes >= 0);
    // formatOffset may choose another unit than the input had, so the minutes are compared, not
    // the text.
    if (minutes >= 0)
        QCOMPARE(CNoteAlarms::parseOffset(CNoteAlarms::formatOffset(minutes)), minutes);
}

void TestNoteAlarms::offsetsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("stored");
    QTest::newRow("none") << "" << true << "";
    QTest::newRow("sorted, once each") << "60,0,15,60" << true << "0,15,60";
    // One bad value refuses the whole list: the valid 15 is not kept either.
    QTest::newRow("out of range") << "15,40321" << false << "";
    QTest::newRow("not a number") << "15,x" << false << "";
    QTest::newRow("spaces between") << "15, 60" << true << "15,60";
    QTest::newRow("an empty part") << "15,,60" << false << "";
    QTest::newRow("a trailing comma") << "15," << false << "";
    QTest::newRow("a sign") << "+15" << false << "";
}

void TestNoteAlarms::offsetsText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, stored);
    CNoteAlarms alarms;
    QCOMPARE(alarms.setOffsetsText(text), valid);
    QCOMPARE(alarms.offsetsText(), stored);
}

void TestNoteAlarms::noteCarriesAlarms()
{
    CNoteItem note;
    CNoteItem other;
    QSignalSpy changed(&note, &CNoteItem::alarmsChanged);
    CNoteAlarms alarms;
    alarms.minutesBefore = {15};
    alarms.snoozedUntil = QDateTime(QDate(2027, 3, 10), QTime(9, 55));
    // Setting equal alarms a second time must not signal again, hence a count of one.
    note.setAlarms(alarms);
    note.setAlarms(alarms);
    QCOMPARE(changed.count(), 1);
    QVERIFY(other.copyFrom(note, true));
    QCOMPARE(other.alarms(), alarms);
    // Notes that differ in their alarms alone differ.
    CNoteAlarms answered = alarms;
    // Only the acknowledged moment differs now, and copyFrom must still report a change and bring
    // it over.
    answered.acknowledgedUpTo = alarms.snoozedUntil;
    other.setAlarms(answered);
    QVERIFY(other.copyFrom(note, true));
    QCOMPARE(other.alarms(), alarms);
}

QTEST_GUILESS_MAIN(TestNoteAlarms)
#include "tst_notealarms.moc"
