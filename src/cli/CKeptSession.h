#pragma once

#include <QString>

// The server session a mirelo-cli folder keeps between commands, so that each command does not
// log in (and hash the password) again: in the desktop's secret store where there is one, else
// in a file only its owner may read in the folder.
class CKeptSession
{
public:
    struct Session
    {
        QString account;
        QString userId;
        QString token;
        bool isValid() const { return !account.isEmpty() && !userId.isEmpty() && !token.isEmpty(); }
    };

    // folder: the command's folder (DIR), absolute.
    explicit CKeptSession(const QString &folder);

    Session read() const;
    bool write(const Session &session) const;
    void remove() const;

    static constexpr char kFileName[] = "mirelo-cli.session";

private:
    QString filePath() const;
    QString secretKey() const;

    QString m_folder;
};
