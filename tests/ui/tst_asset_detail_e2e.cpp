// The asset page end to end: the reference server's register, the app signed in and synced, the page
// opened the way the room sweep opens it, a status change and a photo upload reaching the server, and
// the photo still on the page after a restart with the server gone.
#include "core/database.h"
#include "core/sync_runner.h"
#include "features/asset_detail/asset_detail_screen.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "record_tables.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "test_client.h"
#include "ui/photo_picker.h"
#include "ui/row_routes.h"

#include <QBuffer>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");

// Opens the asset's page over whatever shows, through the route the sweep's tiles use.
AssetDetailScreen *openAssetPage(AppRun &run, const QString &assetId)
{
    const auto row = AppDatabase::instance().queryOne("SELECT * FROM assets WHERE id = ?", {assetId});
    if (!row) return nullptr;
    auto *screen = qobject_cast<AssetDetailScreen *>(RowRoutes::create(RowRoutes::assetDetail, *row));
    if (!screen) return nullptr;
    run.services.push(screen);
    return run.harness.waitForText("Identification", 10000) ? screen : nullptr;
}

// The next synchronisation, as the app runs it after a change.
QCoro::Task<> pushQueued()
{
    SyncRunner::Request push;
    push.steps = SyncRunner::Push;
    co_await SyncRunner::instance().request(push);
}

QByteArray photoBytes()
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

} // namespace

class TestAssetDetailEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        m_reader = std::make_shared<SimulatedReader>();
        ReaderChannel::install(m_reader);
    }

    void cleanup()
    {
        PhotoPicker::setChooserForTesting({});
        ReaderChannel::install(nullptr);
    }

    void statusAndPhotoReachTheServerAndThePhotoStays()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 60;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        QString assetId;
        QString photoUrl;
        {
            AppRun run(QSize(480, 900));
            QVERIFY(run.startSignedIn(server->baseUrl(), "technician@demo.test", kPassword));
            const auto assetCount = [] {
                return AppDatabase::instance()
                    .queryOne("SELECT COUNT(*) AS n FROM assets")
                    ->value("n")
                    .toInt();
            };
            QTRY_COMPARE_WITH_TIMEOUT(assetCount(), options.assets, 30000);

            const auto chosen = AppDatabase::instance().queryOne(
                "SELECT id FROM assets WHERE status <> 'Under Maintenance' ORDER BY id LIMIT 1");
            QVERIFY(chosen);
            assetId = chosen->value("id").toString();
            AssetDetailScreen *screen = openAssetPage(run, assetId);
            QVERIFY(screen);

            // The status, from the badge's menu; it waits for the next synchronisation.
            QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
            QVERIFY(run.harness.clickName("statusBox"));
            QVERIFY(run.harness.waitForText("Under Maintenance"));
            QVERIFY(run.harness.clickText("Under Maintenance"));
            QVERIFY(run.harness.waitForText("Status → Under Maintenance"));

            // The photo: a file stands in for the camera.
            QTemporaryDir pictures;
            const QString file = pictures.filePath("asset.jpg");
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const QByteArray bytes = photoBytes();
            out.write(bytes);
            out.close();
            PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
            QVERIFY(run.harness.clickName("photoButton"));
            QVERIFY(run.harness.waitForText("Asset photo uploaded successfully", 15000));
            QTRY_VERIFY_WITH_TIMEOUT(run.harness.findByName("assetPhoto"), 10000);
            photoUrl = screen->photoUrl();
            QVERIFY(photoUrl.startsWith(server->baseUrl() + "/uploads/assets/"));

            // The server holds the file and the asset's reference to it.
            QDirIterator stored(server->uploadsDir() + "/assets", QDir::Files);
            QVERIFY(stored.hasNext());
            QFile held(stored.next());
            QVERIFY(held.open(QIODevice::ReadOnly));
            QCOMPARE(held.readAll(), bytes);
            const auto record = server->store().record(Collection::Assets, assetId);
            QVERIFY(record);
            QCOMPARE(record->value("custom_attributes").toObject().value("image_url").toString(), photoUrl);

            // The next synchronisation sends the queued status row.
            QVERIFY(runToEnd(pushQueued()));
            bool sent = false;
            for (const QJsonObject &row : server->store().uploadedSweeps())
                sent |= row.value("asset_id").toString() == assetId &&
                        row.value("status").toString() == "Under Maintenance";
            QVERIFY(sent);
            QCOMPARE(server->store().record(Collection::Assets, assetId)->value("status").toString(),
                     QString("Under Maintenance"));
            QVERIFY(run.harness.saveScreenshot("asset-e2e-uploaded.png"));
        }

        // A restart without the server: the photo comes from the disk cache.
        server.stop();
        AppRun again(QSize(480, 900));
        QVERIFY(again.start());
        QTRY_COMPARE_WITH_TIMEOUT(again.services.rootRoute(), QStringLiteral("/home"), 10000);
        AssetDetailScreen *screen = openAssetPage(again, assetId);
        QVERIFY(screen);
        QCOMPARE(screen->photoUrl(), photoUrl);
        QCOMPARE(screen->currentStatus(), QString("Under Maintenance"));
        QTRY_VERIFY_WITH_TIMEOUT(again.harness.findByName("assetPhoto"), 10000);
        QVERIFY(!again.harness.findByText("Connect to local network to load photo"));
        QVERIFY(again.harness.saveScreenshot("asset-e2e-offline-photo.png"));
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestAssetDetailEndToEnd)
#include "tst_asset_detail_e2e.moc"
