#pragma once

#include "core/errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace SQLite {
class Database;
}
class Asset;
class AssetInsert;

// Any failure of the local database: an SQLite error (constraint, I/O, a failed upgrade) or a table,
// column or value the register does not have. Text form "DatabaseException(<message>)".
class DatabaseException : public VelquinError {
public:
    explicit DatabaseException(QString message, int code = -1, int extendedCode = -1);
    QString message() const { return m_message; }
    int code() const { return m_code; }                 // the SQLite result code, -1 for our own checks
    int extendedCode() const { return m_extendedCode; } // the extended SQLite result code

private:
    QString m_message;
    int m_code;
    int m_extendedCode;
};

// The app's SQLite database: one shared handle per process, opened (created or upgraded) on first use.
// Rows are QVariantMaps: column name -> value; NULL is an invalid QVariant, INTEGER a qint64, REAL a
// double, TEXT a QString and BLOB a QByteArray. The shared handle belongs to the UI thread; a worker
// thread opens a connection of its own (openConnection) and uses it on that thread alone.
class AppDatabase {
public:
    static constexpr int schemaVersion = 17;
    // How long a statement waits for another connection's write lock before failing as busy.
    static constexpr int busyTimeoutMs = 5000;

    static void
    setPath(const QString &file);   // before the first instance(); the default is the app data folder
    static AppDatabase &instance(); // opens, creates or upgrades on first call; throws on failure
    // Whether instance() has opened the shared handle; readers that must not create a file ask first.
    static bool isOpen();

    // Another connection to a database file the shared handle has opened, for one worker thread. Writes
    // from two connections take turns: each waits up to busyTimeoutMs for the other's transaction.
    static std::unique_ptr<AppDatabase> openConnection(const QString &file);

    // Test seam: closes the shared handle and forgets it, so that the next instance() opens the file
    // named by setPath() again. Never called by the app itself.
    static void resetInstanceForTesting();

    // INSERT OR REPLACE of every row in one transaction; any failing row leaves none of them.
    void bulkInsert(const QString &table, const QList<QVariantMap> &rows);
    // The same INSERT OR REPLACE inside the transaction already open, without a savepoint of its own:
    // a failing row fails the caller's transaction as a whole.
    void insertRows(const QString &table, const QList<QVariantMap> &rows);
    // The same, except that a row whose id is stored already is updated in place, and only where a value
    // differs: it keeps its rowid, its children are not looked up again, and an unchanged row costs no
    // write. For parents that every page repeats.
    void updateOrInsertRows(const QString &table, const QList<QVariantMap> &rows);
    // insertRows of the assets' toRow() without building the maps: the bulk of a pull. The statement
    // is prepared once for this connection.
    void insertAssets(const QList<Asset> &assets);
    void clearTable(const QString &table);
    void resetDatabase();

    // Statements with positional "?" parameters. Values bind as: invalid/null -> NULL, bool -> 0/1,
    // integers -> INTEGER, floating point -> REAL, QString -> TEXT (a null QString is ''),
    // QByteArray -> BLOB; any other type is refused.
    QList<QVariantMap> query(const QString &sql, const QVariantList &params = {});
    std::optional<QVariantMap> queryOne(const QString &sql, const QVariantList &params = {});
    int execute(const QString &sql, const QVariantList &params = {}); // returns the number of changed rows
    qint64 lastInsertId() const; // rowid of the last row inserted on this connection

    // Runs body in a transaction (a savepoint when one is already open): commits when it returns,
    // rolls back and rethrows when it throws.
    void transaction(const std::function<void()> &body);
    // For a first pull: when the register holds no asset, drops the asset indexes that serve only
    // lookups, so that the pull's pages do not write all over them, and says so. restoreAssetIndexes
    // builds them again at the pull's end; the next opening of the file does it if the pull never got
    // there. Meanwhile lookups by tag or room read the whole table.
    bool deferAssetIndexes();
    void restoreAssetIndexes();
    // Runs body in a read transaction: all its queries see one state of the file, and writers on other
    // connections are not held up meanwhile (WAL).
    void snapshot(const std::function<void()> &body);

    // Tables and their columns as found at open; only these names are ever spliced into SQL.
    QStringList tables() const { return m_tableNames; }
    QStringList columns(const QString &table) const;

    QString path() const { return m_path; }
    // Whether the file has the asset search index (a file a newer version wrote may not).
    bool hasSearchIndex() const { return m_hasSearchIndex; }

    // The raw connection for measured hot spots; its calls throw SQLite::Exception.
    SQLite::Database &handle() { return *m_db; }

    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

private:
    explicit AppDatabase(const QString &file);

    void configure();
    void createOrUpgrade();
    void loadSchema();
    const QStringList &checkedColumns(const QString &table) const;
    void writeRows(const QString &table, const QList<QVariantMap> &rows, bool inPlace);

    std::unique_ptr<SQLite::Database> m_db;
    QString m_path;
    QStringList m_tableNames;
    QHash<QString, QStringList> m_columns;
    bool m_hasSearchIndex = false;
    std::unique_ptr<AssetInsert> m_assetInsert; // finalized before the connection closes
};
