#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineOption;
class QCommandLineParser;

// Command line of mirelo-server, and the settings file --config names (the command line wins).
class CServerOptions
{
public:
    enum class Outcome { Run, Help, Version, CheckConfig, Error };

    Outcome parse(const QStringList &arguments);

    static QString defaultDatabasePath();

    QString host = QStringLiteral("127.0.0.1");
    int port = 8660; // 0 lets the system choose; the chosen port is printed
    QString databasePath; // SQLite file or postgresql:// address
    QString databasePassword; // PostgreSQL password from --db-password-file or MIRELO_DB_PASSWORD
    QString padPath;
    qint64 maxBodyBytes = 32LL * 1024 * 1024;
    qint64 quotaMb = 1024; // note content per account; 0: no limit
    int maxSessions = 20; // live sessions per account; 0: no limit
    int threads = 16;
    int headerTimeoutSec = 10; // to receive a request's headers
    int requestTimeoutSec = 120; // to receive a whole request and send its answer
    int maxConnections = 1000; // open connections in all
    int maxConnectionsPerAddress = 64; // per client address (requests in flight behind a proxy)
    int bodyBudgetMb = 200; // large request bodies being received or handled at once, counted several times over
    int hashMemoryMb = 256; // for password hashes at once, 64 MiB each; more logins are answered "busy"
    int registrationsPerHour = 30; // new accounts per client address; 0: no limit
    QStringList trustedProxies; // addresses whose X-Real-IP names the client
    QString backupPath; // --backup: copy the SQLite database there and exit instead of serving

    QString configPath; // the settings file read, if any

    QString errorText;
    QString helpText;

private:
    enum class ConfigFile { Read, Ignore };
    struct FileArgument
    {
        QString argument; // as on the command line
        QString where; // "FILE:LINE: "
    };

    Outcome parseArguments(const QStringList &arguments, ConfigFile configFile);
    Outcome readConfigFile(const QString &path, const QList<QCommandLineOption> &settings,
                           const QCommandLineParser &commandLine);

    QList<FileArgument> m_fromFile;
};
