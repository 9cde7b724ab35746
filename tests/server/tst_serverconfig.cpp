// The settings file of mirelo-server (--config): the same settings as the options, the command
// line winning, and errors that name the file's line.
#include "CServerOptions.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Outcome = CServerOptions::Outcome;

class TestServerConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsAreRead_data();
    void settingsAreRead();
    void errorsAreReported_data();
    void errorsAreReported();
    void shippedFileIsValid();
    void checkConfigExitsWithTheVerdict_data();
    void checkConfigExitsWithTheVerdict();

private:
    QString writeFile(const QByteArray &text);

    QTemporaryDir m_dir;
    int m_files = 0;
};

namespace {
// The settings a table row looks at, in one line.
QString summary(const CServerOptions &options)
{
    return QStringLiteral("%1:%2 db=%3 quota=%4 sessions=%5 threads=%6 proxies=%7")
        .arg(options.host)
        .arg(options.port)
        .arg(options.databasePath)
        .arg(options.quotaMb)
        .arg(options.maxSessions)
        .arg(options.threads)
        .arg(options.trustedProxies.join(QLatin1Char(',')));
}

QStringList withProgram(const QStringList &arguments)
{
    return QStringList{QStringLiteral("mirelo-server")} + arguments;
}
} // namespace

void TestServerConfig::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

QString TestServerConfig::writeFile(const QByteArray &text)
{
    QFile file(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(++m_files)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return file.fileName();
}

void TestServerConfig::settingsAreRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const QString defaults = QStringLiteral("127.0.0.1:8660 db=/d.sqlite quota=1024 sessions=20 threads=16 proxies=");
    QTest::newRow("empty file keeps the defaults") << QByteArray() << QStringList{} << defaults;
    QTest::newRow("comments and blank lines")
        << QByteArray("# a comment\n\n   ; another\n\t\n# port = 1\n") << QStringList{} << defaults;
    QTest::newRow("every kind of value")
        << QByteArray("host = ::1\nport=9000\n  quota-mb  =  5  \nmax-sessions = 0\nthreads = 4\r\n"
                      "trusted-proxy = 10.0.0.1\ntrusted-proxy = 10.0.0.2\n")
        << QStringList{}
        << QStringLiteral("::1:9000 db=/d.sqlite quota=5 sessions=0 threads=4 proxies=10.0.0.1,10.0.0.2");
    QTest::newRow("a value may hold = and #")
        << QByteArray("db = /srv/a=b#c.sqlite\n") << QStringList{}
        << QStringLiteral("127.0.0.1:8660 db=/srv/a=b#c.sqlite quota=1024 sessions=20 threads=16 proxies=");
    QTest::newRow("quoted values")
        << QByteArray("db = \" /srv/my notes.sqlite\"\nhost = \"::1\"\n") << QStringList{}
        << QStringLiteral("::1:8660 db= /srv/my notes.sqlite quota=1024 sessions=20 threads=16 proxies=");
    QTest::newRow("the command line wins")
        << QByteArray("port = 9000\nthreads = 4\ndb = /file.sqlite\n")
        << QStringList{QStringLiteral("--port"), QStringLiteral("9001")}
        << QStringLiteral("127.0.0.1:9001 db=/file.sqlite quota=1024 sessions=20 threads=4 proxies=");
    QTest::newRow("the command line replaces a repeated setting")
        << QByteArray("trusted-proxy = 10.0.0.1\ntrusted-proxy = 10.0.0.2\n")
        << QStringList{QStringLiteral("--trusted-proxy=10.0.0.3")}
        << QStringLiteral("127.0.0.1:8660 db=/d.sqlite quota=1024 sessions=20 threads=16 proxies=10.0.0.3");
}

void TestServerConfig::settingsAreRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const QString path = writeFile(file);
    QVERIFY(!path.isEmpty());
    // The default database lies in the test's data folder; rows that do not set one use /d.sqlite.
    if (!file.contains("db ="))
        arguments << QStringLiteral("--db") << QStringLiteral("/d.sqlite");
    CServerOptions options;
    const Outcome outcome = options.parse(withProgram(QStringList{QStringLiteral("--config"), path} + arguments));
    QVERIFY2(outcome == Outcome::Run, qPrintable(options.errorText));
    QCOMPARE(summary(options), expected);
    QCOMPARE(options.configPath, path);
}

void TestServerConfig::errorsAreReported_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // FILE stands for the file's path

    QTest::newRow("no name = value") << QByteArray("# settings\nport 9000\n") << QStringList{}
                                     << QStringLiteral("FILE:2: expected \"name = value\": port 9000");
    QTest::newRow("no name") << QByteArray("= 9000\n") << QStringList{}
                             << QStringLiteral("FILE:1: expected \"name = value\"");
    QTest::newRow("misspelt name") << QByteArray("prot = 9000\n") << QStringList{}
                                   << QStringLiteral("FILE:1: unknown setting \"prot\"");
    QTest::newRow("command-line only") << QByteArray("\nconfig = /etc/other.conf\n") << QStringList{}
                                       << QStringLiteral("FILE:2: unknown setting \"config\"");
    QTest::newRow("set twice") << QByteArray("port = 1\nhost = ::1\nport = 2\n") << QStringList{}
                               << QStringLiteral("FILE:3: \"port\" is set again (first on line 1)");
    QTest::newRow("bad value names its line") << QByteArray("host = ::1\n\nport = http\nthreads = 0\n") << QStringList{}
                                              << QStringLiteral("FILE:3: Invalid port: http");
    QTest::newRow("bad value after good ones") << QByteArray("port = 1\nthreads = 0\n") << QStringList{}
                                               << QStringLiteral("FILE:2: Invalid --threads (1 to 256): 0");
    QTest::newRow("empty database path") << QByteArray("db =\n") << QStringList{}
                                         << QStringLiteral("FILE:1: The database path must not be empty.");
    QTest::newRow("a bad value overridden is no error but the command line's is")
        << QByteArray("port = http\n") << QStringList{QStringLiteral("--port=99999")}
        << QStringLiteral("Invalid port: 99999");
    QTest::newRow("missing file") << QByteArray() << QStringList{QStringLiteral("--config=/nonexistent/m.conf")}
                                  << QStringLiteral("Cannot read the settings file /nonexistent/m.conf");
}

void TestServerConfig::errorsAreReported()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString path = writeFile(file);
    QVERIFY(!path.isEmpty());
    CServerOptions options;
    QCOMPARE(options.parse(withProgram(QStringList{QStringLiteral("--config"), path} + arguments)), Outcome::Error);
    QVERIFY2(options.errorText.startsWith(message.replace(QStringLiteral("FILE"), path)),
             qPrintable(options.errorText));
}

void TestServerConfig::shippedFileIsValid()
{
    // The packaged file changes nothing but the database's place (the service's state folder).
    CServerOptions shipped;
    QCOMPARE(shipped.parse(withProgram({QStringLiteral("--config"), QStringLiteral(MIRELO_SHIPPED_CONFIG)})),
             Outcome::Run);
    CServerOptions defaults;
    QCOMPARE(defaults.parse(withProgram({QStringLiteral("--db"), shipped.databasePath})), Outcome::Run);
    QCOMPARE(summary(shipped), summary(defaults));
    QCOMPARE(shipped.databasePath, QStringLiteral("/var/lib/mirelo-server/mirelo-server.sqlite"));
}

void TestServerConfig::checkConfigExitsWithTheVerdict_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("valid") << QByteArray("port = 9000\n") << 0
                           << QByteArray("are valid (listening on 127.0.0.1 port 9000");
    QTest::newRow("invalid") << QByteArray("port = -1\n") << 2 << QByteArray(":1: Invalid port: -1");
}

void TestServerConfig::checkConfigExitsWithTheVerdict()
{
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    const QString path = writeFile(file);
    const QString database = m_dir.filePath(QStringLiteral("never.sqlite"));
    QProcess server;
    server.start(
        qEnvironmentVariable("MIRELO_SERVER_BIN"),
        {QStringLiteral("--check-config"), QStringLiteral("--config"), path, QStringLiteral("--db"), database});
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitCode(), exitCode);
    const QByteArray printed = server.readAllStandardOutput() + server.readAllStandardError();
    QVERIFY2(printed.contains(output), printed.constData());
    QVERIFY(!QFile::exists(database));
}

QTEST_GUILESS_MAIN(TestServerConfig)
#include "tst_serverconfig.moc"
