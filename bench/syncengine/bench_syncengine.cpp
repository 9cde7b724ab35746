// Full synchronisation passes against a local mirelo-server: N server notes of 2 KB (1,000 by
// default) into an empty client, then the same notes unchanged, through mirelo-cli and through
// the real main window (offscreen); and a larger account (10,000 by default, and optionally a
// third, e.g. 100,000) through mirelo-cli, to show whether the pass grows linearly.
// Each row is printed beside the floor measured right before it in the same process: the same
// calls sent by plain C++ on the server's HTTP library with 8 requests on their way over
// keep-alive connections (list pages all asked for at once, contents as their pages arrive) and
// nothing done with the answers, so the ratio shows all the client adds to the protocol's own
// cost, its HTTP stack included. Login is excluded on both sides: mirelo-cli runs as its own
// process, logs in once with a `login` command and keeps that session, so its pass is the `sync`
// command's time (store, resumed session, pass) less a process start (median of five
// `--version` commands). Rows show wall time and the
// client's processor time (the server's is not counted on either side); on a busy machine the
// processor time is the steadier figure. The peak memory (maximum resident set) of each
// mirelo-cli sync command is printed beside it. The small account runs several times (a fresh
// CLI home each), the summary gives medians. The server is seeded by parallel calls before
// anything is measured. Everything waits on the event loop or on the floor's threads, without
// sleeping.
// The window's memory: a window of its own process (offscreen) logs in to an empty account and
// shows its month page; its resident set then is the figure "after start". The account is given
// its notes (spread over the years, six hours apart, so the month page shows as many as a real
// one), the window takes them in one pass and settles; its resident set then is held against the
// one after start (goal <= 1.5x), beside the store file the same rows fill on disk.
//   bench_syncengine [notes] [large notes, 0 to skip] [runs] [huge notes, 0 (default) to skip]
//                    [window notes, 10,000 by default, 0 to skip]
#include "CFloorClient.h"
#include "DateTimeText.h"
#include "CMainFrame.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "MainFrameFixture.h"
#include "ServerProcess.h"
#include "SyncTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace SyncTest;

namespace {

const char kPeakTag[] = "\nmirelo-bench-peak-kb ";

// --peak-of PROGRAM ARGS...: runs the program, then writes its maximum resident set to stderr
// (a child's own figure, which QProcess does not give).
int runMeasured(char *argv[])
{
    const pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0)
        return 127;
    std::fprintf(stderr, "%s%ld\n", kPeakTag, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

const QString kAccount = QStringLiteral("bench_01");
const QString kLargeAccount = QStringLiteral("bench_02");
const QString kHugeAccount = QStringLiteral("bench_03");
const QString kWindowAccount = QStringLiteral("bench_04");
const char kWindowMemoryMode[] = "--window-memory";
const QString kPassword = QStringLiteral("secret1");

QByteArray noteContent(int i)
{
    QByteArray html = "<html><body><p>Note " + QByteArray::number(i) + "</p>";
    while (html.size() < 2048 - 16)
        html += "<p>some text</p>";
    return html + "</body></html>";
}

struct Figures
{
    double ms = 0;
    int requests = 0;
    double cpuMs = 0; // the client's processor time (user and system)
    long peakKb = 0; // the command's maximum resident set, where measured
};

double cpuMsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// Puts count notes into the account through parallel insert calls (six on their way at a time,
// the connections the client opens to one host), so seeding goes at the server's own pace.
// How the seeded notes are spread: within 500 hours from today (every note of a small account on
// the month page), or one every six hours back into the past, as a notebook of many years.
enum class Spread { Hours, Years };

bool seed(const QUrl &url, const QString &account, int count, Spread spread = Spread::Hours)
{
    CNetworkManager manager;
    manager.setRemoteUrl(url);
    {
        QSignalSpy answered(&manager, &CNetworkManager::readyReadyfinished);
        manager.login(account, kPassword);
        if (!answered.wait(30000) || manager.result() != 0)
            return false;
    }
    const QDateTime start(QDate::currentDate(), QTime(8, 0));
    int sent = 0;
    int stored = 0;
    int retries = 0;
    bool failed = false;
    QHash<QNetworkReply *, int> inFlight;
    const auto send = [&](int i) {
        CNoteItem note;
        note.setLocalId(i + 1);
        note.setTitle(QStringLiteral("note %1").arg(i));
        note.setSetAt(spread == Spread::Hours ? start.addSecs(qint64(3600) * (i % 500))
                                              : start.addSecs(-qint64(6 * 3600) * i));
        note.setContent(noteContent(i));
        manager.updateNoteItem(&note, false);
        inFlight.insert(manager.currentReply(), i);
    };
    QObject::connect(&manager, &CNetworkManager::readyReadyfinished, [&] {
        const int i = inFlight.take(manager.answeredReply());
        if (manager.result() == 0) {
            ++stored;
        } else if (++retries <= 100) {
            // A busy server may refuse one of the parallel writes: it goes again.
            send(i);
            return;
        } else {
            std::fprintf(stderr, "seeding: %s\n", qPrintable(manager.error()));
            failed = true;
        }
        if (sent < count)
            send(sent++);
    });
    QObject::connect(&manager, &CNetworkManager::replyError, [&](QNetworkReply::NetworkError code) {
        std::fprintf(stderr, "seeding: network error %d after %d notes\n", int(code), stored);
        failed = true;
    });
    while (sent < std::min(count, 6))
        send(sent++);
    waitUntil([&] { return stored >= count || failed; }, 600000);
    if (retries > 0)
        std::printf("seeding: %d inserts refused by the server and sent again\n", retries);
    return stored >= count && !failed;
}

// Runs the event loop until done() holds: each round blocks until something happens (an answer
// arrives, a timer fires) instead of sleeping, so neither side pays for polling.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
    timer.start(timeoutMs);
    while (!done() && !timedOut) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

bool waitForIdle(CMainFrame *frame, const RequestLog &log, int timeoutMs)
{
    return waitUntil([&] { return frame->pendingOp() == OpNone && log.open == 0; }, timeoutMs);
}

// The floor: the same calls on the HTTP library alone, logged in beforehand.
Figures floorPass(const QUrl &url, const QString &account, CFloorClient::Pass which)
{
    CFloorClient floor({url.host().toStdString(), url.port(), 8, 10});
    if (!floor.login(account.toStdString(), kPassword.toStdString())) {
        std::fprintf(stderr, "floor client: %s\n", floor.error().c_str());
        return {};
    }
    const CFloorClient::Figures figures = floor.pass(which);
    if (!figures.ok)
        std::fprintf(stderr, "floor pass did not finish\n");
    return {figures.ms, figures.requests, figures.cpuMs};
}

Figures enginePass(CMainFrame *frame, RequestLog &log)
{
    const int before = int(log.actions.size());
    const double cpu = cpuMsOf(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    frame->onSync();
    if (!waitForIdle(frame, log, 600000))
        std::fprintf(stderr, "pass did not finish\n");
    return {double(timer.nsecsElapsed()) / 1e6, int(log.actions.size()) - before, cpuMsOf(RUSAGE_SELF) - cpu};
}

double ratio(double measured, double reference)
{
    return reference > 0 ? measured / reference : 0.0;
}

void printRow(const QString &what, const Figures &engine, const Figures &reference)
{
    std::printf("%-44s %9.1f ms %8.1f cpu %6d calls | %9.1f ms %8.1f cpu %6d calls | %6.2f %6.2f", qPrintable(what),
                engine.ms, engine.cpuMs, engine.requests, reference.ms, reference.cpuMs, reference.requests,
                ratio(engine.ms, reference.ms), ratio(engine.cpuMs, reference.cpuMs));
    if (engine.peakKb > 0)
        std::printf(" | peak %.1f MB", double(engine.peakKb) / 1024);
    std::printf("\n");
}

void printHeader()
{
    std::printf("%-44s %36s | %36s | %6s %6s\n", "", "measured", "floor client", "wall", "cpu");
}

// mirelo-cli in its own home and store folder, the way a user runs it.
class CliClient
{
public:
    CliClient(const QUrl &server, const QString &account)
        : m_server(server)
        , m_account(account)
    {
    }
    bool isValid() const { return m_home.isValid(); }

    // Wall time of one command in ms, or a negative figure when it failed; its processor time
    // in cpuMs.
    double run(const QStringList &arguments, double *cpuMs = nullptr, long *peakKb = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("MIRELO_NO_SECRET_STORE"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("MIRELO_PASSWORD"), kPassword);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home.path());
        process.setStandardOutputFile(QProcess::nullDevice());
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // The server runs until the end: only the command's process is waited for meanwhile.
        const double cpu = cpuMsOf(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        // Through this program's own --peak-of, which reports the command's maximum resident set.
        process.start(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--peak-of"), qEnvironmentVariable("MIRELO_CLI_BIN"),
                                  QStringLiteral("--dir"), m_home.path(), QStringLiteral("--server"),
                                  m_server.toString()}
                          + arguments);
        loop.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        process.waitForFinished();
        if (cpuMs)
            *cpuMs = cpuMsOf(RUSAGE_CHILDREN) - cpu;
        QByteArray errors = process.readAllStandardError();
        const qsizetype peakAt = errors.lastIndexOf(kPeakTag);
        if (peakAt >= 0) {
            if (peakKb)
                *peakKb = errors.mid(peakAt + qsizetype(qstrlen(kPeakTag))).trimmed().toLong();
            errors.truncate(peakAt);
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "mirelo-cli %s failed: %s\n", qPrintable(arguments.join(u' ')), errors.constData());
            return -1;
        }
        return ms;
    }

    // Logs in once (the folder keeps the session, so the sync commands log in no more), then
    // measures what every command pays before its own work: the start of the process, as the
    // median of five --version commands.
    bool measureOverhead()
    {
        if (run({QStringLiteral("login"), m_account}) < 0)
            return false;
        QList<double> walls, cpus;
        for (int i = 0; i < 5; ++i) {
            double cpu = 0;
            const double ms = run({QStringLiteral("--version")}, &cpu);
            if (ms < 0)
                return false;
            walls.append(ms);
            cpus.append(cpu);
        }
        m_overhead = median(walls);
        m_overheadCpu = median(cpus);
        return true;
    }
    double overhead() const { return m_overhead; }

    // The pass alone: a sync command less the overhead.
    Figures pass()
    {
        double cpu = 0;
        long peakKb = 0;
        const double sync = run({QStringLiteral("sync")}, &cpu, &peakKb);
        m_failed = m_failed || sync < 0;
        // On a busy machine a short pass can come out below zero: the login's time varies.
        return {sync - m_overhead, 0, cpu - m_overheadCpu, peakKb};
    }
    bool failed() const { return m_failed; }

private:
    QTemporaryDir m_home;
    QUrl m_server;
    QString m_account;
    double m_overhead = -1;
    double m_overheadCpu = -1;
    bool m_failed = false;
};

struct PassPair
{
    Figures measured;
    Figures reference;
};

// One empty CLI home: a new pass and an unchanged one, each right after its reference.
bool cliRun(const QUrl &url, const QString &account, PassPair &fresh, PassPair &same)
{
    CliClient cli(url, account);
    if (!cli.isValid() || !cli.measureOverhead())
        return false;
    fresh.reference = floorPass(url, account, CFloorClient::Pass::ListAndContents);
    fresh.measured = cli.pass();
    same.reference = floorPass(url, account, CFloorClient::Pass::ListOnly);
    same.measured = cli.pass();
    return !cli.failed();
}

// The resident set and its peak of this process, in kB (from /proc/self/status).
struct Resident
{
    long nowKb = 0;
    long peakKb = 0;
};

Resident resident()
{
    Resident figures;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kb = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong(); };
        if (line.startsWith("VmRSS:"))
            figures.nowKb = kb();
        else if (line.startsWith("VmHWM:"))
            figures.peakKb = kb();
    }
    return figures;
}

// --window-memory URL: the window's side of the memory figures, in a process of its own. It
// logs in to the empty window account, writes its resident set after start, waits for a line on
// its input (the account has its notes then), passes, and writes its resident set after the pass.
int windowMemory(const QUrl &url)
{
    MainFrameFixture fixture(url.toString());
    CMainFrame *frame = fixture.frame();
    RequestLog log(frame->network());
    frame->show();
    loginThroughPanel(frame, kWindowAccount, kPassword);
    waitIdle(frame, log);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Resident started = resident();
    std::printf("started %ld\n", started.nowKb);
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    const Figures pass = enginePass(frame, log);
    waitIdle(frame, log);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Resident after = resident();
    // The rows may still be in the write-ahead log: a pass's writes are checkpointed late.
    const QString storeFile = frame->database().databaseName();
    const qint64 fileBytes = QFileInfo(storeFile).size() + QFileInfo(storeFile + QStringLiteral("-wal")).size();
    std::printf("passed %ld %ld %lld %.1f %d\n", after.nowKb, after.peakKb, fileBytes, pass.ms, pass.requests);
    std::fflush(stdout);
    return 0;
}

// The parent's side: starts the window's process, seeds the account once it has started, and
// prints what it measured.
bool measureWindowMemory(const QUrl &url, int notes)
{
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWindowMemoryMode), url.toString()});
    const auto readLine = [&window]() -> QList<QByteArray> {
        while (!window.canReadLine()) {
            if (!window.waitForReadyRead(600000))
                return {};
        }
        return window.readLine().trimmed().split(' ');
    };
    const QList<QByteArray> started = readLine();
    if (started.value(0) != "started" || !seed(url, kWindowAccount, notes, Spread::Years)) {
        window.kill();
        window.waitForFinished();
        return false;
    }
    window.write("go\n");
    const QList<QByteArray> passed = readLine();
    window.waitForFinished();
    if (passed.value(0) != "passed")
        return false;
    const double startMb = started.value(1).toDouble() / 1024;
    const double afterMb = passed.value(1).toDouble() / 1024;
    const double peakMb = passed.value(2).toDouble() / 1024;
    const double fileMb = passed.value(3).toDouble() / (1024 * 1024);
    std::printf("window, %d notes over the years: pass %.0f ms, %s calls; resident %.1f MB after start, "
                "%.1f MB after the pass (peak %.1f MB); the store file and its log with the same rows %.1f MB\n",
                notes, passed.value(4).toDouble(), passed.value(5).constData(), startMb, afterMb, peakMb, fileMb);
    std::printf("  window after the pass | after start: %.2fx  (goal <= 1.5x); growth | store file: %.2fx\n",
                ratio(afterMb, startMb), ratio(afterMb - startMb, fileMb));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--peak-of") == 0)
        return runMeasured(argv + 2);
    const bool windowSide = argc > 2 && qstrcmp(argv[1], kWindowMemoryMode) == 0;
    // Headless, and never a keyring prompt on a desktop session.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("MIRELO_SERVER_FAST_PWHASH", "1");
    DateTimeText::readLocalZoneOnce(); // as the window does at start
    if (qEnvironmentVariableIsEmpty("MIRELO_SERVER_BIN"))
        qputenv("MIRELO_SERVER_BIN", MIRELO_SERVER_BIN_DEFAULT);
    if (qEnvironmentVariableIsEmpty("MIRELO_CLI_BIN"))
        qputenv("MIRELO_CLI_BIN", MIRELO_CLI_BIN_DEFAULT);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    CPasswordHasher::useFastLimitsForTesting();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int largeCount = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    const int runs = std::max(1, argc > 3 ? QByteArray(argv[3]).toInt() : 3);
    const int hugeCount = argc > 4 ? QByteArray(argv[4]).toInt() : 0;
    const int windowCount = argc > 5 ? QByteArray(argv[5]).toInt() : 10000;
    if (windowSide)
        return windowMemory(QUrl(QString::fromLocal8Bit(argv[2])));

    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start mirelo-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const QUrl url = server.remoteUrl();
    Device device(url);
    if (!device.signUp(kAccount, kPassword) || (largeCount > 0 && !Device(url).signUp(kLargeAccount, kPassword))
        || (hugeCount > 0 && !Device(url).signUp(kHugeAccount, kPassword))
        || (windowCount > 0 && !Device(url).signUp(kWindowAccount, kPassword))) {
        std::fprintf(stderr, "cannot register\n");
        return 1;
    }

    // The large account first: the window's session asks the server for news every two minutes
    // and would take the notes in early, so it logs in right before its own account is seeded
    // and passes first.
    QElapsedTimer seeding;
    seeding.start();
    if ((largeCount > 0 && !seed(url, kLargeAccount, largeCount))
        || (hugeCount > 0 && !seed(url, kHugeAccount, hugeCount))) {
        std::fprintf(stderr, "cannot seed the server\n");
        return 1;
    }
    MainFrameFixture fixture(url.toString());
    CMainFrame *frame = fixture.frame();
    RequestLog log(frame->network());
    frame->show();
    loginThroughPanel(frame, kAccount, kPassword);
    waitIdle(frame, log); // logged in; the pass over the empty account is done
    if (!seed(url, kAccount, count)) {
        std::fprintf(stderr, "cannot seed the server\n");
        return 1;
    }
    std::printf("%d and %d server notes of %d bytes (seeded in %.1f s), pages of 10, local server on port %d, "
                "%d runs of the small account through the CLI\n",
                count, largeCount, int(noteContent(0).size()), double(seeding.elapsed()) / 1e3, server.port(), runs);
    printHeader();

    // The window: one empty store, so one run.
    const Figures windowReference = floorPass(url, kAccount, CFloorClient::Pass::ListAndContents);
    const Figures windowFresh = enginePass(frame, log);
    printRow(QStringLiteral("window, all new | floor"), windowFresh, windowReference);
    const Figures windowSameReference = floorPass(url, kAccount, CFloorClient::Pass::ListOnly);
    const Figures windowSame = enginePass(frame, log);
    printRow(QStringLiteral("window, unchanged | floor"), windowSame, windowSameReference);
    if (windowFresh.requests != windowReference.requests)
        std::fprintf(stderr, "the window's pass made %d calls, the floor %d: it had the notes already\n",
                     windowFresh.requests, windowReference.requests);

    QList<double> freshRatios, freshCpuRatios, sameRatios, sameCpuRatios, freshCliMs, freshReferenceMs;
    for (int run = 1; run <= runs; ++run) {
        PassPair fresh, same;
        if (!cliRun(url, kAccount, fresh, same)) {
            std::fprintf(stderr, "mirelo-cli failed\n");
            return 1;
        }
        printRow(QStringLiteral("cli %1, all new | floor").arg(run), fresh.measured, fresh.reference);
        printRow(QStringLiteral("cli %1, unchanged | floor").arg(run), same.measured, same.reference);
        freshRatios.append(ratio(fresh.measured.ms, fresh.reference.ms));
        freshCpuRatios.append(ratio(fresh.measured.cpuMs, fresh.reference.cpuMs));
        sameRatios.append(ratio(same.measured.ms, same.reference.ms));
        sameCpuRatios.append(ratio(same.measured.cpuMs, same.reference.cpuMs));
        freshCliMs.append(fresh.measured.ms);
        freshReferenceMs.append(fresh.reference.ms);
    }

    struct LargeRun
    {
        int count = 0;
        PassPair fresh, same;
        Figures batched;
    };
    QList<LargeRun> larger;
    for (const auto &[account, notes] : {std::pair{kLargeAccount, largeCount}, std::pair{kHugeAccount, hugeCount}}) {
        if (notes <= 0)
            continue;
        LargeRun large{notes, {}, {}, {}};
        if (!cliRun(url, account, large.fresh, large.same)) {
            std::fprintf(stderr, "mirelo-cli failed on the account of %d notes\n", notes);
            return 1;
        }
        printRow(QStringLiteral("cli %1 notes, all new | floor").arg(notes), large.fresh.measured,
                 large.fresh.reference);
        printRow(QStringLiteral("cli %1 notes, unchanged | floor").arg(notes), large.same.measured,
                 large.same.reference);
        // What the batch call saves the floor itself: its contents 50 to a call, beside its old calls.
        large.batched = floorPass(url, account, CFloorClient::Pass::ListAndBatches);
        printRow(QStringLiteral("floor %1 notes, batched | floor").arg(notes), large.batched, large.fresh.reference);
        larger.append(large);
    }

    std::printf("\nsummary (ratio to the floor client beside it; medians of %d runs where more than one)\n", runs);
    std::printf("  full pass %d notes, cli:        wall %.2fx  cpu %.2fx  (goal <= 2.5x)\n", count, median(freshRatios),
                median(freshCpuRatios));
    std::printf("  unchanged pass %d notes, cli:   wall %.2fx  cpu %.2fx  (goal <= 1.5x)\n", count, median(sameRatios),
                median(sameCpuRatios));
    std::printf("  full pass %d notes, window:     wall %.2fx  cpu %.2fx  (1 run)\n", count,
                ratio(windowFresh.ms, windowReference.ms), ratio(windowFresh.cpuMs, windowReference.cpuMs));
    std::printf("  unchanged pass %d notes, window: wall %.2fx  cpu %.2fx  (1 run)\n", count,
                ratio(windowSame.ms, windowSameReference.ms), ratio(windowSame.cpuMs, windowSameReference.cpuMs));
    std::printf("  window full pass | cli full pass (median): %.2fx  (goal <= 1.2x)\n",
                ratio(windowFresh.ms, median(freshCliMs)));
    for (const LargeRun &large : larger) {
        std::printf("  full pass %d notes, cli:       wall %.2fx  cpu %.2fx  peak %.1f MB  (1 run, goal <= 2.5x)\n",
                    large.count, ratio(large.fresh.measured.ms, large.fresh.reference.ms),
                    ratio(large.fresh.measured.cpuMs, large.fresh.reference.cpuMs),
                    double(large.fresh.measured.peakKb) / 1024);
        std::printf("  unchanged pass %d notes, cli:  wall %.2fx  cpu %.2fx  (1 run, goal <= 1.5x)\n", large.count,
                    ratio(large.same.measured.ms, large.same.reference.ms),
                    ratio(large.same.measured.cpuMs, large.same.reference.cpuMs));
        std::printf("  floor with get_note_contents | floor, %d notes: wall %.2fx  cpu %.2fx\n", large.count,
                    ratio(large.batched.ms, large.fresh.reference.ms),
                    ratio(large.batched.cpuMs, large.fresh.reference.cpuMs));
        std::printf("  cli %d | cli %d notes: %.2fx  (linear: %.0fx); the floor's own: %.2fx\n", large.count, count,
                    ratio(large.fresh.measured.ms, median(freshCliMs)), double(large.count) / count,
                    ratio(large.fresh.reference.ms, median(freshReferenceMs)));
    }
    if (larger.size() == 2)
        std::printf("  cli %d | cli %d notes: %.2fx  (goal <= 11x); the floor's own: %.2fx\n", larger[1].count,
                    larger[0].count, ratio(larger[1].fresh.measured.ms, larger[0].fresh.measured.ms),
                    ratio(larger[1].fresh.reference.ms, larger[0].fresh.reference.ms));
    std::printf("(cli figures: the sync command less the median of five process starts; calls are counted for the "
                "window and the floor only)\n");

    if (windowCount > 0) {
        std::printf("\n");
        if (!measureWindowMemory(url, windowCount)) {
            std::fprintf(stderr, "the window's memory could not be measured\n");
            return 1;
        }
    }

    int synced = 0;
    frame->database().loadAllNotes();
    for (const CNoteItem *note : frame->database().loadedNotes())
        synced += note->state() == StateSynced ? 1 : 0;
    std::printf("window notes in step with the server: %d of %d\n", synced, count);
    return synced == count ? 0 : 1;
}
