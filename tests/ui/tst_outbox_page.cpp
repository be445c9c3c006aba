// The outbox view offscreen with its controller: the grouped list with a refused item and its answer,
// the warning before a discard, an issue report in its own group discarded with its local order, the
// empty state, and the count badge on the home screen's sync button.
#include "core/connectivity_service.h"
#include "core/outbox_attempts.h"
#include "core/work_order_store.h"
#include "features/home/velquin_home.h"
#include "features/outbox/outbox_screen.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/page_harness.h"
#include "ui/outbox_test_data.h"
#include "ui/qml_ui_services.h"

#include <QQuickItem>
#include <QtTest>

using namespace OutboxTestData;

namespace {

// A property of every visible item with this name under the item, sorted.
QStringList shown(QQuickItem *item, const QString &objectName, const char *property)
{
    // A null or hidden item ends the walk with an empty list, so nothing under a hidden parent is
    // counted either. The outermost call sorts last, which makes the result independent of the
    // order in which items hold their children.
    QStringList values;
    if (!item || !item->isVisible()) return values;
    if (item->objectName() == objectName) values.append(item->property(property).toString());
    for (QQuickItem *child : item->childItems())
        values += shown(child, objectName, property);
    values.sort();
    return values;
}

} // namespace

// Each test starts from init(): a reset sandbox, no network connection, a simulated reader and a
// signed-in user. Apart from badgeFollowsWhatATabQueues(), which queues while the page is up, the
// tests bring the database into the state they need before they load the page.
class TestOutboxPage : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;

    // Both routes are registered before the root loads, and the page is chosen only once the root
    // exists. True means the route was requested, not that its data has arrived, so callers go on
    // to wait for a text. They declare the services before the harness: locals are destroyed in
    // reverse order, so the harness that was given the services goes first.
    static bool show(QmlUiServices &services, PageHarness &harness, const QString &route)
    {
        services.registerRoute("/outbox", [] { return new OutboxScreen; });
        services.registerRoute("/home", [] { return new VelquinHome; });
        if (!harness.loadRoot(&services)) return false;
        services.replaceWithRoute(route);
        return true;
    }

    // A refused sweep record, a waiting transfer tried twice, and a work-order change never tried.
    static void queueMixedOutbox()
    {
        TestLocations::addLocations();
        queueSweep(1, 0);
        queueTransfer("QR-RSR-000046");
        queueWorkOrderUpdate();
        // The sweep was queued with a single record, so the table's one row is the right one. A
        // failure is recorded against a queue and a row id, which is why the row must be queued
        // first.
        const QString sweepRow =
            AppDatabase::instance().queryOne("SELECT id FROM offline_sweeps")->value("id").toString();
        // The final true marks a refusal: the page then shows this text after "Server:" and the
        // item as Refused.
        OutboxAttempts::recordFailure(OutboxAttempts::kRecords, {sweepRow},
                                      "Asset is under an audit lock (error 422)", true);
        const QString transferRow = AppDatabase::instance()
                                        .queryOne("SELECT id FROM pending_custody_actions")
                                        ->value("id")
                                        .toString();
        // Failures that are not refusals leave the transfer Waiting. Two of them give "Tried 2
        // times", with the text after "Last try:".
        for (int i = 0; i < 2; ++i)
            OutboxAttempts::recordFailure(OutboxAttempts::kCustody, {transferRow},
                                          "The server could not be reached.", false);
    }

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::None});
        ReaderChannel::install(std::make_shared<SimulatedReader>());
        AppState::instance().setAuthState(
            AuthState::authenticated("tok", "u-1", "maria", "technician", {"technician"}));
    }

    // Takes out the reader that init() installed, so that it does not stay in the channel after
    // its test.
    void cleanup() { ReaderChannel::install(nullptr); }

    void groupedListWithARefusedItem()
    {
        queueMixedOutbox();
        QmlUiServices services;
        PageHarness harness(QSize(720, 760));
        QVERIFY(show(services, harness, "/outbox"));
        // The list is read beside the UI thread, so its first text is waited for. The other items
        // come from the same read and can be looked up at once.
        QVERIFY(harness.waitForText("Room sweep, Room 101: 1 found, 0 missing"));
        // The first number includes the refused item: one refused and two waiting items make "3
        // waiting · 1 refused".
        QVERIFY(harness.findByText("3 waiting · 1 refused by the server"));
        for (const char *section : {"Records", "Custody actions", "Work-order updates"})
            QVERIFY2(harness.findByText(section), section);
        QVERIFY(harness.findByText("Server: Asset is under an audit lock (error 422)"));
        QVERIFY(harness.findByText("Transfer of QR-RSR-000046 to ana"));
        QVERIFY(harness.findByText("Last try: The server could not be reached."));
        QVERIFY(harness.findByText("Recorded Dec 15, 2026, 10:00 AM · Tried 2 times"));
        QVERIFY(harness.findByText("Work order \"wo-1\": status to Completed"));
        // The states are compared in sorted order, not in the order of the page: "Refused" sorts
        // before "Waiting".
        QCOMPARE(shown(harness.root(), "itemState", "text"), (QStringList{"Refused", "Waiting", "Waiting"}));
        // Asking for the object name itself yields one entry per visible button, so this checks
        // that just one of the three items offers a retry.
        QCOMPARE(shown(harness.root(), "retryButton", "objectName"), QStringList{"retryButton"});
        QVERIFY(harness.saveScreenshot("outbox-list.png"));

        QVERIFY(harness.clickName("discardButton"));
        QVERIFY(harness.waitForText("Discard this item?"));
        QVERIFY(harness.saveScreenshot("outbox-discard.png"));
        QVERIFY(harness.clickText("Keep"));
        // The dialog may take a moment to go, hence the retrying check. Only then does finding the
        // sweep show that "Keep" left it in the list.
        QTRY_VERIFY(!harness.findByText("Discard this item?"));
        QVERIFY(harness.findByText("Room sweep, Room 101: 1 found, 0 missing"));
    }

    void issueReportShownAndDiscarded()
    {
        TestLocations::addLocations();
        // The returned id is that of the local work order, and the failure is recorded under the
        // same id.
        const QString id = queueIssueReport();
        OutboxAttempts::recordFailure(OutboxAttempts::kIssueReports, {id}, "Asset is retired (error 422)",
                                      true);
        QmlUiServices services;
        PageHarness harness(QSize(720, 560));
        QVERIFY(show(services, harness, "/outbox"));
        QVERIFY(harness.waitForText("Issue report on Projector: Lamp flickers"));
        QVERIFY(harness.findByText("Issue reports"));
        QVERIFY(harness.findByText("Server: Asset is retired (error 422)"));
        QVERIFY(harness.findByText("Recorded Dec 15, 2026, 12:00 PM · Tried once"));
        QVERIFY(harness.saveScreenshot("outbox-issue-report.png"));

        QVERIFY(harness.clickName("discardButton"));
        QVERIFY(harness.waitForText("Discard this item?"));
        QVERIFY(harness.clickText("Discard"));
        QVERIFY(harness.waitForText("Nothing waiting"));
        // An empty page alone would not show that the rows are gone. The queued report, the work
        // order made for it on the device and its recorded failure are therefore each counted in
        // the database.
        AppDatabase &db = AppDatabase::instance();
        QCOMPARE(db.queryOne("SELECT count(*) AS n FROM pending_issue_reports")->value("n").toInt(), 0);
        QCOMPARE(db.queryOne("SELECT count(*) AS n FROM work_orders")->value("n").toInt(), 0);
        QCOMPARE(db.queryOne("SELECT count(*) AS n FROM outbox_attempts")->value("n").toInt(), 0);
    }

    void emptyOutbox()
    {
        // Nothing is queued here, so the call stands in for the queueing done in other tests: the
        // database is reached from the test before the page starts to read it.
        AppDatabase::instance();
        QmlUiServices services;
        PageHarness harness;
        QVERIFY(show(services, harness, "/outbox"));
        QVERIFY(harness.waitForText("Nothing waiting"));
        QVERIFY(harness.findByText("Everything recorded on this device has reached the server."));
        QVERIFY(!harness.findByName("sendNowButton"));
        QVERIFY(harness.saveScreenshot("outbox-empty.png"));
    }

    void badgeOnTheSyncButton_data()
    {
        // The mixed outbox holds three items, one per queue, and the issue report adds a fourth: 3
        // + 1 = "4". The empty text of the last row is not compared, because that case checks for
        // a missing badge instead.
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("issueReport");
        QTest::addColumn<QString>("badge");
        QTest::newRow("items waiting") << true << false << "3";
        QTest::newRow("items and an issue report waiting") << true << true << "4";
        QTest::newRow("nothing waiting") << false << false << "";
    }

    void badgeOnTheSyncButton()
    {
        QFETCH(bool, queued);
        QFETCH(bool, issueReport);
        QFETCH(QString, badge);
        if (queued)
            queueMixedOutbox();
        else
            AppDatabase::instance();
        if (issueReport) queueIssueReport();
        QmlUiServices services;
        PageHarness harness(QSize(720, 600));
        QVERIFY(show(services, harness, "/home"));
        QVERIFY(harness.waitForText("maria"));
        QVERIFY(harness.waitUntilSettled(harness.findByName("syncButton")));
        // Counted beside the UI thread: the badge follows shortly after the page.
        if (!queued) {
            // Absence cannot be polled for: a retrying check would pass at once, before the count
            // has come in. The fixed wait gives a wrong badge time to appear.
            QTest::qWait(300);
            QVERIFY(!harness.findByName("outboxBadge"));
            return;
        }
        QTRY_VERIFY(harness.findByName("outboxBadge"));
        QCOMPARE(harness.findByName("outboxBadgeText")->property("text").toString(), badge);
        QVERIFY(harness.saveScreenshot("home-outbox-badge.png"));
    }

    // A tab queues without a route closing or a synchronisation running (the work-order tab's status change
    // the server did not take); the badge follows it, and follows the row leaving again.
    void badgeFollowsWhatATabQueues()
    {
        AppDatabase::instance();
        QmlUiServices services;
        PageHarness harness(QSize(720, 600));
        QVERIFY(show(services, harness, "/home"));
        QVERIFY(harness.waitForText("maria"));
        QVERIFY(harness.waitUntilSettled(harness.findByName("syncButton")));
        QTest::qWait(300);
        // Starting without a badge is what ties the later one to the status change recorded below.
        QVERIFY(!harness.findByName("outboxBadge"));

        WorkOrderStore::recordStatus("wo-1", "Completed", false);
        QTRY_VERIFY(harness.findByName("outboxBadge"));
        QCOMPARE(harness.findByName("outboxBadgeText")->property("text").toString(), "1");

        // As a push takes a sent row off.
        AppDatabase::instance().execute("DELETE FROM pending_wo_updates WHERE work_order_id = ?", {"wo-1"});
        // The test asks for no refresh after either write, so the badge has to notice the change
        // in the database by itself.
        QTRY_VERIFY(!harness.findByName("outboxBadge"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestOutboxPage)
#include "tst_outbox_page.moc"
