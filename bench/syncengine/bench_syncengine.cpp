// Full synchronisation passes of the real main window against a local mirelo-server:
// 1,000 server notes of 2 KB into an empty client, then the same 1,000 notes unchanged.
// Each row is printed beside a reference run in the same process: a bare CNetworkManager that
// sends the same calls in the same order without any bookkeeping, so the ratio shows what the
// engine (store, calendar, find pane) adds to the protocol's own cost. Both wait on the event
// loop, without sleeping.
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
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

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
    std::printf("%-34s %10.1f ms %6d calls | %10.1f ms %6d calls | %6.2f\n", what, engine.ms, engine.requests,
                reference.ms, reference.requests, reference.ms > 0 ? engine.ms / reference.ms : 0.0);
}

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
        if (device.insert(QStringLiteral("note %1").arg(i), noteContent(i), start.addSecs(3600 * (i % 500)), i + 1) < 1) {
            std::fprintf(stderr, "cannot seed note %d\n", i);
            return 1;
        }
    }

    std::printf("%d server notes of %d bytes, pages of 10, local server on port %d\n", count,
                int(noteContent(0).size()), server.port());
    std::printf("%-34s %27s | %27s | %6s\n", "", "engine (main window)", "reference (bare protocol)", "ratio");
    const Figures newReference = referencePass(server.remoteUrl(), true);
    const Figures newEngine = enginePass(frame, log);
    printRow("pass, all notes new to the client", newEngine, newReference);
    const Figures sameReference = referencePass(server.remoteUrl(), false);
    const Figures sameEngine = enginePass(frame, log);
    printRow("pass, all notes unchanged", sameEngine, sameReference);

    int synced = 0;
    frame->database().loadAllNotes();
    for (const CNoteItem *note : frame->database().loadedNotes())
        synced += note->state() == StateSynced ? 1 : 0;
    std::printf("client notes in step with the server: %d of %d\n", synced, count);
    return synced == count ? 0 : 1;
}
