#include "CServerConfigFile.h"

#include <QFile>

namespace {
// A settings file is a few dozen lines; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
} // namespace

bool CServerConfigFile::read(const QString &path)
{
    m_path = path;
    m_entries.clear();
    m_error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Cannot read the settings file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        m_error = QStringLiteral("The settings file %1 is larger than %2 bytes.").arg(path).arg(kMaxFileBytes);
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines.at(i)).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';')))
            continue;
        Entry entry;
        entry.line = i + 1;
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        entry.name = text.left(equals).trimmed();
        if (equals < 0 || entry.name.isEmpty()) {
            m_error = QStringLiteral("%1expected \"name = value\": %2").arg(where(entry), text);
            return false;
        }
        entry.value = text.mid(equals + 1).trimmed();
        // A value may be quoted, for spaces at its ends; the quotes are not part of it.
        if (entry.value.size() >= 2 && entry.value.startsWith(QLatin1Char('"'))
            && entry.value.endsWith(QLatin1Char('"')))
            entry.value = entry.value.mid(1, entry.value.size() - 2);
        m_entries << entry;
    }
    return true;
}

QString CServerConfigFile::where(const Entry &entry) const
{
    return QStringLiteral("%1:%2: ").arg(m_path).arg(entry.line);
}
