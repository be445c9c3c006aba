#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Values that survive a restart outside the asset register: server address, login, last pull time and the
// confirmed tag writes. Stateless: every call opens the preferences store (or secure storage) and returns;
// nothing is cached. Absent keys read as absent; failures of the stores reach the caller.
class SettingsService {
public:
    static QCoro::Task<std::optional<QString>> getServerUrl();
    static QCoro::Task<> setServerUrl(QString url);

    static QCoro::Task<std::optional<QString>> getToken();
    static QCoro::Task<> setToken(QString token);

    static QCoro::Task<std::optional<QString>> getUserId();
    static QCoro::Task<std::optional<QString>> getUsername();
    static QCoro::Task<std::optional<QString>> getUserRole();
    static QCoro::Task<QStringList> getUserRoles();
    static QCoro::Task<> saveUser(QString userId, QString username, QString role, QStringList roles);

    static QCoro::Task<> clearAuth();
    static QCoro::Task<> clearAllSyncAndAuth();

    // The newest of the time the database keeps with the pulled pages and the preferences' copy.
    static QCoro::Task<std::optional<QString>> getLastSync();
    static QCoro::Task<> setLastSync(QString timestamp);
    // The preferences' copy alone, written at the end of a pull: callable on any thread.
    static void storeLastSyncCopy(const QString &timestamp);
    // The user whose pull set the last-pull time. Another user's time must not start an incremental pull:
    // the changes before it that concern this user were never pulled. A time stored before the owner was
    // recorded counts as the signed-in user's own.
    static QCoro::Task<> setLastSyncUser(QString userId);
    static QCoro::Task<std::optional<QString>> getLastSyncFor(QString userId);

    static QCoro::Task<> confirmTag(QString assetId);
    static QCoro::Task<QSet<QString>> getConfirmedTagIds();

    // Whether a tag read sounds and vibrates (both on until the user turns them off).
    static QCoro::Task<bool> getReadSoundsOn();
    static QCoro::Task<> setReadSoundsOn(bool on);
    static QCoro::Task<bool> getReadVibrationOn();
    static QCoro::Task<> setReadVibrationOn(bool on);

    // The password verifier of the last successful online login of a user on this device (secure storage).
    static QCoro::Task<> setOfflineVerifier(QString userId, QString verifier);
    static QCoro::Task<std::optional<QString>> getOfflineVerifier(QString userId);

    // Points the preferences at an INI file; an empty path restores the platform's own store.
    static void setPreferencesFileForTesting(QString path);
};
