#pragma once

#include <QByteArray>

// Login tokens: 128 random bits as 32 lower-case hex digits. The database only
// keeps a digest of each token, so a copy of the file does not hand out sessions.
class CSessionToken
{
public:
    static QByteArray generate();
    static QByteArray digest(const QByteArray &token);
    static bool isWellFormed(const QByteArray &token);
};
