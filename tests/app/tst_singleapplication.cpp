/*
 * Checks that one process at a time holds a key and that later copies can hand it a message. The
 * test process is itself a first instance, under a key made from its process id, while separate
 * probe processes play the other copies. Tests of ownership use a fresh UUID key and talk to
 * probes alone; tests of the mailbox use the process's own key, fill the shared slot, call
 * onCheckForMessage directly and count the signals.
 */
#include "CSingleApplication.h"

#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <cstring>

namespace {

// The path comes from the environment; when PROBE is unset the string is empty, no process starts
// and startProbe returns an empty string.
QString probe()
{
    return qEnvironmentVariable("PROBE");
}

// Starts the probe and returns what it printed first.
QString startProbe(QProcess &p, const QString &key)
{
    // A probe that fails to start or stays silent for ten seconds yields an empty string, so the
    // caller's comparison fails instead of hanging.
    p.start(probe(), {key});
    if (!p.waitForStarted() || !p.waitForReadyRead(10000))
        return QString();
    return QString::fromLatin1(p.readLine()).trimmed();
}

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT
    CSingleApplication *app() { return static_cast<CSingleApplication *>(QCoreApplication::instance()); }

    // Attaches to the segment under the key main uses and copies under its lock, cut to the
    // segment's size.
    void writeMailbox(const QByteArray &bytes)
    {
        QSharedMemory writer(QStringLiteral("tst-single-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(writer.attach());
        writer.lock();
        std::memcpy(writer.data(), bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), writer.size())));
        writer.unlock();
    }

private slots:
    void firstInstanceOwnsTheKey() { QVERIFY(!app()->isRunning()); }

    void secondProcessIsRefusedWhileFirstRuns()
    {
        const QString key = QUuid::createUuid().toString();
        QProcess first, second;
        QCOMPARE(startProbe(first, key), QStringLiteral("first"));
        QCOMPARE(startProbe(second, key), QStringLiteral("running"));
        QVERIFY(second.waitForFinished());
        QCOMPARE(second.exitCode(), 0);
        first.kill();
        first.waitForFinished();
    }

    void startAfterKilledFirstSucceeds()
    {
        const QString key = QUuid::createUuid().toString();
        QProcess first;
        QCOMPARE(startProbe(first, key), QStringLiteral("first"));
        first.kill(); // no chance to release the segment
        QVERIFY(first.waitForFinished());
        QProcess again;
        // A segment can outlive its killed process on Unix, so a leftover one must not count as a
        // running copy.
        QCOMPARE(startProbe(again, key), QStringLiteral("first"));
        QProcess third;
        // Shows that the restarted copy really holds the key.
        QCOMPARE(startProbe(third, key), QStringLiteral("running"));
        third.waitForFinished();
        again.kill();
        again.waitForFinished();
    }

    void emptyMailboxSignalsNothing()
    {
        QSignalSpy spy(app(), &CSingleApplication::messageAvailable);
        writeMailbox("0");
        app()->onCheckForMessage();
        QCOMPARE(spy.count(), 0);
    }

    void messageOfASecondCopyArrives()
    {
        QSignalSpy spy(app(), &CSingleApplication::messageAvailable);
        const QString key = QStringLiteral("tst-single-%1").arg(QCoreApplication::applicationPid());
        // The space and the non-ASCII letters check that the text survives the trip unchanged.
        const QString file = QStringLiteral("open-calendar:/tmp/\u65e5\u5386 work.ics");
        QProcess second;
        second.start(probe(), {key, file});
        QVERIFY(second.waitForFinished());
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()), QStringLiteral("running\nsent\n"));
        // The slot holds one message: a second one waits until the first is taken.
        QProcess third;
        third.start(probe(), {key, QStringLiteral("other")});
        QVERIFY(third.waitForFinished());
        QCOMPARE(QString::fromUtf8(third.readAllStandardOutput()), QStringLiteral("running\nrefused\n"));
        app()->onCheckForMessage();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), file);
    }

    void markedMailboxSignalsOnceAndResets()
    {
        // A bare mark, as from a copy that sends no text (or a segment of one byte).
        QSignalSpy spy(app(), &CSingleApplication::messageAvailable);
        writeMailbox("1");
        app()->onCheckForMessage();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString());
        // The first check consumed the mark, so the count stays at one.
        app()->onCheckForMessage();
        QCOMPARE(spy.count(), 1);
    }
};

// Written by hand because app() casts the application object to CSingleApplication, which the
// usual test macro would not create.
int main(int argc, char *argv[])
{
    CSingleApplication app(argc, argv, QStringLiteral("tst-single-%1").arg(QCoreApplication::applicationPid()));
    TestSingleApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
