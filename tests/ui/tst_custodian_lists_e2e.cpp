// The custodian's list tabs end to end: the reference server's demo custodian signs in, sees their
// custody, resolves a guest loan, accepts the shift handover waiting for them (a double tap sends it
// once), marks their notifications read and logs out.
#include "app_routes.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("custodian-demo-pass");

} // namespace

class TestCustodianListsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
    }

    void custodianWorksThroughTheLists()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 60;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));
        const std::optional<UserRecord> custodian = server->store().findUserByLogin("custodian");
        QVERIFY(custodian);

        AppRun run(QSize(480, 900));
        QVERIFY(run.start());
        QVERIFY(run.connectAndSignIn(server->baseUrl(), "custodian@demo.test", kPassword));
        QTRY_COMPARE_WITH_TIMEOUT(run.services.rootRoute(), Routes::custodianHome, 10000);

        // My Assets: the custody records the server keeps for them.
        QList<QJsonObject> custody;
        for (const QJsonObject &record : server->store().records(Collection::Custody))
            if (record.value("custodian_user_id").toString() == custodian->id) custody.append(record);
        QVERIFY(!custody.isEmpty());
        const QJsonObject asset =
            *server->store().record(Collection::Assets, custody.first().value("asset_id").toString());
        // The first-screen rule settles after the sign-in before a tab is shown in place of the workspace.
        QTest::qWait(500);
        run.services.replaceWithRoute(Routes::custodianAssetsTab);
        QVERIFY(run.harness.waitForText(asset.value("name").toString(), 10000));
        QVERIFY(run.harness.findByText("Category: " + asset.value("category").toString() +
                                       " · QR: " + asset.value("qr_code").toString()));
        QVERIFY(run.harness.saveScreenshot("custodian-e2e-assets.png"));

        // Loans: the overdue one is returned through its sheet and leaves the list.
        run.services.replaceWithRoute(Routes::custodianLoansTab);
        QVERIFY(run.harness.waitForText("OVERDUE", 10000));
        QVERIFY(run.harness.findByText("Amelia Hart · Room 204"));
        QVERIFY(run.harness.findByText("Jonas Berg · Room 512"));
        QVERIFY(run.harness.saveScreenshot("custodian-e2e-loans.png"));
        QVERIFY(run.harness.clickText("Amelia Hart · Room 204"));
        QVERIFY(run.harness.waitForText("Guest: Amelia Hart · Room 204"));
        QVERIFY(run.harness.clickText("Mark Returned"));
        QVERIFY(run.harness.waitForText("Loan marked as Returned.", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByText("Amelia Hart · Room 204"), 10000);
        QVERIFY(run.harness.waitForText("Jonas Berg · Room 512"));
        const QList<LogEntry> resolved = server->store().received("guest-loans/resolve");
        QCOMPARE(resolved.size(), 1);
        QCOMPARE(resolved.first().body.toObject().value("status").toString(), QString("Returned"));
        QCOMPARE(resolved.first().userId, custodian->id);

        // Handover: the one waiting for them; two quick taps accept it once.
        run.services.replaceWithRoute(Routes::custodianHandoverTab);
        QVERIFY(run.harness.waitForText("5 asset(s) included", 10000));
        QVERIFY(run.harness.findByText("+2 more"));
        QVERIFY(run.harness.saveScreenshot("custodian-e2e-handovers.png"));
        QQuickItem *accept = run.harness.findByText("Accept Handover");
        QVERIFY(accept);
        QVERIFY(run.harness.waitUntilSettled(accept));
        const QPoint centre =
            accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2)).toPoint();
        QTest::mouseClick(run.harness.window(), Qt::LeftButton, {}, centre);
        QTest::mouseClick(run.harness.window(), Qt::LeftButton, {}, centre);
        QVERIFY(run.harness.waitForText("Shift handover accepted.", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByText("Accept Handover"), 10000);
        QCOMPARE(server->store().received("shift-handovers/accept").size(), 1);

        // Alerts: all marked read, so no unread dot is left.
        run.services.replaceWithRoute(Routes::custodianAlertsTab);
        QVERIFY(run.harness.waitForText("Guest loan overdue", 10000));
        QVERIFY(PageHarness::childNamed(run.harness.findByName("notification0"), "unreadDot")->isVisible());
        QVERIFY(run.harness.clickText("Mark All Read"));
        QTRY_COMPARE_WITH_TIMEOUT(server->store().received("notifications/read-all").size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            run.harness.findByName("notification0") &&
                !PageHarness::childNamed(run.harness.findByName("notification0"), "unreadDot")->isVisible(),
            10000);
        QVERIFY(!run.harness.findByName("unreadDot"));

        // Profile: the way out, back to the login page.
        run.services.replaceWithRoute(Routes::custodianProfileTab);
        QVERIFY(run.harness.waitForText("custodian", 10000));
        QVERIFY(run.harness.findByText("velquin_custodian"));
        QVERIFY(run.harness.saveScreenshot("custodian-e2e-profile.png"));
        QVERIFY(run.harness.clickText("Log Out of V.E.L.Q.U.I.N."));
        QVERIFY(run.harness.waitForText("Sign In", 10000));
        QCOMPARE(run.services.rootRoute(), Routes::login);
        QVERIFY(!AppState::instance().isAuthenticated());
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
};

QTEST_MAIN(TestCustodianListsEndToEnd)
#include "tst_custodian_lists_e2e.moc"
