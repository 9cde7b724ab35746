/*
 * Turns the keychain library's asynchronous jobs into calls that return a result: read(), write()
 * and remove() each build a job on the stack and hand it to runJob(), which runs a local event
 * loop until the job finishes or time runs out.
 */
#include "CSecretStore.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecret, "mirelo.secret")

namespace {

// Runs a keychain job to its end; returns false on any error or timeout.
bool runJob(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(CSecretStore::TimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finishes inside start() has already called quit(), which a loop entered
    // afterwards would not notice: it would sit there until the timeout.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        qCWarning(lcSecret) << "secret store did not answer in time";
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        qCDebug(lcSecret) << "secret store unavailable:" << job.errorString();
        return false;
    }
    return true;
}

} // namespace

CSecretStore::CSecretStore(const QString &service)
    : m_service(service)
{
}

bool CSecretStore::read(const QString &key, QString *secret) const
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    if (!runJob(job))
        return false;
    *secret = job.textData();
    return true;
}

bool CSecretStore::write(const QString &key, const QString &secret) const
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(secret);
    return runJob(job);
}

bool CSecretStore::remove(const QString &key) const
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    return runJob(job);
}
