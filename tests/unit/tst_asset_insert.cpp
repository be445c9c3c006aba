// Pulled assets are stored without row maps (AppDatabase::insertAssets): every table must end up
// exactly as the map path (insertRows of each asset's toRow()) leaves it, odd values included.
#include "core/database.h"
#include "core/sync_page.h"
#include "support/app_sandbox.h"
#include "support/sync_pages.h"

#include <QJsonArray>
#include <QtTest>

using namespace SyncPages;

namespace {

// Stores the same two pages once as row maps and once straight from the assets, then compares the
// resulting tables as text. storeThrough starts each run on a reset database, converts the pages
// and hands them to storeAssets, which writes one page per transaction. dumpAllTables then turns
// the tables into lines, so the run through the maps serves as the expected value for the direct
// one. A separate test follows the direct path across a commit, a rollback and a call made outside
// a transaction.
enum class Path { RowMaps, Direct };

// Each row of every table as "column=type:value", the type as SQLite reports it. A virtual table is read
// through the tables that hold its data.
QStringList dumpAllTables()
{
    AppDatabase &db = AppDatabase::instance();
    QStringList dump;
    // The filter drops only the CREATE VIRTUAL statements. The ordinary tables behind a virtual
    // table have rows of their own in sqlite_master, so an index that one path filled differently
    // still shows up in the dump.
    const auto tables =
        db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
                 "ORDER BY name");
    for (const QVariantMap &table : tables) {
        const QString name = table.value("name").toString();
        // There is no ORDER BY, so rows that come back in another order count as a difference too.
        // The name is quoted as an identifier because a table name cannot be bound as a parameter.
        for (const QVariantMap &row : db.query("SELECT * FROM \"" + name + "\"")) {
            QStringList cells;
            // A QVariantMap iterates by key, so the cells of a line stand in alphabetical order of
            // the columns, whatever order the table declares.
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                const QVariant &value = it.value();
                // Seventeen significant digits tell any two different doubles apart: 0.1 is
                // written as 0.10000000000000001, so even a difference in the last bit becomes
                // visible.
                const QString text = value.typeId() == QMetaType::Double
                                         ? QString::number(value.toDouble(), 'g', 17)
                                         : value.toString();
                // The type keeps apart values whose text is the same: the text "42" from the
                // number 42, and an empty text ("QString:") from an invalid value ("NULL:").
                cells.append(it.key() + '=' + (value.isValid() ? value.typeName() : "NULL") + ':' + text);
            }
            dump.append(name + ' ' + cells.join(' '));
        }
    }
    return dump;
}

// Properties, floors and spaces go in the same way on both paths, so a difference between two
// dumps can only come from how the assets were written. The surrounding transaction is a
// precondition of insertAssets, not just a matter of speed.
void storeAssets(const PulledPage &page, Path path)
{
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        db.insertRows("properties", page.properties);
        db.insertRows("floors", page.floors);
        db.insertRows("spaces", page.spaces);
        if (path == Path::Direct) {
            db.insertAssets(page.assets);
        } else {
            QList<QVariantMap> rows;
            for (const Asset &asset : page.assets)
                rows.append(asset.toRow());
            db.insertRows("assets", rows);
        }
    });
}

// Works on its own copy and runs after asset() has built the object, so the named members are
// certain to be present with an explicit JSON null, whether or not they had a value before.
QJsonObject withNulls(QJsonObject json, const QStringList &keys)
{
    for (const QString &key : keys)
        json.insert(key, QJsonValue::Null);
    return json;
}

} // namespace

class TestAssetInsert : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;

    // Both pages through one path, the second over the first; the dump of every table afterwards.
    QStringList storeThrough(Path path, const QJsonArray &first, const QJsonArray &second)
    {
        // Without this reset the second path would write over the rows of the first and its dump
        // would prove nothing.
        m_sandbox.reset();
        storeAssets(SyncPage::convert(page(first, "t1", true)), path);
        storeAssets(SyncPage::convert(page(second, "t2", false)), path);
        return dumpAllTables();
    }

private slots:
    void init() { m_sandbox.reset(); }

    void sameRowsAsTheMapPath_data()
    {
        QTest::addColumn<QJsonArray>("first");
        QTest::addColumn<QJsonArray>("second");

        // With 60 assets a page, numbered from 1 and from 41, numbers 41 to 60 are in both pages,
        // so rows are replaced as well as added.
        QTest::newRow("generated pages") << assets(1, 60) << assets(41, 60);
        QTest::newRow("absent and null members")
            << QJsonArray{asset(1, {{"rfid_tag", QJsonValue()},
                                    {"space_type", QJsonValue()},
                                    {"template_id", QJsonValue()},
                                    {"custom_attributes", QJsonValue()},
                                    {"depreciation_curve", QJsonValue()},
                                    {"useful_life_months", QJsonValue()},
                                    {"salvage_value", QJsonValue()},
                                    {"capex_opex", QJsonValue()},
                                    {"property_epc_code", QJsonValue()}}),
                          withNulls(asset(2), {"legacy_rfid_tag", "warranty_expiration", "po_number",
                                               "remarks", "manufacturer", "department", "serial_number"})}
            << QJsonArray{withNulls(asset(3), {"template_name", "model_number", "car_number"})};
        QTest::newRow("empty texts") << QJsonArray{asset(1, {{"rfid_tag", ""},
                                                             {"name", ""},
                                                             {"space_type", ""},
                                                             {"remarks", ""},
                                                             {"department", ""},
                                                             {"custom_attributes", QJsonObject()}})}
                                     << QJsonArray{asset(2, {{"qr_code", ""}, {"template_id", ""}})};
        // The zero character sits in the middle of the remarks: a path that took the text as
        // zero-terminated would keep only "a".
        QTest::newRow("non-ASCII and control characters")
            << QJsonArray{asset(1, {{"name", "Silla ergonómica – 2F 会議室 😀"},
                                    {"space_name", "Salle à manger"},
                                    {"remarks", QString("a") + QChar(0) + "b\tc\n"},
                                    {"custom_attributes", QJsonObject{{"ñ", "ü€"}, {"emoji", "🪑"}}}})}
            << QJsonArray{asset(2, {{"manufacturer", "Größe ÄÖÜ"}, {"property_name", "Ünïcödé"}})};
        // 9007199254740991 is 2^53 - 1, the top of the range in which a double holds each integer
        // exactly. "00123", "1e5" and "42" are texts that look like numbers; a path that bound
        // them as numbers could change both type and text, such as 00123 to 123.
        QTest::newRow("numbers and numeric texts")
            << QJsonArray{asset(1, {{"acquisition_cost", 100},
                                    {"salvage_value", 0.1},
                                    {"floor_level", -2},
                                    {"property_epc_code", qint64(9007199254740991)},
                                    {"useful_life_months", 0},
                                    {"qr_code", "00123"},
                                    {"invoice_number", "1e5"},
                                    {"custom_attributes", QJsonObject{{"weight", 1.5}, {"count", 3}}}})}
            << QJsonArray{
                   asset(2, {{"acquisition_cost", 1e-7}, {"salvage_value", -0.0}, {"rfid_tag", "42"}})};
        // Both paths must agree on which duplicate wins and on what is left in the columns when
        // the later row has no value for them.
        QTest::newRow("the same id twice and across pages")
            << QJsonArray{asset(1), asset(1, {{"name", "Second of the page"}}), asset(2)}
            << QJsonArray{asset(2, {{"name", "Renamed"}, {"rfid_tag", QJsonValue()}})};
    }

    void sameRowsAsTheMapPath()
    {
        QFETCH(QJsonArray, first);
        QFETCH(QJsonArray, second);
        const QStringList throughMaps = storeThrough(Path::RowMaps, first, second);
        const QStringList direct = storeThrough(Path::Direct, first, second);
        // Guards against a hollow pass: two empty dumps would be equal as well.
        QVERIFY(throughMaps.size() > first.size());
        QCOMPARE(direct, throughMaps);
    }

    // The statement outlives the transaction it was prepared in; a failed page leaves nothing and the
    // next one is stored through the same statement.
    void statementServesLaterTransactions()
    {
        AppDatabase &db = AppDatabase::instance();
        const PulledPage first = SyncPage::convert(page(assets(1, 3), "t1", true));
        storeAssets(first, Path::Direct);
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.transaction([&] {
            db.insertAssets(SyncPage::convert(page(assets(10, 2), "t2", true)).assets);
            // Fails after the two assets were written in the same transaction, so the count of 3
            // below shows that they were rolled back.
            db.execute("INSERT INTO no_such_table VALUES (1)");
        }));
        QCOMPARE(db.queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt(), 3);
        storeAssets(SyncPage::convert(page(assets(20, 2), "t3", false)), Path::Direct);
        QCOMPARE(db.queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt(), 5);
        // Called outside a transaction, insertAssets must throw. The ids being stored already is
        // not the cause, since the paths above write the same id again without an error.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, db.insertAssets(first.assets));
    }
};

QTEST_GUILESS_MAIN(TestAssetInsert)
#include "tst_asset_insert.moc"
