// Work orders end to end: the reference server's demo register pulled by the real root view, the
// "Orders" tab, the technician's work order with its photo served by the server, a status change the
// server cannot take (refused, malformed, too slow, connection lost) double-tapped and queued once, and
// "Sync now" on the home screen bringing the server in step and emptying the queue.
#include "app_routes.h"
#include "core/api_client.h"
#include "core/database.h"
#include "features/home/home_tabs.h"
#include "features/work_orders/work_orders_screen.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "test_client.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("field-demo-pass");
const QString kStatusPath = QStringLiteral("/api/work-orders/update-status");

int queuedCount()
{
    return AppDatabase::instance()
        .queryOne("SELECT COUNT(*) AS n FROM pending_wo_updates")
        ->value("n")
        .toInt();
}

QString localStatus(const QString &id)
{
    return AppDatabase::instance()
        .queryOne("SELECT status FROM work_orders WHERE id = ?", {id})
        ->value("status")
        .toString();
}

WorkOrdersScreen *screenOf(QQuickItem *item)
{
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (auto *screen = qobject_cast<WorkOrdersScreen *>(up->property("controller").value<QObject *>()))
            return screen;
    return nullptr;
}

// The card of a row of the list, once the list has scrolled it into view.
QQuickItem *cardAt(QQuickItem *list, int row)
{
    const int beginning = 0; // ListView.Beginning
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, beginning));
    auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems())
        if (child->objectName() == QLatin1String("workOrderCard") && child->property("index").toInt() == row)
            return child;
    return nullptr;
}

} // namespace

class TestWorkOrdersEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
    }
    void cleanup() { ApiClient::resetLimits(); }

    void unsentChangeReachesTheServerOnSync_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("server error") << "fail";
        QTest::newRow("malformed JSON") << "malformed";
        QTest::newRow("time-out") << "slow";
        QTest::newRow("connection lost") << "drop";
    }

    void unsentChangeReachesTheServerOnSync()
    {
        QFETCH(QString, fault);
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 60;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        AppRun run(QSize(480, 900));
        QVERIFY(run.startSignedIn(server->baseUrl(), "technician@demo.test", kPassword));

        // The technician's first work order: open, with the demo's photo.
        const auto order = AppDatabase::instance().queryOne(
            "SELECT id, title, status FROM work_orders WHERE attachments LIKE '%Leaking_valve%'");
        QVERIFY2(order, "the demo should hold a work order with a photo");
        const QString orderId = order->value("id").toString();
        QCOMPARE(order->value("status").toString(), QString("Open"));

        int ordersTab = -1;
        for (int i = 0; i < HomeTabs::all().size(); ++i)
            if (HomeTabs::at(i).route == Routes::workOrdersTab) ordersTab = i;
        QVERIFY(run.harness.clickName("tab" + QString::number(ordersTab)));
        QVERIFY(run.harness.waitForText("Work Orders", 10000));
        QVERIFY(run.harness.clickName("filter_Open"));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = run.harness.findByName("workOrderList")) != nullptr);
        WorkOrdersScreen *screen = screenOf(list);
        QVERIFY(screen);
        const QList<QVariantMap> shown = screen->filteredWorkOrders();
        int row = -1;
        for (int i = 0; i < shown.size(); ++i)
            if (shown.at(i).value("id").toString() == orderId) row = i;
        QVERIFY(row >= 0);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = cardAt(list, row)) != nullptr);
        QVERIFY(run.harness.click(card));
        QVERIFY(run.harness.waitForText("Update Status", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QQuickItem *image = run.harness.findByName("photoImage");
                return image && image->property("status").toInt() == 1; // Image.Ready
            }(),
            10000);
        QVERIFY(run.harness.saveScreenshot("work-orders-e2e-sheet.png"));

        // The server cannot take the change; a double tap on the chip counts once, and nothing is said.
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        FaultSettings faults;
        faults.pathPrefix = kStatusPath;
        if (fault == "fail") faults.failNext = 5;
        if (fault == "malformed") faults.malformedNext = 5;
        if (fault == "drop") faults.dropNext = 5;
        if (fault == "slow") {
            faults.latencyMs = 1500;
            ApiClient::Limits limits;
            limits.head = std::chrono::milliseconds(400);
            ApiClient::setLimits(limits);
        }
        server->faults().set(faults);
        QQuickItem *chip = run.harness.findByName("status_In Progress");
        QVERIFY(chip && run.harness.waitUntilSettled(chip));
        const QPoint centre = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint();
        QTest::mouseClick(run.harness.window(), Qt::LeftButton, {}, centre);
        QTest::mouseClick(run.harness.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByText("Update Status"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(queuedCount(), 1, 10000);
        QCOMPARE(localStatus(orderId), QString("In Progress"));
        QVERIFY(!run.harness.findByName("snackBar"));
        // A slow server still takes the change once it gets to it, and a reply cut in half comes from a
        // server that took it: the client cannot tell, so it sends it again on the next sync.
        const bool serverTookIt = fault == "slow" || fault == "malformed";
        if (!serverTookIt)
            QCOMPARE(server->store().record(Collection::WorkOrders, orderId)->value("status").toString(),
                     QString("Open"));
        QTest::qWait(fault == "slow" ? 1500 : 100);
        QCOMPARE(queuedCount(), 1);

        // Back to normal: "Sync now" replays the queue.
        ApiClient::resetLimits();
        server->faults().set(FaultSettings{});
        QVERIFY(run.harness.clickName("syncButton"));
        QTRY_COMPARE_WITH_TIMEOUT(queuedCount(), 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            server->store().record(Collection::WorkOrders, orderId)->value("status").toString(),
            QString("In Progress"), 10000);
        const QList<LogEntry> received = server->store().received("work-orders/update-status");
        QCOMPARE(received.size(), serverTookIt ? 2 : 1);
        for (const LogEntry &entry : received)
            QCOMPARE(entry.body.toObject().value("status").toString(), QString("In Progress"));
        QTRY_VERIFY_WITH_TIMEOUT(!AppState::instance().syncStatus().isSyncing, 15000);
        QCOMPARE(localStatus(orderId), QString("In Progress"));
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
};

QTEST_MAIN(TestWorkOrdersEndToEnd)
#include "tst_work_orders_e2e.moc"
