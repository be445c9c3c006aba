// The custodian workspace's frame: its tabs, which exist one at a time, and the online flag.
#include "app_routes.h"
#include "core/connectivity_service.h"
#include "core/custody_queue.h"
#include "features/custodian/custodian_home.h"
#include "features/home/velquin_home.h"
#include "support/home_rig.h"
#include "ui/placeholder_screen.h"

#include <QJsonObject>
#include <QtTest>

// The rig supplies the routes, the network monitor and the scripted server; each test builds its
// own home on the stack once init() has prepared them.
class TestCustodianHome : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    // Counts how often the scan tab's factory ran, which tells a kept tab from one built again.
    int m_scanTabsMade = 0;

private slots:
    // Only the scan route is registered. The other tabs therefore have no page of their own, which
    // onlyTheSelectedTabExists uses to reach the pending page.
    void init()
    {
        m_rig.setUp();
        m_scanTabsMade = 0;
        m_rig.ui->registerRoute(Routes::custodianScanTab, [this] {
            ++m_scanTabsMade;
            return new PlaceholderScreen(QStringLiteral("Scan tab"));
        });
    }

    void cleanup() { m_rig.tearDown(); }

    // Labels and routes are read in row order, so a tab that is moved, or paired with the wrong
    // route, fails here.
    void tabsInBottomBarOrder()
    {
        CustodianHome home;
        QStringList labels, routes;
        for (int row = 0; row < home.tabs()->rowCount(); ++row) {
            labels << home.tabs()->index(row).data(HomeTabModel::LabelRole).toString();
            routes << home.tabs()->index(row).data(HomeTabModel::RouteRole).toString();
        }
        QCOMPARE(labels, (QStringList{"Scan", "My Assets", "Loans", "Handover", "Alerts", "Profile"}));
        QCOMPARE(routes, (QStringList{Routes::custodianScanTab, Routes::custodianAssetsTab,
                                      Routes::custodianLoansTab, Routes::custodianHandoverTab,
                                      Routes::custodianAlertsTab, Routes::custodianProfileTab}));
        QCOMPARE(home.title(), QStringLiteral("V.E.L.Q.U.I.N. Portal"));
    }

    // Only the selected tab exists: another one is built afresh and the old one closes; the one showing
    // stays. A tab whose route nobody registered shows the pending page with its label.
    void onlyTheSelectedTabExists()
    {
        CustodianHome home;
        QCOMPARE(home.selectedTab(), 0);
        QPointer<Screen> scan = home.currentTab();
        QCOMPARE(scan->title(), QStringLiteral("Scan tab"));
        // Selecting the tab already showing must not build it again: same object, count still 1.
        home.onTabSelected(0);
        QCOMPARE(home.currentTab(), scan.data());
        QCOMPARE(m_scanTabsMade, 1);

        home.onTabSelected(CustodianHome::LoansTab);
        // The replaced tab is asked directly after the switch, when it is closed but the object
        // still exists.
        QVERIFY(scan->isClosed());
        QVERIFY(qobject_cast<PendingTabScreen *>(home.currentTab()));
        QCOMPARE(home.currentTab()->title(), QStringLiteral("Loans"));
        QCOMPARE(home.currentTab()->pageName(), QStringLiteral("PendingTabPage"));

        home.onTabSelected(0);
        // Coming back builds a second scan tab; the first is not brought back.
        QCOMPARE(m_scanTabsMade, 2);
        QVERIFY(home.currentTab() != scan.data());
        // The six tabs have the indexes 0 to 5, so 6 and -1 are both just outside and leave the
        // selection alone.
        home.onTabSelected(6);
        home.onTabSelected(-1);
        QCOMPARE(home.selectedTab(), 0);
    }

    void onlineFlagFollowsConnectivity()
    {
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        CustodianHome home;
        QVERIFY(home.online());
        QSignalSpy changes(&home, &CustodianHome::onlineChanged);
        m_rig.monitor->setTypes({ConnectionType::None});
        QVERIFY(!home.online());
        m_rig.monitor->setTypes({ConnectionType::Mobile});
        QVERIFY(home.online());
        // One change for going offline and one for coming back; mobile data counts as online just
        // as Wi-Fi does.
        QCOMPARE(changes.count(), 2);
        home.notifyClosed();
    }

    // Back online, the home sends what was queued meanwhile; a row the server refuses waits for the next
    // time.
    void reconnectSendsTheQueue()
    {
        m_rig.signIn();
        // The server takes the acceptance but answers the return with 409, so the two queued rows
        // end differently.
        m_rig.server->on("POST", "/api/custody/accept",
                         ScriptedResponse::json(QJsonObject{{"success", true}}));
        m_rig.server->on("POST", "/api/custody/return",
                         ScriptedResponse::json(QJsonObject{{"error", "no"}}, 409));
        ConnectivityService::instance().onConnectivityChanged(this);
        // Ends offline on purpose, so that switching to Wi-Fi further down is a real change, which
        // is what sets off the sending.
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        m_rig.monitor->setTypes({ConnectionType::None});
        QVERIFY(!ConnectivityService::instance().isOnline());
        CustodianHome home;
        QVERIFY(!home.online());
        CustodyQueue::add("QR-1", "ACCEPT", std::nullopt);
        CustodyQueue::add("QR-2", "RETURN", std::nullopt);
        // Queueing alone sends nothing while offline.
        QCOMPARE(m_rig.server->requestCount(), 0);
        m_rig.monitor->setTypes({ConnectionType::Wifi});
        // QR-1 was accepted and left the queue; QR-2 was refused and has to remain.
        QTRY_COMPARE(CustodyQueue::all().size(), 1);
        QCOMPARE(CustodyQueue::all().first().value("qr_code").toString(), QStringLiteral("QR-2"));
        QCOMPARE(m_rig.requestsTo("/api/custody/accept"), 1);
        // The oldest row goes first, and the absent third argument adds no field to the body.
        QCOMPARE(m_rig.server->requests().first().json().toObject(), (QJsonObject{{"qrCode", "QR-1"}}));
        home.notifyClosed();
    }
};

QTEST_MAIN(TestCustodianHome)
#include "tst_custodian_home.moc"
