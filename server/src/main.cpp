#include "CMireloServer.h"
#include "CRequestLog.h"
#include "CServerOptions.h"
#include "CSqliteBackup.h"
#include "MireloVersion.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

// --backup: SQLite's online backup of the database file, consistent while another instance
// serves it. PostgreSQL has pg_dump for that.
int backUp(const CServerOptions &options)
{
    if (options.databasePath.startsWith(QLatin1String("postgresql://"))) {
        std::fprintf(stderr, "mirelo-server: --backup copies an SQLite database; use pg_dump for PostgreSQL.\n");
        return 2;
    }
    const QString error = CSqliteBackup::copyFile(options.databasePath, options.backupPath);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "mirelo-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("backup of %s written to %s\n", qPrintable(options.databasePath), qPrintable(options.backupPath));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM are taken by one waiting thread; blocking them here,
    // before any thread starts, keeps them away from the worker threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // The database and the journal files SQLite makes beside it hold password
    // hashes and notes: readable by the service's own user only.
    umask(077);
    // Large buffers (request bodies, contents, password hashes) are mapped
    // and given back when freed. Left to itself the allocator raises this
    // threshold after such a free and keeps later ones on its heap, where
    // they stay counted against the process long after the request.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRELO_VERSION));
    qSetMessagePattern(QStringLiteral("%{if-warning}warning: %{endif}%{if-critical}error: %{endif}%{message}"));

    CServerOptions options;
    switch (options.parse(QCoreApplication::arguments())) {
    case CServerOptions::Outcome::Help:
        std::fputs(qPrintable(options.helpText), stdout);
        return 0;
    case CServerOptions::Outcome::Version:
        std::printf("mirelo-server %s\n", MIRELO_VERSION);
        return 0;
    case CServerOptions::Outcome::Error:
        std::fprintf(stderr, "mirelo-server: %s\nTry 'mirelo-server --help'.\n", qPrintable(options.errorText));
        return 2;
    case CServerOptions::Outcome::CheckConfig:
        std::printf("mirelo-server: the settings%s are valid (listening on %s port %d, database %s)\n",
                    options.configPath.isEmpty() ? "" : qPrintable(QStringLiteral(" in ") + options.configPath),
                    qPrintable(options.host), options.port, qPrintable(options.databasePath));
        return 0;
    case CServerOptions::Outcome::Run:
        break;
    }

    if (!options.backupPath.isEmpty())
        return backUp(options);

    const bool servesPad = !options.padPath.isEmpty();
    CMireloServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "mirelo-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("mirelo-server listening on %sremote/\n", qPrintable(server.baseUrl()));
    if (servesPad)
        std::printf("version description at %s%s\n", qPrintable(server.baseUrl()), CMireloServer::kPadLocation + 1);
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // stop() has no effect before the listening loop runs; wait for it.
        while (!finished) {
            if (server.isRunning()) {
                server.stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool served = server.run();
    CRequestLog::flush();
    finished = true;
    // Wakes the waiter when serving ended for another reason than a signal. SIGTERM is blocked in
    // every thread and only taken by the waiter's sigwait(), so it cannot end the process here.
    pthread_kill(waiter.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
    waiter.join();
    return served ? 0 : 1;
}
