// The HTTP stacks the client could put its calls on, each doing the call shape of a full pass
// (the amount, every list page, every listed note's content; 8 requests on their way) against a
// local mirelo-server, beside the floor client doing the same in the same run:
//   - Qt's QNetworkAccessManager (HTTP/1.1, its 6 connections to a host), pipelining off and on;
//   - libcurl's multi interface on the Qt event loop (CCurlTransport, 8 keep-alive connections).
// Nothing is done with the answers beyond finding the ids of a page, on every side, so the
// figures compare the stacks alone. Wall time and this process's processor time (Qt's network
// thread included; the server's is not counted). Run it under `strace -f -c` for system calls.
//   bench_httpstack [notes (2000)] [runs (3)]
#include "CCurlTransport.h"
#include "CFloorClient.h"
#include "CFormBody.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "ServerProcess.h"
#include "SyncTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <functional>

namespace {

// Sign-up, seeding, the session and the floor client all use this one account, so every stack
// reads the same notes.
const QString kAccount = QStringLiteral("stack_01");
const QString kPassword = QStringLiteral("secret1");
// Shared by passOn(), seed() and the floor client. The two sides of a row are comparable only
// while both get the same limit and the same page size.
constexpr int kInFlight = 8;
constexpr int kPageSize = 10;

// User plus system time of all threads since the process started, so callers take the difference
// of two readings. 1 s and 250,000 us come out as 1250 ms.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Figures
{
    double ms = 0;
    double cpuMs = 0;
    int requests = 0;
    bool ok = false;
};

using Post = std::function<QNetworkReply *(const QNetworkRequest &, const QByteArray &)>;

// The floor's pass on a stack: all pages queued at once, each page's contents behind them.
Figures passOn(const QUrl &url, const QString &userId, const QString &token, const Post &post)
{
    // The clocks start before the amount call, so that round trip is part of the figures. The
    // lambdas below hold these locals by reference, which works because loop.exec() keeps the
    // function from returning until the last reply is handled.
    Figures figures;
    const double cpuStart = cpuMs();
    QElapsedTimer timer;
    timer.start();
    const auto request = [&](const char *action, const QList<QPair<QByteArray, QByteArray>> &fields) {
        CFormBody body;
        body.add("user_id", userId);
        body.add("login_token", token);
        for (const auto &[name, value] : fields)
            body.add(name, value);
        QNetworkRequest call(url.resolved(QUrl(QLatin1String(action))));
        // The boundary named here has to be the one handed to build() below, or the server cannot
        // split the body into its fields.
        call.setRawHeader("Content-Type", "multipart/form-data; boundary=--bench");
        ++figures.requests;
        return post(call, body.build("--bench"));
    };
    QEventLoop loop;
    bool failed = false;
    // Holds calls not yet made: a request goes out only when pump() invokes its function, and that
    // is what keeps the number of open requests within kInFlight. The flag tells onDone() whether
    // to look for note ids in the answer.
    std::deque<std::pair<bool, std::function<QNetworkReply *()>>> waiting; // page?
    int open = 0;
    int pagesLeft = 0;
    int notes = 0;
    // Declared ahead of its body because onDone() and pump() call each other.
    std::function<void()> pump;
    const auto onDone = [&](QNetworkReply *reply, bool page) {
        // The reply is still emitting finished() at this point, so it may only be deleted later,
        // from the event loop.
        reply->deleteLater();
        --open;
        const QByteArray body = reply->readAll();
        // An answer can arrive without a network error and still be a refusal, so the body is
        // checked as well. Only the first failure is printed.
        if (reply->error() != QNetworkReply::NoError || !body.contains("\"result\":0")) {
            if (!failed)
                std::fprintf(stderr, "failed call: %d %s\n", int(reply->error()), body.left(200).constData());
            failed = true;
        }
        if (page) {
            --pagesLeft;
            const std::vector<long long> ids = CFloorClient::noteIds(body.toStdString());
            notes += int(ids.size());
            for (const long long id : ids) {
                // The id is captured by value since the function runs long after this loop has
                // moved on.
                waiting.emplace_back(false, [&, id] {
                    return request("get_note_content", {{"note_id", QByteArray::number(id)}});
                });
            }
        }
        pump();
    };
    // Fills the free places from the front of the queue. After a failure nothing new is started,
    // but the loop ends only once the open replies have come in, as their handlers still use the
    // locals of passOn().
    pump = [&] {
        while (!failed && open < kInFlight && !waiting.empty()) {
            // Flag and function are both used before pop_front(), which destroys them.
            const bool page = waiting.front().first;
            QNetworkReply *reply = waiting.front().second();
            waiting.pop_front();
            ++open;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, page] { onDone(reply, page); });
        }
        // An empty queue alone does not mean the end: a page still open may add up to a page of
        // content calls.
        if (open == 0 && (waiting.empty() || failed))
            loop.quit();
    };
    QNetworkReply *amountReply = request("get_amount_of_notes", {});
    QObject::connect(amountReply, &QNetworkReply::finished, amountReply, [&] {
        amountReply->deleteLater();
        // An answer without a number gives 0, which leaves figures.ok false below.
        const int amount = std::atoi(CFloorClient::valueOf(amountReply->readAll().toStdString(), "amount").c_str());
        // 2005 notes give 201 pages, the last one holding 5. 2000 notes give 201 as well, the last
        // one, at offset 2000, being empty.
        const int pages = amount / kPageSize + 1;
        pagesLeft = pages;
        for (int page = 0; page < pages; ++page) {
            waiting.emplace_back(true, [&, page] {
                return request("get_note_list_by_offset", {{"offset", QByteArray::number(page * kPageSize)},
                                                           {"number", QByteArray::number(kPageSize)}});
            });
        }
        figures.ok = amount > 0;
        pump();
    });
    loop.exec();
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    figures.cpuMs = cpuMs() - cpuStart;
    // An amount above zero is not enough: no call may have failed, and the pages must have yielded
    // at least one id.
    figures.ok = figures.ok && !failed && notes > 0;
    return figures;
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// Logs in, then stores count notes with up to kInFlight inserts open: a first batch is sent, and
// each answer sends the next. A refused insert is not repeated, so it makes the result false.
bool seed(const QUrl &url, int count)
{
    CNetworkManager manager;
    manager.setRemoteUrl(url);
    QSignalSpy answered(&manager, &CNetworkManager::readyReadyfinished);
    manager.login(kAccount, kPassword);
    if (!answered.wait(30000) || manager.result() != 0)
        return false;
    int sent = 0;
    int stored = 0;
    const auto send = [&] {
        CNoteItem note;
        note.setLocalId(++sent);
        note.setTitle(QStringLiteral("note %1").arg(sent));
        note.setSetAt(QDateTime(QDate::currentDate(), QTime(8, 0)));
        note.setContent(QByteArray(2000, 'x'));
        manager.updateNoteItem(&note, false);
    };
    QEventLoop loop;
    // Connected only after the login was answered, so that answer does not count as a stored note.
    QObject::connect(&manager, &CNetworkManager::readyReadyfinished, [&] {
        stored += manager.result() == 0 ? 1 : 0;
        if (sent < count)
            send();
        else if (stored + (sent - stored) >= count && answered.size() >= count + 1)
            loop.quit();
    });
    // A network error ends the wait early, with stored still short of count.
    QObject::connect(&manager, &CNetworkManager::replyError, &loop, &QEventLoop::quit);
    while (sent < std::min(count, kInFlight))
        send();
    loop.exec();
    return stored == count;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("MIRELO_SERVER_FAST_PWHASH", "1");
    // A path already set in the environment wins over the built-in default.
    if (qEnvironmentVariableIsEmpty("MIRELO_SERVER_BIN"))
        qputenv("MIRELO_SERVER_BIN", MIRELO_SERVER_BIN_DEFAULT);
    QCoreApplication app(argc, argv);
    // Points the standard paths at test locations, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    CPasswordHasher::useFastLimitsForTesting();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const int runs = std::max(1, argc > 2 ? QByteArray(argv[2]).toInt() : 3);
    // Takes qt, qt-pipelined or curl. The floor passes are then left out too, so that their system
    // calls do not mix with those of the stack.
    const QString only = qEnvironmentVariable("BENCH_STACK"); // one stack alone, for strace

    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start mirelo-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const QUrl url = server.remoteUrl();
    // The order matters: seed() logs in to the account that signUp() creates.
    if (!SyncTest::Device(url).signUp(kAccount, kPassword) || !seed(url, count)) {
        std::fprintf(stderr, "cannot seed the server\n");
        return 1;
    }
    // Supplies the user id and token that passOn() puts into each call, which keeps the login out
    // of the measured time.
    CNetworkManager session;
    session.setRemoteUrl(url);
    {
        QSignalSpy answered(&session, &CNetworkManager::readyReadyfinished);
        session.login(kAccount, kPassword);
        if (!answered.wait(30000) || session.result() != 0)
            return 1;
    }
    const QString userId = session.userId();
    const QString token = session.loginToken();

    CFloorClient floor({url.host().toStdString(), url.port(), kInFlight, kPageSize});
    if (!floor.login(kAccount.toStdString(), kPassword.toStdString()))
        return 1;
    std::printf("%d notes of 2 KB: amount, %d pages, %d contents; %d on their way\n", count, count / kPageSize + 1,
                count, kInFlight);
    std::printf("%-34s %10s %10s | %10s %10s | %6s %6s\n", "", "ms", "cpu ms", "floor ms", "cpu ms", "wall", "cpu");
    for (int run = 1; run <= runs; ++run) {
        struct Stack
        {
            const char *name;
            std::function<Figures()> pass;
        };
        // Made anew for each run, so no run starts with connections left by the one before. Within
        // a run, both Qt rows share this manager.
        QNetworkAccessManager qt;
        CCurlTransport curl;
        const Post onQt = [&](const QNetworkRequest &r, const QByteArray &b) { return qt.post(r, b); };
        const Post onQtPipelined = [&](const QNetworkRequest &r, const QByteArray &b) {
            // The request comes in as const, so the attribute is set on a copy.
            QNetworkRequest request = r;
            request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
            return qt.post(request, b);
        };
        const Post onCurl = [&](const QNetworkRequest &r, const QByteArray &b) {
            return curl.post(r, b, {60000, 0, 0});
        };
        const Stack stacks[] = {
            {"qt", [&] { return passOn(url, userId, token, onQt); }},
            {"qt-pipelined", [&] { return passOn(url, userId, token, onQtPipelined); }},
            {"curl", [&] { return passOn(url, userId, token, onCurl); }},
        };
        for (const Stack &stack : stacks) {
            if (!only.isEmpty() && only != QLatin1String(stack.name))
                continue;
            // The floor is measured again right before each stack, so both halves of a row meet
            // much the same load on the machine.
            const CFloorClient::Figures reference = only.isEmpty() ? floor.pass(CFloorClient::Pass::ListAndContents)
                                                                   : CFloorClient::Figures{};
            const Figures measured = stack.pass();
            // The row is printed even so, and the exit status stays 0; the message on stderr marks
            // figures to disregard.
            if (!measured.ok)
                std::fprintf(stderr, "%s: the pass failed\n", stack.name);
            // The last two columns are stack over floor: 300 ms beside 200 ms prints 1.50.
            std::printf("%-34s %10.1f %10.1f | %10.1f %10.1f | %6.2f %6.2f\n",
                        qPrintable(QStringLiteral("run %1, %2 (%3 calls)")
                                       .arg(run)
                                       .arg(QLatin1String(stack.name))
                                       .arg(measured.requests)),
                        measured.ms, measured.cpuMs, reference.ms, reference.cpuMs, ratio(measured.ms, reference.ms),
                        ratio(measured.cpuMs, reference.cpuMs));
        }
    }
    return 0;
}
