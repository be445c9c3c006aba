#include "store.h"

#include "passwords.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

namespace {

const QString kMetaFile = QStringLiteral("meta");
const QString kUsersFile = QStringLiteral("users");
const QString kTokensFile = QStringLiteral("tokens");

QJsonArray toArray(const QList<QJsonObject> &objects)
{
    QJsonArray array;
    for (const QJsonObject &object : objects)
        array.append(object);
    return array;
}

} // namespace

QList<Collection> allCollections()
{
    return {Collection::Properties,
            Collection::Floors,
            Collection::Spaces,
            Collection::AssetTemplates,
            Collection::Assets,
            Collection::WorkOrders,
            Collection::InventoryCampaigns,
            Collection::InventoryAssignments};
}

QString collectionName(Collection collection)
{
    switch (collection) {
    case Collection::Properties:
        return QStringLiteral("properties");
    case Collection::Floors:
        return QStringLiteral("floors");
    case Collection::Spaces:
        return QStringLiteral("spaces");
    case Collection::AssetTemplates:
        return QStringLiteral("asset_templates");
    case Collection::Assets:
        return QStringLiteral("assets");
    case Collection::WorkOrders:
        return QStringLiteral("work_orders");
    case Collection::InventoryCampaigns:
        return QStringLiteral("inventory_campaigns");
    case Collection::InventoryAssignments:
        return QStringLiteral("inventory_assignments");
    }
    return {};
}

QJsonObject UserRecord::toPublicJson() const
{
    return {{"id", id},
            {"email", email},
            {"username", username},
            {"role", role},
            {"roles", QJsonArray::fromStringList(roles)}};
}

QJsonObject UserRecord::toStoredJson() const
{
    QJsonObject json = toPublicJson();
    json.insert("password_hash", passwordHash);
    return json;
}

std::optional<UserRecord> UserRecord::fromStoredJson(const QJsonObject &json)
{
    for (const char *key : {"id", "email", "username", "role", "password_hash"})
        if (!json.value(key).isString()) return std::nullopt;
    if (!json.value("roles").isArray()) return std::nullopt;
    UserRecord user{json.value("id").toString(),
                    json.value("email").toString(),
                    json.value("username").toString(),
                    json.value("role").toString(),
                    {},
                    json.value("password_hash").toString()};
    for (const QJsonValue &role : json.value("roles").toArray())
        user.roles.append(role.toString());
    return user;
}

Store::Store(QString dataDir) : m_dataDir(std::move(dataDir))
{
    for (Collection collection : allCollections())
        m_tables.insert(collection, {});
}

bool Store::open(QString *error)
{
    std::lock_guard lock(m_mutex);
    QDir dir(m_dataDir);
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral("."))) {
            *error = QStringLiteral("cannot create data folder %1").arg(m_dataDir);
            return false;
        }
        // Password and token hashes live here: keep a folder of our own private to its owner.
        QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QJsonDocument meta, users, tokens;
    if (!load(kMetaFile, &meta, error) || !load(kUsersFile, &users, error) ||
        !load(kTokensFile, &tokens, error))
        return false;

    m_seed = meta.object().value("seed").toString();
    m_users.clear();
    for (const QJsonValue &value : users.array()) {
        const auto user = UserRecord::fromStoredJson(value.toObject());
        if (!user) {
            *error = QStringLiteral("%1 holds a malformed user").arg(filePath(kUsersFile));
            return false;
        }
        m_users.append(*user);
    }
    m_tokenOwners.clear();
    for (const QJsonValue &value : tokens.array()) {
        const QJsonObject token = value.toObject();
        m_tokenOwners.insert(token.value("token_sha256").toString(), token.value("user_id").toString());
    }
    for (Collection collection : allCollections()) {
        QJsonDocument rows;
        if (!load(collectionName(collection), &rows, error)) return false;
        Table &table = m_tables[collection];
        table.rows.clear();
        for (const QJsonValue &row : rows.array())
            table.rows.append(row.toObject());
        rebuildIndex(table);
    }
    return true;
}

QString Store::seed() const
{
    std::lock_guard lock(m_mutex);
    return m_seed;
}

void Store::reset(const QString &seed, const QList<UserRecord> &users,
                  const QMap<Collection, QList<QJsonObject>> &records)
{
    std::lock_guard lock(m_mutex);
    m_seed = seed;
    m_users = users;
    m_tokenOwners.clear();
    for (Collection collection : allCollections()) {
        Table &table = m_tables[collection];
        table.rows = records.value(collection);
        rebuildIndex(table);
        saveCollection(collection);
    }
    saveUsers();
    saveTokens();
    // Written last: a folder whose reset was interrupted is regenerated on the next start.
    saveMeta();
}

QList<UserRecord> Store::users() const
{
    std::lock_guard lock(m_mutex);
    return m_users;
}

std::optional<UserRecord> Store::userById(const QString &id) const
{
    std::lock_guard lock(m_mutex);
    for (const UserRecord &user : m_users)
        if (user.id == id) return user;
    return std::nullopt;
}

std::optional<UserRecord> Store::findUserByLogin(const QString &identifier) const
{
    std::lock_guard lock(m_mutex);
    if (identifier.isEmpty()) return std::nullopt;
    for (const UserRecord &user : m_users)
        if (user.email.compare(identifier, Qt::CaseInsensitive) == 0 || user.username == identifier)
            return user;
    return std::nullopt;
}

void Store::upsertUsers(const QList<UserRecord> &users)
{
    std::lock_guard lock(m_mutex);
    for (const UserRecord &user : users) {
        auto it = std::find_if(m_users.begin(), m_users.end(),
                               [&](const UserRecord &existing) { return existing.id == user.id; });
        if (it != m_users.end())
            *it = user;
        else
            m_users.append(user);
    }
    saveUsers();
}

QString Store::issueToken(const QString &userId)
{
    const QString token = Passwords::randomHex(32);
    std::lock_guard lock(m_mutex);
    m_tokenOwners.insert(Passwords::sha256Hex(token), userId);
    saveTokens();
    return token;
}

std::optional<UserRecord> Store::userForToken(const QString &token) const
{
    if (token.isEmpty()) return std::nullopt;
    const QString digest = Passwords::sha256Hex(token);
    std::lock_guard lock(m_mutex);
    const auto owner = m_tokenOwners.constFind(digest);
    if (owner == m_tokenOwners.constEnd()) return std::nullopt;
    for (const UserRecord &user : m_users)
        if (user.id == owner.value()) return user;
    return std::nullopt;
}

QList<QJsonObject> Store::records(Collection collection) const
{
    std::lock_guard lock(m_mutex);
    return table(collection).rows;
}

std::optional<QJsonObject> Store::record(Collection collection, const QString &id) const
{
    std::lock_guard lock(m_mutex);
    const Table &rows = table(collection);
    const auto it = rows.indexById.constFind(id);
    if (it == rows.indexById.constEnd()) return std::nullopt;
    return rows.rows.at(it.value());
}

int Store::recordCount(Collection collection) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(table(collection).rows.size());
}

bool Store::upsertRecords(Collection collection, const QList<QJsonObject> &records)
{
    for (const QJsonObject &record : records)
        if (!record.value("id").isString() || record.value("id").toString().isEmpty()) return false;
    std::lock_guard lock(m_mutex);
    Table &rows = m_tables[collection];
    for (const QJsonObject &record : records) {
        const QString id = record.value("id").toString();
        const auto it = rows.indexById.constFind(id);
        if (it != rows.indexById.constEnd()) {
            rows.rows[it.value()] = record;
        } else {
            rows.indexById.insert(id, rows.rows.size());
            rows.rows.append(record);
        }
    }
    saveCollection(collection);
    return true;
}

QString Store::filePath(const QString &name) const
{
    return QDir(m_dataDir).filePath(name + QStringLiteral(".json"));
}

bool Store::load(const QString &name, QJsonDocument *out, QString *error) const
{
    QFile file(filePath(name));
    if (!file.exists()) {
        // An absent file is an empty one; the meta file is the only object.
        *out = name == kMetaFile ? QJsonDocument(QJsonObject()) : QJsonDocument(QJsonArray());
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const bool expectObject = name == kMetaFile;
    if (parseError.error != QJsonParseError::NoError || document.isObject() != expectObject) {
        *error = QStringLiteral("%1 is not valid state (%2); move it away or pick another data folder")
                     .arg(file.fileName(), parseError.error != QJsonParseError::NoError
                                               ? parseError.errorString()
                                               : QStringLiteral("wrong JSON type"));
        return false;
    }
    *out = document;
    return true;
}

void Store::write(const QString &name, const QJsonDocument &document) const
{
    QSaveFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()).toStdString());
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

void Store::saveMeta() const
{
    write(kMetaFile, QJsonDocument(QJsonObject{{"seed", m_seed}, {"format", 1}}));
}

void Store::saveUsers() const
{
    QJsonArray array;
    for (const UserRecord &user : m_users)
        array.append(user.toStoredJson());
    write(kUsersFile, QJsonDocument(array));
}

void Store::saveTokens() const
{
    QJsonArray array;
    for (auto it = m_tokenOwners.constBegin(); it != m_tokenOwners.constEnd(); ++it)
        array.append(QJsonObject{{"token_sha256", it.key()}, {"user_id", it.value()}});
    write(kTokensFile, QJsonDocument(array));
}

void Store::saveCollection(Collection collection) const
{
    write(collectionName(collection), QJsonDocument(toArray(table(collection).rows)));
}

const Store::Table &Store::table(Collection collection) const
{
    return *m_tables.constFind(collection); // every collection is inserted by the constructor
}

void Store::rebuildIndex(Table &table)
{
    table.indexById.clear();
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        table.indexById.insert(table.rows.at(i).value("id").toString(), i);
}
