/*
 * Exercises CSettings against real settings files and, where one is available, a real secret
 * store. init() moves on to a fresh application name before every test function and data row, so
 * each starts from an empty file, and cleanup() removes what it left behind. Most tests write
 * through one CSettings or a raw QSettings, let that object go out of scope, then read through a
 * new one, so that what is compared has been stored and loaded again. Tests of the password also
 * look at the file's text and at CSecretStore directly, and their expected values depend on
 * secretStoreExpected().
 */
#include "CSecretStore.h"
#include "CSettings.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Without a secret service the password is simply not remembered; with one it round-trips.
// MIRELO_NO_SECRET_STORE marks the run that points D-Bus at nothing.
static bool secretStoreExpected()
{
    // An empty value counts the same as an unset variable, so the marker must hold some text to
    // take effect.
    return qEnvironmentVariableIsEmpty("MIRELO_NO_SECRET_STORE");
}

// m_org and m_app are the shared state: together with the process id they select the settings
// file, so every object built within one test sees the same data.
class TestSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    // legacyEntryMovedOnce() opens CSecretStore with this name too, and puts it at the front of
    // the old entry's key.
    QString m_org = QStringLiteral("Vantrel Software Test");
    int m_app = 0;
    QString appName() const
    {
        // The process id keeps parallel runs apart and m_app keeps tests apart: process 4711 in
        // its third test gets a name ending in -4711-3.
        return QStringLiteral("Mirelo-%1-%2").arg(QCoreApplication::applicationPid()).arg(m_app);
    }

    // Reads the file with QFile rather than QSettings to see the bytes on disk, so callers must
    // let the writing CSettings go out of scope first. CSettings is built here only to learn the
    // path. A file that can't be opened gives an empty string.
    QString settingsText()
    {
        CSettings s(m_org, appName());
        QFile f(s.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private slots:
    // Runs once before all tests and must come before any settings object is built, since the path
    // is worked out from this environment. If the check of m_home fails, Qt Test runs none of the
    // tests.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }
    void init() { ++m_app; }
    // Runs after each test and data row, also after a failed one, with m_app still at that test's
    // value. Clearing the file alone would not reach a password held in the secret store, so the
    // empty password is saved first, while the file still names the server and account it belongs
    // to.
    void cleanup()
    {
        CSettings s(m_org, appName());
        s.setLoginPassword(QString());
        s.save();
        s.clear();
    }

    void emptyStoreGivesDefaults()
    {
        CSettings s(m_org, appName());
        // Makes sure the run doesn't touch the user's own settings. Either redirection from
        // initTestCase() may win, depending on how the path is looked up: the temporary home, or
        // the qttest directory of the test mode.
        QVERIFY(s.fileName().startsWith(m_home.path()) || s.fileName().contains(QStringLiteral("qttest")));
        QCOMPARE(s.alwaysLogin(), false);
        QCOMPARE(s.loginName(), QString());
        QCOMPARE(s.loginPassword(), QString());
        QCOMPARE(s.firstDayOfWeek(), 7);
        QCOMPARE(s.showLunar(), false);
        QCOMPARE(s.showLunarTermsAndFestivals(), true);
        QCOMPARE(s.language(), QString()); // answers follow the interface
        QCOMPARE(s.showViewFind(), true);
        QCOMPARE(s.showViewContent(), true);
        QCOMPARE(s.editNoteHtml(), true);
        QCOMPARE(s.editNoteFontSize(), 12);
        QVERIFY(s.mainFrameState().isEmpty());
        QVERIFY(!s.padFileTime().isValid());
        QVERIFY(s.newVersion().isEmpty() && s.releaseDate().isEmpty() && s.changeInfo().isEmpty());
        QVERIFY(s.fileSizeMB().isEmpty() && s.downloadUrl().isEmpty());
        QVERIFY(s.checkForUpdates());
        QCOMPARE(s.serverRemoteUrl(), QStringLiteral("http://127.0.0.1:8660/remote/"));
        QVERIFY(s.serverRemoteUrl().endsWith(QStringLiteral("/remote/")));
    }

    // Every value differs from the default checked in emptyStoreGivesDefaults(), so a key that is
    // not written or not read back shows up as a mismatch.
    void everyKeyRoundTrips()
    {
        const QDateTime stamp(QDate(2012, 9, 5), QTime(10, 11, 12));
        {
            CSettings s(m_org, appName());
            s.setAlwaysLogin(true);
            s.setLoginName(QStringLiteral("zhang"));
            s.setFirstDayOfWeek(1);
            s.setShowLunar(true);
            s.setShowLunarTermsAndFestivals(false);
            s.setLanguage(QStringLiteral("en"));
            s.setShowViewFind(false);
            s.setShowViewContent(false);
            s.setEditNoteHtml(false);
            s.setEditNoteFontSize(20);
            // The length is given because the data starts with a zero byte; without it QByteArray
            // would stop there and be empty. Two escaped bytes and the six letters make 8.
            s.setMainFrameState(QByteArray("\x00\x01layout", 8));
            s.setPadFileTime(stamp);
            s.setNewVersion(QStringLiteral("1.10"));
            s.setReleaseDate(QStringLiteral("2012-9-5"));
            s.setChangeInfo(QStringLiteral("fixes"));
            s.setFileSizeMB(QStringLiteral("3.2"));
            s.setDownloadUrl(QStringLiteral("http://example.invalid/m.exe"));
            s.setServerRemoteUrl(QStringLiteral("http://10.0.0.2:9000/remote/"));
            // no save(): the destructor must write everything
        }
        CSettings s(m_org, appName());
        QCOMPARE(s.alwaysLogin(), true);
        QCOMPARE(s.loginName(), QStringLiteral("zhang"));
        QCOMPARE(s.firstDayOfWeek(), 1);
        QCOMPARE(s.showLunar(), true);
        QCOMPARE(s.showLunarTermsAndFestivals(), false);
        QCOMPARE(s.language(), QStringLiteral("en"));
        QCOMPARE(s.showViewFind(), false);
        QCOMPARE(s.showViewContent(), false);
        QCOMPARE(s.editNoteHtml(), false);
        QCOMPARE(s.editNoteFontSize(), 20);
        QCOMPARE(s.mainFrameState(), QByteArray("\x00\x01layout", 8));
        QCOMPARE(s.padFileTime(), stamp);
        QCOMPARE(s.newVersion(), QStringLiteral("1.10"));
        QCOMPARE(s.releaseDate(), QStringLiteral("2012-9-5"));
        QCOMPARE(s.changeInfo(), QStringLiteral("fixes"));
        QCOMPARE(s.fileSizeMB(), QStringLiteral("3.2"));
        QCOMPARE(s.downloadUrl(), QStringLiteral("http://example.invalid/m.exe"));
        QCOMPARE(s.serverRemoteUrl(), QStringLiteral("http://10.0.0.2:9000/remote/"));
    }

    // Unset, the server's answers follow the interface; a value in the file stays, and saving
    // never writes one that was not set.
    void answerLanguage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset, English") << ""
                                        << "en_GB"
                                        << "en";
        QTest::newRow("unset, Chinese") << ""
                                        << "zh_CN"
                                        << "cn";
        // An interface language that is neither English nor Chinese falls back to English.
        QTest::newRow("unset, other") << ""
                                      << "de_DE"
                                      << "en";
        QTest::newRow("chosen cn, English") << "cn"
                                            << "en_US"
                                            << "cn";
        QTest::newRow("chosen en, Chinese") << "en"
                                            << "zh_CN"
                                            << "en";
    }
    void answerLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, interface);
        QFETCH(QString, expected);
        if (!stored.isEmpty())
            QSettings(m_org, appName()).setValue(QStringLiteral("Language"), stored);
        {
            CSettings s(m_org, appName());
            QCOMPARE(s.answerLanguage(QLocale(interface)), expected);
            s.save();
        }
        // A missing key reads as an empty string, which is what the unset rows hold in stored.
        QCOMPARE(QSettings(m_org, appName()).value(QStringLiteral("Language")).toString(), stored);
    }

    void wrongTypesConvertAsTheToolkitDoes()
    {
        {
            QSettings raw(m_org, appName());
            raw.setValue(QStringLiteral("Edit Note Font Size"), QStringLiteral("big"));
            raw.setValue(QStringLiteral("First day of week"), QStringLiteral("1"));
        }
        CSettings s(m_org, appName());
        // The default of 12 applies only to a missing key. Here the key exists, and text that is
        // no number converts to 0.
        QCOMPARE(s.editNoteFontSize(), 0);
        QCOMPARE(s.firstDayOfWeek(), 1);
    }

    void passwordNeverStoredInClear()
    {
        const QString secret = QStringLiteral("s3cr3t-%1").arg(m_app);
        {
            CSettings s(m_org, appName());
            s.setLoginName(QStringLiteral("li"));
            s.setLoginPassword(secret);
            s.save();
        }
        QVERIFY(!settingsText().contains(secret));
        CSettings s(m_org, appName());
        QCOMPARE(s.loginPassword(), secretStoreExpected() ? secret : QString());
        QCOMPARE(s.loginName(), QStringLiteral("li"));
    }

    // A password found as plain text is returned as it is. The next save takes it out of the file,
    // and without a secret store it is then gone, so the last read expects an empty string.
    void clearTextFromOlderVersionIsReadThenProtected()
    {
        const QString legacy = QStringLiteral("legacy-%1").arg(m_app);
        {
            QSettings raw(m_org, appName());
            raw.setValue(QStringLiteral("Login Password"), legacy);
        }
        {
            CSettings s(m_org, appName());
            QCOMPARE(s.loginPassword(), legacy);
            s.save();
        }
        QVERIFY(!settingsText().contains(legacy));
        CSettings s(m_org, appName());
        QCOMPARE(s.loginPassword(), secretStoreExpected() ? legacy : QString());
    }

    // Each server and account keeps its own remembered password; the one entry of older
    // versions is moved to the account's at the first start.
    void passwordKeptPerServerAndAccount()
    {
        if (!secretStoreExpected())
            QSKIP("no secret store");
        const auto remember = [&](const QString &server, const QString &name, const QString &password) {
            CSettings s(m_org, appName());
            s.setServerRemoteUrl(server);
            s.setLoginName(name);
            s.setLoginPassword(password);
            s.save();
        };
        // Switches the file to another server and account through raw QSettings, so no password
        // setter is involved. The marker in place of the password sends CSettings to the secret
        // store for the entry of that pair.
        const auto recalled = [&](const QString &server, const QString &name) {
            {
                QSettings raw(m_org, appName());
                raw.setValue(QStringLiteral("Server Remote Url"), server);
                raw.setValue(QStringLiteral("Login Name"), name);
                raw.setValue(QStringLiteral("Login Password"), QStringLiteral("@SecretStore"));
            }
            return CSettings(m_org, appName()).loginPassword();
        };
        const QString a = QStringLiteral("http://a.example:8660/remote/");
        const QString b = QStringLiteral("https://b.example/remote/");
        remember(a, QStringLiteral("ann"), QStringLiteral("ann at a"));
        remember(a, QStringLiteral("bob"), QStringLiteral("bob at a"));
        remember(b, QStringLiteral("ann"), QStringLiteral("ann at b"));
        QCOMPARE(recalled(a, QStringLiteral("ann")), QStringLiteral("ann at a"));
        QCOMPARE(recalled(a, QStringLiteral("bob")), QStringLiteral("bob at a"));
        QCOMPARE(recalled(b, QStringLiteral("ann")), QStringLiteral("ann at b"));
        // This server and this name each have a password, but not together, so a lookup by only
        // one of them would wrongly find something.
        QCOMPARE(recalled(b, QStringLiteral("bob")), QString());
        // Forgetting one leaves the others.
        remember(a, QStringLiteral("bob"), QString());
        QCOMPARE(recalled(a, QStringLiteral("bob")), QString());
        QCOMPARE(recalled(a, QStringLiteral("ann")), QStringLiteral("ann at a"));
        // cleanup() forgets only the password of the pair the file names last, so the entries for
        // both servers have to be removed here.
        for (const QString &name : {QStringLiteral("ann")}) {
            remember(a, name, QString());
            remember(b, name, QString());
        }
    }
    void legacyEntryMovedOnce()
    {
        if (!secretStoreExpected())
            QSKIP("no secret store");
        // The old key holds only organisation, application and setting name, with no server or
        // account in it.
        const QString legacyKey = m_org + QLatin1Char('/') + appName() + QStringLiteral("/Login Password");
        QVERIFY(CSecretStore(m_org).write(legacyKey, QStringLiteral("old one")));
        {
            QSettings raw(m_org, appName());
            raw.setValue(QStringLiteral("Login Name"), QStringLiteral("cai"));
            raw.setValue(QStringLiteral("Login Password"), QStringLiteral("@SecretStore"));
        }
        // The temporary CSettings is gone at the end of this statement, and no save() is called:
        // starting up and reading must be enough to move the entry.
        QCOMPARE(CSettings(m_org, appName()).loginPassword(), QStringLiteral("old one"));
        QString left;
        // read() has to fail now, which shows the entry was moved and not copied; left only
        // receives the output.
        QVERIFY(!CSecretStore(m_org).read(legacyKey, &left));
        // Read from its new entry from now on.
        QCOMPARE(CSettings(m_org, appName()).loginPassword(), QStringLiteral("old one"));
    }

    // Saving twice from one object checks that the second save removes what the first one stored.
    // The result is empty with or without a secret store, so no skip is needed.
    void clearedPasswordIsForgotten()
    {
        {
            CSettings s(m_org, appName());
            s.setLoginPassword(QStringLiteral("first"));
            s.save();
            s.setLoginPassword(QString());
            s.save();
        }
        CSettings s(m_org, appName());
        QCOMPARE(s.loginPassword(), QString());
    }
};

// Creates a QCoreApplication only, so the tests run without a display. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
