// One room's inventory end to end: the reference server's register, the app signed in and synced, the
// screen opened for a campaign room the way a space code opens it, a queued custody action on one of
// its assets, a sweep with the simulated reader that misses one asset, and the submission reaching the
// server: found and missing records, and the campaign's audit results.
#include "core/database.h"
#include "features/space_inventory/space_inventory_screen.h"
#include "record_tables.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/reader_rig.h"
#include "test_client.h"
#include "ui/row_routes.h"
#include "ui/space_inventory_test_data.h"

#include <QJsonObject>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// Used for the server's demo accounts and for signing in; the two have to match or the app never
// gets past the login.
const QString kPassword = QStringLiteral("field-demo-pass");

// A room of the campaign with a few assets, all tagged and with distinct names.
std::optional<QPair<QString, QList<QVariantMap>>> campaignRoom()
{
    AppDatabase &db = AppDatabase::instance();
    // A missing variance marks an assignment that has not been audited yet. The fixed order makes
    // the same data give the same room on each run.
    const auto rooms =
        db.query("SELECT DISTINCT a.space_id FROM inventory_assignments ia "
                 "JOIN assets a ON a.id = ia.asset_id WHERE ia.variance IS NULL ORDER BY a.space_id");
    for (const QVariantMap &room : rooms) {
        // Takes every asset in the room, not just those of the campaign, since the sweep covers
        // them all. The order by name also settles which asset the test treats as lost and which
        // gets the custody action.
        const auto assets =
            db.query("SELECT * FROM assets WHERE space_id = ? ORDER BY name", {room.value("space_id")});
        bool tagged = true;
        QSet<QString> names;
        for (const QVariantMap &asset : assets) {
            tagged = tagged && !asset.value("rfid_tag").toString().trimmed().isEmpty();
            names.insert(asset.value("name").toString());
        }
        // Equal sizes mean that no name occurs twice: four assets with two alike would give only
        // three names. At least three assets leave two or more to be found once one is lost.
        if (tagged && assets.size() >= 3 && assets.size() <= 12 && names.size() == assets.size())
            return qMakePair(room.value("space_id").toString(), assets);
    }
    return std::nullopt;
}

} // namespace

class TestSpaceInventoryEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        // Built anew after the sandbox is reset, and dropped in cleanup() while the sandbox still
        // exists.
        m_rig.emplace();
    }

    void cleanup() { m_rig.reset(); }

    void sweepOfACampaignRoomReachesTheServer()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 200;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        AppRun run(QSize(480, 1400));
        // Has to come before campaignRoom(), which looks in the app's local database and finds
        // rooms there only after the sync.
        QVERIFY(run.startSignedIn(server->baseUrl(), "technician@demo.test", kPassword));
        // The server's own record supplies the id that the uploaded sweeps and the audits have to
        // carry.
        const std::optional<UserRecord> technician = server->store().findUserByLogin("technician@demo.test");
        QVERIFY(technician);

        const auto room = campaignRoom();
        QVERIFY2(room, "the demo register should have a small campaign room of tagged assets");
        const QString roomId = room->first;
        const QList<QVariantMap> assets = room->second;
        // The last asset by name gets no tag in the reader. With at least three assets it cannot
        // be the first one, which carries the custody action.
        const QVariantMap lost = assets.last();
        const QString custodyCode = assets.first().value("qr_code").toString();
        SpaceInventoryTestData::addCustody(custodyCode);
        for (const QVariantMap &asset : assets)
            if (asset != lost) m_rig->reader->addTag(asset.value("rfid_tag").toString().trimmed());

        // Goes through the route table instead of calling the constructor, so the route's id
        // parameter is covered too. The cast gives null if the route builds some other screen.
        auto *screen = qobject_cast<SpaceInventoryScreen *>(
            RowRoutes::create(RowRoutes::spaceInventory, {{"id", roomId}}));
        QVERIFY(screen);
        run.services.push(screen);
        QVERIFY(run.harness.waitForText(QStringLiteral("0 / %1 Assets Found").arg(assets.size()), 10000));
        QVERIFY(run.harness.findByText("Custody Pending"));
        QVERIFY(run.harness.findByText("Pending Audit"));

        QVERIFY(run.harness.clickName("sweepRoomButton"));
        QVERIFY(run.harness.waitForText("Start RFID", 10000));
        QVERIFY(run.harness.clickName("startButton"));
        // The lost asset has no tag to read, so the count stops one short: in a room of 5 it has
        // to reach 4.
        QTRY_COMPARE_WITH_TIMEOUT(screen->foundCount(), int(assets.size()) - 1, 10000);
        QVERIFY(run.harness.clickName("stopButton"));
        QTRY_VERIFY(!screen->scanning());
        QVERIFY(run.harness.waitForText(QStringLiteral("FOUND ASSETS (%1)").arg(assets.size() - 1)));
        QVERIFY(run.harness.waitForText("MISSING / UNVERIFIED (1)"));
        QVERIFY(run.harness.saveScreenshot("space-inventory-e2e-dashboard.png"));

        QVERIFY(run.harness.clickName("resolveAllButton"));
        QVERIFY(run.harness.waitForText("Submit Sweep Results"));
        QVERIFY(run.harness.clickText("Submit & Sync"));
        QVERIFY(run.harness.waitForText("Sweep & pending tasks resolved and synced.", 20000));
        QTRY_VERIFY(!screen->sweepMode());
        // Submitting also clears the local custody action; the end of the test checks that it was
        // not sent.
        QCOMPARE(SpaceInventoryTestData::custodyCount(), 0);
        // COUNT(*) without grouping returns one row even for an empty table, so the result can be
        // dereferenced.
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
                     ->value("n")
                     .toInt(),
                 0);

        // Keyed by asset, so a second record for the same asset would replace the first. The size
        // check therefore shows that each asset was reported, not that each was reported only
        // once.
        QHash<QString, QString> sentStatus;
        for (const QJsonObject &record : server->store().uploadedSweeps()) {
            QCOMPARE(record.value("space_id").toString(), roomId);
            QCOMPARE(record.value("scanned_by").toString(), technician->id);
            sentStatus.insert(record.value("asset_id").toString(), record.value("status").toString());
        }
        QCOMPARE(sentStatus.size(), assets.size());
        // A found asset is reported with the status it had before the sweep; only the lost one
        // changes.
        for (const QVariantMap &asset : assets) {
            const QString id = asset.value("id").toString();
            QCOMPARE(sentStatus.value(id),
                     asset == lost ? QString("Missing") : asset.value("status").toString());
        }
        // Looks at the asset in the register, not at the uploaded sweep: the server must have
        // applied the result.
        QCOMPARE(server->store()
                     .record(Collection::Assets, lost.value("id").toString())
                     ->value("status")
                     .toString(),
                 QString("Missing"));
        // The campaign's audits of the room: present ones "None", the lost one "Missing", by this auditor.
        int audited = 0;
        for (const QJsonObject &row : server->store().records(Collection::InventoryAssignments)) {
            const auto asset = std::find_if(assets.cbegin(), assets.cend(), [&](const QVariantMap &a) {
                return a.value("id").toString() == row.value("asset_id").toString();
            });
            // Assignments for assets outside this room are not part of the sweep.
            if (asset == assets.cend()) continue;
            ++audited;
            QCOMPARE(row.value("variance").toString(), *asset == lost ? QString("Missing") : QString("None"));
            // The swept room is recorded for the lost asset as well as for those found.
            QCOMPARE(row.value("actual_space").toString(), roomId);
            QCOMPARE(row.value("auditor_id").toString(), technician->id);
        }
        // Without this the loop would also pass if no assignment matched the room.
        QVERIFY(audited > 0);
        // Nothing of the dropped custody action reached the server.
        QVERIFY(server->store().received("custody/accept").isEmpty());
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::optional<ReaderRig> m_rig;
};

QTEST_MAIN(TestSpaceInventoryEndToEnd)
#include "tst_space_inventory_e2e.moc"
