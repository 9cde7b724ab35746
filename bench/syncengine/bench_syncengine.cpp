// Full synchronisation passes against a local mirelo-server: N server notes of 2 KB (1,000 by
// default) into an empty client, then the same notes unchanged, through mirelo-cli and through
// the real main window (offscreen).
// Each row is printed beside a reference run in the same process: a bare CNetworkManager that
// sends the same calls in the same order with the same concurrency (a page's contents asked for
// as soon as the page arrives, beside the next page) without any bookkeeping, so the ratio shows
// what the engine (store, calendar, find pane) adds to the protocol's own cost. The window is also
// compared with the CLI. mirelo-cli runs as its own process; its pass is the `sync` command's
// time less that of a `login` command (start, store, server login), measured right before.
// Everything waits on the event loop, without sleeping.
//   bench_syncengine [notes]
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
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("bench_01");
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
};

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

// The protocol alone: list pages, and the content of every listed note when asked for.
Figures referencePass(const QUrl &url, bool withContent)
{
    CNetworkManager manager;
    manager.setRemoteUrl(url);
    QSignalSpy answered(&manager, &CNetworkManager::readyReadyfinished);
    manager.login(kAccount, kPassword);
    answered.wait(30000);

    int requests = 0;
    int open = 0;
    QObject::connect(&manager, &CNetworkManager::started, [&] {
        ++requests;
        ++open;
    });
    QObject::connect(&manager, &CNetworkManager::finished, [&] { --open; });
    int offset = 0;
    bool done = false;
    QObject::connect(&manager, &CNetworkManager::readyReadyfinished, [&] {
        if (manager.action() == u"get_amount_of_notes") {
            manager.getNoteListByOffset(offset, 10);
        } else if (manager.action() == u"get_note_list_by_offset") {
            const QList<CNoteItem *> page = manager.noteList();
            if (withContent) {
                for (const CNoteItem *note : page)
                    manager.getNoteContent(note->serverId());
            }
            if (page.size() < 10) {
                done = true;
            } else {
                offset += 10;
                manager.getNoteListByOffset(offset, 10);
            }
        }
    });
    QElapsedTimer timer;
    timer.start();
    manager.getAmountOfNotes();
    if (!waitUntil([&] { return done && open == 0; }, 600000))
        std::fprintf(stderr, "reference pass did not finish\n");
    return {double(timer.nsecsElapsed()) / 1e6, requests};
}

Figures enginePass(CMainFrame *frame, RequestLog &log)
{
    const int before = int(log.actions.size());
    QElapsedTimer timer;
    timer.start();
    frame->onSync();
    if (!waitForIdle(frame, log, 600000))
        std::fprintf(stderr, "pass did not finish\n");
    return {double(timer.nsecsElapsed()) / 1e6, int(log.actions.size()) - before};
}

void printRow(const char *what, const Figures &engine, const Figures &reference)
{
    std::printf("%-40s %10.1f ms %6d calls | %10.1f ms %6d calls | %6.2f\n", what, engine.ms, engine.requests,
                reference.ms, reference.requests, reference.ms > 0 ? engine.ms / reference.ms : 0.0);
}

// mirelo-cli in its own home and store folder, the way a user runs it.
class CliClient
{
public:
    explicit CliClient(const QUrl &server)
        : m_server(server)
    {
    }
    bool isValid() const { return m_home.isValid(); }

    // Wall time of one command in ms, or a negative figure when it failed.
    double run(const QStringList &arguments)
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
        QElapsedTimer timer;
        timer.start();
        process.start(
            qEnvironmentVariable("MIRELO_CLI_BIN"),
            QStringList{QStringLiteral("--dir"), m_home.path(), QStringLiteral("--server"), m_server.toString()}
                + arguments);
        loop.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "mirelo-cli %s failed: %s\n", qPrintable(arguments.join(u' ')),
                         process.readAllStandardError().constData());
            return -1;
        }
        return ms;
    }

    // What every command pays before its own work (start, store, server login): the fastest of
    // a few login commands.
    bool measureOverhead()
    {
        m_overhead = -1;
        for (int i = 0; i < 3; ++i) {
            const double ms = run({QStringLiteral("login"), kAccount});
            if (ms < 0)
                return false;
            m_overhead = m_overhead < 0 ? ms : std::min(m_overhead, ms);
        }
        return true;
    }
    double overhead() const { return m_overhead; }

    // The pass alone: a sync command less the overhead.
    Figures pass()
    {
        const double sync = run({QStringLiteral("sync")});
        return {sync < 0 ? -1 : sync - m_overhead, 0};
    }

private:
    QTemporaryDir m_home;
    QUrl m_server;
    double m_overhead = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    // Headless, and never a keyring prompt on a desktop session.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("MIRELO_SERVER_FAST_PWHASH", "1");
    if (qEnvironmentVariableIsEmpty("MIRELO_SERVER_BIN"))
        qputenv("MIRELO_SERVER_BIN", MIRELO_SERVER_BIN_DEFAULT);
    if (qEnvironmentVariableIsEmpty("MIRELO_CLI_BIN"))
        qputenv("MIRELO_CLI_BIN", MIRELO_CLI_BIN_DEFAULT);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    CPasswordHasher::useFastLimitsForTesting();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start mirelo-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    Device device(server.remoteUrl());
    if (!device.signUp(kAccount, kPassword)) {
        std::fprintf(stderr, "cannot register\n");
        return 1;
    }

    MainFrameFixture fixture(server.remoteUrl().toString());
    CMainFrame *frame = fixture.frame();
    RequestLog log(frame->network());
    frame->show();
    loginThroughPanel(frame, kAccount, kPassword);
    waitIdle(frame, log); // logged in; the pass over the empty account is done

    const QDateTime start(QDate::currentDate(), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        if (device.insert(QStringLiteral("note %1").arg(i), noteContent(i), start.addSecs(3600 * (i % 500)), i + 1)
            < 1) {
            std::fprintf(stderr, "cannot seed note %d\n", i);
            return 1;
        }
    }

    std::printf("%d server notes of %d bytes, pages of 10, local server on port %d\n", count,
                int(noteContent(0).size()), server.port());
    std::printf("%-40s %27s | %27s | %6s\n", "", "measured", "reference", "ratio");
    CliClient cli(server.remoteUrl());
    if (!cli.isValid() || !cli.measureOverhead()) {
        std::fprintf(stderr, "mirelo-cli cannot log in\n");
        return 1;
    }
    const Figures newReference = referencePass(server.remoteUrl(), true);
    const Figures newCli = cli.pass();
    const Figures newEngine = enginePass(frame, log);
    printRow("cli pass, all notes new | bare protocol", newCli, newReference);
    printRow("window pass, all new | bare protocol", newEngine, newReference);
    printRow("window pass, all new | cli pass", newEngine, newCli);
    const Figures sameReference = referencePass(server.remoteUrl(), false);
    const Figures sameCli = cli.pass();
    const Figures sameEngine = enginePass(frame, log);
    printRow("cli pass, unchanged | bare protocol", sameCli, sameReference);
    printRow("window pass, unchanged | bare protocol", sameEngine, sameReference);
    printRow("window pass, unchanged | cli pass", sameEngine, sameCli);
    std::printf("(cli figures: the sync command less the fastest of three login commands, %.1f ms; calls are "
                "counted for the window and the reference only)\n",
                cli.overhead());

    int synced = 0;
    frame->database().loadAllNotes();
    for (const CNoteItem *note : frame->database().loadedNotes())
        synced += note->state() == StateSynced ? 1 : 0;
    std::printf("client notes in step with the server: %d of %d\n", synced, count);
    return synced == count ? 0 : 1;
}
