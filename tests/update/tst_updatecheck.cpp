// The release check against a real mirelo-server serving a description file.
#include "CNetworkManager.h"
#include "CPadDescription.h"
#include "CSettings.h"
#include "ServerProcess.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fields sit at different depths, and a second Program_Version of 9.9 follows at the end. Since
// 1.10 is the expected result, the first occurrence has to win.
const QByteArray Complete = R"(<?xml version="1.0"?>
<XML_DIZ_INFO>
  <Program_Info>
    <Program_Version>1.10</Program_Version>
    <Program_Release_Month>9</Program_Release_Month>
    <Program_Release_Day>5</Program_Release_Day>
    <Program_Release_Year>2012</Program_Release_Year>
    <File_Info><File_Size_MB>3.2</File_Size_MB></File_Info>
    <Program_Change_Info>Faster sync</Program_Change_Info>
  </Program_Info>
  <Web_Info><Download_URLs><Primary_Download_URL>http://example.invalid/mirelo-1.10.deb</Primary_Download_URL></Download_URLs></Web_Info>
  <Program_Version>9.9</Program_Version>
</XML_DIZ_INFO>
)";

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it, while the directory with the served file
    // still exists.
    ServerProcess m_server;
    QString m_padPath;
    // Raised once per test or row to give each its own application name, so values stored by one
    // cannot show up in another.
    int m_app = 0;

    void writePad(const QByteArray &bytes)
    {
        // The file closes when f goes out of scope, so the bytes are written out before the caller
        // starts a check.
        QFile f(m_padPath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Runs one check into fresh settings that already hold an earlier description.
    void check(CSettings &settings, const QUrl &url)
    {
        CNetworkManager net;
        net.setPadUrl(url);
        net.setPadReceiver([&settings](const QByteArray &data) { CPadDescription::parse(data).storeInto(settings); });
        // The spy is connected before the download starts so the signal cannot be missed. wait()
        // runs the event loop for up to 10 seconds, and the signal is expected after failures too,
        // since the unreachable and missing-file tests also come through here.
        QSignalSpy done(&net, &CNetworkManager::padReadyReadyfinished);
        net.startPadDownload();
        QVERIFY(done.wait(10000));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Set before any CSettings exists, so that configuration looked up through this variable
        // lands in the temporary directory.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        m_padPath = m_dir.filePath(QStringLiteral("pad_mirelo.xml"));
        // The file does not exist yet when the server starts. Rows rewrite it while the server
        // runs, so the tests rely on its current content being served.
        m_server.setExtraArguments({QStringLiteral("--pad"), m_padPath});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void descriptions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stored");
        QByteArray noSize = Complete;
        // The search text must match Complete exactly; otherwise replace() changes nothing and the
        // row would send a complete description.
        noSize.replace("<File_Size_MB>3.2</File_Size_MB>", "");
        QByteArray emptyInfo = Complete;
        emptyInfo.replace("Faster sync", "");
        QTest::newRow("complete, nested, first wins") << Complete << true;
        QTest::newRow("no File_Size_MB") << noSize << false;
        QTest::newRow("empty change info") << emptyInfo << false;
        // The first half still holds the whole version and date, so this row catches code that
        // stores fields before the document has proved well formed.
        QTest::newRow("malformed XML") << Complete.left(Complete.size() / 2) << false;
        QTest::newRow("not XML") << QByteArray("{\"version\": \"2.0\"}") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }
    void descriptions()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, stored);
        writePad(body);
        CSettings settings(QStringLiteral("Vantrel Software Test"), QStringLiteral("Update-%1").arg(++m_app));
        // Old values are seeded so that a rejected description can be seen to leave them alone,
        // and an accepted one to replace them.
        settings.setNewVersion(QStringLiteral("1.7"));
        settings.setDownloadUrl(QStringLiteral("http://old.invalid/"));
        // The second of slack allows for a stored time without milliseconds: a check at
        // 12:00:00.700 saved as 12:00:00 is still later than 11:59:59.700.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        check(settings, m_server.baseUrl().resolved(QUrl(QStringLiteral("/pad_mirelo.xml"))));

        // What was stored reached the settings file, not only the object.
        CSettings reread(QStringLiteral("Vantrel Software Test"), QStringLiteral("Update-%1").arg(m_app));
        if (stored) {
            QCOMPARE(reread.newVersion(), QStringLiteral("1.10"));
            // Joined from the year, month and day elements without zero padding.
            QCOMPARE(reread.releaseDate(), QStringLiteral("2012-9-5"));
            QCOMPARE(reread.changeInfo(), QStringLiteral("Faster sync"));
            QCOMPARE(reread.fileSizeMB(), QStringLiteral("3.2"));
            QCOMPARE(reread.downloadUrl(), QStringLiteral("http://example.invalid/mirelo-1.10.deb"));
            QVERIFY(reread.padFileTime() >= before);
        } else {
            QCOMPARE(settings.newVersion(), QStringLiteral("1.7"));
            QCOMPARE(settings.downloadUrl(), QStringLiteral("http://old.invalid/"));
            // A rejected description must not count as a successful check, so no time is recorded.
            QVERIFY(!settings.padFileTime().isValid());
        }
        settings.clear();
    }

    void unreachableServerChangesNothing()
    {
        CSettings settings(QStringLiteral("Vantrel Software Test"), QStringLiteral("Update-%1").arg(++m_app));
        settings.setNewVersion(QStringLiteral("1.7"));
        // No server is expected on this port, so the download fails at the connection, before any
        // HTTP status.
        check(settings, QUrl(QStringLiteral("http://127.0.0.1:9/pad_mirelo.xml")));
        QCOMPARE(settings.newVersion(), QStringLiteral("1.7"));
        settings.clear();
    }

    void missingFileOnServerChangesNothing()
    {
        // Here the server does answer but has no file to serve. The settings start unseeded, so
        // the version must still be empty afterwards.
        QFile::remove(m_padPath);
        CSettings settings(QStringLiteral("Vantrel Software Test"), QStringLiteral("Update-%1").arg(++m_app));
        check(settings, m_server.baseUrl().resolved(QUrl(QStringLiteral("/pad_mirelo.xml"))));
        QVERIFY(settings.newVersion().isEmpty());
        settings.clear();
    }
};

// Uses a QCoreApplication, which gives the network code its event loop without needing a display.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
