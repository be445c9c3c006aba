// The outbox controller and its list model on a real database, with pushes through the shared sync
// runner to a scripted server: the list in place across refreshes, refused and sending states, retry
// (also of an issue report), discard after a warning, and export.
#include "core/issue_reports.h"
#include "core/outbox_attempts.h"
#include "core/outbox_store.h"
#include "core/work_order_store.h"
#include "features/outbox/outbox_screen.h"
#include "support/home_rig.h"
#include "ui/outbox_test_data.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>

using namespace OutboxTestData;

namespace {

// Tests script this path again to lift a refusal; the answer registered last is the one that
// counts.
const QString kUploadPath = QStringLiteral("/api/sync/mobile-upload");

// The key doubles as the description and the only row id, so a single letter is enough to describe
// a whole item in the model tests.
OutboxItem item(const QString &key, bool refused = false)
{
    OutboxItem item;
    item.key = key;
    item.description = key;
    item.rowIds = {key};
    item.refused = refused;
    return item;
}

// A key ending in "!" stands for the item with the key before it, refused.
QString keyOf(const QString &name)
{
    return name.endsWith('!') ? name.chopped(1) : name;
}

// For example, {"a", "b!"} becomes a waiting item with key "a" and a refused one with key "b".
QList<OutboxItem> itemsOf(const QStringList &names)
{
    QList<OutboxItem> items;
    for (const QString &name : names)
        items.append(item(keyOf(name), name.endsWith('!')));
    return items;
}

// Drops the refusal marks, so that the expected names can be compared with the keys the model
// reports.
QStringList keysOf(const QStringList &names)
{
    QStringList keys;
    for (const QString &name : names)
        keys.append(keyOf(name));
    return keys;
}

// Reads the keys through data() in row order, as a view would, so a wrong role or row mapping
// shows up as well.
QStringList keysOf(const OutboxModel &model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.data(model.index(row), OutboxModel::KeyRole).toString());
    return keys;
}

// A body that is not an array turns into an empty one and gives false.
bool hasAsset(const QJsonValue &body, const QString &assetId)
{
    for (const QJsonValue &record : body.toArray())
        if (record.toObject().value("asset_id").toString() == assetId) return true;
    return false;
}

} // namespace

// The rig is set up and torn down around each test. Its server answers as scripted and records
// requests, and its UI records messages and dialogs and gives the answer set beforehand. Most
// tests queue rows, let the screen read them, run one of its actions to the end and then compare
// the list, the database and the requests.
class TestOutboxScreen : public QObject {
    Q_OBJECT

    HomeRig m_rig;

    // The server refuses every upload that carries this asset, as a validation failure.
    void refuseAsset(const QString &assetId)
    {
        // The whole request is refused when one of its records carries the asset. The other
        // records can therefore arrive only if the push sends them again in a request without it.
        // The id is captured by value because the handler runs long after this call has returned.
        m_rig.server->on("POST", kUploadPath, [assetId](const RecordedRequest &request) {
            if (hasAsset(request.json(), assetId))
                return ScriptedResponse::json(QJsonObject{{"error", "Asset is under an audit lock"}}, 422);
            return ScriptedResponse::json(QJsonObject{{"success", true}});
        });
    }

private slots:
    // Transfers are accepted by default, so tests that need no special answer for them script only
    // the other paths. The rig comes first, since the sign-in and the scripted answer both rely on
    // it.
    void init()
    {
        m_rig.setUp();
        m_rig.signIn();
        TestLocations::addLocations();
        m_rig.server->on("POST", "/api/custody/transfer",
                         ScriptedResponse::json(QJsonObject{{"success", true}}));
    }
    void cleanup() { m_rig.tearDown(); }

    void modelUpdatesInPlace_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("new item on top") << QStringList{"b", "c"} << QStringList{"a", "b", "c"};
        QTest::newRow("sent items leave") << QStringList{"a", "b", "c", "d"} << QStringList{"a", "d"};
        QTest::newRow("refused changes in place") << QStringList{"a", "b"} << QStringList{"a", "b!"};
        // Covers a removal, an insertion and a move in one update: "b" leaves, "x" arrives, and
        // "c" and "a" change places.
        QTest::newRow("moved and replaced") << QStringList{"a", "b", "c"} << QStringList{"c", "x", "a"};
        QTest::newRow("everything sent") << QStringList{"a", "b"} << QStringList{};
    }

    // Rows that stay keep their identity (a persistent index follows them); the list ends up as given.
    void modelUpdatesInPlace()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        OutboxModel model;
        // The tester is attached while the model is empty, so it checks the signals of the first
        // fill as well as those of the update.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(itemsOf(before));
        QCOMPARE(keysOf(model), keysOf(before));
        // One persistent index per row of the first list; Qt moves it along with its row and
        // invalidates it when the row is removed.
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append(QPersistentModelIndex(model.index(row)));
        // Created after the first fill, so that only the update is measured. A reset would
        // invalidate the persistent indexes and make a view rebuild its rows.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.setItems(itemsOf(after));
        QCOMPARE(keysOf(model), keysOf(after));
        QCOMPARE(resets.count(), 0);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // indexOf() gives -1 for a key that has left, matching the -1 used for an invalid
            // index. From a, b, c to c, x, a the three indexes must end at 2, -1 and 0.
            const qsizetype now = keysOf(after).indexOf(keyOf(before.at(i)));
            QCOMPARE(kept.at(i).isValid() ? kept.at(i).row() : -1, int(now));
        }
        // Catches a row that kept its place but not its new state, as when "b" becomes "b!" and
        // must now read "Refused".
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row), OutboxModel::StateTextRole).toString(),
                     after.at(row).endsWith('!') ? "Refused" : "Waiting");
    }

    // One refused record stays, marked with the server's words and its try; the rest of its sweep and the
    // other queue's item arrive. While the push runs, the waiting items show "Sending".
    void refusedRecordStaysOthersArrive()
    {
        // The sweep's four records, three found and one missing, form a single item, so with the
        // transfer the list has two items and not five.
        queueSweep(3, 1);
        queueTransfer("QR-77");
        refuseAsset("a1");
        // The delay holds the push open for 300 ms. Without it the push could end before the check
        // for "Sending" had a chance to see it.
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"success", true}});
        slow.delayBeforeHead = std::chrono::milliseconds(300);
        m_rig.server->on("POST", "/api/custody/transfer", slow);

        OutboxScreen screen;
        QAbstractItemModelTester tester(screen.items(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(screen.count(), 2);
        QCOMPARE(screen.items()->data(screen.items()->index(0), OutboxModel::DescriptionRole).toString(),
                 "Room sweep, Room 101: 3 found, 1 missing");
        QCOMPARE(screen.items()->data(screen.items()->index(1), OutboxModel::DescriptionRole).toString(),
                 "Transfer of QR-77 to ana");

        // The push is started without waiting for its end, because the state in between is what
        // the next checks look at.
        bool done = false;
        startAndFlag(screen.sendNow().finished(), &done);
        QTRY_VERIFY(screen.sending());
        QCOMPARE(screen.items()->data(screen.items()->index(1), OutboxModel::StateTextRole).toString(),
                 "Sending");
        QTRY_VERIFY(done);
        QVERIFY(!screen.sending());

        // No retrying check here: once the push has finished, the list must already show the
        // result.
        QCOMPARE(screen.count(), 1);
        const QModelIndex refused = screen.items()->index(0);
        QCOMPARE(screen.items()->data(refused, OutboxModel::StateRole).toInt(),
                 int(OutboxModel::State::Refused));
        QCOMPARE(screen.items()->data(refused, OutboxModel::AnswerRole).toString(),
                 "Asset is under an audit lock (error 422)");
        // The push needed more than one request to bring the other records through, yet for the
        // record that stays it counts as a single try.
        QCOMPARE(screen.items()->data(refused, OutboxModel::TriesTextRole).toString(), "Tried once");
        QCOMPARE(screen.refusedCount(), 1);
        // The refused item is counted in both numbers: it is still waiting, and it is the one
        // refused.
        QCOMPARE(m_rig.ui->lastMessage().text, "1 item(s) still waiting; 1 refused by the server.");
        // Joins the assets of all unsent records into one text, so "a1" alone proves that the
        // other three arrived.
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT group_concat(asset_id) AS ids FROM offline_sweeps WHERE synced = 0")
                     ->value("ids")
                     .toString(),
                 "a1");
    }

    // Discarding asks first, naming what is lost; "Keep" keeps it. Retry sends it once the server takes it.
    // "Send now" sends everything the screen lists, work-order status changes included.
    void sendNowSendsEveryQueue()
    {
        queueSweep(2, 1);
        queueTransfer("QR-79");
        queueWorkOrderUpdate();
        // Two of the three queues need an answer scripted here; the transfer is covered by init().
        m_rig.server->on("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
        m_rig.server->on("POST", "/api/work-orders/update-status",
                         ScriptedResponse::json(QJsonObject{{"success", true}}));
        OutboxScreen screen;
        QTRY_COMPARE(screen.count(), 3);
        QVERIFY(runToEnd(screen.sendNow().finished()));
        QCOMPARE(screen.count(), 0);
        QCOMPARE(m_rig.ui->lastMessage().text, "Everything has reached the server.");
        // This count also protects the search below: a failed comparison leaves the test, so the
        // iterator that is dereferenced later points at a real request.
        QCOMPARE(m_rig.requestsTo("/api/work-orders/update-status"), 1);
        const QList<RecordedRequest> requests = m_rig.server->requests();
        const auto update =
            std::find_if(requests.cbegin(), requests.cend(), [](const RecordedRequest &request) {
                return request.path == "/api/work-orders/update-status";
            });
        QCOMPARE(update->json().toObject(), (QJsonObject{{"id", "wo-1"}, {"status", "Completed"}}));
    }

    void discardAsksFirstAndRetryEmpties()
    {
        // Of the records a0 and a1 only a0 is refused. After the push the transfer and a1 are
        // gone, and the sweep stays as an item with one record.
        queueSweep(2, 0);
        queueTransfer("QR-78");
        refuseAsset("a0");
        OutboxScreen screen;
        QTRY_COMPARE(screen.count(), 2);
        QVERIFY(runToEnd(screen.sendNow().finished()));
        QCOMPARE(screen.count(), 1);
        const QString key = screen.items()->data(screen.items()->index(0), OutboxModel::KeyRole).toString();

        // The answer has to be set before the discard starts, because the dialog asks for it while
        // the discard runs.
        m_rig.ui->answerNext(false);
        QVERIFY(runToEnd(screen.discard(key).finished()));
        QCOMPARE(m_rig.ui->dialogs().size(), 1);
        QCOMPARE(m_rig.ui->dialogs().first().kind, "confirm");
        const QString warning = m_rig.ui->dialogs().first().args.value("text").toString();
        // The description is built from the records still unsent: queued as "2 found", the sweep
        // now reads "1 found", with the number of records that would be lost.
        QVERIFY2(warning.contains("\"Room sweep, Room 101: 1 found, 0 missing\" (1 record)"),
                 qPrintable(warning));
        QVERIFY(warning.contains("never reach the server"));
        QCOMPARE(m_rig.ui->dialogs().first().args.value("confirmLabel").toString(), "Discard");
        QCOMPARE(screen.count(), 1);

        // Replaces the refusing handler. The key read before the discard is still valid for the
        // retry, since declining left the item in place.
        m_rig.server->on("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
        QVERIFY(runToEnd(screen.retry(key).finished()));
        QCOMPARE(screen.count(), 0);
        QCOMPARE(m_rig.ui->lastMessage().text, "Everything has reached the server.");
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Success);
    }

    // A refused issue report waits for a person; their retry sends the queued request as it was stored.
    void refusedIssueReportWaitsForARetry()
    {
        const QString id = queueIssueReport();
        // An atomic cannot be copied into the handler, and copies of the handler must share one
        // count, hence the shared pointer. The first request gets 422, later ones 201.
        auto calls = std::make_shared<std::atomic<int>>(0);
        m_rig.server->on("POST", "/api/work-orders", [calls](const RecordedRequest &) {
            if (++*calls == 1) return ScriptedResponse::json(QJsonObject{{"error", "Asset is retired"}}, 422);
            return ScriptedResponse::json(QJsonObject{{"success", true}}, 201);
        });
        OutboxScreen screen;
        QTRY_COMPARE(screen.count(), 1);
        QVERIFY(runToEnd(screen.sendNow().finished()));
        // The second push must leave the refused report alone: the server still counts one request
        // afterwards.
        QVERIFY(runToEnd(screen.sendNow().finished()));
        QCOMPARE(m_rig.requestsTo("/api/work-orders"), 1);
        const QModelIndex row = screen.items()->index(0);
        QCOMPARE(screen.items()->data(row, OutboxModel::QueueTitleRole).toString(), "Issue reports");
        QCOMPARE(screen.items()->data(row, OutboxModel::StateTextRole).toString(), "Refused");
        QCOMPARE(screen.items()->data(row, OutboxModel::AnswerRole).toString(),
                 "Asset is retired (error 422)");

        QVERIFY(
            runToEnd(screen.retry(screen.items()->data(row, OutboxModel::KeyRole).toString()).finished()));
        QCOMPARE(screen.count(), 0);
        QCOMPARE(m_rig.requestsTo("/api/work-orders"), 2);
        // The local order remains after the report is sent, so the body the server received can be
        // compared with the one built from the stored row.
        const auto order = AppDatabase::instance().queryOne("SELECT * FROM work_orders WHERE id = ?", {id});
        QVERIFY(order);
        QCOMPARE(m_rig.server->lastRequest().json().toObject(), IssueReports::requestBody(*order));
    }

    void discardRemovesTheRows_data()
    {
        QTest::addColumn<bool>("issueReport");
        QTest::addColumn<QStringList>("emptied");
        QTest::newRow("sweep") << false << QStringList{"offline_sweeps"};
        // The status change queued for the report's own order goes with it: it could only be refused.
        QTest::newRow("issue report with a queued status change")
            << true << QStringList{"pending_issue_reports", "work_orders", "pending_wo_updates"};
    }
    void discardRemovesTheRows()
    {
        QFETCH(bool, issueReport);
        QFETCH(QStringList, emptied);
        if (issueReport) {
            const QString id = queueIssueReport();
            // Queues a status change for an order the server does not know yet, which makes it a
            // second item that depends on the report.
            WorkOrderStore::recordStatus(id, "In Progress", false);
            // Both were tried before: their histories must not outlive them.
            const QString update =
                AppDatabase::instance().queryOne("SELECT id FROM pending_wo_updates")->value("id").toString();
            OutboxAttempts::recordFailure(OutboxAttempts::kWorkOrders, {update}, "Not found (error 404)",
                                          true);
            OutboxAttempts::recordFailure(OutboxAttempts::kIssueReports, {id}, "Asset is retired (error 422)",
                                          true);
        } else {
            queueSweep(2, 1);
        }
        OutboxScreen screen;
        // The report and its status change are listed as two items, while the sweep's three
        // records are one.
        QTRY_COMPARE(screen.count(), issueReport ? 2 : 1);
        // With two items the test does not assume which comes first, so it builds the report's key
        // itself: queue name, colon, work order id. The sweep is alone in the list and its key can
        // be read from row 0.
        const QString key =
            issueReport ? OutboxStore::queueName(OutboxItem::Queue::IssueReports) + ':' +
                              AppDatabase::instance()
                                  .queryOne("SELECT work_order_id FROM pending_issue_reports")
                                  ->value("work_order_id")
                                  .toString()
                        : screen.items()->data(screen.items()->index(0), OutboxModel::KeyRole).toString();
        m_rig.ui->answerNext(true);
        QVERIFY(runToEnd(screen.discard(key).finished()));
        // One discard has to take the count from 2 to 0 in the report case, although only the
        // report's key was passed.
        QTRY_COMPARE(screen.count(), 0);
        for (const QString &table : emptied)
            QCOMPARE(AppDatabase::instance()
                         .queryOne(QString("SELECT count(*) AS n FROM %1").arg(table))
                         ->value("n")
                         .toInt(),
                     0);
        // Only the report case recorded failures beforehand, so that is the case in which this
        // shows them being cleared.
        QCOMPARE(
            AppDatabase::instance().queryOne("SELECT count(*) AS n FROM outbox_attempts")->value("n").toInt(),
            0);
        // Discarding is purely local; the server is not told about it.
        QCOMPARE(m_rig.server->requestCount(), 0);
    }

    void exportWritesAFileItReadsBack()
    {
        queueSweep(1, 1);
        queueWorkOrderUpdate();
        OutboxScreen screen;
        // The folder lies inside the sandbox, so the export writes nothing among the user's own
        // files.
        screen.setExportFolder(m_rig.sandbox.filePath("exports"));
        // The export is started without waiting for the list to fill, so its content must not
        // depend on what the screen has loaded so far.
        QVERIFY(runToEnd(screen.exportAll().finished()));
        const QString text = m_rig.ui->lastMessage().text;
        QVERIFY2(text.startsWith("Outbox exported to "), qPrintable(text));
        QJsonArray items;
        QString error;
        // The path is whatever follows the fixed start of the message, so a change to that wording
        // also has to be made here.
        QVERIFY2(
            OutboxStore::readExport(text.mid(QStringLiteral("Outbox exported to ").size()), &items, &error),
            qPrintable(error));
        QCOMPARE(items, OutboxStore::exportItems());
        QCOMPARE(items.size(), 2);
    }

    // Reads run beside the UI thread and may overlap (a push ends while the first read runs): the list
    // ends up as the newest read saw it, and a write made meanwhile is not held up by a read.
    void overlappingReadsShowTheNewest()
    {
        queueSweep(2, 0);
        queueTransfer("QR-79");
        OutboxScreen screen;
        QTRY_COMPARE(screen.count(), 2);
        // This read may still see both items; the one started after the delete sees only the
        // sweep. Whichever finishes first, the list must settle on one item.
        screen.refresh();
        AppDatabase::instance().execute("DELETE FROM pending_custody_actions");
        screen.refresh();
        QTRY_COMPARE(screen.count(), 1);
        // An older read that arrives late would bring the transfer back after the count had
        // reached 1. The wait gives it time to do so before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(screen.count(), 1);
        QCOMPARE(screen.items()->data(screen.items()->index(0), OutboxModel::DescriptionRole).toString(),
                 "Room sweep, Room 101: 2 found, 0 missing");
    }
};

QTEST_MAIN(TestOutboxScreen)
#include "tst_outbox_screen.moc"
