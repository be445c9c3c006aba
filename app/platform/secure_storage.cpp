/*
 * Holds the process-wide secret store behind a mutex and builds the default one on first request.
 */
#include "platform/secure_storage.h"

#include "platform/file_secure_storage.h"
#include "platform/keychain_secure_storage.h"

#include <QMutex>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcVelquinSettings, "velquin.settings")

namespace {

QMutex installedMutex;
std::shared_ptr<SecureStorage> installedStorage;

} // namespace

void SecureStorage::install(std::shared_ptr<SecureStorage> storage)
{
    QMutexLocker lock(&installedMutex);
    installedStorage = std::move(storage);
}

std::shared_ptr<SecureStorage> SecureStorage::sharedInstance()
{
    // The lock spans check and creation, so two threads asking at once get the same store.
    QMutexLocker lock(&installedMutex);
    if (!installedStorage) {
        installedStorage = std::make_shared<KeychainSecureStorage>(
            KeychainSecureStorage::defaultServiceName(), std::make_shared<FileSecureStorage>());
    }
    return installedStorage;
}

SecureStorage &SecureStorage::instance()
{
    // The reference does not keep the store alive; a later install() may destroy it.
    return *sharedInstance();
}
