#include "core/database_schema.h"

#include "core/asset_search_index.h"
#include "core/database.h"
#include "core/database_statement.h"

#include <sqlite3.h>

namespace {

// Indexes on the child side of a parent key. Replacing a parent row (every pulled page replaces the
// locations and assets it names) makes SQLite look for its children; without these it reads the whole
// child table each time.
const char *const kFloorsByProperty =
    "CREATE INDEX IF NOT EXISTS idx_floors_property_id ON floors(property_id)";
const char *const kSpacesByFloor = "CREATE INDEX IF NOT EXISTS idx_spaces_floor_id ON spaces(floor_id)";
const char *const kWorkOrdersByAsset =
    "CREATE INDEX IF NOT EXISTS idx_work_orders_asset_id ON work_orders(asset_id)";

// Lookups by tag and by room. A first pull into an empty register goes without them and builds them
// once at its end: a page of assets lands all over them, which made most of its writes.
const char *const kAssetsByTag = "CREATE INDEX IF NOT EXISTS idx_assets_rfid_tag ON assets(rfid_tag)";
const char *const kAssetsByRoom = "CREATE INDEX IF NOT EXISTS idx_assets_space_id ON assets(space_id)";

// What a maintenance check recorded beyond its queued row: the notes and each item's outcome (a JSON
// array of {"item", "passed"}). It goes when its queued row goes.
const char *const kPmCheckDetails =
    "CREATE TABLE IF NOT EXISTS pm_check_details ("
    "queue_id TEXT PRIMARY KEY REFERENCES offline_sweeps(id) ON DELETE CASCADE, "
    "notes TEXT NOT NULL DEFAULT '', checklist TEXT NOT NULL)";

// Issue reports not yet taken by the server, with the exact body to send. No reference to work_orders:
// a pull or a reset of that table must not take a report the server has never heard of with it.
const char *const kIssueReportQueue =
    "CREATE TABLE IF NOT EXISTS pending_issue_reports ("
    "work_order_id TEXT PRIMARY KEY, body TEXT NOT NULL, created_at TEXT NOT NULL)";

// Creation order matters: parents before children, the asset indexes right after assets, the
// sync_meta row right after its table.
const char *const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS pending_custody_actions ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, qr_code TEXT NOT NULL, action TEXT NOT NULL, "
    "timestamp TEXT NOT NULL, payload TEXT)",

    "CREATE TABLE properties ("
    "id TEXT PRIMARY KEY, name TEXT NOT NULL, code TEXT NOT NULL, "
    "epc_code INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)",

    "CREATE TABLE floors ("
    "id TEXT PRIMARY KEY, property_id TEXT NOT NULL REFERENCES properties(id), name TEXT NOT NULL, "
    "level INTEGER NOT NULL)",
    kFloorsByProperty,

    "CREATE TABLE spaces ("
    "id TEXT PRIMARY KEY, floor_id TEXT NOT NULL REFERENCES floors(id), name TEXT NOT NULL, "
    "space_type TEXT NOT NULL, epc_code INTEGER NOT NULL DEFAULT 0)",
    kSpacesByFloor,

    "CREATE TABLE users ("
    "id TEXT PRIMARY KEY, email TEXT NOT NULL, username TEXT NOT NULL, role TEXT NOT NULL)",

    "CREATE TABLE asset_templates ("
    "id TEXT PRIMARY KEY, canonical_name TEXT NOT NULL, category TEXT NOT NULL, "
    "description TEXT NOT NULL DEFAULT '')",

    "CREATE TABLE assets ("
    "id TEXT PRIMARY KEY, rfid_tag TEXT, legacy_rfid_tag TEXT, qr_code TEXT NOT NULL, "
    "space_id TEXT NOT NULL REFERENCES spaces(id), name TEXT NOT NULL, category TEXT NOT NULL, "
    "status TEXT NOT NULL, template_id TEXT, template_name TEXT, space_name TEXT NOT NULL, "
    "space_type TEXT NOT NULL, floor_id TEXT NOT NULL, floor_name TEXT NOT NULL, "
    "floor_level INTEGER NOT NULL, property_id TEXT NOT NULL, property_name TEXT NOT NULL, "
    "property_code TEXT NOT NULL, property_epc_code INTEGER NOT NULL DEFAULT 0, "
    "space_epc_code INTEGER NOT NULL DEFAULT 0, supplier_name TEXT NOT NULL, "
    "invoice_number TEXT NOT NULL, acquisition_cost REAL NOT NULL, "
    "currency_base TEXT NOT NULL DEFAULT 'PHP', acquisition_date TEXT NOT NULL, "
    "depreciation_curve TEXT NOT NULL, useful_life_months INTEGER NOT NULL DEFAULT 60, "
    "salvage_value REAL NOT NULL DEFAULT 0.0, warranty_expiration TEXT, "
    "capex_opex TEXT NOT NULL DEFAULT 'CAPEX', po_number TEXT, rr_number TEXT, heos_code TEXT, "
    "account_code TEXT, car_number TEXT, serial_number TEXT, manufacturer TEXT, model_number TEXT, "
    "department TEXT, remarks TEXT, custom_attributes TEXT NOT NULL DEFAULT '{}', "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",

    kAssetsByTag,
    kAssetsByRoom,

    "CREATE TABLE work_orders ("
    "id TEXT PRIMARY KEY, asset_id TEXT NOT NULL REFERENCES assets(id), asset_name TEXT NOT NULL, "
    "asset_rfid_tag TEXT, asset_qr_code TEXT NOT NULL, title TEXT NOT NULL, "
    "description TEXT NOT NULL, priority TEXT NOT NULL, status TEXT NOT NULL, "
    "assigned_to TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
    "attachments TEXT NOT NULL DEFAULT '{}', parts_cost REAL NOT NULL DEFAULT 0.0, "
    "labor_hours REAL NOT NULL DEFAULT 0.0)",
    kWorkOrdersByAsset,

    "CREATE TABLE offline_sweeps ("
    "id TEXT PRIMARY KEY, asset_id TEXT NOT NULL, scanned_at TEXT NOT NULL, rfid_tag TEXT, "
    "qr_code TEXT, status TEXT, space_id TEXT NOT NULL, scanned_by TEXT NOT NULL, "
    "synced INTEGER NOT NULL DEFAULT 0, photo_url TEXT, created_at TEXT NOT NULL)",

    "CREATE TABLE sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "INSERT INTO sync_meta (key, value) VALUES ('last_synced_at', '')",

    "CREATE TABLE pending_wo_updates ("
    "id TEXT PRIMARY KEY, work_order_id TEXT NOT NULL, new_status TEXT NOT NULL, "
    "created_at TEXT NOT NULL)",

    "CREATE TABLE inventory_campaigns ("
    "id TEXT PRIMARY KEY, name TEXT NOT NULL, year INTEGER NOT NULL, start_date TEXT NOT NULL, "
    "end_date TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL, created_by TEXT NOT NULL)",

    "CREATE TABLE inventory_assignments ("
    "id TEXT PRIMARY KEY, campaign_id TEXT NOT NULL, asset_id TEXT NOT NULL, auditor_id TEXT, "
    "expected_space TEXT, actual_space TEXT, variance TEXT, notes TEXT, checked_at TEXT, "
    "synced INTEGER NOT NULL DEFAULT 1)",

    kPmCheckDetails,
    "CREATE TABLE outbox_attempts ("
    "queue TEXT NOT NULL, item_id TEXT NOT NULL, tries INTEGER NOT NULL DEFAULT 0, last_error TEXT, "
    "refused INTEGER NOT NULL DEFAULT 0, last_tried_at TEXT, PRIMARY KEY (queue, item_id))",
    kIssueReportQueue,
};

// Upgrade statements that may already have been applied (a column added twice): their failure is
// expected and skipped.
// Only a plain SQL error is skipped: an I/O or disk-full error may already have rolled the
// transaction back, and going on would commit the rest of the upgrade piecemeal.
void execIgnoringFailure(sqlite3 *db, const char *sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    if ((rc & 0xff) != SQLITE_ERROR || sqlite3_get_autocommit(db)) throwSqliteError(db, rc);
    qCDebug(lcDatabase) << "upgrade statement skipped:" << sql << "-" << sqlite3_errmsg(db);
}

const char *const kPendingWoUpdates = "CREATE TABLE IF NOT EXISTS pending_wo_updates ("
                                      "id TEXT PRIMARY KEY, work_order_id TEXT NOT NULL, "
                                      "new_status TEXT NOT NULL, created_at TEXT NOT NULL)";

const char *const kInventoryTables =
    "CREATE TABLE IF NOT EXISTS inventory_campaigns ("
    "id TEXT PRIMARY KEY, name TEXT NOT NULL, year INTEGER NOT NULL, start_date TEXT NOT NULL, "
    "end_date TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL, created_by TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS inventory_assignments ("
    "id TEXT PRIMARY KEY, campaign_id TEXT NOT NULL, asset_id TEXT NOT NULL, auditor_id TEXT, "
    "expected_space TEXT, actual_space TEXT, variance TEXT, notes TEXT, checked_at TEXT, "
    "synced INTEGER NOT NULL DEFAULT 1)";

// Version 10 introduced the custody queue without payload; version 11 adds it.
const char *const kCustodyQueueV10 = "CREATE TABLE IF NOT EXISTS pending_custody_actions ("
                                     "id INTEGER PRIMARY KEY AUTOINCREMENT, qr_code TEXT NOT NULL, "
                                     "action TEXT NOT NULL, timestamp TEXT NOT NULL)";

const char *const kEpcColumns[] = {
    "ALTER TABLE properties ADD COLUMN epc_code INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE spaces ADD COLUMN epc_code INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE assets ADD COLUMN property_epc_code INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE assets ADD COLUMN space_epc_code INTEGER NOT NULL DEFAULT 0",
};

const char *const kAttachmentColumns[] = {
    "ALTER TABLE work_orders ADD COLUMN attachments TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE offline_sweeps ADD COLUMN photo_url TEXT",
};

const char *const kCostColumns[] = {
    "ALTER TABLE work_orders ADD COLUMN parts_cost REAL NOT NULL DEFAULT 0.0",
    "ALTER TABLE work_orders ADD COLUMN labor_hours REAL NOT NULL DEFAULT 0.0",
};

const char *const kAssetColumnsV12[] = {
    "ALTER TABLE assets ADD COLUMN legacy_rfid_tag TEXT",
    "ALTER TABLE assets ADD COLUMN capex_opex TEXT NOT NULL DEFAULT 'CAPEX'",
    "ALTER TABLE assets ADD COLUMN po_number TEXT",
    "ALTER TABLE assets ADD COLUMN rr_number TEXT",
    "ALTER TABLE assets ADD COLUMN heos_code TEXT",
    "ALTER TABLE assets ADD COLUMN account_code TEXT",
    "ALTER TABLE assets ADD COLUMN car_number TEXT",
    "ALTER TABLE assets ADD COLUMN serial_number TEXT",
    "ALTER TABLE assets ADD COLUMN manufacturer TEXT",
    "ALTER TABLE assets ADD COLUMN model_number TEXT",
    "ALTER TABLE assets ADD COLUMN department TEXT",
    "ALTER TABLE assets ADD COLUMN remarks TEXT",
    "ALTER TABLE assets ADD COLUMN useful_life_months INTEGER NOT NULL DEFAULT 60",
    "ALTER TABLE assets ADD COLUMN salvage_value REAL NOT NULL DEFAULT 0.0",
};

// How each queued row fared at the server, kept beside the queues so that their own rows stay as they are.
const char *const kOutboxAttempts =
    "CREATE TABLE IF NOT EXISTS outbox_attempts ("
    "queue TEXT NOT NULL, item_id TEXT NOT NULL, tries INTEGER NOT NULL DEFAULT 0, last_error TEXT, "
    "refused INTEGER NOT NULL DEFAULT 0, last_tried_at TEXT, PRIMARY KEY (queue, item_id))";

const char *const kAssetTemplates = "CREATE TABLE IF NOT EXISTS asset_templates ("
                                    "id TEXT PRIMARY KEY, canonical_name TEXT NOT NULL, "
                                    "category TEXT NOT NULL, description TEXT NOT NULL DEFAULT '')";

template <std::size_t N> void execAllIgnoringFailure(sqlite3 *db, const char *const (&statements)[N])
{
    for (const char *sql : statements)
        execIgnoringFailure(db, sql);
}

} // namespace

namespace DatabaseSchema {

void create(sqlite3 *db)
{
    for (const char *sql : kCreateStatements)
        execSql(db, sql);
    AssetSearchIndex::create(db);
}

void upgrade(sqlite3 *db, int v)
{
    qCInfo(lcDatabase) << "upgrading database from version" << v << "to" << AppDatabase::schemaVersion;
    if (v < 2) execSql(db, "ALTER TABLE offline_sweeps ADD COLUMN status TEXT");
    if (v < 3) execSql(db, kPendingWoUpdates);
    if (v < 6) execAllIgnoringFailure(db, kEpcColumns);
    if (v < 7) execAllIgnoringFailure(db, kAttachmentColumns);
    if (v < 8) execAllIgnoringFailure(db, kCostColumns);
    // Released builds ran this step after the three above; the order is kept for the same result.
    if (v < 5) execSql(db, kInventoryTables);
    if (v < 10) execSql(db, kCustodyQueueV10);
    if (v < 11) execIgnoringFailure(db, "ALTER TABLE pending_custody_actions ADD COLUMN payload TEXT");
    if (v < 12) execAllIgnoringFailure(db, kAssetColumnsV12);
    if (v < 13) execSql(db, kPmCheckDetails);
    if (v < 14) execSql(db, kOutboxAttempts);
    addMissingTemplatePieces(db);
    // Last, so that the index is built from the rows as every step above left them.
    if (v < 15) {
        AssetSearchIndex::create(db);
        AssetSearchIndex::fill(db);
    }
    if (v < 16) execSql(db, kIssueReportQueue);
    if (v < 17)
        for (const char *sql : {kFloorsByProperty, kSpacesByFloor, kWorkOrdersByAsset})
            execSql(db, sql);
}

bool assetIndexesMissing(sqlite3 *db)
{
    DbStatement found(db, QByteArrayLiteral("SELECT count(*) AS n FROM sqlite_master WHERE type = 'index' "
                                            "AND name IN ('idx_assets_rfid_tag', 'idx_assets_space_id')"));
    return !found.step() || found.row().value(QStringLiteral("n")).toInt() != 2;
}

void dropAssetIndexes(sqlite3 *db)
{
    execSql(db, "DROP INDEX IF EXISTS idx_assets_rfid_tag; DROP INDEX IF EXISTS idx_assets_space_id");
}

void createAssetIndexes(sqlite3 *db)
{
    execSql(db, kAssetsByTag);
    execSql(db, kAssetsByRoom);
}

bool templatePiecesMissing(sqlite3 *db)
{
    if (!tableNames(db).contains(QStringLiteral("asset_templates"))) return true;
    const QStringList assetColumns = tableColumns(db, QStringLiteral("assets"));
    return !assetColumns.contains(QStringLiteral("template_id")) ||
           !assetColumns.contains(QStringLiteral("template_name"));
}

void addMissingTemplatePieces(sqlite3 *db)
{
    execSql(db, kAssetTemplates);
    const QStringList assetColumns = tableColumns(db, QStringLiteral("assets"));
    if (!assetColumns.contains(QStringLiteral("template_id")))
        execSql(db, "ALTER TABLE assets ADD COLUMN template_id TEXT");
    if (!assetColumns.contains(QStringLiteral("template_name")))
        execSql(db, "ALTER TABLE assets ADD COLUMN template_name TEXT");
}

QStringList tableColumns(sqlite3 *db, const QString &table)
{
    // pragma_table_info takes the name as a bound value, so no name is spliced into the SQL.
    DbStatement statement(db, QByteArrayLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    const QVariant name(table);
    statement.bind(1, name, QStringLiteral("table"));
    QStringList columns;
    while (statement.step())
        columns.append(statement.row().value(QStringLiteral("name")).toString());
    return columns;
}

QStringList tableNames(sqlite3 *db)
{
    // Plain tables only: the search index and the tables FTS5 keeps it in are the index's to write.
    DbStatement statement(
        db, QByteArrayLiteral("SELECT m.name FROM sqlite_master m "
                              "JOIN pragma_table_list l ON l.schema = 'main' AND l.name = m.name "
                              "WHERE m.type = 'table' AND l.type = 'table' "
                              "AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.rowid"));
    QStringList names;
    while (statement.step())
        names.append(statement.row().value(QStringLiteral("name")).toString());
    return names;
}

const QStringList &resetOrder()
{
    static const QStringList order = {
        QStringLiteral("outbox_attempts"),
        QStringLiteral("pending_issue_reports"),
        QStringLiteral("pending_custody_actions"),
        QStringLiteral("inventory_assignments"),
        QStringLiteral("inventory_campaigns"),
        QStringLiteral("pending_wo_updates"),
        QStringLiteral("pm_check_details"),
        QStringLiteral("offline_sweeps"),
        QStringLiteral("work_orders"),
        QStringLiteral("assets"),
        QStringLiteral("asset_templates"),
        QStringLiteral("spaces"),
        QStringLiteral("floors"),
        QStringLiteral("properties"),
        QStringLiteral("users"),
        QStringLiteral("sync_meta"),
    };
    return order;
}

} // namespace DatabaseSchema
