// The home view bound to its controller: bar, banner, tabs, drawer and about dialog.
#include "core/connectivity_service.h"
#include "features/custodian/custodian_home.h"
#include "features/home/velquin_home.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/fake_connectivity_monitor.h"
#include "support/page_harness.h"
#include "ui/placeholder_screen.h"
#include "ui/qml_ui_services.h"

#include <QPointer>
#include <QQuickItem>
#include <QtTest>

// Shows the home view in a real window and works it as a user would, clicking named items or texts
// and pressing keys, then looking up what is displayed. Before each test, init resets the sandbox
// and puts a Wi-Fi monitor, a simulated reader and a signed-in manager in place, since the
// controller depends on them once its route is built. Each test creates its own QmlUiServices and
// PageHarness, registers the routes it needs and then navigates, so the page comes up through the
// same route handling as its later moves. Changes are awaited, because bindings, animations and
// network state settle after the action that caused them.
class TestVelquinHomePage : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    // Kept so that a test can change the connection while the page is showing; it is the same
    // monitor that installNetwork put in place.
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;

    // The root is loaded before the route is replaced, so that the home has a window to appear in.
    // A root that fails to load returns false, which stops the calling test at its QVERIFY.
    static bool showHome(QmlUiServices &services, PageHarness &harness)
    {
        services.registerRoute("/home", [] { return new VelquinHome; });
        if (!harness.loadRoot(&services)) return false;
        services.replaceWithRoute("/home");
        return true;
    }

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        ReaderChannel::install(std::make_shared<SimulatedReader>());
        // The login is written straight into AppState, so no server takes part; the name "maria"
        // is what the tests wait for as the sign that the page is up.
        AppState::instance().setAuthState(
            AuthState::authenticated("tok", "u-1", "maria", "velquin_manager", {"velquin_manager"}));
    }

    // The channel is shared by the whole process, so this test's reader is taken out again rather
    // than left for whatever runs next.
    void cleanup() { ReaderChannel::install(nullptr); }

    void barBannerAndTabs()
    {
        // Declared before the harness here and in the other tests, so it is destroyed after it:
        // the loaded root works with these services until it is gone.
        QmlUiServices services;
        PageHarness harness(QSize(480, 800));
        QVERIFY(showHome(services, harness));
        QVERIFY(harness.waitForText("V.E.L.Q.U.I.N."));
        QVERIFY(harness.waitForText("maria"));
        QVERIFY(harness.findByName("syncButton"));
        // Checked only after the title and user name have appeared, since on a page still loading
        // the banner would be missing in any case.
        QVERIFY(!harness.findByName("offlineBanner"));
        for (const char *label : {"Scan", "Sweep", "Orders", "Settings"})
            QVERIFY2(harness.findByText(label), label);
        QVERIFY(harness.saveScreenshot("home-online.png"));

        m_monitor->setTypes({ConnectionType::None});
        QVERIFY(harness.waitForText("Offline Mode — Sweeps queue locally"));
        QVERIFY(harness.saveScreenshot("home-offline.png"));
        m_monitor->setTypes({ConnectionType::Ethernet});
        QTRY_VERIFY(!harness.findByName("offlineBanner"));

        // A tab's screen that is not built yet shows only its title.
        QVERIFY(harness.clickName("tab2"));
        // The tab names count from zero, so with Scan, Sweep, Orders and Settings "tab2" is
        // Orders.
        QTRY_COMPARE(harness.findByName("pendingTabTitle")->property("text").toString(),
                     QStringLiteral("Orders"));
    }

    // A message shows above the tabs: they stay reachable while it is up.
    void messageLeavesTheTabsFree()
    {
        QmlUiServices services;
        PageHarness harness(QSize(480, 800));
        QVERIFY(showHome(services, harness));
        QVERIFY(harness.waitForText("maria"));
        // Ten seconds keep the message up through the screenshot and the click, so the last check
        // can still find it after the tab has changed.
        services.showMessage("Successfully connected to server!", Tone::Success, 10000, {}, {});
        QQuickItem *bar = harness.waitForText("Successfully connected to server!");
        QVERIFY(bar);
        QQuickItem *tabs = harness.findByName("bottomBar");
        // Both edges are mapped to scene coordinates, where y grows downwards: the message's lower
        // edge must lie at or above the top of the tabs. With tabs starting at 740, a lower edge
        // at 740 passes and one at 741 overlaps.
        QVERIFY(
            harness.findByName("snackBar")->mapToScene({0, harness.findByName("snackBar")->height()}).y() <=
            tabs->mapToScene({0, 0}).y());
        QVERIFY(harness.saveScreenshot("home-message.png"));
        QVERIFY(harness.clickName("tab2"));
        QTRY_COMPARE(harness.findByName("pendingTabTitle")->property("text").toString(),
                     QStringLiteral("Orders"));
        QVERIFY(harness.findByText("Successfully connected to server!"));
    }

    void drawerAndAbout()
    {
        QmlUiServices services;
        PageHarness harness(QSize(480, 1100)); // the whole drawer without scrolling
        QVERIFY(showHome(services, harness));
        QVERIFY(harness.clickName("drawerButton"));
        for (const char *text :
             {"SCANS & SEARCH", "Scan Tags", "Room Sweep", "OPERATIONS & AUDITS", "Work Orders", "SYSTEM",
              "Sync Data", "Settings", "Logout", "About V.E.L.Q.U.I.N."})
            QVERIFY2(harness.waitForText(text), text);
        // Screens that do not exist yet have no entry.
        QVERIFY(!harness.findByText("Asset Search"));
        QVERIFY(harness.saveScreenshot("home-drawer.png"));

        QVERIFY(harness.clickText("Work Orders"));
        QTRY_VERIFY(harness.findByName("pendingTabTitle"));
        QTRY_COMPARE(harness.findByName("pendingTabTitle")->property("text").toString(),
                     QStringLiteral("Orders"));
        // "Room Sweep" is the drawer's wording and the tab says only "Sweep", so the text
        // disappears exactly when the drawer does.
        QTRY_VERIFY(!harness.findByText("Room Sweep")); // the drawer closed itself

        QVERIFY(harness.clickName("drawerButton"));
        QVERIFY(harness.clickName("drawer_about"));
        QVERIFY(harness.waitForText("Developer: Ostrelco"));
        QVERIFY(harness.waitForText("Permissions"));
        QVERIFY(harness.findByName("aboutVersion"));
        QVERIFY(harness.saveScreenshot("home-about.png"));
        QVERIFY(harness.clickName("aboutClose"));
        QTRY_VERIFY(!harness.findByText("Developer: Ostrelco"));
    }

    // The user chip looks pressable and is: its menu names the user and the roles and logs out.
    void userChipOpensTheAccountMenu()
    {
        QmlUiServices services;
        services.registerRoute("/login", [] { return new PlaceholderScreen("Login"); });
        // The alias is a function, so the first route is worked out when "/start" is opened and
        // follows the login state of that moment.
        services.registerRouteAlias("/start", [] { return AppState::instance().firstRoute(); });
        AppState::instance().setServerUrl(QStringLiteral("http://127.0.0.1:1"));
        PageHarness harness(QSize(480, 800));
        QVERIFY(showHome(services, harness));
        QVERIFY(harness.waitForText("maria"));
        QVERIFY(harness.clickName("userChip"));
        // The menu's item may exist while still hidden, so it must be both found and visible
        // before it is clicked; the first half also guards against calling isVisible on null.
        QTRY_VERIFY(harness.findByName("accountLogout") && harness.findByName("accountLogout")->isVisible());
        QCOMPARE(harness.findByName("accountName")->property("text").toString(), QStringLiteral("maria"));
        QCOMPARE(harness.findByName("accountRole")->property("text").toString(),
                 QStringLiteral("velquin_manager"));
        QVERIFY(harness.saveScreenshot("home-account-menu.png"));
        QVERIFY(harness.clickName("accountLogout"));
        // Logout runs on after the click, so the cleared login and the new root are each awaited.
        QTRY_VERIFY(!AppState::instance().isAuthenticated());
        QTRY_COMPARE(services.rootRoute(), QStringLiteral("/login"));
    }

    void ctrlQQuits()
    {
        QmlUiServices services;
        PageHarness harness(QSize(480, 800));
        QVERIFY(showHome(services, harness));
        QVERIFY(harness.waitForText("maria"));
        // Qt.quit() in QML raises this signal on the engine, so the shortcut can be counted here.
        QSignalSpy quit(&harness.engine(), &QQmlEngine::quit);
        QTest::keyClick(harness.window(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(quit.count(), 1);
    }

    // A pure custodian signs in to the custodian workspace, not to this home.
    void custodianLandsInTheirWorkspace()
    {
        // Replaces the manager's login from init. It must come before "/start" is opened, because
        // the alias asks AppState for the first route at that point.
        AppState::instance().setAuthState(
            AuthState::authenticated("tok", "u-9", "kim", "velquin_custodian", {"velquin_custodian"}));
        QmlUiServices services;
        services.registerRoute("/custodian-home", [] { return new CustodianHome; });
        services.registerRoute("/login", [] { return new PlaceholderScreen("Login"); });
        services.registerRouteAlias("/start", [] { return AppState::instance().firstRoute(); });
        AppState::instance().setServerUrl(QStringLiteral("http://127.0.0.1:1"));
        PageHarness harness(QSize(480, 800));
        QVERIFY(harness.loadRoot(&services));
        services.replaceWithRoute("/start");
        // The root reports the route that the alias led to, not "/start" itself, which shows where
        // this role is sent.
        QCOMPARE(services.rootRoute(), QStringLiteral("/custodian-home"));
        QVERIFY(harness.waitForText("V.E.L.Q.U.I.N. Portal"));
        QVERIFY(harness.waitForText("My Assets"));
        QVERIFY(harness.saveScreenshot("custodian-home.png"));
    }
};

QTEST_MAIN(TestVelquinHomePage)
#include "tst_velquin_home_page.moc"
