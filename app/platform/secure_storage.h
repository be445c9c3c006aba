#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <memory>
#include <optional>

// Secrets (the login token, offline password verifiers) and the fallback decisions about where they live.
Q_DECLARE_LOGGING_CATEGORY(lcVelquinSettings)

// Key-value store for secrets. Implementations never log a value.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    // Absent when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that is not stored is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;

    // The process-wide store. Until one is installed it is the system keychain with the owner-only file as
    // its fallback.
    static void install(std::shared_ptr<SecureStorage> storage);
    static SecureStorage &instance();
    // The same store, shared, for callers that must keep it alive across their own suspensions.
    static std::shared_ptr<SecureStorage> sharedInstance();
};
