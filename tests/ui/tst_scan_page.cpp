// The scan tab's view and the tag sheet, loaded in the app's root view offscreen and driven by clicks.
#include "core/errors.h"
#include "features/scan/tag_detail_sheet.h"
#include "support/page_harness.h"
#include "ui/qml_ui_services.h"
#include "ui/scan_test_data.h"

#include <QtTest>

using namespace ScanTestData;

// Drives the scan view with real clicks and key presses, and checks both the text on screen and
// the ScanScreen behind it. init() gives each test a reset sandbox and a new simulated reader; the
// test then sets the reader's tags or failure and calls show() last, because the screen connects
// without a click. Reads pass from the reader through the controller to the list in their own
// time, so the checks that depend on them wait.
class TestScanPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        m_reader = std::make_shared<SimulatedReader>();
        ReaderChannel::install(m_reader);
    }

    // Takes the reader out of the channel between tests; m_reader still holds it until the next
    // init() puts a new one in its place.
    void cleanup() { ReaderChannel::install(nullptr); }

    void readsListAndOpenTheirSheet()
    {
        addAssets({asset("a1", tag(1), {{"name", "Office chair"}}),
                   asset("a2", tag(2), {{"name", "Standing desk"}, {"status", "In Repair"}})});
        m_reader->setRoundInterval(20);
        // Five distinct tags, one for each way a row can look: two registered assets, tag(9) that
        // no asset carries, a foreign tag shown by its label, and a short code shown as
        // "Unencoded". The count must therefore settle at 5 however often the reader repeats them.
        for (const QString &epc : {tag(1), tag(2), tag(9), kForeignTag, QString("E28011606000")})
            m_reader->addTag(epc);
        QmlUiServices services;
        PageHarness harness;
        ScanScreen *screen = show(services, harness);
        QVERIFY(harness.waitForText("Ready"));
        QVERIFY(harness.findByText("No tags read yet"));
        QVERIFY(!harness.findByText("Not connected"));
        QVERIFY(!harness.findByName("connectButton"));
        QVERIFY(!harness.findByName("stopScanButton")->isEnabled());

        QVERIFY(harness.clickText("Start Scan"));
        QVERIFY(harness.waitForText("Scanning..."));
        QTRY_COMPARE(screen->tagCount(), 5);
        QVERIFY(harness.waitForText("Standing desk"));
        QVERIFY(harness.waitForText("Office chair"));
        QVERIFY(harness.findByText("0001-2000-0005-0004-00000009"));
        QVERIFY(harness.findByText(kForeignLabel));
        QVERIFY(harness.findByText("Unencoded"));
        QCOMPARE(harness.findByName("tagCount")->property("text").toString(), QString("5"));
        QVERIFY(harness.findByText("Tags Detected"));
        QVERIFY(!harness.findByName("startScanButton")->isEnabled());
        QVERIFY(harness.clickText("Stop Scan"));
        QVERIFY(harness.waitForText("Ready"));
        QVERIFY(harness.saveScreenshot("scan-tab.png"));

        QVERIFY(harness.clickText("Standing desk"));
        QVERIFY(harness.waitForText("View Full Details"));
        QVERIFY(harness.findByText("Re-tag / Replace Tag"));
        QVERIFY(harness.findByText("In Repair"));
        QVERIFY(harness.findByText("0001 - Head Office"));
        // The sheet gives this part of the code in hexadecimal while the list gives it in decimal:
        // 07D0 is the 2000 in 0001-2000-0005-0004-00000009.
        QVERIFY(harness.findByText("07D0 - Ground"));
        QVERIFY(harness.findByText("Raw Hex"));
        QVERIFY(harness.saveScreenshot("scan-tag-sheet-asset.png"));
        QTest::keyClick(harness.window(), Qt::Key_Escape);
        // The sheet must be gone before the next row is clicked, and the next sheet's texts must
        // not be matched in this one.
        QTRY_VERIFY(!harness.findByText("View Full Details"));

        QVERIFY(harness.clickText(kForeignLabel));
        QVERIFY(harness.waitForText("Tag Detail"));
        QVERIFY(harness.findByText("urn:epc:id:sgtin:0614141.812345.6789"));
        QVERIFY(harness.findByText("Assign to Asset"));
        QVERIFY(!harness.findByText("Unencoded tag"));
        QVERIFY(harness.saveScreenshot("scan-tag-sheet-foreign.png"));
        QTest::keyClick(harness.window(), Qt::Key_Escape);
        QTRY_VERIFY(!harness.findByText("Tag Detail"));

        QVERIFY(harness.clickText("Unencoded"));
        QVERIFY(harness.waitForText("Unencoded tag"));
        QVERIFY(harness.findByText("E28011606000"));
        QTest::keyClick(harness.window(), Qt::Key_Escape);
        QTRY_VERIFY(!harness.findByText("Unencoded tag"));

        // Clearing comes after "Stop Scan", so no new round of reads can fill the list again
        // before the count is checked.
        QVERIFY(harness.clickText("Clear"));
        QTRY_COMPARE(screen->tagCount(), 0);
        QVERIFY(harness.waitForText("No tags read yet"));
    }

    // A failed connect: the friendly error in red, "Connect" enabled again, and nothing to start.
    void connectFailure()
    {
        m_reader->setConnectFailure(PlatformException("CONNECT_FAILED", "No reader found"));
        QmlUiServices services;
        PageHarness harness;
        ScanScreen *screen = show(services, harness);
        QTRY_VERIFY(!screen->connecting());
        // The text is taken from the controller, so this checks that the view shows the message,
        // in the right colour, and leaves its wording to the controller's own test.
        QQuickItem *error = harness.waitForText(screen->errorMessage());
        QVERIFY(error);
        QCOMPARE(error->property("color").value<QColor>(), QColor("#C62828"));
        QVERIFY(!harness.findByText("Not connected"));
        QQuickItem *connect = harness.findByName("connectButton");
        QVERIFY(connect && connect->isEnabled());
        QVERIFY(!harness.findByName("startScanButton")->isEnabled());
        QVERIFY(harness.findByName("clearButton")->isEnabled());
        QVERIFY(harness.saveScreenshot("scan-tab-connect-failed.png"));

        m_reader->setConnectFailure(std::nullopt);
        QVERIFY(harness.clickName("connectButton"));
        QVERIFY(harness.waitForText("Ready"));
        QTRY_VERIFY(!harness.findByName("connectButton"));
        QVERIFY(harness.findByName("startScanButton")->isEnabled());
    }

private:
    // Opens the scan route and returns its controller, or null if none is found. QVERIFY and
    // QTRY_VERIFY expand to a plain return, which does not compile in a function that returns a
    // pointer, hence the lambdas. A failure inside one is recorded but ends just the lambda, not
    // this function.
    ScanScreen *show(QmlUiServices &services, PageHarness &harness)
    {
        services.registerRoute("/scan", [] { return new ScanScreen; });
        [&] { QVERIFY(harness.loadRoot(&services)); }();
        services.replaceWithRoute("/scan");
        QQuickItem *list = nullptr;
        [&] { QTRY_VERIFY((list = harness.findByName("tagList")) != nullptr); }();
        QObject *controller = nullptr;
        // Walks up from the list to the nearest ancestor with a "controller" object. An item
        // without that property yields null, so the walk goes on.
        for (QQuickItem *item = list; item && !controller; item = item->parentItem())
            controller = item->property("controller").value<QObject *>();
        return qobject_cast<ScanScreen *>(controller);
    }

    AppSandbox m_sandbox;
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestScanPage)
#include "tst_scan_page.moc"
