// Pushing the offline queues to a scripted server on 127.0.0.1: what each queue sends, what is marked or
// removed on success, and what stays queued when the server fails or cannot be reached.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_service.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Fills the three offline queues with direct SQL, runs SyncService::pushSweeps() against a local
// TestHttpServer, then compares the recorded requests and the rows still waiting. Records and
// audit results go out as one JSON array per queue and are marked `synced`; custody actions go out
// one request at a time and are deleted. init() answers the known paths with success, so a test
// that needs a failure or a special reply registers it before pushing. A failed send leaves its
// rows for the next push without stopping the others, whereas a queue that cannot be read makes
// the push itself fail.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString uploadPath = "/api/sync/mobile-upload";
const QString auditPath = "/api/inventory/assignments";

AppDatabase &db()
{
    return AppDatabase::instance();
}

// Omitted arguments are stored as NULL, which the push has to tell apart from an empty string. The
// row names asset-1 without storing such an asset.
void queueRecord(const QString &id, const QVariant &rfidTag, int synced = 0, const QVariant &qrCode = {},
                 const QVariant &status = {}, const QVariant &photoUrl = {})
{
    // The bound values follow the SQL columns, not the parameter list: `synced` comes after
    // `status` here, though it is the third argument.
    db().execute(
        "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, qr_code, status, space_id, "
        "scanned_by, synced, photo_url, created_at) VALUES (?, 'asset-1', '2024-06-01T10:00:00.000', ?, "
        "?, ?, 's1', 'u-1', ?, ?, '2024-06-01T10:00:00.000')",
        {id, rfidTag, qrCode, status, synced, photoUrl});
}

// The spaces differ on purpose: auditMembers() expects "s2", the actual one, in the request, and
// the expected "s1" is not sent.
void queueAudit(const QString &id, const QVariant &variance, int synced = 0)
{
    db().execute(
        "INSERT INTO inventory_assignments (id, campaign_id, asset_id, auditor_id, expected_space, "
        "actual_space, variance, notes, checked_at, synced) VALUES (?, 'c1', 'asset-1', 'u-1', 's1', "
        "'s2', ?, NULL, '2024-06-01T10:00:00.000', ?)",
        {id, variance, synced});
}

// The database assigns the id, and queuedCustody() lists the rows by it.
void queueCustody(const QString &qrCode, const QString &action, const QVariant &payload = {})
{
    db().execute("INSERT INTO pending_custody_actions (qr_code, action, timestamp, payload) VALUES (?, ?, "
                 "'2024-06-01T10:00:00.000', ?)",
                 {qrCode, action, payload});
}

// The table name is joined into the SQL because a placeholder can stand for a value but not for a
// name. Sorting by id makes the list comparable whatever the insertion order.
QStringList unsynced(const QString &table)
{
    QStringList ids;
    for (const QVariantMap &row : db().query("SELECT id FROM " + table + " WHERE synced = 0 ORDER BY id"))
        ids.append(row.value("id").toString());
    return ids;
}

// This queue has no `synced` flag. A sent action is deleted, so every row found here is still
// waiting; it is shown as, for example, "TRANSFER:QR-1".
QStringList queuedCustody()
{
    QStringList actions;
    for (const QVariantMap &row :
         db().query("SELECT action, qr_code FROM pending_custody_actions ORDER BY id"))
        actions.append(row.value("action").toString() + ":" + row.value("qr_code").toString());
    return actions;
}

// Keeps the order of the recorded list, so tests can check the sequence of requests as well as
// their targets.
QStringList paths(const QList<RecordedRequest> &requests)
{
    QStringList list;
    for (const RecordedRequest &request : requests)
        list.append(request.method + " " + request.path);
    return list;
}

// The text must be an object with the wanted value under "v". Malformed text or a missing "v"
// gives an undefined value, which disposeFollowUp() reads as "no batch dispose expected".
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(json).object().value("v");
}

} // namespace

class TestSyncPush : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;

    SyncService service() const { return SyncService(ApiClient(m_server->baseUrl(), "tok")); }

    // Not a slot, so QtTest does not run it as a test. The push has to count as completed even
    // when the server refuses a queue; tests such as failedSendKeepsRows() rely on that. A failing
    // QVERIFY returns from this helper, not from the test that called it.
    void push()
    {
        SyncService sync = service();
        QVERIFY(runToEnd(sync.pushSweeps()));
    }

private slots:
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
        // These replies lack `noPolicyRequired`, so by default a DISPOSE action ends after its
        // approval request. Tests override single paths by registering them again, and
        // "/api/custody/transfer" then takes precedence over the wildcard.
        for (const char *path : {"/api/sync/mobile-upload", "/api/inventory/assignments", "/api/custody/*",
                                 "/api/approvals/request", "/api/assets/batch-dispose"})
            m_server->on("POST", path, ScriptedResponse::json(QJsonObject{{"success", true}}));
    }
    void cleanup() { m_server.reset(); }

    // Unsynced records share one request. Columns that are NULL are sent as explicit JSON nulls,
    // not left out, and the local row id is not sent.
    void recordMembers()
    {
        queueRecord("rfid-1", "E200AA", 0, "QR-1", "Found", "/uploads/p.jpg");
        queueRecord("manual-2", QVariant());
        queueRecord("old-3", "E200BB", 1); // already pushed: not sent again
        push();

        QCOMPARE(paths(m_server->requests()), QStringList{"POST " + uploadPath});
        // Array order counts in the comparison: rfid-1 comes first, as it was queued first,
        // although manual-2 sorts before it by id. The order of members inside an object does not
        // matter.
        const QJsonArray expected{QJsonObject{{"asset_id", "asset-1"},
                                              {"scanned_at", "2024-06-01T10:00:00.000"},
                                              {"rfid_tag", "E200AA"},
                                              {"qr_code", "QR-1"},
                                              {"status", "Found"},
                                              {"space_id", "s1"},
                                              {"scanned_by", "u-1"},
                                              {"photo_url", "/uploads/p.jpg"},
                                              {"unassign_tag", false}},
                                  QJsonObject{{"asset_id", "asset-1"},
                                              {"scanned_at", "2024-06-01T10:00:00.000"},
                                              {"rfid_tag", QJsonValue()},
                                              {"qr_code", QJsonValue()},
                                              {"status", QJsonValue()},
                                              {"space_id", "s1"},
                                              {"scanned_by", "u-1"},
                                              {"photo_url", QJsonValue()},
                                              {"unassign_tag", false}}};
        QCOMPARE(m_server->lastRequest().json(), QJsonValue(expected));
        QCOMPARE(unsynced("offline_sweeps"), QStringList());
        QCOMPARE(db().query("SELECT id FROM offline_sweeps").size(), 3); // pushed rows are kept
    }

    // Both "CLEAR" and an empty string ask for the tag to be removed. NULL means that no tag was
    // recorded and must not remove one, and the match on "CLEAR" is case-sensitive.
    void unassignTag_data()
    {
        QTest::addColumn<QVariant>("rfidTag");
        QTest::addColumn<bool>("unassign");
        QTest::newRow("CLEAR") << QVariant("CLEAR") << true;
        QTest::newRow("empty") << QVariant("") << true;
        QTest::newRow("NULL") << QVariant() << false;
        QTest::newRow("a tag") << QVariant("000120010005000400000123") << false;
        QTest::newRow("lower-case clear") << QVariant("clear") << false;
    }

    void unassignTag()
    {
        QFETCH(QVariant, rfidTag);
        QFETCH(bool, unassign);
        queueRecord("unassign-1", rfidTag);
        push();
        const QJsonObject sent = m_server->lastRequest().json().toArray().first().toObject();
        QCOMPARE(sent.value("unassign_tag"), QJsonValue(unassign));
        // The tag goes out as recorded next to the flag: "CLEAR" stays "CLEAR", an empty string
        // stays empty, and only NULL becomes JSON null.
        QCOMPARE(sent.value("rfid_tag"), rfidTag.isNull() ? QJsonValue() : QJsonValue(rfidTag.toString()));
    }

    // The two nullable columns are treated differently: a NULL `variance` is sent as the string
    // "None", a NULL `notes` as JSON null. The row already marked as synced is left out.
    void auditMembers()
    {
        queueAudit("temp_1", QVariant());
        queueAudit("temp_2", "Moved");
        queueAudit("a-3", "Moved", 1);
        push();
        const QJsonArray expected{QJsonObject{{"campaign_id", "c1"},
                                              {"asset_id", "asset-1"},
                                              {"auditor_id", "u-1"},
                                              {"actual_space", "s2"},
                                              {"variance", "None"},
                                              {"notes", QJsonValue()}},
                                  QJsonObject{{"campaign_id", "c1"},
                                              {"asset_id", "asset-1"},
                                              {"auditor_id", "u-1"},
                                              {"actual_space", "s2"},
                                              {"variance", "Moved"},
                                              {"notes", QJsonValue()}}};
        QCOMPARE(paths(m_server->requests()), QStringList{"POST " + auditPath});
        QCOMPARE(m_server->lastRequest().json(), QJsonValue(expected));
        QCOMPARE(unsynced("inventory_assignments"), QStringList());
    }

    void failedSendKeepsRows_data()
    {
        QTest::addColumn<ScriptedResponse>("failure");
        QTest::newRow("server error") << ScriptedResponse::json(QJsonObject{{"error", "db down"}}, 500);
        QTest::newRow("unauthorised") << ScriptedResponse::json(QJsonObject{{"error", "expired"}}, 401);
        QTest::newRow("connection dropped") << ScriptedResponse::dropped();
        // The status is 200, yet a body that is not JSON has to count as a failed send, or the
        // rows would be marked although the service may not have received them.
        QTest::newRow("reply not JSON") << ScriptedResponse::text(200, "<html>proxy</html>", "text/html");
    }

    // Each queue fails on its own; the next run sends what is left and only that.
    void failedSendKeepsRows()
    {
        QFETCH(ScriptedResponse, failure);
        queueRecord("rfid-1", "E200AA");
        queueAudit("temp_1", QVariant());
        queueCustody("QR-1", "ACCEPT");
        // The audit queue goes out second, so failing it shows both that the records before it
        // stay marked and that the custody action after it is still sent.
        m_server->on("POST", auditPath, failure);
        push();
        QCOMPARE(paths(m_server->requests()),
                 (QStringList{"POST " + uploadPath, "POST " + auditPath, "POST /api/custody/accept"}));
        QCOMPARE(unsynced("offline_sweeps"), QStringList());
        QCOMPARE(unsynced("inventory_assignments"), QStringList{"temp_1"});
        QCOMPARE(queuedCustody(), QStringList());

        // Drops the first run's requests so that the next comparison sees the retry alone.
        m_server->clearRequests();
        // An empty object is enough for success; the reply needs no `success` member.
        m_server->on("POST", auditPath, ScriptedResponse::json(QJsonObject{}));
        push();
        QCOMPARE(paths(m_server->requests()), QStringList{"POST " + auditPath});
        QCOMPARE(m_server->lastRequest().json().toArray().size(), 1);
        QCOMPARE(unsynced("inventory_assignments"), QStringList());
    }

    // A row queued while the upload is in flight was not sent, so it must not be marked.
    void rowQueuedDuringUploadStaysQueued()
    {
        queueRecord("rfid-1", "E200AA");
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
        // Holds the reply back for 200 ms, which leaves time to queue a second row while the
        // upload is unanswered.
        slow.delayBeforeHead = std::chrono::milliseconds(200);
        m_server->on("POST", uploadPath, slow);
        SyncService sync = service();
        bool done = false;
        // Returns while the push is still running, as the check on `done` confirms. The test
        // depends on the queue having been read by this point, before rfid-2 is inserted.
        startAndFlag(sync.pushSweeps(), &done);
        QVERIFY(!done);
        queueRecord("rfid-2", "E200BB");
        // Keeps the event loop running until the reply has been handled. `sync` and `done` are
        // used by the running push and so must live until then.
        QTRY_VERIFY(done);
        // Marking must go by the rows that were sent. An update of everything with synced = 0
        // would take rfid-2 along and its record would not reach the server.
        QCOMPARE(unsynced("offline_sweeps"), QStringList{"rfid-2"});
    }

    void custodyRequests_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("accept") << "ACCEPT" << QVariant() << "/api/custody/accept"
                                << parse(R"({"v":{"qrCode":"QR-1"}})");
        QTest::newRow("reject") << "REJECT" << QVariant() << "/api/custody/reject"
                                << parse(R"({"v":{"qrCode":"QR-1"}})");
        // The payload is the JSON text "null", not an SQL NULL; for this action both lead to a
        // body with nothing but the QR code.
        QTest::newRow("return") << "RETURN" << QVariant("null") << "/api/custody/return"
                                << parse(R"({"v":{"qrCode":"QR-1"}})");
        QTest::newRow("transfer") << "TRANSFER" << QVariant(R"({"toUserId":"u-9","notes":"for Monday"})")
                                  << "/api/custody/transfer"
                                  << parse(
                                         R"({"v":{"qrCode":"QR-1","toUserId":"u-9","notes":"for Monday"}})");
        // A member missing from the payload is still sent, as null.
        QTest::newRow("transfer without notes")
            << "TRANSFER" << QVariant(R"({"toUserId":"u-9"})") << "/api/custody/transfer"
            << parse(R"({"v":{"qrCode":"QR-1","toUserId":"u-9","notes":null}})");
        // A transfer merges its payload into the body beside `qrCode`; a disposal keeps it nested
        // under `payload` and goes to the approvals path with an action type.
        QTest::newRow("dispose") << "DISPOSE" << QVariant(R"({"reason":"Broken","physicallyPresent":true})")
                                 << "/api/approvals/request"
                                 << parse(R"({"v":{"actionType":"ASSET_DISPOSE","qrCode":"QR-1",)"
                                          R"("payload":{"reason":"Broken","physicallyPresent":true}}})");
        // Without a stored payload the nested object is empty, not null or absent.
        QTest::newRow("dispose without payload")
            << "DISPOSE" << QVariant() << "/api/approvals/request"
            << parse(R"({"v":{"actionType":"ASSET_DISPOSE","qrCode":"QR-1","payload":{}}})");
    }

    // One queued action must give exactly one request and leave the queue empty.
    void custodyRequests()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, payload);
        QFETCH(QString, path);
        QFETCH(QJsonValue, body);
        queueCustody("QR-1", action, payload);
        push();
        QCOMPARE(paths(m_server->requests()), QStringList{"POST " + path});
        QCOMPARE(m_server->lastRequest().json(), body);
        QCOMPARE(queuedCustody(), QStringList());
    }

    // The failing action is queued first, so a push that stopped at the first error would send one
    // request instead of three.
    void failingActionStaysOthersGoOn()
    {
        queueCustody("QR-1", "TRANSFER", R"({"toUserId":"u-9","notes":""})");
        queueCustody("QR-2", "ACCEPT");
        queueCustody("QR-3", "RETURN");
        m_server->on("POST", "/api/custody/transfer",
                     ScriptedResponse::json(QJsonObject{{"error", "no"}}, 409));
        push();
        QCOMPARE(paths(m_server->requests()),
                 (QStringList{"POST /api/custody/transfer", "POST /api/custody/accept",
                              "POST /api/custody/return"}));
        QCOMPARE(queuedCustody(), QStringList{"TRANSFER:QR-1"});
    }

    // A second request, the batch dispose, follows the approval request when three things hold:
    // `noPolicyRequired` is the boolean true, a local asset has the scanned QR code, and a user id
    // is stored. The last four rows each break one of them.
    void disposeFollowUp_data()
    {
        QTest::addColumn<QJsonValue>("approvalReply");
        QTest::addColumn<bool>("assetStored");
        QTest::addColumn<bool>("userStored");
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<QJsonValue>("batchBody"); // undefined: no batch dispose is sent
        const QJsonObject noPolicy{{"noPolicyRequired", true}};
        // Undefined differs from JSON null, so it can mark rows that expect no second request.
        const QJsonValue none(QJsonValue::Undefined);
        // The body is put together from three places: the asset id from the local asset with that
        // QR code, the reason from the queued payload, and `performedBy` from the saved user.
        QTest::newRow("no policy: batch dispose")
            << QJsonValue(noPolicy) << true << true << QVariant(R"({"reason":"Water damage"})")
            << parse(R"({"v":{"assetIds":["asset-1"],"reason":"Water damage","performedBy":"u-5"}})");
        // The payload is present but has no `reason`, so the default text is used. The next row
        // shows that an empty reason is a given one and is not replaced.
        QTest::newRow("no reason: Disposed")
            << QJsonValue(noPolicy) << true << true << QVariant(R"({"physicallyPresent":true})")
            << parse(R"({"v":{"assetIds":["asset-1"],"reason":"Disposed","performedBy":"u-5"}})");
        QTest::newRow("empty reason kept")
            << QJsonValue(noPolicy) << true << true << QVariant(R"({"reason":""})")
            << parse(R"({"v":{"assetIds":["asset-1"],"reason":"","performedBy":"u-5"}})");
        QTest::newRow("approval needed")
            << QJsonValue(QJsonObject{{"requestId", "r-1"}}) << true << true << QVariant() << none;
        // The string "true" does not count as the flag, so the reply is handled like one that
        // needs approval.
        QTest::newRow("flag not a boolean")
            << QJsonValue(QJsonObject{{"noPolicyRequired", "true"}}) << true << true << QVariant() << none;
        QTest::newRow("no local asset") << QJsonValue(noPolicy) << false << true << QVariant() << none;
        QTest::newRow("no user id") << QJsonValue(noPolicy) << true << false << QVariant() << none;
    }

    void disposeFollowUp()
    {
        QFETCH(QJsonValue, approvalReply);
        QFETCH(bool, assetStored);
        QFETCH(bool, userStored);
        QFETCH(QVariant, payload);
        QFETCH(QJsonValue, batchBody);
        // Hands a page straight to processPage(), which stores the asset without a pull. Its QR
        // code must match the one queued below, as that is how the action finds its asset.
        if (assetStored) {
            SyncService(ApiClient("http://127.0.0.1:9"))
                .processPage(
                    SyncPages::page(QJsonArray{SyncPages::asset(1, {{"qr_code", "QR-D"}})}, "T1", false));
        }
        if (userStored) await(SettingsService::saveUser("u-5", "jo", "r", {"r"}));
        m_server->on("POST", "/api/approvals/request", ScriptedResponse::json(approvalReply));
        queueCustody("QR-D", "DISPOSE", payload);
        push();

        // The approval request comes first in every row, because its reply decides whether the
        // batch dispose follows.
        QStringList expected{"POST /api/approvals/request"};
        if (!batchBody.isUndefined()) expected.append("POST /api/assets/batch-dispose");
        QCOMPARE(paths(m_server->requests()), expected);
        if (!batchBody.isUndefined()) QCOMPARE(m_server->lastRequest().json(), batchBody);
        // The action leaves the queue in all rows, including those where no batch dispose could be
        // sent.
        QCOMPARE(queuedCustody(), QStringList());
    }

    // The approval request succeeds here and only the second step fails. The row must stay, so it
    // may be deleted only after the batch dispose has succeeded.
    void failedBatchDisposeKeepsRow()
    {
        SyncService(ApiClient("http://127.0.0.1:9"))
            .processPage(
                SyncPages::page(QJsonArray{SyncPages::asset(1, {{"qr_code", "QR-D"}})}, "T1", false));
        await(SettingsService::saveUser("u-5", "jo", "r", {"r"}));
        m_server->on("POST", "/api/approvals/request",
                     ScriptedResponse::json(QJsonObject{{"noPolicyRequired", true}}));
        m_server->on("POST", "/api/assets/batch-dispose",
                     ScriptedResponse::json(QJsonObject{{"error", "x"}}, 500));
        queueCustody("QR-D", "DISPOSE");
        push();
        QCOMPARE(queuedCustody(), QStringList{"DISPOSE:QR-D"});
    }

    // Nothing is sent for an action we do not know or a payload we cannot read, and the row is kept.
    void unsendableActionsKept()
    {
        // Three unsendable rows come before a good one: an unknown action, text that is not JSON,
        // and valid JSON that is a list instead of an object. The ACCEPT behind them must still go
        // out.
        queueCustody("QR-1", "ASSIGN");
        queueCustody("QR-2", "TRANSFER", "{not json");
        queueCustody("QR-3", "TRANSFER", "[1,2]");
        queueCustody("QR-4", "ACCEPT");
        push();
        QCOMPARE(paths(m_server->requests()), QStringList{"POST /api/custody/accept"});
        QCOMPARE(queuedCustody(), (QStringList{"ASSIGN:QR-1", "TRANSFER:QR-2", "TRANSFER:QR-3"}));
    }

    void unreachableServerLeavesQueues()
    {
        queueRecord("rfid-1", "E200AA");
        queueAudit("temp_1", QVariant());
        queueCustody("QR-1", "ACCEPT");
        queueCustody("QR-2", "DISPOSE");
        // Builds its own client because push() would use the running test server.
        SyncService sync(ApiClient(QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort())));
        // An unreachable server still counts as a completed push: the send errors stay inside it
        // and show up only as rows left in the queues.
        QVERIFY(runToEnd(sync.pushSweeps()));
        QCOMPARE(unsynced("offline_sweeps"), QStringList{"rfid-1"});
        QCOMPARE(unsynced("inventory_assignments"), QStringList{"temp_1"});
        QCOMPARE(queuedCustody(), (QStringList{"ACCEPT:QR-1", "DISPOSE:QR-2"}));
    }

    // An audit result recorded before a pull is still there after it, and goes out with the next push.
    void auditResultSurvivesPullThenPushed()
    {
        QJsonObject reply = SyncPages::page(QJsonArray{SyncPages::asset(1)}, "T1", false);
        reply.insert("campaigns", QJsonArray{SyncPages::campaign("c1")});
        SyncService sync = service();
        sync.processPage(reply);
        queueAudit("temp_1", "Moved");
        // Replaces the list in the reply, so the second page no longer names c1, the campaign the
        // waiting audit row belongs to. Storing that page must not take the unsent row with it.
        reply.insert("campaigns", QJsonArray{SyncPages::campaign("c2")});
        reply.insert("serverTimestamp", "T2");
        sync.processPage(reply);
        push();
        QCOMPARE(paths(m_server->requests()), QStringList{"POST " + auditPath});
        QCOMPARE(m_server->lastRequest().json().toArray().first().toObject().value("variance"),
                 QJsonValue("Moved"));
        QCOMPARE(unsynced("inventory_assignments"), QStringList());
    }

    // The counterpart of unreachableServerLeavesQueues(): a failed send is absorbed, but a failure
    // to read the local queue must reach the caller, and nothing may be sent.
    void unreadableQueueReachesCaller()
    {
        m_sandbox.breakDatabase();
        SyncService sync = service();
        QVERIFY(!runToEnd(sync.pushSweeps()));
        QCOMPARE(m_server->requestCount(), 0);
    }
};

// The pushes and the delayed reply need an event loop, which the QCoreApplication created here
// provides.
QTEST_GUILESS_MAIN(TestSyncPush)
#include "tst_sync_push.moc"
