#pragma once

#include <QList>
#include <QString>

// The settings file of mirelo-server: one "name = value" a line, named like the long options;
// blank lines and lines starting with '#' or ';' are comments. A value may be put in double quotes.
class CServerConfigFile
{
public:
    struct Entry
    {
        QString name;
        QString value;
        int line = 0;
    };

    // False with errorText naming the file (and line) when it cannot be read or a line is malformed.
    bool read(const QString &path);

    QString path() const { return m_path; }
    const QList<Entry> &entries() const { return m_entries; }
    QString errorText() const { return m_error; }
    // "FILE:LINE: " for messages about one entry.
    QString where(const Entry &entry) const;

private:
    QString m_path;
    QList<Entry> m_entries;
    QString m_error;
};
