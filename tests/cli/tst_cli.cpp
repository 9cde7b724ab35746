// mirelo-cli end to end: separate processes on two working directories (two devices of one
// account) against a real mirelo-server, with no display and no platform plugin set.
#include "MireloVersion.h"
#include "ServerProcess.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace {

// What one finished mirelo-cli process left behind. The tests read their verdict from the exit
// code together with both streams, because a command can succeed and still print a warning to
// standard error.
struct Run
{
    // The tests expect 0, 1 or 2 from the program. The default -1 stays when the process did not
    // start or did not end in time, and cli() sets -2 after a crash, so neither can pass for a
    // result the program gave.
    int code = -1;
    QString out;
    QString err;
};

// Default of cli()'s password parameter, so the account registered by a test and its later logins
// agree without each call naming it. It reaches the program through the environment and not as an
// argument.
const QString kPassword = QStringLiteral("secret12");

} // namespace

// Each test drives the program from outside: cli() starts one process per command, and everything
// that carries over between commands lives in the device directories or on the server. One TestCli
// object serves all the tests, so init() has to put every member back to a known state.
class TestCli : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;
    // Serves as HOME and as the working directory of every command, and the two device directories
    // lie inside it. Relative file names given to import, export or --content-file are therefore
    // looked up here.
    std::unique_ptr<QTemporaryDir> home;
    QString deviceA;
    QString deviceB;
    // Above zero: the largest file the next commands may write (a full disk for any user, also root).
    rlim_t fileSizeLimit = 0;

    // Runs one command to its end and returns what it printed. It needs home to be set. The server
    // object is read only when serverUrl is empty, so a test that has already destroyed the server
    // must pass an address. A password that is empty means the process gets none at all.
    Run cli(const QString &dir, const QStringList &args, const QString &password = kPassword,
            const QString &serverUrl = QString())
    {
        // The inherited environment is the base, so the program still finds its libraries. The
        // lines below then take out or replace what would make the result depend on the machine
        // running the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // HOME and both XDG directories point into the temporary folder, so that settings or data
        // written there end up in it and are deleted with it, instead of mixing with those of the
        // user running the tests.
        env.insert(QStringLiteral("HOME"), home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral(".local/share")));
        // The session tests rely on this: with it set they find the session in mirelo-cli.session
        // inside the device directory, where they can read it, delete it or write an older one
        // back.
        env.insert(QStringLiteral("MIRELO_NO_SECRET_STORE"), QStringLiteral("1"));
        // An empty password removes the variable instead of setting it to nothing, which also
        // drops a value inherited from the surrounding shell. The program then sees no password, a
        // different case from a wrong one.
        if (password.isEmpty())
            env.remove(QStringLiteral("MIRELO_PASSWORD"));
        else
            env.insert(QStringLiteral("MIRELO_PASSWORD"), password);
        // The global options come before the command and its arguments. An empty dir leaves --dir
        // out altogether.
        QStringList full;
        if (!dir.isEmpty())
            full << QStringLiteral("--dir") << dir;
        full << QStringLiteral("--server") << (serverUrl.isEmpty() ? server->remoteUrl().toString() : serverUrl);
        full << args;
        QProcess process;
        process.setProcessEnvironment(env);
        // Deliberately not the --dir directory: the import test checks that a relative file name
        // is resolved against the place where the command runs.
        process.setWorkingDirectory(home->path());
        if (fileSizeLimit > 0) {
            // A local copy, so that the function below captures a plain number by value and does
            // not reach back into the test object.
            const rlim_t limit = fileSizeLimit;
            // Runs in the child between fork and exec, so the limit binds the program under test
            // and not the test process or the server. Only plain system calls belong here, since
            // other threads' locks may be held at the fork. An ignored signal stays ignored across
            // exec, which is what lets the setting reach the program.
            process.setChildProcessModifier([limit] {
                // A write past the limit then fails with EFBIG instead of killing the process.
                std::signal(SIGXFSZ, SIG_IGN);
                // The soft and the hard limit get the same value. A limit of 65536 lets a file
                // grow to that size, and a write beginning at or past that offset fails.
                const rlimit size{limit, limit};
                setrlimit(RLIMIT_FSIZE, &size);
            });
        }
        // The program's path comes from the environment variable MIRELO_CLI, which the test runner
        // has to set. Without it nothing starts, the wait below returns false and the caller sees
        // code -1.
        process.start(qEnvironmentVariable("MIRELO_CLI"), full);
        Run run;
        // Two minutes at most. A command that hangs gives the default Run, code -1 with both
        // streams empty, so the caller's first comparison fails and the suite moves on.
        if (!process.waitForFinished(120000)) {
            process.kill();
            // kill() only sends the signal. Waiting again lets the process end before the QProcess
            // is destroyed at the end of this function.
            process.waitForFinished();
            return run;
        }
        // After a crash the exit code has no meaning, so it is replaced by -2 and cannot be taken
        // for one of the program's own codes.
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        // QProcess collects both streams while it waits, so a long listing cannot block the child
        // on a full pipe. The bytes are decoded but line ends are kept, which the iCalendar checks
        // for \r\n depend on.
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    // Notes of one month, written as year and month, in the order the program prints them. A
    // series appears here once, with its rule, while agendaJson() gives its occurrences. If the
    // command fails, its error text goes to the test log and the array is empty.
    QJsonArray listJson(const QString &dir, const QString &month)
    {
        const Run run = cli(dir, {QStringLiteral("list"), QStringLiteral("--month"), month, QStringLiteral("--json")});
        if (run.code != 0) {
            qWarning() << run.err;
            return {};
        }
        // Output that is no JSON array also gives an empty array, because fromJson() then returns
        // a null document.
        return QJsonDocument::fromJson(run.out.toUtf8()).array();
    }

private slots:
    // Qt Test calls this before each test and again before each row of a data-driven one. Every
    // row therefore has its own server and empty device directories, and the same user name can be
    // registered again in several tests.
    void init()
    {
        server = std::make_unique<ServerProcess>();
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        home = std::make_unique<QTemporaryDir>();
        // storeFailingDuringACommand() leaves a limit behind. Without this line it would apply to
        // the registration and every other command of the next row.
        fileSizeLimit = 0;
        deviceA = home->filePath(QStringLiteral("device-a"));
        deviceB = home->filePath(QStringLiteral("device-b"));
        // Both directories exist before the first command, so --dir names an existing folder with
        // no store in it.
        QVERIFY(QDir().mkpath(deviceA) && QDir().mkpath(deviceB));
    }
    void cleanup()
    {
        // The server goes first, while the temporary folder still exists. After serverDown() the
        // pointer is already empty, and resetting it again does nothing.
        server.reset();
        home.reset();
    }

    // Follows one note through its life: added on A, fetched by B, edited on B, fetched back by A,
    // then deleted on A and removed from B. The counts in each sync line show which way the change
    // went.
    void twoDevicesOfOneAccount()
    {
        Run run = cli(deviceA,
                      {QStringLiteral("register"), QStringLiteral("gina_001"), QStringLiteral("gina@example.org")});
        QCOMPARE(run.code, 0);
        run = cli(deviceA,
                  {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-03-14"),
                   QStringLiteral("--time"), QStringLiteral("09:30"), QStringLiteral("--title"),
                   QStringLiteral("dentist"), QStringLiteral("--content"), QStringLiteral("<p>bring card</p>")});
        QCOMPARE(run.code, 0);
        // add prints the local id of the new note alone on a line, so a script can use it. Local
        // ids are numbered per store, and the first note of an empty one gets 1.
        QCOMPARE(run.out.trimmed(), QStringLiteral("1"));
        QCOMPARE(run.err, QString()); // sent at once
        run = cli(deviceA, {QStringLiteral("sync")});
        QCOMPARE(run.code, 0);
        // Zero sent confirms that add had already delivered the note, and zero received that the
        // device does not get its own note back as news.
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 0 received, 0 sent, 0 removed, 0 conflicts"));

        run = cli(deviceB, {QStringLiteral("login"), QStringLiteral("gina_001")});
        QCOMPARE(run.code, 0);
        run = cli(deviceB, {QStringLiteral("sync")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 1 received, 0 sent, 0 removed, 0 conflicts"));
        QJsonArray listed = listJson(deviceB, QStringLiteral("2026-03"));
        QCOMPARE(listed.size(), 1);
        const QJsonObject note = listed.first().toObject();
        // The whole set of fields is compared, not just the ones used below. A field added to or
        // renamed in the JSON listing has to be changed here as well.
        QStringList keys = note.keys();
        keys.sort();
        QCOMPARE(keys,
                 QStringList({"end", "local_id", "md5", "rrule", "server_id", "set_at", "state", "title", "type"}));
        QCOMPARE(note.value(QStringLiteral("title")).toString(), QStringLiteral("dentist"));
        QCOMPARE(note.value(QStringLiteral("set_at")).toString(), QStringLiteral("2026-03-14 09:30:00"));
        QCOMPARE(note.value(QStringLiteral("type")).toInt(), 2);
        // State 0 is what a note shows when nothing is left to send.
        // changeMadeWhileTheServerIsDownStaysUnsent() reads 1 for a note that the server has not
        // got yet.
        QCOMPARE(note.value(QStringLiteral("state")).toInt(), 0);
        // The note came from the server, so it must carry an id above zero from there besides the
        // local one.
        QVERIFY(note.value(QStringLiteral("server_id")).toInt() > 0);
        // The id is read from B's listing, because the number the note has on A says nothing about
        // the number it gets in another store.
        const QString localB = QString::number(note.value(QStringLiteral("local_id")).toInt());
        // show prints the content as stored, markup included, followed by one line end. The
        // listing itself carries no content, only its md5.
        QCOMPARE(cli(deviceB, {QStringLiteral("show"), localB}).out, QStringLiteral("<p>bring card</p>\n"));
        QCOMPARE(listJson(deviceB, QStringLiteral("2026-04")).size(), 0);

        // Only the title and the day are given. The 09:30 must survive the edit, which the
        // comparison of set_at on A checks further down.
        run = cli(deviceB, {QStringLiteral("edit"), localB, QStringLiteral("--title"), QStringLiteral("dentist, moved"),
                            QStringLiteral("--date"), QStringLiteral("2026-03-16")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), localB);
        QCOMPARE(cli(deviceB, {QStringLiteral("sync")}).code, 0);

        run = cli(deviceA, {QStringLiteral("sync")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 1 received, 0 sent, 0 removed, 0 conflicts"));
        listed = listJson(deviceA, QStringLiteral("2026-03"));
        // Still one entry: the edited note replaced the old one on A and did not arrive beside it.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().toObject().value(QStringLiteral("title")).toString(), QStringLiteral("dentist, moved"));
        QCOMPARE(listed.first().toObject().value(QStringLiteral("set_at")).toString(),
                 QStringLiteral("2026-03-16 09:30:00"));
        // The search runs without --month and must match on the new title, so it also shows that A
        // searches the text received in the last sync.
        run = cli(deviceA, {QStringLiteral("list"), QStringLiteral("--search"), QStringLiteral("moved")});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains(QLatin1String("dentist, moved")));

        // A deletion on A reaches B (the account keeps another note: a pass leaves the local
        // notes of an empty server account alone).
        QCOMPARE(cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-04-01"),
                               QStringLiteral("--title"), QStringLiteral("keeper")})
                     .code,
                 0);
        // Id 1 is the first note of this test on A, the one being followed; the note added just
        // above has the next id. delete echoes the id it acted on.
        run = cli(deviceA, {QStringLiteral("delete"), QStringLiteral("1")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("1"));
        QCOMPARE(listJson(deviceA, QStringLiteral("2026-03")).size(), 0);
        run = cli(deviceB, {QStringLiteral("sync")});
        // One received is the extra note added on A, one removed is the deletion. A deletion is
        // counted by itself and not as a received note.
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 1 received, 0 sent, 1 removed, 0 conflicts"));
        QCOMPARE(listJson(deviceB, QStringLiteral("2026-03")).size(), 0);
    }

    // Occurrences between two days, both included, in the order printed; a series contributes one
    // entry for each occurrence. It stands among the slots, but Qt Test runs only those without
    // parameters and with a void result, so it is not taken for a test.
    QJsonArray agendaJson(const QString &dir, const QString &from, const QString &to)
    {
        const Run run = cli(dir, {QStringLiteral("agenda"), QStringLiteral("--from"), from, QStringLiteral("--to"), to,
                                  QStringLiteral("--json")});
        if (run.code != 0) {
            qWarning() << run.err;
            return {};
        }
        return QJsonDocument::fromJson(run.out.toUtf8()).array();
    }
    // Reduces an agenda to its start times. The order is left as it is, so comparing the list also
    // checks how the program sorts.
    static QStringList startsOf(const QJsonArray &agenda)
    {
        QStringList out;
        for (const QJsonValue &item : agenda)
            out.append(item.toObject().value(QStringLiteral("start")).toString());
        return out;
    }

    // Three notes go from A to B: a weekly series with an end time, a yearly one by the Chinese
    // calendar, and a single note. B then changes the weekly one twice, and A must compute the
    // same occurrences from what it receives.
    void seriesTravelsToASecondDevice()
    {
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("rita_001"), QStringLiteral("r@example.org")})
                     .code,
                 0);
        // Each occurrence lasts from 09:30 to 10:15, 45 minutes. The checks below come back to
        // that length after the start has been moved.
        Run run = cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-03-02"),
                                QStringLiteral("--time"), QStringLiteral("09:30"), QStringLiteral("--end"),
                                QStringLiteral("10:15"), QStringLiteral("--title"), QStringLiteral("standup"),
                                QStringLiteral("--repeat"), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.err, QString());
        // RSCALE names the calendar in which month 8 and day 15 are counted, so the Gregorian day
        // differs from year to year. The --date given is the first occurrence of the series.
        run = cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-09-25"),
                            QStringLiteral("--title"), QStringLiteral("中秋"), QStringLiteral("--repeat"),
                            QStringLiteral("RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15")});
        QCOMPARE(run.code, 0);
        QCOMPARE(cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-03-03"),
                               QStringLiteral("--title"), QStringLiteral("once")})
                     .code,
                 0);

        QCOMPARE(cli(deviceB, {QStringLiteral("login"), QStringLiteral("rita_001")}).code, 0);
        QCOMPARE(cli(deviceB, {QStringLiteral("sync")}).out.trimmed(),
                 QStringLiteral("sync: 3 received, 0 sent, 0 removed, 0 conflicts"));
        QJsonArray agenda = agendaJson(deviceB, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-04"));
        // The range runs from a Sunday to the Wednesday after it. The series falls on Monday and
        // Wednesday and the single note on the Tuesday between, which makes three entries in
        // exactly that order.
        QCOMPARE(agenda.size(), 3);
        QJsonObject first = agenda.at(0).toObject();
        QStringList keys = first.keys();
        keys.sort();
        // An agenda entry describes an occurrence, so it has start and recurring where the listing
        // of notes has set_at and rrule. There are no server id and no state in it.
        QCOMPARE(keys, QStringList({"end", "local_id", "recurring", "start", "title", "type"}));
        QCOMPARE(first.value(QStringLiteral("start")).toString(), QStringLiteral("2026-03-02 09:30:00"));
        QCOMPARE(first.value(QStringLiteral("end")).toString(), QStringLiteral("2026-03-02 10:15:00"));
        QCOMPARE(first.value(QStringLiteral("recurring")).toBool(), true);
        QCOMPARE(agenda.at(1).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("once"));
        // A note saved without an end reads as an empty end; the program does not invent a length
        // for it.
        QCOMPARE(agenda.at(1).toObject().value(QStringLiteral("end")).toString(), QString());
        QCOMPARE(agenda.at(1).toObject().value(QStringLiteral("recurring")).toBool(), false);
        // The end is worked out for each occurrence: Wednesday's start at 09:30 plus 45 minutes
        // gives 10:15 on Wednesday, not the Monday stored with the series.
        QCOMPARE(agenda.at(2).toObject().value(QStringLiteral("end")).toString(),
                 QStringLiteral("2026-03-04 10:15:00"));
        // The lunar series on the second device: 中秋 by the program's own calendar.
        QStringList midAutumn;
        // Six years are asked for and six days must come back, one in each year. The other notes
        // also fall into the range, so entries are picked by title, and left(10) keeps the day and
        // drops the time.
        for (const QJsonValue &item : agendaJson(deviceB, QStringLiteral("2026-01-01"), QStringLiteral("2031-12-31"))) {
            if (item.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("中秋"))
                midAutumn.append(item.toObject().value(QStringLiteral("start")).toString().left(10));
        }
        QCOMPARE(midAutumn,
                 QStringList({"2026-09-25", "2027-09-15", "2028-10-03", "2029-09-22", "2030-09-12", "2031-10-01"}));
        // The listing shows the series once, under the day it starts, with its rule word for word
        // as it was entered on the other device. The single note follows with an empty rule.
        const QJsonArray listed = listJson(deviceB, QStringLiteral("2026-03"));
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("rrule")).toString(),
                 QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10"));
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("end")).toString(),
                 QStringLiteral("2026-03-02 10:15:00"));
        QCOMPARE(listed.at(1).toObject().value(QStringLiteral("rrule")).toString(), QString());

        // The series moved and made daily on B; A follows, its end moving with it.
        const QString localB = QString::number(listed.at(0).toObject().value(QStringLiteral("local_id")).toInt());
        // Only the time and the rule are given, no --end. The daily rule has to replace the weekly
        // one entirely: were BYDAY kept, days other than Monday and Wednesday would be missing
        // below.
        run = cli(deviceB, {QStringLiteral("edit"), localB, QStringLiteral("--time"), QStringLiteral("08:00"),
                            QStringLiteral("--repeat"), QStringLiteral("FREQ=DAILY;COUNT=3")});
        QCOMPARE(run.code, 0);
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}).code, 0);
        agenda = agendaJson(deviceA, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
        // COUNT=3 gives three days in a row at 08:00. On the middle day the single note, which has
        // no time and counts as 00:00, comes before the occurrence.
        QCOMPARE(startsOf(agenda), QStringList({"2026-03-02 08:00:00", "2026-03-03 00:00:00", "2026-03-03 08:00:00",
                                                "2026-03-04 08:00:00"}));
        // The length of 45 minutes is kept: 08:00 plus 45 minutes is 08:45. An end left at the old
        // 10:15 would fail here.
        QCOMPARE(agenda.at(0).toObject().value(QStringLiteral("end")).toString(),
                 QStringLiteral("2026-03-02 08:45:00"));

        // No repetition any more: one plain occurrence on both devices.
        run = cli(deviceB, {QStringLiteral("edit"), localB, QStringLiteral("--repeat"), QStringLiteral("none")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}).code, 0);
        agenda = agendaJson(deviceA, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
        // With the rule gone, the note stays on its first day at the edited time, and the two
        // later days of the series disappear from A as well.
        QCOMPARE(startsOf(agenda), QStringList({"2026-03-02 08:00:00", "2026-03-03 00:00:00"}));
        QCOMPARE(agenda.at(0).toObject().value(QStringLiteral("recurring")).toBool(), false);

        run = cli(deviceA, {QStringLiteral("agenda"), QStringLiteral("--from"), QStringLiteral("2026-03-02"),
                            QStringLiteral("--to"), QStringLiteral("2026-03-02")});
        QCOMPARE(run.code, 0);
        // The plain output has one line for each occurrence. The same day as both ends of the
        // range stands for that whole day.
        QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
        QVERIFY(run.out.contains(QLatin1String("2026-03-02 08:00:00")));
    }

    // Each row holds a complete command line and a part of the message it must give. The rows
    // reach the rule parser, the check of the rule against the start, the check of end against
    // start and the range of the agenda.
    void badRepetitionSavesNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QStringList add{"add", "--date", "2026-03-14", "--title", "x"};
        QTest::newRow("unknown FREQ") << add + QStringList{"--repeat", "FREQ=SOMETIMES"} << "FREQ: unknown frequency";
        // An ordinal before a weekday counts within the month, and no month has an eighth Monday.
        // The message quotes the part that was refused.
        QTest::newRow("BYDAY=8MO") << add + QStringList{"--repeat", "FREQ=MONTHLY;BYDAY=8MO"} << "BYDAY: 8MO";
        // Each part of this rule is in range, but February has no day 30. The rule has to be
        // refused for giving no day at all, not for its spelling.
        QTest::newRow("no occurrence") << add + QStringList{"--repeat", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"}
                                       << "no occurrence";
        // UNTIL lies in January and the note in March, so not even the first occurrence would fit.
        QTest::newRow("UNTIL before the start")
            << add + QStringList{"--repeat", "FREQ=DAILY;UNTIL=20260101"} << "UNTIL: 2026-01-01 is before the start";
        // Months of the Chinese calendar are numbered 1 to 12; a leap month is marked with a
        // letter in this notation and not counted as a thirteenth.
        QTest::newRow("lunar month 13") << add
                                               + QStringList{"--repeat",
                                                             "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=13;BYMONTHDAY=1"}
                                        << "BYMONTH: 13 is not a month";
        QTest::newRow("end without a time") << add + QStringList{"--end", "10:00"} << "--end needs a schedule";
        QTest::newRow("end before the start")
            << add + QStringList{"--time", "10:00", "--end", "09:00"} << "The end must come after the start";
        // The edit rows act on note 1, which the test saves first. An ordinal such as 2MO has a
        // meaning within a month or a year but not within a week.
        QTest::newRow("edit: bad rule") << QStringList{"edit", "1", "--repeat", "FREQ=WEEKLY;BYDAY=2MO"}
                                        << "BYDAY: 2MO has an ordinal";
        // The date and the rule change in the same command. Against the note's old start this
        // UNTIL would be fine, so the row passes only if the rule is checked against the new date.
        QTest::newRow("edit: start after UNTIL")
            << QStringList{"edit", "1", "--date", "2027-01-01", "--repeat", "FREQ=DAILY;UNTIL=20261231"}
            << "UNTIL: 2026-12-31 is before the start";
        QTest::newRow("agenda backwards")
            << QStringList{"agenda", "--from", "2026-03-02", "--to", "2026-03-01"} << "--to comes before --from";
    }
    // Saves one good note, runs the faulty command and then reads the store back. A refusal has to
    // leave neither a new note nor a half-applied edit.
    void badRepetitionSavesNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("sven_001"), QStringLiteral("s@example.org")})
                     .code,
                 0);
        // This note gets id 1, the target of the edit rows. It lies in the same month as the notes
        // the add rows would create, so a note saved by mistake would show in the listing below.
        QCOMPARE(cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-03-01"),
                               QStringLiteral("--title"), QStringLiteral("kept")})
                     .code,
                 0);
        const Run run = cli(deviceA, args);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        const QJsonArray listed = listJson(deviceA, QStringLiteral("2026-03"));
        QCOMPARE(listed.size(), 1);
        // Together these three checks cover both kinds of row: the size catches a note that was
        // added, the rule and the start catch an edit that was partly carried out.
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("rrule")).toString(), QString());
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("set_at")).toString(),
                 QStringLiteral("2026-03-01 00:00:00"));
    }

    // Imports a small calendar twice, exports it and reads the export into a different account.
    // Events are recognised by their UID, so the second import updates, and the UIDs must come out
    // again as they went in.
    void calendarImportAndExport()
    {
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("kira_001"), QStringLiteral("k@example.org")})
                     .code,
                 0);
        // The file is closed at the end of the lambda, so its bytes are on disk before the next
        // command starts. A QVERIFY in here returns from the lambda only, but still marks the test
        // as failed.
        const auto write = [this](const QString &name, const QByteArray &bytes) {
            QFile file(home->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // Three kinds of event: one with a time, one without any start, and one for a whole day.
        // Only the first and the third can become notes.
        write(QStringLiteral("work.ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
              "BEGIN:VEVENT\r\nUID:a@t\r\nDTSTART:20270105T090000Z\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:b@t\r\nSUMMARY:Nowhen\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:c@t\r\nDTSTART;VALUE=DATE:20270120\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n");
        write(QStringLiteral("notes.txt"), "just some text\n");

        // Relative to where the command runs (the home folder), not to --dir.
        Run run = cli(deviceA, {QStringLiteral("import"), QStringLiteral("work.ics")});
        // A skipped event is no failure. The command ends with 0, counts the event and explains it
        // on standard error.
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("import: 2 added, 0 updated, 1 skipped"));
        QCOMPARE(run.err, QStringLiteral("skipped: line 9: VEVENT: it has no start (DTSTART).\n"));
        run = cli(deviceA, {QStringLiteral("import"), QStringLiteral("work.ics")});
        // The same UIDs are found again, so both events count as updated and the listing below
        // still has two notes instead of four.
        QCOMPARE(run.out.trimmed(), QStringLiteral("import: 0 added, 2 updated, 1 skipped"));
        QCOMPARE(listJson(deviceA, QStringLiteral("2027-01")).size(), 2);

        run = cli(deviceA, {QStringLiteral("import"), QStringLiteral("notes.txt")});
        // A file that is no calendar and a file that does not exist both end with 2, a command
        // that was understood but failed. export without --ics ends with 1, the code for wrong
        // usage.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(QLatin1String("line 1: this is not an iCalendar file")), qPrintable(run.err));
        QCOMPARE(cli(deviceA, {QStringLiteral("import"), QStringLiteral("missing.ics")}).code, 2);
        QCOMPARE(cli(deviceA, {QStringLiteral("export")}).code, 1);

        run = cli(deviceA, {QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("--month"),
                            QStringLiteral("2027-01")});
        QCOMPARE(run.code, 0);
        // Without --out the calendar goes to standard output, with the \r\n line ends that
        // iCalendar requires.
        QVERIFY(run.out.startsWith(QLatin1String("BEGIN:VCALENDAR\r\n")));
        QCOMPARE(run.out.count(QLatin1String("BEGIN:VEVENT\r\n")), 2);
        QVERIFY(run.out.contains(QLatin1String("UID:a@t\r\n")));
        run = cli(deviceA, {QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("--month"),
                            QStringLiteral("2027-02")});
        // A month without notes still exports successfully in form, with no event in it.
        QCOMPARE(run.out.count(QLatin1String("BEGIN:VEVENT")), 0);
        run = cli(deviceA, {QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("--out"),
                            QStringLiteral("out.ics")});
        QCOMPARE(run.code, 0);
        // With --out nothing is printed. The relative name lands in the home folder, where the
        // second device imports it below.
        QCOMPARE(run.out, QString());

        // Imported notes are sent by the next sync; the export goes into a fresh account whole.
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}).out.trimmed(),
                 QStringLiteral("sync: 0 received, 2 sent, 0 removed, 0 conflicts"));
        // Unlike in most tests here, B registers an account of its own. Nothing can reach it
        // through the server, so both notes found there come from the exported file.
        QCOMPARE(cli(deviceB, {QStringLiteral("register"), QStringLiteral("lena_001"), QStringLiteral("l@example.org")})
                     .code,
                 0);
        run = cli(deviceB, {QStringLiteral("import"), QStringLiteral("out.ics")});
        // Nothing is skipped this time, because the event without a start never became a note on A
        // and is not in the export.
        QCOMPARE(run.out.trimmed(), QStringLiteral("import: 2 added, 0 updated, 0 skipped"));
        const QJsonArray copied = listJson(deviceB, QStringLiteral("2027-01"));
        QCOMPARE(copied.size(), 2);
        QStringList titles;
        for (const QJsonValue &note : copied)
            titles << note.toObject().value(QStringLiteral("title")).toString();
        titles.sort();
        QCOMPARE(titles, QStringList({QStringLiteral("Holiday"), QStringLiteral("Standup")}));

        // A month's export takes a series begun before it that repeats into it.
        write(QStringLiteral("series.ics"), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                                            "BEGIN:VEVENT\r\nUID:s@t\r\nDTSTART:20261229T090000Z\r\n"
                                            "RRULE:FREQ=WEEKLY\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        QCOMPARE(cli(deviceB, {QStringLiteral("import"), QStringLiteral("series.ics")}).code, 0);
        run = cli(deviceB, {QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("--month"),
                            QStringLiteral("2027-02")});
        // Exactly one event: the two imported before lie in the month before and do not repeat.
        // The weekly series is written once with its rule, not as four or five single events.
        QCOMPARE(run.out.count(QLatin1String("BEGIN:VEVENT\r\n")), 1);
        QVERIFY(run.out.contains(QLatin1String("UID:s@t\r\n")));
        QVERIFY(run.out.contains(QLatin1String("RRULE:FREQ=WEEKLY\r\n")));
    }

    // Two devices of one account and a file holding a series, a moved occurrence of it, a timed
    // event, an event over several days and one without a start. The checks follow the UIDs
    // through import, sync and export in both directions.
    void calendarImportOnTwoDevices()
    {
        // The UID travels with the notes: the same file imported on a second device of the account
        // finds them, and that device's export gives the file's UIDs.
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("mara_001"), QStringLiteral("m@example.org")})
                     .code,
                 0);
        QFile file(home->filePath(QStringLiteral("team.ics")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two events share one UID. The second has a RECURRENCE-ID, which by the iCalendar
        // standard marks it as the replacement for one occurrence of the series, here moved from
        // 09:00 to 10:00.
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                   "BEGIN:VEVENT\r\nUID:weekly@t\r\nDTSTART:20270104T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
                   "SUMMARY:Weekly\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:weekly@t\r\nRECURRENCE-ID:20270111T090000Z\r\n"
                   "DTSTART:20270111T100000Z\r\nSUMMARY:Weekly, later\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:review@t\r\nDTSTART:20270106T140000Z\r\nSUMMARY:Review\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:trip@t\r\nDTSTART;VALUE=DATE:20270120\r\nDTEND;VALUE=DATE:20270123\r\n"
                   "SUMMARY:Trip\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:nowhen@t\r\nSUMMARY:Nowhen\r\nEND:VEVENT\r\n"
                   "END:VCALENDAR\r\n");
        // The QFile stays in scope for the rest of the test, so it has to be closed here for the
        // import to read the whole text.
        file.close();
        QCOMPARE(cli(deviceA, {QStringLiteral("import"), QStringLiteral("team.ics")}).out.trimmed(),
                 QStringLiteral("import: 4 added, 0 updated, 1 skipped"));
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}).out.trimmed(),
                 QStringLiteral("sync: 0 received, 4 sent, 0 removed, 0 conflicts"));

        QCOMPARE(cli(deviceB, {QStringLiteral("login"), QStringLiteral("mara_001")}).code, 0);
        QCOMPARE(cli(deviceB, {QStringLiteral("sync")}).out.trimmed(),
                 QStringLiteral("sync: 4 received, 0 sent, 0 removed, 0 conflicts"));
        Run run = cli(deviceB, {QStringLiteral("import"), QStringLiteral("team.ics")});
        // B has never imported this file, yet all four count as updated, so the UIDs must have
        // arrived with the sync. Had they stayed on A, this would report four added and the month
        // would list eight notes.
        QCOMPARE(run.out.trimmed(), QStringLiteral("import: 0 added, 4 updated, 1 skipped"));
        QCOMPARE(listJson(deviceB, QStringLiteral("2027-01")).size(), 4);
        // Nothing changed, so nothing goes back.
        QCOMPARE(cli(deviceB, {QStringLiteral("sync")}).out.trimmed(),
                 QStringLiteral("sync: 0 received, 0 sent, 0 removed, 0 conflicts"));

        run = cli(deviceB, {QStringLiteral("export"), QStringLiteral("--ics"), QStringLiteral("--month"),
                            QStringLiteral("2027-01")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.count(QLatin1String("BEGIN:VEVENT\r\n")), 4);
        // The series and its moved occurrence come out under the same UID again, and only one of
        // the two carries a RECURRENCE-ID. Without that mark a reader would see two events
        // claiming one UID.
        QCOMPARE(run.out.count(QLatin1String("UID:weekly@t\r\n")), 2);
        QCOMPARE(run.out.count(QLatin1String("RECURRENCE-ID")), 1);
        QVERIFY(run.out.contains(QLatin1String("UID:review@t\r\n")));
        QVERIFY(run.out.contains(QLatin1String("UID:trip@t\r\n")));

        // B's export read on A finds A's notes too.
        QFile out(home->filePath(QStringLiteral("from-b.ics")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(run.out.toUtf8());
        out.close();
        // B's import left the notes as they were, so there is nothing on the server for A to
        // fetch.
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}).out.trimmed(),
                 QStringLiteral("sync: 0 received, 0 sent, 0 removed, 0 conflicts"));
        // Here nothing is skipped: the file is B's export, which holds the four stored events and
        // not the one without a start.
        QCOMPARE(cli(deviceA, {QStringLiteral("import"), QStringLiteral("from-b.ics")}).out.trimmed(),
                 QStringLiteral("import: 0 added, 4 updated, 0 skipped"));
        QCOMPARE(listJson(deviceA, QStringLiteral("2027-01")).size(), 4);
    }

    // A change must be kept and reported as unsent when the server cannot be reached, while sync,
    // whose whole purpose is the server, must fail. Afterwards a sync with the real server
    // delivers it.
    void changeMadeWhileTheServerIsDownStaysUnsent()
    {
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("hugo_001"), QStringLiteral("h@example.org")})
                     .code,
                 0);
        // A loopback port on which no server is expected to listen, so the connection is refused
        // at once. The real server keeps running and is used again at the end of the test.
        const QString dead = QStringLiteral("http://127.0.0.1:9/remote/");
        Run run = cli(deviceA,
                      {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-05-01"),
                       QStringLiteral("--title"), QStringLiteral("offline")},
                      kPassword, dead);
        // The note is stored and its id printed although sending failed. Code 0 therefore means
        // saved, and the warning on standard error tells that it was not sent.
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("1"));
        QVERIFY2(run.err.contains(QLatin1String("not sent")), qPrintable(run.err));
        run = cli(deviceA, {QStringLiteral("list"), QStringLiteral("--all"), QStringLiteral("--json")});
        // State 1 marks the note as still waiting. The sync at the end of this test finds it by
        // this and counts one sent.
        QCOMPARE(
            QJsonDocument::fromJson(run.out.toUtf8()).array().first().toObject().value(QStringLiteral("state")).toInt(),
            1);

        run = cli(deviceA, {QStringLiteral("sync")}, kPassword, dead);
        QCOMPARE(run.code, 2);
        // A failure is told in a single line, so that a script can log it as it is.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        run = cli(deviceA, {QStringLiteral("sync")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 0 received, 1 sent, 0 removed, 0 conflicts"));
    }

    // Both devices change the note before either synchronises: the second one's sync counts the
    // conflict, and its change is listed as a conflict copy beside the first one's.
    void concurrentEditsShowAsAConflictCopy()
    {
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("iris_001"), QStringLiteral("i@example.org")})
                     .code,
                 0);
        QCOMPARE(cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-06-01"),
                               QStringLiteral("--title"), QStringLiteral("plan"), QStringLiteral("--content"),
                               QStringLiteral("<p>A</p>")})
                     .code,
                 0);
        QCOMPARE(cli(deviceB, {QStringLiteral("login"), QStringLiteral("iris_001")}).code, 0);
        QCOMPARE(cli(deviceB, {QStringLiteral("sync")}).code, 0);
        const QString dead = QStringLiteral("http://127.0.0.1:9/remote/");
        // Sending B's edit to the dead address keeps it on B. A's edit below then reaches the
        // server first, although it is made later.
        Run run = cli(
            deviceB,
            {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--content"), QStringLiteral("<p>B's</p>")},
            kPassword, dead);
        QCOMPARE(run.code, 0);
        run = cli(deviceA, {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--content"),
                            QStringLiteral("<p>A's</p>")});
        QCOMPARE(run.code, 0);
        // An empty error stream shows that A's edit was sent at once. Without that B's sync would
        // find no conflict.
        QCOMPARE(run.err, QString());
        run = cli(deviceB, {QStringLiteral("sync")});
        QCOMPARE(run.code, 0);
        // The one received is A's version of the note, and the one sent is B's own text, which
        // goes to the server as a separate note. The same pair is counted as one conflict.
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 1 received, 1 sent, 0 removed, 1 conflicts"));
        const QJsonArray listed = listJson(deviceB, QStringLiteral("2026-06"));
        QCOMPARE(listed.size(), 2);
        QStringList titles;
        for (const QJsonValue note : listed)
            titles << note.toObject().value(QStringLiteral("title")).toString();
        // Sorting puts the plain title first, since it is the beginning of the longer title of the
        // copy.
        titles.sort();
        QCOMPARE(titles.first(), QStringLiteral("plan"));
        QVERIFY2(titles.last().startsWith(QLatin1String("plan (conflict copy 20")), qPrintable(titles.last()));
        // Id 1 on B now holds the server's version. B's text is in the copy under another id, so
        // neither edit is lost.
        QCOMPARE(cli(deviceB, {QStringLiteral("show"), QStringLiteral("1")}).out, QStringLiteral("<p>A's</p>\n"));
        run = cli(deviceA, {QStringLiteral("sync")});
        // To A the copy is an ordinary new note: one received and no conflict.
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 1 received, 0 sent, 0 removed, 0 conflicts"));
        QCOMPARE(listJson(deviceA, QStringLiteral("2026-06")).size(), 2);
    }

    // Notes with given, default and switched-off alarms are added first; then the list of
    // reminders in a fixed range is compared before and after edits. Times are given in full, so
    // the result does not depend on the clock.
    void alarmsAndReminders()
    {
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("lena_001"), QStringLiteral("l@example.org")})
                     .code,
                 0);
        // The prefix ends with --date, so each call must begin with the day. The calls number the
        // notes 1 to 5 in the order written.
        const auto add = [&](const QStringList &args) {
            return cli(deviceA, QStringList{QStringLiteral("add"), QStringLiteral("--date")} + args);
        };
        QCOMPARE(add({"2026-03-14", "--time", "10:00", "--title", "dentist", "--alarm", "15m", "--alarm", "1d"}).code,
                 0);
        // A note without a time has its reminder counted from 09:00 of its day: the expected list
        // below shows both the alarm and the start there for an offset of zero.
        QCOMPARE(add({"2026-03-15", "--title", "birthday", "--alarm", "0m"}).code, 0);
        QCOMPARE(add({"2026-03-14", "--time", "12:00", "--title", "lunch"}).code, 0); // the default: 15 minutes
        QCOMPARE(add({"2026-03-14", "--time", "13:00", "--title", "quiet", "--no-alarms"}).code, 0);
        QCOMPARE(add({"2026-03-14", "--title", "plain note"}).code, 0); // notes get no default alarm
        // Turns the JSON output into one short line for each reminder: id, title, time of the
        // alarm, start of the note and state. The range covers three full days around the notes.
        const auto reminders = [&] {
            const Run run = cli(deviceA, {QStringLiteral("reminders"), QStringLiteral("--from"),
                                          QStringLiteral("2026-03-13 00:00"), QStringLiteral("--to"),
                                          QStringLiteral("2026-03-16 00:00"), QStringLiteral("--json")});
            QStringList rows;
            for (const QJsonValue &value : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
                const QJsonObject o = value.toObject();
                // The id is filled in first and the four texts in a single call, so a percent sign
                // inside a title would not be taken for a placeholder.
                rows << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(o.value(QStringLiteral("local_id")).toInt())
                            .arg(o.value(QStringLiteral("title")).toString(), o.value(QStringLiteral("at")).toString(),
                                 o.value(QStringLiteral("start")).toString(),
                                 o.value(QStringLiteral("state")).toString());
            }
            return rows;
        };
        // For 10:00 the alarms are one day earlier at 10:00 and, 15 minutes earlier, at 09:45;
        // 12:00 less the default gives 11:45. Rows are sorted by the time of the alarm and not by
        // id. The note with --no-alarms and the one without a time are absent.
        QCOMPARE(reminders(), (QStringList{"1 dentist 2026-03-13 10:00:00 2026-03-14 10:00:00 due",
                                           "1 dentist 2026-03-14 09:45:00 2026-03-14 10:00:00 due",
                                           "3 lunch 2026-03-14 11:45:00 2026-03-14 12:00:00 due",
                                           "2 birthday 2026-03-15 09:00:00 2026-03-15 09:00:00 due"}));

        // A bad offset changes nothing, --alarm replaces, --no-alarms clears.
        Run run = cli(deviceA, {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--alarm"),
                                QStringLiteral("2h"), QStringLiteral("--alarm"), QStringLiteral("-1m"),
                                QStringLiteral("--title"), QStringLiteral("changed")});
        // One of the two offsets is valid and the title is too, yet nothing may be applied. The
        // list further down still shows the old title, which confirms it.
        QCOMPARE(run.code, 1);
        QVERIFY(run.err.contains(QLatin1String("-1m")));
        QCOMPARE(
            cli(deviceA, {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--alarm"), QStringLiteral("2h")})
                .code,
            0);
        QCOMPARE(cli(deviceA, {QStringLiteral("edit"), QStringLiteral("3"), QStringLiteral("--no-alarms")}).code, 0);
        // The new offset has replaced both old ones, so a single row remains for note 1: 10:00
        // less two hours is 08:00. Note 3 has lost its default alarm and is gone from the list.
        QCOMPARE(reminders(), (QStringList{"1 dentist 2026-03-14 08:00:00 2026-03-14 10:00:00 due",
                                           "2 birthday 2026-03-15 09:00:00 2026-03-15 09:00:00 due"}));
        // From and to are the same minute, and the alarm exactly on it is found, so both ends of
        // the range belong to it. The plain output is separated by tabs: alarm, start, state, id,
        // title.
        run = cli(deviceA, {QStringLiteral("reminders"), QStringLiteral("--from"), QStringLiteral("2026-03-14 08:00"),
                            QStringLiteral("--to"), QStringLiteral("2026-03-14 08:00")});
        QCOMPARE(run.out, QStringLiteral("2026-03-14 08:00:00\t2026-03-14 10:00:00\tdue\t1\tdentist\n"));
    }

    // Answers to reminders reach the other device, also when both answered before either synced.
    void answersSilenceTheOtherDevice()
    {
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("mona_001"), QStringLiteral("m@example.org")})
                     .code,
                 0);
        QCOMPARE(cli(deviceB, {QStringLiteral("login"), QStringLiteral("mona_001")}).code, 0);
        // Its alarm came due a minute ago; the range reaches half an hour on.
        const QDateTime now = QDateTime::currentDateTime();
        // An alarm 61 minutes before a start 60 minutes away is about a minute in the past.
        // Seconds are cut off: at 14:20:40 the start becomes 15:20 and the alarm 14:19. The day is
        // taken from the start, so a run shortly before midnight still works.
        const QDateTime start = now.addSecs(60 * 60);
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        QCOMPARE(
            cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), start.toString(QStringLiteral("yyyy-MM-dd")),
                          QStringLiteral("--time"), start.toString(QStringLiteral("HH:mm")), QStringLiteral("--title"),
                          QStringLiteral("standup"), QStringLiteral("--alarm"), QStringLiteral("61m")})
                .code,
            0);
        // Gives the states of all reminders between ten minutes ago and half an hour ahead, joined
        // by blanks. The range is fixed by now, taken once, so every call asks for the same span.
        const auto stateOn = [&](const QString &dir) {
            const Run run = cli(dir, {QStringLiteral("reminders"), QStringLiteral("--from"),
                                      now.addSecs(-10 * 60).toString(format), QStringLiteral("--to"),
                                      now.addSecs(30 * 60).toString(format), QStringLiteral("--json")});
            QStringList states;
            for (const QJsonValue &row : QJsonDocument::fromJson(run.out.toUtf8()).array())
                states << row.toObject().value(QStringLiteral("state")).toString();
            return states.join(QLatin1Char(' '));
        };
        const auto sync = [&](const QString &dir) { return cli(dir, {QStringLiteral("sync")}).out.trimmed(); };
        QCOMPARE(sync(deviceB), QStringLiteral("sync: 1 received, 0 sent, 0 removed, 0 conflicts"));
        QCOMPARE(stateOn(deviceB), QStringLiteral("due"));

        // Fifteen minutes from now is still inside the range of stateOn(), so the new ringing time
        // shows up there as a second entry.
        QCOMPARE(cli(deviceB,
                     {QStringLiteral("snooze"), QStringLiteral("1"), QStringLiteral("--minutes"), QStringLiteral("15")})
                     .code,
                 0);
        // The alarm, and the snooze that rings for it.
        QCOMPARE(stateOn(deviceB), QStringLiteral("snoozed snoozed"));
        sync(deviceA);
        QCOMPARE(stateOn(deviceA), QStringLiteral("snoozed snoozed"));

        // Both dismiss before either syncs: no conflict, the note stays one.
        QCOMPARE(cli(deviceA, {QStringLiteral("dismiss"), QStringLiteral("1")}).code, 0);
        const Run offline = cli(deviceB, {QStringLiteral("dismiss"), QStringLiteral("1")}, kPassword,
                                QStringLiteral("http://127.0.0.1:9/remote/"));
        QCOMPARE(offline.code, 0);
        // An edit of the text in this position gives a conflict copy, as
        // concurrentEditsShowAsAConflictCopy() shows. Answers to a reminder are merged instead:
        // one sent and no conflict.
        QCOMPARE(sync(deviceB), QStringLiteral("sync: 0 received, 1 sent, 0 removed, 0 conflicts"));
        // One entry is left of the two: the dismissal covers the alarm, and the snooze no longer
        // rings.
        QCOMPARE(stateOn(deviceB), QStringLiteral("dismissed"));
        sync(deviceA);
        QCOMPARE(stateOn(deviceA), QStringLiteral("dismissed"));
        // The month is taken from the start of the note, which may already be in the next one. A
        // conflict copy would make this two.
        QCOMPARE(listJson(deviceA, start.toString(QStringLiteral("yyyy-MM"))).size(), 1);
    }

    // A changes the title while B, cut off from the server, changes the rule. B's sync must keep
    // the server's note and turn B's version into a second series that repeats by B's rule.
    void seriesConflictCopyKeepsItsRule()
    {
        QCOMPARE(
            cli(deviceA, {QStringLiteral("register"), QStringLiteral("uwe_001"), QStringLiteral("u@example.org")}).code,
            0);
        QCOMPARE(cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-06-01"),
                               QStringLiteral("--title"), QStringLiteral("plan"), QStringLiteral("--repeat"),
                               QStringLiteral("FREQ=WEEKLY;COUNT=3")})
                     .code,
                 0);
        QCOMPARE(cli(deviceB, {QStringLiteral("login"), QStringLiteral("uwe_001")}).code, 0);
        QCOMPARE(cli(deviceB, {QStringLiteral("sync")}).code, 0);
        // The change of rule goes to the dead address and stays on B, so that A's new title is the
        // first to reach the server.
        QCOMPARE(cli(deviceB,
                     {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--repeat"),
                      QStringLiteral("FREQ=DAILY;COUNT=2")},
                     kPassword, QStringLiteral("http://127.0.0.1:9/remote/"))
                     .code,
                 0);
        QCOMPARE(cli(deviceA,
                     {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--title"), QStringLiteral("plan!")})
                     .code,
                 0);
        Run run = cli(deviceB, {QStringLiteral("sync")});
        QCOMPARE(run.out.trimmed(), QStringLiteral("sync: 1 received, 1 sent, 0 removed, 1 conflicts"));
        // The server's series (weekly) and the refused change as a series of its own (daily).
        QStringList shown;
        for (const QJsonValue &item : agendaJson(deviceB, QStringLiteral("2026-06-01"), QStringLiteral("2026-06-30"))) {
            const QString title = item.toObject().value(QStringLiteral("title")).toString();
            // The title of a conflict copy has more text after those two words, so it is shortened
            // to one fixed word that can be compared.
            shown << item.toObject().value(QStringLiteral("start")).toString().left(10) + QLatin1Char(' ')
                         + (title.contains(QLatin1String("conflict copy")) ? QStringLiteral("copy") : title);
        }
        // Weekly with COUNT=3 gives the 1st, 8th and 15th under A's title; daily with COUNT=2
        // gives the 1st and 2nd for the copy. Five entries in all, sorted by day.
        QCOMPARE(shown, QStringList({"2026-06-01 plan!", "2026-06-01 copy", "2026-06-02 copy", "2026-06-08 plan!",
                                     "2026-06-15 plan!"}));
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}).code, 0);
        // A reaches the same five occurrences, so the rule of the copy went through the server as
        // well.
        QCOMPARE(agendaJson(deviceA, QStringLiteral("2026-06-01"), QStringLiteral("2026-06-30")).size(), 5);
    }

    // A note the server refuses (here: over the account's quota) stays unsent: the sync says so
    // and fails, also when it is the only one.
    void syncWithOneNoteLeftUnsentFails()
    {
        // The server started by init() has no quota set, so it is stopped and started again with
        // one of 1 MB. This has to come before the registration.
        server->stop();
        server->setExtraArguments({QStringLiteral("--quota-mb"), QStringLiteral("1")});
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("lena_001"), QStringLiteral("l@example.org")})
                     .code,
                 0);
        QFile big(home->filePath(QStringLiteral("big.html")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One and a half MiB of text, clearly above the quota. It is passed as a file because
        // Linux does not accept a single command line argument of that size.
        big.write("<p>" + QByteArray(1536 * 1024, 'x') + "</p>");
        big.close();
        Run run = cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-07-01"),
                                QStringLiteral("--title"), QStringLiteral("too big"), QStringLiteral("--content-file"),
                                big.fileName()});
        // Saving on the device succeeds even though the server refuses the note, just as when no
        // server can be reached.
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains(QLatin1String("not sent")), qPrintable(run.err));
        run = cli(deviceA, {QStringLiteral("sync")});
        // The server was reached, but a note is left over, so the pass must not end with 0. The
        // single line names how many notes are unsent.
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.contains(QLatin1String("1 note")) && run.err.contains(QLatin1String("unsent")),
                 qPrintable(run.err));
    }

    // Each row gives the arguments, the password, whether an account is registered on the device
    // first, and the exit code. 0 is success, 1 is a command line that cannot be carried out as
    // written, and 2 is a command that was understood and failed.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("code");
        QTest::newRow("help") << QStringList{"--help"} << kPassword << false << 0;
        QTest::newRow("version") << QStringList{"--version"} << kPassword << false << 0;
        QTest::newRow("no command") << QStringList{} << kPassword << false << 1;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << kPassword << false << 1;
        QTest::newRow("unknown option") << QStringList{"list", "--colour"} << kPassword << true << 1;
        QTest::newRow("add without a date") << QStringList{"add", "--title", "x"} << kPassword << true << 1;
        QTest::newRow("bad date") << QStringList{"add", "--date", "14.3.2026", "--title", "x"} << kPassword << true
                                  << 1;
        // The content can come from the command line or from a file but not from both. The file
        // named does not exist, which must not matter: the code is 1 and not 2.
        QTest::newRow("both contents") << QStringList{"add",       "--date", "2026-03-14",     "--title", "x",
                                                      "--content", "a",      "--content-file", "b"}
                                       << kPassword << true << 1;
        // A missing password counts as wrong usage, whereas a password the server refuses is a
        // failure with code 2 in the rows below.
        QTest::newRow("login without a password") << QStringList{"login", "ivan_001"} << QString() << true << 1;
        QTest::newRow("no account yet") << QStringList{"sync"} << kPassword << false << 2;
        // exitCodes() looks for this exact text and then deletes the kept session first. With a
        // different wrong password the session would still work and the row would not test the
        // login.
        QTest::newRow("wrong password, sync") << QStringList{"sync"} << QStringLiteral("wrong-password") << true << 2;
        QTest::newRow("wrong password, login")
            << QStringList{"login", "ivan_001"} << QStringLiteral("wrong-password") << true << 2;
        // Listing reads the local store, yet it also needs a valid login once no session is kept.
        QTest::newRow("wrong password, list") << QStringList{"list"} << QStringLiteral("wrong-password") << true << 2;
        // No row saves a note before its command, so 99, like any other number, is unknown in the
        // store.
        QTest::newRow("unknown note") << QStringList{"show", "99"} << kPassword << true << 2;
        QTest::newRow("unreadable alarm")
            << QStringList{"add", "--date", "2026-03-14", "--title", "x", "--alarm", "15x"} << kPassword << true << 1;
        // Four weeks are 28 days, so 29 is the first whole number of days that is refused.
        QTest::newRow("alarm beyond four weeks")
            << QStringList{"add", "--date", "2026-03-14", "--title", "x", "--alarm", "29d"} << kPassword << true << 1;
        QTest::newRow("alarm and no alarms")
            << QStringList{"add", "--date", "2026-03-14", "--title", "x", "--alarm", "5m", "--no-alarms"} << kPassword
            << true << 1;
        QTest::newRow("reminders, bad range")
            << QStringList{"reminders", "--from", "2026-03-14"} << kPassword << true << 1;
        QTest::newRow("reminders, range backwards")
            << QStringList{"reminders", "--from", "2026-03-14 10:00", "--to", "2026-03-13 10:00"} << kPassword << true
            << 1;
        QTest::newRow("snooze for no time") << QStringList{"snooze", "1", "--minutes", "0"} << kPassword << true << 1;
        QTest::newRow("dismiss an unknown note") << QStringList{"dismiss", "99"} << kPassword << true << 2;
        // purge has to be told either one note or --all. Giving neither and giving both are
        // refused in the same way, so nothing is deleted on a guess.
        QTest::newRow("purge of nothing") << QStringList{"purge"} << kPassword << true << 1;
        QTest::newRow("purge of one and all") << QStringList{"purge", "3", "--all"} << kPassword << true << 1;
        QTest::newRow("backup without --out") << QStringList{"backup"} << kPassword << true << 1;
        // The revision has to be a number as printed by history, so a word is wrong usage and is
        // refused before the note is looked up.
        QTest::newRow("revert to no number") << QStringList{"revert", "1", "latest"} << kPassword << true << 1;
        QTest::newRow("restore of a note not in the trash") << QStringList{"restore", "99"} << kPassword << true << 2;
        QTest::newRow("purge of a note not in the trash") << QStringList{"purge", "99"} << kPassword << true << 2;
        QTest::newRow("history of an unknown note") << QStringList{"history", "99"} << kPassword << true << 2;
        QTest::newRow("restore of a missing backup")
            << QStringList{"restore-backup", "/nonexistent/backup.mirelo"} << kPassword << true << 2;
        QTest::newRow("compact") << QStringList{"compact"} << kPassword << true << 0;
        QTest::newRow("compact with an argument") << QStringList{"compact", "now"} << kPassword << true << 1;
    }
    // Runs the command of the row and then checks, besides the code, the rule for each kind of
    // failure about what is printed and where.
    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(bool, registered);
        QFETCH(int, code);
        // The account is registered with the default password even when the row uses another one
        // for the command itself.
        if (registered) {
            const Run run = cli(
                deviceA, {QStringLiteral("register"), QStringLiteral("ivan_001"), QStringLiteral("i@example.org")});
            QCOMPARE(run.code, 0);
        }
        // A kept session needs no password: the wrong one shows where a login is due.
        if (password == QLatin1String("wrong-password"))
            QVERIFY(!QFile::exists(QDir(deviceA).filePath(QStringLiteral("mirelo-cli.session")))
                    || QFile::remove(QDir(deviceA).filePath(QStringLiteral("mirelo-cli.session"))));
        const Run run = cli(deviceA, args, password);
        QCOMPARE(run.code, code);
        if (code == 1)
            QVERIFY(run.err.contains(QLatin1String("Usage: mirelo-cli")));
        // A failed command writes one line to standard error and nothing to standard output, so a
        // script reading the output cannot mistake part of an error for a result.
        if (code == 2) {
            QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
            QCOMPARE(run.out, QString());
        }
        if (args == QStringList{QStringLiteral("--help")})
            QVERIFY(run.out.contains(QLatin1String("--content-file")));
        // MIRELO_VERSION has to be a string literal, because the preprocessor joins it with the
        // texts on either side. The output must match exactly, line end included.
        if (args == QStringList{QStringLiteral("--version")})
            QCOMPARE(run.out, QStringLiteral("mirelo-cli " MIRELO_VERSION "\n"));
    }

    // Reads and rewrites the session file between commands to show when a session is taken up,
    // renewed or refused. Commands run without a password can succeed only through the file, which
    // makes the exit code the proof.
    void commandsKeepTheServerSession()
    {
        const QString file = QDir(deviceA).filePath(QStringLiteral("mirelo-cli.session"));
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("lena_001"), QStringLiteral("l@example.org")})
                     .code,
                 0);
        // No secret store here: the session is in a file of the owner's alone.
        QVERIFY(QFile::exists(file));
        // Qt also reports the rights of the current user, here the same as the owner's, so those
        // two bits are masked out. Any right for the group or for others would remain and fail the
        // comparison.
        QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // The next commands go on with it: no login, so no password is needed.
        QCOMPARE(cli(deviceA,
                     {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-03-14"),
                      QStringLiteral("--title"), QStringLiteral("kept")},
                     QString())
                     .code,
                 0);
        Run run = cli(deviceA, {QStringLiteral("sync")}, QString());
        QCOMPARE(run.code, 0);
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray first = kept.readAll();
        kept.close();

        // A session the server no longer knows is renewed with the password, and kept anew.
        QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The third line of the file is replaced by 64 letters, leaving the other lines as they
        // were. at(2) needs a file of at least three lines. The copy is needed because replace()
        // changes the array it is called on.
        kept.write(QByteArray(first).replace(first.split('\n').at(2), QByteArray(64, 'a')));
        kept.close();
        // The server refuses the altered session and no password is there to log in with, so the
        // command fails. It also removes the file, so the next command does not try the refused
        // session again.
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}, QString()).code, 2);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}).code, 0);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray second = kept.readAll();
        kept.close();
        // The sync with a password has logged in again and stored a different session. It is kept
        // in second for the step after logout.
        QVERIFY(!second.isEmpty() && second != first);

        // logout ends it on the server: the same session, put back, is refused.
        QCOMPARE(cli(deviceA, {QStringLiteral("logout")}).code, 0);
        QVERIFY(!QFile::exists(file));
        // This login creates the session remembered as third. Only then is the file overwritten
        // with second, the one that logout ended.
        QCOMPARE(cli(deviceA, {QStringLiteral("login"), QStringLiteral("lena_001")}).code, 0);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray third = kept.readAll();
        kept.close();
        QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write(second);
        kept.close();
        run = cli(deviceA, {QStringLiteral("sync")}, QString());
        // The text put back is exactly what worked before logout. It fails now, so logout must
        // have ended the session on the server and not merely deleted the file.
        QCOMPARE(run.code, 2);

        // A login over a kept session ends that one on the server: nothing could take it up again.
        QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Puts the live session back so that the next login finds one to replace. Opening for
        // writing also creates the file if the refused sync has removed it.
        kept.write(third);
        kept.close();
        QCOMPARE(cli(deviceA, {QStringLiteral("login"), QStringLiteral("lena_001")}).code, 0);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray fourth = kept.readAll();
        kept.close();
        QVERIFY(!fourth.isEmpty() && fourth != third);
        // The new session works without a password, while the replaced one, written back below, is
        // refused. Both checks are needed: the second alone would also pass if no session worked.
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}, QString()).code, 0);
        QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write(third);
        kept.close();
        QCOMPARE(cli(deviceA, {QStringLiteral("sync")}, QString()).code, 2);
    }

    // The trash, the history and backups as a shell sees them: the JSON fields exactly.
    void trashHistoryAndBackup()
    {
        // QJsonObject keeps its keys sorted, so the expected lists below have to be written in
        // alphabetical order.
        const auto keys = [](const QJsonValue &value) { return value.toObject().keys(); };
        QCOMPARE(cli(deviceA, {"register", "lena_001", "l@example.org"}).code, 0);
        QCOMPARE(
            cli(deviceA, {"add", "--date", "2026-03-14", "--title", "plan", "--content", "<p>A</p>"}).out.trimmed(),
            QStringLiteral("1"));
        QCOMPARE(cli(deviceA, {"edit", "1", "--title", "plan B", "--content", "<p>B</p>"}).code, 0);
        Run run = cli(deviceA, {"history", "1", "--json"});
        QCOMPARE(run.code, 0);
        QJsonArray history = QJsonDocument::fromJson(run.out.toUtf8()).array();
        // One edit leaves one revision, the state before it. The current version is not part of
        // the history, which is why the title found is the first one.
        QCOMPARE(history.size(), 1);
        QCOMPARE(keys(history.at(0)), (QStringList{"md5", "origin", "revision", "saved_at", "title"}));
        QCOMPARE(history.at(0)["origin"].toString(), QStringLiteral("here"));
        QCOMPARE(history.at(0)["title"].toString(), QStringLiteral("plan"));
        // The number is read from the output and handed back to revert, the way a script would do
        // it.
        const QString revision = QString::number(history.at(0)["revision"].toInt());
        run = cli(deviceA, {"revert", "1", revision});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("1"));
        // Both parts of the old version return, the content here and the title in the next check.
        QCOMPARE(cli(deviceA, {"show", "1"}).out.trimmed(), QStringLiteral("<p>A</p>"));
        QCOMPARE(listJson(deviceA, QStringLiteral("2026-03")).at(0)["title"].toString(), QStringLiteral("plan"));

        const QString backup = home->filePath(QStringLiteral("notebook.mirelo"));
        // The backup is taken while note 1 is alive with its first title and text. The last lines
        // of the test depend on this moment.
        QCOMPARE(cli(deviceA, {"backup", "--out", backup}).code, 0);

        QCOMPARE(cli(deviceA, {"delete", "1"}).code, 0);
        QCOMPARE(listJson(deviceA, QStringLiteral("2026-03")).size(), 0);
        run = cli(deviceA, {"trash", "--json"});
        QCOMPARE(run.code, 0);
        QJsonArray trash = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(trash.size(), 1);
        // A note in the trash shows when it was deleted and from where, and it keeps its local id
        // and its start, so it can be told apart before it is restored.
        QCOMPARE(keys(trash.at(0)), (QStringList{"deleted_at", "local_id", "origin", "set_at", "title"}));
        QCOMPARE(trash.at(0)["origin"].toString(), QStringLiteral("here"));
        QCOMPARE(trash.at(0)["set_at"].toString(), QStringLiteral("2026-03-14 00:00:00"));
        run = cli(deviceA, {"restore", "1"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.err, QString()); // sent at once
        const QString restored = run.out.trimmed();
        // The restored note gets a new local id, larger than the old one. The id is therefore read
        // from the output, and the rest of the test uses it in place of 1.
        QVERIFY(restored.toInt() > 1);
        QCOMPARE(listJson(deviceA, QStringLiteral("2026-03")).at(0)["local_id"].toInt(), restored.toInt());
        // An empty trash prints nothing as plain text, but an empty array with --json, so the JSON
        // output can be parsed in both cases.
        QCOMPARE(cli(deviceA, {"trash"}).out, QString());
        QCOMPARE(cli(deviceB, {"login", "lena_001"}).code, 0);
        QCOMPARE(cli(deviceB, {"sync"}).code, 0);
        // B starts with an empty store, so its id 1 is the restored note. It can have come only
        // from the server, which shows that the restore was sent.
        QCOMPARE(cli(deviceB, {"show", "1"}).out.trimmed(), QStringLiteral("<p>A</p>"));

        QCOMPARE(cli(deviceA, {"delete", restored}).code, 0);
        // After this neither the notes nor the trash hold the text any more, so what is read at
        // the end must come from the backup.
        QCOMPARE(cli(deviceA, {"purge", "--all"}).code, 0);
        QCOMPARE(cli(deviceA, {"trash", "--json"}).out.trimmed(), QStringLiteral("[]"));

        run = cli(deviceA, {"restore-backup", backup});
        QCOMPARE(run.code, 0);
        // The test logs in again after the store has been replaced. Note 1 is then back under its
        // old number, although it was deleted, restored under another id and purged in between.
        QCOMPARE(cli(deviceA, {"login", "lena_001"}).code, 0);
        QCOMPARE(cli(deviceA, {"show", "1"}).out.trimmed(), QStringLiteral("<p>A</p>"));
    }

    // A store left open by a session that ended without closing it is checked at the next
    // open; a damaged one stops the command with what SQLite found.
    void storeLeftOpenIsChecked_data()
    {
        QTest::addColumn<bool>("damaged");
        // An intact store with the marker left behind has to open as usual. This row keeps the
        // check from refusing every store whose session ended early.
        QTest::newRow("sound") << false;
        QTest::newRow("damaged") << true;
    }
    // Builds a store, creates the marker file that an unfinished session would leave and, in one
    // row, overwrites part of the data. The next command then has to tell the two apart.
    void storeLeftOpenIsChecked()
    {
        QFETCH(bool, damaged);
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("olga_001"), QStringLiteral("o@example.org")})
                     .code,
                 0);
        // Three texts of 20000 characters make the file large enough for the size checked below,
        // and they fill pages towards its end.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cli(deviceA, {QStringLiteral("add"), QStringLiteral("--date"), QStringLiteral("2026-07-01"),
                                   QStringLiteral("--title"), QStringLiteral("note %1").arg(i),
                                   QStringLiteral("--content"), QString(QLatin1Char('x')).repeated(20000)})
                         .code,
                     0);
        }
        // The store is found by its ending, because the rest of the name is chosen by the program.
        const QStringList stores = QDir(deviceA).entryList({QStringLiteral("*.mirelo")}, QDir::Files);
        QVERIFY(!stores.isEmpty());
        for (const QString &name : stores) {
            const QString path = QDir(deviceA).filePath(name);
            // Commands that ended normally have left no marker. If one were there already,
            // creating it below would prove nothing.
            QVERIFY(!QFile::exists(path + QStringLiteral("-open")));
            if (damaged) {
                QFile file(path);
                // ReadWrite is needed: opening with WriteOnly alone would empty the file first.
                QVERIFY(file.open(QIODevice::ReadWrite));
                // Pages of the notes' texts, past the schema and the tables' first pages.
                QVERIFY(file.size() > 16 * 4096);
                // Writing starts eight pages of 4096 bytes before the end and covers four of them.
                // As the file has more than 16 pages, more than eight in front stay untouched.
                file.seek(file.size() - 8 * 4096);
                file.write(QByteArray(4 * 4096, '\xA5'));
            }
            // The file's existence is the whole signal. It is created empty here and closed when
            // the object goes out of scope.
            QFile marker(path + QStringLiteral("-open"));
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        const Run run = cli(deviceA, {QStringLiteral("list"), QStringLiteral("--month"), QStringLiteral("2026-07")});
        if (damaged) {
            QVERIFY(run.code != 0);
            QVERIFY2(run.err.contains(QLatin1String("damaged")), qPrintable(run.err));
        } else {
            QCOMPARE(run.code, 0);
            QVERIFY2(run.out.contains(QLatin1String("note 2")), qPrintable(run.out));
        }
    }

    // A store that fails in the middle of a command (pages gone bad in a file closed cleanly, so
    // nothing is checked at open; or a disk that takes no more) fails the command with the
    // database's message, also where the command itself would go on (a listing, a sync pass
    // writing the server's notes).
    void storeFailingDuringACommand_data()
    {
        // "damaged" overwrites pages of the store before the command, and any other word sets a
        // limit on file sizes for it. Each row names the SQLite message that has to reach the
        // user.
        QTest::addColumn<QString>("fault");
        // True runs the command on B, which has logged in but not synchronised. Its sync then has
        // notes to write, so it fails while storing and not while reading.
        QTest::addColumn<bool>("onSecondDevice");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString malformed = QStringLiteral("database disk image is malformed");
        // A write past the limit of the process fails as an input or output error in SQLite. A
        // disk with no space left would be reported with another message.
        const QString ioError = QStringLiteral("disk I/O error");
        const QStringList month{"--month", "2026-07"};
        QTest::newRow("damaged: list") << "damaged" << false << (QStringList{"list"} + month) << malformed;
        QTest::newRow("damaged: agenda") << "damaged" << false
                                         << QStringList{"agenda", "--from", "2026-07-01", "--to", "2026-07-31"}
                                         << malformed;
        QTest::newRow("damaged: show") << "damaged" << false << QStringList{"show", "1"} << malformed;
        QTest::newRow("damaged: edit") << "damaged" << false << QStringList{"edit", "1", "--title", "x"} << malformed;
        QTest::newRow("damaged: delete") << "damaged" << false << QStringList{"delete", "1"} << malformed;
        QTest::newRow("damaged: add") << "damaged" << false
                                      << QStringList{"add", "--date", "2026-07-02", "--title", "x"} << malformed;
        QTest::newRow("damaged: import") << "damaged" << false << QStringList{"import", "events.ics"} << malformed;
        QTest::newRow("damaged: export") << "damaged" << false << QStringList{"export", "--ics"} << malformed;
        QTest::newRow("damaged: reminders") << "damaged" << false << QStringList{"reminders"} << malformed;
        QTest::newRow("damaged: trash") << "damaged" << false << QStringList{"trash"} << malformed;
        QTest::newRow("damaged: purge") << "damaged" << false << QStringList{"purge", "--all"} << malformed;
        QTest::newRow("damaged: history") << "damaged" << false << QStringList{"history", "1"} << malformed;
        QTest::newRow("damaged: sync") << "damaged" << false << QStringList{"sync"} << malformed;
        QTest::newRow("damaged: sync writing the server's notes")
            << "damaged" << true << QStringList{"sync"} << malformed;
        // The text comes from a file of 200 KiB, more than three times the limit, so the store
        // cannot take it however its pages are arranged.
        QTest::newRow("disk full: add") << "full" << false
                                        << QStringList{"add", "--date",         "2026-07-02", "--title",
                                                       "x",   "--content-file", "big.html"}
                                        << ioError;
        QTest::newRow("disk full: edit") << "full" << false << QStringList{"edit", "1", "--content-file", "big.html"}
                                         << ioError;
        QTest::newRow("disk full: delete") << "full" << false << QStringList{"delete", "1"} << ioError;
        // Id 2 is the note that the test deletes beforehand, so it is in the trash when the limit
        // is set.
        QTest::newRow("disk full: restore") << "full" << false << QStringList{"restore", "2"} << ioError;
        QTest::newRow("disk full: import") << "full" << false << QStringList{"import", "events.ics"} << ioError;
        QTest::newRow("disk full: sync writing the server's notes") << "full" << true << QStringList{"sync"} << ioError;
    }
    // Prepares one store that gives every row something to do, breaks it or limits it, then runs
    // the command of the row. The preparation has to end before the fault begins, or its own
    // commands would fail.
    void storeFailingDuringACommand()
    {
        QFETCH(QString, fault);
        QFETCH(bool, onSecondDevice);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QString bigFile = home->filePath(QStringLiteral("big.html"));
        {
            // The extra braces close the file before any command reads it; the calendar below is
            // written in the same way. Both lie in the home folder, so the rows can name them
            // without a path.
            QFile big(bigFile);
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write("<p>" + QByteArray(200 * 1024, 'x') + "</p>");
        }
        {
            QFile calendar(home->filePath(QStringLiteral("events.ics")));
            QVERIFY(calendar.open(QIODevice::WriteOnly));
            calendar.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n");
            // Three hundred events give the import enough to store that it has to write past the
            // limit. Each has its own UID, since events with equal UIDs would update one another.
            for (int i = 0; i < 300; ++i) {
                calendar.write(QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1@test\r\nDTSTAMP:20260701T000000Z\r\n"
                                              "DTSTART:20260701T090000Z\r\nSUMMARY:event %1\r\nEND:VEVENT\r\n")
                                   .arg(i)
                                   .toUtf8());
            }
            calendar.write("END:VCALENDAR\r\n");
        }
        QCOMPARE(cli(deviceA, {"register", "mira_001", "m@example.org"}).code, 0);
        // Large enough to matter against the limit of 64 KiB, yet small enough to be passed as one
        // command line argument on Linux.
        const QString content = QString(QLatin1Char('x')).repeated(60000);
        for (int i = 1; i <= 2; ++i) {
            QCOMPARE(cli(deviceA, {"add", "--date", "2026-07-01", "--time", "09:00", "--alarm", "10m", "--title",
                                   QStringLiteral("note %1").arg(i), "--content", content})
                         .code,
                     0);
        }
        // Gives note 1 an earlier version for the history row. The deletion below fills the trash
        // for trash, purge and restore, and the sync leaves note 1 on the server for B to fetch.
        QCOMPARE(cli(deviceA, {"edit", "1", "--content", content + QLatin1Char('y')}).code, 0);
        QCOMPARE(cli(deviceA, {"delete", "2"}).code, 0);
        QCOMPARE(cli(deviceA, {"sync"}).code, 0);
        const QString device = onSecondDevice ? deviceB : deviceA;
        if (onSecondDevice)
            QCOMPARE(cli(deviceB, {"login", "mira_001"}).code, 0);

        const QStringList stores = QDir(device).entryList({QStringLiteral("*.mirelo")}, QDir::Files);
        // Exactly one store is expected, because only the first one found is damaged below.
        QCOMPARE(stores.size(), 1);
        const QString path = QDir(device).filePath(stores.first());
        QVERIFY(!QFile::exists(path + QStringLiteral("-open")));
        if (fault == QLatin1String("damaged")) {
            // Every page that roots the notes' and the trash's tables and indexes, as bad sectors
            // would leave them; the schema on the first page stays readable.
            QList<int> roots;
            qint64 pageSize = 0;
            {
                // Opens the store directly through SQLite to learn where its tables begin. The
                // inner braces end the lifetime of the database and query objects, which Qt
                // requires before removeDatabase() below.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery query(db);
                // tbl_name also matches the indexes of these tables, not just the tables
                // themselves. Page 1 holds the file header and the schema; were it overwritten,
                // the store would fail on opening and not during the command.
                QVERIFY(query.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE tbl_name IN ('notes', "
                                                  "'trash_notes', 'note_revisions', 'note_alarms') AND rootpage > 1")));
                while (query.next())
                    roots << query.value(0).toInt();
                // The offsets below depend on the page size, so it is asked for and not assumed.
                QVERIFY(query.exec(QStringLiteral("PRAGMA page_size")) && query.next());
                pageSize = query.value(0).toLongLong();
                query.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("damage"));
            QVERIFY(!roots.isEmpty());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            for (const int page : std::as_const(roots)) {
                // SQLite numbers pages from 1, so a page starts at (page - 1) * pageSize: with
                // pages of 4096 bytes, page 3 starts at byte 8192.
                file.seek((page - 1) * pageSize);
                file.write(QByteArray(pageSize, '\xA5'));
            }
        } else {
            // 65536 bytes. The store is already larger, with note 1, its earlier version and the
            // deleted note at about 60000 characters each. Small changes such as a deletion
            // therefore run into the limit too.
            fileSizeLimit = 64 * 1024;
        }

        const Run run = cli(device, args);
        // The exit code is shown together with the error text, since a wrong code alone would not
        // tell which step went on in spite of the fault.
        QVERIFY2(run.code == 2, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        QVERIFY2(run.err.contains(QLatin1String("mirelo-cli: The local store failed: ") + message),
                 qPrintable(run.err));
        // No result that looks whole: no local id of a note not stored, no calendar with notes missing.
        if (args.first() != QLatin1String("sync"))
            QCOMPARE(run.out, QString());
    }

    // Here the server really ends, in contrast to the tests that use a dead address while it keeps
    // running. Only what a device already knows can still work.
    void serverDown()
    {
        QCOMPARE(cli(deviceA, {QStringLiteral("register"), QStringLiteral("jana_001"), QStringLiteral("j@example.org")})
                     .code,
                 0);
        // The address has to be read before the server object is destroyed, as cli() would
        // otherwise ask an empty pointer for it.
        const QString url = server->remoteUrl().toString();
        server.reset();
        // Passes the saved address with each call. Nothing listens there any more, so every
        // attempt to connect fails.
        const auto cliDown = [&](const QString &dir, const QStringList &args) {
            return cli(dir, args, kPassword, url);
        };
        // Login works offline against the account this store knows; sync and register fail.
        Run run = cliDown(deviceA, {QStringLiteral("login"), QStringLiteral("jana_001")});
        QCOMPARE(run.code, 0);
        // The login succeeds from what A's own store holds, but the warning tells the user that
        // the server was not asked.
        QVERIFY(run.err.contains(QLatin1String("warning")));
        run = cliDown(deviceA, {QStringLiteral("sync")});
        QCOMPARE(run.code, 2);
        run = cliDown(deviceB,
                      {QStringLiteral("register"), QStringLiteral("karl_001"), QStringLiteral("k@example.org")});
        QCOMPARE(run.code, 2);
        // The same account on B, whose store has not seen it before: there is nothing to check the
        // password against, so this login has to fail.
        run = cliDown(deviceB, {QStringLiteral("login"), QStringLiteral("jana_001")});
        QCOMPARE(run.code, 2);
    }
};

// Creates a QCoreApplication and no graphical one, so the test itself needs no display either.
// Unlike a plain test of calculations it needs an application object, since Qt loads the SQLite
// driver as a plugin.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
