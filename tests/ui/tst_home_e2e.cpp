// The home screen end to end: the reference server, the real root view, sign-in, the first pull with
// its progress, a queued work-order update replayed by "Sync now", and the offline banner.
#include "core/connectivity_service.h"
#include "core/database.h"
#include "features/home/velquin_home.h"
#include "providers/app_state.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/fake_connectivity_monitor.h"
#include "test_client.h"

#include <QPointer>
#include <QTest>
#include <memory>

namespace {
const QString kPassword = QStringLiteral("field-demo-pass");
}

class TestHomeEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void firstPullReplayAndOfflineBanner()
    {
        AppSandbox sandbox;
        sandbox.reset();
        auto monitor = AppSandbox::installNetwork({ConnectionType::Wifi});

        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 240;
        options.pageSize = 50;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        AppRun run(QSize(480, 800));
        // Keep hold of the home screen the root shows, to follow its progress.
        QPointer<VelquinHome> home;
        QStringList progress;
        run.services.registerRoute("/home", [&] {
            home = new VelquinHome;
            QObject::connect(home, &VelquinHome::progressTextChanged, home, [&] {
                if (home && !home->progressText().isEmpty()) progress << home->progressText();
            });
            return home.data();
        });
        QVERIFY(run.start());
        QVERIFY(run.harness.waitForText("Server Setup"));
        QVERIFY(run.harness.typeText(run.harness.findByName("serverUrlField"), server->baseUrl()));
        QVERIFY(run.harness.clickName("connectButton"));
        QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/login"), 10000);
        QVERIFY(run.signIn("technician@demo.test", kPassword));
        QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), QStringLiteral("/home"), 10000);
        QTRY_VERIFY(home);

        // First start: the whole register comes down page by page, the count growing in the bar.
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().syncStatus().lastSync.has_value(), 30000);
        QVERIFY2(progress.size() >= 5, qPrintable(progress.join(", ")));
        QCOMPARE(progress.first(), QStringLiteral("50 assets"));
        QVERIFY(progress.contains("240 assets"));
        QVERIFY(!home->syncing());
        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(db.queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt(), 240);
        QVERIFY(db.queryOne("SELECT COUNT(*) AS n FROM spaces")->value("n").toInt() > 0);

        // A status change recorded offline is replayed by "Sync now" and leaves the queue.
        const auto order = db.queryOne("SELECT id, status FROM work_orders LIMIT 1");
        QVERIFY2(order, "the register should include work orders");
        const QString orderId = order->value("id").toString();
        const QString newStatus =
            order->value("status").toString() == "Completed" ? "In Progress" : "Completed";
        db.bulkInsert("pending_wo_updates", {{{"id", "wo-1-" + orderId.left(8)},
                                              {"work_order_id", orderId},
                                              {"new_status", newStatus},
                                              {"created_at", "2026-12-15T09:00:00.000"}}});
        QVERIFY(run.harness.clickName("syncButton"));
        QVERIFY(run.harness.waitForText("Synced: 0 assets, 0 orders", 15000));
        QCOMPARE(db.queryOne("SELECT COUNT(*) AS n FROM pending_wo_updates")->value("n").toInt(), 0);
        QCOMPARE(server->store().record(Collection::WorkOrders, orderId)->value("status").toString(),
                 newStatus);

        // The banner follows the connection.
        QVERIFY(!run.harness.findByName("offlineBanner"));
        monitor->setTypes({ConnectionType::None});
        QVERIFY(run.harness.waitForText("Offline Mode — Sweeps queue locally"));
        QVERIFY(run.harness.clickName("syncButton"));
        QVERIFY(run.harness.waitForText("Offline — connect to sync data"));
        monitor->setTypes({ConnectionType::Wifi});
        QTRY_VERIFY(!run.harness.findByName("offlineBanner"));
    }
};

QTEST_MAIN(TestHomeEndToEnd)
#include "tst_home_e2e.moc"
