// The space inventory's page offscreen with the app's own root view: the room's assets with their
// cards, the sweep mode's tabs and dashboard, the submission dialog, the empty room and the error view.
#include "core/rfid_service.h"
#include "features/space_inventory/space_inventory_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/page_harness.h"
#include "support/test_http_server.h"
#include "ui/qml_ui_services.h"
#include "ui/space_inventory_test_data.h"

#include <QQuickItem>
#include <QtTest>

using namespace SpaceInventoryTestData;

class TestSpaceInventoryPage : public QObject {
    Q_OBJECT

private slots:
    // Done once for the whole run, while init() swaps the reader underneath for each case.
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        // Supplies the rooms the cases open, among them s1, shown as Room 101, and s3, which stays
        // without assets.
        addLocations();
        m_reader = std::make_shared<SimulatedReader>();
        // The test keeps its own pointer to the reader so that it can emit tag reads by hand.
        ReaderChannel::install(m_reader);
    }

    void cleanup() { ReaderChannel::install(nullptr); }

    void roomAssetsWithTheirCards()
    {
        // Three cards with different data: a picture address that cannot be loaded, attributes
        // that are not JSON, and an asset with no tag. All three have to end up with the
        // placeholder picture.
        addAssets(
            {asset("a1", "E200AA01",
                   {{"name", "Standing Desk"},
                    {"custom_attributes", "{\"image_url\": \"http://127.0.0.1:9/desk.png\"}"}}),
             asset("a2", "E200AA02",
                   {{"name", "Laptop"},
                    {"category", "IT"},
                    {"status", "under MAINTENANCE"},
                    {"custom_attributes", "{not json"}}),
             asset("a3", QVariant(), {{"name", "Server Rack"}, {"category", "IT"}, {"status", "Retired"}})});
        // Gives each asset its own kind of open task, which the labels below tell apart: an audit,
        // a custody action, and two work orders counted together.
        addAssignment("as1", "a1", "c1");
        addCustody("QR-a2");
        addWorkOrder("w1", "a3", "Open");
        addWorkOrder("w2", "a3", "In Progress");
        QmlUiServices services;
        PageHarness harness;
        // The image element reports the failed fetch as a warning of its own; that one is expected.
        harness.setFailOnWarnings(false);
        SpaceInventoryScreen *screen = show(services, harness, "s1");
        QVERIFY(harness.waitForText("Room 101"));
        QVERIFY(harness.waitForText("Head Office › Ground"));
        QVERIFY(harness.waitForText("0 / 3 Assets Found"));
        QVERIFY(harness.waitForText("FURNITURE"));
        QVERIFY(harness.findByText("IT"));
        QVERIFY(harness.findByText("Pending Audit"));
        QVERIFY(harness.findByText("Custody Pending"));
        QVERIFY(harness.findByText("2 Work Orders"));
        QVERIFY(harness.findByText("QR-a1"));
        // With nothing found there is nothing to submit; the button's text turns up further down,
        // after the first asset is marked.
        QVERIFY(!harness.findByName("submitRoomButton"));
        // The chip shows the stored text as it is, odd capitals included. The three statuses have
        // to give three different tints.
        QCOMPARE(chipColor(harness, "under MAINTENANCE"), QColor("#F57C00"));
        QCOMPARE(chipColor(harness, "Retired"), QColor("#616161"));
        QCOMPARE(chipColor(harness, "Operational"), QColor("#2E7D32"));
        // A picture that cannot be loaded, and attributes that are not JSON, show the placeholder.
        QQuickItem *deskPhoto = partOf(harness, "Standing Desk", "photo");
        QVERIFY(deskPhoto);
        // The picture loads in the background, so its status is polled until the failure has been
        // reported.
        QTRY_COMPARE_WITH_TIMEOUT(deskPhoto->property("status").toInt(), 3, 10000); // Image.Error
        for (const QString &name : {"Standing Desk", "Laptop", "Server Rack"}) {
            QQuickItem *placeholder = partOf(harness, name, "picturePlaceholder");
            QVERIFY2(placeholder && placeholder->isVisible(), qPrintable(name));
        }

        // Marks the desk by hand, without the reader. One click has to raise the count from 0 to
        // 1, turn the audit label to done and bring up the submit button.
        QVERIFY(clickToggleOf(harness, "Standing Desk"));
        QVERIFY(harness.waitForText("1 / 3 Assets Found"));
        QVERIFY(harness.waitForText("Audit Done"));
        QVERIFY(harness.waitForText("Submit Sweep (1/3 Found)"));
        QVERIFY(screen->state().found.contains("a1"));
        QVERIFY(harness.saveScreenshot("space-inventory-room.png"));
        // The harness no longer fails on warnings by itself, so each one is checked here: only the
        // refused picture fetch may appear.
        for (const QString &warning : harness.warnings())
            QVERIFY2(warning.contains("QQuickImage: Connection refused"), qPrintable(warning));
    }

    void sweepModeDashboardAndSubmission()
    {
        addAssets({asset("a1", "E200AA01", {{"name", "Desk"}}), asset("a2", "E200AA02", {{"name", "Lamp"}}),
                   asset("a3", "E200AA03", {{"name", "Shelf"}})});
        addCustody("QR-a3");
        QmlUiServices services;
        PageHarness harness;
        SpaceInventoryScreen *screen = show(services, harness, "s1");
        QVERIFY(harness.waitForText("0 / 3 Assets Found"));
        QVERIFY(harness.clickName("sweepRoomButton"));
        QVERIFY(harness.waitForText("Sweep Dashboard"));
        QVERIFY(harness.findByText("Room Assets"));
        QVERIFY(harness.waitForText("Start RFID", 10000));
        QVERIFY(harness.findByText("Exit Sweep"));
        QVERIFY(!harness.findByName("syncRefreshButton"));

        // Sent straight from the reader before Start is pressed: the dashboard has to take reads
        // as soon as sweep mode is ready, which the wait for "Start RFID" makes sure of.
        emit m_reader->tagRead("E200AA02");
        // Belongs to no asset, so it is listed as unexpected. Its 24 digits are shown in groups of
        // 4, 4, 4, 4 and 8.
        emit m_reader->tagRead("000100020003000400000005");
        QVERIFY(harness.waitForText("FOUND ASSETS (1)"));
        QVERIFY(harness.waitForText("UNEXPECTED TAGS (1)"));
        QVERIFY(harness.waitForText("0001-0002-0003-0004-00000005"));
        QVERIFY(harness.waitForText("MISSING / UNVERIFIED (2)"));
        // The one open task is the custody action on a3. Of three assets one has been read, which
        // leaves two missing.
        QCOMPARE(harness.findByName("tasksCounter")->property("text").toString(), QString("1"));
        QCOMPARE(harness.findByName("missingCounter")->property("text").toString(), QString("2"));
        QVERIFY(harness.clickName("startButton"));
        QTRY_VERIFY(harness.findByName("scanProgress"));
        QVERIFY(harness.saveScreenshot("space-inventory-dashboard.png"));
        QVERIFY(harness.clickName("stopButton"));
        QTRY_VERIFY(!screen->scanning());

        // Both tabs show the same sweep: the lamp read on the dashboard counts in the room's list
        // too.
        QVERIFY(harness.clickText("Room Assets"));
        QVERIFY(harness.waitForText("1 / 3 Assets Found"));
        QVERIFY(harness.saveScreenshot("space-inventory-room-tab.png"));
        QVERIFY(harness.clickText("Sweep Dashboard"));

        // Waits until an earlier snack bar has gone, so that it cannot get in the way of the
        // clicks that follow.
        QTRY_VERIFY_WITH_TIMEOUT(!harness.findByName("snackBar"), 10000);
        QVERIFY(harness.clickName("resolveAllButton"));
        QVERIFY(harness.waitForText("Submit Sweep Results"));
        // Found and missing add up to the room's three assets, 1 + 2; the stray tag is counted
        // apart from them.
        QVERIFY(harness.findByText(
            "Assets Verified / Found: 1\nAssets Missing: 2\nUnexpected Tags: 1\n\nThis will "
            "reconcile offline sweeps, resolve pending inventory/custody tasks, and sync "
            "with the server."));
        QVERIFY(harness.saveScreenshot("space-inventory-submit.png"));
        QVERIFY(harness.clickText("Submit & Sync"));
        QVERIFY(harness.waitForText("Sweep & pending tasks resolved and synced.", 10000));
        QTRY_VERIFY(!screen->sweepMode());
        // One for each asset in the room, the two missing ones included. The stray tag adds none.
        QCOMPARE(records().size(), 3);
        QCOMPARE(custodyCount(), 0);
    }

    // A room without assets hides the submit button in its list, yet sweep mode still opens and
    // its dashboard still offers to submit.
    void emptyRoom()
    {
        QmlUiServices services;
        PageHarness harness;
        show(services, harness, "s3");
        QVERIFY(harness.waitForText("No assets registered in this room"));
        QVERIFY(harness.findByText("Assets appear here after syncing from the web portal."));
        QVERIFY(!harness.findByName("submitRoomButton"));
        QVERIFY(harness.clickName("sweepRoomButton"));
        QVERIFY(harness.waitForText("Submit & Resolve All Tasks"));
        QVERIFY(harness.saveScreenshot("space-inventory-empty-dashboard.png"));
    }

    // No location has this id, so the page shows its error view with a way to sync instead of an
    // asset list.
    void unknownRoom()
    {
        QmlUiServices services;
        PageHarness harness;
        show(services, harness, "gone");
        QVERIFY(harness.waitForText(
            "Room not found in local database.\nTap Sync to pull the latest data from the server."));
        QVERIFY(harness.findByText("Loading…"));
        QVERIFY(harness.findByText("Sync Now"));
        QVERIFY(harness.saveScreenshot("space-inventory-error.png"));
        // Without a stored server the synchronisation has nothing to do; the room is still unknown.
        QVERIFY(harness.clickText("Sync Now"));
        QVERIFY(harness.waitForText("Sync Now"));
    }

private:
    // Opens the room inside the app's root view and returns the screen the page is using. The
    // route's factory creates that screen, so the pointer has to be looked up from the page
    // afterwards. Gives null if no item leads to it.
    SpaceInventoryScreen *show(QmlUiServices &services, PageHarness &harness, const QString &spaceId)
    {
        // spaceId is captured by value, because the services keep the factory and may call it
        // after this function has returned.
        services.registerRoute("/space", [spaceId] { return new SpaceInventoryScreen(spaceId); });
        // QVERIFY leaves its function with a plain return, which does not compile where a pointer
        // has to be returned. The lambda gives it a void function to leave. A failure is still
        // recorded, but show() carries on.
        [&] { QVERIFY(harness.loadRoot(&services)); }();
        services.replaceWithRoute("/space");
        QQuickItem *bar = nullptr;
        [&] { QTRY_VERIFY((bar = harness.findByName("sweepRoomButton")) != nullptr); }();
        // Climbs from the button to the first ancestor whose controller is the screen. An item
        // without that property gives an invalid QVariant, which turns into a null pointer and
        // fails the cast, so the climb goes on.
        for (QQuickItem *item = bar; item; item = item->parentItem()) {
            if (auto *screen =
                    qobject_cast<SpaceInventoryScreen *>(item->property("controller").value<QObject *>()))
                return screen;
        }
        return nullptr;
    }

    // The named part of the asset card showing this name.
    static QQuickItem *partOf(PageHarness &harness, const QString &name, const QString &part)
    {
        // Climbs from the name to the card around it and searches that card alone, since each card
        // has parts with the same object names. Null means that the name is not shown, has no card
        // around it, or the card lacks the part.
        for (QQuickItem *item = harness.findByText(name); item; item = item->parentItem()) {
            if (item->objectName() != "assetCard") continue;
            const QList<QQuickItem *> parts = item->findChildren<QQuickItem *>(part);
            return parts.isEmpty() ? nullptr : parts.first();
        }
        return nullptr;
    }

    static bool clickToggleOf(PageHarness &harness, const QString &name)
    {
        QQuickItem *toggle = partOf(harness, name, "foundToggle");
        // The null check comes first, so a missing toggle makes the caller's QVERIFY fail instead
        // of crashing the test.
        return toggle && harness.click(toggle);
    }

    // Without a chip around the text the result is an invalid colour, which differs from each
    // colour the test expects.
    static QColor chipColor(PageHarness &harness, const QString &status)
    {
        for (QQuickItem *item = harness.findByText(status); item; item = item->parentItem()) {
            if (item->objectName() == "statusChip") return item->property("tint").value<QColor>();
        }
        return {};
    }

    AppSandbox m_sandbox;
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestSpaceInventoryPage)
#include "tst_space_inventory_page.moc"
