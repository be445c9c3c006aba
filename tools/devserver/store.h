#pragma once

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

// The register the server hands out, one table of JSON records per kind, keyed by their "id".
enum class Collection {
    Properties,
    Floors,
    Spaces,
    AssetTemplates,
    Assets,
    WorkOrders,
    InventoryCampaigns,
    InventoryAssignments,
};
QList<Collection> allCollections();
QString collectionName(Collection collection); // also the state file's base name

struct UserRecord {
    QString id;
    QString email;
    QString username;
    QString role;
    QStringList roles;
    QString passwordHash; // encoded Argon2id; never leaves the server

    QJsonObject toPublicJson() const; // the login reply's "user"
    QJsonObject toStoredJson() const;
    static std::optional<UserRecord> fromStoredJson(const QJsonObject &json);
    bool operator==(const UserRecord &other) const = default;
};

// Thread-safe state of one server, persisted as JSON files in its data folder. Every change is written
// at once, atomically (temporary file and rename), so a crash never leaves half a file behind.
class Store {
public:
    explicit Store(QString dataDir);

    // Creates the folder (owner-only) and loads what is there. A file that cannot be read fails the
    // start rather than being overwritten; `error` names it.
    bool open(QString *error);
    QString dataDir() const { return m_dataDir; }

    // The seed the generated content came from; empty for a new folder.
    QString seed() const;
    // Replaces users, tokens and every collection with freshly generated content.
    void reset(const QString &seed, const QList<UserRecord> &users,
               const QMap<Collection, QList<QJsonObject>> &records);

    QList<UserRecord> users() const;
    std::optional<UserRecord> userById(const QString &id) const;
    // E-mail compared case-insensitively, user name exactly.
    std::optional<UserRecord> findUserByLogin(const QString &identifier) const;
    // Adds users or replaces those with the same id.
    void upsertUsers(const QList<UserRecord> &users);

    // A new random bearer token for the user; only its SHA-256 is kept.
    QString issueToken(const QString &userId);
    std::optional<UserRecord> userForToken(const QString &token) const;

    QList<QJsonObject> records(Collection collection) const;
    std::optional<QJsonObject> record(Collection collection, const QString &id) const;
    int recordCount(Collection collection) const;
    // Adds or replaces by "id"; records without a text "id" are refused (false).
    bool upsertRecords(Collection collection, const QList<QJsonObject> &records);

private:
    struct Table {
        QList<QJsonObject> rows;
        QHash<QString, qsizetype> indexById;
    };

    QString filePath(const QString &name) const;
    bool load(const QString &name, QJsonDocument *out, QString *error) const;
    void write(const QString &name, const QJsonDocument &document) const;
    const Table &table(Collection collection) const;
    void saveMeta() const;
    void saveUsers() const;
    void saveTokens() const;
    void saveCollection(Collection collection) const;
    static void rebuildIndex(Table &table);

    const QString m_dataDir;
    mutable std::mutex m_mutex;
    QString m_seed;
    QList<UserRecord> m_users;
    QHash<QString, QString> m_tokenOwners; // sha256(token) -> user id
    QMap<Collection, Table> m_tables;
};
