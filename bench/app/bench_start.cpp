// Start to the first painted main window with a 100k-note store and a remembered password,
// against a clean start (empty store, nobody remembered) measured side by side in the same run.
//
//   bench_start [notes] [rounds]      default: 100000 notes, 7 rounds
//
// Both starts build the window as main() does and wait on the event loop for its first Paint
// event. The remembered password is checked with the production Argon2id limits. Figures are
// wall time, median of the rounds, the two kinds alternating. Target: 1.2 or less. Also printed:
// the password check alone and when the account's notes were on screen (after the first paint).
// Runs headless: QT_QPA_PLATFORM=offscreen; it uses temporary HOME/XDG directories of its own.

#include "BenchSupport.h"
#include "CDatabaseManager.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "CSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char kAccount[] = "bench_01";
const char kPassword[] = "bench-password";

// Ten years around today, so that the first page shows notes too; one in twenty waits to be sent.
bool fillStore(const QString &path, int notes)
{
    const QDateTime first(QDate::currentDate().addYears(-5), QTime(0, 0));
    return BenchSupport::fillPlainNotes(path, notes, first, first.addYears(10), 20261215u);
}

// Quits the loop at the window's first Paint event and keeps the time.
class FirstPaint : public QObject
{
public:
    FirstPaint(QEventLoop &loop, const QElapsedTimer &clock)
        : m_loop(loop)
        , m_clock(clock)
    {
    }
    double millis = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && millis < 0) {
            millis = double(m_clock.nsecsElapsed()) / 1e6;
            m_loop.quit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
    const QElapsedTimer &m_clock;
};

struct Start
{
    double firstPaint = -1;
    double notesShown = -1; // remembered login only
};

Start startOnce(const QString &dir, bool remembered, int round)
{
    QDir::setCurrent(dir);
    CSettings settings(QStringLiteral("Mirelo Bench"), QStringLiteral("start-%1-%2").arg(round).arg(remembered));
    settings.setServerRemoteUrl(QStringLiteral("http://127.0.0.1:9/remote/"));
    settings.setPadFileUrl(QStringLiteral("http://127.0.0.1:9/pad_mirelo.xml"));
    if (remembered) {
        // Held in memory only: the secret store plays no part in the start being measured.
        settings.setAlwaysLogin(true);
        settings.setLoginName(QLatin1String(kAccount));
        settings.setLoginPassword(QLatin1String(kPassword));
    }
    setGlobalSettings(&settings);

    Start result;
    QEventLoop loop;
    QElapsedTimer clock;
    FirstPaint watcher(loop, clock);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    {
        CMainFrame frame(nullptr, Qt::WindowFlags(0xC003));
        setGlobalMainFrame(&frame);
        QSignalSpy opened(&frame.account(), &CAccountSession::accountChanged);
        frame.installEventFilter(&watcher);
        frame.resize(1200, 800);
        frame.show();
        if (watcher.millis < 0)
            loop.exec();
        result.firstPaint = watcher.millis;
        if (remembered) {
            if (opened.isEmpty())
                opened.wait(60000);
            if (!opened.isEmpty() && frame.database().isLoggedIn())
                result.notesShown = double(clock.nsecsElapsed()) / 1e6;
        }
        frame.removeEventFilter(&watcher);
        QThreadPool::globalInstance()->waitForDone();
        setGlobalMainFrame(nullptr);
    }
    setGlobalSettings(nullptr);
    settings.clear();
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    const int notes = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CDatabaseManager::setErrorBoxHandler(
        [](const QString &, const QString &text) { std::fprintf(stderr, "store: %s\n", qPrintable(text)); });

    QTemporaryDir work;
    const QString cleanDir = work.filePath(QStringLiteral("clean"));
    const QString fullDir = work.filePath(QStringLiteral("full"));
    QDir().mkpath(cleanDir);
    QDir().mkpath(fullDir);
    const QString fullPath = QDir(fullDir).filePath(CDatabaseManager::defaultFileName());
    {
        CDatabaseManager store;
        if (!store.openDatabase(fullPath)
            || !store.saveUser(QLatin1String(kAccount), QLatin1String(kPassword), 1).isEmpty()) {
            std::fprintf(stderr, "cannot create the store\n");
            return 1;
        }
    }
    if (!fillStore(fullPath, notes))
        return 1;

    QElapsedTimer hashClock;
    const QString hash = CPasswordHasher::hash(QLatin1String(kPassword));
    hashClock.start();
    CPasswordHasher::verify(hash, QLatin1String(kPassword));
    const double verifyMillis = double(hashClock.nsecsElapsed()) / 1e6;

    // The first of each kind warms caches and creates the clean store; it is not counted.
    startOnce(cleanDir, false, -1);
    startOnce(fullDir, true, -1);
    std::vector<double> clean, full, shown;
    for (int r = 0; r < rounds; ++r) {
        clean.push_back(startOnce(cleanDir, false, r).firstPaint);
        const Start start = startOnce(fullDir, true, r);
        full.push_back(start.firstPaint);
        shown.push_back(start.notesShown);
    }
    if (std::any_of(full.begin(), full.end(), [](double v) { return v < 0; })
        || std::any_of(shown.begin(), shown.end(), [](double v) { return v < 0; })) {
        std::fprintf(stderr, "a start did not paint or did not open the remembered account\n");
        return 1;
    }

    const double cleanMs = median(clean);
    const double fullMs = median(full);
    std::printf("start to first paint, %d notes, remembered password: %.1f ms\n", notes, fullMs);
    std::printf("clean start to first paint (reference):                %.1f ms\n", cleanMs);
    std::printf("ratio: %.2f (target <= 1.2)\n", fullMs / cleanMs);
    std::printf("account's notes on screen after: %.1f ms (password check alone: %.1f ms, off the GUI thread)\n",
                median(shown), verifyMillis);
    return 0;
}
