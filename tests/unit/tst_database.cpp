// The shared database handle: where it lives, bulk inserts, clearing and resets, name checks
// and durability of commits across a killed process.
#include "core/database.h"
#include "support/app_sandbox.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>
#include <cstdio>

namespace {

// Fills every column, so a stored row can be compared whole with SELECT *. Where a column has a
// default the value here differs from it, such as USD against PHP or 36 months against 60, so a
// value left over from an old row cannot pass for a default. The QR code and serial number are
// built from the id, for example QR-a1 and SN-a1, and so differ between rows.
QVariantMap assetRow(const QString &id, const QString &name = QStringLiteral("Office chair"))
{
    return {{"id", id},
            {"rfid_tag", "010203040506070809101112"},
            {"legacy_rfid_tag", QVariant()},
            {"qr_code", "QR-" + id},
            {"space_id", "s1"},
            {"name", name},
            {"category", "Furniture"},
            {"status", "Active"},
            {"template_id", "t1"},
            {"template_name", "Chair"},
            {"space_name", "Room 101"},
            {"space_type", "office"},
            {"floor_id", "f1"},
            {"floor_name", "Ground"},
            {"floor_level", 0},
            {"property_id", "p1"},
            {"property_name", "Main Campus"},
            {"property_code", "MC"},
            {"property_epc_code", 7},
            {"space_epc_code", 3},
            {"supplier_name", "Acme"},
            {"invoice_number", "INV-1"},
            {"acquisition_cost", 1250.5},
            {"currency_base", "USD"},
            {"acquisition_date", "2023-04-01"},
            {"depreciation_curve", "straight_line"},
            {"useful_life_months", 36},
            {"salvage_value", 50.0},
            {"warranty_expiration", "2026-04-01"},
            {"capex_opex", "OPEX"},
            {"po_number", "PO-9"},
            {"rr_number", "RR-9"},
            {"heos_code", "H-1"},
            {"account_code", "A-1"},
            {"car_number", "C-1"},
            {"serial_number", "SN-" + id},
            {"manufacturer", "Herman"},
            {"model_number", "M-1"},
            {"department", "Finance"},
            {"remarks", "ok"},
            {"custom_attributes", "{\"colour\":\"red\"}"},
            {"created_at", "2024-01-01T00:00:00.000"},
            {"updated_at", "2024-01-02T00:00:00.000"}};
}

// Foreign keys are enforced, so the order matters: the floor needs its property, the space needs
// its floor, and every assetRow() needs space s1. Call this before inserting assets.
void insertParents(AppDatabase &db)
{
    db.bulkInsert("properties",
                  {{{"id", "p1"}, {"name", "Main Campus"}, {"code", "MC"}, {"created_at", "x"}}});
    db.bulkInsert("floors", {{{"id", "f1"}, {"property_id", "p1"}, {"name", "Ground"}, {"level", 0}}});
    db.bulkInsert("spaces",
                  {{{"id", "s1"}, {"floor_id", "f1"}, {"name", "Room 101"}, {"space_type", "office"}}});
}

// The table name goes into the SQL as plain text, so pass only fixed names or names from tables().
// count(*) gives one row even for an empty table, which is why the result can be read without a
// check.
qint64 count(AppDatabase &db, const QString &table)
{
    return db.queryOne("SELECT count(*) AS n FROM " + table)->value("n").toLongLong();
}

// Child side of the kill test: commit a batch, leave a second one open, report, then wait to be killed.
int commitThenHang(const char *file)
{
    // The path must be set before the first instance() call, which opens the file.
    AppDatabase::setPath(QString::fromLocal8Bit(file));
    AppDatabase &db = AppDatabase::instance();
    // A tiny page cache makes the open transaction spill its pages into the log before the kill.
    db.execute("PRAGMA cache_size = 8");
    insertParents(db);
    QList<QVariantMap> committed, pending;
    for (int i = 0; i < 500; ++i) {
        committed.append(assetRow(QStringLiteral("committed-%1").arg(i)));
        pending.append(assetRow(QStringLiteral("pending-%1").arg(i)));
    }
    // No transaction is open here, so bulkInsert() commits these 500 rows itself.
    db.bulkInsert("assets", committed);
    // Opened by hand and never committed. The next bulkInsert() joins this transaction instead of
    // committing its own, so its rows must vanish with the process.
    db.execute("BEGIN");
    db.bulkInsert("assets", pending);
    // Changes committed rows as well, so the parent can check that old values come back and not
    // only that new rows are missing.
    db.execute("UPDATE assets SET name = 'changed' WHERE id LIKE 'committed-%'");
    std::fputs("ready\n", stdout);
    // Output to a pipe is buffered, so without the flush the parent would wait for a line that
    // never leaves this process.
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

} // namespace

// All tests work through the one shared AppDatabase handle and mostly read their results back with
// plain SQL, so they check what SQLite stored and not what the handle believes. QtTest calls
// init() before every test and every data row, which gives each its own fresh sandbox.
class TstDatabase : public QObject {
    Q_OBJECT

private:
    AppSandbox m_sandbox;

private slots:
    void init() { m_sandbox.reset(); }

    // An unset path selects the default location, which depends on HOME. HOME is pointed at the
    // sandbox for as long as the default is worked out and opened.
    void defaultFileIsInTheAppDataFolder()
    {
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", m_sandbox.folder().toLocal8Bit());
        AppDatabase::setPath(QString());
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Makes sure the redirect took effect before instance() creates a file there.
        QVERIFY(folder.startsWith(m_sandbox.folder()));
        const QString path = AppDatabase::instance().path();
        // Put back before the comparisons below, because a failing one leaves the test at once.
        qputenv("HOME", home);
        QCOMPARE(path, folder + "/velquin_mobile.db");
        QVERIFY(QFile::exists(path));
        QCOMPARE(&AppDatabase::instance(), &AppDatabase::instance());
    }

    // A row whose id is already stored replaces the old one completely. Columns that are left out
    // fall back to the schema, not to the earlier values.
    void bulkInsertReplacesWholeRows()
    {
        AppDatabase &db = AppDatabase::instance();
        insertParents(db);
        db.bulkInsert("assets", {assetRow("a1"), assetRow("a2")});
        QCOMPARE(count(db, "assets"), qint64(2));
        QCOMPARE(db.queryOne("SELECT * FROM assets WHERE id = 'a1'").value(), assetRow("a1"));

        // Only the required columns: the rest of the old row must not survive.
        QVariantMap minimal = assetRow("a1", "Desk");
        for (const char *optional :
             {"rfid_tag",          "legacy_rfid_tag",     "template_id",   "template_name",
              "property_epc_code", "space_epc_code",      "currency_base", "useful_life_months",
              "salvage_value",     "warranty_expiration", "capex_opex",    "po_number",
              "rr_number",         "heos_code",           "account_code",  "car_number",
              "serial_number",     "manufacturer",        "model_number",  "department",
              "remarks",           "custom_attributes"})
            minimal.remove(optional);
        // Every removed column held a value that can be told from its default, apart from the null
        // legacy tag. After the replace currency_base goes from USD to PHP, useful_life_months
        // from 36 to 60 and salvage_value from 50 to 0, while rfid_tag and serial_number, which
        // have no default, become null.
        db.bulkInsert("assets", {minimal});
        const QVariantMap row = db.queryOne("SELECT * FROM assets WHERE id = 'a1'").value();
        QCOMPARE(row["name"], QVariant("Desk"));
        QCOMPARE(row["rfid_tag"], QVariant());
        QCOMPARE(row["serial_number"], QVariant());
        QCOMPARE(row["currency_base"], QVariant("PHP"));
        QCOMPARE(row["capex_opex"], QVariant("CAPEX"));
        QCOMPARE(row["custom_attributes"], QVariant("{}"));
        QCOMPARE(row["useful_life_months"], QVariant(qint64(60)));
        QCOMPARE(row["salvage_value"], QVariant(0.0));
        QCOMPARE(row["property_epc_code"], QVariant(qint64(0)));
        // Still two rows: a1 was replaced, not added again, and a2 was left alone.
        QCOMPARE(count(db, "assets"), qint64(2));
    }

    // The short row stands between two full ones, so the set of columns changes and then changes
    // back within one batch. If values bound for row 1 stayed in place, row 2 would read notes "n"
    // and synced 0; it must read null and the default 1.
    void bulkInsertHandlesRowsWithDifferentColumns()
    {
        AppDatabase &db = AppDatabase::instance();
        const QVariantMap full{
            {"id", "1"}, {"campaign_id", "c"}, {"asset_id", "a"}, {"notes", "n"}, {"synced", 0}};
        const QVariantMap bare{{"id", "2"}, {"campaign_id", "c"}, {"asset_id", "b"}};
        QVariantMap full3 = full;
        full3["id"] = "3";
        db.bulkInsert("inventory_assignments", {full, bare, full3});
        const auto rows = db.query("SELECT id, notes, synced FROM inventory_assignments ORDER BY id");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]["notes"], QVariant("n"));
        QCOMPARE(rows[1]["notes"], QVariant());
        QCOMPARE(rows[1]["synced"], QVariant(qint64(1)));
        QCOMPARE(rows[2]["synced"], QVariant(qint64(0)));
    }

    void bulkInsertOfNothingChangesNothing()
    {
        AppDatabase &db = AppDatabase::instance();
        db.bulkInsert("assets", {});
        QCOMPARE(count(db, "assets"), qint64(0));
        // The table name is checked even when there are no rows to write.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.bulkInsert("nope", {}));
    }

    // Locations repeat on every pulled page: a stored one is updated where it differs, keeps its rowid
    // and its children, and one that did not change is not written at all.
    void updateInPlaceWritesOnlyWhatChanged_data()
    {
        QTest::addColumn<QVariantMap>("row");
        // Counts the writes to floor f1 alone; the test adds one for the new floor f2.
        QTest::addColumn<qint64>("changes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("level");
        QTest::newRow("unchanged") << QVariantMap{{"id", "f1"}, {"property_id", "p1"}, {"name", "Ground"},
                                                  {"level", 0}}
                                   << qint64(0) << "Ground" << qint64(0);
        QTest::newRow("renamed") << QVariantMap{{"id", "f1"}, {"property_id", "p1"}, {"name", "Lobby"},
                                                {"level", 0}}
                                 << qint64(1) << "Lobby" << qint64(0);
        QTest::newRow("another level") << QVariantMap{{"id", "f1"}, {"property_id", "p1"},
                                                              {"name", "Ground"}, {"level", 2}}
                                               << qint64(1) << "Ground" << qint64(2);
    }

    // Sends one stored floor and one new floor through updateOrInsertRows() and counts the rows
    // SQLite really wrote. An update that sets equal values would still count as a change, so the
    // unchanged row passes only if no statement touches it.
    void updateInPlaceWritesOnlyWhatChanged()
    {
        QFETCH(QVariantMap, row);
        QFETCH(qint64, changes);
        QFETCH(QString, name);
        QFETCH(qint64, level);
        AppDatabase &db = AppDatabase::instance();
        insertParents(db);
        db.bulkInsert("assets", {assetRow("a1")});
        // A replace would delete the row and insert another, which need not keep the rowid and
        // would disturb the spaces that refer to the floor.
        const QVariant rowid = db.queryOne("SELECT rowid FROM floors WHERE id = 'f1'")->value("rowid");
        // total_changes() runs on from the opening of the connection, so only the difference from
        // this point says anything about the call below.
        const qint64 before = db.queryOne("SELECT total_changes() AS n")->value("n").toLongLong();

        const QVariantMap added{{"id", "f2"}, {"property_id", "p1"}, {"name", "Roof"}, {"level", 9}};
        db.transaction([&] { db.updateOrInsertRows("floors", {row, added}); });

        // Inserting f2 is always one change. The unchanged row gives 0 + 1 = 1 and the renamed one
        // 1 + 1 = 2.
        QCOMPARE(db.queryOne("SELECT total_changes() AS n")->value("n").toLongLong() - before, changes + 1);
        const QVariantMap floor = db.queryOne("SELECT rowid, * FROM floors WHERE id = 'f1'").value();
        QCOMPARE(floor["rowid"], rowid);
        QCOMPARE(floor["name"].toString(), name);
        QCOMPARE(floor["level"].toLongLong(), level);
        QCOMPARE(db.queryOne("SELECT * FROM floors WHERE id = 'f2'").value(), added);
        // The space under the floor and the asset in that space are still there, so the floor was
        // never deleted on the way.
        QCOMPARE(count(db, "spaces"), qint64(1));
        QCOMPARE(count(db, "assets"), qint64(1));
    }

    // Each row is refused for a different reason, and the exact message shows which check stopped
    // it. Without an id there is no telling which stored row to update.
    void updateInPlaceRefusesWhatItCannotKeepRight_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("no id") << "floors"
                               << QVariantMap{{"property_id", "p1"}, {"name", "Ground"}, {"level", 0}}
                               << "rows of 'floors' need an id to be updated in place";
        // Its search index follows a replaced row, not an updated one.
        QTest::newRow("assets") << "assets" << assetRow("a1") << "assets are replaced, not updated in place";
        QTest::newRow("unknown column") << "floors" << QVariantMap{{"id", "f1"}, {"colour", "red"}}
                                        << "unknown column 'colour' in table 'floors'";
    }

    void updateInPlaceRefusesWhatItCannotKeepRight()
    {
        QFETCH(QString, table);
        QFETCH(QVariantMap, row);
        QFETCH(QString, message);
        AppDatabase &db = AppDatabase::instance();
        insertParents(db);
        try {
            db.transaction([&] { db.updateOrInsertRows(table, {row}); });
            QFAIL("the rows should have been refused");
        } catch (const DatabaseException &e) {
            QCOMPARE(e.message(), message);
        }
        // Only the floor from insertParents() is left and no asset was added, so a refused call
        // stores nothing.
        QCOMPARE(count(db, "floors"), qint64(1));
        QCOMPARE(count(db, "assets"), qint64(0));
    }

    // 19 is SQLite's general constraint code, shared by foreign key and not-null failures. A value
    // type that cannot be stored is refused with -1, which is not an SQLite result code.
    void failingRowLeavesNothingOfTheBatch_data()
    {
        QTest::addColumn<QVariantMap>("badRow");
        QTest::addColumn<int>("code");
        QVariantMap orphan = assetRow("a9");
        orphan["space_id"] = "no-such-space";
        // Leaving name out and setting it to null are separate cases: the first relies on the
        // column having no default, the second binds a null.
        QVariantMap unnamed = assetRow("a9");
        unnamed.remove("name");
        QVariantMap nullName = assetRow("a9");
        nullName["name"] = QVariant();
        QVariantMap badType = assetRow("a9");
        badType["remarks"] = QDateTime::currentDateTime();
        QTest::newRow("foreign key") << orphan << 19;
        QTest::newRow("missing not-null column") << unnamed << 19;
        QTest::newRow("null in not-null column") << nullName << 19;
        QTest::newRow("unsupported value type") << badType << -1;
    }

    void failingRowLeavesNothingOfTheBatch()
    {
        QFETCH(QVariantMap, badRow);
        QFETCH(int, code);
        AppDatabase &db = AppDatabase::instance();
        insertParents(db);
        db.bulkInsert("assets", {assetRow("a1")});
        try {
            // The bad row comes third, after a replacement of a1 and a new a2. Undoing the batch
            // therefore has to bring back an overwritten row as well as drop an added one, and a3
            // must not be written afterwards.
            db.bulkInsert("assets", {assetRow("a1", "Replaced"), assetRow("a2"), badRow, assetRow("a3")});
            QFAIL("the batch should have failed");
        } catch (const DatabaseException &e) {
            QCOMPARE(e.code(), code);
        }
        QCOMPARE(count(db, "assets"), qint64(1));
        // The old name shows that the replacement of a1 was undone; the count alone would be 1
        // either way.
        QCOMPARE(db.queryOne("SELECT name FROM assets")->value("name"), QVariant("Office chair"));
        // The handle is usable again: no transaction was left open.
        db.bulkInsert("assets", {assetRow("a2")});
        QCOMPARE(count(db, "assets"), qint64(2));
    }

    // Names cannot be bound as SQL parameters, so they are compared with the schema before they
    // enter a statement. sqlite_master exists but is not one of the application's tables, and ROLE
    // is refused although SQLite itself ignores case in column names.
    void namesOutsideTheSchemaAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("unknown table") << "nope"
                                       << "id";
        QTest::newRow("hostile table") << "users; DROP TABLE assets"
                                       << "id";
        QTest::newRow("sqlite's own table") << "sqlite_master"
                                            << "name";
        QTest::newRow("unknown column") << "users"
                                        << "colour";
        QTest::newRow("hostile column") << "users"
                                        << "name; DROP TABLE assets";
        QTest::newRow("quote in column") << "users"
                                         << "role\", \"id";
        QTest::newRow("column of another case") << "users"
                                                << "ROLE";
    }

    void namesOutsideTheSchemaAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        AppDatabase &db = AppDatabase::instance();
        // Holds the columns users requires, so for that table the added column is the only thing
        // that can be refused.
        const QVariantMap row{{"id", "u1"}, {"email", "e"}, {"username", "n"}, {"role", "r"}, {column, "x"}};
        try {
            db.bulkInsert(table, {row});
            QFAIL("the name should have been refused");
        } catch (const DatabaseException &e) {
            // For users the table is fine and the column is at fault; in the other rows the table
            // is refused first, whatever the column.
            const QString expected = table == "users"
                                         ? QString("unknown column '%1' in table 'users'").arg(column)
                                         : QString("unknown table '%1'").arg(table);
            QCOMPARE(e.message(), expected);
        }
        // clearTable() puts a name into SQL as well and has to make the same check. users is left
        // out because clearing it is allowed.
        if (table != "users") QVERIFY_THROWS_EXCEPTION(DatabaseException, db.clearTable(table));
        // The full set of tables is still there, so nothing inside a refused name was run.
        QCOMPARE(db.tables().size(), 16);
        QCOMPARE(count(db, "users"), qint64(0));
    }

    // Emptying a table does not cascade. Space s1 still refers to floor f1, so clearing floors
    // throws and the floor stays.
    void clearTableEmptiesOnlyThatTable()
    {
        AppDatabase &db = AppDatabase::instance();
        insertParents(db);
        db.bulkInsert("users", {{{"id", "u1"}, {"email", "e"}, {"username", "n"}, {"role", "r"}}});
        db.clearTable("users");
        QCOMPARE(count(db, "users"), qint64(0));
        QCOMPARE(count(db, "spaces"), qint64(1));
        // A parent still referenced stays, and so does everything else.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.clearTable("floors"));
        QCOMPARE(count(db, "floors"), qint64(1));
    }

    // Fills tables that refer to each other, from properties down to a work order on an asset, so
    // the reset has to delete in an order the foreign keys accept.
    void resetDatabaseEmptiesEverything()
    {
        AppDatabase &db = AppDatabase::instance();
        insertParents(db);
        db.bulkInsert("assets", {assetRow("a1")});
        db.execute("INSERT INTO work_orders (id, asset_id, asset_name, asset_qr_code, title, description, "
                   "priority, status, assigned_to, created_at, updated_at) "
                   "VALUES ('w1', 'a1', 'n', 'q', 't', 'd', 'p', 's', 'u', 'c', 'u')");
        db.execute("INSERT INTO pending_custody_actions (qr_code, action, timestamp) VALUES ('q', 'a', 't')");
        db.bulkInsert("asset_templates", {{{"id", "t1"}, {"canonical_name", "Chair"}, {"category", "F"}}});
        db.execute("UPDATE sync_meta SET value = '2024-05-01T00:00:00Z'");
        db.execute("INSERT INTO sync_meta (key, value) VALUES ('other', 'x')");

        db.resetDatabase();
        // sync_meta is left out because a reset does not leave it empty; it is checked separately
        // below.
        for (const QString &table : db.tables()) {
            if (table != "sync_meta") QCOMPARE(count(db, table), qint64(0));
        }
        const auto meta = db.query("SELECT key, value FROM sync_meta");
        QCOMPARE(meta.size(), 1);
        // The extra key is gone, and last_synced_at is back to its starting value instead of the
        // time set above.
        QCOMPARE(meta[0], (QVariantMap{{"key", "last_synced_at"}, {"value", ""}}));
        QCOMPARE(db.tables().size(), 16);
        // The reset removes rows and not the schema, so the tables and the stored schema version
        // stay as they were.
        QCOMPARE(db.queryOne("PRAGMA user_version")->value("user_version").toLongLong(),
                 qint64(AppDatabase::schemaVersion));
    }

    void failedResetKeepsEverything()
    {
        AppDatabase &db = AppDatabase::instance();
        insertParents(db);
        db.bulkInsert("assets", {assetRow("a1")});
        db.bulkInsert("users", {{{"id", "u1"}, {"email", "e"}, {"username", "n"}, {"role", "r"}}});
        // users is emptied after assets and the locations; refusing it must undo those too.
        db.execute(
            "CREATE TEMP TRIGGER block BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'blocked'); END");
        // RAISE(ABORT) undoes only the DELETE that met the trigger. The asset and the property
        // come back only if the whole reset runs in one transaction that is rolled back. The
        // trigger is temporary, so it belongs to this connection and is not written to the file.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.resetDatabase());
        QCOMPARE(count(db, "assets"), qint64(1));
        QCOMPARE(count(db, "properties"), qint64(1));
        QCOMPARE(count(db, "users"), qint64(1));
    }

    // Starts this same executable again in its child mode, waits until one batch is committed and
    // another is open, kills it and then opens the file it left behind.
    void committedWorkSurvivesAKilledProcess()
    {
        const QString file = m_sandbox.filePath("killed.db");
        QProcess child;
        // Errors from the child appear in the test's own output, while its standard output stays
        // readable for the loop below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--commit-then-hang", file});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        // The line may arrive in pieces, so the output is collected until it is complete. Each
        // wait is limited to 60000 ms, so a silent child fails the test instead of hanging it.
        while (!output.contains("ready\n")) {
            QVERIFY2(child.waitForReadyRead(60000), "the child never reported");
            output += child.readAllStandardOutput();
        }
        // The write-ahead log is still there, so opening the file later has to recover from it.
        QVERIFY(QFile::exists(file + "-wal"));
        child.kill(); // SIGKILL: no destructors, no checkpoint
        QVERIFY(child.waitForFinished());
        // Confirms that the child was killed and did not end by itself, which might have closed
        // the database properly.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Opened only after the child is gone; this first open does the recovery that the checks
        // below examine.
        AppDatabase::setPath(file);
        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(db.queryOne("PRAGMA integrity_check")->value("integrity_check"), QVariant("ok"));
        // The child wrote 1000 assets, 500 in each batch. Only the committed half may remain.
        QCOMPARE(count(db, "assets"), qint64(500));
        // The open transaction had renamed these rows to "changed", so the old name on all 500
        // shows that the update was dropped along with the pending inserts.
        QCOMPARE(db.queryOne("SELECT count(*) AS n FROM assets WHERE id LIKE 'committed-%' AND name = "
                             "'Office chair'")
                     ->value("n"),
                 QVariant(qint64(500)));
    }
};

// Written by hand instead of using a QTest main macro, because the same program also serves as the
// child of the kill test.
int main(int argc, char *argv[])
{
    // The child branches off before any test object or application exists and never returns from
    // here. Other arguments go on to QtTest as usual.
    if (argc == 3 && qstrcmp(argv[1], "--commit-then-hang") == 0) return commitThenHang(argv[2]);
    QCoreApplication app(argc, argv);
    TstDatabase test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_database.moc"
