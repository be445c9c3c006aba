#pragma once

#include "record_tables.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct UserRecord {
    QString id;
    QString email;
    QString username;
    QString role;
    QStringList roles;
    QString passwordHash; // encoded Argon2id; never leaves the server

    QJsonObject toPublicJson() const; // the login reply's "user"
    bool isManager() const;           // a manager or an administrator, by either role field
    QJsonObject toStoredJson() const;
    static std::optional<UserRecord> fromStoredJson(const QJsonObject &json);
    bool operator==(const UserRecord &other) const = default;
};

// Receives generated records collection by collection, in batches.
using RecordSink = std::function<void(Collection, const QList<EncodedRecord> &)>;

// Thread-safe state of one server in its data folder: the register in a SQLite file, users and tokens as
// JSON files written atomically (temporary file and rename), so a crash never leaves half a file behind.
class Store {
public:
    explicit Store(QString dataDir);
    ~Store();

    // Creates the folder (owner-only) and loads what is there. A file that cannot be read fails the
    // start rather than being overwritten; `error` names it.
    bool open(QString *error);
    QString dataDir() const { return m_dataDir; }

    // The seed and register size the generated content came from; empty and -1 for a new folder.
    QString seed() const;
    int generatedAssets() const;
    // Replaces users, tokens and every collection with freshly generated content.
    void reset(const QString &seed, const QList<UserRecord> &users,
               const QMap<Collection, QList<QJsonObject>> &records);
    // The same, for content too large to hold at once: `produce` hands it over in batches. When it
    // throws, the folder is left without a register and is generated afresh on the next start.
    void reset(const QString &seed, int generatedAssets, const QList<UserRecord> &users,
               const std::function<void(const RecordSink &)> &produce);

    QList<UserRecord> users() const;
    std::optional<UserRecord> userById(const QString &id) const;
    // E-mail compared case-insensitively, user name exactly.
    std::optional<UserRecord> findUserByLogin(const QString &identifier) const;
    // Adds users or replaces those with the same id.
    void upsertUsers(const QList<UserRecord> &users);

    // A new random bearer token for the user, valid for the token lifetime; only its SHA-256 is kept.
    QString issueToken(const QString &userId);
    // The token's user while the token is valid; nothing once it has expired.
    std::optional<UserRecord> userForToken(const QString &token) const;
    void setTokenLifetime(std::chrono::seconds lifetime);

    QList<QJsonObject> records(Collection collection) const; // in the order first stored
    QList<QByteArray> recordTexts(Collection collection) const;
    std::optional<QJsonObject> record(Collection collection, const QString &id) const;
    int recordCount(Collection collection) const;
    // Adds or replaces by "id", as one change; records without a text "id" are refused (false).
    bool upsertRecords(Collection collection, const QList<QJsonObject> &records);

    // Runs `work` alone on the register inside one transaction: what it writes is committed when it
    // returns and rolled back when it throws (the exception goes on to the caller).
    void batch(const std::function<void(RecordTables &)> &work);

    RegisterPosition position() const;
    // What clients sent, by kind ("mobile-upload", "custody/accept", ...), oldest first.
    QList<LogEntry> received(const QString &kind) const;
    // Every record of every mobile upload, in arrival order.
    QList<QJsonObject> uploadedSweeps() const;

private:
    QString filePath(const QString &name) const;
    bool load(const QString &name, QJsonDocument *out, QString *error) const;
    void write(const QString &name, const QJsonDocument &document) const;
    void saveMeta() const;
    void saveUsers() const;
    void saveTokens() const;

    const QString m_dataDir;
    mutable std::mutex m_mutex;
    QString m_seed;
    int m_generatedAssets = -1;
    QList<UserRecord> m_users;
    struct TokenOwner {
        QString userId;
        QDateTime expiresAt; // UTC
    };
    QHash<QString, TokenOwner> m_tokenOwners; // sha256(token) -> owner
    std::chrono::seconds m_tokenLifetime = std::chrono::hours(24);
    std::unique_ptr<RecordTables> m_tables;
};
