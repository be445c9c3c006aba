/*
 * Keeps small values across restarts in two stores: the preferences, through QSettings, and secure
 * storage, for the login token and the offline verifiers. Plain texts pass through readText and
 * writeText, and every change to the preferences ends in commit, which throws if saving failed.
 * The last pull time has two sources, a mark in the database and a copy in the preferences; the
 * getters prefer the mark while the database is open. Saving or clearing a token also has to deal
 * with one still in the preferences, because getToken falls back to it.
 */
#include "core/settings_service.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/last_pull_mark.h"
#include "platform/secure_storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <memory>

namespace {

const QString serverUrlKey = QStringLiteral("server_url");
const QString tokenKey = QStringLiteral("auth_token");
const QString userIdKey = QStringLiteral("user_id");
const QString usernameKey = QStringLiteral("username");
const QString userRoleKey = QStringLiteral("user_role");
const QString userRolesKey = QStringLiteral("user_roles");
const QString lastSyncKey = QStringLiteral("last_synced_at");
const QString lastSyncUserKey = QStringLiteral("last_synced_by");
const QString confirmedTagsKey = QStringLiteral("confirmed_tags");
const QString readSoundsKey = QStringLiteral("read_sounds_on");
const QString readVibrationKey = QStringLiteral("read_vibration_on");
// Secure storage cannot list its keys, so the users holding a verifier are listed under a key of their own.
const QString verifierUsersKey = QStringLiteral("offline_verifier_user_ids");

QString verifierKey(const QString &userId)
{
    // The id is appended as it stands, so writing, reading and clearing must use the same
    // spelling: user "42" gives "offline_verifier_42".
    return QStringLiteral("offline_verifier_") + userId;
}

QString &preferencesFile()
{
    // One variable for the whole process, handed out by reference: setPreferencesFileForTesting
    // assigns through it and openPreferences reads it on each call.
    static QString path;
    return path;
}

std::unique_ptr<QSettings> openPreferences()
{
    if (!preferencesFile().isEmpty())
        return std::make_unique<QSettings>(preferencesFile(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("velquin"), QStringLiteral("velquin_mobile"));
}

// Written through at once, so that a crash right after a call loses nothing.
void commit(QSettings &settings)
{
    // QSettings reports a failed write through status() instead of throwing, so the status is
    // checked only after sync() has tried to write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw PlatformException(
            QStringLiteral("preferences_error"),
            QStringLiteral("Could not save the preferences to %1").arg(settings.fileName()));
    }
}

std::optional<QString> readText(const QString &key)
{
    const auto settings = openPreferences();
    const QVariant value = settings->value(key);
    // An absent key gives nullopt, while a stored empty text gives an optional that holds an empty
    // string. Callers testing the optional see these as different cases.
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

void writeText(const QString &key, const QString &value)
{
    const auto settings = openPreferences();
    settings->setValue(key, value);
    commit(*settings);
}

void removeKeys(const QStringList &keys)
{
    // One store object and one commit serve the whole list. Removing a key that is not there does
    // nothing, so callers pass keys without checking them first.
    const auto settings = openPreferences();
    for (const QString &key : keys)
        settings->remove(key);
    commit(*settings);
}

// The shared pointer is taken by value so that the coroutine itself keeps the storage alive while
// the read is suspended.
QCoro::Task<QStringList> verifierUsers(std::shared_ptr<SecureStorage> storage)
{
    const std::optional<QString> text = co_await storage->read(verifierUsersKey);
    QStringList users;
    if (!text) co_return users;
    // Text that does not parse as a JSON array yields an empty array here, so it reads as no users
    // and raises no error.
    const QJsonArray array = QJsonDocument::fromJson(text->toUtf8()).array();
    for (const QJsonValue &value : array) {
        if (value.isString()) users.append(value.toString());
    }
    co_return users;
}

// Only a database already open is read: the preferences alone must not create one.
std::optional<LastPullMark::Mark> pulledMark()
{
    if (!AppDatabase::isOpen()) return std::nullopt;
    return LastPullMark::read(AppDatabase::instance());
}

void clearPulledMark()
{
    if (AppDatabase::isOpen()) LastPullMark::clear(AppDatabase::instance());
}

} // namespace

QCoro::Task<std::optional<QString>> SettingsService::getServerUrl()
{
    co_return readText(serverUrlKey);
}

QCoro::Task<> SettingsService::setServerUrl(QString url)
{
    writeText(serverUrlKey, url);
    // Nothing is awaited in this method; the co_return is what makes it a coroutine that can
    // produce its Task. The other setters that end this way need it for the same reason.
    co_return;
}

QCoro::Task<std::optional<QString>> SettingsService::getToken()
{
    const auto storage = SecureStorage::sharedInstance();
    if (std::optional<QString> token = co_await storage->read(tokenKey)) co_return token;

    // An earlier installation kept the token in the preferences, in the clear: move it, keeping the login.
    const std::optional<QString> legacy = readText(tokenKey);
    if (!legacy) co_return std::nullopt;
    // Secure storage is written before the old copy is removed. If the write throws, the
    // preferences still hold the token and the next call tries the move again.
    co_await storage->write(tokenKey, *legacy);
    removeKeys({tokenKey});
    qCInfo(lcVelquinSettings) << "Moved the login token from the preferences to secure storage";
    co_return legacy;
}

QCoro::Task<> SettingsService::setToken(QString token)
{
    co_await SecureStorage::sharedInstance()->write(tokenKey, token);
    // A legacy copy in the clear would outlive this login and come back after a logout.
    if (readText(tokenKey)) removeKeys({tokenKey});
}

QCoro::Task<std::optional<QString>> SettingsService::getUserId()
{
    co_return readText(userIdKey);
}

QCoro::Task<std::optional<QString>> SettingsService::getUsername()
{
    co_return readText(usernameKey);
}

QCoro::Task<std::optional<QString>> SettingsService::getUserRole()
{
    co_return readText(userRoleKey);
}

QCoro::Task<QStringList> SettingsService::getUserRoles()
{
    const auto settings = openPreferences();
    // A missing key gives an empty list, and a single role that the store returns as plain text
    // becomes a list of one.
    co_return settings->value(userRolesKey).toStringList();
}

QCoro::Task<> SettingsService::saveUser(QString userId, QString username, QString role, QStringList roles)
{
    // The four values go through one store object and one commit, and each call overwrites all of
    // them, so no role of a previous user is left beside a new id.
    const auto settings = openPreferences();
    settings->setValue(userIdKey, userId);
    settings->setValue(usernameKey, username);
    settings->setValue(userRoleKey, role);
    settings->setValue(userRolesKey, roles);
    commit(*settings);
    co_return;
}

// Ends the login only. The last pull time, its owner, the confirmed tags and the offline verifiers
// stay, so getLastSyncFor can still tell whether the next user is the one who pulled.
QCoro::Task<> SettingsService::clearAuth()
{
    co_await SecureStorage::sharedInstance()->remove(tokenKey);
    // The legacy token goes too, or the next getToken would move it back and undo the logout.
    removeKeys({tokenKey, userIdKey, usernameKey, userRoleKey, userRolesKey});
}

QCoro::Task<> SettingsService::clearAllSyncAndAuth()
{
    const auto storage = SecureStorage::sharedInstance();
    co_await storage->remove(tokenKey);
    removeKeys({tokenKey, userIdKey, usernameKey, userRoleKey, userRolesKey, lastSyncKey, lastSyncUserKey,
                confirmedTagsKey});
    // The mark has to go along with the preferences' copy, or getLastSync would still return its
    // time.
    clearPulledMark();

    // The list is read first and deleted last. If removing one verifier throws, the list still
    // names them all, and a second run can finish the work.
    const QStringList users = co_await verifierUsers(storage);
    for (const QString &userId : users)
        co_await storage->remove(verifierKey(userId));
    co_await storage->remove(verifierUsersKey);
}

QCoro::Task<std::optional<QString>> SettingsService::getLastSync()
{
    if (const std::optional<LastPullMark::Mark> mark = pulledMark()) co_return mark->time;
    co_return readText(lastSyncKey);
}

QCoro::Task<> SettingsService::setLastSync(QString timestamp)
{
    writeText(lastSyncKey, timestamp);
    // The time just set is the newest; a page's mark would otherwise win over it.
    clearPulledMark();
    co_return;
}

// Unlike setLastSync, this leaves the database and its mark alone, so while a readable mark exists
// getLastSync goes on returning the mark's time.
void SettingsService::storeLastSyncCopy(const QString &timestamp)
{
    writeText(lastSyncKey, timestamp);
}

QCoro::Task<> SettingsService::setLastSyncUser(QString userId)
{
    writeText(lastSyncUserKey, userId);
    co_return;
}

QCoro::Task<std::optional<QString>> SettingsService::getLastSyncFor(QString userId)
{
    // With a mark left by user "u1", asking for "u1" gives the mark's time and asking for "u2"
    // gives nullopt, whatever owner the preferences name.
    const std::optional<QString> owner = readText(lastSyncUserKey);
    const std::optional<LastPullMark::Mark> mark = pulledMark();
    // A page stored for another user: the rows of this one's earlier pull may be mixed with it.
    if (mark && !mark->user.isEmpty()) {
        if (mark->user != userId) co_return std::nullopt;
        co_return mark->time;
    }
    // Reached when there is no mark or the mark names no user, so the owner in the preferences
    // decides. With no owner recorded, the time is returned to whoever asks.
    if (owner && *owner != userId) co_return std::nullopt;
    if (mark) co_return mark->time;
    co_return readText(lastSyncKey);
}

QCoro::Task<> SettingsService::confirmTag(QString assetId)
{
    // The ids form one comma-separated text, so an id must not contain a comma. "a1,a2" plus "a3"
    // becomes "a1,a2,a3", and adding "a2" again leaves the text as it was. An empty text is not
    // split, since that would give one empty piece and store ",a1".
    const QString stored = readText(confirmedTagsKey).value_or(QString());
    // Empty pieces of a damaged value are kept here; getConfirmedTagIds drops them.
    QStringList ids = stored.isEmpty() ? QStringList() : stored.split(QLatin1Char(','));
    if (!ids.contains(assetId)) ids.append(assetId);
    writeText(confirmedTagsKey, ids.join(QLatin1Char(',')));
    co_return;
}

QCoro::Task<QSet<QString>> SettingsService::getConfirmedTagIds()
{
    const QString stored = readText(confirmedTagsKey).value_or(QString());
    const QStringList ids = stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
    co_return QSet<QString>(ids.cbegin(), ids.cend());
}

QCoro::Task<bool> SettingsService::getReadSoundsOn()
{
    // An absent key compares unequal to any text, so the setting starts as on; only the exact text
    // "false" turns it off.
    co_return readText(readSoundsKey) != QStringLiteral("false");
}

QCoro::Task<> SettingsService::setReadSoundsOn(bool on)
{
    writeText(readSoundsKey, on ? QStringLiteral("true") : QStringLiteral("false"));
    co_return;
}

QCoro::Task<bool> SettingsService::getReadVibrationOn()
{
    co_return readText(readVibrationKey) != QStringLiteral("false");
}

QCoro::Task<> SettingsService::setReadVibrationOn(bool on)
{
    writeText(readVibrationKey, on ? QStringLiteral("true") : QStringLiteral("false"));
    co_return;
}

QCoro::Task<> SettingsService::setOfflineVerifier(QString userId, QString verifier)
{
    const auto storage = SecureStorage::sharedInstance();
    // Listed before it is written, so that no verifier can escape clearAllSyncAndAuth.
    QStringList users = co_await verifierUsers(storage);
    // A user already listed keeps the list as it is, and only the verifier below is replaced.
    if (!users.contains(userId)) {
        users.append(userId);
        const QJsonArray array = QJsonArray::fromStringList(users);
        co_await storage->write(verifierUsersKey,
                                QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }
    co_await storage->write(verifierKey(userId), verifier);
}

QCoro::Task<std::optional<QString>> SettingsService::getOfflineVerifier(QString userId)
{
    co_return co_await SecureStorage::sharedInstance()->read(verifierKey(userId));
}

void SettingsService::setPreferencesFileForTesting(QString path)
{
    // Takes effect from the next call, since no QSettings object outlives the call that opened it.
    preferencesFile() = std::move(path);
}
