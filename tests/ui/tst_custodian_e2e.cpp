// The custodian workspace end to end against the reference server: the demo custodian signs in, scans
// the asset waiting for them with the camera and accepts it; offline, they pass it on to a colleague and
// the transfer reaches the server once the network is back; a custodial manager disposes of an asset.
#include "core/custody_queue.h"
#include "core/database.h"
#include "passwords.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"
#include "support/fake_permissions.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("custody-demo-pass");

int countOf(const QString &table)
{
    return AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM " + table)->value("n").toInt();
}

} // namespace

class TestCustodianEndToEnd : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::shared_ptr<FakePermissions> m_permissions;
    QTemporaryDir m_data;
    std::unique_ptr<DevServer> m_server;

    QJsonObject custodyOf(const QJsonObject &asset) const
    {
        return m_server->store()
            .record(Collection::Custody, asset.value("id").toString())
            .value_or(QJsonObject());
    }

    QString userId(const QString &username) const { return m_server->store().findUserByLogin(username)->id; }

    // Signed in and the first synchronisation done: the register and the users are on the device.
    bool signIn(AppRun &run, const QString &login)
    {
        if (!run.start() || !run.connectAndSignIn(m_server->baseUrl(), login, kPassword)) return false;
        if (!run.harness.waitForText("V.E.L.Q.U.I.N. Portal", 10000)) return false;
        return QTest::qWaitFor([] { return countOf("assets") == 60 && countOf("users") > 0; }, 30000);
    }

    // What the camera sees next: the code in a photo-like frame, until the tab has read it and stopped.
    static bool showCamera(const QString &code)
    {
        if (!QTest::qWaitFor(
                [] { return FakeCameraSource::lastCreated() && FakeCameraSource::lastCreated()->isActive(); },
                10000))
            return false;
        FakeCameraSource *camera = FakeCameraSource::lastCreated();
        const int stops = camera->stops();
        const QImage picture = CodePictures::cameraPicture(code);
        return QTest::qWaitFor(
            [&] {
                camera->deliver(picture);
                return camera->stops() > stops;
            },
            10000);
    }

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        ReaderChannel::install(std::make_shared<SimulatedReader>());
        m_permissions = FakePermissions::install();
        m_permissions->setCameraStatus(PermissionStatus::Granted);
        FakeCameraSource::install({});
        ServerOptions options;
        options.dataDir = m_data.path();
        options.demoPassword = kPassword;
        options.assets = 60;
        m_server = std::make_unique<DevServer>(options);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    void cleanup()
    {
        m_server.reset();
        FakeCameraSource::uninstall();
        Permissions::install(nullptr);
        ReaderChannel::install(nullptr);
    }

    void acceptOnlineThenTransferOffline()
    {
        const QString custodian = userId("custodian");
        QJsonObject pending;
        for (const QJsonObject &record : m_server->store().records(Collection::Custody))
            if (record.value("status") == "Pending Acceptance" &&
                record.value("custodian_user_id") == custodian)
                pending = *m_server->store().record(Collection::Assets, record.value("asset_id").toString());
        QVERIFY(!pending.isEmpty());
        const QString code = pending.value("qr_code").toString();

        AppRun run(QSize(480, 900));
        QVERIFY(signIn(run, "custodian@demo.test"));

        // Online: the camera reads the code, the sheet offers acceptance, the server records it.
        QVERIFY(showCamera(code));
        QVERIFY(run.harness.waitForText(pending.value("name").toString(), 10000));
        QVERIFY(run.harness.waitForText("Pending Acceptance"));
        QVERIFY(run.harness.saveScreenshot("custodian-e2e-pending.png"));
        QVERIFY(run.harness.clickText("Accept Custody"));
        QVERIFY(run.harness.waitForText("✓ ACCEPT action completed successfully.", 10000));
        QCOMPARE(custodyOf(pending).value("status").toString(), QStringLiteral("Active"));
        QCOMPARE(custodyOf(pending).value("custodian_user_id").toString(), custodian);
        QTest::keyClick(run.harness.window(), Qt::Key_Escape);
        QTRY_VERIFY(!run.harness.findByText("Accept Custody"));

        // Offline: the same asset, now theirs, goes to the technician through the queue.
        m_monitor->setTypes({ConnectionType::None});
        QVERIFY(run.harness.waitForText("Offline Mode — Queueing Actions locally"));
        QVERIFY(showCamera(code));
        QVERIFY(run.harness.clickText("Transfer Custody"));
        QVERIFY(run.harness.waitForText("Transfer / Assign Custody"));
        // The drop-down's list may still be opening under load: choose until the choice shows.
        const auto chosen = [&run] {
            QQuickItem *confirm = run.harness.findByName("transferConfirm");
            return confirm && confirm->isEnabled();
        };
        for (int attempt = 0; attempt < 3 && !chosen(); ++attempt) {
            QVERIFY(run.harness.clickName("recipientBox"));
            QVERIFY(run.harness.waitForText("technician"));
            run.harness.clickText("technician");
            (void)QTest::qWaitFor(chosen, 2000); // checked after the loop
        }
        QVERIFY(chosen());
        QTRY_VERIFY(!run.harness.findByText("manager")); // the list has closed and takes no more clicks
        QVERIFY(run.harness.typeText(run.harness.findByName("notesField"), "Night shift"));
        QVERIFY(run.harness.saveScreenshot("custodian-e2e-transfer.png"));
        QVERIFY(run.harness.clickName("transferConfirm"));
        QVERIFY(run.harness.waitForText("Offline: custody action queued successfully.", 10000));
        QCOMPARE(CustodyQueue::all().size(), 1);
        QCOMPARE(custodyOf(pending).value("status").toString(), QStringLiteral("Active"));
        QVERIFY(run.harness.saveScreenshot("custodian-e2e-offline.png"));

        // Back online, the synchronisation sends it.
        m_monitor->setTypes({ConnectionType::Wifi});
        QTRY_COMPARE_WITH_TIMEOUT(CustodyQueue::all().size(), 0, 20000);
        const QJsonObject passedOn = custodyOf(pending);
        QCOMPARE(passedOn.value("status").toString(), QStringLiteral("Pending Acceptance"));
        QCOMPARE(passedOn.value("custodian_user_id").toString(), userId("technician"));
        QCOMPARE(passedOn.value("notes").toString(), QStringLiteral("Night shift"));
    }

    // A custodian who also manages: the sheet offers disposal, which the server carries out at once.
    void managerDisposes()
    {
        UserRecord lead{QStringLiteral("lead-1"),
                        QStringLiteral("lead@demo.test"),
                        QStringLiteral("lead"),
                        QStringLiteral("velquin_manager"),
                        {QStringLiteral("velquin_custodian")},
                        Passwords::hash(kPassword)};
        m_server->store().upsertUsers({lead});
        const QJsonObject asset = m_server->store().records(Collection::Assets).at(20);

        AppRun run(QSize(480, 900));
        QVERIFY(signIn(run, "lead@demo.test"));
        QVERIFY(showCamera(asset.value("qr_code").toString()));
        QVERIFY(run.harness.clickText("Dispose Asset"));
        QVERIFY(run.harness.waitForText("Are you sure you want to request disposal for this asset?"));
        QVERIFY(run.harness.typeText(run.harness.findByName("reasonField"), "Water damage"));
        QVERIFY(run.harness.clickText("Request Disposal"));
        QVERIFY(run.harness.waitForText("✓ DISPOSE action completed successfully.", 10000));
        const QJsonObject disposed =
            *m_server->store().record(Collection::Assets, asset.value("id").toString());
        QCOMPARE(disposed.value("status").toString(), QStringLiteral("Disposed"));
        const LogEntry batch = m_server->store().received("assets/batch-dispose").last();
        QCOMPARE(batch.body.toObject().value("reason").toString(), QStringLiteral("Water damage"));
        QCOMPARE(batch.userId, lead.id);
    }
};

QTEST_MAIN(TestCustodianEndToEnd)
#include "tst_custodian_e2e.moc"
