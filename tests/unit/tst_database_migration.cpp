// Fresh schema and upgrades of files written by earlier versions. Old files are rebuilt from
// fixtures/database_schema_history.json, which records the version that introduced each table and
// column; after opening, every file must match the current schema and keep its rows.
#include "core/asset_search.h"
#include "core/asset_search_index.h"
#include "core/database.h"
#include "support/app_sandbox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace {

// One column as the fixture gives it: a six-entry JSON array whose entries fill these fields in
// order. The same record drives both the CREATE TABLE text of old files and the description a
// current file must match.
struct Column {
    QString name;
    QString type;
    int notNull;
    QVariant defaultText; // as the schema stores it, e.g. "'PHP'"; invalid when none
    int pk;
    int since; // 0: the asset template pieces no upgrade step created
};

// A table in its current form plus the version that introduced it. Column order matters: a fresh
// file is compared in this order, sample values depend on a column's position, and the first
// column is taken as the key when rows are checked.
struct Table {
    QString name;
    int since;
    // Applied only when the key is a single column, because SQLite accepts AUTOINCREMENT nowhere
    // but on an inline INTEGER PRIMARY KEY.
    bool autoincrement;
    QList<Column> columns;
    QList<QStringList> foreignKeys; // column, parent table, parent column
    QList<QStringList> indexes;     // name, column, and the version that added it when not the table's
};

// What the search index adds to the schema beyond the tables in history(). Files at or above the
// since version are built with it.
struct SearchIndex {
    int since = 0;
    QStringList tables; // the FTS5 table and the tables it keeps its index in
    QStringList triggers;
};

QList<Table> loadHistory()
{
    QFile file(QStringLiteral(VELQUIN_FIXTURES_DIR "/database_schema_history.json"));
    // Stops the whole test program. An empty list would leave the loops over history() with
    // nothing to build or compare.
    if (!file.open(QIODevice::ReadOnly)) qFatal("schema history fixture missing");
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QList<Table> tables;
    for (const QJsonValue &t : root.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject o = t.toObject();
        Table table{o.value(QStringLiteral("name")).toString(),
                    o.value(QStringLiteral("since")).toInt(),
                    o.value(QStringLiteral("autoincrement")).toBool(),
                    {},
                    {},
                    {}};
        for (const QJsonValue &c : o.value(QStringLiteral("columns")).toArray()) {
            const QJsonArray a = c.toArray();
            // A JSON null becomes an invalid QVariant, meaning no DEFAULT clause at all. That
            // differs from the text '' in quotes, which is a valid default of empty text.
            table.columns.append({a[0].toString(), a[1].toString(), a[2].toInt(),
                                  a[3].isNull() ? QVariant() : QVariant(a[3].toString()), a[4].toInt(),
                                  a[5].toInt()});
        }
        for (const QJsonValue &f : o.value(QStringLiteral("foreignKeys")).toArray())
            table.foreignKeys.append(f.toVariant().toStringList());
        for (const QJsonValue &i : o.value(QStringLiteral("indexes")).toArray())
            table.indexes.append(i.toVariant().toStringList());
        tables.append(table);
    }
    return tables;
}

// Loads the fixture on the first call and hands out the same list afterwards. Returning a
// reference matters: cbegin() and cend() taken from two separate calls must belong to one list.
const QList<Table> &history()
{
    static const QList<Table> tables = loadHistory();
    return tables;
}

// Reads the searchIndex object of the same fixture once and keeps it for later calls, as history()
// does for the tables.
const SearchIndex &searchIndex()
{
    static const SearchIndex index = [] {
        QFile file(QStringLiteral(VELQUIN_FIXTURES_DIR "/database_schema_history.json"));
        if (!file.open(QIODevice::ReadOnly)) qFatal("schema history fixture missing");
        const QJsonObject o =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("searchIndex")).toObject();
        return SearchIndex{o.value(QStringLiteral("since")).toInt(),
                           o.value(QStringLiteral("tables")).toVariant().toStringList(),
                           o.value(QStringLiteral("triggers")).toVariant().toStringList()};
    }();
    return index;
}

// What an old file had: its version, whether it has the template pieces, and later columns an
// interrupted earlier upgrade may already have added ("table.column").
struct OldFile {
    int version;
    bool templates;
    QStringList extraColumns;
    // Tables left out although the version should have them. They make a damaged file on which an
    // upgrade step fails.
    QStringList droppedTables;
};

// Tells whether the old file contains the table. Being dropped wins over the version; a table with
// since 0 depends on the templates flag alone. With version 4, a table since 4 is present and one
// since 5 is not.
bool hasTable(const OldFile &old, const Table &table)
{
    if (old.droppedTables.contains(table.name)) return false;
    return table.since == 0 ? old.templates : table.since <= old.version;
}

// Looks at the column alone, so callers check hasTable first. An extra column counts as present
// whatever its since value: "assets.template_id" is there even when templates is false.
bool hasColumn(const OldFile &old, const Table &table, const Column &column)
{
    if (old.extraColumns.contains(table.name + QLatin1Char('.') + column.name)) return true;
    return column.since == 0 ? old.templates : column.since <= old.version;
}

// Returns the parent table of a referencing column, or an empty string when the column refers to
// nothing. The parent column is not returned; createStatement writes id for it.
QString foreignKeyOf(const Table &table, const QString &column)
{
    for (const QStringList &fk : table.foreignKeys) {
        if (fk[0] == column) return fk[1];
    }
    return {};
}

// A sample value for every column: keys point at the one row of each parent table.
QVariant sampleValue(const Table &table, const Column &column, int position)
{
    // A key that is also a reference (a details row keyed by its queued row) points at the parent's row.
    if (const QString parent = foreignKeyOf(table, column.name); !parent.isEmpty())
        return QVariant(parent + "-1");
    // Keys are predictable so that children can name them without a lookup: the text key of assets
    // is "assets-1", which is what sampleValue gives for a column that refers to assets.
    if (column.pk)
        return column.type == QLatin1String("INTEGER") ? QVariant(qint64(1)) : QVariant(table.name + "-1");
    // The position makes values differ between columns, so a copy that swaps two columns is
    // noticed: position 7 gives 107. The qint64 is needed because bindValue treats only LongLong
    // as an integer and would send a plain int down its text branch.
    if (column.type == QLatin1String("INTEGER")) return QVariant(qint64(100 + position));
    // A quarter has an exact binary form, so the value read back can be compared for equality.
    if (column.type == QLatin1String("REAL")) return QVariant(position + 0.25);
    // Other tests rely on this text: the third column of spaces, name, holds "name · Ñandú 2", and
    // the search for "andú" matches inside it. The accents also show any loss of encoding during
    // an upgrade.
    return QVariant(QStringLiteral("%1 · Ñandú %2").arg(column.name).arg(position));
}

QVariant parsedDefault(const Column &column)
{
    if (!column.defaultText.isValid()) return {};
    const QString text = column.defaultText.toString();
    if (text.startsWith(QLatin1Char('\''))) return text.mid(1, text.size() - 2);
    if (text.contains(QLatin1Char('.'))) return text.toDouble();
    return text.toLongLong();
}

// Builds the CREATE TABLE text for the table as the old version had it, leaving out columns that
// came later. Constraints follow the fixture, so a kept column is declared just as in the current
// schema.
QString createStatement(const OldFile &old, const Table &table)
{
    QStringList definitions;
    // A key of several columns is a table constraint, in key order.
    QMap<int, QString> keyColumns;
    // The map sorts by pk, so values() returns the names in key order even if the columns are
    // declared in another order. Key columns are gathered without asking hasColumn, so each has to
    // be as old as its table; otherwise a joint key would name a column that is not there.
    for (const Column &column : table.columns) {
        if (column.pk) keyColumns.insert(column.pk, column.name);
    }
    for (const Column &column : table.columns) {
        if (!hasColumn(old, table, column)) continue;
        QString definition = column.name + QLatin1Char(' ') + column.type;
        // A single key is declared inline. For an INTEGER column this makes it the rowid itself,
        // which a type of any other name would not do.
        if (column.pk && keyColumns.size() == 1)
            definition += table.autoincrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
        if (column.notNull) definition += " NOT NULL";
        if (column.defaultText.isValid()) definition += " DEFAULT " + column.defaultText.toString();
        // No ON DELETE action is written here, and verifyCurrentSchema compares only the columns
        // and the parent table of a reference.
        if (const QString parent = foreignKeyOf(table, column.name); !parent.isEmpty())
            definition += " REFERENCES " + parent + "(id)";
        definitions.append(definition);
    }
    if (keyColumns.size() > 1)
        definitions.append(
            QStringLiteral("PRIMARY KEY (%1)").arg(QStringList(keyColumns.values()).join(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, definitions.join(", "));
}

// Binds by the QVariant's type: invalid as NULL, LongLong as integer, Double as real, and anything
// else as UTF-8 text. The index counts from 1, as SQLite parameters do.
void bindValue(SQLite::Statement &statement, int index, const QVariant &value)
{
    if (!value.isValid())
        statement.bind(index);
    else if (value.typeId() == QMetaType::LongLong)
        statement.bind(index, int64_t(value.toLongLong()));
    else if (value.typeId() == QMetaType::Double)
        statement.bind(index, value.toDouble());
    else
        statement.bind(index, value.toString().toStdString());
}

// Creates the table and those of its indexes that the old version had. It adds no rows, which lets
// a test use it alone to put a missing table back.
void createTable(SQLite::Database &db, const OldFile &old, const Table &table)
{
    db.exec(createStatement(old, table).toStdString());
    for (const QStringList &index : table.indexes) {
        // An index with a third entry came later than its table: one marked 13 is left out of a
        // version 12 file. With two entries it is as old as the table.
        if (index.size() > 2 && index[2].toInt() > old.version) continue;
        db.exec(
            QStringLiteral("CREATE INDEX %1 ON %2(%3)").arg(index[0], table.name, index[1]).toStdString());
    }
}

// Writes the file an earlier version left behind, with one sample row in every table.
void buildOldFile(const QString &path, const OldFile &old)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Everything below is one transaction. If a statement throws, the destructor rolls back and no
    // half-built file is left for a test to open.
    SQLite::Transaction transaction(db);
    for (const Table &table : history()) {
        if (!hasTable(old, table)) continue;
        createTable(db, old, table);
        QStringList names, marks;
        QVariantList values;
        for (int i = 0; i < table.columns.size(); ++i) {
            if (!hasColumn(old, table, table.columns[i])) continue;
            names.append(table.columns[i].name);
            marks.append(QStringLiteral("?"));
            // The position is the index in the full column list, not among the columns kept.
            // upgradesEarlierVersions recomputes it the same way: if column 3 is absent, column 4
            // still gets 104, not 103.
            values.append(sampleValue(table, table.columns[i], i));
        }
        SQLite::Statement insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(table.name, names.join(", "), marks.join(", "))
                                         .toStdString());
        // The list counts from 0 and the statement's parameters from 1.
        for (int i = 0; i < values.size(); ++i)
            bindValue(insert, i + 1, values[i]);
        insert.exec();
    }
    // Files of the version that added the search index hold it, built from their rows.
    if (old.version >= searchIndex().since) {
        // Runs after the loop so that the rows to be indexed are already there, and on the same
        // connection, so the index belongs to the open transaction.
        AssetSearchIndex::create(db.getHandle());
        AssetSearchIndex::fill(db.getHandle());
    }
    db.exec("PRAGMA user_version = " + std::to_string(old.version));
    transaction.commit();
}

QStringList describedColumns(AppDatabase &db, const QString &table)
{
    QStringList described;
    const auto rows = db.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                              "FROM pragma_table_info(?) ORDER BY cid"),
                               {table});
    for (const QVariantMap &row : rows)
        described.append(QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(row["name"].toString(), row["type"].toString(), row["notnull"].toString(),
                                  row["dflt_value"].isValid() ? row["dflt_value"].toString() : "NULL",
                                  row["pk"].toString()));
    return described;
}

// Must produce exactly the format of describedColumns, including the word NULL for a missing
// default, since the two lists are compared as text.
QStringList expectedColumns(const Table &table)
{
    QStringList described;
    for (const Column &c : table.columns)
        described.append(QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(c.name, c.type, QString::number(c.notNull),
                                  c.defaultText.isValid() ? c.defaultText.toString() : "NULL",
                                  QString::number(c.pk)));
    return described;
}

// Takes a copy, so constant lists and temporaries can be passed and the caller's order stays as it
// was.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Gives one line per schema object with its full SQL, so even a change of wording in a definition
// shows. Indexes SQLite makes for keys have NULL as their SQL and appear with type and name only.
QStringList schemaObjects(AppDatabase &db)
{
    QStringList objects;
    for (const QVariantMap &row :
         db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")))
        objects.append(row["type"].toString() + ' ' + row["name"].toString() + ' ' + row["sql"].toString());
    return objects;
}

} // namespace

// Tests of opening and upgrading. AppDatabase::instance() does the opening, so a test that needs
// an old file must write it to m_file before the first call; after that, the checks go through the
// opened database. The two tests that edit or inspect the file directly use a separate SQLite
// connection.
class TstDatabaseMigration : public QObject {
    Q_OBJECT

private:
    AppSandbox m_sandbox;
    // The path where buildOldFile writes and where AppDatabase::instance() then looks.
    QString m_file;

    // The whole current schema: tables, column definitions, keys and indexes.
    void verifyCurrentSchema(AppDatabase &db, bool exactColumnOrder)
    {
        // On a mismatch QCOMPARE returns from this helper only. The test is marked as failed, but
        // the caller continues with its next statement.
        QCOMPARE(db.queryOne("PRAGMA user_version")->value("user_version").toLongLong(),
                 qint64(AppDatabase::schemaVersion));
        QStringList expectedTables;
        for (const Table &table : history()) {
            expectedTables.append(table.name);
            // ALTER TABLE puts a new column at the end, so an upgraded table may hold the right
            // columns in another order than a fresh one. Upgrades are therefore compared as sorted
            // lists.
            if (exactColumnOrder)
                QCOMPARE(describedColumns(db, table.name), expectedColumns(table));
            else
                QCOMPARE(sorted(describedColumns(db, table.name)), sorted(expectedColumns(table)));

            QStringList keys, expectedKeys;
            for (const QVariantMap &row : db.query("SELECT \"from\", \"table\", \"to\" FROM "
                                                   "pragma_foreign_key_list(?)",
                                                   {table.name}))
                keys.append(row["from"].toString() + ' ' + row["table"].toString() + ' ' +
                            row["to"].toString());
            for (const QStringList &fk : table.foreignKeys)
                expectedKeys.append(fk.join(' '));
            QCOMPARE(sorted(keys), sorted(expectedKeys));

            QStringList indexes, expectedIndexes;
            // The condition on sql leaves out the automatic indexes SQLite creates for primary
            // keys, which have no SQL text and are not in the fixture.
            for (const QVariantMap &row : db.query("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                   "tbl_name = ? AND sql IS NOT NULL",
                                                   {table.name}))
                indexes.append(row["name"].toString());
            for (const QStringList &index : table.indexes)
                expectedIndexes.append(index[0]);
            QCOMPARE(sorted(indexes), sorted(expectedIndexes));
        }
        // Lists every table in the file, not just those expected, so a helper table left behind by
        // an upgrade step makes the comparison fail.
        const auto tables = db.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
        QStringList found;
        for (const QVariantMap &row : tables)
            found.append(row["name"].toString());
        // SQLite creates sqlite_sequence itself as soon as a table with AUTOINCREMENT exists, so
        // the fixture does not list it.
        QCOMPARE(sorted(found),
                 sorted(expectedTables + QStringList{"sqlite_sequence"} + searchIndex().tables));
        QStringList triggers;
        for (const QVariantMap &row : db.query("SELECT name FROM sqlite_master WHERE type = 'trigger'"))
            triggers.append(row["name"].toString());
        QCOMPARE(sorted(triggers), sorted(searchIndex().triggers));
        // FTS5 treats an insert into the column named after the table as a command. This one adds
        // no row; a damaged index is reported as an SQL error, so there is no result to compare.
        db.execute("INSERT INTO assets_search (assets_search) VALUES ('integrity-check')");
        const auto custody =
            db.queryOne("SELECT sql FROM sqlite_master WHERE name = 'pending_custody_actions'")->value("sql");
        QVERIFY(custody.toString().contains("AUTOINCREMENT"));
    }

private slots:
    // Qt Test calls this before each test and before each data row, so no row sees a file left by
    // the previous one.
    void init()
    {
        m_sandbox.reset();
        m_file = m_sandbox.databasePath();
    }

    void freshFileHasTheCurrentSchema()
    {
        AppDatabase &db = AppDatabase::instance();
        verifyCurrentSchema(db, true);

        // Rowids in sqlite_master follow the order of creation here. The filter drops SQLite's own
        // objects, such as sqlite_sequence and the automatic key indexes.
        QStringList order;
        for (const QVariantMap &row : db.query("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite%' "
                                               "ORDER BY rowid"))
            order.append(row["name"].toString());
        // Appended to the list below, so the search objects must be created after all the ordinary
        // tables.
        const QStringList searchObjects = {
            "assets_search",   "assets_search_data",   "assets_search_idx",   "assets_search_config",
            "idx_assets_name", "assets_search_update", "assets_search_delete"};
        QCOMPARE(order, (QStringList{"pending_custody_actions", "properties", "floors",
                                     "idx_floors_property_id", "spaces", "idx_spaces_floor_id", "users",
                                     "asset_templates", "assets", "idx_assets_rfid_tag",
                                     "idx_assets_space_id", "work_orders", "idx_work_orders_asset_id",
                                     "offline_sweeps", "sync_meta",
                                     "pending_wo_updates", "inventory_campaigns", "inventory_assignments",
                                     "pm_check_details", "outbox_attempts", "pending_issue_reports"} +
                         searchObjects));

        // A fresh file is not quite empty: it holds one sync_meta row whose value is empty text,
        // not NULL.
        const auto meta = db.query("SELECT key, value FROM sync_meta");
        QCOMPARE(meta.size(), 1);
        QCOMPARE(meta[0]["key"].toString(), QString("last_synced_at"));
        QCOMPARE(meta[0]["value"], QVariant(QString("")));

        // These settings are read through the application's own connection because foreign_keys
        // and synchronous belong to a connection, not to the file. SQLite normally leaves foreign
        // keys off until asked.
        QCOMPARE(db.queryOne("PRAGMA foreign_keys")->value("foreign_keys").toLongLong(), qint64(1));
        QCOMPARE(db.queryOne("PRAGMA journal_mode")->value("journal_mode").toString(), QString("wal"));
        QCOMPARE(db.queryOne("PRAGMA synchronous")->value("synchronous").toLongLong(), qint64(2)); // FULL
        // A literal count, independent of the fixture: a column removed from both the schema and
        // the fixture would still be noticed here.
        QCOMPARE(db.columns("assets").size(), 43);
    }

    void reopeningACurrentFileChangesNothing()
    {
        // The row is there so that a reopening that rebuilt the tables would be caught by the lost
        // data even if the definitions came out the same.
        AppDatabase::instance().execute(
            "INSERT INTO users (id, email, username, role) VALUES ('u', 'e', 'n', 'r')");
        const QStringList before = schemaObjects(AppDatabase::instance());
        // Gives up the open instance, so the next instance() call has to open the existing file
        // again.
        AppDatabase::resetInstanceForTesting();
        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(schemaObjects(db), before);
        QCOMPARE(db.query("SELECT id FROM users").size(), 1);
    }

    void upgradesEarlierVersions_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("templates");
        QTest::addColumn<QStringList>("extraColumns");
        // Covers each version below the current one, so raising schemaVersion adds a row here
        // without further work. The rows after it cover files whose contents do not follow from
        // the version alone.
        for (int v = 1; v < AppDatabase::schemaVersion; ++v)
            QTest::addRow("v%d", v) << v << false << QStringList();
        QTest::newRow("v4 with templates") << 4 << true << QStringList();
        QTest::newRow("v10 with templates") << 10 << true << QStringList();
        QTest::newRow("v11 with templates") << 11 << true << QStringList();
        QTest::newRow("v12 without templates") << 12 << false << QStringList();
        // Has the column on assets but not the asset_templates table, so the upgrade must test for
        // each piece separately.
        QTest::newRow("v12 with only template_id") << 12 << false << QStringList{"assets.template_id"};
        // The version still says 5 while later columns exist. Adding them a second time would be
        // an SQL error, so the upgrade has to look before it adds.
        QTest::newRow("v5 with epc columns already added")
            << 5 << false << QStringList{"properties.epc_code", "assets.space_epc_code"};
        QTest::newRow("v8 with photo column already added")
            << 8 << false << QStringList{"offline_sweeps.photo_url"};
        QTest::newRow("v11 with some asset columns already added")
            << 11 << true << QStringList{"assets.legacy_rfid_tag", "assets.remarks", "assets.salvage_value"};
    }

    void upgradesEarlierVersions()
    {
        QFETCH(int, version);
        QFETCH(bool, templates);
        QFETCH(QStringList, extraColumns);
        const OldFile old{version, templates, extraColumns, {}};
        // Has to come before instance(), which would otherwise create a fresh file at this path.
        buildOldFile(m_file, old);

        AppDatabase &db = AppDatabase::instance();
        verifyCurrentSchema(db, false);

        // Every old row survives; columns it did not have take their defaults.
        for (const Table &table : history()) {
            // Tables the upgrade itself created have no sample row to look for.
            if (!hasTable(old, table)) continue;
            const Column &key = table.columns.first();
            const auto rows = db.query(QStringLiteral("SELECT * FROM %1").arg(table.name));
            QCOMPARE(rows.size(), 1);
            const QVariantMap &row = rows.first();
            QCOMPARE(row.value(key.name), sampleValue(table, key, 0));
            for (int i = 0; i < table.columns.size(); ++i) {
                const Column &column = table.columns[i];
                // Uses the same position as buildOldFile, so the expected value is recomputed
                // rather than stored. A column without a default is expected to be NULL.
                const QVariant expected =
                    hasColumn(old, table, column) ? sampleValue(table, column, i) : parsedDefault(column);
                // Checked first because value() returns an invalid QVariant for a missing column,
                // which would pass as the NULL expected of a column without a default.
                QVERIFY2(row.contains(column.name), qPrintable(table.name + "." + column.name));
                QCOMPARE(row.value(column.name), expected);
            }
        }
        // The upgraded file takes new rows in every table the upgrade added.
        db.execute(
            "INSERT INTO asset_templates (id, canonical_name, category) VALUES ('t2', 'Desk', 'Furniture')");
        db.execute("UPDATE assets SET template_id = 't2', template_name = 'Desk'");
        db.execute("INSERT INTO pending_custody_actions (qr_code, action, timestamp, payload) "
                   "VALUES ('QR', 'accept', 'now', '{}')");
        db.execute("INSERT INTO outbox_attempts (queue, item_id, tries, last_error, refused) "
                   "VALUES ('records', 'rfid-1', 2, 'Refused', 1)");
        // No sample row has the id "qrwo-1", and the foreign key check below must still find
        // nothing, so this table has to accept a work order id without a parent row.
        db.execute("INSERT INTO pending_issue_reports (work_order_id, body, created_at) "
                   "VALUES ('qrwo-1', '{}', 'now')");
        // These run after the writes above and cover the whole file. The foreign key check also
        // finds old rows without a parent, which enforcement would not report because it acts only
        // on changes.
        QCOMPARE(db.queryOne("PRAGMA integrity_check")->value("integrity_check").toString(), QString("ok"));
        QCOMPARE(db.queryOne("SELECT count(*) AS n FROM pragma_foreign_key_check")->value("n").toLongLong(),
                 qint64(0));

        // The search index is built from the rows the file already had, and follows changes from then on.
        QCOMPARE(AssetSearch::route(db, "andú"), AssetSearch::Route::Candidates);
        // Sample texts contain "Ñandú", so this matches in the middle of a word. There is one
        // asset, hence one result.
        QCOMPARE(AssetSearch::find("andú").size(), 1);
        QCOMPARE(AssetSearch::find("andú").first().value("id"), QVariant("assets-1"));
        // Nothing but the plain UPDATE is run, so the index must pick up the new name by itself.
        // The lower-case search also shows that case is ignored.
        db.execute("UPDATE assets SET name = 'Whiteboard'");
        QCOMPARE(AssetSearch::find("whiteboard").size(), 1);
    }

    // Each missing table must be listed in the fixture and belong to the given version; otherwise
    // leaving it out would change nothing. The error text ties the failure to that table.
    void failedUpgradeRollsBackAndIsRetried_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("missingTable");
        QTest::addColumn<QString>("error");
        QTest::newRow("v1 without offline_sweeps") << 1 << "offline_sweeps"
                                                   << "no such table: offline_sweeps";
        QTest::newRow("v8 without assets") << 8 << "assets"
                                           << "no such table: assets";
    }

    void failedUpgradeRollsBackAndIsRetried()
    {
        QFETCH(int, version);
        QFETCH(QString, missingTable);
        QFETCH(QString, error);
        buildOldFile(m_file, {version, false, {}, {missingTable}});
        QStringList before;
        {
            // Lives in its own block so that this connection is closed before AppDatabase opens
            // the file.
            SQLite::Database raw(m_file.toStdString());
            SQLite::Statement objects(
                raw, "SELECT type || ' ' || name || ' ' || sql FROM sqlite_master ORDER BY name");
            while (objects.executeStep())
                before.append(QString::fromStdString(objects.getColumn(0).getString()));
        }

        // The second attempt shows that a failed instance is not kept: the next call has to open
        // the file again and fail in the same way, not return a half-upgraded database.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                AppDatabase::instance();
                QFAIL("the upgrade should have failed");
            } catch (const DatabaseException &e) {
                QVERIFY2(e.message().contains(error), qPrintable(e.toString()));
                QVERIFY(e.toString().startsWith("DatabaseException("));
            }
        }

        // Opened for writing because the missing table is created through this connection further
        // down.
        SQLite::Database raw(m_file.toStdString(), SQLite::OPEN_READWRITE);
        QCOMPARE(raw.execAndGet("PRAGMA user_version").getInt(), version);
        QStringList after;
        SQLite::Statement objects(
            raw, "SELECT type || ' ' || name || ' ' || sql FROM sqlite_master ORDER BY name");
        while (objects.executeStep())
            after.append(QString::fromStdString(objects.getColumn(0).getString()));
        // Steps that succeeded before the failing one must be undone as well, so the definitions
        // and the version are both those of the old file.
        QCOMPARE(after, before);
        QCOMPARE(raw.execAndGet("SELECT count(*) FROM properties").getInt(), 1);
        // Position 2 in spaces is name, so this is the text sampleValue wrote there.
        QCOMPARE(raw.execAndGet("SELECT name FROM spaces").getString(), std::string("name · Ñandú 2"));

        // Once the file is repaired, the next request opens and upgrades it.
        const Table &table = *std::find_if(history().cbegin(), history().cend(),
                                           [&](const Table &t) { return t.name == missingTable; });
        // Puts the table back in its old form, without rows, so the upgrade meets what it
        // expected. The connection stays open meanwhile, but its query has run to the end and
        // holds no lock.
        createTable(raw, {version, false, {}, {}}, table);
        AppDatabase &db = AppDatabase::instance();
        verifyCurrentSchema(db, false);
    }

    void newerVersionIsSetBackWithoutTouchingTheSchema()
    {
        // A version 12 file without templates is used on purpose: the missing pieces below then
        // show whether any upgrade step ran.
        buildOldFile(m_file, {12, false, {}, {}});
        {
            SQLite::Database raw(m_file.toStdString(), SQLite::OPEN_READWRITE);
            raw.exec("CREATE TABLE future_notes (id TEXT PRIMARY KEY, note TEXT)");
            // One above the current version, so for 20 the file would say 21, whatever
            // schemaVersion is at the time.
            raw.exec("PRAGMA user_version = " + std::to_string(AppDatabase::schemaVersion + 1));
        }
        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(db.queryOne("PRAGMA user_version")->value("user_version").toLongLong(),
                 qint64(AppDatabase::schemaVersion));
        QVERIFY(db.tables().contains("future_notes"));
        // Still absent although the version now reads as current: setting the number back must not
        // add tables or columns.
        QVERIFY(!db.tables().contains("asset_templates"));
        QVERIFY(!db.columns("assets").contains("template_id"));
        QCOMPARE(db.query("SELECT * FROM assets").size(), 1);
    }

    // A maintenance check's details are written after an upgrade and leave with their queued row.
    void pmCheckDetailsFollowTheirQueuedRow()
    {
        // Besides the schema, this supplies the rows "assets-1" and "spaces-1" that the new sweep
        // refers to.
        buildOldFile(m_file, {12, true, {}, {}});
        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(db.query("SELECT * FROM offline_sweeps").size(), 1);
        db.execute("INSERT INTO offline_sweeps (id, asset_id, scanned_at, status, space_id, scanned_by, "
                   "created_at) VALUES ('pm-1', 'assets-1', 'now', 'Passed', 'spaces-1', 'u', 'now')");
        db.execute("INSERT INTO pm_check_details (queue_id, checklist) VALUES ('pm-1', '[]')");
        // The insert left notes out, so the column's default has to be empty text and not NULL.
        QCOMPARE(db.queryOne("SELECT notes FROM pm_check_details")->value("notes"), QVariant(QString("")));
        // No queued row has the id "x", so the reference must be enforced on the upgraded file
        // too.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseException,
            db.execute("INSERT INTO pm_check_details (queue_id, checklist) VALUES ('x', '[]')"));

        // Deletes the queued row alone. The details must go without a statement of their own, and
        // the sample sweep from the old file must stay.
        db.execute("DELETE FROM offline_sweeps WHERE id = 'pm-1'");
        QVERIFY(db.query("SELECT * FROM pm_check_details").isEmpty());
        QCOMPARE(db.query("SELECT * FROM offline_sweeps").size(), 1);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstDatabaseMigration)
#include "tst_database_migration.moc"
