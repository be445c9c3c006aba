/*
 * Drives the sweep page through its real QML view, with a simulated reader in place of hardware
 * and sandboxed data. A test first fills the register, then show() loads the root view, opens the
 * sweep route and hands back the SweepScreen behind it. From there input comes from clicks, from
 * direct calls on that screen or from tags emitted by the reader, and the checks read the texts,
 * counters and enabled states on the page. The reader channel and the row routes are shared by the
 * whole process, so init() and cleanup() set and clear them around each test.
 */
#include "core/rfid_service.h"
#include "features/asset_detail/asset_detail_screen.h"
#include "features/sweep/sweep_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/page_harness.h"
#include "ui/qml_ui_services.h"
#include "ui/row_routes.h"
#include "ui/sweep_test_data.h"

#include <QtTest>

using namespace SweepTestData;

// Qt Test runs all the test functions on one instance, so members outlive a test and init() has to
// renew them.
class TestSweepPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, whereas the reader behind the channel is replaced for each
    // test.
    void initTestCase() { RFIDService::initialize(); }

    // A new reader per test drops the connect failure or delay that an earlier test such as
    // readerProblemsShowInRed() set on the old one.
    void init()
    {
        m_sandbox.reset();
        m_reader = std::make_shared<SimulatedReader>();
        ReaderChannel::install(m_reader);
    }

    // Qt Test calls this after a failed test too, so the asset route registered by
    // tileTapOpensTheAssetPage() cannot leak into the next one.
    void cleanup()
    {
        RowRoutes::registerRoute(RowRoutes::assetDetail, {});
        ReaderChannel::install(nullptr);
    }

    // No locations are added here, so the picker has to explain the empty register instead of
    // offering fields.
    void pickerWithoutLocations()
    {
        QmlUiServices services;
        PageHarness harness;
        SweepScreen *screen = show(services, harness);
        QVERIFY(harness.waitForText("Select a Location to Sweep"));
        QVERIFY(harness.findByText("Choose property, floor, and space to scan and reconcile assets."));
        QVERIFY(harness.findByText(
            "No locations synced.\nPlease create assets on the web console and sync again."));
        // The field is absent, not just disabled; the texts awaited above show that the page is
        // already built.
        QVERIFY(!harness.findByName("propertyField"));
        QVERIFY(!screen->sweepView());
    }

    // Walks the three drop-downs in order, since each level unlocks only after the one above it is
    // chosen, then checks how the room's assets are split into lists.
    void pickerLeadsToTheSweepView()
    {
        addLocations();
        // The null tag puts u1 in the untagged list, which gives the counts expected below: 2
        // registered, 1 untagged.
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("u1", QVariant(), {{"name", "Ladder"}})});
        QmlUiServices services;
        PageHarness harness;
        SweepScreen *screen = show(services, harness);
        QVERIFY(harness.waitForText("Property"));
        QVERIFY(!harness.findByText(
            "No locations synced.\nPlease create assets on the web console and sync again."));
        QVERIFY(!harness.findByName("floorField")->isEnabled());
        QVERIFY(!harness.findByName("spaceField")->isEnabled());

        QVERIFY(harness.clickName("propertyFieldCombo"));
        QVERIFY(harness.clickText("HQ — Head Office"));
        QTRY_VERIFY(harness.findByName("floorField")->isEnabled());
        QCOMPARE(harness.findByName("propertyFieldCombo")->property("displayText").toString(),
                 QString("HQ — Head Office"));
        // Nothing shows as chosen before the user chose it.
        QCOMPARE(harness.findByName("floorFieldCombo")->property("displayText").toString(), QString());
        // A Qt Quick ComboBox with a filled model starts at index 0 by default. That would show "G
        // — Ground" as if chosen, so the page must hold -1 until the user picks.
        QCOMPARE(harness.findByName("floorFieldCombo")->property("currentIndex").toInt(), -1);
        QVERIFY(harness.clickName("floorFieldCombo"));
        QVERIFY(harness.clickText("G — Ground"));
        QTRY_VERIFY(harness.findByName("spaceField")->isEnabled());
        QVERIFY(harness.saveScreenshot("sweep-picker.png"));
        QVERIFY(harness.clickName("spaceFieldCombo"));
        QVERIFY(harness.clickText("Room 101"));

        // Choosing the space is enough to open the sweep view; there is no confirming button.
        QTRY_VERIFY(screen->sweepView());
        QVERIFY(harness.waitForText("HQ - G - Room 101"));
        QVERIFY(harness.waitForText("📋 Registered Assets (2)"));
        QVERIFY(harness.waitForText("⚠️ Untagged Assets (1)"));
        QVERIFY(harness.waitForText("No RFID Tag Assigned"));
        // The tag of a1 as displayed: its 24 digits in groups of 4, 4, 4, 4 and 8.
        QVERIFY(harness.waitForText("0001-2000-0005-0004-00000001"));
        QVERIFY(harness.findByText("Start RFID"));
        // With nothing found or verified yet, there is nothing to submit.
        QVERIFY(!harness.findByName("submitButton"));
    }

    // Follows one sweep of three tagged assets and one untagged through start, reads, stop, hand
    // verification and discard, checking that the counters and lists agree at each stage.
    void sweepViewFollowsTheSweep()
    {
        addLocations();
        addAssets({asset("a1", tag(1), {{"name", "Office chair"}}), asset("a2", tag(2), {{"name", "Desk"}}),
                   asset("a3", tag(3), {{"name", "Filing cabinet"}}),
                   asset("u1", QVariant(), {{"name", "Ladder"}})});
        QmlUiServices services;
        PageHarness harness(QSize(420, 900));
        SweepScreen *screen = show(services, harness);
        // Enters the sweep view directly, skipping the picker that pickerLeadsToTheSweepView()
        // covers.
        screen->onSpaceSelected("s1", "HQ", 2000, "Room 101");
        QVERIFY(harness.waitForText("📋 Registered Assets (3)"));
        for (const char *name : {"foundCounter", "manualCounter", "unexpectedCounter", "missingCounter"})
            QCOMPARE(harness.findByName(name)->property("text").toString(), QString("0"));
        QVERIFY(!harness.findByName("stopButton")->isEnabled());

        QVERIFY(harness.clickText("Start RFID"));
        QTRY_VERIFY(screen->running());
        QVERIFY(harness.findByName("sweepProgress"));
        QTRY_VERIFY(!harness.findByText("📋 Registered Assets (3)"));
        QVERIFY(!harness.findByName("startButton")->isEnabled());

        // Reads are emitted only once the screen is running. The first belongs to a1 and counts as
        // found; the second matches no asset added above and counts as unexpected.
        emit m_reader->tagRead(tag(1));
        emit m_reader->tagRead("001220000005000400000077");
        QVERIFY(harness.waitForText("✅ RFID Found (1)"));
        QVERIFY(harness.waitForText("⚠️ Unexpected (1)"));
        // The tag's first group, 0012, is read as decimal 12 and shown in hexadecimal as 000C.
        QVERIFY(harness.waitForText("Property: 000C"));
        QVERIFY(!harness.findByText("⚠️ Untagged Assets (1)"));

        QVERIFY(harness.clickName("stopButton"));
        // Missing is worked out at the stop: 3 tagged assets less 1 found leaves 2. The untagged
        // ladder cannot answer a reader and is not counted.
        QVERIFY(harness.waitForText("❌ Missing (2)"));
        QTRY_VERIFY(!harness.findByName("sweepProgress"));
        // Found and unexpected tags keep the register hidden after the stop too.
        QVERIFY(!harness.findByText("⚠️ Untagged Assets (1)"));
        QCOMPARE(harness.findByName("foundCounter")->property("text").toString(), QString("1"));
        QCOMPARE(harness.findByName("unexpectedCounter")->property("text").toString(), QString("1"));
        QCOMPARE(harness.findByName("missingCounter")->property("text").toString(), QString("2"));
        QVERIFY(harness.findByName("submitButton"));

        // The toggle of a missing tile verifies it by hand.
        QVERIFY(clickToggleOf(harness, "Desk"));
        // Verifying moves the desk from missing to manual, so the three expected assets now stand
        // at 1 found, 1 manual and 1 missing.
        QVERIFY(harness.waitForText("🤝 Manually Verified (1)"));
        QTRY_COMPARE(harness.findByName("manualCounter")->property("text").toString(), QString("1"));
        QCOMPARE(harness.findByName("missingCounter")->property("text").toString(), QString("1"));
        QVERIFY(harness.saveScreenshot("sweep-results.png"));

        // The unexpected tile opens its diagnostic dialog.
        QVERIFY(harness.clickText("0012-2000-0005-0004-00000077"));
        QVERIFY(harness.waitForText("Unexpected Tag"));
        // The ladder is left out here as well: 3 tagged assets are expected, not 4.
        QVERIFY(harness.waitForText("Expected assets in this space: 3"));
        QVERIFY(harness.findByText("NO ❌"));
        QVERIFY(harness.findByText("This rfid_tag is NOT in the database at all."));
        QVERIFY(harness.saveScreenshot("sweep-unexpected-dialog.png"));
        QVERIFY(harness.clickName("unexpectedClose"));
        QTRY_VERIFY(!harness.findByText("Unexpected Tag"));

        // Findings are not dropped without asking.
        QVERIFY(harness.clickName("changeSpaceButton"));
        QVERIFY(harness.waitForText("Discard this sweep?"));
        QVERIFY(harness.findByText("1 found, 1 verified by hand and 1 missing will not be submitted."));
        QVERIFY(harness.clickText("Discard"));
        QVERIFY(harness.waitForText("Select a Location to Sweep"));
        QVERIFY(!screen->sweepView());
        // Discarding also clears the picker's earlier choice, back to the unselected state of
        // empty text and index -1.
        QCOMPARE(harness.findByName("propertyFieldCombo")->property("displayText").toString(), QString());
        QCOMPARE(harness.findByName("propertyFieldCombo")->property("currentIndex").toInt(), -1);
    }

    // Another organisation's tag shows whose it is, on its tile and in its dialog.
    void foreignTagShowsItsGs1Label()
    {
        addLocations();
        addAssets({asset("a1", tag(1))});
        QmlUiServices services;
        PageHarness harness(QSize(420, 900));
        SweepScreen *screen = show(services, harness);
        screen->onSpaceSelected("s1", "HQ", 2000, "Room 101");
        QVERIFY(harness.clickText("Start RFID"));
        QTRY_VERIFY(screen->running());
        // A GS1 tag instead of one in the register's own layout: the tile shows its readable
        // label, and the dialog adds the EPC URI.
        emit m_reader->tagRead("3474257BF400000000003039");
        QVERIFY(harness.waitForText("⚠️ Unexpected (1)"));
        QVERIFY(harness.clickText("GIAI: company prefix 0614141, asset 12345"));
        QVERIFY(harness.waitForText("Unexpected Tag"));
        QVERIFY(harness.waitForText("Decoded: GIAI: company prefix 0614141, asset 12345"));
        QVERIFY(harness.findByText("urn:epc:id:giai:0614141.12345"));
        QVERIFY(harness.saveScreenshot("sweep-unexpected-gs1.png"));
    }

    // A message lies above the sweep's own buttons: "Submit Sweep" stays within reach.
    void messagesLeaveTheBottomButtonsFree()
    {
        addLocations();
        addAssets({asset("a1", tag(1))});
        QmlUiServices services;
        PageHarness harness(QSize(420, 800));
        SweepScreen *screen = show(services, harness);
        screen->onSpaceSelected("s1", "HQ", 2000, "Room 101");
        // One asset verified by hand is enough to bring up the submit button; the reader need not
        // have run.
        screen->toggleVerified("a1");
        QVERIFY(harness.waitForText("Submit Sweep"));
        services.showMessage("Verified: Asset a1", Tone::Success, 10000, {}, {});
        QVERIFY(harness.waitForText("Verified: Asset a1"));
        QQuickItem *bar = nullptr;
        QTRY_VERIFY((bar = harness.findByName("snackBar")));
        QQuickItem *footer = harness.findByName("sweepFooter");
        // Scene y grows downwards, so the message's bottom edge must be at or above the footer's
        // top edge. The check is retried because the layout may still be settling.
        QTRY_VERIFY(bar->mapToScene({0, bar->height()}).y() <= footer->mapToScene({0, 0}).y());
        QVERIFY(harness.saveScreenshot("sweep-message.png"));
        // Clicked while the message should still be up, to show that the button really receives
        // the press.
        QVERIFY(harness.clickName("submitButton"));
        QVERIFY(harness.waitForText("Submit Sweep Results"));
    }

    // Qt reads "&" in a button's text as a mnemonic mark; a dialog's answers show it as written.
    void ampersandInAnAnswerShowsAsWritten()
    {
        addLocations();
        // The asset is registered in s4 while s1 is being swept, so scanning its code asks whether
        // to reassign it.
        addAssets({asset("far", tag(8), {{"space_id", "s4"}, {"space_name", "Store"}, {"name", "Desk"}})});
        QmlUiServices services;
        PageHarness harness;
        SweepScreen *screen = show(services, harness);
        screen->onSpaceSelected("s1", "HQ", 2000, "Room 101");
        bool done = false;
        const QString code = "QR-far";
        // The scan finishes only after the dialog is answered, and the answer is clicked further
        // down. It is therefore started without waiting, and done is set at its end.
        startAndFlag(screen->handleScannedCode(code), &done);
        QVERIFY(harness.waitForText("Asset Found in Different Space"));
        QQuickItem *confirm = nullptr;
        QTRY_VERIFY((confirm = harness.findByName("dialogConfirm")));
        const QList<QQuickItem *> labels = confirm->findChildren<QQuickItem *>("buttonText");
        // Exactly one label, so the text compared next is the one the user sees.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->property("text").toString(), QString("Reassign & Verify"));
        QVERIFY(labels.first()->isVisible());
        QVERIFY(harness.saveScreenshot("sweep-reassign-dialog.png"));
        QVERIFY(harness.click(confirm));
        QTRY_VERIFY(done);
        QTRY_COMPARE(screen->manualCount(), 1);
    }

    void tileTapOpensTheAssetPage()
    {
        // The tile opens whatever page is registered for this route; cleanup() empties it again.
        RowRoutes::registerRoute(RowRoutes::assetDetail,
                                 [](const QVariantMap &row) { return new AssetDetailScreen(row); });
        addLocations();
        addAssets({asset("a1", tag(1), {{"name", "Office chair"}})});
        QmlUiServices services;
        PageHarness harness;
        SweepScreen *screen = show(services, harness);
        screen->onSpaceSelected("s1", "HQ", 2000, "Room 101");
        QVERIFY(harness.waitForText("Office chair"));
        QVERIFY(harness.clickText("Office chair"));
        // This heading belongs to the asset page, not to the sweep tile that was clicked.
        QVERIFY(harness.waitForText("Identification"));
    }

    // Covers a failed connection and the recovery from it: the start button gives way to a connect
    // button while scanning codes stays available.
    void readerProblemsShowInRed()
    {
        addLocations();
        // Set before the page opens, because the screen tries to connect on its own and the first
        // attempt has to fail.
        m_reader->setConnectFailure(PlatformException("CONNECT_FAILED", "no link"));
        QmlUiServices services;
        PageHarness harness;
        SweepScreen *screen = show(services, harness);
        QTRY_VERIFY(!screen->connecting());
        screen->onSpaceSelected("s1", "HQ", 2000, "Room 101");
        QVERIFY(harness.waitForText("Connect Reader"));
        QVERIFY(harness.findByText("Scan QR"));
        QVERIFY(!harness.findByText("Start RFID"));
        QVERIFY(harness.findByText(screen->errorMessage()));
        QCOMPARE(harness.findByName("readerError")->property("color").value<QColor>(), QColor("#C62828"));
        QVERIFY(harness.waitForText("No assets registered in this space."));

        m_reader->setConnectFailure(std::nullopt);
        // Slows the connection down so that the passing "Connecting" text stays up long enough for
        // the polling check to see it.
        m_reader->setLatency(200, "connect");
        QVERIFY(harness.clickText("Connect Reader"));
        QVERIFY(harness.waitForText("Connecting to RFID reader..."));
        QVERIFY(harness.waitForText("Start RFID"));
        QVERIFY(!harness.findByName("readerError"));
    }

private:
    // Opens the sweep page and returns its screen, or null if the picker did not appear. Callers
    // declare services before harness, so the harness, whose root view was given a pointer to
    // services, is destroyed first.
    SweepScreen *show(QmlUiServices &services, PageHarness &harness)
    {
        services.registerRoute("/sweep", [] { return new SweepScreen; });
        // QVERIFY returns without a value on failure, which would not compile in a function
        // returning a pointer. The lambda takes that return, so show() itself carries on after a
        // failed check.
        [&] { QVERIFY(harness.loadRoot(&services)); }();
        services.replaceWithRoute("/sweep");
        QQuickItem *page = nullptr;
        // Either view ends the wait, but only the picker sets page; if the sweep view came up
        // instead, the result is null.
        [&] {
            QTRY_VERIFY((page = harness.findByName("pickerView")) != nullptr ||
                        harness.findByName("sweepView"));
        }();
        // The screen is the "controller" property of the picker's parent item, not of the picker
        // itself.
        QObject *controller = page ? page->parentItem()->property("controller").value<QObject *>() : nullptr;
        return qobject_cast<SweepScreen *>(controller);
    }

    AppSandbox m_sandbox;
    // Kept here as well as in the channel, so that tests can emit reads and set failures on the
    // installed reader.
    std::shared_ptr<SimulatedReader> m_reader;
};

// Supplies main() and runs the private slots as tests. The .moc include is needed because the
// Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestSweepPage)
#include "tst_sweep_page.moc"
