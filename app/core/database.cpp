/*
 * Opens the SQLite file, brings its schema up to date and runs the reads and writes on it. Opening
 * follows a fixed order: file permissions, connection settings, create or upgrade, then loading
 * the table and column names that later guard what is spliced into SQL. TransactionScope undoes
 * whatever was not committed, so throwing out of a write is enough to roll it back. Bulk writes of
 * assets also keep the search index in step, and they rely on a transaction the caller has opened.
 */
#include "core/database.h"

#include "core/asset_insert.h"
#include "core/asset_search_index.h"
#include "core/database_schema.h"
#include "core/database_statement.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <vector>

Q_LOGGING_CATEGORY(lcDatabase, "velquin.db")

namespace {

QString s_path;
std::unique_ptr<AppDatabase> s_instance;

QString defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw DatabaseException(QStringLiteral("no application data folder on this system"));
    // mkpath also succeeds when the folder is there already.
    if (!QDir().mkpath(folder))
        throw DatabaseException(QStringLiteral("cannot create the folder %1").arg(folder));
    return QDir(folder).filePath(QStringLiteral("velquin_mobile.db"));
}

// The register, its users and their e-mail addresses are the owner's alone. SQLite gives the log and
// shared-memory files the mode of the database file, so a file created owner-only keeps them so too;
// files made by an older version are tightened on open.
void keepToOwner(const QString &file)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Creating the file here, before SQLite does, gives it the narrow mode from its first moment.
    // SQLite takes an empty file as a new database. A failure is only logged, since the open that
    // follows reports a file that cannot be used.
    if (!QFile::exists(file)) {
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            qCWarning(lcDatabase) << "cannot create" << file << created.errorString();
        return;
    }
    // The empty suffix stands for the database file itself; -journal is there for the case where
    // WAL is unavailable.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString part = file + QLatin1String(suffix);
        if (QFile::exists(part) && !QFile::setPermissions(part, ownerOnly))
            qCWarning(lcDatabase) << "cannot restrict the permissions of" << part;
    }
}

// Only names already checked against the schema reach this.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A transaction, or a savepoint inside one already open, that rolls back unless committed.
class TransactionScope {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so any wait for another connection happens
    // here and not halfway through the work. SQLite turns autocommit off inside a transaction,
    // which is how nesting is detected; a nested scope ignores the begin text. One savepoint name
    // serves any depth, because RELEASE and ROLLBACK TO act on the most recent savepoint of that
    // name.
    explicit TransactionScope(sqlite3 *db, const char *begin = "BEGIN IMMEDIATE")
        : m_db(db), m_nested(!sqlite3_get_autocommit(db))
    {
        execSql(m_db, m_nested ? "SAVEPOINT velquin_nested" : begin);
    }
    // A copy would end the same transaction a second time.
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;

    void commit()
    {
        execSql(m_db, m_nested ? "RELEASE velquin_nested" : "COMMIT");
        // Set only after the statement has succeeded: if COMMIT throws, the destructor still rolls
        // back.
        m_committed = true;
    }

    ~TransactionScope()
    {
        // SQLite itself rolls back after some errors (I/O, disk full); then there is nothing left to undo.
        if (m_committed || sqlite3_get_autocommit(m_db)) return;
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released
        // as well.
        const char *undo = m_nested ? "ROLLBACK TO velquin_nested; RELEASE velquin_nested" : "ROLLBACK";
        // A failure is logged, not thrown, because this destructor may be running while another
        // exception unwinds.
        if (sqlite3_exec(m_db, undo, nullptr, nullptr, nullptr) != SQLITE_OK)
            qCWarning(lcDatabase) << "rollback failed:" << sqlite3_errmsg(m_db);
    }

private:
    sqlite3 *m_db;
    bool m_nested;
    bool m_committed = false;
};

void bindAll(DbStatement &statement, const QVariantList &params)
{
    // SQLite would silently treat a parameter left unbound as NULL, so a wrong count is refused
    // before anything runs.
    if (statement.parameterCount() != params.size())
        throw DatabaseException(QStringLiteral("the statement takes %1 parameters, %2 given")
                                    .arg(statement.parameterCount())
                                    .arg(params.size()));
    for (int i = 0; i < params.size(); ++i)
        statement.bind(i + 1, params.at(i), QStringLiteral("parameter %1").arg(i + 1));
}

bool hasKeys(const QVariantMap &row, const QStringList &keys)
{
    // Both sides are in sorted key order, since the list came from QVariantMap::keys(), so one
    // pairwise walk is enough. Equal sizes keep that walk from running past the end of keys.
    if (row.size() != keys.size()) return false;
    auto key = keys.cbegin();
    for (auto it = row.keyBegin(); it != row.keyEnd(); ++it, ++key) {
        if (*it != *key) return false;
    }
    return true;
}

} // namespace

// The base class is built first and reads the message before it is moved into the member.
DatabaseException::DatabaseException(QString message, int code, int extendedCode)
    : VelquinError(QStringLiteral("DatabaseException(%1)").arg(message)), m_message(std::move(message)),
      m_code(code), m_extendedCode(extendedCode)
{}

void AppDatabase::setPath(const QString &file)
{
    if (s_instance)
        qCWarning(lcDatabase) << "database path changed while open; it applies when the database is reopened";
    s_path = file;
}

AppDatabase &AppDatabase::instance()
{
    // Nothing is cached until the open has fully succeeded, so a failed open is retried by the next call.
    if (!s_instance) {
        const QString file = s_path.isEmpty() ? defaultPath() : s_path;
        s_instance.reset(new AppDatabase(file));
    }
    return *s_instance;
}

bool AppDatabase::isOpen()
{
    return s_instance != nullptr;
}

std::unique_ptr<AppDatabase> AppDatabase::openConnection(const QString &file)
{
    // The constructor is private, out of reach of std::make_unique. The new connection goes
    // through the same configuration, upgrade check and schema loading as the shared one.
    return std::unique_ptr<AppDatabase>(new AppDatabase(file));
}

void AppDatabase::resetInstanceForTesting()
{
    s_instance.reset();
}

AppDatabase::AppDatabase(const QString &file) : m_path(file)
{
    keepToOwner(file);
    try {
        m_db = std::make_unique<SQLite::Database>(file.toStdString(),
                                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    } catch (const SQLite::Exception &error) {
        // Translated so that callers of an open have a single exception type to catch, with the
        // SQLite codes kept.
        throw DatabaseException(
            QStringLiteral("cannot open %1: %2").arg(file, QString::fromUtf8(error.what())),
            error.getErrorCode(), error.getExtendedErrorCode());
    }
    configure();
    createOrUpgrade();
    loadSchema();
    qCDebug(lcDatabase) << "database open:" << file;
}

// Defined here because the header only forward-declares the types its unique_ptrs hold. Members
// are destroyed in reverse order, so the prepared asset insert goes before the connection it was
// prepared on.
AppDatabase::~AppDatabase() = default;

void AppDatabase::configure()
{
    sqlite3 *db = m_db->getHandle();
    // Another connection to the file (a tool, or a second process before the instance lock refused it)
    // may hold the write lock for a moment; wait for it instead of failing at once.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // This setting belongs to the connection, not the file, and has no effect inside a
    // transaction, so it is made on each open and before the upgrade.
    execSql(db, "PRAGMA foreign_keys = ON");
    // A library built without foreign key support returns no row at all, hence the test of step()
    // before the value.
    if (DbStatement check(db, QByteArrayLiteral("PRAGMA foreign_keys"));
        !check.step() || !check.row().value(QStringLiteral("foreign_keys")).toBool())
        throw DatabaseException(QStringLiteral("this SQLite library cannot enforce foreign keys"));

    // A commit must survive a killed process and a power cut. In WAL mode a commit only appends to the
    // log, and synchronous=FULL syncs the log at every commit; NORMAL would keep the file consistent
    // but could lose the last commits on power loss, which would lose recorded field work.
    DbStatement journal(db, QByteArrayLiteral("PRAGMA journal_mode = WAL"));
    if (!journal.step() ||
        journal.row().value(QStringLiteral("journal_mode")).toString() != QLatin1String("wal"))
        qCWarning(lcDatabase) << "write-ahead log unavailable; using the rollback journal";
    // Only the first row was read, so the statement is still open until this ends it.
    journal.reset();
    execSql(db, "PRAGMA synchronous = FULL");
}

void AppDatabase::createOrUpgrade()
{
    sqlite3 *db = m_db->getHandle();
    const int version = int(
        queryOne(QStringLiteral("PRAGMA user_version"))->value(QStringLiteral("user_version")).toLongLong());
    // A first pull that never reached its end leaves the asset indexes it put off missing.
    const bool mend = version == schemaVersion &&
                      (DatabaseSchema::templatePiecesMissing(db) || DatabaseSchema::assetIndexesMissing(db));
    // The usual open ends here without taking a write lock. With schemaVersion 17, a file at 0
    // goes on to be created, one at 12 to be upgraded from 12, and one at 17 only to have missing
    // pieces added.
    if (version == schemaVersion && !mend) return;

    TransactionScope transaction(db, "BEGIN EXCLUSIVE");
    if (version == 0) {
        DatabaseSchema::create(db);
    } else if (version < schemaVersion) {
        DatabaseSchema::upgrade(db, version);
    } else if (mend) {
        if (DatabaseSchema::templatePiecesMissing(db)) {
            qCInfo(lcDatabase) << "adding the missing asset template table or columns";
            DatabaseSchema::addMissingTemplatePieces(db);
        }
        if (DatabaseSchema::assetIndexesMissing(db)) {
            qCInfo(lcDatabase) << "building the asset indexes a pull left out";
            DatabaseSchema::createAssetIndexes(db);
        }
    } else {
        // A newer app wrote this file; its schema is kept as it is.
        qCWarning(lcDatabase) << "database version" << version << "is newer than" << schemaVersion;
    }
    execSql(db, QByteArray("PRAGMA user_version = " + QByteArray::number(schemaVersion)).constData());
    transaction.commit();
}

void AppDatabase::loadSchema()
{
    sqlite3 *db = m_db->getHandle();
    // Read after the upgrade, so the lists match the tables as they now stand. A table added later
    // on this connection stays unknown to checkedColumns().
    m_tableNames = DatabaseSchema::tableNames(db);
    m_columns.clear();
    for (const QString &table : std::as_const(m_tableNames))
        m_columns.insert(table, DatabaseSchema::tableColumns(db, table));
    m_hasSearchIndex = AssetSearchIndex::exists(db);
}

QStringList AppDatabase::columns(const QString &table) const
{
    // An unknown table gives an empty list here, whereas checkedColumns() throws.
    return m_columns.value(table);
}

const QStringList &AppDatabase::checkedColumns(const QString &table) const
{
    const auto found = m_columns.constFind(table);
    if (found == m_columns.cend()) throw DatabaseException(QStringLiteral("unknown table '%1'").arg(table));
    return *found;
}

void AppDatabase::bulkInsert(const QString &table, const QList<QVariantMap> &rows)
{
    TransactionScope transaction(m_db->getHandle());
    insertRows(table, rows);
    transaction.commit();
}

void AppDatabase::insertRows(const QString &table, const QList<QVariantMap> &rows)
{
    writeRows(table, rows, false);
}

void AppDatabase::updateOrInsertRows(const QString &table, const QList<QVariantMap> &rows)
{
    writeRows(table, rows, true);
}

void AppDatabase::writeRows(const QString &table, const QList<QVariantMap> &rows, bool inPlace)
{
    const QStringList &known = checkedColumns(table);
    // An asset updated in place would reach the search index through its trigger as well as below.
    if (inPlace && table == QLatin1String("assets"))
        throw DatabaseException(QStringLiteral("assets are replaced, not updated in place"));
    sqlite3 *db = m_db->getHandle();
    // Without an open transaction each row would commit by itself, and a failure would leave half
    // a page behind.
    if (sqlite3_get_autocommit(db))
        throw DatabaseException(QStringLiteral("rows of '%1' inserted outside a transaction").arg(table));

    // Pages of a pull share one column set, so this usually holds a single statement.
    struct Prepared {
        QStringList keys;
        std::unique_ptr<DbStatement> statement;
    };
    std::vector<Prepared> prepared;
    Prepared *current = nullptr;

    // The search index follows a page of assets in two statements instead of a trigger per row.
    QStringList indexedIds;
    const bool indexed = m_hasSearchIndex && table == QLatin1String("assets");
    if (indexed) {
        for (const QVariantMap &row : rows) {
            if (const auto id = row.constFind(QStringLiteral("id")); id != row.cend())
                indexedIds.append(id->toString());
        }
        AssetSearchIndex::forgetRows(db, indexedIds);
    }

    for (const QVariantMap &row : rows) {
        // The statement of the previous row is tried first, then the others, and only then is a
        // new one prepared. Rows with keys {id, name}, {id, name, note}, {id, name} need two
        // statements: the third row finds the first one again.
        if (!current || !hasKeys(row, current->keys)) {
            current = nullptr;
            for (Prepared &candidate : prepared) {
                if (hasKeys(row, candidate.keys)) {
                    current = &candidate;
                    break;
                }
            }
        }
        if (!current) {
            const QStringList keys = row.keys();
            QStringList names;
            for (const QString &key : keys) {
                // Names cannot be bound as parameters, so only a column found in the schema may
                // enter the SQL text.
                if (!known.contains(key))
                    throw DatabaseException(
                        QStringLiteral("unknown column '%1' in table '%2'").arg(key, table));
                names.append(quoted(key));
            }
            QString sql =
                (inPlace ? QStringLiteral("INSERT INTO ") : QStringLiteral("INSERT OR REPLACE INTO ")) +
                quoted(table);
            if (keys.isEmpty()) {
                // SQLite does not accept an empty column list, so a row without keys takes this
                // form.
                sql += QStringLiteral(" DEFAULT VALUES");
            } else {
                QStringList marks(keys.size(), QStringLiteral("?"));
                sql += QStringLiteral(" (%1) VALUES (%2)")
                           .arg(names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
            }
            if (inPlace) {
                // The conflict clause below matches on id, so the statement makes no sense without
                // it.
                if (!keys.contains(QLatin1String("id")))
                    throw DatabaseException(
                        QStringLiteral("rows of '%1' need an id to be updated in place").arg(table));
                // For keys id and name this gives SET "name" = excluded."name" WHERE "name" IS NOT
                // excluded."name", where excluded is the incoming row. IS NOT also compares NULLs:
                // two NULLs count as equal, and NULL against a value as different, where <> would
                // yield NULL and skip the update.
                QStringList set, differs;
                for (const QString &key : keys) {
                    if (key == QLatin1String("id")) continue;
                    set.append(quoted(key) + QStringLiteral(" = excluded.") + quoted(key));
                    differs.append(quoted(key) + QStringLiteral(" IS NOT excluded.") + quoted(key));
                }
                sql += set.isEmpty()
                           ? QStringLiteral(" ON CONFLICT (\"id\") DO NOTHING")
                           : QStringLiteral(" ON CONFLICT (\"id\") DO UPDATE SET %1 WHERE %2")
                                 .arg(set.join(QLatin1String(", ")), differs.join(QLatin1String(" OR ")));
            }
            prepared.push_back({keys, std::make_unique<DbStatement>(db, sql)});
            // Taken again after push_back, which may have moved the vector's elements and left
            // older pointers dangling.
            current = &prepared.back();
        }
        DbStatement &statement = *current->statement;
        // SQL parameters count from 1. The map iterates in the key order the statement was built
        // from, so each value meets its own column.
        int index = 1;
        for (auto it = row.cbegin(); it != row.cend(); ++it, ++index)
            statement.bind(index, it.value(), it.key());
        statement.step();
        // Makes the statement ready to be bound again for the next row.
        statement.reset();
    }
    // Added once the last row is stored, to replace the entries forgotten before the loop.
    if (indexed) AssetSearchIndex::addRows(db, indexedIds);
}

void AppDatabase::insertAssets(const QList<Asset> &assets)
{
    sqlite3 *db = m_db->getHandle();
    if (sqlite3_get_autocommit(db))
        throw DatabaseException(QStringLiteral("rows of 'assets' inserted outside a transaction"));
    // Prepared on first use and kept for later pages, unlike the statements in writeRows(), which
    // last for one call.
    if (!m_assetInsert)
        m_assetInsert = std::make_unique<AssetInsert>(db, checkedColumns(QStringLiteral("assets")));
    QStringList indexedIds;
    if (m_hasSearchIndex) {
        indexedIds.reserve(assets.size());
        for (const Asset &asset : assets)
            indexedIds.append(asset.id());
        // Same order as in writeRows(): old entries out, rows written, new entries in.
        AssetSearchIndex::forgetRows(db, indexedIds);
    }
    for (const Asset &asset : assets)
        m_assetInsert->insert(asset);
    if (m_hasSearchIndex) AssetSearchIndex::addRows(db, indexedIds);
}

void AppDatabase::clearTable(const QString &table)
{
    // Called only for its exception on an unknown table; the columns are not needed.
    checkedColumns(table);
    execute(QStringLiteral("DELETE FROM ") + quoted(table));
}

void AppDatabase::resetDatabase()
{
    transaction([this] {
        // Emptied as a whole, not row by row through its trigger.
        if (m_hasSearchIndex) AssetSearchIndex::drop(m_db->getHandle());
        for (const QString &table : DatabaseSchema::resetOrder())
            clearTable(table);
        // Rebuilt in the same transaction, so a failure anywhere in the reset brings back both the
        // rows and their index.
        if (m_hasSearchIndex) AssetSearchIndex::create(m_db->getHandle());
        execute(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('last_synced_at', '')"));
    });
}

QList<QVariantMap> AppDatabase::query(const QString &sql, const QVariantList &params)
{
    DbStatement statement(m_db->getHandle(), sql);
    bindAll(statement, params);
    QList<QVariantMap> rows;
    while (statement.step())
        rows.append(statement.row());
    return rows;
}

std::optional<QVariantMap> AppDatabase::queryOne(const QString &sql, const QVariantList &params)
{
    DbStatement statement(m_db->getHandle(), sql);
    bindAll(statement, params);
    // Further rows are left unread, and the statement is closed on return.
    if (!statement.step()) return std::nullopt;
    return statement.row();
}

int AppDatabase::execute(const QString &sql, const QVariantList &params)
{
    DbStatement statement(m_db->getHandle(), sql);
    bindAll(statement, params);
    return statement.runToEnd();
}

void AppDatabase::transaction(const std::function<void()> &body)
{
    TransactionScope transaction(m_db->getHandle());
    // An exception from body skips the commit, and the scope's destructor rolls back as it passes
    // through.
    body();
    transaction.commit();
}

bool AppDatabase::deferAssetIndexes()
{
    sqlite3 *db = m_db->getHandle();
    bool deferred = false;
    // The test and the drop share one transaction, so no other connection can add an asset between
    // them. The early return leaves only the lambda: the transaction then commits unchanged and
    // the result stays false.
    transaction([&] {
        // Finished before the drop, which a statement still reading would keep from running.
        if (DbStatement any(db, QByteArrayLiteral("SELECT 1 FROM assets LIMIT 1")); any.step()) return;
        DatabaseSchema::dropAssetIndexes(db);
        deferred = true;
    });
    return deferred;
}

void AppDatabase::restoreAssetIndexes()
{
    transaction([this] { DatabaseSchema::createAssetIndexes(m_db->getHandle()); });
}

void AppDatabase::snapshot(const std::function<void()> &body)
{
    // A deferred transaction fixes its view of the file at the first read, not at BEGIN. Inside an
    // open transaction this is just a savepoint, and body sees that transaction's own uncommitted
    // changes.
    TransactionScope transaction(m_db->getHandle(), "BEGIN DEFERRED");
    body();
    transaction.commit();
}

qint64 AppDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db->getHandle());
}
