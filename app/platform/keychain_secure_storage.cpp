#include "platform/keychain_secure_storage.h"

#include "core/errors.h"

#include <QCoro/QCoroSignal>
#include <atomic>
#include <qt6keychain/keychain.h>

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service, std::shared_ptr<SecureStorage> fallback)
    : m_service(std::move(service)), m_fallback(std::move(fallback))
{}

QString KeychainSecureStorage::defaultServiceName()
{
    return QStringLiteral("velquin_mobile");
}

QCoro::Task<KeychainSecureStorage::Outcome> KeychainSecureStorage::run(QKeychain::Job *rawJob)
{
    // Deleted later, not at once: the job may still be inside its own finished() emission.
    std::unique_ptr<QKeychain::Job, DeleteLater> job(rawJob);
    job->setAutoDelete(false);
    // Connect before start(): a job that cannot reach the store may finish inside start().
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    job->start();
    co_await finished;

    Outcome outcome{job->error(), job->errorString(), {}};
    if (const auto *readJob = qobject_cast<QKeychain::ReadPasswordJob *>(job.get()))
        outcome.text = readJob->textData();
    co_return outcome;
}

bool KeychainSecureStorage::meansUnavailable(int error)
{
    // QtKeychain reports every failure to reach the store (no D-Bus session, no keyring, locked
    // collection) as OtherError.
    return error == QKeychain::OtherError || error == QKeychain::NoBackendAvailable ||
           error == QKeychain::NotImplemented;
}

bool KeychainSecureStorage::fallBack(const Outcome &outcome)
{
    if (!m_fallback) return false;
    if (m_unavailable) return true;
    m_unavailable = true;
    // Once per process, however many stores find out; errorString() describes the connection, never a value.
    static std::atomic_bool logged = false;
    if (!logged.exchange(true)) {
        qCWarning(lcVelquinSettings).noquote()
            << "System keychain unavailable (" + outcome.errorString +
                   "); keeping secrets in the owner-only fallback file for the rest of this run";
    }
    return true;
}

void KeychainSecureStorage::fail(const QString &operation, const Outcome &outcome)
{
    throw PlatformException(QStringLiteral("secure_storage_error"),
                            QStringLiteral("Keychain %1 failed (%2): %3")
                                .arg(operation)
                                .arg(outcome.error)
                                .arg(outcome.errorString));
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    if (m_unavailable) co_return co_await m_fallback->read(key);

    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const Outcome outcome = co_await run(job);
    if (outcome.error == QKeychain::NoError) co_return outcome.text;
    if (outcome.error != QKeychain::EntryNotFound) {
        if (meansUnavailable(outcome.error) && fallBack(outcome)) co_return co_await m_fallback->read(key);
        fail(QStringLiteral("read"), outcome);
    }
    if (!m_fallback) co_return std::nullopt;

    // Saved while the keychain was out of reach: move it in now.
    const std::optional<QString> saved = co_await m_fallback->read(key);
    if (saved) {
        try {
            co_await write(key, *saved);
        } catch (const std::exception &) {
            qCWarning(lcVelquinSettings)
                << "Could not move a secret into the keychain; it stays in the fallback file";
        }
    }
    co_return saved;
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    if (m_unavailable) {
        co_await m_fallback->write(key, value);
        co_return;
    }

    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const Outcome outcome = co_await run(job);
    if (outcome.error == QKeychain::NoError) {
        // A copy from an earlier outage is now stale, and a secret in a file is best gone.
        if (m_fallback) co_await m_fallback->remove(key);
        co_return;
    }
    if (meansUnavailable(outcome.error) && fallBack(outcome)) {
        co_await m_fallback->write(key, value);
        co_return;
    }
    fail(QStringLiteral("write"), outcome);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    std::optional<Outcome> failure;
    if (!m_unavailable) {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        const Outcome outcome = co_await run(job);
        if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound &&
            !(meansUnavailable(outcome.error) && fallBack(outcome))) {
            failure = outcome;
        }
    }
    // Whatever the keychain said, a copy left in the file must not outlive the removal.
    if (m_fallback) co_await m_fallback->remove(key);
    if (failure) fail(QStringLiteral("remove"), *failure);
}
