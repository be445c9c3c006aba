/*
 * Checks the generated demo register and what becomes of it when the server restarts. The first
 * test needs no server: it calls generateDemoData, indexes the records by id and follows the ids
 * from assets to spaces, floors and properties, and from orders, assignments and custody records
 * back to assets. The second starts the shared fixture three times on one data directory, and each
 * run relies on what the run before left there, so its steps cannot be reordered.
 */
#include "core/epc_codec.h"
#include "demo_data.h"
#include "models/asset.h"
#include "models/user.h"
#include "models/work_order.h"
#include "server.h"
#include "test_client.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("register password 3");

// Every member the client's asset parser reads: the server sends each one, null where it has no value.
const QStringList kAssetMembers{"id",
                                "rfid_tag",
                                "legacy_rfid_tag",
                                "qr_code",
                                "name",
                                "category",
                                "status",
                                "space_id",
                                "space_name",
                                "space_type",
                                "floor_id",
                                "floor_name",
                                "floor_level",
                                "property_id",
                                "property_name",
                                "property_code",
                                "property_epc_code",
                                "space_epc_code",
                                "template_id",
                                "template_name",
                                "supplier_name",
                                "invoice_number",
                                "acquisition_cost",
                                "currency_base",
                                "acquisition_date",
                                "warranty_expiration",
                                "depreciation_curve",
                                "useful_life_months",
                                "salvage_value",
                                "capex_opex",
                                "po_number",
                                "rr_number",
                                "heos_code",
                                "account_code",
                                "car_number",
                                "serial_number",
                                "manufacturer",
                                "model_number",
                                "department",
                                "remarks",
                                "custom_attributes",
                                "created_at",
                                "updated_at"};

// A repeated id replaces the earlier record, so a map smaller than its list reveals duplicates.
// Looking up an unknown id with value() gives an empty object, which the comparisons in
// generatedRegister then catch.
QHash<QString, QJsonObject> byId(const QList<QJsonObject> &records)
{
    QHash<QString, QJsonObject> map;
    for (const QJsonObject &record : records)
        map.insert(record.value("id").toString(), record);
    return map;
}

// Seed and password are fixed, so between two starts on one directory only the number of assets
// can differ.
ServerOptions optionsFor(const QString &dataDir, int assets)
{
    ServerOptions options = demoOptions("register-seed", kPassword, assets);
    options.dataDir = dataDir;
    return options;
}

} // namespace

class TestDevServerRegister : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void generatedRegister_data()
    {
        QTest::addColumn<int>("assets");
        // Sizes 0 and 1 try the edges, 300 is the smallest size at which the spread checks apply,
        // and 20000 tries a large register.
        QTest::newRow("empty") << 0;
        QTest::newRow("one asset") << 1;
        QTest::newRow("demo size") << 300;
        QTest::newRow("large") << 20000;
    }

    // The generated register is what the client can take in: every record parses, locations agree with
    // the assets that name them, and tag codes say where their asset is.
    void generatedRegister()
    {
        QFETCH(int, assets);
        const DemoData data = generateDemoData("gen", assets);
        // value() gives an empty list for a collection that is not there, so the size checks fail
        // plainly instead of an entry being added.
        const auto records = [&data](Collection collection) { return data.records.value(collection); };
        const QHash<QString, QJsonObject> properties = byId(records(Collection::Properties));
        const QHash<QString, QJsonObject> floors = byId(records(Collection::Floors));
        const QHash<QString, QJsonObject> spaces = byId(records(Collection::Spaces));
        const QHash<QString, QJsonObject> assetsById = byId(records(Collection::Assets));
        QCOMPARE(records(Collection::Assets).size(), assets);
        // The list has the right length by now; the same size for the map means that no two assets
        // share an id.
        QCOMPARE(assetsById.size(), assets);
        QVERIFY(properties.size() >= 3);

        QSet<QString> levels;
        // Only the first letter of the formatted level is kept. Floors giving B, G and L are
        // required at every size, even with no assets, so the buildings cannot depend on the asset
        // count.
        for (const QJsonObject &floor : floors)
            levels.insert(EpcCodec::formatFloorLevel(floor.value("level").toInt()).left(1));
        QVERIFY2(levels.contains("B") && levels.contains("G") && levels.contains("L"),
                 qPrintable(QStringList(levels.values()).join(',')));
        QSet<QString> roomCodes;
        for (const QJsonObject &space : spaces) {
            const int code = space.value("epc_code").toInt();
            // toInt() gives 0 for a missing or non-numeric code, which the lower bound rejects.
            QVERIFY(code >= 1 && code <= 9999);
            const QString property =
                floors.value(space.value("floor_id").toString()).value("property_id").toString();
            QVERIFY(properties.contains(property));
            // The property is part of the key, so "p1/12" and "p2/12" are two different entries,
            // while a second "p1/12" would leave the set smaller than the number of spaces.
            roomCodes.insert(property + '/' + QString::number(code));
        }
        QCOMPARE(roomCodes.size(), spaces.size()); // unique within each property

        // Each set is later compared with a plain count: if the sizes agree, no value occurred
        // twice.
        QSet<QString> tags, qrCodes, usedSpaces;
        int tagged = 0, active = 0;
        for (const QJsonObject &asset : records(Collection::Assets)) {
            for (const QString &member : kAssetMembers)
                QVERIFY2(asset.contains(member), qPrintable(member));
            // A null fails here too. That matters further down, where a null level would read as 0
            // and could pass for a real floor.
            QVERIFY(asset.value("floor_level").isDouble() && asset.value("acquisition_cost").isDouble());
            Asset::fromJson(asset); // throws on anything the client would refuse
            const QJsonObject space = spaces.value(asset.value("space_id").toString());
            const QJsonObject floor = floors.value(asset.value("floor_id").toString());
            const QJsonObject property = properties.value(asset.value("property_id").toString());
            // The asset carries copies of its location's names and codes. They are compared with
            // the records its ids lead to, so a copy that disagrees or an id that leads nowhere
            // fails.
            QCOMPARE(space.value("floor_id"), asset.value("floor_id"));
            QCOMPARE(floor.value("property_id"), asset.value("property_id"));
            QCOMPARE(asset.value("space_name"), space.value("name"));
            QCOMPARE(asset.value("space_type"), space.value("space_type"));
            QCOMPARE(asset.value("space_epc_code"), space.value("epc_code"));
            QCOMPARE(asset.value("floor_name"), floor.value("name"));
            QCOMPARE(asset.value("floor_level"), floor.value("level"));
            QCOMPARE(asset.value("property_code"), property.value("code"));
            QCOMPARE(asset.value("property_epc_code"), property.value("epc_code"));
            usedSpaces.insert(asset.value("space_id").toString());
            qrCodes.insert(asset.value("qr_code").toString());
            active += asset.value("status").toString() == "Active";
            // Some assets have no tag. What is collected above this line covers every asset, so QR
            // codes are checked against the full count and tags against the tagged ones.
            if (asset.value("rfid_tag").isNull()) continue;
            ++tagged;
            const QString tag = asset.value("rfid_tag").toString();
            tags.insert(tag);
            const auto decoded = EpcCodec::decode(tag);
            // The decoded value is tested first because the comparisons below dereference it.
            QVERIFY2(decoded && tag.size() == 24, qPrintable(tag));
            // The tag itself must give the same property, level, room code and category as the
            // asset's own members, since a scan may have nothing but the tag to go by.
            QCOMPARE(decoded->property, asset.value("property_epc_code").toInt());
            QCOMPARE(decoded->level, asset.value("floor_level").toInt());
            QCOMPARE(decoded->space, asset.value("space_epc_code").toInt());
            QCOMPARE(decoded->category, EpcCodec::categoryNumber(asset.value("category").toString()));
        }
        QCOMPARE(tags.size(), tagged);
        QCOMPARE(qrCodes.size(), assets);
        // Shares mean little in a tiny register. At 300 assets the bounds are 241 to 299 tagged
        // and at least 151 active, so some assets must be without a tag.
        if (assets >= 300) {
            QVERIFY2(tagged > assets * 8 / 10 && tagged < assets, qPrintable(QString::number(tagged)));
            QVERIFY(active > assets / 2);
            QCOMPARE(usedSpaces.size(), spaces.size()); // every room holds something
        }

        // Work orders, users, templates and the campaign refer to what exists.
        QSet<QString> userIds, assignees;
        // The ids are taken from the parsed users, so this also shows that the client accepts each
        // public user record.
        for (const UserRecord &user : data.users)
            userIds.insert(User::fromJson(user.toPublicJson()).id());
        for (const QJsonObject &order : records(Collection::WorkOrders)) {
            WorkOrder::fromJson(order);
            const QJsonObject asset = assetsById.value(order.value("asset_id").toString());
            // Orders repeat the asset's code and tag; for an untagged asset both sides are null
            // and agree.
            QCOMPARE(order.value("asset_qr_code"), asset.value("qr_code"));
            QCOMPARE(order.value("asset_rfid_tag"), asset.value("rfid_tag"));
            QVERIFY(userIds.contains(order.value("assigned_to").toString()));
            assignees.insert(order.value("assigned_to").toString());
        }
        // Compares two truth values: orders must be absent with no assets and present with at
        // least one. The assignments below follow the same rule.
        QCOMPARE(records(Collection::WorkOrders).isEmpty(), assets == 0);
        QCOMPARE(assignees.contains(data.users.at(0).id), assets > 0); // the technician has work
        // Templates and the campaign do not depend on the register size, so these counts hold for
        // the empty row too.
        QCOMPARE(records(Collection::AssetTemplates).size(), 33);
        QCOMPARE(records(Collection::InventoryCampaigns).size(), 1);
        const QString campaign = records(Collection::InventoryCampaigns).first().value("id").toString();
        QCOMPARE(records(Collection::InventoryAssignments).isEmpty(), assets == 0);
        for (const QJsonObject &assignment : records(Collection::InventoryAssignments)) {
            QCOMPARE(assignment.value("campaign_id").toString(), campaign);
            const QJsonObject asset = assetsById.value(assignment.value("asset_id").toString());
            // The campaign expects each asset in the room where the register has it, so a fresh
            // demo starts without mismatches.
            QCOMPARE(assignment.value("expected_space"), asset.value("space_id"));
        }
        for (const QJsonObject &custody : records(Collection::Custody))
            QVERIFY(assetsById.contains(custody.value("asset_id").toString()));

        // The same seed and size must give identical data. The large row is left out, so it is
        // generated just once.
        if (assets <= 300) QCOMPARE(generateDemoData("gen", assets), data);
    }

    // Restarting keeps what clients changed; another register size starts a new register, and a
    // position handed out by the old one then brings everything.
    void restartKeepsChangesNewSizeStartsAfresh()
    {
        const QString dataDir = m_server.path("restart");
        QString error;
        QVERIFY2(m_server.start(optionsFor(dataDir, 30), {"manager"}, &error), qPrintable(error));
        const QJsonObject asset = m_server->store().records(Collection::Assets).first();
        const QJsonArray sweep{QJsonObject{{"asset_id", asset.value("id")}, {"status", "Missing"}}};
        QCOMPARE(m_server.post("manager", "/api/sync/mobile-upload", sweep).status, 200);
        // Read after the upload, so it includes that change. It serves twice: to show that a plain
        // restart does not move the position, and as the old position in the last run.
        const QString position = m_server->store().position().text();
        m_server.stop();

        // No account is named, because this run reads the store directly and makes no requests.
        QVERIFY2(m_server.start(optionsFor(dataDir, 30), {}, &error), qPrintable(error));
        QCOMPARE(m_server->store().position().text(), position);
        QCOMPARE(m_server->store().record(Collection::Assets, asset.value("id").toString())->value("status"),
                 QJsonValue("Missing"));
        QCOMPARE(m_server->store().uploadedSweeps().size(), 1);
        m_server.stop();

        // Same directory, but 40 assets where the stored register has 30: the old records and the
        // uploaded sweep must both be gone.
        QVERIFY2(m_server.start(optionsFor(dataDir, 40), {"manager"}, &error), qPrintable(error));
        QCOMPARE(m_server->store().recordCount(Collection::Assets), 40);
        QVERIFY(m_server->store().uploadedSweeps().isEmpty());
        // The position is percent-encoded, so a character with a meaning in a query reaches the
        // server intact.
        const Reply pull =
            m_server.get("manager", "/api/sync/mobile-pull?since=" + QUrl::toPercentEncoding(position));
        QCOMPARE(pull.status, 200);
        // The old position must not be read as a place in the new register: the answer holds all
        // 40 assets, not just later changes.
        QCOMPARE(pull.json().value("assets").toArray().size(), 40);
        m_server.stop();
    }

private:
    ServerFixture m_server;
};

QTEST_GUILESS_MAIN(TestDevServerRegister)
#include "tst_devserver_register.moc"
