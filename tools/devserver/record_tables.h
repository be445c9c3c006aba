#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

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
    Custody,   // one record per asset in someone's custody; its id is the asset's id
    Approvals, // requests waiting for (or decided by) a manager
};
QList<Collection> allCollections();
QString collectionName(Collection collection); // also the table's name

// Where the register stands: every change takes the next sequence number, and a generation of the
// register (its epoch) starts again from 0. The text form "<time of the change>#<epoch>.<seq>" is what
// clients hold on to between pulls.
struct RegisterPosition {
    QString epoch;
    qint64 seq = 0;
    QString changedAt; // UTC, ISO 8601 with milliseconds

    QString text() const;
    // Nothing when the text is not in the form above.
    static std::optional<RegisterPosition> parse(const QString &text);
};

// One record ready for storage: its JSON text, and the values of its collection's indexedMembers() in
// that order (empty where the member is not a text).
struct EncodedRecord {
    QString id;
    QByteArray json;
    QStringList indexed;
};
EncodedRecord encodeRecord(Collection collection, const QJsonObject &record);

// One page of register changes for a pull, as stored JSON texts in change order.
struct ChangePage {
    QList<QByteArray> assets;
    QList<QByteArray> workOrders;
    RegisterPosition end; // the last change in the page, or the register's position on the last page
    bool hasMore = false;
};

// One entry of the log of what clients sent (uploads, custody calls, status changes).
struct LogEntry {
    QString kind;
    QString userId;
    QString receivedAt;
    QJsonValue body;
};

// The register in a SQLite file. Not thread-safe: Store serialises every use, and writes made through
// it between Store::batch's begin and end are committed together.
class RecordTables {
public:
    // Opens or creates the file and its tables; throws std::runtime_error naming the file.
    explicit RecordTables(const QString &path);
    ~RecordTables();
    RecordTables(const RecordTables &) = delete;
    RecordTables &operator=(const RecordTables &) = delete;

    std::optional<QJsonObject> record(Collection collection, const QString &id);
    QList<QJsonObject> records(Collection collection); // in the order first stored
    QList<QByteArray> recordTexts(Collection collection);
    int count(Collection collection);
    // Records whose indexed member (see indexedMembers) equals the value, in the order first stored.
    QList<QJsonObject> findBy(Collection collection, const QString &member, const QString &value);
    // The first stored asset with this QR code.
    std::optional<QJsonObject> assetByQr(const QString &qrCode);

    // Adds or replaces by "id" and moves the record to the newest position. A changed asset takes its
    // work orders along, so that a pull never delivers a work order before its asset.
    void put(Collection collection, const QJsonObject &record);
    void log(const QString &kind, const QString &userId, const QJsonValue &body);
    QList<LogEntry> logEntries(const QString &kind);

    // Changes after `afterSeq`: at most `limit` assets and work orders together, in change order.
    // A non-empty `assignedTo` limits the work orders to that user's.
    ChangePage changesAfter(qint64 afterSeq, int limit, const QString &assignedTo);
    RegisterPosition position() const;
    // The sequence number of the last change made at or before a UTC time text (0 before any).
    qint64 seqAt(const QString &utcTime);

    // Adds records to a new register, all as of the register's creation. Between beginBulkLoad() and
    // endBulkLoad() nothing is journalled: only for a file that is thrown away when loading fails.
    void insertFresh(Collection collection, const QList<EncodedRecord> &records);
    void beginBulkLoad();
    void endBulkLoad();

    void begin();
    void commit();
    void rollback();

    static QString nowText(); // UTC, ISO 8601 with milliseconds

private:
    SQLite::Statement &statement(const std::string &sql);
    void upsert(Collection collection, const EncodedRecord &record, qint64 seq, const QString &changedAt);
    std::pair<qint64, QString> nextChange();
    void loadPosition();

    std::unique_ptr<SQLite::Database> m_db;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
    RegisterPosition m_position;
};

// The members of a collection's records that are kept in columns of their own for look-ups.
QStringList indexedMembers(Collection collection);
