// Replaying queued work-order status changes to a scripted server on 127.0.0.1: oldest first, one
// request each, removed once accepted, kept when refused, skipped when the queue cannot be read.
#include "core/database.h"
#include "core/sync_push.h"
#include "support/app_sandbox.h"
#include "support/test_http_server.h"

#include <QJsonObject>
#include <QtTest>

// Lets a whole scripted response be a column of the data table.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString statusPath = "/api/work-orders/update-status";

// `createdAt` is passed in so that a test can set the age of a row independently of the order of
// insertion.
void queueUpdate(const QString &id, const QString &orderId, const QString &status, const QString &createdAt)
{
    AppDatabase::instance().execute(
        "INSERT INTO pending_wo_updates (id, work_order_id, new_status, created_at) VALUES (?, ?, ?, ?)",
        {id, orderId, status, createdAt});
}

// Sorted by row id, so the result does not depend on the order in which rows were stored or
// removed.
QStringList queued()
{
    QStringList ids;
    for (const QVariantMap &row :
         AppDatabase::instance().query("SELECT id FROM pending_wo_updates ORDER BY id"))
        ids.append(row.value("id").toString());
    return ids;
}

} // namespace

class TestSyncWorkOrders : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;

    // The client is built directly with the test server's address and token, so no settings have
    // to be stored. A failed check in here ends only this helper; the calling test goes on.
    void replay()
    {
        const ApiClient client(m_server->baseUrl(), QStringLiteral("tok"));
        QVERIFY(runToEnd(SyncPush::replayWorkOrderUpdates(client)));
    }

private slots:
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
    }
    void cleanup() { m_server.reset(); }

    void refusedUpdateStaysTheRestGoOn_data()
    {
        QTest::addColumn<ScriptedResponse>("refusal");
        QTest::newRow("invalid transition")
            << ScriptedResponse::json(QJsonObject{{"error", "Invalid transition"}}, 409);
        QTest::newRow("server error") << ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 500);
        // Here no HTTP status arrives at all, yet the update must be kept just as after a refusal.
        QTest::newRow("connection dropped") << ScriptedResponse::dropped();
    }

    // Sent oldest first whatever the insertion order; the refused one is the only one left.
    void refusedUpdateStaysTheRestGoOn()
    {
        QFETCH(ScriptedResponse, refusal);
        // Inserted in the order c, a, b, while the times run a, b, c. Only sorting by `created_at`
        // gives the order expected below.
        queueUpdate("wo-3-c", "wo-c", "Completed", "2026-12-15T09:02:00.000");
        queueUpdate("wo-1-a", "wo-a", "Done", "2026-12-15T09:00:00.000");
        queueUpdate("wo-2-b", "wo-b", "In Progress", "2026-12-15T09:01:00.000");
        m_server->on("POST", statusPath, [refusal](const RecordedRequest &request) {
            // Refuses the middle update, so the test shows both that the one before it is removed
            // and that the one after it is still sent. The body carries the work order's id,
            // "wo-b", not the row id "wo-2-b".
            if (request.json().toObject().value("id").toString() == "wo-b") return refusal;
            return ScriptedResponse::json(QJsonObject{{"success", true}});
        });
        replay();

        QList<QJsonObject> bodies;
        for (const RecordedRequest &request : m_server->requests()) {
            QCOMPARE(request.method + " " + request.path, "POST " + statusPath);
            QCOMPARE(request.header("Authorization"), QStringLiteral("Bearer tok"));
            bodies.append(request.json().toObject());
        }
        // Three bodies for three rows: the refused update is not tried again within the same
        // replay.
        QCOMPARE(bodies, (QList<QJsonObject>{{{"id", "wo-a"}, {"status", "Done"}},
                                             {{"id", "wo-b"}, {"status", "In Progress"}},
                                             {{"id", "wo-c"}, {"status", "Completed"}}}));
        QCOMPARE(queued(), QStringList{"wo-2-b"});
    }

    void unreadableQueueIsSkipped()
    {
        m_sandbox.breakDatabase();
        // The replay must end without an exception although the query fails; `replay` checks that
        // it ran to its end.
        replay();
        QCOMPARE(m_server->requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSyncWorkOrders)
#include "tst_sync_work_orders.moc"
