// The home screen's drawer and tabs tables: which rows each user gets, what each kind of entry does, and
// the tabs table deciding the reader's trigger.
#include "app_routes.h"
#include "core/connectivity_service.h"
#include "features/home/about_screen.h"
#include "features/home/velquin_home.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_ui_services.h"
#include "support/home_rig.h"
#include "support/queued_calls.h"
#include "ui/placeholder_screen.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Values come in row order, so comparing the result with a list checks the order of the rows as
// well as their content.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role).toString();
    return values;
}

// Looks the row up by name because positions shift with the user: "logout" is row 9 for the
// technician and row 10 for a manager, below "approvals". rowOf() gives -1 for an absent name, so
// ask only for rows the current user has.
QVariant cell(const HomeDrawerModel &model, const QString &name, int role)
{
    return model.data(model.index(model.rowOf(name)), role);
}

// Token, id and name are fixed; role and roles are the part that varies, since these tests use
// them to decide whether the approvals row appears.
AuthState user(const QString &role, const QStringList &roles)
{
    return AuthState::authenticated(QStringLiteral("tok"), QStringLiteral("u-1"), QStringLiteral("pat"), role,
                                    roles);
}

} // namespace

// The rig lives as long as the test object but is set up and torn down around each test row. Each
// VelquinHome is a local of its test, so it is gone before cleanup() takes the rig apart. Login
// and screens are prepared before the home is built when its first set of rows depends on them.
class TestHomeDrawer : public QObject {
    Q_OBJECT

    HomeRig m_rig;

    // The factory captures the route by value because it can run long after the loop variable is
    // gone.
    void registerScreens(const QStringList &routes)
    {
        for (const QString &route : routes)
            m_rig.ui->registerRoute(route, [route] { return new PlaceholderScreen(route); });
    }

private slots:
    void init()
    {
        m_rig.setUp();
        // No test here starts a server at this address. The tests that need the offline state wait
        // until the home screen reports it.
        AppState::instance().setServerUrl(QStringLiteral("http://127.0.0.1:9"));
    }

    void cleanup() { m_rig.tearDown(); }

    void rowsFollowTheUser_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("names");
        // The rows all three users share, in display order. "settings" comes last, so the
        // approvals row lands between it and "logout".
        const QStringList common = {"scan",  "sweep", "search", "orders",  "checkout",
                                    "retag", "sync",  "outbox", "settings"};
        QTest::newRow("technician") << "technician" << QStringList{"technician"}
                                    << (common + QStringList{"logout", "about"});
        QTest::newRow("manager") << "velquin_manager" << QStringList{"velquin_manager"}
                                 << (common + QStringList{"approvals", "logout", "about"});
        // With an empty roles list, the single role has to be enough to bring the approvals row.
        QTest::newRow("admin role, empty roles")
            << "velquin_admin" << QStringList{} << (common + QStringList{"approvals", "logout", "about"});
    }

    // Only screens that are registered get an entry; each row carries its section, icon and kind.
    void rowsFollowTheUser()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, roles);
        QFETCH(QStringList, names);
        // Approvals is registered for the technician too, so its absence from that user's rows
        // comes from the role and not from a missing screen.
        registerScreens(
            {Routes::assetSearch, Routes::checkoutList, Routes::retag, Routes::approvals, Routes::outbox});
        AppState::instance().setAuthState(user(role, roles));
        VelquinHome home;
        const HomeDrawerModel &drawer = *home.drawer();
        // The tester checks the model's contract now and again on each change it signals. In
        // QtTest mode a violation fails the running test.
        QAbstractItemModelTester tester(home.drawer(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(column(drawer, HomeDrawerModel::NameRole), names);
        QCOMPARE(cell(drawer, "scan", HomeDrawerModel::LabelRole).toString(), QStringLiteral("Scan Tags"));
        QCOMPARE(cell(drawer, "search", HomeDrawerModel::SectionRole).toString(),
                 QStringLiteral("SCANS & SEARCH"));
        QCOMPARE(cell(drawer, "checkout", HomeDrawerModel::SectionRole).toString(),
                 QStringLiteral("OPERATIONS & AUDITS"));
        QCOMPARE(cell(drawer, "retag", HomeDrawerModel::SectionRole).toString(),
                 QStringLiteral("TAG MANAGEMENT"));
        QCOMPARE(cell(drawer, "logout", HomeDrawerModel::SectionRole).toString(), QStringLiteral("SYSTEM"));
        QCOMPARE(cell(drawer, "about", HomeDrawerModel::LabelRole).toString(),
                 QStringLiteral("About V.E.L.Q.U.I.N."));
        QCOMPARE(cell(drawer, "search", HomeDrawerModel::RouteRole).toString(), Routes::assetSearch);
        QCOMPARE(cell(drawer, "orders", HomeDrawerModel::TabRole).toInt(), int(VelquinHome::OrdersTab));
        // Settings is a ShowTab entry while sweep is a SelectTab one. The difference shows in
        // eachKindOfEntry(): choosing "orders" is followed by reader calls, choosing "settings" by
        // none.
        QCOMPARE(cell(drawer, "settings", HomeDrawerModel::ActionRole).toInt(),
                 int(HomeDrawerModel::ShowTab));
        QCOMPARE(cell(drawer, "sweep", HomeDrawerModel::ActionRole).toInt(), int(HomeDrawerModel::SelectTab));
        for (const QString &icon : column(drawer, HomeDrawerModel::IconRole))
            QVERIFY2(!icon.isEmpty(), "every entry has its icon");
        // A tab's entry shows the tab's icon.
        QCOMPARE(cell(drawer, "sweep", HomeDrawerModel::IconRole).toString(),
                 HomeTabs::at(VelquinHome::SweepTab).icon);
    }

    // A change of login adds or removes "Pending Approvals" in place; the rest of the rows stay.
    void approvalsRowFollowsTheLogin()
    {
        // The screen is there from the start, so only the login can make the row come and go.
        registerScreens({Routes::approvals});
        AppState::instance().setAuthState(user("technician", {"technician"}));
        VelquinHome home;
        HomeDrawerModel &drawer = *home.drawer();
        QAbstractItemModelTester tester(&drawer, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies start after the home is built, so they count the changes caused by the logins
        // below and not the first filling of the model.
        QSignalSpy inserted(&drawer, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&drawer, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&drawer, &QAbstractItemModel::modelReset);
        QCOMPARE(drawer.rowOf("approvals"), -1);

        AppState::instance().setAuthState(user("velquin_manager", {"velquin_manager"}));
        // The new row goes directly below "settings", the same place it has when a manager is
        // signed in from the start.
        QCOMPARE(drawer.rowOf("approvals"), drawer.rowOf("settings") + 1);
        QCOMPARE(inserted.count(), 1);
        AppState::instance().setAuthState(user("technician", {"technician"}));
        QCOMPARE(drawer.rowOf("approvals"), -1);
        QCOMPARE(removed.count(), 1);
        // A reset would also end with the right rows, but an attached view would have to rebuild
        // everything. One insertion, one removal and no reset show that the model changed in
        // place.
        QCOMPARE(reset.count(), 0);
    }

    // Sets the model's flag directly, with no real sync running. The flag changes the label and
    // the enabled state of one row together, announced by a single dataChanged.
    void syncRowWhileSyncing()
    {
        VelquinHome home;
        HomeDrawerModel &drawer = *home.drawer();
        QAbstractItemModelTester tester(&drawer, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&drawer, &QAbstractItemModel::dataChanged);
        drawer.setSyncing(true);
        QCOMPARE(cell(drawer, "sync", HomeDrawerModel::LabelRole).toString(), QStringLiteral("Syncing..."));
        QCOMPARE(cell(drawer, "sync", HomeDrawerModel::EnabledRole).toBool(), false);
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top-left index, so this checks that the signal
        // points at the sync row.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), drawer.rowOf("sync"));
        // A disabled row does nothing when chosen.
        QSignalSpy closeDrawer(&home, &VelquinHome::closeDrawerRequested);
        // An accepted entry closes the drawer before anything else, so a count of zero shows that
        // the row was turned away at the start.
        home.activate(drawer.rowOf("sync"));
        QCOMPARE(closeDrawer.count(), 0);
        drawer.setSyncing(false);
        QCOMPARE(cell(drawer, "sync", HomeDrawerModel::LabelRole).toString(), QStringLiteral("Sync Data"));
        QCOMPARE(cell(drawer, "sync", HomeDrawerModel::EnabledRole).toBool(), true);
    }

    void highlightFollowsTheSelectedTab()
    {
        VelquinHome home;
        const HomeDrawerModel &drawer = *home.drawer();
        QAbstractItemModelTester tester(home.drawer(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Collects all highlighted rows instead of asking about one, so comparing with a one-name
        // list also proves that the previous row lost its highlight.
        const auto highlighted = [&] {
            QStringList names;
            for (int row = 0; row < drawer.rowCount(); ++row)
                if (drawer.data(drawer.index(row), HomeDrawerModel::HighlightedRole).toBool())
                    names << drawer.data(drawer.index(row), HomeDrawerModel::NameRole).toString();
            return names;
        };
        // A new home starts on the scan tab before anything is selected.
        QCOMPARE(highlighted(), QStringList{"scan"});
        home.selectTab(VelquinHome::SettingsTab);
        QCOMPARE(highlighted(), QStringList{"settings"});
        home.selectTab(VelquinHome::OrdersTab);
        QCOMPARE(highlighted(), QStringList{"orders"});
    }

    void eachKindOfEntry_data()
    {
        QTest::addColumn<QString>("name");
        // The test selects Sweep, tab 1, before it activates the entry. A 1 here therefore means
        // the entry left the tab alone, while 2 and 3 are the moves to orders and settings.
        QTest::addColumn<int>("tab");            // the selected tab afterwards
        QTest::addColumn<QStringList>("reader"); // the reader calls that follow
        QTest::addColumn<QString>("shown");      // the class of the screen shown, if any
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("routes"); // where the navigation was replaced to

        const QStringList on = {"enableTriggerScan", "disableBarcodeScanner"};
        // Orders is not a scanning tab, so selecting it turns the trigger off. The barcode scanner
        // is switched off in either case.
        const QStringList off = {"disableTriggerScan", "disableBarcodeScanner"};
        QTest::newRow("select tab") << "orders" << 2 << off << ""
                                    << "" << QStringList{};
        // The tab changes but the reader gets no call, which is what sets this kind apart from
        // "select tab".
        QTest::newRow("show tab") << "settings" << 3 << QStringList{} << ""
                                  << "" << QStringList{};
        QTest::newRow("open screen") << "search" << 1 << QStringList{} << "PlaceholderScreen"
                                     << "" << QStringList{};
        QTest::newRow("sync") << "sync" << 1 << QStringList{} << ""
                              << "Offline — connect to sync data" << QStringList{};
        QTest::newRow("logout") << "logout" << 1 << QStringList{} << ""
                                << "" << QStringList{Routes::login};
        // The about screen appears although the test registers no route for it; only the search
        // screen is registered.
        QTest::newRow("about") << "about" << 1 << QStringList{} << "AboutScreen"
                               << "" << QStringList{};
    }

    // Every entry closes the drawer first; then each kind does its own thing.
    void eachKindOfEntry()
    {
        QFETCH(QString, name);
        QFETCH(int, tab);
        QFETCH(QStringList, reader);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QFETCH(QStringList, routes);
        registerScreens({Routes::assetSearch});
        AppState::instance().setAuthState(user("technician", {"technician"}));
        VelquinHome home;
        home.selectTab(VelquinHome::SweepTab);
        // The "sync" row expects the offline message, so the home must know it is offline before
        // the entry is activated.
        QTRY_VERIFY(!home.online());
        // Selecting Sweep queues reader calls of its own. They have to arrive before clearCalls(),
        // or they would be counted as calls made by the entry under test.
        QVERIFY(settleQueuedCalls());
        m_rig.reader->clearCalls();
        QSignalSpy closeDrawer(&home, &VelquinHome::closeDrawerRequested);

        home.activate(home.drawer()->rowOf(name));
        QCOMPARE(closeDrawer.count(), 1);
        QCOMPARE(home.selectedTab(), tab);
        // Lets late reader calls come in, so that an empty list means no call was made and not
        // that it was still on its way.
        QVERIFY(settleQueuedCalls());
        QCOMPARE(m_rig.readerMethods(), reader);
        QCOMPARE(m_rig.ui->shown().isEmpty() ? QString() : m_rig.ui->shown().last().className, shown);
        QCOMPARE(m_rig.ui->messageTexts().isEmpty() ? QString() : m_rig.ui->messageTexts().last(), message);
        // Polled because the replacement made by "logout" may come only after more events have
        // run.
        QTRY_COMPARE(m_rig.ui->replacedRoutes(), routes);
    }

    // Calls the action without going through a drawer row and expects the same text as the "sync"
    // entry. The whole message list is compared, so a second message would fail too.
    void barSyncIsTheDrawerSync()
    {
        VelquinHome home;
        QTRY_VERIFY(!home.online());
        home.perform(HomeDrawerModel::Sync);
        QCOMPARE(m_rig.ui->messageTexts(), QStringList{"Offline — connect to sync data"});
    }

    // The bottom bar reads the same table the trigger rule does.
    void tabsTableDrivesTheTrigger_data()
    {
        QTest::addColumn<int>("tab");
        // Rows are made from the table itself, so a tab added there is tested without a change
        // here.
        for (int tab = 0; tab < HomeTabs::all().size(); ++tab)
            QTest::newRow(qPrintable(HomeTabs::at(tab).label)) << tab;
    }

    void tabsTableDrivesTheTrigger()
    {
        QFETCH(int, tab);
        VelquinHome home;
        QAbstractItemModelTester tester(home.tabs(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const HomeTab &entry = HomeTabs::at(tab);
        const QModelIndex index = home.tabs()->index(tab);
        QCOMPARE(index.data(HomeTabModel::LabelRole).toString(), entry.label);
        QCOMPARE(index.data(HomeTabModel::IconRole).toString(), entry.icon);
        QCOMPARE(index.data(HomeTabModel::RouteRole).toString(), entry.route);
        QCOMPARE(index.data(HomeTabModel::TriggerOnRole).toBool(), entry.triggerOn);

        // Calls queued while the home was being built must be delivered and dropped first, or they
        // would mix with those of selectTab().
        QVERIFY(settleQueuedCalls());
        m_rig.reader->clearCalls();
        // The Scan row selects the tab a new home already shows and still expects both calls, so
        // selecting the current tab must not be skipped as no change. Settings gets them here as
        // well, unlike through its drawer entry.
        home.selectTab(tab);
        const QString trigger = entry.triggerOn ? "enableTriggerScan" : "disableTriggerScan";
        QTRY_COMPARE(m_rig.readerMethods(), (QStringList{trigger, "disableBarcodeScanner"}));
        QCOMPARE(home.currentTab()->title(), entry.label);
    }

    // The test above takes its expectation from the table and would pass with a wrong flag in it.
    // The names written out here pin down which tabs may scan.
    void scanningTabsAreScanAndSweep()
    {
        QStringList scanning;
        for (const HomeTab &tab : HomeTabs::all())
            if (tab.triggerOn) scanning << tab.label;
        QCOMPARE(scanning, (QStringList{"Scan", "Sweep"}));
        QCOMPARE(HomeTabs::at(VelquinHome::OrdersTab).route, Routes::workOrdersTab);
    }
};

QTEST_MAIN(TestHomeDrawer)
#include "tst_home_drawer.moc"
