#include "CMainFrame.h"
#include "CSettings.h"
#include "CVersionCompare.h"
#include "MainFrameFixture.h"
#include "MireloVersion.h"

#include <QStandardPaths>
#include <QTest>

class TestAboutBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.10 minor 10 > 6") << "1.10" << true;
        QTest::newRow("same") << "1.6" << false;
        QTest::newRow("major 2") << "2" << true;
        QTest::newRow("1.6.2 minor not a number") << "1.6.2" << false;
        QTest::newRow("1.7") << "1.7" << true;
        QTest::newRow("older") << "1.5" << false;
        QTest::newRow("text") << "abc" << false;
        QTest::newRow("empty") << "" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(candidate, QStringLiteral("1.6")), newer);
    }

    void updateLine_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("changeInfo");
        QTest::addColumn<bool>("offered");
        QTest::newRow("nothing checked yet") << "" << "" << false;
        QTest::newRow("newer") << "1.10" << "Faster sync" << true;
        QTest::newRow("newer, no change info") << "1.10" << "" << false;
        QTest::newRow("same version") << "1.6" << "x" << false;
        QTest::newRow("percent signs stay literal") << "2" << "100% %1 done" << true;
    }
    void updateLine()
    {
        QFETCH(QString, version);
        QFETCH(QString, changeInfo);
        QFETCH(bool, offered);
        MainFrameFixture fx;
        fx.settings()->setNewVersion(version);
        fx.settings()->setChangeInfo(changeInfo);
        fx.settings()->setDownloadUrl(version.isEmpty() ? QString() : QStringLiteral("http://dl.invalid/m.deb"));
        const QString text = fx.frame()->aboutText();
        QVERIFY(text.startsWith(QStringLiteral("<h2>Mirelo " MIRELO_VERSION "</h2><p>Build Time: ")));
        QVERIFY(text.contains(QStringLiteral(__DATE__)));
        QVERIFY(text.contains(QStringLiteral("<a href='%1'>%1</a>").arg(fx.settings()->serverWebUrl())));
        if (offered) {
            QVERIFY(text.contains(QStringLiteral("<a href='http://dl.invalid/m.deb' title='%1'>The latest version is %2</a>.")
                                      .arg(changeInfo.toHtmlEscaped(), version)));
            QVERIFY(!text.contains(QStringLiteral("The current version is latest.")));
        } else {
            QVERIFY(text.contains(QStringLiteral("<p>The current version is latest.</p>")));
        }
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
