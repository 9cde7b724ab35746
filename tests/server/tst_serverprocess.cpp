// mirelo-server as a program: command line, database file, what it stores and
// logs, the version description, and a clean stop.
#include "CRemoteCall.h"
#include "CServerFixture.h"
#include "MireloVersion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

// Runs the built server as a separate process and judges it by its exit code, its output, its
// database file and its HTTP answers. Runs that should end by themselves go through runServer,
// while tests that need a serving program start a CServerFixture of their own, so no database is
// shared between tests. runSql opens the database file directly, to plant an older or unusual
// state before a start or to read what is left after a stop. The order of start, client calls,
// stop and inspection therefore matters in nearly every test.
class TestServerProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void helpListsTheOptions();
    void versionIsTheProjectVersion();
    void badCommandLineIsRefused_data();
    void badCommandLineIsRefused();
    void defaultDatabaseGoesToTheUsersDataFolder();
    void accountsAndNotesSurviveARestart();
    void passwordsAndTokensAreNotStoredInClear();
    void logHasOneLinePerCallWithoutSecrets();
    void versionDescriptionIsServedFromItsFile();
    void forgottenPasswordPageExplainsTheReset();
    void olderDatabaseIsBroughtUpToDate();
    void newerDatabaseIsRefused();
    void databaseFilesAreOwnerOnly();
    void staleThrottleRowsAreForgotten();
    void accountsMadeBeforeNameChecksKeepWorking();
    void backupIsTakenWhileServing();
};

namespace {

struct ProgramRun
{
    // Stays -1 when the program does not finish, which matches none of the exit codes the tests
    // expect (0, 1 and 2).
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The tables as the first release of the server made them.
const char *const kFirstSchema[] = {
    "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, email TEXT,"
    " password_hash TEXT NOT NULL, created_at TEXT, data_version INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE sessions (token_digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id)"
    " ON DELETE CASCADE, last_seen INTEGER NOT NULL)",
    "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL REFERENCES users(id)"
    " ON DELETE CASCADE, local_id INTEGER NOT NULL DEFAULT 0, title TEXT, public_type INTEGER NOT NULL DEFAULT 0,"
    " set_at TEXT, type INTEGER NOT NULL DEFAULT 0, content BLOB, content_size INTEGER NOT NULL DEFAULT 0,"
    " md5 TEXT, updated_at INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE attachments (id INTEGER PRIMARY KEY AUTOINCREMENT, note_id INTEGER NOT NULL REFERENCES"
    " notes(id) ON DELETE CASCADE, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " local_id INTEGER NOT NULL DEFAULT 0, file_name TEXT, content_size INTEGER NOT NULL DEFAULT 0, md5 TEXT)",
    "INSERT INTO users (name, password_hash) VALUES ('old', 'x')",
    "INSERT INTO notes (user_id, title, content, content_size) VALUES (1, 'from before', 'abc', 3)",
    "PRAGMA user_version = 1",
};

// Runs statements on an SQLite file outside the server; false on the first failure.
bool runSql(const QString &path, const QStringList &statements, QList<QVariant> *lastRow = nullptr)
{
    bool ok = true;
    {
        // The inner block destroys the database handle and the query before removeDatabase is
        // called; Qt warns and breaks queries when a connection is removed while still in use. The
        // connection name is fixed, so calls must not overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        // One query object runs the statements in turn, so after the loop it holds the result of
        // the last one.
        for (const QString &statement : statements) {
            if (!ok)
                break;
            ok = query.exec(statement);
        }
        // Only the first row of the last statement is taken, and it is appended: a caller reusing
        // its list must clear it first. A result without rows leaves the list as it was and still
        // returns true.
        if (ok && lastRow && query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                lastRow->append(query.value(i));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("direct"));
    return ok;
}

ProgramRun runServer(const QStringList &arguments)
{
    QProcess process;
    process.start(CServerFixture::executable(), arguments);
    ProgramRun run;
    // Also false when the program could not be started. A server that keeps serving instead of
    // exiting ends up here after 30 seconds, is killed, and gives a run with exit code -1.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

void TestServerProcess::initTestCase()
{
    // Affects the standard paths of this process only; the server processes get their folders
    // through options or the environment.
    QStandardPaths::setTestModeEnabled(true);
    // Checked once up front, so a missing program is reported as such and not as a failure of
    // every test.
    QVERIFY2(QFile::exists(CServerFixture::executable()), "MIRELO_SERVER_BIN must name the built server");
}

void TestServerProcess::helpListsTheOptions()
{
    const ProgramRun run = runServer({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    // The option doubles as the failure message, so the report names the one missing from the
    // help.
    for (const char *option : {"--host", "--port", "--db", "--pad", "--help", "--version"})
        QVERIFY2(run.out.contains(option), option);
}

void TestServerProcess::versionIsTheProjectVersion()
{
    const ProgramRun run = runServer({QStringLiteral("--version")});
    QCOMPARE(run.exitCode, 0);
    // An exact match, newline included. The version is compiled into the test, so test and server
    // must be built from the same MireloVersion.h.
    QCOMPARE(run.out, QByteArray("mirelo-server " MIRELO_VERSION "\n"));
}

void TestServerProcess::badCommandLineIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A piece of text that the error output must contain, not the whole message.
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("port not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("http")}
                                       << QByteArray("Invalid port");
    // TCP ports end at 65535, so this is a number but not a port.
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")}
                                       << QByteArray("Invalid port");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")} << QByteArray("verbose");
    QTest::newRow("stray argument") << QStringList{QStringLiteral("extra")} << QByteArray("extra");
    QTest::newRow("tiny body limit") << QStringList{QStringLiteral("--max-body"), QStringLiteral("10")}
                                     << QByteArray("max-body");
}

void TestServerProcess::badCommandLineIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    // The database path is added to every row, so that a file created despite the refusal would be
    // found in the temporary folder.
    const ProgramRun run = runServer(arguments + QStringList{QStringLiteral("--db"), dir.filePath("x.sqlite")});
    // Exit code 2 stands for a refused command line; the tests below expect 1 when the database
    // cannot be used.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // The refusal has to come before the database is opened, as opening would create the file.
    QVERIFY(!QFile::exists(dir.filePath("x.sqlite")));
}

void TestServerProcess::defaultDatabaseGoesToTheUsersDataFolder()
{
    // The fixture points HOME and XDG_DATA_HOME into its own folder.
    CServerFixture server;
    // Started by hand without --db, since the default path is what is being tested. The fixture is
    // not started here and only lends its folder.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), server.folder());
    env.insert(QStringLiteral("HOME"), server.folder());
    process.setProcessEnvironment(env);
    // Port 0 lets the system pick a free port, which is why the text looked for below ends before
    // the port number.
    process.start(CServerFixture::executable(), {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(process.waitForReadyRead(30000));
    QVERIFY(process.readAllStandardOutput().contains("listening on http://127.0.0.1:"));
    // On Unix this sends SIGTERM; exit code 0 afterwards shows that the server handled the signal
    // and was not ended by it.
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFile::exists(server.folder() + QStringLiteral("/mirelo-server/mirelo-server.sqlite")));
}

void TestServerProcess::accountsAndNotesSurviveARestart()
{
    CServerFixture server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(QFile::exists(server.databasePath())); // its folder was created too
    QByteArray noteId;
    Session session;
    {
        // Lives in its own block so that its connection is closed before the server is asked to
        // stop.
        CRemoteCall call(server.url(QString()));
        session = call.registerUser("durable");
        noteId = call.post("update_note_item", CRemoteCall::noteFields(session, "kept", "<p>kept</p>")).text("note_id");
        QVERIFY(!noteId.isEmpty());
    }
    QVERIFY(server.stop());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    CRemoteCall call(server.url(QString()));
    // The session outlives the restart, and so does the account.
    const Answer content = call.post("get_note_content", session.credentials() + Fields{{"note_id", noteId}});
    // This call returns the content in escaped form behind the JSON head, so it is unescaped
    // before comparing.
    QCOMPARE(CRemoteCall::unescapeTail(content.tail), QByteArray("<p>kept</p>"));
    // registerUser was given no password above, so this relies on its default being "secret1".
    QCOMPARE(call.post("login", {{"name", "durable"}, {"pwd", "secret1"}}).result(), 0);
    // Result 4 is the answer for a name that is already taken.
    QCOMPARE(call.post("register", {{"name", "durable"}, {"email", "d@e.f"}, {"pwd", "secret1"}}).result(), 4);
    QVERIFY(server.stop());
}

void TestServerProcess::passwordsAndTokensAreNotStoredInClear()
{
    CServerFixture server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QByteArray token;
    {
        CRemoteCall call(server.url(QString()));
        token = call.registerUser("hidden1", "Pa55word!").token;
        QCOMPARE(call.post("login", {{"name", "hidden1"}, {"pwd", "Pa55word!"}}).result(), 0);
    }
    // The file is read after a clean stop, so that what SQLite still held in its write-ahead log
    // has reached the main file.
    QVERIFY(server.stop());

    QFile file(server.databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Searching the raw bytes covers every table and column, including places nobody thought to
    // query.
    QVERIFY(!bytes.contains("Pa55word!"));
    QVERIFY(!bytes.contains(token));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(server.databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT password_hash FROM users")));
        QVERIFY(query.next());
        // The prefix of an encoded Argon2id hash, which carries its own parameters and salt.
        QVERIFY(query.value(0).toString().startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM sessions")));
        QVERIFY(query.next());
        // The registration opened one session and the login another.
        QCOMPARE(query.value(0).toInt(), 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

void TestServerProcess::logHasOneLinePerCallWithoutSecrets()
{
    CServerFixture server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QByteArray token;
    QByteArray userId;
    {
        CRemoteCall call(server.url(QString()));
        const Session session = call.registerUser("logged1", "Hush-hush9");
        const Answer login = call.post("login", {{"name", "logged1"}, {"pwd", "Hush-hush9"}});
        token = login.text("login_token");
        userId = login.text("user_id");
        call.post("user_pulse", Session{userId, token}.credentials());
        call.post("login", {{"name", "logged1"}, {"pwd", "Wrong-pass9"}});
        // Uses the token from the registration, after a later login gave a second one: both
        // sessions stay valid side by side.
        call.post("get_amount_of_notes", Session{userId, session.token}.credentials());
        QCOMPARE(session.userId, userId);
    }
    QVERIFY(server.stop());

    const QList<QByteArray> lines = server.log().trimmed().split('\n');
    // Five calls, five lines. The lines are matched by position below, so any other line in the
    // log would fail the test.
    QCOMPARE(lines.size(), 5);
    // The login with the wrong password is logged with "-" in place of a user, although the name
    // belongs to an account.
    const QList<QByteArray> expected{"action=register user=" + userId + " result=0",
                                     "action=login user=" + userId + " result=0",
                                     "action=user_pulse user=" + userId + " result=0", "action=login user=- result=3",
                                     "action=get_amount_of_notes user=" + userId + " result=0"};
    for (int i = 0; i < lines.size(); ++i) {
        // Looks for a part of the line, since the time it reports differs from run to run.
        QVERIFY2(lines.at(i).contains(expected.at(i)), lines.at(i).constData());
        QVERIFY2(lines.at(i).contains(" time="), lines.at(i).constData());
    }
    const QByteArray log = server.log();
    // Covers the mistyped password as well: it is often close to the real one.
    for (const QByteArray &secret : {QByteArray("Hush-hush9"), QByteArray("Wrong-pass9"), token})
        QVERIFY(!log.contains(secret));
}

void TestServerProcess::versionDescriptionIsServedFromItsFile()
{
    QTemporaryDir dir;
    const QString padPath = dir.filePath(QStringLiteral("pad_mirelo.xml"));
    const QByteArray first = "<?xml version=\"1.0\"?><XML_DIZ_INFO><Program_Info><Program_Version>1.7"
                             "</Program_Version></Program_Info></XML_DIZ_INFO>\n";
    QFile file(padPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(first);
    file.close();

    CServerFixture server;
    // The path is handed over once, at the start; what the file holds may change while the server
    // runs.
    QVERIFY2(server.start({QStringLiteral("--pad"), padPath}), qPrintable(server.errorString()));
    CRemoteCall call(server.url(QString()));
    Answer answer = call.get(QStringLiteral("/pad_mirelo.xml"));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.raw, first);

    // A new release is announced without a restart.
    const QByteArray second = QByteArray(first).replace("1.7", "1.8");
    // Truncating drops the old text before the new one is written, so no remains of it can follow.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(second);
    file.close();
    QCOMPARE(call.get(QStringLiteral("/pad_mirelo.xml")).raw, second);

    // With the file gone the server keeps running and answers 404 with a JSON error whose result
    // is not 0.
    QVERIFY(QFile::remove(padPath));
    answer = call.get(QStringLiteral("/pad_mirelo.xml"));
    QCOMPARE(answer.status, 404);
    QVERIFY(answer.headIsJson);
    QVERIFY(answer.result() > 0);
    QVERIFY(server.stop());
}

void TestServerProcess::forgottenPasswordPageExplainsTheReset()
{
    CServerFixture server;
    QVERIFY2(server.start({}), qPrintable(server.errorString()));
    CRemoteCall call(server.url(QString()));
    // Asked without credentials, as someone who forgot a password has no session.
    const Answer answer = call.get(QStringLiteral("/user/forgot_pwd/"));
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.raw.contains("Forgotten password"));
    QVERIFY(server.stop());
}

void TestServerProcess::olderDatabaseIsBroughtUpToDate()
{
    CServerFixture server;
    // The server has not run yet, so the folder for its database must be made before the old file
    // can be put there.
    QVERIFY(QDir().mkpath(QFileInfo(server.databasePath()).absolutePath()));
    QStringList first;
    for (const char *statement : kFirstSchema)
        first.append(QString::fromLatin1(statement));
    // Creates user 1 with one note of three bytes and marks the file as schema version 1; the
    // checks after the upgrade build on these values.
    QVERIFY(runSql(server.databasePath(), first));

    QVERIFY2(server.start(), qPrintable(server.errorString()));
    {
        CRemoteCall call(server.url(QString()));
        const Session session = call.registerUser("newcomer");
        QVERIFY(!session.token.isEmpty());
        // The first tables have no column for a version and no place for a client key, so this
        // works only once the start has upgraded them.
        const Answer inserted = call.post("update_note_item",
                                          CRemoteCall::noteFields(session, "t", "c") + Fields{{"client_key", "dev:1"}});
        QCOMPARE(inserted.text("version"), QByteArray("1"));
    }
    QVERIFY(server.stop());
    QList<QVariant> row;
    QVERIFY(
        runSql(server.databasePath(), {QStringLiteral("SELECT title, version FROM notes WHERE user_id = 1")}, &row));
    // The old note had no version and gets 1, the same as a newly stored note.
    QCOMPARE(row, (QList<QVariant>{QStringLiteral("from before"), 1}));
    // runSql appends to the list, so the previous row must go first.
    row.clear();
    QVERIFY(runSql(server.databasePath(), {QStringLiteral("PRAGMA user_version")}, &row));
    // The schema version the server writes at present. A new upgrade step that raises it has to
    // raise this number too.
    QCOMPARE(row.value(0).toInt(), 8);
    // The account's running content total starts from the notes it already had.
    row.clear();
    QVERIFY(runSql(server.databasePath(), {QStringLiteral("SELECT content_bytes FROM users WHERE id = 1")}, &row));
    // The old note's content is "abc", so the total starts at 3 bytes.
    QCOMPARE(row, (QList<QVariant>{3}));
    // A second start finds nothing left to do.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.stop());
}

void TestServerProcess::newerDatabaseIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("future.sqlite"));
    // Makes a database without tables whose version is far above the 8 that the server writes.
    QVERIFY(runSql(path, {QStringLiteral("PRAGMA user_version = 99")}));
    const ProgramRun run = runServer({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), path});
    // If the file were accepted, the server would go on serving and runServer would give -1 after
    // its timeout.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("newer mirelo-server"), run.err.constData());
}

void TestServerProcess::databaseFilesAreOwnerOnly()
{
    CServerFixture server;
    // A file left readable by everyone, as older versions made it, is closed up too.
    QVERIFY(QDir().mkpath(QFileInfo(server.databasePath()).absolutePath()));
    // Version 0 is what SQLite gives a fresh database, so the server sets this file up as a new
    // one.
    QVERIFY(runSql(server.databasePath(), {QStringLiteral("PRAGMA user_version = 0")}));
    // Mode 0644 on Unix: the owner reads and writes, the others read.
    QVERIFY(QFile::setPermissions(server.databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    CRemoteCall call(server.url(QString()));
    QVERIFY(!call.registerUser("private1").token.isEmpty());
    // On Unix, Qt reports the rights of the owner and those of the current user as separate flags.
    // The server's files belong to the user running the test, so both pairs are needed for an
    // exact match.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser;
    // SQLite keeps the -wal and -shm files beside a database in write-ahead mode while it is open,
    // so they are checked before the stop and after a registration has written something.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString path = server.databasePath() + QLatin1String(suffix);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(QFile::permissions(path), ownerOnly);
    }
    QVERIFY(server.stop());
}

void TestServerProcess::staleThrottleRowsAreForgotten()
{
    CServerFixture server;
    // Started and stopped once just to create the tables, so that rows can be inserted with the
    // server out of the way.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.stop());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = qint64(60) * 1000;
    // Puts the subject between quotes without escaping it, which is enough for the fixed texts
    // used here.
    auto row = [](const char *subject, qint64 failures, qint64 blockedUntil, qint64 lastFailure) {
        return QStringLiteral("INSERT INTO login_throttle (subject, failures, blocked_until, last_failure)"
                              " VALUES ('%1', %2, %3, %4)")
            .arg(QLatin1String(subject))
            .arg(failures)
            .arg(blockedUntil)
            .arg(lastFailure);
    };
    // The first two rows have their last failure 120 and 61 minutes back and their blocks are
    // over, so they go. The third failed 10 minutes ago and still counts. The fourth failed 90
    // minutes ago but is blocked for 5 more minutes, so the running block alone must keep it.
    QVERIFY(runSql(server.databasePath(), {row("name:two-hours-ago", 9, now - 110 * minute, now - 120 * minute),
                                           row("addr:10.0.0.9", 40, now - 46 * minute, now - 61 * minute),
                                           row("name:ten-minutes-ago", 2, 0, now - 10 * minute),
                                           row("addr:10.0.0.10", 30, now + 5 * minute, now - 90 * minute)}));

    // Any failed login clears what can no longer count.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    {
        CRemoteCall call(server.url(QString()));
        // An unknown name gets the same result 3 as a wrong password does.
        QCOMPARE(call.post("login", {{"name", "nobody"}, {"pwd", "guess"}}).result(), 3);
    }
    QVERIFY(server.stop());
    QStringList subjects;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("throttle"));
        db.setDatabaseName(server.databasePath());
        QVERIFY(db.open());
        QSqlQuery query(QStringLiteral("SELECT subject FROM login_throttle ORDER BY subject"), db);
        while (query.next())
            subjects.append(query.value(0).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("throttle"));
    // Failures count per name and address together ("pair:").
    QCOMPARE(subjects, (QStringList{QStringLiteral("addr:10.0.0.10"), QStringLiteral("addr:127.0.0.1"),
                                    QStringLiteral("name:ten-minutes-ago"), QStringLiteral("pair:127.0.0.1 nobody")}));
}

void TestServerProcess::accountsMadeBeforeNameChecksKeepWorking()
{
    // Names a server of today refuses, made by an older one: a mixed-script
    // name, and a look-alike of it not in the compatibility form.
    const QString mixed = QStringLiteral("l\u0435gacy");
    // U+FF4C is the fullwidth l, which compatibility normalisation turns into a plain l. The name
    // above has the Cyrillic letter U+0435 where a Latin e would stand.
    const QString wide = QStringLiteral("\uff4cegacy");
    CServerFixture server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Registered under an ordinary name, so the account has a real password hash that the changes
    // below carry over.
    QVERIFY(!CRemoteCall(server.url(QString())).registerUser("legacy").token.isEmpty());
    QVERIFY(server.stop());
    // The order matters: the single account is renamed first, and the insert then copies that one
    // row under the second name, hash included, so both accept the same password. With
    // name_skeletons emptied, the next start finds accounts that have no entry there, as in an
    // older database.
    QVERIFY(
        runSql(server.databasePath(),
               {QStringLiteral("UPDATE users SET name = '%1'").arg(mixed), QStringLiteral("DELETE FROM name_skeletons"),
                QStringLiteral("INSERT INTO users (name, email, password_hash, created_at, data_version)"
                               " SELECT '%1', email, password_hash, created_at, data_version FROM users")
                    .arg(wide)}));

    QVERIFY2(server.start(), qPrintable(server.errorString()));
    CRemoteCall call(server.url(QString()));
    for (const QString &name : {mixed, wide}) {
        const Answer login = call.post("login", {{"name", name.toUtf8()}, {"pwd", "secret1"}});
        QCOMPARE(login.result(), 0);
        // The name comes back exactly as stored, not in its normalised form.
        QCOMPARE(login.text("user_name"), name.toUtf8());
    }
    // The older of the two keeps its name's place.
    const Answer again = call.post("register", {{"name", "legacy"}, {"email", "l@example.org"}, {"pwd", "secret1"}});
    // No account is called "legacy" any more, so the refusal must come from the comparison of
    // look-alikes.
    QCOMPARE(again.result(), 4);
    QCOMPARE(again.error(), QStringLiteral("The user name \"legacy\" looks too much like one that is already taken."));
    QVERIFY(server.stop());
}

// --backup copies the SQLite database of a running server through SQLite's online backup; a
// server started on the copy has the same accounts and notes.
void TestServerProcess::backupIsTakenWhileServing()
{
    // The test works on SQLite files directly, so it is skipped, with the fixture's own reason,
    // where that is not possible.
    if (!CServerFixture::localOnlyReason().isEmpty())
        QSKIP(qPrintable(CServerFixture::localOnlyReason()));
    CServerFixture server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Session session;
    QByteArray noteId;
    {
        // Closed before the stop, which would otherwise wait for the idle connection.
        CRemoteCall call(server.url(QString()));
        session = call.registerUser("backed");
        noteId = call.post("update_note_item", CRemoteCall::noteFields(session, "kept", "<p>kept</p>")).text("note_id");
    }
    QVERIFY(!noteId.isEmpty());

    const QString copy = server.folder() + QStringLiteral("/copy.sqlite");
    // A second process reads the database while the first still has it open, and must end by
    // itself once the copy is made.
    ProgramRun run = runServer({QStringLiteral("--db"), server.databasePath(), QStringLiteral("--backup"), copy});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFile::exists(copy));
    // A PostgreSQL address is refused as a command line error, with a pointer to pg_dump, the tool
    // that does this job there.
    run = runServer({QStringLiteral("--db"), QStringLiteral("postgresql://mirelo@127.0.0.1/mirelo"),
                     QStringLiteral("--backup"), copy});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("pg_dump"), run.err.constData());
    // SQLite normally creates a database that does not exist when opening it; a mistyped path must
    // fail and not leave an empty file that looks like a backup.
    run = runServer({QStringLiteral("--db"), server.folder() + QStringLiteral("/missing.sqlite"),
                     QStringLiteral("--backup"), server.folder() + QStringLiteral("/copy2.sqlite")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(server.folder() + QStringLiteral("/copy2.sqlite")));
    QVERIFY(server.stop());

    CServerFixture restored;
    // QFile::copy does not overwrite, so a file already at the target would make the copy fail.
    QVERIFY(QFile::remove(restored.databasePath()) || !QFile::exists(restored.databasePath()));
    QVERIFY(QDir().mkpath(QFileInfo(restored.databasePath()).path()));
    QVERIFY(QFile::copy(copy, restored.databasePath()));
    QVERIFY2(restored.start(), qPrintable(restored.errorString()));
    {
        CRemoteCall again(restored.url(QString()));
        // Uses the token issued by the first server: the sessions are part of the copy, so nobody
        // has to log in again.
        const Answer content = again.post("get_note_content", session.credentials() + Fields{{"note_id", noteId}});
        QCOMPARE(CRemoteCall::unescapeTail(content.tail), QByteArray("<p>kept</p>"));
    }
    QVERIFY(restored.stop());
}

// Sets up a QCoreApplication without a GUI, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_serverprocess.moc"
