#pragma once

#include <QString>
#include <QStringList>

// Command line of mirelo-server.
class CServerOptions
{
public:
    enum class Outcome { Run, Help, Version, Error };

    Outcome parse(const QStringList &arguments);

    static QString defaultDatabasePath();

    QString host = QStringLiteral("127.0.0.1");
    int port = 8660; // 0 lets the system choose; the chosen port is printed
    QString databasePath;
    QString padPath;
    qint64 maxBodyBytes = 32LL * 1024 * 1024;

    QString errorText;
    QString helpText;
};
