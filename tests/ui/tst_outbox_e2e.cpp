// The outbox end to end: the reference server with a refusal rule, the real root view signed in and
// synced, two status changes recorded, "Sync now", the refused one in the outbox with the server's
// words while the other arrived, and a retry once the rule is lifted.
#include "core/asset_register.h"
#include "core/database.h"
#include "providers/app_state.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "test_client.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");
const QString kRefusal = QStringLiteral("Asset is locked by an open audit");

int unsynced()
{
    return AppDatabase::instance()
        .queryOne(QStringLiteral("SELECT count(*) AS n FROM offline_sweeps WHERE synced = 0"))
        ->value(QStringLiteral("n"))
        .toInt();
}

} // namespace

class TestOutboxEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void refusedRecordShownThenRetried()
    {
        AppSandbox sandbox;
        sandbox.reset();
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(
            server.start(TestClient::demoOptions(QStringLiteral("outbox-e2e"), kPassword, 40), {}, &error),
            qPrintable(error));

        AppRun run(QSize(720, 1300)); // the drawer's "Outbox" clear of the snack bar's place
        QVERIFY(run.start());
        QVERIFY(run.connectAndSignIn(server->baseUrl(), QStringLiteral("technician@demo.test"), kPassword));
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().syncStatus().lastSync.has_value() &&
                                     !AppState::instance().syncStatus().isSyncing,
                                 15000);

        // Two status changes recorded on the device, as the asset screen records them.
        const QList<QVariantMap> assets = AppDatabase::instance().query(
            QStringLiteral("SELECT * FROM assets WHERE status <> 'Under Repair' ORDER BY qr_code LIMIT 2"));
        QCOMPARE(assets.size(), 2);
        const QString refusedCode = assets[0].value("qr_code").toString();
        AssetRegister::changeStatus(assets[0], QStringLiteral("Under Repair"), QStringLiteral("u"));
        AssetRegister::changeStatus(assets[1], QStringLiteral("Under Repair"), QStringLiteral("u"));
        QCOMPARE(unsynced(), 2);

        FaultSettings refuse;
        refuse.refuseMatch = assets[0].value("id").toString();
        refuse.refuseMessage = kRefusal;
        server->faults().set(refuse);

        QVERIFY(run.harness.clickName(QStringLiteral("syncButton")));
        QTRY_COMPARE_WITH_TIMEOUT(unsynced(), 1, 15000);
        QTRY_VERIFY(!AppState::instance().syncStatus().isSyncing);
        QCOMPARE(server->store().uploadedSweeps().size(), 1);
        const auto badge = [&run] {
            QQuickItem *text = run.harness.findByName(QStringLiteral("outboxBadgeText"));
            return text ? text->property("text").toString() : QString();
        };
        QTRY_COMPARE(badge(), QStringLiteral("1"));

        QVERIFY(run.harness.clickName(QStringLiteral("drawerButton")));
        QVERIFY(run.harness.waitForText(QStringLiteral("Outbox")));
        QTest::qWait(400); // the drawer slides in after its entries show
        QVERIFY(run.harness.clickName(QStringLiteral("drawer_outbox")));
        const QString description = QStringLiteral("Status of %1 set to Under Repair").arg(refusedCode);
        QVERIFY2(run.harness.waitForText(description), qPrintable(description));
        QVERIFY(run.harness.findByText(QStringLiteral("Server: %1 (error 422)").arg(kRefusal)));
        QVERIFY(run.harness.findByText(QStringLiteral("Refused")));
        QVERIFY(run.harness.saveScreenshot(QStringLiteral("outbox-e2e-refused.png")));

        server->faults().set(FaultSettings{});
        QVERIFY(run.harness.clickName(QStringLiteral("retryButton")));
        QVERIFY(run.harness.waitForText(QStringLiteral("Nothing waiting"), 15000));
        QCOMPARE(unsynced(), 0);
        QCOMPARE(server->store().uploadedSweeps().size(), 2);
        QCOMPARE(server->store().uploadedSweeps().last().value("asset_id").toString(),
                 assets[0].value("id").toString());
    }
};

QTEST_MAIN(TestOutboxEndToEnd)
#include "tst_outbox_e2e.moc"
