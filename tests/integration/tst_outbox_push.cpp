// The outbox against the reference server with its refusal rule and faults: a refused record is set
// aside with the server's message while the rest arrives, failures that are worth another try leave
// everything waiting with one more try, a retry after the server recovers empties the outbox, and the
// export holds everything a push would send.
#include "core/database.h"
#include "core/outbox_store.h"
#include "core/pm_checks.h"
#include "core/sync_push.h"
#include "core/sync_service.h"
#include "support/app_sandbox.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("outbox-pass");
// Rows with the same time and room make up one outbox item, so tests that want a second item pass
// another time and room.
const QString kSweepTime = QStringLiteral("2026-12-15T09:00:00.000");
// The server sends this text with its refusal, and the outbox must show it word for word, followed
// by the status.
const QString kRefusal = QStringLiteral("Asset is under an audit lock");

AppDatabase &db()
{
    return AppDatabase::instance();
}

// One room sweep's rows, written at one time like a submission: asset ids "asset-{first}" onwards.
QStringList queueSweep(int count, const QString &time = kSweepTime,
                       const QString &space = QStringLiteral("s1"), int first = 0)
{
    QStringList ids;
    // Starting at another number keeps a second sweep's asset ids apart from the first one's.
    for (int i = first; i < first + count; ++i) {
        const QString assetId = QStringLiteral("asset-%1").arg(i);
        // Every fourth asset is missing and the others were scanned by tag: 3 gives the id
        // "missing-3-asset-3" and 4 gives "rfid-4-asset-4". The mixture puts both statuses into
        // one batch.
        const QString kind = i % 4 == 3 ? QStringLiteral("missing") : QStringLiteral("rfid");
        const QString id = QStringLiteral("%1-%2-%3").arg(kind).arg(i).arg(assetId);
        // The rows go straight into the table, unsynced, as no scanner or screen takes part. The
        // scan time and the creation time are the same value; the tag number is padded to four
        // digits, so asset 3 gets "E20003".
        db().execute(
            "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, qr_code, status, space_id, "
            "scanned_by, synced, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'u-1', 0, ?)",
            {id, assetId, time, QStringLiteral("E2%1").arg(i, 4, 10, QChar('0')),
             QStringLiteral("QR-%1").arg(i), kind == "missing" ? "Missing" : "Operational", space, time});
        ids.append(id);
    }
    return ids;
}

// Sorted as text, so "asset-10" would come before "asset-2"; keep this in mind when comparing with
// a longer list.
QStringList unsyncedAssets()
{
    QStringList ids;
    for (const QVariantMap &row :
         db().query("SELECT asset_id FROM offline_sweeps WHERE synced = 0 ORDER BY asset_id"))
        ids.append(row.value("asset_id").toString());
    return ids;
}

// The asset ids of the records the server took, from the `from`-th one on (its log outlives a test).
QStringList uploadedAssets(DevServer &server, qsizetype from = 0)
{
    // The start must not lie beyond the end of the log. Callers pass the log's size from before
    // their push, which holds as long as the log only grows.
    QStringList ids;
    for (const QJsonObject &record : server.store().uploadedSweeps().sliced(from))
        ids.append(record.value("asset_id").toString());
    return ids;
}

} // namespace

// The tests write rows into the local queue tables, set the server's faults, push, and then
// compare two sides: what OutboxStore still lists and what the server logged as received.
class TestOutboxPush : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    ServerFixture m_server;

    // An empty token means the technician's valid one. Any other text is sent as it is, which is
    // how a test provokes a rejected sign-in.
    ApiClient client(const QString &token = {}) const
    {
        return ApiClient(m_server->baseUrl(), token.isEmpty() ? m_server.token("technician") : token);
    }

    // Sends everything that waits: pushSweeps() first, then the work order updates through the
    // same client. Both must run to their end even when the server fails, since failures are
    // recorded in the outbox and not thrown at the caller. A failed check leaves only this helper;
    // the calling test is marked as failed but carries on.
    void push(const QString &token = {})
    {
        SyncService sync(client(token));
        QVERIFY(runToEnd(sync.pushSweeps()));
        QVERIFY(runToEnd(SyncPush::replayWorkOrderUpdates(sync.client())));
    }

    // Replaces the faults as a whole, so an empty object clears those set earlier. Settings that
    // cannot be parsed fail the test with the parser's message before they are dereferenced.
    void setFaults(const QJsonObject &faults)
    {
        QString error;
        const auto settings = FaultSettings::fromJson(faults, &error);
        QVERIFY2(settings, qPrintable(error));
        m_server->faults().set(*settings);
    }

private slots:
    // Runs before each data row, so a row begins with a reset sandbox and a freshly started
    // server.
    void init()
    {
        m_sandbox.reset();
        QString error;
        QVERIFY2(m_server.start(demoOptions(QStringLiteral("outbox"), kPassword, 20), {"technician"}, &error),
                 qPrintable(error));
    }
    void cleanup() { m_server.stop(); }

    void refusedRecordDoesNotBlockTheOthers_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("refused");
        // A batch of one cannot be split any further, so the refusal has to be pinned on the
        // record straight away.
        QTest::newRow("alone") << 1 << QStringList{"asset-0"};
        QTest::newRow("first of five") << 5 << QStringList{"asset-0"};
        QTest::newRow("middle of seven") << 7 << QStringList{"asset-3"};
        // Asset 15, like asset 3 in the row above, is a "missing" record, while asset 0 is a
        // scanned one, so both kinds are refused somewhere in the table.
        QTest::newRow("last of sixteen") << 16 << QStringList{"asset-15"};
    }

    // The batch is halved down to the refused record: every other record arrives exactly once and the
    // refused one stays, marked with the server's message, and is not sent again by the next push.
    void refusedRecordDoesNotBlockTheOthers()
    {
        QFETCH(int, records);
        QFETCH(QStringList, refused);
        queueSweep(records);
        setFaults({{"refuse_match", refused.first()}, {"refuse_message", kRefusal}});
        // Taken before the push, so that the comparison below covers only what this push
        // delivered.
        const qsizetype before = m_server->store().uploadedSweeps().size();
        push();

        QCOMPARE(unsyncedAssets(), refused);
        QStringList arrived = uploadedAssets(m_server.server(), before);
        // Counted before and after duplicates are removed: with seven records both must give 6. A
        // record sent twice while the batch was being split would raise the first number, a lost
        // one would lower it.
        QCOMPARE(arrived.size(), records - 1);
        arrived.removeDuplicates();
        QCOMPARE(arrived.size(), records - 1);
        QVERIFY(!arrived.contains(refused.first()));

        const QList<OutboxItem> items = OutboxStore::items();
        QCOMPARE(items.size(), 1);
        QVERIFY(items[0].refused);
        // A push counts as one try, however many requests the splitting took.
        QCOMPARE(items[0].tries, 1);
        // The outbox adds the status to the server's own words; 422 is how the server refuses a
        // record's content.
        QCOMPARE(items[0].lastAnswer, kRefusal + " (error 422)");
        QCOMPARE(items[0].rowIds.size(), 1);

        // Counts requests and not records, so even an upload that was refused again would show.
        // The tries staying at 1 confirms it from the outbox's side.
        const qsizetype uploads = m_server->store().received("mobile-upload").size();
        push();
        QCOMPARE(m_server->store().received("mobile-upload").size(), uploads);
        QCOMPARE(OutboxStore::items().first().tries, 1);
    }

    void failureWorthRetryingLeavesEverythingWaiting_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<bool>("badToken");
        // The tries that one push adds, not the final number; the test multiplies it by the round.
        QTest::addColumn<int>("tries");
        QTest::addColumn<QString>("answer");
        // A count of 100 outlasts both rounds, so no request reaches a working server because the
        // faults have run out.
        QTest::newRow("connection dropped")
            << QJsonObject{{"drop_next", 100}} << false << 1 << "The server could not be reached.";
        QTest::newRow("server error") << QJsonObject{{"fail_next", 100}, {"fail_status", 503}} << false << 1
                                      << "The server had a problem (error 503).";
        // This status and the 408 below are in the 4xx range like the 422 of a refusal, but they
        // say nothing against the records, so the items must go on waiting and not be marked as
        // refused.
        QTest::newRow("rate limited") << QJsonObject{{"fail_next", 100}, {"fail_status", 429}} << false << 1
                                      << "The server is busy and asked to wait.";
        QTest::newRow("request time-out") << QJsonObject{{"fail_next", 100}, {"fail_status", 408}} << false
                                          << 1 << "The server took too long to answer.";
        // A rejected sign-in is not the records' fault: nothing is counted against them.
        QTest::newRow("session expired") << QJsonObject{} << true << 0 << "";
    }

    void failureWorthRetryingLeavesEverythingWaiting()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(bool, badToken);
        QFETCH(int, tries);
        QFETCH(QString, answer);
        // Fills four queues: the six sweep rows share one time and room and make a single item,
        // and the assignment, the custody action and the work order update add one each. That
        // gives the 4 items expected below.
        queueSweep(6);
        db().execute(
            "INSERT INTO inventory_assignments (id, campaign_id, asset_id, synced) VALUES ('a-1', 'c1', "
            "'asset-1', 0)");
        db().execute(
            "INSERT INTO pending_custody_actions (qr_code, action, timestamp, payload) VALUES ('QR-1', "
            "'ACCEPT', '2026-12-15T09:05:00.000', NULL)");
        db().execute(
            "INSERT INTO pending_wo_updates (id, work_order_id, new_status, created_at) VALUES ('wo-1', "
            "'w1', 'Done', '2026-12-15T09:06:00.000')");
        setFaults(faults);
        const QString token = badToken ? QStringLiteral("not-a-token") : QString();

        // Two rounds show that the tries add up: 1 and then 2 for a failing server, 0 and 0 for a
        // rejected token. They also show that an item which failed once is sent again without a
        // person's retry.
        for (int round = 1; round <= 2; ++round) {
            push(token);
            const QList<OutboxItem> items = OutboxStore::items();
            QCOMPARE(items.size(), 4);
            for (const OutboxItem &item : items) {
                // A refused item would be left out of the next push, so after a passing failure
                // this mark would strand good records.
                QVERIFY2(!item.refused, qPrintable(item.description));
                QCOMPARE(item.tries, tries * round);
                QCOMPARE(item.lastAnswer, answer);
            }
        }
        // The item count alone would not reveal a sweep that had lost some of its rows, so the
        // rows are counted too.
        QCOMPARE(unsyncedAssets().size(), 6);
        QCOMPARE(OutboxStore::itemCount(), 4);
    }

    // Once the server takes the record again, a person's retry sends it and nothing is left.
    void retryAfterTheServerRecoversEmptiesTheOutbox()
    {
        queueSweep(4);
        setFaults({{"refuse_match", "asset-2"}, {"refuse_message", kRefusal}});
        // Taken before the first push, so the totals at the end span all three pushes.
        const qsizetype before = m_server->store().uploadedSweeps().size();
        push();
        QCOMPARE(unsyncedAssets(), QStringList{"asset-2"});

        // A working server is not enough: the refused record stays behind on an ordinary push,
        // because only retry() lifts the mark.
        setFaults({});
        push();
        QCOMPARE(unsyncedAssets(), QStringList{"asset-2"});

        // Makes the listed items ready to be sent again; the push that follows does the sending.
        OutboxStore::retry(OutboxStore::items());
        push();
        QCOMPARE(OutboxStore::items(), QList<OutboxItem>());
        QCOMPARE(OutboxStore::itemCount(), 0);
        // The stored attempts must go along with the delivered rows, or an old count would stay
        // behind with no item to belong to.
        QCOMPARE(db().queryOne("SELECT count(*) AS n FROM outbox_attempts")->value("n").toInt(), 0);
        // The first push delivered three records and the last one asset-2, which makes four in all
        // with none sent twice.
        QCOMPARE(uploadedAssets(m_server.server(), before).count("asset-2"), 1);
        QCOMPARE(uploadedAssets(m_server.server(), before).size(), 4);
    }

    // The exported file reads back as it was written, holds each item's requests exactly as the push
    // builds them, and its record batches are taken by a server as they are.
    void exportRoundTrips()
    {
        // Sets up three items in different states. The push delivers four of the five sweep
        // records and leaves asset-1 refused, the transfer is refused as well, and a sweep queued
        // afterwards is still waiting.
        queueSweep(5);
        // The server knows no asset QR-9: the transfer is refused too.
        db().execute(
            "INSERT INTO pending_custody_actions (qr_code, action, timestamp, payload) VALUES ('QR-9', "
            "'TRANSFER', '2026-12-15T11:00:00.000', ?)",
            {QStringLiteral(R"({"toUserId": "u-2", "notes": "night shift"})")});
        setFaults({{"refuse_match", "asset-1"}});
        push();
        // Cleared so that the server will take asset-1 when the exported records are posted at the
        // end.
        setFaults({});
        // Queued after the push, so it has not been tried yet and the export has to show both
        // "waiting" and "refused". The other time and room keep it out of the first sweep's item.
        queueSweep(1, QStringLiteral("2026-12-15T10:00:00.000"), QStringLiteral("s2"), 10);

        const QString file = m_sandbox.filePath("outbox.json");
        QString error;
        QVERIFY2(OutboxStore::exportTo(file, &error), qPrintable(error));
        QJsonArray read;
        QVERIFY2(OutboxStore::readExport(file, &read, &error), qPrintable(error));
        // Nothing may touch the outbox between writing the file and this call, as the comparison
        // is with its present content.
        QCOMPARE(read, OutboxStore::exportItems());

        const QList<OutboxItem> items = OutboxStore::items();
        QCOMPARE(read.size(), items.size());
        // The export lists items in the same order as items(), so they can be paired by index.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject object = read.at(i).toObject();
            QCOMPARE(object.value("key").toString(), items[i].key);
            QCOMPARE(object.value("description").toString(), items[i].description);
            QCOMPARE(object.value("state").toString(), items[i].refused ? "refused" : "waiting");
            QCOMPARE(object.value("tries").toInt(), items[i].tries);
            QCOMPARE(object.value("ids").toVariant().toStringList(), items[i].rowIds);
        }

        QCOMPARE(read.size(), 3);
        // Relies on the transfer being listed last, after both sweeps.
        const QJsonObject transfer = read.at(2).toObject();
        QCOMPARE(transfer.value("queue").toString(), "custody");
        QCOMPARE(transfer.value("state").toString(), "refused");
        const QJsonObject call = transfer.value("requests").toArray().first().toObject();
        QCOMPARE(call.value("path").toString(), "/api/custody/transfer");
        // The body joins the row's qr_code column with the members of its stored JSON payload. The
        // extra parentheses keep the commas inside the braces from being read as further arguments
        // of the macro.
        QCOMPARE(call.value("body").toObject(),
                 (QJsonObject{{"qrCode", "QR-9"}, {"toUserId", "u-2"}, {"notes", "night shift"}}));

        QJsonArray records;
        for (const QJsonValue &value : std::as_const(read)) {
            const QJsonObject object = value.toObject();
            // Only uploads of records have an array as their body; the custody call's body is a
            // single object and cannot join the batch.
            if (object.value("queue").toString() != "records") continue;
            const QJsonObject upload = object.value("requests").toArray().first().toObject();
            QCOMPARE(upload.value("path").toString(), "/api/sync/mobile-upload");
            for (const QJsonValue &record : upload.value("body").toArray()) {
                const QString assetId = record.toObject().value("asset_id").toString();
                // Each exported record is looked up in the queue by its asset and rebuilt with the
                // push's own function, so export and push cannot drift apart unnoticed.
                const auto row = db().queryOne(
                    "SELECT * FROM offline_sweeps WHERE asset_id = ? AND synced = 0", {assetId});
                QVERIFY2(row, qPrintable(assetId));
                QCOMPARE(record.toObject(), SyncPush::recordPayload(*row));
                records.append(record);
            }
        }
        QCOMPARE(records.size(), 2); // the later sweep's record and the refused one
        // Posts the records directly, without the outbox, to show that the exported file alone is
        // enough to recover them.
        const Reply replay = m_server.post("technician", "/api/sync/mobile-upload", records);
        QCOMPARE(replay.status, 200);
        QCOMPARE(replay.json().value("count").toInt(), 2);
    }

    // A maintenance check's notes and items live beside its queued row; the export carries them as
    // the push sends them, or support staff would recover the check without what the technician typed.
    void exportedCheckKeepsNotesAndItems()
    {
        AssetRow asset;
        asset.insert(QStringLiteral("id"), QStringLiteral("asset-pm"));
        asset.insert(QStringLiteral("space_id"), QStringLiteral("space-1"));
        // One item is true and the other false, so an export that dropped or levelled the flags
        // would not match.
        const QList<PmCheckItem> checklist{{PmChecks::items().at(0), true}, {PmChecks::items().at(1), false}};
        PmChecks::record(asset, checklist, QStringLiteral("fan noisy"), std::nullopt, QStringLiteral("u-1"));

        // Stays empty if the export holds no record for the asset, and the comparison of the notes
        // then fails.
        QJsonObject sent;
        for (const QJsonValue &value : OutboxStore::exportItems()) {
            const QJsonObject upload = value.toObject().value("requests").toArray().first().toObject();
            for (const QJsonValue &record : upload.value("body").toArray())
                if (record.toObject().value("asset_id").toString() == "asset-pm") sent = record.toObject();
        }
        QCOMPARE(sent.value("notes").toString(), QString("fan noisy"));
        QCOMPARE(sent.value("checklist").toArray(), PmChecks::toJson(checklist));
    }
};

// The event loop this main provides is needed by the network requests that the pushes wait for.
QTEST_GUILESS_MAIN(TestOutboxPush)
#include "tst_outbox_push.moc"
