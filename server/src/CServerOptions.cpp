#include "CServerOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
constexpr qint64 kMinBodyBytes = 4096;
constexpr qint64 kMaxQuotaMb = 1024LL * 1024 * 1024;
} // namespace

QString CServerOptions::defaultDatabasePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath(QStringLiteral("mirelo-server.sqlite"));
}

CServerOptions::Outcome CServerOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Mirelo web service: accounts and note synchronisation for the Mirelo client.\n"
                       "Remote calls are POSTed to /remote/<action>; the version description file\n"
                       "given with --pad is served at /pad_mirelo.xml."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), host);
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port (default 8660; 0 picks a free port)."),
                                        QStringLiteral("port"), QString::number(port));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file, created when missing (default %1), or a PostgreSQL database as\n"
                       "postgresql://user@host[:port]/dbname.")
            .arg(defaultDatabasePath()),
        QStringLiteral("path|address"));
    const QCommandLineOption passwordFileOption(
        QStringLiteral("db-password-file"),
        QStringLiteral("File holding the PostgreSQL password (else MIRELO_DB_PASSWORD from the environment)."),
        QStringLiteral("path"));
    const QCommandLineOption quotaOption(
        QStringLiteral("quota-mb"),
        QStringLiteral("Note storage per account in MiB, 0 for no limit (default %1).").arg(quotaMb),
        QStringLiteral("MiB"), QString::number(quotaMb));
    const QCommandLineOption sessionsOption(
        QStringLiteral("max-sessions"),
        QStringLiteral("Live logins per account; a new one ends the oldest (default %1, 0 for no limit).")
            .arg(maxSessions),
        QStringLiteral("count"), QString::number(maxSessions));
    const QCommandLineOption padOption(QStringLiteral("pad"),
                                       QStringLiteral("Version description file served at /pad_mirelo.xml."),
                                       QStringLiteral("path"));
    const QCommandLineOption maxBodyOption(
        QStringLiteral("max-body"),
        QStringLiteral("Largest accepted request body in bytes (default %1).").arg(maxBodyBytes),
        QStringLiteral("bytes"), QString::number(maxBodyBytes));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Worker threads (default %1).").arg(threads),
                                           QStringLiteral("count"), QString::number(threads));
    const QCommandLineOption headerTimeoutOption(
        QStringLiteral("header-timeout"),
        QStringLiteral("Seconds a client has to send a request's headers (default %1).").arg(headerTimeoutSec),
        QStringLiteral("seconds"), QString::number(headerTimeoutSec));
    const QCommandLineOption requestTimeoutOption(
        QStringLiteral("request-timeout"),
        QStringLiteral("Seconds to receive a whole request and send its answer (default %1).").arg(requestTimeoutSec),
        QStringLiteral("seconds"), QString::number(requestTimeoutSec));
    const QCommandLineOption proxyOption(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("Address of a reverse proxy whose X-Real-IP header names the client (repeatable)."),
        QStringLiteral("address"));
    const QCommandLineOption backupOption(
        QStringLiteral("backup"),
        QStringLiteral("Write a consistent copy of the SQLite database to <file> (also while another instance serves "
                       "it) and exit. For PostgreSQL use pg_dump."),
        QStringLiteral("file"));
    parser.addOptions({hostOption, portOption, dbOption, passwordFileOption, padOption, maxBodyOption, quotaOption,
                       sessionsOption, threadsOption, headerTimeoutOption, requestTimeoutOption, proxyOption});
    parser.addOption(backupOption);

    helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        errorText = parser.errorText();
        return Outcome::Error;
    }
    if (parser.isSet(helpOption))
        return Outcome::Help;
    if (parser.isSet(versionOption))
        return Outcome::Version;
    if (!parser.positionalArguments().isEmpty()) {
        errorText = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return Outcome::Error;
    }

    host = parser.value(hostOption).trimmed();
    if (host.isEmpty()) {
        errorText = QStringLiteral("The host must not be empty.");
        return Outcome::Error;
    }
    bool ok = false;
    port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        errorText = QStringLiteral("Invalid port: %1").arg(parser.value(portOption));
        return Outcome::Error;
    }
    maxBodyBytes = parser.value(maxBodyOption).toLongLong(&ok);
    if (!ok || maxBodyBytes < kMinBodyBytes) {
        errorText = QStringLiteral("Invalid --max-body (at least %1 bytes): %2")
                        .arg(kMinBodyBytes)
                        .arg(parser.value(maxBodyOption));
        return Outcome::Error;
    }
    quotaMb = parser.value(quotaOption).toLongLong(&ok);
    if (!ok || quotaMb < 0 || quotaMb > kMaxQuotaMb) {
        errorText = QStringLiteral("Invalid --quota-mb (0 to %1): %2").arg(kMaxQuotaMb).arg(parser.value(quotaOption));
        return Outcome::Error;
    }
    maxSessions = parser.value(sessionsOption).toInt(&ok);
    if (!ok || maxSessions < 0) {
        errorText = QStringLiteral("Invalid --max-sessions: %1").arg(parser.value(sessionsOption));
        return Outcome::Error;
    }
    const struct
    {
        const QCommandLineOption &option;
        int *value;
        int minimum;
        int maximum;
    } counts[] = {{threadsOption, &threads, 1, 256},
                  {headerTimeoutOption, &headerTimeoutSec, 1, 3600},
                  {requestTimeoutOption, &requestTimeoutSec, 1, 24 * 3600}};
    for (const auto &count : counts) {
        *count.value = parser.value(count.option).toInt(&ok);
        if (!ok || *count.value < count.minimum || *count.value > count.maximum) {
            errorText = QStringLiteral("Invalid --%1 (%2 to %3): %4")
                            .arg(count.option.names().constFirst())
                            .arg(count.minimum)
                            .arg(count.maximum)
                            .arg(parser.value(count.option));
            return Outcome::Error;
        }
    }
    trustedProxies = parser.values(proxyOption);
    backupPath = parser.value(backupOption);
    databasePath = parser.isSet(dbOption) ? parser.value(dbOption) : defaultDatabasePath();
    if (databasePath.isEmpty()) {
        errorText = QStringLiteral("The database path must not be empty.");
        return Outcome::Error;
    }
    if (parser.isSet(passwordFileOption)) {
        QFile file(parser.value(passwordFileOption));
        if (!file.open(QIODevice::ReadOnly)) {
            errorText = QStringLiteral("Cannot read the password file %1.").arg(file.fileName());
            return Outcome::Error;
        }
        // The first line; a trailing line break is not part of the password.
        databasePassword = QString::fromUtf8(file.readLine(4096)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    } else {
        databasePassword = qEnvironmentVariable("MIRELO_DB_PASSWORD");
    }
    padPath = parser.value(padOption);
    return Outcome::Run;
}
