// The sync runner against a scripted server on 127.0.0.1 that counts what it receives: one run at a
// time, requests joining a run or waiting for one follow-up run, and what each caller is told.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "support/app_sandbox.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QtTest>
#include <memory>

using Steps = SyncRunner::Steps;
// QTest keeps the values of a data table as variants, so the `Steps` columns below need this
// metatype declaration.
Q_DECLARE_METATYPE(Steps)

namespace {

const QString uploadPath = "/api/sync/mobile-upload";
const QString pullPath = "/api/sync/mobile-pull";
const QString statusPath = "/api/work-orders/update-status";
const QString kTimestamp = "2026-12-15T10:00:00.000Z";
// How long a held route waits before it answers. Tests first wait until the server has recorded
// the held request, then use this time to queue rows and make further requests while the run is
// still busy.
constexpr std::chrono::milliseconds kHold{400};

// How one request ended, filled in by the task that awaits it.
struct Pending {
    // Set by the runner's `onStarted` callback. It stays false for a request that ends without any
    // work being done for it.
    bool started = false;
    bool done = false;
    // Has a value only when the request ended without an exception, so tests check that `error` is
    // empty before they dereference it.
    std::optional<SyncRunner::Outcome> outcome;
    QString error;
};

// Turns the end of a request, good or bad, into plain fields that a test can poll. `pending` is
// taken by value, so the coroutine shares ownership and can still write to it when a failed check
// has already ended the test function.
QCoro::Task<> settle(QCoro::Task<SyncRunner::Outcome> task, std::shared_ptr<Pending> pending)
{
    try {
        pending->outcome = co_await std::move(task);
    } catch (const std::exception &error) {
        pending->error = errorText(error);
    } catch (...) {
        // The task of `settle` is not awaited by anyone, so an exception that left it would go
        // unseen. Recording a text makes the error checks fail instead.
        pending->error = QStringLiteral("unknown exception");
    }
    // Comes last, after the outcome or the error is in place, so a test that sees `done` can read
    // both.
    pending->done = true;
}

// Makes a request and returns without waiting for its end. QCoro tasks start at once and run to
// their first suspension, so `started` may already be true on return. Dropping the task returned
// by `settle` does not cancel it.
std::shared_ptr<Pending> ask(Steps steps, bool onlyWhenStale = false)
{
    auto pending = std::make_shared<Pending>();
    SyncRunner::Request request;
    request.steps = steps;
    request.onlyWhenStale = onlyWhenStale;
    // The lambda holds its own share of `pending`, so the callback may also come long after `ask`
    // has returned.
    request.onStarted = [pending] { pending->started = true; };
    QCoro::Task<SyncRunner::Outcome> task = SyncRunner::instance().request(request);
    settle(std::move(task), pending);
    return pending;
}

// Adds an unsent sweep (`synced` is 0) straight to the table, without asking for a push. The row
// id comes from the asset id, "before" giving "rfid-before", so a second call with the same asset
// id would repeat the row id.
void queueRecord(const QString &assetId)
{
    AppDatabase::instance().execute(
        "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, space_id, scanned_by, synced, "
        "created_at) VALUES (?, ?, '2026-12-15T09:00:00.000', 'E200', 's1', 'u-1', 0, "
        "'2026-12-15T09:00:00.000')",
        {"rfid-" + assetId, assetId});
}

// Works on a copy, so the response passed in keeps its own timing.
ScriptedResponse held(ScriptedResponse response)
{
    response.delayBeforeHead = kHold;
    return response;
}

} // namespace

// A test sets up the routes with `serve`, queues rows, makes requests with `ask`, polls until they
// are done and then compares what the server recorded. The runner is one shared instance for the
// whole program, which is why `cleanup` has to wait for it.
class TestSyncRunner : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    // Created anew for each test, so the list of recorded requests starts empty.
    std::unique_ptr<TestHttpServer> m_server;

    // Routes for every step; `holdPath` answers only after a while, so that requests can arrive
    // while the run is at that step.
    void serve(const QString &holdPath = {})
    {
        // With the default empty `holdPath` no route matches it and all of them answer at once.
        const QJsonObject ok{{"success", true}};
        m_server->on("POST", uploadPath,
                     uploadPath == holdPath ? held(ScriptedResponse::json(ok)) : ScriptedResponse::json(ok));
        m_server->on("POST", statusPath,
                     statusPath == holdPath ? held(ScriptedResponse::json(ok)) : ScriptedResponse::json(ok));
        const bool holdPull = pullPath == holdPath;
        // One path serves two kinds of request. With `check=1` the answer is just the server's
        // time, and it comes at once even when the pull is held; otherwise it is a page of two
        // assets.
        m_server->on("GET", pullPath, [holdPull](const RecordedRequest &request) {
            if (request.param("check") == "1")
                return ScriptedResponse::json(QJsonObject{{"serverTimestamp", kTimestamp}});
            const ScriptedResponse page =
                ScriptedResponse::json(SyncPages::page(SyncPages::assets(1, 2), kTimestamp, false));
            return holdPull ? held(page) : page;
        });
    }

    // Counts either the checks or the other requests to a path, never both together. After one
    // check and one full pull, `requestsTo(pullPath)` and `requestsTo(pullPath, true)` are both 1.
    // Uploads and status updates carry no `check`, so the default counts them all.
    int requestsTo(const QString &path, bool checks = false) const
    {
        int count = 0;
        for (const RecordedRequest &request : m_server->requests())
            if (request.path == path && (request.param("check") == "1") == checks) ++count;
        return count;
    }

    // Each asset id in every upload, as often as it was sent.
    QStringList sentRecords() const
    {
        // Duplicates are kept on purpose: a record sent twice shows up twice and fails the
        // comparison.
        QStringList ids;
        for (const RecordedRequest &request : m_server->requests())
            if (request.path == uploadPath)
                for (const QJsonValue &record : request.json().toArray())
                    ids.append(record["asset_id"].toString());
        return ids;
    }

    // Meant for `QTRY_VERIFY`, which keeps the event loop turning between evaluations; the
    // requests could not advance without it.
    static bool allDone(const QList<std::shared_ptr<Pending>> &requests)
    {
        return std::all_of(requests.cbegin(), requests.cend(), [](const auto &p) { return p->done; });
    }

private slots:
    void init()
    {
        // The order matters: the sandbox is reset before any setting is stored, and the server
        // must exist before its address can be saved.
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(runToEnd(SettingsService::setServerUrl(m_server->baseUrl())));
        QVERIFY(runToEnd(SettingsService::setToken("tok")));
    }

    void cleanup()
    {
        // Qt Test also calls `cleanup` after a failed check, when a run may still be going.
        // Waiting for it keeps that run away from a destroyed server and from the next test's
        // database.
        QTRY_VERIFY(!SyncRunner::instance().isRunning());
        m_server.reset();
    }

    void twoRequestsSendEachRecordOnce_data()
    {
        QTest::addColumn<Steps>("first");
        QTest::addColumn<bool>("firstAtStartUp");
        QTest::addColumn<Steps>("second");
        const Steps both = SyncRunner::Push | SyncRunner::Pull;
        const Steps manual = both | SyncRunner::ReplayWorkOrders;
        QTest::newRow("reconnect, then a sweep's push") << both << false << Steps(SyncRunner::Push);
        // The first request of this row is made only when stale. The sandbox is fresh and nothing
        // has been pulled yet, so it is still expected to run.
        QTest::newRow("start-up, then sync now") << both << true << manual;
        QTest::newRow("sync now twice") << manual << false << manual;
    }

    // One record queued before the requests, one between them: each reaches the server once.
    void twoRequestsSendEachRecordOnce()
    {
        QFETCH(Steps, first);
        QFETCH(bool, firstAtStartUp);
        QFETCH(Steps, second);
        serve();
        queueRecord("before");
        const auto one = ask(first, firstAtStartUp);
        // The first request may or may not have read the queue by now. The test allows both:
        // "between" can go out with the first upload or in a later one, but not twice and not
        // never.
        queueRecord("between");
        const auto two = ask(second);
        QTRY_VERIFY(allDone({one, two}));

        QVERIFY2(one->error.isEmpty() && two->error.isEmpty(), qPrintable(one->error + two->error));
        // Sorted because the records may be spread over one or two uploads, and their order is not
        // what is tested.
        QStringList sent = sentRecords();
        sent.sort();
        QCOMPARE(sent, (QStringList{"before", "between"}));
        // Being received is not enough: the rows must also be marked as sent, or the next push
        // would send them again.
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
                     ->value("n")
                     .toInt(),
                 0);
        QVERIFY(one->outcome->ran && two->outcome->ran);
    }

    void coveredRequestMakesNoExtraRequests_data()
    {
        QTest::addColumn<QString>("holdPath");
        QTest::addColumn<Steps>("second");
        QTest::addColumn<bool>("secondAtStartUp");
        // The first run pushes and then pulls. While its upload is held the pull is still ahead,
        // so a request for a pull can simply share it.
        QTest::newRow("pull asked while pushing") << uploadPath << Steps(SyncRunner::Pull) << false;
        QTest::newRow("start-up while pushing")
            << uploadPath << (SyncRunner::Push | SyncRunner::Pull) << true;
        QTest::newRow("start-up while pulling") << pullPath << (SyncRunner::Push | SyncRunner::Pull) << true;
        // The first request did not ask for the replay. It is added to the run that is already
        // going, so this is the one row in which the status route is called.
        QTest::newRow("replay asked while pulling")
            << pullPath << Steps(SyncRunner::ReplayWorkOrders) << false;
    }

    // The second request arrives while the first run is at the held step and is covered by that run.
    void coveredRequestMakesNoExtraRequests()
    {
        QFETCH(QString, holdPath);
        QFETCH(Steps, second);
        QFETCH(bool, secondAtStartUp);
        serve(holdPath);
        queueRecord("queued");
        AppDatabase::instance().execute(
            "INSERT INTO pending_wo_updates (id, work_order_id, new_status, "
            "created_at) VALUES ('wo-1', 'wo-a', 'Done', '2026-12-15T09:00:00.000')");
        const auto one = ask(SyncRunner::Push | SyncRunner::Pull);
        // Once the held path is the latest request, the run is known to be waiting at that step.
        // The empty list is handled first because `lastRequest` needs a request to return.
        QTRY_COMPARE(m_server->requests().isEmpty() ? QString() : m_server->lastRequest().path, holdPath);
        const auto two = ask(second, secondAtStartUp);
        // Checked without turning the event loop, so the callback must have been called inside
        // `ask` itself.
        QVERIFY2(two->started, "a covered request hears at once that its run is working");
        QTRY_VERIFY(allDone({one, two}));

        QVERIFY2(one->error.isEmpty() && two->error.isEmpty(), qPrintable(one->error + two->error));
        QCOMPARE(requestsTo(uploadPath), 1);
        QCOMPARE(requestsTo(pullPath), 1);
        // A start-up request that joins a run needs no staleness check, since the pull takes place
        // anyway.
        QCOMPARE(requestsTo(pullPath, true), 0);
        QCOMPARE(requestsTo(statusPath), second.testFlag(SyncRunner::ReplayWorkOrders) ? 1 : 0);
        QVERIFY(two->outcome->ran);
        // Both callers get the result of the same pull, whose page holds assets 1 and 2.
        QCOMPARE(two->outcome->pulled, one->outcome->pulled);
        QCOMPARE(two->outcome->pulled->assetCount, 2);
    }

    // Records queued after the running push read the queue go out in one follow-up run, shared by
    // every request that waited for it.
    void pushAfterTheQueueWasReadRunsOnceMore()
    {
        serve(uploadPath);
        queueRecord("first");
        const auto one = ask(SyncRunner::Push);
        // The upload has arrived, so its body is fixed. A record queued after this point cannot be
        // part of it.
        QTRY_COMPARE(requestsTo(uploadPath), 1);
        queueRecord("second");
        const auto two = ask(SyncRunner::Push);
        const auto three = ask(SyncRunner::Push | SyncRunner::Pull);
        // Neither may join the running push, which no longer sees "second". The third request also
        // wants a pull, and it waits as a whole instead of having the pull done ahead of its push.
        QVERIFY(!two->started && !three->started);
        QTRY_VERIFY(allDone({one, two, three}));

        QVERIFY2(two->error.isEmpty() && three->error.isEmpty(), qPrintable(two->error + three->error));
        QList<QStringList> uploads;
        for (const RecordedRequest &request : m_server->requests()) {
            if (request.path != uploadPath) continue;
            QStringList ids;
            for (const QJsonValue &record : request.json().toArray())
                ids.append(record["asset_id"].toString());
            uploads.append(ids);
        }
        // Two uploads for three requests: the second and third share the follow-up run. "first" is
        // missing from the second upload because it was marked as sent in between.
        QCOMPARE(uploads, (QList<QStringList>{{"first"}, {"second"}}));
        QCOMPARE(requestsTo(pullPath), 1);
        // The first request asked for a push alone, so it is told of no pull.
        QVERIFY(!one->outcome->pulled);
        QCOMPARE(three->outcome->pulled->serverTime, kTimestamp);
    }

    // The check is made when the start-up request's own run starts: behind a pull that has just stored
    // the server's time, it finds nothing new and does nothing.
    void startUpBehindAFinishedPullDoesNothing()
    {
        // The replay comes after the push and the pull. Holding it stops the run at a point where
        // the later request can no longer be covered and has to get a run of its own.
        serve(statusPath);
        AppDatabase::instance().execute(
            "INSERT INTO pending_wo_updates (id, work_order_id, new_status, "
            "created_at) VALUES ('wo-1', 'wo-a', 'Done', '2026-12-15T09:00:00.000')");
        const auto one = ask(SyncRunner::Push | SyncRunner::Pull | SyncRunner::ReplayWorkOrders);
        QTRY_COMPARE(requestsTo(statusPath), 1);
        const auto startUp = ask(SyncRunner::Push | SyncRunner::Pull, true);
        QTRY_VERIFY(allDone({one, startUp}));

        QVERIFY2(startUp->error.isEmpty(), qPrintable(startUp->error));
        // The check answers with `kTimestamp`, the same time the first run's pull has just stored.
        // Nothing is newer, so the request ends normally with `ran` false and its `onStarted` is
        // not called.
        QVERIFY(!startUp->outcome->ran);
        QVERIFY(!startUp->started);
        QCOMPARE(requestsTo(pullPath, true), 1);
        QCOMPARE(requestsTo(pullPath), 1);
    }

    // A push-only request is not failed by the pull a later request added to its run.
    void failureReachesOnlyTheRequestsThatAskedForTheStep()
    {
        serve(uploadPath);
        // Takes the place of the pull route set by `serve`, so the push succeeds and the pull
        // fails within the same run.
        m_server->on("GET", pullPath, ScriptedResponse::json(QJsonObject{{"error", "Nope"}}, 500));
        queueRecord("queued");
        const auto push = ask(SyncRunner::Push);
        QTRY_COMPARE(requestsTo(uploadPath), 1);
        // Made while the upload is held, so the pull is added to the push's run. The single pull
        // request counted at the end belongs to it.
        const auto pull = ask(SyncRunner::Pull);
        QTRY_VERIFY(allDone({push, pull}));

        QVERIFY2(push->error.isEmpty(), qPrintable(push->error));
        QVERIFY(push->outcome->ran);
        QCOMPARE(pull->error, QStringLiteral("ApiException(500): Nope"));
        QCOMPARE(requestsTo(pullPath), 1);
    }

    void nextUserPullsFromScratch_data()
    {
        QTest::addColumn<QString>("nextUser");
        QTest::addColumn<bool>("fromScratch");
        QTest::newRow("another user") << "u-b" << true;
        QTest::newRow("the same user again") << "u-a" << false;
    }

    // One user pulls and logs out; the pull of the next sign-in asks for changes since that pull only
    // when it is the same user's.
    void nextUserPullsFromScratch()
    {
        QFETCH(QString, nextUser);
        QFETCH(bool, fromScratch);
        serve();
        QVERIFY(runToEnd(SettingsService::saveUser("u-a", "anna", "technician", {"technician"})));
        const auto first = ask(SyncRunner::Pull);
        QTRY_VERIFY(first->done);
        QVERIFY2(first->error.isEmpty(), qPrintable(first->error));
        // Logging out must not lose the time of the last pull or whose it was: the row with the
        // same user expects it to be used again.
        QVERIFY(runToEnd(SettingsService::clearAuth()));
        QVERIFY(runToEnd(SettingsService::setToken("tok-2")));
        QVERIFY(runToEnd(SettingsService::saveUser(nextUser, "next", "technician", {"technician"})));

        // Created after the first pull, so it records only the progress of the next one. Likewise,
        // clearing the requests leaves `lastRequest` to the new sign-in.
        QSignalSpy progress(&SyncRunner::instance(), &SyncRunner::pullProgress);
        m_server->clearRequests();
        const auto next = ask(SyncRunner::Pull);
        QTRY_VERIFY(next->done);
        QVERIFY2(next->error.isEmpty(), qPrintable(next->error));
        const RecordedRequest pull = m_server->lastRequest();
        QCOMPARE(pull.param("assigned_to"), nextUser);
        // For "u-b" the `since` parameter must be empty, because changes since the pull of "u-a"
        // would leave out older data. For "u-a" it is present. Progress is reported only for the
        // pull from scratch.
        QCOMPARE(pull.param("since").isEmpty(), fromScratch);
        QCOMPARE(progress.isEmpty(), !fromScratch);

        // From then on the time is the new user's own.
        m_server->clearRequests();
        const auto again = ask(SyncRunner::Pull);
        QTRY_VERIFY(again->done);
        QCOMPARE(m_server->lastRequest().param("since"), kTimestamp);
    }

    void quietPushSendsOrOnlyLogs_data()
    {
        QTest::addColumn<bool>("unreadableQueue");
        QTest::newRow("queue sent") << false;
        QTest::newRow("queue unreadable") << true;
    }

    // The push after a submission sends what is queued; when the push fails, the screen that asked
    // is not thrown at.
    void quietPushSendsOrOnlyLogs()
    {
        QFETCH(bool, unreadableQueue);
        serve();
        queueRecord("queued");
        // Broken only after the record was queued, since the insert itself needs a working
        // database.
        if (unreadableQueue) m_sandbox.breakDatabase();
        QVERIFY(runToEnd(SyncRunner::instance().pushQuietly("the queued record")));
        QCOMPARE(sentRecords(), unreadableQueue ? QStringList() : QStringList{"queued"});
        QCOMPARE(requestsTo(pullPath), 0);
    }

    void nothingRunsWithoutAStoredLogin()
    {
        serve();
        // Takes back the token that `init` stored; the server address is a separate setting.
        QVERIFY(runToEnd(SettingsService::clearAuth()));
        queueRecord("queued");
        const auto request = ask(SyncRunner::Push | SyncRunner::Pull | SyncRunner::ReplayWorkOrders);
        QTRY_VERIFY(request->done);
        QVERIFY2(request->error.isEmpty(), qPrintable(request->error));
        // A missing login is not an error to the caller. The request ends with an outcome whose
        // `ran` is false, and the server sees nothing, not even a check.
        QVERIFY(!request->outcome->ran);
        QVERIFY(!request->started);
        QCOMPARE(m_server->requestCount(), 0);
    }
};

// Runs the tests with a `QCoreApplication`, which gives the event loop that the coroutines need
// without a display. The moc include after it is required because the `Q_OBJECT` class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestSyncRunner)
#include "tst_sync_runner.moc"
