// Issue reports that could not be sent at once, against the reference server: queued with their local
// order, shown in the outbox and sent by the next push exactly once; refused ones set aside without
// holding back the other queues; a replay of a report the server already has, and deliveries that
// overlap, leave one order on the server and an empty queue.
#include "core/database.h"
#include "core/issue_reports.h"
#include "core/outbox_count.h"
#include "core/outbox_store.h"
#include "core/sync_service.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/test_http_server.h"
#include "test_client.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QtTest>

using namespace TestClient;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("issue-pass");
const QString kRefusal = QStringLiteral("Asset is under an audit lock");

AppDatabase &db()
{
    return AppDatabase::instance();
}

int rowCount(const QString &sql, const QVariantList &params = {})
{
    return db().queryOne(sql, params)->value("n").toInt();
}

int queuedReports()
{
    return rowCount("SELECT count(*) AS n FROM pending_issue_reports");
}

int attempts()
{
    return rowCount("SELECT count(*) AS n FROM outbox_attempts");
}

// An address where nothing listens: the server is down.
QString downUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}

QCoro::Task<> sendNow(ApiClient client, QVariantMap row)
{
    co_await IssueReports::send(std::move(client), std::move(row));
}

QCoro::Task<> pushQueues(ApiClient client)
{
    SyncService sync(std::move(client));
    co_await sync.pushSweeps();
}

QCoro::Task<> pullAll(ApiClient client, QString userId)
{
    SyncService sync(std::move(client));
    const std::function<void(int, int)> progress = [](int, int) {};
    co_await sync.fullPull(userId, progress);
}

} // namespace

class TestSyncIssueReports : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    ServerFixture m_server;

    ApiClient client() const { return ApiClient(m_server->baseUrl(), m_server.token("technician")); }

    void push() { QVERIFY(runToEnd(pushQueues(client()))); }

    void setFaults(const QJsonObject &faults)
    {
        QString error;
        const auto settings = FaultSettings::fromJson(faults, &error);
        QVERIFY2(settings, qPrintable(error));
        m_server->faults().set(*settings);
    }

    // A stored asset, by its place in the register.
    static QVariantMap asset(int index) { return db().query("SELECT * FROM assets ORDER BY id").at(index); }

    // A report on the asset, stored and queued as the dialog does.
    static QVariantMap report(const QVariantMap &asset, const QString &title)
    {
        const QVariantMap row = IssueReports::workOrderRow(asset, title, QStringLiteral("Seen on the round"),
                                                           std::nullopt, "u-1");
        IssueReports::store(row);
        return row;
    }

    // How many times the server created an order with this id, and whether it holds one.
    int created(const QString &id) const
    {
        int count = 0;
        for (const LogEntry &entry : m_server->store().received("work-orders/create"))
            count += entry.body.toObject().value("id").toString() == id ? 1 : 0;
        return count;
    }
    bool serverHas(const QString &id) const
    {
        return m_server->store().record(Collection::WorkOrders, id).has_value();
    }

private slots:
    void init()
    {
        m_sandbox.reset();
        QString error;
        QVERIFY2(m_server.start(demoOptions(QStringLiteral("issues"), kPassword, 12), {"technician"}, &error),
                 qPrintable(error));
        QVERIFY(runToEnd(pullAll(client(), m_server.userId("technician"))));
        QVERIFY(db().query("SELECT id FROM assets").size() >= 3);
    }
    void cleanup() { m_server.stop(); }

    void reportWhileTheServerIsDownGoesWithTheNextSync()
    {
        const QVariantMap asset = this->asset(0);
        const QVariantMap row = report(asset, QStringLiteral("Leaking pipe"));
        const QString id = row.value("id").toString();
        const ApiClient down(downUrl(), m_server.token("technician"));
        const TaskOutcome<bool> sent = awaitTask(IssueReports::send(down, row));
        QVERIFY2(!sent.error, qPrintable(sent.describe()));
        QVERIFY(!*sent.value);

        QCOMPARE(queuedReports(), 1);
        const QList<OutboxItem> items = OutboxStore::items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].queue, OutboxItem::Queue::IssueReports);
        QCOMPARE(items[0].rowIds, QStringList{id});
        QCOMPARE(items[0].description,
                 "Issue report on " + asset.value("name").toString() + ": Leaking pipe");
        QCOMPARE(items[0].tries, 1);
        QCOMPARE(items[0].lastAnswer, QStringLiteral("The server could not be reached."));
        QVERIFY(!items[0].refused);
        QCOMPARE(OutboxStore::itemCount(), 1);
        QCOMPARE(Outbox::unsentCount(), 1);

        // The export holds the request exactly as the push sends it.
        const QJsonObject exported = OutboxStore::exportItems().first().toObject();
        QCOMPARE(exported.value("queue").toString(), QStringLiteral("issue_reports"));
        const QJsonObject request = exported.value("requests").toArray().first().toObject();
        QCOMPARE(request.value("path").toString(), QStringLiteral("/api/work-orders"));
        QCOMPARE(request.value("body").toObject(), IssueReports::requestBody(row));

        push();
        QVERIFY(serverHas(id));
        QCOMPARE(created(id), 1);
        QCOMPARE(m_server->store().record(Collection::WorkOrders, id)->value("title").toString(),
                 QStringLiteral("Leaking pipe"));
        QCOMPARE(queuedReports(), 0);
        QCOMPARE(attempts(), 0);
        QCOMPARE(OutboxStore::itemCount(), 0);
        QCOMPARE(rowCount("SELECT count(*) AS n FROM work_orders WHERE id = ?", {id}), 1);

        push();
        QCOMPARE(created(id), 1);
    }

    // The refused report stays with the server's words and is not sent again until retried; the record
    // queued beside it and another report arrive.
    void refusedReportDoesNotHoldBackTheOthers()
    {
        const QVariantMap refusedAsset = asset(0);
        const QString refused = report(refusedAsset, QStringLiteral("Cracked screen")).value("id").toString();
        const QString accepted = report(asset(1), QStringLiteral("Loose cable")).value("id").toString();
        const QString time = QStringLiteral("2026-12-15T09:00:00.000");
        db().execute("INSERT INTO offline_sweeps (id, asset_id, scanned_at, status, space_id, scanned_by, "
                     "synced, created_at) VALUES ('status-1', ?, ?, 'Operational', ?, 'u-1', 0, ?)",
                     {asset(2).value("id"), time, asset(2).value("space_id"), time});
        setFaults({{"refuse_match", refusedAsset.value("id").toString()}, {"refuse_message", kRefusal}});
        push();

        QVERIFY(!serverHas(refused));
        QCOMPARE(created(accepted), 1);
        QCOMPARE(rowCount("SELECT count(*) AS n FROM offline_sweeps WHERE synced = 0"), 0);
        const QList<OutboxItem> items = OutboxStore::items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].rowIds, QStringList{refused});
        QVERIFY(items[0].refused);
        QCOMPARE(items[0].tries, 1);
        QCOMPARE(items[0].lastAnswer, kRefusal + " (error 422)");

        push();
        QCOMPARE(OutboxStore::items().first().tries, 1);

        setFaults({});
        OutboxStore::retry(items);
        push();
        QCOMPARE(created(refused), 1);
        QCOMPARE(queuedReports(), 0);
        QCOMPARE(attempts(), 0);
    }

    // The server took the report but its answer never came back: the replay is answered as a success
    // and makes no second order.
    void replayOfADeliveredReportMakesNoSecondOrder()
    {
        const QVariantMap row = report(asset(0), QStringLiteral("Leaking pipe"));
        const QString id = row.value("id").toString();
        const Reply first = m_server.post("technician", "/api/work-orders", IssueReports::requestBody(row));
        QCOMPARE(first.status, 201);
        QCOMPARE(queuedReports(), 1);

        push();
        QCOMPARE(queuedReports(), 0);
        QCOMPARE(attempts(), 0);
        QCOMPARE(created(id), 1);
        int orders = 0;
        for (const QJsonObject &order : m_server->store().records(Collection::WorkOrders))
            orders += order.value("id").toString() == id ? 1 : 0;
        QCOMPARE(orders, 1);
    }

    // The dialog's own send and two pushes at once, all on a slow server: one order, an empty queue.
    void overlappingDeliveriesLeaveOneOrder()
    {
        const QVariantMap row = report(asset(0), QStringLiteral("Leaking pipe"));
        const QString id = row.value("id").toString();
        setFaults({{"latency_ms", 300}});
        bool sent = false, firstPush = false, secondPush = false;
        startAndFlag(sendNow(client(), row), &sent);
        startAndFlag(pushQueues(client()), &firstPush);
        startAndFlag(pushQueues(client()), &secondPush);
        QTRY_VERIFY_WITH_TIMEOUT(sent && firstPush && secondPush, 10000);

        QVERIFY(serverHas(id));
        QCOMPARE(created(id), 1);
        QCOMPARE(queuedReports(), 0);
        QCOMPARE(attempts(), 0);
        QCOMPARE(rowCount("SELECT count(*) AS n FROM work_orders WHERE id = ?", {id}), 1);
    }

    // A slow failing send that ends after another delivery succeeded notes no try for a report that is
    // gone: its history would otherwise linger in the outbox's table.
    void lateFailureAfterDeliveryNotesNothing()
    {
        const QVariantMap row = report(asset(0), QStringLiteral("Leaking pipe"));
        TestHttpServer scripted;
        ScriptedResponse slowFailure = ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 503);
        slowFailure.delayBeforeHead = 400ms;
        std::atomic<int> calls = 0;
        scripted.on("POST", "/api/work-orders", [&calls, slowFailure](const RecordedRequest &) {
            return ++calls == 1 ? slowFailure : ScriptedResponse::json(QJsonObject{{"success", true}}, 201);
        });
        bool failing = false, succeeding = false;
        const ApiClient slow(scripted.baseUrl(), QStringLiteral("tok"));
        startAndFlag(sendNow(slow, row), &failing);
        QTRY_COMPARE(calls.load(), 1);
        startAndFlag(pushQueues(slow), &succeeding);
        QTRY_VERIFY(succeeding);
        QCOMPARE(queuedReports(), 0);
        QTRY_VERIFY(failing);
        QCOMPARE(attempts(), 0);
        QCOMPARE(OutboxStore::itemCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSyncIssueReports)
#include "tst_sync_issue_reports.moc"
