// Reading the local zone once, and following it when the system moves to another zone. A test
// of its own: it sets TZ for the whole process.
#include "DateTimeText.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLocalZone : public QObject
{
    Q_OBJECT

private slots:
    void aMoveToAnotherZoneIsFollowed()
    {
        const QString tokyo = QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo");
        const QString newYork = QStringLiteral("/usr/share/zoneinfo/America/New_York");
        if (!QFile::exists(tokyo) || !QFile::exists(newYork))
            QSKIP("no zone data (tzdata) on this machine");
        qunsetenv("TZ");
        QTemporaryDir dir;
        const QString zone = dir.filePath(QStringLiteral("localtime"));
        QVERIFY(QFile::link(tokyo, zone));
        const auto noonOffset = [] { return QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc(); };

        DateTimeText::readLocalZoneOnce(zone);
        QCOMPARE(noonOffset(), 9 * 3600);
        QVERIFY(!DateTimeText::followLocalZoneChange());

        // The link moves to another zone, as the system's zone tools do.
        QVERIFY(QFile::remove(zone));
        QVERIFY(QFile::link(newYork, zone));
        QVERIFY(DateTimeText::followLocalZoneChange());
        QCOMPARE(noonOffset(), -5 * 3600);
        QVERIFY(!DateTimeText::followLocalZoneChange());

        // And back: the second spelling of the file is left again.
        QVERIFY(QFile::remove(zone));
        QVERIFY(QFile::link(tokyo, zone));
        QVERIFY(DateTimeText::followLocalZoneChange());
        QCOMPARE(noonOffset(), 9 * 3600);
    }
};

QTEST_GUILESS_MAIN(TestLocalZone)
#include "tst_localzone.moc"
