/*
 * Keeps one login session per folder as three lines of text: account, user id and token. Reading
 * and writing try the secret store first and turn to a file in the folder when that fails. The
 * object holds only the folder's path, so each call goes to the storage anew.
 */
#include "CKeptSession.h"

#include "CSecretStore.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("mirelo-cli");

QString encode(const CKeptSession::Session &session)
{
    return session.account + u'\n' + session.userId + u'\n' + session.token + u'\n';
}

// The newline after the token makes split() give four parts, the last empty. Fewer than three give
// a session whose isValid() is false.
CKeptSession::Session decode(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    if (lines.size() < 3)
        return {};
    return {lines.at(0), lines.at(1), lines.at(2)};
}

} // namespace

CKeptSession::CKeptSession(const QString &folder)
    : m_folder(QDir(folder).absolutePath())
{
}

QString CKeptSession::filePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kFileName));
}

QString CKeptSession::secretKey() const
{
    return QStringLiteral("session:") + m_folder;
}

CKeptSession::Session CKeptSession::read() const
{
    QString secret;
    if (CSecretStore(kService).read(secretKey(), &secret))
        return decode(secret);
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(QString::fromUtf8(file.read(4096)));
}

bool CKeptSession::write(const Session &session) const
{
    if (CSecretStore(kService).write(secretKey(), encode(session))) {
        // An older file copy would outlive the session the secret store now holds.
        QFile::remove(filePath());
        return true;
    }
    // Made for the owner alone before anything is written; an existing file is narrowed first.
    const QByteArray path = QFile::encodeName(filePath());
    // O_NOFOLLOW makes the open fail on a symbolic link. The mode 0600 counts only for a newly
    // created file, hence the fchmod.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const QByteArray bytes = encode(session).toUtf8();
    // A short write counts as failure, and the partial file is then removed.
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0
                    && ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    if (!ok)
        QFile::remove(filePath());
    return ok;
}

void CKeptSession::remove() const
{
    CSecretStore(kService).remove(secretKey());
    QFile::remove(filePath());
}
