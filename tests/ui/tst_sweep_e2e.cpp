// A room sweep end to end: the reference server's register, the real root view signed in and synced,
// the simulated reader placed in a room through the demo's simulator panel, a sweep with tags out of
// range and a foreign one, verification by hand and by a camera code, and the submission reaching the
// server — at once, or after the server was down, on the next "Sync now".
#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/epc_codec.h"
#include "features/sweep/sweep_screen.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_permissions.h"
#include "support/reader_rig.h"
#include "support/register_run.h"
#include "test_client.h"
#include "ui/simulator/reader_simulator_panel.h"
#include "ui/sweep_test_data.h"

#include <QJsonObject>
#include <QMultiMap>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");

struct Room {
    QString id;
    QString propertyId;
    QString floorId;
    QString propertyLabel;
    QString floorLabel;
    QString name;
    QList<QVariantMap> tagged; // id, name, rfid_tag, qr_code, status; by name
};

// A room of the synced register with enough tagged assets for the sweep, each with a code, and names
// that tell them apart on screen; small enough for the whole result list to fit the window.
std::optional<Room> pickRoom()
{
    AppDatabase &db = AppDatabase::instance();
    const auto spaces =
        db.query("SELECT s.id, s.name, f.id AS floor_id, p.id AS property_id, f.name AS floor_name, f.level, "
                 "p.code, p.name AS property_name "
                 "FROM spaces s JOIN floors f ON f.id = s.floor_id JOIN properties p ON p.id = f.property_id "
                 "ORDER BY s.id");
    for (const QVariantMap &space : spaces) {
        const auto assets = db.query("SELECT id, name, rfid_tag, qr_code, status FROM assets "
                                     "WHERE space_id = ? AND TRIM(COALESCE(rfid_tag, '')) <> '' "
                                     "AND COALESCE(qr_code, '') <> '' ORDER BY name",
                                     {space.value("id")});
        QSet<QString> names;
        for (const QVariantMap &asset : assets)
            names.insert(asset.value("name").toString());
        if (assets.size() < 5 || assets.size() > 9 || names.size() != assets.size()) continue;
        Room room;
        room.id = space.value("id").toString();
        room.propertyId = space.value("property_id").toString();
        room.floorId = space.value("floor_id").toString();
        room.propertyLabel = space.value("code").toString() + " — " + space.value("property_name").toString();
        room.floorLabel = EpcCodec::formatFloorLevel(space.value("level").toInt()) + " — " +
                          space.value("floor_name").toString();
        room.name = space.value("name").toString();
        room.tagged = assets;
        return room;
    }
    return std::nullopt;
}

// "kind asset-id" of every queued record (its id starts with its kind), sorted.
QStringList localRecordKeys()
{
    QStringList keys;
    for (const QVariantMap &row : AppDatabase::instance().query("SELECT id, asset_id FROM offline_sweeps"))
        keys << row.value("id").toString().section('-', 0, 0) + ' ' + row.value("asset_id").toString();
    keys.sort();
    return keys;
}

// "asset-id status tag code" of every record the server received, sorted.
QStringList sentRecordKeys(const QList<QJsonObject> &records)
{
    QStringList keys;
    for (const QJsonObject &record : records)
        keys << QStringList{record.value("asset_id").toString(), record.value("status").toString(),
                            record.value("rfid_tag").toString(), record.value("qr_code").toString()}
                    .join(' ');
    keys.sort();
    return keys;
}

int unsyncedRecords()
{
    return AppDatabase::instance()
        .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
        ->value("n")
        .toInt();
}

} // namespace

class TestSweepEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        m_permissions = FakePermissions::install();
        m_permissions->setCameraStatus(PermissionStatus::Granted);
        FakeCameraSource::install({1, false, false});
        m_rig.emplace();
    }

    void cleanup()
    {
        m_rig.reset();
        FakeCameraSource::uninstall();
        Permissions::install(nullptr);
    }

    void sweepReachesTheServer_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("server up") << false;
        QTest::newRow("server down until the next sync") << true;
    }

    void sweepReachesTheServer()
    {
        QFETCH(bool, serverDown);
        TestClient::ServerFixture server;
        AppRun run(QSize(480, 1400)); // the whole result list without scrolling
        QString error;
        QVERIFY2(startWithRegister(server, run, 200, kPassword, &error), qPrintable(error));
        const std::optional<UserRecord> technician = server->store().findUserByLogin("technician@demo.test");
        QVERIFY(technician);

        const std::optional<Room> room = pickRoom();
        QVERIFY2(room, "the demo register should have a small room of tagged assets");
        // Three tags stay out of the reader's range: one is then verified by hand, one by its code and
        // one stays missing. A tag of no asset answers as well.
        const QVariantMap byHand = room->tagged.at(0);
        const QVariantMap byCode = room->tagged.at(1);
        const QVariantMap lost = room->tagged.at(2);
        ReaderSimulatorPanel panel(m_rig->reader);
        panel.refreshRooms();
        panel.chooseRoom(room->id);
        for (const QVariantMap &asset : {byHand, byCode, lost})
            panel.setInRange(asset.value("rfid_tag").toString().trimmed(), false);
        QVERIFY(!panel.addForeignTag().isEmpty());
        QCOMPARE(panel.inRangeCount(), room->tagged.size() - 3 + 1);

        // The Sweep tab, its location picker and the reader connecting on its own.
        QVERIFY(run.harness.clickName("tab1"));
        QVERIFY(run.harness.waitForText("Select a Location to Sweep", 10000));
        QQuickItem *pickerView = run.harness.findByName("pickerView");
        QVERIFY(pickerView);
        QPointer<SweepScreen> screen =
            qobject_cast<SweepScreen *>(pickerView->parentItem()->property("controller").value<QObject *>());
        QVERIFY(screen);
        QVERIFY(choose(run.harness, "propertyFieldCombo", room->propertyLabel));
        QTRY_VERIFY(run.harness.findByName("floorField")->isEnabled());
        QVERIFY(choose(run.harness, "floorFieldCombo", room->floorLabel));
        QTRY_VERIFY(run.harness.findByName("spaceField")->isEnabled());
        QVERIFY(choose(run.harness, "spaceFieldCombo", room->name));
        QTRY_VERIFY(screen->sweepView());
        QCOMPARE(screen->spaceId(), room->id);
        QVERIFY(run.harness.waitForText(QStringLiteral("📋 Registered Assets (%1)").arg(room->tagged.size())));

        // Start, let the reader answer, stop.
        QVERIFY(run.harness.waitForText("Start RFID", 10000));
        QVERIFY(run.harness.clickText("Start RFID"));
        QTRY_VERIFY(screen->running());
        QTRY_COMPARE_WITH_TIMEOUT(screen->foundCount(), int(room->tagged.size()) - 3, 10000);
        QTRY_COMPARE(screen->unexpectedCount(), 1);
        QVERIFY(run.harness.waitForText(QStringLiteral("✅ RFID Found (%1)").arg(room->tagged.size() - 3)));
        QVERIFY(run.harness.waitForText("⚠️ Unexpected (1)"));
        QVERIFY(run.harness.findByText("Property: 0FFF")); // the foreign tag's property, 4095
        QVERIFY(run.harness.clickName("stopButton"));
        QTRY_VERIFY(!screen->running());
        QVERIFY(run.harness.waitForText("❌ Missing (3)"));

        // By hand: the toggle on the missing tile (once no message lies over the list).
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        QVERIFY(SweepTestData::clickToggleOf(run.harness, byHand.value("name").toString()));
        QVERIFY(run.harness.waitForText("🤝 Manually Verified (1)"));

        // By its code, read from a camera picture.
        QVERIFY(run.harness.clickText("Scan QR"));
        QVERIFY(run.harness.waitForText("Point camera at QR code or Barcode", 10000));
        // A keyboard-wedge scanner could type straight into the page.
        QTRY_VERIFY(run.harness.findByName("codeField") &&
                    run.harness.findByName("codeField")->hasActiveFocus());
        const QImage picture = CodePictures::cameraPicture(byCode.value("qr_code").toString());
        QTRY_VERIFY_WITH_TIMEOUT(
            FakeCameraSource::lastCreated() && FakeCameraSource::lastCreated()->isActive(), 10000);
        // Frames keep coming, as from a camera, until one is decoded and the page closes.
        for (int frame = 0; frame < 100 && screen->manualCount() < 2; ++frame) {
            if (FakeCameraSource *camera = FakeCameraSource::lastCreated()) camera->deliver(picture);
            QTest::qWait(50);
        }
        QVERIFY(run.harness.waitForText("Verified: " + byCode.value("name").toString()));
        QVERIFY(run.harness.waitForText("🤝 Manually Verified (2)"));
        QCOMPARE(screen->missingCount(), 1);
        QVERIFY(run.harness.saveScreenshot("sweep-e2e-before-submit.png"));

        QStringList expected;
        QStringList expectedSent;
        for (const QVariantMap &asset : room->tagged) {
            const QString id = asset.value("id").toString();
            if (asset == byHand || asset == byCode)
                expected << "manual " + id;
            else if (asset == lost)
                expected << "missing " + id;
            else
                expected << "rfid " + id;
            expectedSent << QStringList{id, asset == lost ? "Missing" : asset.value("status").toString(),
                                        asset.value("rfid_tag").toString(), asset.value("qr_code").toString()}
                                .join(' ');
        }
        expected.sort();
        expectedSent.sort();

        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        if (serverDown) server->stop();
        QVERIFY(run.harness.clickName("submitButton"));
        QVERIFY(run.harness.waitForText("Submit Sweep Results"));
        QVERIFY(run.harness.findByText(
            QStringLiteral("This will submit findings for this space:\n\n• RFID Found: "
                           "%1\n• Manually Verified: 2\n• Missing: 1\n\nAre you "
                           "sure you want to proceed?")
                .arg(room->tagged.size() - 3)));
        QVERIFY(run.harness.clickText("Submit"));
        QVERIFY(run.harness.waitForText("Sweep submitted successfully and queued for sync.", 10000));
        QTRY_COMPARE_WITH_TIMEOUT(localRecordKeys(), expected, 10000);
        QCOMPARE(SweepTestData::statusOf(lost.value("id").toString()), QString("Missing"));
        QCOMPARE(SweepTestData::statusOf(byHand.value("id").toString()), byHand.value("status").toString());
        QCOMPARE(SweepTestData::statusOf(room->tagged.at(3).value("id").toString()),
                 room->tagged.at(3).value("status").toString());

        if (serverDown) {
            // Nothing is lost: the records wait in the queue until the server answers again.
            QTRY_VERIFY(!screen->sweepView());
            QCOMPARE(unsyncedRecords(), int(expected.size()));
            QVERIFY2(server.restart(&error), qPrintable(error));
            QCOMPARE(server->store().uploadedSweeps().size(), 0);
            QVERIFY(run.harness.clickName("syncButton"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(unsyncedRecords(), 0, 20000);
        const QList<QJsonObject> sent = server->store().uploadedSweeps();
        QCOMPARE(sentRecordKeys(sent), expectedSent);
        for (const QJsonObject &record : sent) {
            QCOMPARE(record.value("space_id").toString(), room->id);
            QCOMPARE(record.value("scanned_by").toString(), technician->id);
            QCOMPARE(record.value("unassign_tag"), QJsonValue(false));
        }
        // The server took the missing asset's new status, and the next pull keeps it on the device.
        QCOMPARE(server->store()
                     .record(Collection::Assets, lost.value("id").toString())
                     ->value("status")
                     .toString(),
                 QString("Missing"));
        if (!serverDown) QTRY_VERIFY(!screen->sweepView());
        const std::optional<QDateTime> before = AppState::instance().syncStatus().lastSync;
        QVERIFY(run.harness.clickName("syncButton"));
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().syncStatus().lastSync != before, 15000);
        QVERIFY(!AppState::instance().syncStatus().errorMessage.has_value());
        QCOMPARE(SweepTestData::statusOf(lost.value("id").toString()), QString("Missing"));
        QCOMPARE(unsyncedRecords(), 0);
    }

private:
    // Opens the drop-down, clicks the option and waits until its list has gone.
    static bool choose(PageHarness &harness, const QString &comboName, const QString &option)
    {
        QQuickItem *combo = harness.findByName(comboName);
        QObject *popup = combo ? combo->property("popup").value<QObject *>() : nullptr;
        return popup && harness.click(combo) &&
               QTest::qWaitFor([&] { return popup->property("opened").toBool(); }) &&
               harness.clickText(option) &&
               QTest::qWaitFor([&] { return !popup->property("visible").toBool(); });
    }

    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::shared_ptr<FakePermissions> m_permissions;
    std::optional<ReaderRig> m_rig;
};

QTEST_MAIN(TestSweepEndToEnd)
#include "tst_sweep_e2e.moc"
