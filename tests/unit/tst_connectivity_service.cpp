/*
 * Drives the service singleton with a fake monitor whose reports the tests script, then reads the
 * result back through isOnline(), the init() callbacks and the change streams. The autoSync()
 * tests add a local HTTP server and a queued row in the sandbox database, so requests, stored
 * state and the returned value can be checked together. Service and monitor are process-wide, so
 * both are set up before each test and taken down after it. A test that needs a known connection
 * state must call init() or open a stream, because setTypes() alone does not reach the service.
 */
#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "support/fake_connectivity_monitor.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using Types = QList<ConnectionType>;
// QTest keeps each table cell by its meta-type, so these types must be declared before addColumn
// and QFETCH can carry them.
Q_DECLARE_METATYPE(Types)
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const ConnectionType None = ConnectionType::None;
const ConnectionType Wifi = ConnectionType::Wifi;
const ConnectionType Ethernet = ConnectionType::Ethernet;
const ConnectionType Mobile = ConnectionType::Mobile;

// A pull answer without records. With hasMore false one request completes the pull, and the
// timestamp is what a test later finds as serverTime and as the stored last sync.
QJsonObject emptyPage(const QString &serverTimestamp)
{
    return {{"assets", QJsonArray()},
            {"workOrders", QJsonArray()},
            {"users", QJsonArray()},
            {"hasMore", false},
            {"serverTimestamp", serverTimestamp}};
}

} // namespace

// The process-wide connection state: the online rule, init's callbacks, the de-duplicated streams and
// the automatic synchronisation when the connection returns.
class TestConnectivityService : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row. The fake monitor and the reset are both in place
    // before a test first calls instance().
    void init()
    {
        m_sandbox.reset();
        m_monitor = std::make_shared<FakeConnectivityMonitor>(Types{Wifi});
        ConnectivityMonitor::install(m_monitor);
        ConnectivityService::resetForTesting();
    }

    // The service is reset while the monitor is still installed and alive, and only then is the
    // monitor taken away. The reset also ends callbacks that captured a finished test's locals by
    // reference.
    void cleanup()
    {
        ConnectivityService::resetForTesting();
        ConnectivityMonitor::install(nullptr);
        m_monitor.reset();
    }

    void onlineUnlessTheReportContainsNone_data()
    {
        QTest::addColumn<Types>("types");
        QTest::addColumn<bool>("online");
        QTest::newRow("wifi") << Types{Wifi} << true;
        QTest::newRow("ethernet") << Types{Ethernet} << true;
        QTest::newRow("wifi and mobile") << Types{Wifi, Mobile} << true;
        QTest::newRow("none") << Types{None} << false;
        // None wins even with a working type beside it, which tells "contains None" apart from
        // "has no usable type".
        QTest::newRow("wifi and none") << Types{Wifi, None} << false;
    }

    void onlineUnlessTheReportContainsNone()
    {
        QFETCH(Types, types);
        QFETCH(bool, online);
        auto &service = ConnectivityService::instance();

        // The first check.
        m_monitor->setTypes(types);
        QList<bool> calls;
        QVERIFY(runToEnd(service.init([&](bool value) { calls << value; }, this)));
        QCOMPARE(calls, QList<bool>{online});
        QCOMPARE(service.isOnline(), online);

        // A later report, after the opposite state.
        m_monitor->setTypes(online ? Types{None} : Types{Ethernet});
        // Read straight after setTypes(), without waiting, so the report must reach the service
        // inside that call.
        QCOMPARE(service.isOnline(), !online);
        m_monitor->setTypes(types);
        QCOMPARE(service.isOnline(), online);
        // For the row "wifi and none" the first check gives false, Ethernet gives true and the
        // repeated report gives false again.
        QCOMPARE(calls, (QList<bool>{online, !online, online}));
    }

    // Neither init() nor a stream is used, so nobody hears the None report and the state keeps its
    // starting value, online.
    void onlineUntilTheFirstReport()
    {
        m_monitor->setTypes({None});
        QVERIFY(ConnectivityService::instance().isOnline());
    }

    // The callback hears every report; the stream drops a report equal to the one before it.
    void duplicateReportsReachCallbacksButNotTheStream()
    {
        auto &service = ConnectivityService::instance();
        QList<bool> calls;
        QVERIFY(runToEnd(service.init([&](bool online) { calls << online; }, this)));
        QObject listener;
        QSignalSpy stream(service.onConnectivityChanged(&listener), &ConnectivityStream::changed);

        for (const Types &report :
             {Types{Wifi}, Types{Wifi}, Types{None}, Types{None}, Types{Wifi, Mobile}, Types{Wifi}})
            m_monitor->setTypes(report);

        // Seven entries for six reports: the first true comes from the check made by init(),
        // before the stream was opened.
        QCOMPARE(calls, (QList<bool>{true, true, true, false, false, true, true}));
        QList<bool> events;
        for (const auto &arguments : std::as_const(stream))
            events << arguments.at(0).toBool();
        // [wifi, mobile] then [wifi] are different reports, though both online.
        QCOMPARE(events, (QList<bool>{true, false, true, true}));
    }

    // Duplicates are judged per stream. The second None equals the first listener's last report
    // and is dropped there, but it is the first report the second listener gets. init() is not
    // called, so the streams alone turn the state offline.
    void eachListenerHasItsOwnSubscription()
    {
        auto &service = ConnectivityService::instance();
        QObject first;
        QObject second;
        QSignalSpy firstEvents(service.onConnectivityChanged(&first), &ConnectivityStream::changed);
        m_monitor->setTypes({None});
        QSignalSpy secondEvents(service.onConnectivityChanged(&second), &ConnectivityStream::changed);
        m_monitor->setTypes({None});

        QCOMPARE(firstEvents.count(), 1);
        QCOMPARE(secondEvents.count(), 1); // its first report, though the first listener saw it before
        QCOMPARE(secondEvents.at(0).at(0).toBool(), false);
        QVERIFY(!service.isOnline()); // the stream keeps the state up to date
    }

    void subscriptionsEndWithTheirOwner()
    {
        auto &service = ConnectivityService::instance();
        int calls = 0;
        auto *owner = new QObject;
        QVERIFY(runToEnd(service.init([&](bool) { ++calls; }, owner)));
        // The QPointer turns null when the stream is destroyed, so the test can see that deleting
        // the owner deletes the stream too.
        QPointer<ConnectivityStream> stream = service.onConnectivityChanged(owner);
        QCOMPARE(calls, 1);

        delete owner;
        QVERIFY(stream.isNull());
        m_monitor->setTypes({None});
        QCOMPARE(calls, 1);
        // The state is still followed by the service's own subscriptions, if any; here there are none.
        QVERIFY(service.isOnline());
    }

    // A second init() does not replace the first. Each first check calls just its own callback,
    // giving a then b; the Ethernet report then calls both in the order they subscribed.
    void everyInitAddsASubscription()
    {
        auto &service = ConnectivityService::instance();
        QList<QString> calls;
        QVERIFY(runToEnd(service.init([&](bool) { calls << "a"; }, nullptr)));
        QVERIFY(runToEnd(service.init([&](bool) { calls << "b"; }, nullptr)));
        m_monitor->setTypes({Ethernet});
        QCOMPARE(calls, (QList<QString>{"a", "b", "a", "b"}));
    }

    // The state is made offline first so that the return to online is visible. The listener is
    // still alive at the end, so the silent stream is due to the reset and not to a lost owner.
    void resetForgetsStateAndSubscriptions()
    {
        int calls = 0;
        m_monitor->setTypes({None});
        QVERIFY(runToEnd(ConnectivityService::instance().init([&](bool) { ++calls; }, nullptr)));
        QObject listener;
        QSignalSpy stream(ConnectivityService::instance().onConnectivityChanged(&listener),
                          &ConnectivityStream::changed);
        QVERIFY(!ConnectivityService::instance().isOnline());

        ConnectivityService::resetForTesting();
        QVERIFY(ConnectivityService::instance().isOnline());
        m_monitor->setTypes({Wifi});
        QCOMPARE(calls, 1);
        QCOMPARE(stream.count(), 0);
    }

    // Each row takes away exactly one of the three conditions, so each is shown to be needed on
    // its own.
    void autoSyncAbsentWithoutConnectionOrLogin_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("hasServer");
        QTest::newRow("offline") << false << true << true;
        QTest::newRow("no token") << true << false << true;
        QTest::newRow("no server address") << true << true << false;
    }

    void autoSyncAbsentWithoutConnectionOrLogin()
    {
        QFETCH(bool, online);
        QFETCH(bool, hasToken);
        QFETCH(bool, hasServer);
        TestHttpServer server;
        server.on("GET", "/api/sync/mobile-pull", ScriptedResponse::json(emptyPage("t1")));
        server.on("POST", "/api/sync/mobile-upload", ScriptedResponse::json(QJsonObject{}));
        if (hasToken) QVERIFY(runToEnd(SettingsService::setToken("tok")));
        if (hasServer) QVERIFY(runToEnd(SettingsService::setServerUrl(server.baseUrl())));
        addQueuedSweep();
        m_monitor->setTypes(online ? Types{Wifi} : Types{None});
        // The service counts as online until its first report, so the offline row needs this check
        // to take effect.
        QVERIFY(runToEnd(ConnectivityService::instance().init([](bool) {}, this)));

        const auto outcome = awaitTask(ConnectivityService::instance().autoSync());
        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        // Two layers: the task itself succeeds, and the optional it yields is empty because no
        // sync ran.
        QCOMPARE(outcome.value->has_value(), false);
        QCOMPARE(server.requestCount(), 0);
    }

    void autoSyncPushesThenPulls()
    {
        TestHttpServer server;
        server.on("POST", "/api/sync/mobile-upload", ScriptedResponse::json(QJsonObject{{"ok", true}}));
        server.on("GET", "/api/sync/mobile-pull", ScriptedResponse::json(emptyPage("2026-03-01T10:00:00Z")));
        QVERIFY(runToEnd(SettingsService::setToken("tok-1")));
        // The trailing slash is deliberate: the paths checked below must not contain a doubled
        // slash.
        QVERIFY(runToEnd(SettingsService::setServerUrl(server.baseUrl() + "/")));
        addQueuedSweep();

        const auto outcome = awaitTask(ConnectivityService::instance().autoSync());
        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        QVERIFY(outcome.value->has_value());
        QCOMPARE(outcome.value->value().serverTime, QString("2026-03-01T10:00:00Z"));
        QCOMPARE(outcome.value->value().hasMorePages, false);

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).method + ' ' + requests.at(0).path, QString("POST /api/sync/mobile-upload"));
        QCOMPARE(requests.at(1).method + ' ' + requests.at(1).path, QString("GET /api/sync/mobile-pull"));
        for (const auto &request : requests)
            QCOMPARE(request.header("Authorization"), QString("Bearer tok-1"));
        // The upload body is an array of sweeps, and its first entry is the one queued above.
        QCOMPARE(requests.at(0).json().toArray().at(0).toObject().value("asset_id").toString(),
                 QString("a-1"));
        // An uploaded sweep stays in the table and is only marked, so synced goes from 0 to 1.
        QCOMPARE(
            AppDatabase::instance().queryOne("SELECT synced FROM offline_sweeps")->value("synced").toInt(),
            1);
        // The server's own timestamp is stored, not the time of the device.
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>("2026-03-01T10:00:00Z"));
    }

    void autoSyncSwallowsAFailedRun_data()
    {
        QTest::addColumn<ScriptedResponse>("pull");
        QTest::newRow("server error") << ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 500);
        QTest::newRow("not an object") << ScriptedResponse::json(QJsonArray{1, 2});
        QTest::newRow("connection dropped") << ScriptedResponse::dropped();
    }

    // A failed run gives the same result as a skipped one, no error and no value. The last check
    // tells them apart by showing that the pull was really requested.
    void autoSyncSwallowsAFailedRun()
    {
        QFETCH(ScriptedResponse, pull);
        TestHttpServer server;
        server.on("GET", "/api/sync/mobile-pull", pull);
        QVERIFY(runToEnd(SettingsService::setToken("tok")));
        QVERIFY(runToEnd(SettingsService::setServerUrl(server.baseUrl())));

        const auto outcome = awaitTask(ConnectivityService::instance().autoSync());
        QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
        QCOMPARE(outcome.value->has_value(), false);
        QCOMPARE(server.lastRequest().path, QString("/api/sync/mobile-pull"));
    }

private:
    // synced is 0, which leaves the row waiting for the next upload.
    void addQueuedSweep()
    {
        AppDatabase::instance().execute(
            "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, space_id, scanned_by, synced, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)",
            {"rfid-1-a-1", "a-1", "2026-03-01T09:00:00.000", "E200", "s-1", "u-1",
             "2026-03-01T09:00:00.000"});
    }

    AppSandbox m_sandbox;
    // Shared with the installed monitor, so that tests can send reports through it.
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
};

QTEST_GUILESS_MAIN(TestConnectivityService)
#include "tst_connectivity_service.moc"
