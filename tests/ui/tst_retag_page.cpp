// The re-tag page and the asset picker's sheet, rendered offscreen: each step's texts, the buttons
// that lead on, and pictures of every step for a person to look at.
#include "core/rfid_service.h"
#include "core/time_util.h"
#include "features/retag/retag_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/page_harness.h"
#include "ui/asset_picker.h"
#include "ui/qml_ui_services.h"
#include "ui/retag_test_data.h"

#include <QtTest>

using namespace RetagTestData;
using namespace std::chrono_literals;

// Drives the re-tag page by clicking visible texts and named items, while a simulated reader
// delivers tags and write replies at moments the test chooses. Each test makes its own services
// and harness; show() opens the page through its route and finds the controller behind it, so a
// step can be checked both on screen and in the controller. The register, clock and reader are
// laid down before each test and the global hooks put back afterwards. Within a test the steps
// build on one another, so their order matters.
class TestRetagPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    // Runs before each test function. Of the four assets, u1 has no tag, which the picker test
    // relies on, and the tag put in the reader's range belongs to no asset, so it can serve as the
    // blank one to write to. The zero settle delay spares the tests a wait after connecting.
    void init()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        addAssets({taggedAsset("a1", "Office chair", oldTag(1)), taggedAsset("a2", "Desk", oldTag(2)),
                   taggedAsset("a3", "Filing cabinet with a very long name that does not fit on one line",
                               oldTag(3), {{"space_name", "Room 102"}, {"space_id", "s2"}}),
                   taggedAsset("u1", "Untagged lamp", QVariant())});
        TimeUtil::setClock([] { return fixedNow(); });
        RFIDService::setConnectSettleDelay(0ms);
        m_reader = std::make_shared<SimulatedReader>();
        m_reader->setConnected(true);
        m_reader->addTag(QStringLiteral("E28011700000020000000001"));
        ReaderChannel::install(m_reader);
    }

    // Reader channel, clock and settle delay live outside this object, so without this the next
    // test would inherit them.
    void cleanup()
    {
        ReaderChannel::install(nullptr);
        TimeUtil::setClock({});
        RFIDService::setConnectSettleDelay(300ms);
    }

    void readTagToConfirmedReplacement()
    {
        QmlUiServices services;
        PageHarness harness;
        RetagScreen *screen = show(services, harness);
        QVERIFY(harness.waitForText("Re-tag Asset"));
        QVERIFY(harness.findByText("Scan the old / damaged tag"));
        QVERIFY(
            harness.findByText("Hold the reader near the existing tag\nto capture its current EPC code."));
        QVERIFY(harness.findByText("--- or ---"));
        QVERIFY(harness.findByText("Select from Database"));
        QVERIFY(harness.saveScreenshot("retag-1-scan.png"));

        QVERIFY(harness.clickText("Scan Old Tag"));
        QVERIFY(harness.waitForText("Waiting for tag..."));
        QVERIFY(!harness.findByText("Scan Old Tag"));
        // Emitting the signal by hand fixes the moment of the read: it comes after the page has
        // shown that it is waiting.
        emit m_reader->tagRead(oldTag(1));
        QVERIFY(harness.waitForText("Old Tag"));
        QVERIFY(harness.findByText(oldTag(1)));
        // The 24 digits are shown in groups of 4-4-4-4-8, here ending in the serial 00000001.
        QVERIFY(harness.findByText("0007-2000-0005-0004-00000001"));
        QVERIFY(harness.findByText("Asset: Office chair"));
        QVERIFY(harness.findByText("Status: Operational"));
        QVERIFY(harness.findByText("Replacement Reason"));
        QVERIFY(!harness.findByText("No Asset Associated"));
        for (const QString &reason : RetagScreen::reasons())
            QVERIFY2(harness.findByText(reason), qPrintable(reason));
        // The reasons exclude one another: Damaged is checked at first and must lose its mark once
        // Illegible is clicked.
        QVERIFY(harness.findByName("reason_Damaged")->property("checked").toBool());
        QVERIFY(harness.clickText("Illegible"));
        QCOMPARE(screen->reason(), QString("Illegible"));
        QVERIFY(!harness.findByName("reason_Damaged")->property("checked").toBool());
        QVERIFY(harness.saveScreenshot("retag-2-reason.png"));

        QVERIFY(harness.clickText("Generate Replacement Code"));
        QVERIFY(harness.waitForText("New Code"));
        // The first 16 digits, 0007 2000 0005 0004, are carried over from the old code; the last
        // eight change from 00000001 to 00000042.
        const QString code = "000720000005000400000042";
        QVERIFY(harness.findByText(code));
        QVERIFY(harness.findByText("Place a blank tag near the reader and tap Write"));
        QVERIFY(!harness.findByName("confirmButton"));

        // The failure comes first, to show that the write button survives it and that the later
        // success removes its message.
        m_reader->setWriteReply(QStringLiteral("TAG_LOCKED"));
        QVERIFY(harness.clickName("writeButton"));
        QVERIFY(harness.waitForText("Write failed: TAG_LOCKED"));
        QVERIFY(harness.saveScreenshot("retag-3-write-failed.png"));
        m_reader->setWriteReply(QStringLiteral("OK"));
        // Without this delay the write could finish before "Writing..." and the disabled button
        // are seen.
        m_reader->setLatency(300, "writeEpc");
        QVERIFY(harness.clickName("writeButton"));
        QVERIFY(harness.waitForText("Writing..."));
        QVERIFY(!harness.findByName("writeButton")->isEnabled());
        QVERIFY(harness.waitForText("Tag written successfully!"));
        QVERIFY(!harness.findByText("Write failed: TAG_LOCKED"));
        QVERIFY(!harness.findByName("writeButton"));
        QVERIFY(harness.saveScreenshot("retag-4-written.png"));

        QVERIFY(harness.clickText("Confirm — Tag Replaced"));
        QVERIFY(harness.waitForText("Re-tag Complete"));
        QVERIFY(harness.findByText("Asset: Office chair"));
        QVERIFY(harness.findByText(code));
        // Confirming has to leave exactly one row in the queue, not merely change the page.
        QCOMPARE(queued().size(), 1);
        QVERIFY(harness.saveScreenshot("retag-5-done.png"));

        QVERIFY(harness.clickText("Re-tag Another"));
        QVERIFY(harness.waitForText("Scan the old / damaged tag"));
        // The reason was Illegible during this round, so finding Damaged proves that the choice
        // was reset.
        QCOMPARE(screen->reason(), QString("Damaged"));
    }

    void unknownTagAsksForItsAsset()
    {
        QmlUiServices services;
        PageHarness harness;
        show(services, harness);
        QVERIFY(harness.clickText("Scan Old Tag"));
        // Well formed like the stored tags, but with a serial, 00000099, that no asset in the
        // register has.
        emit m_reader->tagRead("000720000005000400000099");
        QVERIFY(harness.waitForText("No Asset Associated"));
        QVERIFY(harness.findByText("This tag is not linked to any asset in the database."));
        QVERIFY(!harness.findByName("assetLine"));
        QVERIFY(harness.clickText("Generate Replacement Code"));
        QVERIFY(harness.waitForText("Please link an asset from the database first"));
        QVERIFY(harness.saveScreenshot("retag-no-asset.png"));

        // Linking through the picker's sheet.
        QVERIFY(harness.clickText("Link to Asset in Database"));
        QVERIFY(harness.waitForText("Desk"));
        QVERIFY(harness.clickText("Desk"));
        QVERIFY(harness.waitForText("Asset: Desk"));
        QVERIFY(!harness.findByText("No Asset Associated"));
        // Linking replaces the scanned tag as well: the page now shows the tag stored for Desk,
        // not the one ending in 99.
        QVERIFY(harness.findByText(oldTag(2)));
    }

    void pickerSheetSearches()
    {
        QmlUiServices services;
        PageHarness harness(QSize(420, 760));
        RetagScreen *screen = show(services, harness);
        QVERIFY(harness.clickText("Select from Database"));
        QVERIFY(harness.waitForText("Office chair"));
        QQuickItem *field = harness.findByName("assetSearchField");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("placeholderText").toString(),
                 QString("Search by name, location, or RFID..."));
        // An asset without a tag has nothing to replace, so the picker leaves it out.
        QVERIFY(!harness.findByText("Untagged lamp"));
        QVERIFY(harness.findByText("HQ — Room 101 (RFID: " + oldTag(1) + ")"));
        QVERIFY(!harness.findByName("clearSearchButton"));
        QVERIFY(harness.saveScreenshot("asset-picker.png"));

        // The search term is in lower case and matches the location "Room 102", not the asset's
        // name.
        QVERIFY(harness.typeText(field, "room 102"));
        QTRY_VERIFY(!harness.findByText("Office chair"));
        QVERIFY(harness.findByText("Filing cabinet with a very long name that does not fit on one line"));
        QVERIFY(harness.typeText(field, "nothing like it"));
        QVERIFY(harness.waitForText("No matching assets"));
        QVERIFY(harness.saveScreenshot("asset-picker-empty.png"));
        QVERIFY(harness.clickName("clearSearchButton"));
        QVERIFY(harness.waitForText("Office chair"));
        QVERIFY(!harness.findByText("No matching assets"));

        QVERIFY(harness.clickText("Desk"));
        QTRY_COMPARE(screen->step(), RetagScreen::Step::SelectReason);
        QCOMPARE(screen->assetName(), QString("Desk"));
        // The sheet may outlast the step change by a moment, so its removal is polled for.
        QTRY_VERIFY(!harness.findByName("assetSearchField"));
    }

private:
    // Opens the page and returns its controller, or null if no item from the step upwards carries
    // one. The caller declares the services before the harness, so they are destroyed after it and
    // outlive the loaded page.
    RetagScreen *show(QmlUiServices &services, PageHarness &harness)
    {
        services.registerRoute("/retag", [] { return new RetagScreen; });
        // The check macros leave their function with a plain return, which would not compile where
        // a pointer is returned; the lambda gives them a void function. A failure is recorded, but
        // show() itself goes on.
        [&] { QVERIFY(harness.loadRoot(&services)); }();
        services.replaceWithRoute("/retag");
        QQuickItem *step = nullptr;
        [&] { QTRY_VERIFY((step = harness.findByName("retagStep")) != nullptr); }();
        // The controller hangs on some ancestor of the step item as a property, so the parents are
        // climbed until one holds a RetagScreen.
        for (QQuickItem *item = step; item; item = item->parentItem()) {
            if (auto *screen = qobject_cast<RetagScreen *>(item->property("controller").value<QObject *>()))
                return screen;
        }
        return nullptr;
    }

    AppSandbox m_sandbox;
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestRetagPage)
#include "tst_retag_page.moc"
