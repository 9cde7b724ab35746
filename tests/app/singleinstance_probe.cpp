// Starts the single-instance guard under a given key, prints whether another copy holds it,
// and (as first instance) stays alive until killed. As a second copy with a message to send it
// prints "sent" or "refused" on a second line.
#include "CSingleApplication.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString key = QString::fromLocal8Bit(argc > 1 ? argv[1] : "probe");
    CSingleApplication app(argc, argv, key);
    std::printf("%s\n", app.isRunning() ? "running" : "first");
    if (app.isRunning() && argc > 2)
        std::printf("%s\n", app.sendMessage(QString::fromLocal8Bit(argv[2])) ? "sent" : "refused");
    std::fflush(stdout);
    return app.isRunning() ? 0 : app.exec();
}
