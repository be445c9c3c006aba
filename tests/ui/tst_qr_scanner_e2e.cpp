// The QR scanner end to end: the reference server's register synced into the app, codes read from
// camera pictures, a status set from the asset's sheet reaching the server with the next
// synchronisation, an issue report with a photo becoming the server's work order, and a code that
// matches nothing.
#include "core/database.h"
#include "core/sync_runner.h"
#include "features/qr_scanner/qr_scanner_screen.h"
#include "record_tables.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"
#include "support/fake_permissions.h"
#include "support/reader_rig.h"
#include "support/register_run.h"
#include "test_client.h"
#include "ui/photo_picker.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// Given to startWithRegister, which brings up the server and fills the app from it.
const QString kPassword = QStringLiteral("qr-demo-pass");

// Runs just the push step, so what reaches the server comes from the local queue without a pull
// mixed in. It completes when the requested run has ended.
QCoro::Task<> pushQueued()
{
    SyncRunner::Request push;
    push.steps = SyncRunner::Push;
    co_await SyncRunner::instance().request(push);
}

// Stands for holding a code before the camera. It waits up to five seconds for the camera to
// become active, then delivers a picture of the code. False means that no camera was created, it
// never became active, or the picture was not accepted.
bool showCode(const QString &code)
{
    FakeCameraSource *camera = FakeCameraSource::lastCreated();
    return camera && QTest::qWaitFor([camera] { return camera->isActive(); }, 5000) &&
           camera->deliver(CodePictures::cameraPicture(code));
}

} // namespace

// One long scenario on a single synced app: set a status, report an issue with a photo, then scan
// an unknown code. The steps share the asset and the scanner screen, so each one has to leave the
// scanner ready for the next.
class TestQrScannerEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The sandbox is reset first, so that the network, reader rig and fakes are set up on a
        // clean state.
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        m_rig.emplace();
        m_permissions = FakePermissions::install();
        // Granted before the screen exists, so the scanner can start its camera without asking.
        m_permissions->setCameraStatus(PermissionStatus::Granted);
        // Must be installed before the screen is pushed, because showCode works with the camera
        // source created last.
        FakeCameraSource::install({});
    }

    void cleanup()
    {
        // The chooser refers to a picture in a temporary directory that is gone once the test
        // function returns.
        PhotoPicker::setChooserForTesting({});
        FakeCameraSource::uninstall();
        Permissions::install(nullptr);
        m_rig.reset();
    }

    void statusIssueAndUnknownCode()
    {
        TestClient::ServerFixture server;
        AppRun run(QSize(480, 900));
        QString error;
        QVERIFY2(startWithRegister(server, run, 60, kPassword, &error), qPrintable(error));
        // An asset already "Out-of-Order" would make the later checks pass without any change.
        // Ordering by id makes the choice repeatable for the same register.
        const auto chosen = AppDatabase::instance().queryOne(
            "SELECT id, name, qr_code FROM assets WHERE status <> 'Out-of-Order' ORDER BY id LIMIT 1");
        QVERIFY(chosen);
        const QString assetId = chosen->value("id").toString();
        const QString name = chosen->value("name").toString();
        const QString code = chosen->value("qr_code").toString();

        auto *screen = new QrScannerScreen;
        run.services.push(screen);
        QVERIFY(run.harness.waitForText("Point camera at a QR code", 10000));
        // Waits out a message left from starting up, which could cover the controls clicked next.
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);

        // A status from the asset's sheet: stored and queued, sent by the next synchronisation.
        QVERIFY(showCode(code));
        QVERIFY(run.harness.waitForText(name, 10000));
        QVERIFY(run.harness.saveScreenshot("qr-e2e-sheet.png"));
        QVERIFY(run.harness.clickName("statusButton"));
        QVERIFY(run.harness.waitForText("Set Status"));
        QVERIFY(run.harness.clickText("Out-of-Order"));
        QVERIFY(run.harness.waitForText("Status updated to Out-of-Order"));
        // Looked up before the push, to show that the change was stored locally first.
        const auto queued = AppDatabase::instance().queryOne(
            "SELECT id FROM offline_sweeps WHERE asset_id = ? AND status = 'Out-of-Order'", {assetId});
        QVERIFY(queued);
        QVERIFY(queued->value("id").toString().startsWith("qr-"));
        QVERIFY(runToEnd(pushQueued()));
        // Scans all uploaded rows, as the asset's row need not be the first. The check after it is
        // separate: the upload arriving does not yet prove that the server applied the status to
        // its asset record.
        bool sent = false;
        for (const QJsonObject &row : server->store().uploadedSweeps())
            sent |= row.value("asset_id").toString() == assetId &&
                    row.value("status").toString() == "Out-of-Order";
        QVERIFY(sent);
        QCOMPARE(server->store().record(Collection::Assets, assetId)->value("status").toString(),
                 QStringLiteral("Out-of-Order"));

        // An issue with a photo: the photo is uploaded and the server holds the new order.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->processing(), 10000);
        QVERIFY(showCode(code));
        QVERIFY(run.harness.waitForText("Report Issue", 10000));
        // The status message sits over the sheet's foot until it goes.
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        QVERIFY(run.harness.clickName("reportIssueButton"));
        QVERIFY(run.harness.waitForText("Add Photo"));
        QTemporaryDir pictures;
        const QString file = pictures.filePath("leak.jpg");
        // A real JPEG of 320 by 240 pixels is needed here, unlike a few bytes under a .jpg name,
        // since the photo passes through the app's actual upload path to a real server.
        QVERIFY(CodePictures::cameraPicture("leak", {320, 240}).save(file, "JPEG", 85));
        PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
        QVERIFY(run.harness.clickName("photoButton"));
        QVERIFY(run.harness.waitForText("Retake Photo"));
        QVERIFY(run.harness.typeText(run.harness.findByName("titleField"), "Leaking pipe"));
        QVERIFY(run.harness.typeText(run.harness.findByName("descriptionField"), "Water under the unit"));
        QVERIFY(run.harness.saveScreenshot("qr-e2e-report.png"));
        QVERIFY(run.harness.clickName("reportSubmit"));
        QVERIFY(run.harness.waitForText("Work order created successfully", 15000));
        const auto local = AppDatabase::instance().queryOne(
            "SELECT id FROM work_orders WHERE asset_id = ? AND title = 'Leaking pipe'", {assetId});
        QVERIFY(local);
        // The server is asked for the local id, so this also proves that both sides hold the order
        // under the same id.
        const auto order = server->store().record(Collection::WorkOrders, local->value("id").toString());
        QVERIFY(order);
        QCOMPARE(order->value("description").toString(), QStringLiteral("Water under the unit"));
        // The asset's name is compared with the register's, so the server's order is tied to the
        // asset that was scanned.
        QCOMPARE(order->value("asset_name").toString(), name);
        const QJsonArray photos = order->value("attachments").toObject().value("photos").toArray();
        QCOMPARE(photos.size(), 1);
        QCOMPARE(photos.first().toObject().value("name").toString(), QStringLiteral("Photo.webp"));
        QVERIFY(photos.first().toObject().value("url").toString().contains("/uploads/work-orders/"));
        // The address in the order is only text; finding a file in the upload directory shows that
        // the picture itself arrived.
        QDirIterator stored(server->uploadsDir() + "/work-orders", QDir::Files);
        QVERIFY(stored.hasNext());

        // A code that matches nothing says so; OK resumes scanning.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->processing(), 10000);
        QVERIFY(showCode("NO-SUCH-CODE-1"));
        QVERIFY(run.harness.waitForText("Scan Result", 10000));
        QVERIFY(run.harness.findByText("No asset found with QR code:\nNO-SUCH-CODE-1"));
        QVERIFY(run.harness.saveScreenshot("qr-e2e-not-found.png"));
        QVERIFY(run.harness.clickText("OK"));
        // Both conditions matter: the screen has finished with the result, and the camera is
        // active again to read another code.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->processing(), 10000);
        QTRY_VERIFY(FakeCameraSource::lastCreated()->isActive());
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    // Optional so that the rig can be built after the sandbox reset and destroyed at the end of
    // the test, rather than living as long as the test object.
    std::optional<ReaderRig> m_rig;
    std::shared_ptr<FakePermissions> m_permissions;
};

QTEST_MAIN(TestQrScannerEndToEnd)
#include "tst_qr_scanner_e2e.moc"
