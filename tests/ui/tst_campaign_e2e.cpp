// A campaign room audit end to end: the reference server's demo campaign, the real root view signed in
// and synced, the drawer's "Inventory Campaigns", a sweep of one room with the simulated reader (one
// asset out of range, one asset of another room in range), the saved report surviving a pull, and the
// refresh pushing it so that the server's assignments carry the audit.
#include "core/database.h"
#include "core/sync_runner.h"
#include "features/campaigns/campaign_sweep_screen.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/reader_rig.h"
#include "test_client.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// The server is set up with this password and the app signs in with it, so both sides have to use
// the same constant.
const QString kPassword = QStringLiteral("field-demo-pass");

// What the audit should find, worked out from the synced database before the sweep. The same plan
// feeds the simulated reader and later gives the values expected on the screen, in the local
// database and on the server.
struct AuditPlan {
    QString campaignId;
    QString campaignName;
    QString roomId;
    QString roomName;
    QStringList present; // asset ids
    QString missing;
    QString misplaced; // an asset of another room, in no assignment of the campaign
    QString misplacedRoom;
    // Holds the tags of the present assets and of the misplaced one. The missing asset's tag is
    // left out, which is what puts it out of range.
    QStringList tags; // what the reader answers with
};

// A campaign room with a unique name among the campaign's rooms and at least three tagged assets.
std::optional<AuditPlan> planAudit()
{
    AppDatabase &db = AppDatabase::instance();
    const auto campaign = db.queryOne("SELECT id, name FROM inventory_campaigns");
    if (!campaign) return std::nullopt;
    AuditPlan plan;
    plan.campaignId = campaign->value("id").toString();
    plan.campaignName = campaign->value("name").toString();
    // An assignment's own expected room counts first, and the asset's current room stands in where
    // the assignment names none. The query for one room's assets below uses the same rule, so both
    // agree on who belongs where.
    const auto rooms =
        db.query("SELECT s.id, s.name FROM inventory_assignments ia JOIN assets a ON a.id = ia.asset_id "
                 "JOIN spaces s ON s.id = COALESCE(ia.expected_space, a.space_id) WHERE ia.campaign_id = ? "
                 "GROUP BY s.id, s.name ORDER BY s.id",
                 {plan.campaignId});
    QStringList names;
    for (const QVariantMap &room : rooms)
        names << room.value("name").toString();
    for (const QVariantMap &room : rooms) {
        // The test taps the room by its name, so a name that two rooms of the campaign share could
        // open the wrong one.
        if (names.count(room.value("name").toString()) != 1) continue;
        const auto assets = db.query("SELECT a.id, a.rfid_tag FROM inventory_assignments ia "
                                     "JOIN assets a ON a.id = ia.asset_id WHERE ia.campaign_id = ? AND "
                                     "COALESCE(ia.expected_space, a.space_id) = ? ORDER BY a.id",
                                     {plan.campaignId, room.value("id")});
        // With three assets the first becomes the missing one and two are left as present, so the
        // sweep has more than one asset to find.
        bool tagged = assets.size() >= 3;
        // A single asset without a tag rules the room out: the reader could never answer for it,
        // and it would count as a second missing one.
        for (const QVariantMap &asset : assets)
            tagged = tagged && !asset.value("rfid_tag").toString().trimmed().isEmpty();
        if (!tagged) continue;
        plan.roomId = room.value("id").toString();
        plan.roomName = room.value("name").toString();
        plan.missing = assets.first().value("id").toString();
        for (const QVariantMap &asset : assets.mid(1)) {
            plan.present << asset.value("id").toString();
            plan.tags << asset.value("rfid_tag").toString().trimmed();
        }
        break;
    }
    // Looks for the asset that will turn up in the wrong room. The comparison with space_id also
    // drops assets that have no room, since NULL is never unequal in SQL, so misplacedRoom has a
    // value to compare with later.
    const auto stray =
        db.queryOne("SELECT a.id, a.rfid_tag, a.space_id FROM assets a WHERE a.space_id != ? AND "
                    "TRIM(COALESCE(a.rfid_tag, '')) != '' AND a.rfid_tag = TRIM(a.rfid_tag) AND a.id NOT IN "
                    "(SELECT asset_id FROM inventory_assignments WHERE campaign_id = ?) ORDER BY a.id",
                    {plan.roomId, plan.campaignId});
    // Covers both failures at once: no room met the conditions, which leaves roomId empty, or no
    // asset outside the campaign was found.
    if (plan.roomId.isEmpty() || !stray) return std::nullopt;
    plan.misplaced = stray->value("id").toString();
    plan.misplacedRoom = stray->value("space_id").toString();
    plan.tags << stray->value("rfid_tag").toString();
    return plan;
}

// Counts the assignments still waiting to be pushed. COUNT gives a row even for an empty table, so
// the result can be read without a check.
int unsyncedAudits()
{
    return AppDatabase::instance()
        .queryOne("SELECT COUNT(*) AS n FROM inventory_assignments WHERE synced = 0")
        ->value("n")
        .toInt();
}

} // namespace

class TestCampaignEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        AppSandbox::installNetwork({ConnectionType::Wifi});
        m_rig.emplace();
    }

    // The rig goes first, while the sandbox it was set up in is still there.
    void cleanup() { m_rig.reset(); }

    void auditReachesTheServer()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 120;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        AppRun run(QSize(480, 1400));
        QVERIFY(run.startSignedIn(server->baseUrl(), "technician@demo.test", kPassword));
        const std::optional<UserRecord> technician = server->store().findUserByLogin("technician@demo.test");
        QVERIFY(technician);
        // Has to come after the sign-in, because the plan is read from the app's own database,
        // which is filled by the sync.
        const std::optional<AuditPlan> plan = planAudit();
        QVERIFY2(plan, "the demo campaign should have a room of tagged assets");
        for (const QString &tag : plan->tags)
            m_rig->reader->addTag(tag);

        // Drawer → campaigns → rooms → the room's audit.
        QVERIFY(run.harness.clickName("drawerButton"));
        QVERIFY(run.harness.clickName("drawer_campaigns"));
        QVERIFY(run.harness.waitForText(plan->campaignName, 10000));
        QVERIFY(run.harness.clickText(plan->campaignName));
        // The room's total is the present assets plus the missing one. With three assets in the
        // room the text is "0 / 3 Audited", and the misplaced asset is not part of it.
        QVERIFY(run.harness.waitForText(QStringLiteral("0 / %1 Audited").arg(plan->present.size() + 1)));
        QVERIFY(run.harness.clickText(plan->roomName));
        QVERIFY(run.harness.waitForText(plan->roomName + " Audit"));
        QQuickItem *start = run.harness.findByName("startButton");
        QTRY_VERIFY_WITH_TIMEOUT(start && start->isEnabled(), 10000);
        // The page opened last is the audit. An empty list would give a null pointer here, which
        // the next check catches.
        auto *screen =
            qobject_cast<CampaignSweepScreen *>(run.services.pages().value(run.services.pages().size() - 1));
        QVERIFY(screen);

        QVERIFY(run.harness.click(start));
        // The stray tag should show up as the one misplaced asset, which also proves that the
        // reader's answers reach the screen.
        QTRY_COMPARE_WITH_TIMEOUT(screen->misplaced()->rowCount(), 1, 10000);
        for (const QString &id : plan->present)
            QTRY_COMPARE(screen->varianceOf(id), QString("None"));
        QVERIFY(run.harness.waitForText("MISPLACED / EXTRA ASSETS DETECTED (1)"));
        QVERIFY(run.harness.clickName("stopButton"));
        // Checked after the stop, when the sweep is over and an asset that has not answered can be
        // judged as missing.
        QTRY_COMPARE(screen->varianceOf(plan->missing), QString("Missing"));
        QVERIFY(run.harness.saveScreenshot("campaign-e2e-audit.png"));
        // The sign-in message lies over the save button for a while.
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        QVERIFY(run.harness.clickName("saveButton"));
        QVERIFY(run.harness.waitForText("Audit checked and saved locally. Will sync automatically.", 10000));
        // The missing asset counts as audited too, because the audit has settled its state; a room
        // of three now shows "3 / 3 Audited".
        QVERIFY(run.harness.waitForText(QStringLiteral("%1 / %1 Audited").arg(plan->present.size() + 1)));
        // The present assets, the missing one and the misplaced one, which gets an assignment of
        // its own. A room of three gives 2 + 2 = 4 rows, one more than the counter shows.
        const int saved = int(plan->present.size()) + 2;
        QCOMPARE(unsyncedAudits(), saved);

        // A pull alone leaves the results waiting, as they were.
        SyncRunner::Request pull;
        // Leaves out the push, so the rows have to survive a pull that brings the server's older
        // state of the same assignments.
        pull.steps = SyncRunner::Pull;
        // The request is a parameter and not a capture: a coroutine keeps its parameters until it
        // ends, while the captures would go with the temporary lambda at the first suspension.
        QVERIFY(runToEnd([](SyncRunner::Request request) -> QCoro::Task<> {
            co_await SyncRunner::instance().request(request);
        }(pull)));
        QCOMPARE(unsyncedAudits(), saved);
        const auto local = AppDatabase::instance().queryOne(
            "SELECT variance, actual_space FROM inventory_assignments WHERE asset_id = ?", {plan->missing});
        QCOMPARE(local->value("variance").toString(), QString("Missing"));
        QVERIFY(local->value("actual_space").isNull());

        // The list's refresh pushes them, and the server's assignments say what the audit found.
        QVERIFY(run.harness.clickName("backButton"));
        QVERIFY(run.harness.waitForText("Inventory Campaigns"));
        QTRY_VERIFY(run.harness.findByName("refreshButton"));
        QVERIFY(run.harness.clickName("refreshButton"));
        QTRY_COMPARE_WITH_TIMEOUT(unsyncedAudits(), 0, 20000);
        QTRY_VERIFY(run.harness.findByText(plan->campaignName));
        QHash<QString, QJsonObject> byAsset;
        // Keeps to this campaign, since the same asset in another one would overwrite its entry.
        // The index is by asset because the plan knows asset ids only, not those of the
        // assignments.
        for (const QJsonObject &row : server->store().records(Collection::InventoryAssignments))
            if (row.value("campaign_id").toString() == plan->campaignId)
                byAsset.insert(row.value("asset_id").toString(), row);
        for (const QString &id : plan->present) {
            QCOMPARE(byAsset.value(id).value("variance").toString(), QString("None"));
            QCOMPARE(byAsset.value(id).value("actual_space").toString(), plan->roomId);
            QCOMPARE(byAsset.value(id).value("auditor_id").toString(), technician->id);
        }
        QCOMPARE(byAsset.value(plan->missing).value("variance").toString(), QString("Missing"));
        // A key that is absent gives an undefined value, for which isNull() is false, so the
        // server must hold the field with an explicit null.
        QVERIFY(byAsset.value(plan->missing).value("actual_space").isNull());
        const QJsonObject misplaced = byAsset.value(plan->misplaced);
        QCOMPARE(misplaced.value("variance").toString(), QString("Misplaced"));
        QCOMPARE(misplaced.value("actual_space").toString(), plan->roomId);
        // The asset had no assignment in the campaign, so its expected room can only come from the
        // room it is registered in.
        QCOMPARE(misplaced.value("expected_space").toString(), plan->misplacedRoom);
        QCOMPARE(misplaced.value("notes").toString(), "Detected in sweep at " + plan->roomName + ".");
        // The pull after the push brought the server's rows back in place of the local one.
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT COUNT(*) AS n FROM inventory_assignments WHERE id LIKE 'temp%'")
                     ->value("n")
                     .toInt(),
                 0);
    }

private:
    AppSandbox m_sandbox;
    // Rebuilt for each test, and declared after the sandbox so that it is destroyed before it.
    std::optional<ReaderRig> m_rig;
};

QTEST_MAIN(TestCampaignEndToEnd)
#include "tst_campaign_e2e.moc"
