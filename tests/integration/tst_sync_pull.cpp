// Pulling against a scripted server on 127.0.0.1: the requests of incremental and full pulls, summing
// pages, progress, resuming after an interrupted pull, failures, and the staleness check.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_service.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QtTest>

using namespace SyncPages;
using Progress = QList<QPair<int, int>>;
using Params = QList<QPair<QString, QString>>;
// Runs SyncService pulls against a local TestHttpServer and checks the requests the server
// recorded, the result or error that comes back, and the assets and last sync time left in
// storage. init() resets the sandbox and starts a new server before a test or data row runs, so a
// test first stores the settings it needs, then registers the reply, then starts the pull.
// Multi-page tests get their replies from servePages(), which picks a page from the request
// itself, so a wrong cursor shows up as a wrong page. The metatype declarations let replies and
// optional strings serve as data columns.
Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Also compared with whole request targets, where an exact match shows that no query string was
// sent.
const QString pullPath = "/api/sync/mobile-pull";

// COUNT(*) gives one row even for an empty table, so the result is dereferenced without a check.
qint64 assetCount()
{
    return AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toLongLong();
}

// Pages "T1".."Tn" with the given numbers of assets. A request continues after its cursor, or else after
// its "since"; page numbers in `failing` answer 500.
void servePages(TestHttpServer &server, const QList<int> &sizes, const QSet<int> &failing = {})
{
    // `first` is the number of the next unused asset. Sizes {2, 3, 4} give pages holding assets
    // 1-2, 3-5 and 6-9, so no asset appears twice and the stored count equals the sum of the
    // sizes.
    QList<QJsonObject> pages;
    int first = 1;
    for (int i = 0; i < sizes.size(); ++i) {
        const int number = i + 1;
        // Besides its assets, a page carries one work order, tied to its own first asset, and one
        // user. Three pages therefore add up to 3 work orders and 3 users. The has-more argument
        // is true for all pages but the last.
        QJsonObject reply = page(
            assets(first, sizes.at(i)), QStringLiteral("T%1").arg(number), number < sizes.size(),
            QJsonArray{workOrder(QStringLiteral("wo-%1").arg(number), QStringLiteral("asset-%1").arg(first))},
            QJsonArray{user(QStringLiteral("u-%1").arg(number))});
        pages.append(reply);
        first += sizes.at(i);
    }
    // `pages` and `failing` are captured by value because the handler runs after this function has
    // returned.
    server.on("GET", pullPath, [pages, failing](const RecordedRequest &request) {
        const QString after =
            request.param("cursor").isEmpty() ? request.param("since") : request.param("cursor");
        // "T2" leads to page 3, while "T0" and an empty value lead to page 1. "T-stored" does too,
        // since "-stored" is not a number and toInt() gives 0; a full pull that wrongly sent it
        // would still get page 1, so fullPullProgress() looks for "since" in the requests.
        const int number = after.startsWith('T') ? after.mid(1).toInt() + 1 : 1;
        // A request past the last page fails as well, which keeps pages.at() in range and turns
        // one request too many into a failed pull.
        if (failing.contains(number) || number > pages.size())
            return ScriptedResponse::json(QJsonObject{{"error", "pull failed"}}, 500);
        return ScriptedResponse::json(pages.at(number - 1));
    });
}

} // namespace

class TestSyncPull : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;

    // Must be called after init(), as it takes the address of the current server. The token "tok"
    // is the one fullSyncOnePage() expects in the Authorization header.
    SyncService service() const { return SyncService(ApiClient(m_server->baseUrl(), "tok")); }

private slots:
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
    }
    void cleanup() { m_server.reset(); }

    void fullSyncOnePage_data()
    {
        QTest::addColumn<QString>("since"); // empty: nothing stored
        QTest::addColumn<QString>("userId");
        // List the parameters sorted by name, because the test sorts the received ones before
        // comparing; their order on the wire does not matter.
        QTest::addColumn<Params>("expected");
        QTest::newRow("nothing stored") << ""
                                        << "" << Params();
        // The values in this row and the next hold characters with a meaning in a query string:
        // "+", a space and "&". An unescaped "&" in "u 7&x" would end the value at "u 7".
        QTest::newRow("since stored") << "2024-06-01T10:00:00.000+08:00"
                                      << "" << Params{{"since", "2024-06-01T10:00:00.000+08:00"}};
        QTest::newRow("since and user") << "T0"
                                        << "u 7&x" << Params{{"assigned_to", "u 7&x"}, {"since", "T0"}};
    }

    void fullSyncOnePage()
    {
        QFETCH(QString, since);
        QFETCH(QString, userId);
        QFETCH(Params, expected);
        // An empty value skips the setter, so the row runs with the setting absent instead of
        // stored as an empty string.
        if (!since.isEmpty()) await(SettingsService::setLastSync(since));
        if (!userId.isEmpty()) await(SettingsService::saveUser(userId, "jo", "r", {"r"}));
        m_server->on("GET", pullPath, ScriptedResponse::json(page(assets(1, 3), "T9", false)));

        SyncService sync = service();
        // The parentheses around SyncResult{...} keep the preprocessor from splitting the macro
        // argument at the commas inside the braces.
        AWAIT_COMPARE(awaitTask(sync.fullSync()), (SyncResult{3, 0, 0, "T9", false}));
        QCOMPARE(m_server->requestCount(), 1);
        const RecordedRequest request = m_server->lastRequest();
        Params params = request.params;
        std::sort(params.begin(), params.end());
        QCOMPARE(params, expected);
        // Stricter than the empty parameter list: even a bare "?" at the end of the target would
        // fail here.
        if (expected.isEmpty()) QCOMPARE(request.target, pullPath);
        QCOMPARE(request.header("Authorization"), QString("Bearer tok"));
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>("T9"));
    }

    // `since` must stay "T0" on all three requests while the cursor moves on. The stored time
    // advances during a pull, as interruptedPullResumes() shows, so the value from the start has
    // to be carried through instead of being read again for the next page.
    void fullSyncThreePages()
    {
        await(SettingsService::setLastSync("T0"));
        await(SettingsService::saveUser("u-1", "jo", "r", {"r"}));
        servePages(*m_server, {2, 3, 4});

        SyncService sync = service();
        AWAIT_COMPARE(awaitTask(sync.fullSync()), (SyncResult{9, 3, 3, "T3", false}));
        const QList<RecordedRequest> requests = m_server->requests();
        QCOMPARE(requests.size(), 3);
        const QStringList cursors{"", "T1", "T2"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(requests.at(i).param("since"), QString("T0"));
            QCOMPARE(requests.at(i).param("cursor"), cursors.at(i));
            QCOMPARE(requests.at(i).param("assigned_to"), QString("u-1"));
        }
        QCOMPARE(assetCount(), 9);
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>("T3"));
    }

    void fullPullProgress_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<Progress>("expected");
        // A pull of one page reports once, with the estimate equal to the count.
        QTest::newRow("one page") << QList<int>{120} << Progress{{120, 120}};
        // With several pages there is a report per page and then a closing one whose estimate
        // equals the total. The estimate is twice the running count after pages 1 and 2 (500 of
        // 1000, 800 of 1600) and one and a half times after page 3 (1500 of 2250 in the next row).
        QTest::newRow("two pages") << QList<int>{500, 300} << Progress{{500, 1000}, {800, 1600}, {800, 800}};
        QTest::newRow("three pages of 500")
            << QList<int>{500, 500, 500} << Progress{{500, 1000}, {1000, 2000}, {1500, 2250}, {1500, 1500}};
    }

    void fullPullProgress()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(Progress, expected);
        await(SettingsService::setLastSync("T-stored")); // a full pull ignores it
        servePages(*m_server, sizes);

        Progress progress;
        SyncService sync = service();
        // The callback writes to a local list by reference, so the pull has to end before this
        // function does; awaitTask() waits for it.
        const auto outcome = awaitTask(sync.fullPull("u-3", [&progress](int pulled, int estimate) {
            progress.append({pulled, estimate});
        }));
        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        QCOMPARE(progress, expected);
        // The closing report holds the overall count, for example 800 for sizes {500, 300}.
        QCOMPARE(outcome.value->assetCount, expected.last().first);
        QCOMPARE(outcome.value->serverTime, QString("T%1").arg(sizes.size()));

        const QList<RecordedRequest> requests = m_server->requests();
        QCOMPARE(requests.size(), sizes.size());
        for (int i = 0; i < requests.size(); ++i) {
            // Searching the raw target also catches a `since` sent without a value.
            QVERIFY(!requests.at(i).target.contains("since"));
            QCOMPARE(requests.at(i).param("assigned_to"), QString("u-3"));
            QCOMPARE(requests.at(i).param("cursor"), i == 0 ? QString() : QString("T%1").arg(i));
        }
    }

    // Page 3 of 4 fails: pages 1 and 2 stay stored with their time, and the next run starts from there.
    void interruptedPullResumes()
    {
        await(SettingsService::setLastSync("T0"));
        // "T0" starts at page 1, so assets 1 to 10 arrive before page 3 answers 500.
        servePages(*m_server, {5, 5, 5, 5}, {3});
        SyncService sync = service();
        const auto failed = awaitTask(sync.fullSync());
        const auto error = failed.errorAs<ApiException>();
        QVERIFY2(error, qPrintable(failed.describe()));
        QCOMPARE(error->statusCode(), 500);
        QCOMPARE(assetCount(), 10);
        // The time must match the stored pages. Left at "T0", the next run would fetch pages 1 and
        // 2 again; moved further, it would skip assets that were not stored.
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>("T2"));

        // Without this, first() below would return a request of the failed run.
        m_server->clearRequests();
        servePages(*m_server, {5, 5, 5, 5});
        // The result counts this run alone: pages 3 and 4 bring 5 + 5 assets, 2 work orders and 2
        // users, while the table then holds 20 assets.
        AWAIT_COMPARE(awaitTask(sync.fullSync()), (SyncResult{10, 2, 2, "T4", false}));
        const RecordedRequest resumed = m_server->requests().first();
        QCOMPARE(resumed.param("since"), QString("T2"));
        // The same SyncService object is used again, so this also shows that no cursor is left
        // over from the failed run.
        QVERIFY(!resumed.target.contains("cursor"));
        QCOMPARE(assetCount(), 20);
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>("T4"));
    }

    void pullFailuresReachCaller_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("errorText");
        // A valid page wrapped in a list: the JSON parses, but the top level is not an object.
        QTest::newRow("list") << ScriptedResponse::json(QJsonArray{page(assets(1, 1), "T1", false)})
                              << "TypeError";
        QTest::newRow("text") << ScriptedResponse::json(QJsonValue("T1")) << "TypeError";
        QTest::newRow("not JSON") << ScriptedResponse::text(200, "<html>maintenance</html>", "text/html")
                                  << "FormatException";
        // The expected text combines the status code with the server's own `error` member.
        QTest::newRow("unauthorised") << ScriptedResponse::json(QJsonObject{{"error", "Token expired"}}, 401)
                                      << "ApiException(401): Token expired";
        QTest::newRow("connection dropped") << ScriptedResponse::dropped() << "Exception";
    }

    void pullFailuresReachCaller()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, errorText);
        // A known time is stored first so that the last check can tell an untouched setting from
        // an overwritten one.
        await(SettingsService::setLastSync("T0"));
        m_server->on("GET", pullPath, response);
        SyncService sync = service();
        const auto outcome = awaitTask(sync.fullSync());
        QVERIFY(outcome.error);
        QVERIFY2(outcome.describe().contains(errorText), qPrintable(outcome.describe()));
        QCOMPARE(assetCount(), 0);
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>("T0"));
    }

    void unreachableServerReachesCaller()
    {
        SyncService sync(ApiClient(QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort())));
        // Passes an empty progress callback.
        const auto outcome = awaitTask(sync.fullPull("u", {}));
        QVERIFY2(outcome.errorAs<SocketException>(), qPrintable(outcome.describe()));
        QCOMPARE(await(SettingsService::getLastSync()), std::nullopt);
    }

    // A value is expected only from a successful reply that is an object with a string
    // `serverTimestamp`. All other rows expect an empty optional, not an error, unlike the pulls
    // above.
    void checkStale_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("timestamp") << ScriptedResponse::json(
                                          QJsonObject{{"serverTimestamp", "2024-06-01T10:00:00Z"}})
                                   << std::optional<QString>("2024-06-01T10:00:00Z");
        QTest::newRow("missing") << ScriptedResponse::json(QJsonObject{{"hasMore", false}})
                                 << std::optional<QString>();
        QTest::newRow("number") << ScriptedResponse::json(QJsonObject{{"serverTimestamp", 1717236000}})
                                << std::optional<QString>();
        QTest::newRow("null") << ScriptedResponse::json(QJsonObject{{"serverTimestamp", QJsonValue()}})
                              << std::optional<QString>();
        QTest::newRow("list") << ScriptedResponse::json(QJsonArray{QJsonObject{{"serverTimestamp", "T"}}})
                              << std::optional<QString>();
        QTest::newRow("empty body") << ScriptedResponse::empty(200) << std::optional<QString>();
        QTest::newRow("not JSON") << ScriptedResponse::text(200, "ok") << std::optional<QString>();
        // The body would be acceptable with status 200, so the status alone decides this row.
        QTest::newRow("server error")
            << ScriptedResponse::json(QJsonObject{{"serverTimestamp", "T"}}, 500) << std::optional<QString>();
        QTest::newRow("dropped") << ScriptedResponse::dropped() << std::optional<QString>();
    }

    void checkStale()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(std::optional<QString>, expected);
        m_server->on("GET", pullPath, response);
        SyncService sync = service();
        AWAIT_COMPARE(awaitTask(sync.checkStale()), expected);
        QCOMPARE(m_server->lastRequest().target, pullPath + "?check=1");
    }

    // The same unreachable address makes fullPull() fail with a SocketException; here it has to
    // end as an empty result.
    void checkStaleUnreachable()
    {
        SyncService sync(ApiClient(QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort())));
        AWAIT_COMPARE(awaitTask(sync.checkStale()), std::optional<QString>());
    }
};

// Provides a QCoreApplication, and so an event loop for timers and sockets, without needing a
// display.
QTEST_GUILESS_MAIN(TestSyncPull)
#include "tst_sync_pull.moc"
