#include "CServerOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace {
constexpr qint64 kMinBodyBytes = 4096;
}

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
    const QCommandLineOption dbOption(QStringLiteral("db"),
                                      QStringLiteral("SQLite database file, created when missing (default %1).")
                                          .arg(defaultDatabasePath()),
                                      QStringLiteral("path"));
    const QCommandLineOption padOption(QStringLiteral("pad"),
                                       QStringLiteral("Version description file served at /pad_mirelo.xml."),
                                       QStringLiteral("path"));
    const QCommandLineOption maxBodyOption(QStringLiteral("max-body"),
                                           QStringLiteral("Largest accepted request body in bytes (default %1).")
                                               .arg(maxBodyBytes),
                                           QStringLiteral("bytes"), QString::number(maxBodyBytes));
    parser.addOptions({hostOption, portOption, dbOption, padOption, maxBodyOption});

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
    databasePath = parser.isSet(dbOption) ? parser.value(dbOption) : defaultDatabasePath();
    if (databasePath.isEmpty()) {
        errorText = QStringLiteral("The database path must not be empty.");
        return Outcome::Error;
    }
    padPath = parser.value(padOption);
    return Outcome::Run;
}
