/*
 * Checks the text of the About box and the version comparison behind its update line. Some tests
 * write version, change info and download address straight into the settings of a fresh window and
 * read the text back. Others serve a small XML description from a local HTTP stub and restart the
 * window, so that its own update check fetches it; the text is then read both while the check runs
 * and after it ends. The stub's answer and address must be in place before the restart, because
 * that is when the check begins.
 */
#include "CMainFrame.h"
#include "CSettings.h"
#include "CTranslations.h"
#include "CVersionCompare.h"
#include "MainFrameFixture.h"
#include "MireloResources.h"
#include "MireloVersion.h"
#include "StubHttpServer.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>

class TestAboutBox : public QObject
{
    Q_OBJECT
private slots:
    // Sends Qt's standard paths to test locations before the first window is built, so the user's
    // own settings stay untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        // Parts are compared as numbers: 10 is greater than 6, although "1.10" sorts before "1.6"
        // as text and is smaller as a decimal.
        QTest::newRow("1.10 minor 10 > 6") << "1.10" << true;
        QTest::newRow("same") << "1.6" << false;
        QTest::newRow("major 2") << "2" << true;
        // Only the first dot splits the text, which leaves "6.2" as the minor part. That is no
        // whole number, so the candidate does not count as newer.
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

    // Every text of the box in the interface's language.
    void aboutTextIsTranslated()
    {
        mireloInitResources();
        QVERIFY(CTranslations::install(qApp, QLocale(QStringLiteral("zh_CN"))).contains(QStringLiteral("mirelo")));
        MainFrameFixture fx;
        fx.settings()->setNewVersion(QStringLiteral("99.1"));
        fx.settings()->setChangeInfo(QStringLiteral("Faster sync"));
        fx.settings()->setDownloadUrl(QStringLiteral("http://dl.invalid/m.deb"));
        // The text is taken while the translators are still installed; the checks then work on
        // this copy.
        const QString text = fx.frame()->aboutText();
        // Deleting a translator also removes it from the application, so later tests see English
        // again. This comes before the checks because a failed one returns at once and would leave
        // the translators installed.
        for (QTranslator *translator : qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly))
            delete translator;
        // The version number reads the same in each language, so finding it shows that the offer
        // is in the text. Without this, the two checks for absent English words would also pass on
        // an empty text.
        QVERIFY2(text.contains(QStringLiteral("99.1")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("The latest version")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Build Time")), qPrintable(text));
    }

    void updateLine_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("changeInfo");
        QTest::addColumn<bool>("offered");
        QTest::newRow("nothing checked yet") << ""
                                             << "" << false;
        // The rows depend on the version being built: "1.10" and "2" must be newer than
        // MIRELO_VERSION and "1.6" must not be.
        QTest::newRow("newer") << "1.10"
                               << "Faster sync" << true;
        QTest::newRow("newer, no change info") << "1.10"
                                               << "" << false;
        QTest::newRow("same version") << "1.6"
                                      << "x" << false;
        QTest::newRow("percent signs stay literal") << "2"
                                                    << "100% %1 done" << true;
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
        // The compiler's own date and time of the build, in its shape: the window's object may be
        // built on another day than this test (a build across midnight).
        static const QRegularExpression buildTime(
            QStringLiteral("<p>Build Time: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}</p>"));
        QVERIFY2(text.contains(buildTime), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("<a href='%1'>%1</a>").arg(fx.settings()->serverWebUrl())));
        if (offered) {
            // Both values go into one arg() call, which fills the places in a single pass. With
            // "100% %1 done" the title keeps its %1; two chained calls would put the version there
            // instead.
            QVERIFY(text.contains(
                QStringLiteral("<a href='http://dl.invalid/m.deb' title='%1'>The latest version is %2</a>.")
                    .arg(changeInfo.toHtmlEscaped(), version)));
            QVERIFY(!text.contains(QStringLiteral("The current version is latest.")));
        } else {
            QVERIFY(!text.contains(QStringLiteral("The latest version is")));
        }
    }

    // What About says depends on how this run's check went, not only on what is stored.
    void updateLineAfterCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("checkedBefore");
        QTest::addColumn<QString>("expected");
        const QByteArray same = pad("1.6");
        QTest::newRow("404") << 404 << QByteArray("Not Found") << false << "<p>The update check failed.</p>";
        // The expected text stops before the time, so the date format is not fixed by this row.
        QTest::newRow("404 after an earlier check")
            << 404 << QByteArray("Not Found") << true << "The update check failed. The last successful check was at ";
        QTest::newRow("an HTML page") << 200 << QByteArray("<html><body>moved</body></html>") << false
                                      << "<p>The update check failed.</p>";
        QTest::newRow("same version") << 200 << same << false << "<p>The current version is latest.</p>";
        QTest::newRow("newer version") << 200 << pad("1.10") << false << "The latest version is 1.10</a>.";
    }
    void updateLineAfterCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, checkedBefore);
        QFETCH(QString, expected);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.enqueue(body, status);
        MainFrameFixture fx;
        fx.setPadFileUrl(QStringLiteral("http://127.0.0.1:%1/pad_mirelo.xml").arg(stub.port()));
        // The fixture has already built a window before the address was set; the restart gives one
        // that checks against the stub. The window is fetched through fx.frame() each time, so no
        // pointer from before the restart is kept.
        fx.restart();
        if (checkedBefore)
            fx.settings()->setPadFileTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        // The reply can be handled only when events are processed, which QTRY_VERIFY below does.
        // The running state and its text therefore have to be read before it.
        QCOMPARE(fx.frame()->updateCheckState(), CMainFrame::UpdateCheckRunning);
        QVERIFY(fx.frame()->aboutText().contains(QStringLiteral("<p>Checking for updates...</p>")));
        QTRY_VERIFY(fx.frame()->updateCheckState() != CMainFrame::UpdateCheckRunning);
        const QString text = fx.frame()->aboutText();
        QVERIFY2(text.contains(expected), qPrintable(text));
        // After an HTTP error the text may claim neither a latest version nor an up-to-date one.
        if (status != 200)
            QVERIFY(!text.contains(QStringLiteral("latest")));
    }

private:
    static QByteArray pad(const char *version)
    {
        // The bodies differ in the version alone, so the result of a row built here follows from
        // that value.
        return QByteArray("<XML_DIZ_INFO><Program_Version>") + version
               + "</Program_Version><Program_Release_Month>9</Program_Release_Month><Program_Release_Day>5"
                 "</Program_Release_Day><Program_Release_Year>2012</Program_Release_Year><File_Size_MB>3</File_Size_MB>"
                 "<Program_Change_Info>Faster</Program_Change_Info><Primary_Download_URL>http://dl.invalid/m.deb"
                 "</Primary_Download_URL></XML_DIZ_INFO>";
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
