#pragma once

#include <QString>

// Remembered secrets in the desktop's secret store (the secret service over D-Bus).
// Every call waits for its answer; any failure means "no secret store here".
class CSecretStore
{
public:
    explicit CSecretStore(const QString &service);

    // False when the store is unreachable or holds no such entry.
    bool read(const QString &key, QString *secret) const;
    bool write(const QString &key, const QString &secret) const;
    bool remove(const QString &key) const;

    // Longest wait for one answer; a missing service usually answers at once.
    static constexpr int TimeoutMs = 8000;

private:
    QString m_service;
};
