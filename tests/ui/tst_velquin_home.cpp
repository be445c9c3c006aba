// The home screen's controller: start-up, manual and reconnect synchronisation, drawer, trigger, logout.
#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "features/home/velquin_home.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_ui_services.h"
#include "support/home_rig.h"
#include "support/pull_pages.h"
#include "support/queued_calls.h"
#include "support/test_http_server.h"
#include "ui/placeholder_screen.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Runs VelquinHome without a view, against the scripted server, fake connectivity monitor,
// recording UI services and simulated reader held by one HomeRig, which is set up and torn down
// around each test. Login, server replies and queued rows are prepared before the controller is
// constructed, because construction already applies the trigger rule and may start an automatic
// sync. Tasks that the controller returns are run to their end with runToEnd, while effects that
// arrive later through signals or queued calls are awaited with the QTRY macros or
// settleQueuedCalls. Results are then read from the server's request log, the local database,
// AppState and the recorded messages.
class TestVelquinHome : public QObject {
    Q_OBJECT

    HomeRig m_rig;

private slots:
    void init() { m_rig.setUp(); }

    void cleanup() { m_rig.tearDown(); }

    // The address is set and Wi-Fi is up, so neither a missing server nor being offline can
    // explain the zero requests; what is missing is the login.
    void noTokenMakesNoRequest()
    {
        QVERIFY(runToEnd(SettingsService::setServerUrl(m_rig.server->baseUrl())));
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        VelquinHome home;
        QVERIFY(runToEnd(home.initialSync()));
        // Queued calls are run before counting, since a request started by a late connectivity
        // change would otherwise come after the check and go unnoticed.
        QVERIFY(settleQueuedCalls());
        QCOMPARE(m_rig.server->requestCount(), 0);
        QCOMPARE(home.syncing(), false);
    }

    void staleTimestampEqualToLastPullDoesNothing()
    {
        // The stored timestamp and the server's are the same string, so the run ends after its
        // single check=1 request and the shared status keeps its default value.
        m_rig.signIn(QStringLiteral("2026-12-15T08:00:00.000Z"));
        m_rig.server->on(
            "GET", "/api/sync/mobile-pull",
            ScriptedResponse::json(QJsonObject{{"serverTimestamp", "2026-12-15T08:00:00.000Z"}}));
        VelquinHome home;
        QVERIFY(runToEnd(home.initialSync()));
        QCOMPARE(m_rig.server->requestCount(), 1);
        QCOMPARE(m_rig.server->lastRequest().param(QStringLiteral("check")), QStringLiteral("1"));
        QCOMPARE(AppState::instance().syncStatus(), SyncStatus{});
    }

    // First start after login: a pull from scratch with the count growing page by page.
    void firstStartPullsWithProgress()
    {
        m_rig.signIn();
        PullPages pages(3, 2); // three pages of two assets
        pages.serve(*m_rig.server);
        VelquinHome home;
        QStringList progress;
        // The text is cleared when the run ends, and that change also emits the signal; empty
        // texts are skipped so that the list holds just the running totals 2, 4 and 6 for three
        // pages of two assets.
        connect(&home, &VelquinHome::progressTextChanged, this, [&] {
            if (!home.progressText().isEmpty()) progress << home.progressText();
        });
        QSignalSpy syncing(&home, &VelquinHome::syncingChanged);
        QVERIFY(runToEnd(home.initialSync()));
        QCOMPARE(progress, (QStringList{"2 assets", "4 assets", "6 assets"}));
        // Two changes with a final value of false mean that syncing went on once and off once; a
        // flicker between pages would raise the count.
        QCOMPARE(syncing.count(), 2);
        QVERIFY(!home.syncing());
        QVERIFY(home.progressText().isEmpty());
        QVERIFY(!home.lastSyncTime().isEmpty());
        QVERIFY(AppState::instance().syncStatus().lastSync.has_value());
        QCOMPARE(AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toInt(), 6);
        // Pushing comes first; the queue is empty, so nothing was posted.
        QCOMPARE(m_rig.requestsTo("/api/sync/mobile-upload"), 0);
    }

    void initialSyncFailureOnlySetsTheStatus()
    {
        m_rig.signIn(QStringLiteral("old"));
        m_rig.server->on("GET", "/api/sync/mobile-pull", [](const RecordedRequest &request) {
            // The check has to succeed with a timestamp other than the stored "old", or the run
            // would stop there; the real pull that follows gets the 500.
            if (request.param("check") == "1")
                return ScriptedResponse::json(QJsonObject{{"serverTimestamp", "new"}});
            return ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 500);
        });
        VelquinHome home;
        QVERIFY(runToEnd(home.initialSync()));
        QCOMPARE(AppState::instance().syncStatus().errorMessage, QStringLiteral("Initial sync failed"));
        // A failed start-up sync shows no message, unlike a failed manualSync, so the error text
        // in the shared status is its only trace checked here.
        QVERIFY(m_rig.ui->messages().isEmpty());
        QVERIFY(!home.syncing());
    }

    void manualSyncOfflineOnlyShowsTheMessage()
    {
        m_rig.signIn(QStringLiteral("t"));
        VelquinHome home;
        // No connection type is set in this test, and the controller must have settled on offline
        // before manualSync is called, so that the call takes the offline branch and sends
        // nothing.
        QTRY_VERIFY(!home.online());
        QVERIFY(runToEnd(home.manualSync()));
        QCOMPARE(m_rig.ui->messageTexts(), QStringList{"Offline — connect to sync data"});
        QCOMPARE(m_rig.ui->lastMessage().durationMs, 2000);
        QCOMPARE(m_rig.server->requestCount(), 0);
    }

    // The first queued update is refused: the second still goes and is removed; the first stays, and the
    // sync button's badge counts it.
    void manualSyncReplaysWorkOrderUpdates()
    {
        m_rig.signIn(QStringLiteral("t0"));
        PullPages pages(1, 3);
        pages.serve(*m_rig.server);
        m_rig.server->on("POST", "/api/work-orders/update-status", [](const RecordedRequest &request) {
            // The reply is chosen by the work order id in the posted body, not by the id of the
            // queue row, which is why the two kinds of id differ in the rows below.
            if (request.json().toObject().value("id").toString() == "wo-a")
                return ScriptedResponse::json(QJsonObject{{"error", "Invalid transition"}}, 409);
            return ScriptedResponse::json(QJsonObject{{"success", true}});
        });
        AppDatabase &db = AppDatabase::instance();
        // The refused update is a minute older than the other, so it stands first in the queue,
        // and the test can show that a refusal does not hold up what is behind it.
        db.bulkInsert("pending_wo_updates", {{{"id", "wo-1-a"},
                                              {"work_order_id", "wo-a"},
                                              {"new_status", "Done"},
                                              {"created_at", "2026-12-15T09:00:00.000"}},
                                             {{"id", "wo-2-b"},
                                              {"work_order_id", "wo-b"},
                                              {"new_status", "In Progress"},
                                              {"created_at", "2026-12-15T09:01:00.000"}}});
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        VelquinHome home;
        QTRY_VERIFY(home.online());
        QTRY_COMPARE(home.outboxCount(), 2);
        QVERIFY(runToEnd(home.manualSync()));

        QCOMPARE(m_rig.requestsTo("/api/work-orders/update-status"), 2);
        // The count starts at 2 and drops by the one accepted update. It is awaited because it may
        // catch up only after the task has ended; the table is then read directly to see which row
        // was left.
        QTRY_COMPARE(home.outboxCount(), 1);
        const auto left = db.query("SELECT id FROM pending_wo_updates");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().value("id").toString(), QStringLiteral("wo-1-a"));
        // One page of three assets gives the 3. The refused update does not turn the result into
        // an error: the tone is still Success and the sync time is recorded.
        QCOMPARE(m_rig.ui->lastMessage().text, QStringLiteral("Synced: 3 assets, 0 orders"));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Success);
        QVERIFY(!home.syncing());
        QVERIFY(AppState::instance().syncStatus().lastSync.has_value());
    }

    void manualSyncFailureShowsTheFriendlyText()
    {
        m_rig.signIn(QStringLiteral("t0"));
        m_rig.server->on("GET", "/api/sync/mobile-pull",
                         ScriptedResponse::json(QJsonObject{{"error", "Nope"}}, 500));
        m_rig.monitor->setTypes({ConnectionType::Ethernet});
        VelquinHome home;
        QTRY_VERIFY(home.online());
        QVERIFY(runToEnd(home.manualSync()));
        // The status keeps the technical text, with the HTTP code and the server's error field,
        // whereas the message is checked only for its tone and for not being empty, so its wording
        // can change without breaking this test.
        QCOMPARE(AppState::instance().syncStatus().errorMessage, QStringLiteral("ApiException(500): Nope"));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Error);
        QVERIFY(!m_rig.ui->lastMessage().text.isEmpty());
        QVERIFY(!home.syncing());
    }

    // Back online with no sync recorded yet: the automatic run pushes and pulls.
    void reconnectRunsTheAutomaticSync()
    {
        m_rig.signIn(QStringLiteral("t0"));
        PullPages pages(1, 1);
        pages.serve(*m_rig.server);
        VelquinHome home;
        // Waiting for offline and finding no request first makes the later switch to Wi-Fi a real
        // reconnect, so the pull seen afterwards can only come from it.
        QTRY_VERIFY(!home.online());
        QCOMPARE(m_rig.server->requestCount(), 0);
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        QTRY_VERIFY(home.online());
        QTRY_VERIFY(!home.lastSyncTime().isEmpty());
        // At least one is enough, so the test does not depend on how many requests a single run
        // makes.
        QVERIFY(m_rig.requestsTo("/api/sync/mobile-pull") >= 1);
        // The automatic run leaves the manual controls and the shared status alone.
        QVERIFY(!home.syncing());
    }

    // The rows tell the roles list and the single role apart: in the second the list is empty, so
    // "velquin_admin" as the single role must be enough to show the entry, while "technician" in
    // both places shows nothing.
    void approvalsEntryFollowsTheRoles_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("visible");
        QTest::newRow("manager") << QStringList{"velquin_manager"} << "velquin_manager" << true;
        QTest::newRow("admin role, no roles") << QStringList{} << "velquin_admin" << true;
        QTest::newRow("technician") << QStringList{"technician"} << "technician" << false;
    }

    void approvalsEntryFollowsTheRoles()
    {
        QFETCH(QStringList, roles);
        QFETCH(QString, role);
        QFETCH(bool, visible);
        // The drawer leaves out entries whose route is not registered, so without this line the
        // entry would be missing in each row, and the technician row would pass without testing
        // the role.
        m_rig.ui->registerRoute("/approvals", [] { return new PlaceholderScreen("ApprovalsScreen"); });
        m_rig.signIn(QStringLiteral("t"), roles, role);
        VelquinHome home;
        QStringList ids;
        const HomeDrawerModel &drawer = *home.drawer();
        for (int row = 0; row < drawer.rowCount(); ++row)
            ids << drawer.data(drawer.index(row), HomeDrawerModel::NameRole).toString();
        QCOMPARE(ids.contains("approvals"), visible);
        // Entries whose screen does not exist are left out, never faked.
        QVERIFY(!ids.contains("search"));
        QVERIFY(ids.contains("sync") && ids.contains("logout") && ids.contains("settings"));
    }

    void triggerFollowsTheTab()
    {
        VelquinHome home;
        // The home starts on the Scan tab, so construction alone enables the trigger. The recorded
        // calls are cleared before each later step, so that each comparison sees only the calls of
        // its own step.
        QTRY_COMPARE(m_rig.readerMethods(), (QStringList{"enableTriggerScan", "disableBarcodeScanner"}));
        m_rig.reader->clearCalls();
        home.selectTab(VelquinHome::OrdersTab);
        QTRY_COMPARE(m_rig.readerMethods(), (QStringList{"disableTriggerScan", "disableBarcodeScanner"}));
        m_rig.reader->clearCalls();
        home.selectTab(VelquinHome::ScanTab);
        QTRY_COMPARE(m_rig.readerMethods(), (QStringList{"enableTriggerScan", "disableBarcodeScanner"}));
        // "Settings" from the drawer leaves the trigger as it is.
        m_rig.reader->clearCalls();
        home.activate(home.drawer()->rowOf("settings"));
        QCOMPARE(home.selectedTab(), int(VelquinHome::SettingsTab));
        // Expecting no calls needs the queue to be run first; a QTRY check on an empty list would
        // succeed at once, before a late call could arrive.
        QVERIFY(settleQueuedCalls());
        QVERIFY(m_rig.readerMethods().isEmpty());
    }

    void screenFromTheDrawerReappliesTheTriggerOnReturn()
    {
        m_rig.ui->registerRoute("/asset-search", [] { return new PlaceholderScreen("AssetSearchScreen"); });
        VelquinHome home;
        // Orders is chosen because its rule disables the trigger, unlike the Scan tab's at
        // start-up, so the calls after the return show that the rule of the current tab is applied
        // again.
        home.selectTab(VelquinHome::OrdersTab);
        QVERIFY(settleQueuedCalls());
        m_rig.reader->clearCalls();
        QSignalSpy closeDrawer(&home, &VelquinHome::closeDrawerRequested);
        home.activate(home.drawer()->rowOf("search"));
        QCOMPARE(closeDrawer.count(), 1);
        auto *search = m_rig.ui->lastShownAs<PlaceholderScreen>();
        QVERIFY(search);
        QCOMPARE(search->title(), QStringLiteral("AssetSearchScreen"));
        QVERIFY(m_rig.readerMethods().isEmpty());
        // Completing the screen plays the part of the user coming back; up to here the reader got
        // no calls, so opening the screen by itself leaves the trigger alone.
        m_rig.ui->complete(search);
        QTRY_COMPARE(m_rig.readerMethods(), (QStringList{"disableTriggerScan", "disableBarcodeScanner"}));
    }

    void switchingTabsBuildsAFreshScreen()
    {
        VelquinHome home;
        // A QPointer becomes null when its object is destroyed, which lets the test see that the
        // old tab's screen is deleted; a plain pointer would just dangle.
        QPointer<Screen> first = home.currentTab();
        QCOMPARE(first->title(), QStringLiteral("Scan"));
        home.selectTab(VelquinHome::SweepTab);
        QCOMPARE(home.currentTab()->title(), QStringLiteral("Sweep"));
        QTRY_VERIFY(first.isNull());
        const HomeDrawerModel &drawer = *home.drawer();
        QVERIFY(drawer.data(drawer.index(drawer.rowOf("sweep")), HomeDrawerModel::HighlightedRole).toBool());
    }

    // The tab showing is kept as it is, from the bar or its drawer entry; the trigger rule still runs.
    void selectingTheShownTabKeepsIt()
    {
        VelquinHome home;
        QPointer<Screen> scan = home.currentTab();
        QSignalSpy changed(&home, &VelquinHome::selectedTabChanged);
        QSignalSpy closeDrawer(&home, &VelquinHome::closeDrawerRequested);
        QTRY_VERIFY(!m_rig.readerMethods().isEmpty());
        m_rig.reader->clearCalls();
        home.selectTab(VelquinHome::ScanTab);
        home.activate(home.drawer()->rowOf("scan"));
        // Two selections were made, but only the one through the drawer asks for it to be closed.
        QCOMPARE(closeDrawer.count(), 1);
        // Each of the two selections applies the Scan rule again, so the pair of calls appears
        // twice, although the tab itself does not change.
        QTRY_COMPARE(m_rig.readerMethods(), (QStringList{"enableTriggerScan", "disableBarcodeScanner",
                                                         "enableTriggerScan", "disableBarcodeScanner"}));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(home.currentTab(), scan.data());
        QVERIFY(!scan->isClosed());
    }

    void logoutClearsTheLoginAndGoesToLogin()
    {
        m_rig.signIn(QStringLiteral("t"));
        VelquinHome home;
        QVERIFY(runToEnd(home.logout()));
        QCOMPARE(m_rig.ui->replacedRoutes(), QStringList{"/login"});
        QVERIFY(!AppState::instance().authState().isAuthenticated);
        // The login is held both in AppState and in the stored settings; a token left in the
        // settings would outlive the state cleared above.
        QCOMPARE(awaitTask(SettingsService::getToken()).get(), std::nullopt);
        // Nothing was waiting to be sent: no question.
        QVERIFY(m_rig.ui->dialogs().isEmpty());
    }

    // A run that cannot reach the server warns once; retries stay quiet until a pull goes through.
    void unreachableServerWarnsOncePerStreak()
    {
        m_rig.signIn(QStringLiteral("t0"));
        PullPages pages(1, 1);
        pages.serve(*m_rig.server);
        // Nothing listens on an unused loopback port, so the connection fails without involving
        // the scripted server.
        const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort());
        QVERIFY(runToEnd(SettingsService::setServerUrl(dead)));
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        VelquinHome home; // online with no sync yet: the automatic run starts at once
        // Only messages with this text are counted, so other messages shown during the runs do not
        // disturb the numbers.
        const auto warnings = [this] {
            return m_rig.ui->messageTexts().filter(QStringLiteral("Cannot reach the server")).size();
        };
        QTRY_COMPARE(warnings(), 1);
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Warning);
        QVERIFY(runToEnd(home.autoSyncOnReconnect()));
        QVERIFY(runToEnd(home.autoSyncOnReconnect()));
        QCOMPARE(warnings(), 1);

        QVERIFY(runToEnd(SettingsService::setServerUrl(m_rig.server->baseUrl())));
        // A pull that goes through ends the streak. The warnings therefore stand at 1 after three
        // failed runs, stay at 1 over this good one, and reach 2 with the next failure.
        QVERIFY(runToEnd(home.autoSyncOnReconnect()));
        QVERIFY(!home.lastSyncTime().isEmpty());
        QVERIFY(runToEnd(SettingsService::setServerUrl(dead)));
        QVERIFY(runToEnd(home.autoSyncOnReconnect()));
        QCOMPARE(warnings(), 2);
    }
};

QTEST_MAIN(TestVelquinHome)
#include "tst_velquin_home.moc"
