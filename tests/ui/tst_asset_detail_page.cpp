// The asset page rendered offscreen: every card of a full record, the untagged variant, the unassign
// dialog and the status menu driven by clicks, and the photo served from the disk cache once the server
// is gone.
#include "core/database.h"
#include "core/pm_checks.h"
#include "core/rfid_service.h"
#include "features/asset_detail/asset_detail_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_camera_source.h"
#include "support/page_harness.h"
#include "support/test_http_server.h"
#include "support/test_locations.h"
#include "ui/cached_image.h"
#include "ui/photo_picker.h"
#include "ui/qml_ui_services.h"
#include "ui/row_routes.h"

#include <QBuffer>
#include <QQuickItem>
#include <QtTest>

using TestLocations::asset;

namespace {

// 24 hex digits, which the page groups as 4-4-4-4-8: 0001-2000-0005-0004-00000001.
const QString kTag = QStringLiteral("000120000005000400000001");

// Fills the optional columns on top of the base asset, so that the cards depending on them have
// something to show. The tests look for several of these values literally, such as 15999.0 as "PHP
// 15,999.00", so a change here has to be made there as well.
QVariantMap fullRecord()
{
    return asset("a1", kTag,
                 {{"name", "Ergonomic office chair"},
                  {"status", "Active"},
                  {"acquisition_cost", 15999.0},
                  {"salvage_value", 1000.0},
                  {"useful_life_months", 60},
                  {"acquisition_date", "2024-01-15"},
                  {"warranty_expiration", "2027-01-15"},
                  {"capex_opex", "OPEX"},
                  {"legacy_rfid_tag", "E2801160600002093B8A1C55"},
                  {"po_number", "PO-2024-0031"},
                  {"account_code", "1520-010"},
                  {"manufacturer", "Steelcase"},
                  {"model_number", "Leap V2"},
                  {"department", "Finance"},
                  {"template_name", "Office furniture"},
                  {"remarks", "Tag re-encoded after the 2025 audit."}});
}

// Encodes a plain picture in memory. The buffer writes straight into the byte array it points to,
// so the array holds the finished PNG when it is returned.
QByteArray pngBytes()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A lambda coroutine would lose its captures at its first suspension: a function keeps them in its frame.
QCoro::Task<> takePhotoInto(std::optional<QString> *out)
{
    *out = co_await PhotoPicker::takePhoto();
}

} // namespace

// Most tests insert rows, open the page through show(), then click or search by visible text and
// object name. Where a change should last, the database is read as well as the page. The two
// picker tests load just the root and start the picker as a coroutine.
class TestAssetDetailPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole class, whereas init() runs before each test.
    void initTestCase() { RFIDService::initialize(); }

    // The locations go in after the sandbox is reset, because the page's "Head Office — Ground —
    // Room 101" is built from them. The reader is new for each test, so its call counts start
    // afresh.
    void init()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        m_reader = std::make_shared<SimulatedReader>();
        // With a connected reader, the zero tag writes expected in the unassign test come from the
        // chosen button, not from a missing device.
        m_reader->setConnected(true);
        ReaderChannel::install(m_reader);
    }

    // Undoes what tests install outside their own objects. Qt Test calls this after a failed test
    // too, so a camera or route can't leak into the next one.
    void cleanup()
    {
        FakeCameraSource::uninstall();
        // The empty factory withdraws the route. Left registered, it would bring up the checklist
        // entry that fullRecordShowsEveryCard() expects to be absent.
        RowRoutes::registerRoute(RowRoutes::maintenanceChecklist, {});
        ReaderChannel::install(nullptr);
    }

    void fullRecordShowsEveryCard()
    {
        AppDatabase::instance().bulkInsert("assets", {fullRecord()});
        QmlUiServices services;
        PageHarness harness({420, 760});
        AssetDetailScreen *screen = show(services, harness, "a1");
        QVERIFY(screen);
        for (const QString text :
             {"Ergonomic office chair", "No photo uploaded", "Active", "Head Office — Ground — Room 101",
              "0001-2000-0005-0004-00000001", "Identification", "Retag Asset", "Unassign/Erase", "Financial",
              "PHP 15,999.00", "Net Book Value (NBV)", "OPEX", "Technical & Procurement Ledger",
              "E2801160600002093B8A1C55", "PO-2024-0031", "Remarks / Encoding Notes", "EPC Decoded",
              "2000 (G)", "00000001"})
            QVERIFY2(harness.findByText(text), qPrintable(text));
        // The asset already has a tag, so assigning isn't offered. The checklist is absent because
        // no route for it is registered here.
        QVERIFY(!harness.findByText("Assign RFID Tag"));
        QVERIFY(!harness.findByText("Preventative Maintenance Checklist"));
        QVERIFY(harness.findByText("Locate"));
        QVERIFY(harness.saveScreenshot("asset-detail-top.png"));
        auto *scroller = qobject_cast<QQuickItem *>(harness.findByName("assetScroller"));
        QVERIFY(scroller);
        // The largest scroll offset is the content height less the visible height: 1800 of content
        // in a 700 high view scrolls to 1100.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QVERIFY(harness.saveScreenshot("asset-detail-bottom.png"));
    }

    void untaggedAssetOffersAssignOnly()
    {
        // The null variant stands for a missing tag.
        AppDatabase::instance().bulkInsert("assets", {asset("a2", QVariant())});
        // Registering the route is enough to make the checklist entry appear. The factory may
        // return null because the test doesn't open it.
        RowRoutes::registerRoute(RowRoutes::maintenanceChecklist,
                                 [](const QVariantMap &) { return nullptr; });
        QmlUiServices services;
        PageHarness harness({1280, 720});
        QVERIFY(show(services, harness, "a2"));
        QVERIFY(harness.findByText("Assign RFID Tag"));
        QVERIFY(harness.findByText("Preventative Maintenance Checklist"));
        // Everything that needs a tag, a legacy tag or remarks must vanish, rather than show up
        // empty.
        for (const QString text :
             {"Retag Asset", "EPC Decoded", "Legacy FAR RFID", "Remarks / Encoding Notes", "Locate"})
            QVERIFY2(!harness.findByText(text), qPrintable(text));
        QVERIFY(harness.saveScreenshot("asset-detail-untagged-wide.png"));
    }

    void maintenanceHistoryShowsChecks()
    {
        // The second asset is there to prove that the history is filtered by asset.
        AppDatabase::instance().bulkInsert("assets", {fullRecord(), asset("a2", QVariant())});
        QList<PmCheckItem> items;
        for (const QString &item : PmChecks::items())
            items.append({item, true});
        // The first check passes every item, which gives "7 of 7 passed".
        PmChecks::record(fullRecord(), items, "", std::nullopt, "user-7");
        // The same list is changed in place, so both later checks carry these two failures: 7 - 2
        // gives "5 of 7 passed", and the two item names appear joined by a semicolon under "Needs
        // attention".
        items[1].passed = false;
        items[4].passed = false;
        PmChecks::record(fullRecord(), items, "Loose cable at the back", std::nullopt, "user-7");
        // Belongs to the other asset, so the page for a1 must count 2 checks, not 3, and must not
        // show this note.
        PmChecks::record(asset("a2", QVariant()), items, "Not this asset", std::nullopt, "user-7");
        QmlUiServices services;
        PageHarness harness({420, 760});
        AssetDetailScreen *screen = show(services, harness, "a1");
        QVERIFY(screen);
        QCOMPARE(screen->pmHistory().size(), 2);
        for (const QString text :
             {"Maintenance History", "7 of 7 passed", "5 of 7 passed", "Loose cable at the back",
              "Needs attention: All connections secure and tight; Safety labels and markings intact"})
            QVERIFY2(harness.findByText(text), qPrintable(text));
        QVERIFY(!harness.findByText("Not this asset"));
        QVERIFY(harness.findByText("Issues Found"));
        auto *scroller = qobject_cast<QQuickItem *>(harness.findByName("assetScroller"));
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QVERIFY(harness.saveScreenshot("asset-detail-maintenance-history.png"));
    }

    // Takes the database-only choice in the dialog: the page must switch to its untagged form and
    // the column must become null, without the reader being asked to write.
    void unassignThroughTheDialog()
    {
        AppDatabase::instance().bulkInsert("assets", {fullRecord()});
        QmlUiServices services;
        PageHarness harness({420, 760});
        QVERIFY(show(services, harness, "a1"));
        QVERIFY(harness.clickText("Unassign/Erase"));
        QVERIFY(harness.waitForText("Unassign / Erase RFID Tag"));
        QVERIFY(harness.findByText("Erase Tag & Unassign"));
        QVERIFY(harness.saveScreenshot("asset-detail-unassign-dialog.png"));
        QVERIFY(harness.clickText("Unassign (DB Only)"));
        QVERIFY(harness.waitForText("Assign RFID Tag"));
        QVERIFY(harness.waitForText("Tag unassigned successfully!"));
        // Checks for a null column, which an empty string would not satisfy.
        QVERIFY(AppDatabase::instance()
                    .queryOne("SELECT rfid_tag FROM assets WHERE id = 'a1'")
                    ->value("rfid_tag")
                    .isNull());
        QCOMPARE(m_reader->callCount("writeEpc"), 0);
    }

    void statusMenuChangesTheStatus()
    {
        AppDatabase::instance().bulkInsert("assets", {fullRecord()});
        QmlUiServices services;
        PageHarness harness({420, 760});
        AssetDetailScreen *screen = show(services, harness, "a1");
        QVERIFY(harness.clickName("statusBox"));
        // The record starts as Active, so this text can only come from the opened menu.
        QVERIFY(harness.waitForText("Disposed"));
        QVERIFY(harness.saveScreenshot("asset-detail-status-menu.png"));
        QVERIFY(harness.clickText("Disposed"));
        // Polled, as the change may land after the click returns. The stored row is compared once
        // the page has announced the new status.
        QTRY_COMPARE(screen->currentStatus(), QString("Disposed"));
        QVERIFY(harness.waitForText("Status → Disposed"));
        QCOMPARE(
            AppDatabase::instance().queryOne("SELECT status FROM assets WHERE id = 'a1'")->value("status"),
            QVariant("Disposed"));
    }

    void photoComesFromTheDiskCacheOnceSeen()
    {
        // Held by pointer so that the server can be destroyed halfway through the test.
        auto server = std::make_unique<TestHttpServer>();
        ScriptedResponse photo;
        photo.contentType = "image/png";
        photo.body = pngBytes();
        server->on("GET", "/uploads/assets/chair.png", photo);
        const QString url = server->baseUrl() + "/uploads/assets/chair.png";
        // The attributes column holds JSON as text, with the photo's full address inside it.
        AppDatabase::instance().bulkInsert(
            "assets",
            {asset("a1", kTag, {{"custom_attributes", QString(R"({"image_url": "%1"})").arg(url)}})});
        {
            // This first page lives in its own scope and is gone, along with its harness, before
            // the server is. The second page therefore can't borrow a picture from the first
            // page's items.
            QmlUiServices services;
            PageHarness harness({420, 760});
            QVERIFY(show(services, harness, "a1"));
            QTRY_VERIFY(harness.findByName("assetPhoto"));
            // One view costs one request.
            QCOMPARE(server->requestCount(), 1);
        }
        server.reset();
        // Without a file here, the next page would have nothing to show, so this separates a
        // failure to store from a failure to read.
        QVERIFY(!QDir(CachedImages::cacheFolder(AssetDetailScreen::kPhotoCache)).isEmpty());

        QmlUiServices services;
        PageHarness harness({420, 760});
        AssetDetailScreen *screen = show(services, harness, "a1");
        QTRY_VERIFY(harness.findByName("assetPhoto"));
        // A refresh asks the network again, fails, and still shows the copy on disk.
        QVERIFY(harness.clickName("refreshButton"));
        // The version rises from 0 to 1 when the refresh takes effect. Waiting for it keeps the
        // next check from passing on the picture shown before the refresh.
        QTRY_COMPARE(screen->photoVersion(), 1);
        QTRY_VERIFY(harness.findByName("assetPhoto"));
        QVERIFY(!harness.findByText("Connect to local network to load photo"));
        QVERIFY(harness.saveScreenshot("asset-detail-cached-photo.png"));
    }

    void photoNeverSeenOfflineSaysSo()
    {
        // Nothing listens on this port, so the fetch fails at once instead of waiting on a silent
        // host.
        const QString url =
            QString("http://127.0.0.1:%1/uploads/assets/none.png").arg(TestHttpServer::unusedPort());
        AppDatabase::instance().bulkInsert(
            "assets",
            {asset("a1", kTag, {{"custom_attributes", QString(R"({"image_url": "%1"})").arg(url)}})});
        QmlUiServices services;
        PageHarness harness({420, 760});
        // The image element reports the failed fetch as a warning of its own; that one is expected.
        harness.setFailOnWarnings(false);
        QVERIFY(show(services, harness, "a1"));
        QVERIFY(harness.waitForText("Connect to local network to load photo"));
        // With failing on warnings switched off, this loop still rejects any warning other than
        // the expected one.
        for (const QString &warning : harness.warnings())
            QVERIFY2(warning.contains("Error opening " + url), qPrintable(warning));
    }

    void photoPickerTakesACameraPicture()
    {
        // The first value is 1 here and 0 in the next test, where the picker reports that there is
        // no camera.
        FakeCameraSource::install({1, false, false});
        QmlUiServices services;
        PageHarness harness({420, 760});
        QVERIFY(harness.loadRoot(&services));
        std::optional<QString> taken;
        bool done = false;
        // The picker runs while the test goes on clicking. Both the result and the flag are
        // written through pointers, so they must outlive the coroutine.
        startAndFlag(takePhotoInto(&taken), &done);
        QVERIFY(harness.waitForText("Take Photo"));
        // A frame can be delivered only after the picker has created its source and started it.
        QTRY_VERIFY(FakeCameraSource::lastCreated() && FakeCameraSource::lastCreated()->isActive());
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 90));
        QVERIFY(FakeCameraSource::lastCreated()->deliver(picture));
        QVERIFY(harness.clickText("Take Photo"));
        QTRY_VERIFY(done);
        QVERIFY(taken);
        // Only the size is compared: JPEG is lossy, so exact pixels could differ.
        QImage saved(*taken, "JPEG");
        QCOMPARE(saved.size(), picture.size());
        // The picker may have destroyed the source or merely stopped it. The null test comes first
        // so that isActive() isn't called on nothing.
        QVERIFY(FakeCameraSource::lastCreated() == nullptr || !FakeCameraSource::lastCreated()->isActive());
        // The picture is left on disk for the caller, so the test removes it.
        QFile::remove(*taken);
    }

    void photoPickerWithoutCameraChoosesAFile()
    {
        FakeCameraSource::install({0, false, false});
        QmlUiServices services;
        PageHarness harness({420, 760});
        QVERIFY(harness.loadRoot(&services));
        std::optional<QString> chosen;
        bool done = false;
        startAndFlag(takePhotoInto(&chosen), &done);
        QVERIFY(harness.waitForText("Choose File"));
        QVERIFY(harness.findByText("This device has no camera. Choose a photo of the asset from a file."));
        QVERIFY(harness.saveScreenshot("photo-picker-file.png"));
        // The file dialog itself is the platform's; its answer arrives here.
        PhotoPickerScreen *picker = nullptr;
        // Climbs from the button through its parents until one has a picker as its controller. An
        // item without that property gives a null pointer, and the climb goes on.
        for (QQuickItem *up = harness.findByName("photoTake"); up && !picker; up = up->parentItem())
            picker = qobject_cast<PhotoPickerScreen *>(up->property("controller").value<QObject *>());
        QVERIFY(picker);
        // The path is handed back as it is, converted from a URL to a local path, and the test
        // creates no such file.
        picker->chooseFile(QUrl::fromLocalFile("/tmp/chair.jpg"));
        QTRY_VERIFY(done);
        QCOMPARE(chosen, std::optional<QString>("/tmp/chair.jpg"));

        // Cancelled: nothing.
        done = false;
        // The flag is cleared first, or the wait below would end at once. The result still holds
        // the earlier path, so finding it empty afterwards proves that cancelling overwrote it.
        startAndFlag(takePhotoInto(&chosen), &done);
        QVERIFY(harness.waitForText("Choose File"));
        QVERIFY(harness.clickName("photoCancel"));
        QTRY_VERIFY(done);
        QCOMPARE(chosen, std::nullopt);
    }

private:
    // Opens the page for a stored asset and finds its C++ screen from the QML side. Returns null
    // if the root doesn't load, the page doesn't appear in time or no controller is found.
    AssetDetailScreen *show(QmlUiServices &services, PageHarness &harness, const QString &assetId)
    {
        // An unknown id gives an empty row instead of a crash.
        const QVariantMap row = AppDatabase::instance()
                                    .queryOne("SELECT * FROM assets WHERE id = ?", {assetId})
                                    .value_or(QVariantMap());
        // The row is captured by value, because the factory stays registered after this method
        // returns.
        services.registerRoute("/asset", [row] { return new AssetDetailScreen(row); });
        if (!harness.loadRoot(&services)) return nullptr;
        services.replaceWithRoute("/asset");
        QQuickItem *item = nullptr;
        // The predicate also stores the item it finds, which the climb below starts from.
        if (!QTest::qWaitFor([&] { return (item = harness.findByName("assetScroller")) != nullptr; }))
            return nullptr;
        if (!harness.waitForText("Identification")) return nullptr;
        // The controller may sit on any ancestor of the scroller, so each one is tried up to the
        // root.
        for (QQuickItem *up = item; up; up = up->parentItem()) {
            if (auto *screen =
                    qobject_cast<AssetDetailScreen *>(up->property("controller").value<QObject *>()))
                return screen;
        }
        return nullptr;
    }

    AppSandbox m_sandbox;
    // Kept so that a test can ask which reader calls were made.
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestAssetDetailPage)
#include "tst_asset_detail_page.moc"
