#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The command line of mirelo-cli, read without acting on it:
//   mirelo-cli [--dir DIR] [--server URL] COMMAND [ARGS]
class CCliOptions
{
public:
    // Reads the arguments after the program name; false with error() set on a usage error.
    bool parse(const QStringList &arguments);
    QString error() const { return m_error; }

    bool helpWanted() const { return m_help; }
    bool versionWanted() const { return m_version; }
    QString dir() const { return m_dir; }
    QString server() const { return m_server; }
    QString command() const { return m_command; }
    QStringList positional() const { return m_positional; }
    bool has(const QString &option) const
    {
        return m_values.contains(option) || m_flags.contains(option) || m_lists.contains(option);
    }
    // Every value of a repeatable option, in the order given.
    QStringList values(const QString &option) const { return m_lists.value(option); }
    QString value(const QString &option) const { return m_values.value(option); }

    static QString usage();

private:
    static QString commandsUsage();
    bool fail(const QString &error);
    bool checkCommand();

    bool m_help = false;
    bool m_version = false;
    QString m_dir;
    QString m_server;
    QString m_command;
    QStringList m_positional;
    QHash<QString, QString> m_values;
    QStringList m_flags;
    QHash<QString, QStringList> m_lists;
    QString m_error;
};
