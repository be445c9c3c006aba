// Approvals end to end: the demo manager signs in, opens "Pending Approvals" from the drawer, approves
// one of the custodian's disposals with a note and rejects another, and the server holds both decisions.
#include "providers/app_state.h"
#include "record_tables.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "test_client.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Given both to the server's demo accounts and to the sign-in below, so the two sides agree by
// sharing one constant.
const QString kPassword = QStringLiteral("field-demo-pass");

// Adds the comparison's bool as 0 or 1, so a record without a status counts as not pending.
int pendingCount(DevServer &server)
{
    int pending = 0;
    for (const QJsonObject &request : server.store().records(Collection::Approvals))
        pending += request.value("status").toString() == "Pending";
    return pending;
}

} // namespace

// One server and one app run carry both decisions. The page's cards fall from 3 to 2 to 1, and the
// server's own store is then read to confirm what the clicks did.
class TestApprovalsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
    }

    void managerApprovesOneAndRejectsAnother()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 40;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));
        // The baseline for the card counts below: a change in the demo data's pending requests has
        // to be followed there too.
        QCOMPARE(pendingCount(server.server()), 3);

        // Declared after the server, so it is destroyed first and the app never outlives the
        // server it talks to.
        AppRun run(QSize(480, 900));
        QVERIFY(run.startSignedIn(server->baseUrl(), "manager@demo.test", kPassword));
        // The clicks begin once no snack bar is showing.
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        QVERIFY(run.harness.clickName("drawerButton"));
        QVERIFY(run.harness.clickName("drawer_approvals"));
        QVERIFY(run.harness.waitForText("Initiator: custodian", 10000));
        QCOMPARE(run.harness.findAllByText("Initiator: custodian").size(), 3);
        QVERIFY(run.harness.saveScreenshot("approvals-e2e-list.png"));

        // Proves that a card shows the server's own data. It doesn't say that this request is the
        // topmost card.
        const QJsonObject first = server->store().records(Collection::Approvals).first();
        QVERIFY(run.harness.findByText(
            QString("Asset: %1 (QR: %2)")
                .arg(first.value("subject_asset").toObject().value("name").toString(),
                     first.value("subject_asset").toObject().value("qr_code").toString())));

        // Approve the first card with a note.
        QVERIFY(run.harness.clickName("approveButton"));
        QVERIFY(run.harness.waitForText("Are you sure you want to Approve this action?"));
        QVERIFY(run.harness.typeText(run.harness.findByName("decisionNotes"), "Checked on site"));
        QVERIFY(run.harness.saveScreenshot("approvals-e2e-dialog.png"));
        QVERIFY(run.harness.clickName("decisionConfirm"));
        QVERIFY(run.harness.waitForText("Request successfully Approved.", 10000));
        // Polled, because the success message may appear before the decided card has left the
        // list.
        QTRY_COMPARE_WITH_TIMEOUT(run.harness.findAllByText("Initiator: custodian").size(), 2, 10000);

        // Reject what is now the first card, without a note.
        QVERIFY(run.harness.clickName("rejectButton"));
        QVERIFY(run.harness.waitForText("Are you sure you want to Reject this action?"));
        QVERIFY(run.harness.clickName("decisionConfirm"));
        QVERIFY(run.harness.waitForText("Request successfully Rejected.", 10000));
        QTRY_COMPARE_WITH_TIMEOUT(run.harness.findAllByText("Initiator: custodian").size(), 1, 10000);

        const QList<QJsonObject> requests = server->store().records(Collection::Approvals);
        QJsonObject approved, rejected;
        // Found by status rather than position, since the test doesn't fix which request each
        // click decided.
        for (const QJsonObject &request : requests) {
            if (request.value("status").toString() == "Approved") approved = request;
            if (request.value("status").toString() == "Rejected") rejected = request;
        }
        QCOMPARE(approved.value("notes").toString(), QString("Checked on site"));
        QCOMPARE(rejected.value("notes").toString(), QString(""));
        // The decision stores the user's id, not the user name, so the id is looked up first.
        QString manager;
        for (const UserRecord &user : server->store().users())
            if (user.username == "manager") manager = user.id;
        QCOMPARE(approved.value("decided_by").toString(), manager);
        // Approval must carry the disposal out on the asset itself, not just mark the request.
        QCOMPARE(server->store()
                     .record(Collection::Assets, approved.value("subject_asset_id").toString())
                     ->value("status")
                     .toString(),
                 QString("Disposed"));
        // A rejected disposal must leave its asset undisposed.
        QVERIFY(server->store()
                    .record(Collection::Assets, rejected.value("subject_asset_id").toString())
                    ->value("status")
                    .toString() != "Disposed");
        // One call for each decision: a repeated submission would make this 3.
        QCOMPARE(server->store().received("approvals/decision").size(), 2);
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
};

QTEST_MAIN(TestApprovalsEndToEnd)
#include "tst_approvals_e2e.moc"
