#pragma once

#include "platform/secure_storage.h"

namespace QKeychain {
class Job;
}

// Secrets in the system keychain (Secret Service on Linux, Credential Manager on Windows).
//
// When the keychain cannot be reached (no D-Bus session, no keyring, no backend), the store keeps secrets in
// the fallback for the rest of the process, and the process logs the switch once. While the keychain
// works, a key it lacks is still looked up in the fallback and moved into the keychain, so that what was
// saved during an earlier outage is not lost; removing a key removes it from both.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = defaultServiceName(),
                                   std::shared_ptr<SecureStorage> fallback = {});

    static QString defaultServiceName();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // True once the keychain was found unavailable and the fallback took over.
    bool isUsingFallback() const { return m_unavailable; }

private:
    struct Outcome {
        int error = 0;
        QString errorString;
        QString text;
    };

    static QCoro::Task<Outcome> run(QKeychain::Job *job);
    static bool meansUnavailable(int error);
    // Switches to the fallback when it can; false when there is none to switch to.
    bool fallBack(const Outcome &outcome);
    [[noreturn]] static void fail(const QString &operation, const Outcome &outcome);

    QString m_service;
    std::shared_ptr<SecureStorage> m_fallback;
    bool m_unavailable = false;
};
