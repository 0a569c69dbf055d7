/*
 * Stores and fetches secrets by key in the host keychain through QtKeychain. Each read, write or
 * delete job runs synchronously in a local event loop, and job errors are thrown as Error values.
 * An empty secret stands for absence: writing one deletes the entry, and a missing entry reads
 * back as empty bytes.
 */
#include "webservice/keychaincredentialstore.h"

#include "error.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// Runs the job to its end; its error is then read from the job.
void runToEnd(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when finished; its error
    // and data are read after the loop returns.
    job.setAutoDelete(false);
    QEventLoop loop;
    // Connected before start so that the loop is told when the job finishes.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

Error keychainError(const QKeychain::Job &job, const QString &what)
{
    return Error(VaxonError::GeneralError, what, job.errorString());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString serviceName)
    : m_serviceName(std::move(serviceName))
{
}

QByteArray KeychainCredentialStore::readSecret(const QString &key)
{
    QKeychain::ReadPasswordJob job(m_serviceName);
    job.setKey(key);
    runToEnd(job);
    // A missing entry is not an error: it reads as empty, the same as a deleted secret.
    if (job.error() == QKeychain::EntryNotFound)
        return {};
    if (job.error() != QKeychain::NoError)
        throw keychainError(job, QStringLiteral("Could not read %1 from the credential store").arg(key));
    return job.binaryData();
}

void KeychainCredentialStore::writeSecret(const QString &key, const QByteArray &secret)
{
    if (secret.isEmpty()) {
        QKeychain::DeletePasswordJob job(m_serviceName);
        job.setKey(key);
        runToEnd(job);
        // Deleting an entry that is already absent counts as success.
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            throw keychainError(job, QStringLiteral("Could not delete %1 from the credential store").arg(key));
        return;
    }
    QKeychain::WritePasswordJob job(m_serviceName);
    job.setKey(key);
    job.setBinaryData(secret);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        throw keychainError(job, QStringLiteral("Could not write %1 to the credential store").arg(key));
}
