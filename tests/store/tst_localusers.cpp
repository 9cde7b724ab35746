/*
 * Runs a CDatabaseManager on a fresh database file and checks how it stores local accounts,
 * verifies passwords and tracks the current user. Tests act through m_db and look at the same file
 * through m_raw, a second connection that can plant rows the store did not write and read back
 * what it stored. A login or save can change both the users row and the current user held in
 * memory, so tests compare the two sides. The first row in users gets id 1, on which the expected
 * ids rely.
 */
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "StoreTestSupport.h"

#include <QFile>
#include <QTest>

#include <sodium.h>

#include <memory>

using namespace StoreTest;

class TestLocalUsers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void findUserIdByAccountIsExact();
    void saveUserStoresOnlyAHashAndLogsIn();
    void saveUserTwiceKeepsOneRow();
    void checkLogin_data();
    void checkLogin();
    void clearTextRowVerifiesOnceAndIsRewrittenHashed();
    void emptyStoredPasswordNeverVerifies();
    void weakerHashIsRewrittenOnLogin();
    void updateUserWithoutRowFailsAndChangesNothing();
    void serverLoginHashesOnlyANewPassword_data();
    void serverLoginHashesOnlyANewPassword();
    void updateAtFollowsTheCurrentUser();

private:
    QString storedPassword(const QString &account);
    std::unique_ptr<Sandbox> m_box;
    std::unique_ptr<CDatabaseManager> m_db;
    std::unique_ptr<RawDb> m_raw;
};

// Qt Test calls this before each test function and each data row, so no case sees the accounts of
// another. The empty path makes the store open its default file, which m_raw then opens by name.
void TestLocalUsers::init()
{
    m_box = std::make_unique<Sandbox>();
    m_db = std::make_unique<CDatabaseManager>();
    QVERIFY(m_db->openDatabase(QString()));
    m_raw = std::make_unique<RawDb>(m_box->path(CDatabaseManager::defaultFileName()));
}

void TestLocalUsers::cleanup()
{
    // Both connections close before the sandbox that holds the file goes away.
    m_raw.reset();
    m_db.reset();
    m_box.reset();
}

QString TestLocalUsers::storedPassword(const QString &account)
{
    return m_raw->value(QStringLiteral("SELECT password FROM users WHERE account = ?"), {account}).toString();
}

void TestLocalUsers::findUserIdByAccountIsExact()
{
    QVERIFY(m_raw->exec(QStringLiteral("INSERT INTO users (account, password) VALUES ('Ann', 'x'), ('bob', 'y')")));
    QCOMPARE(m_db->findUserIdByAccount(QStringLiteral("Ann")), 1);
    QCOMPARE(m_db->findUserIdByAccount(QStringLiteral("bob")), 2);
    // Account names are case-sensitive, and -1 means no match. The quoted text in the next check
    // must be compared as a plain name; pasted into the SQL it would make the condition true and
    // yield an id.
    QCOMPARE(m_db->findUserIdByAccount(QStringLiteral("ann")), -1);
    QCOMPARE(m_db->findUserIdByAccount(QStringLiteral("' OR 1=1 --")), -1);
}

void TestLocalUsers::saveUserStoresOnlyAHashAndLogsIn()
{
    const QString password = QStringLiteral("correct horse battery");
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), password, 42), QString());
    QVERIFY(m_db->isLoggedIn());
    QCOMPARE(m_db->currentUserId(), 1);
    QCOMPARE(m_db->currentUserServerId(), 42);
    QCOMPARE(m_db->currentAccount(), QStringLiteral("ann"));

    const QString stored = storedPassword(QStringLiteral("ann"));
    // $argon2id$ starts the hash strings of libsodium, which carry the salt and the limits along
    // with the hash.
    QVERIFY2(stored.startsWith(QLatin1String("$argon2id$")), qPrintable(stored));
    QVERIFY(!stored.contains(password));
    // Both connections close before the file is read as raw bytes. The search covers the whole
    // file, so a clear text copy outside the users row would be found too.
    m_raw.reset();
    m_db.reset();
    QFile file(CDatabaseManager::defaultFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(password.toUtf8()));
}

void TestLocalUsers::saveUserTwiceKeepsOneRow()
{
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("first"), 1), QString());
    const QString firstHash = storedPassword(QStringLiteral("ann"));
    // With the current user cleared, the second save has to find the row by its account.
    m_db->resetCurrentUser();
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("second"), 2), QString());

    // The row keeps id 1 while its server id goes from 1 to 2 and its hash is replaced, so the
    // first password stops working.
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM users")).toInt(), 1);
    QCOMPARE(m_raw->value(QStringLiteral("SELECT server_id FROM users")).toInt(), 2);
    QCOMPARE(m_db->currentUserId(), 1);
    QCOMPARE(m_db->currentUserServerId(), 2);
    QVERIFY(storedPassword(QStringLiteral("ann")) != firstHash);
    QVERIFY(!m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("first")));
    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("second")));
}

void TestLocalUsers::checkLogin_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << "bob"
                                    << "b-pass" << true;
    // One trailing blank is the whole difference: passwords are not trimmed before the check.
    QTest::newRow("wrong password") << "bob"
                                    << "b-pass " << false;
    // This is the password of ann, who is logged in at that moment. It must be checked against the
    // row of the named account, not against the current user.
    QTest::newRow("other user's password") << "bob"
                                           << "a-pass" << false;
    QTest::newRow("unknown account") << "carol"
                                     << "b-pass" << false;
    QTest::newRow("account in other case") << "BOB"
                                           << "b-pass" << false;
    QTest::newRow("empty password") << "bob"
                                    << "" << false;
}

// Ann is logged in; a failed check for someone else leaves her logged in.
void TestLocalUsers::checkLogin()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QCOMPARE(m_db->saveUser(QStringLiteral("bob"), QStringLiteral("b-pass"), 2), QString());
    // bob's is the one row at this point, so the update needs no WHERE. The stamp is written
    // behind the store, which can learn it only by reading bob's row at login.
    QVERIFY(m_raw->exec(QStringLiteral("UPDATE users SET update_at = 'bob-stamp'")));
    m_db->resetCurrentUser();
    // bob was saved first and has local id 1 and server id 2; ann has 2 and 1. The crossed numbers
    // expose a mix-up of the two ids.
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("a-pass"), 1), QString());

    QCOMPARE(m_db->checkLogin(account, password), accepted);
    QCOMPARE(m_db->currentAccount(), accepted ? QStringLiteral("bob") : QStringLiteral("ann"));
    QCOMPARE(m_db->currentUserId(), accepted ? 1 : 2);
    QCOMPARE(m_db->currentUserServerId(), accepted ? 2 : 1);
    QCOMPARE(m_db->currentUpdateAt(), accepted ? QStringLiteral("bob-stamp") : QString());
}

void TestLocalUsers::clearTextRowVerifiesOnceAndIsRewrittenHashed()
{
    QVERIFY(m_raw->exec(QStringLiteral("INSERT INTO users (server_id, account, password, update_at) VALUES "
                                       "(9, 'ann', 'old secret', 'stamp')")));
    // One letter short of the stored text. A refused login must leave the clear text row as it is.
    QVERIFY(!m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("old secre")));
    QCOMPARE(storedPassword(QStringLiteral("ann")), QStringLiteral("old secret"));

    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("old secret")));
    QCOMPARE(m_db->currentUserServerId(), 9);
    QCOMPARE(m_db->currentUpdateAt(), QStringLiteral("stamp"));
    const QString stored = storedPassword(QStringLiteral("ann"));
    QVERIFY2(stored.startsWith(QLatin1String("$argon2id$")), qPrintable(stored));

    // This second login goes through the hash. The text must stay the same, since hashing again
    // would bring a new salt and so a new text.
    m_db->resetCurrentUser();
    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("old secret")));
    QCOMPARE(storedPassword(QStringLiteral("ann")), stored);
    // The hash text itself is no password.
    QVERIFY(!m_db->checkLogin(QStringLiteral("ann"), stored));
}

void TestLocalUsers::emptyStoredPasswordNeverVerifies()
{
    // Compared as plain text, a null QString would equal both the empty and the NULL column, so an
    // empty stored password has to count as no password at all.
    QVERIFY(m_raw->exec(QStringLiteral("INSERT INTO users (account, password) VALUES ('ann', ''), ('bob', NULL)")));
    QVERIFY(!m_db->checkLogin(QStringLiteral("ann"), QString()));
    QVERIFY(!m_db->checkLogin(QStringLiteral("bob"), QString()));
    QVERIFY(!m_db->isLoggedIn());
}

void TestLocalUsers::weakerHashIsRewrittenOnLogin()
{
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1), QString());
    const QString weak = storedPassword(QStringLiteral("ann"));
    // The limits are set on the class, so they outlive this store object. One step above the
    // minimum makes the hash saved before count as too weak.
    CPasswordHasher::setLimits(crypto_pwhash_OPSLIMIT_MIN + 1, crypto_pwhash_MEMLIMIT_MIN);
    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    const QString stronger = storedPassword(QStringLiteral("ann"));
    // A new text alone could come from a new salt, hence the needsRehash() check as well. The
    // login after it shows that a hash at the current limits is left alone.
    QVERIFY(stronger != weak);
    QVERIFY(!CPasswordHasher::needsRehash(stronger));
    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    QCOMPARE(storedPassword(QStringLiteral("ann")), stronger);
}

void TestLocalUsers::updateUserWithoutRowFailsAndChangesNothing()
{
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1), QString());
    const QList<QVariantList> before = m_raw->rows(QStringLiteral("SELECT * FROM users"));
    // SQLite numbers rows from 1, so id 0 has no row. The call must return an error text instead
    // of adding bob.
    QVERIFY(!m_db->updateUser(0, 5, QStringLiteral("bob"), QStringLiteral("x")).isEmpty());
    QCOMPARE(m_raw->rows(QStringLiteral("SELECT * FROM users")), before);
    QCOMPARE(m_db->currentAccount(), QStringLiteral("ann"));
    QCOMPARE(m_db->currentUserId(), 1);
}

void TestLocalUsers::serverLoginHashesOnlyANewPassword_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("logOutBetween");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("hashedAgain");
    QTest::newRow("password checked here") << "check" << false << "pw" << false;
    QTest::newRow("password stored here") << "save" << false << "pw" << false;
    QTest::newRow("password changed on the server") << "check" << false << "new" << true;
    QTest::newRow("after logging out") << "check" << true << "pw" << true;
}

// A server login (a token renewal too) stores the password it was made with; one this store
// already checked keeps its hash.
void TestLocalUsers::serverLoginHashesOnlyANewPassword()
{
    QFETCH(QString, first);
    QFETCH(bool, logOutBetween);
    QFETCH(QString, server);
    QFETCH(bool, hashedAgain);
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1), QString());
    if (first == QLatin1String("check")) {
        // The new store is constructed before the assignment destroys the old one, but opens the
        // file only afterwards. It has not seen saveUser(), so it knows the password from
        // checkLogin() alone.
        m_db = std::make_unique<CDatabaseManager>();
        QVERIFY(m_db->openDatabase(QString()));
        QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    }
    // Logging out also forgets the checked password, so the same "pw" is hashed anew in that row.
    if (logOutBetween)
        m_db->resetCurrentUser();
    const QString before = storedPassword(QStringLiteral("ann"));
    QCOMPARE(m_db->updateUser(m_db->findUserIdByAccount(QStringLiteral("ann")), 7, QStringLiteral("ann"), server),
             QString());
    const QString after = storedPassword(QStringLiteral("ann"));
    QCOMPARE(after != before, hashedAgain);
    QVERIFY(CPasswordHasher::verify(after, server));
    QCOMPARE(m_raw->value(QStringLiteral("SELECT server_id FROM users WHERE account = 'ann'")).toInt(), 7);
    // updateUser() makes this user current, also when nobody was logged in before the call.
    QCOMPARE(m_db->currentUserId(), m_db->findUserIdByAccount(QStringLiteral("ann")));
}

void TestLocalUsers::updateAtFollowsTheCurrentUser()
{
    // Without a current user the call returns false, yet the value is kept in memory and survives
    // the saveUser() below.
    QVERIFY(!m_db->setUpdateAt(QStringLiteral("early")));
    QCOMPARE(m_db->currentUpdateAt(), QStringLiteral("early"));

    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1), QString());
    QCOMPARE(m_db->currentUpdateAt(), QStringLiteral("early"));
    QVERIFY(m_db->setUpdateAt(QStringLiteral("2024-06-01 12:00:00")));
    m_db->resetCurrentUser();
    QCOMPARE(m_db->currentUpdateAt(), QStringLiteral("2024-06-01 12:00:00"));
    QVERIFY(!m_db->isLoggedIn());

    // One store per process owns the connection.
    m_raw.reset();
    m_db.reset();
    CDatabaseManager again;
    QVERIFY(again.openDatabase(QString()));
    QVERIFY(again.checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    // The new store has no value in memory from before, so this one comes from ann's row.
    QCOMPARE(again.currentUpdateAt(), QStringLiteral("2024-06-01 12:00:00"));
}

QTEST_GUILESS_MAIN(TestLocalUsers)
#include "tst_localusers.moc"
