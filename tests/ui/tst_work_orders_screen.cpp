// The work-orders tab's controller on a real database: the newest 200 under every filter, filters that
// never read again, the dates and colours of the cards, status changes sent to a scripted server on
// 127.0.0.1 or queued when it cannot take them, the detail sheet's choices and the asset behind a card.
#include "core/api_client.h"
#include "core/work_order_store.h"
#include "features/work_orders/work_order_detail_sheet.h"
#include "features/work_orders/work_orders_screen.h"
#include "support/home_rig.h"
#include "ui/placeholder_screen.h"
#include "ui/row_routes.h"
#include "work_order_test_data.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace WorkOrderTestData;

// Lets the data table of statusChange() carry whole replies as a column. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kStatusPath = QStringLiteral("/api/work-orders/update-status");

} // namespace

// No window is involved: the tests call the controller and its sheet directly, then compare the
// local table, the queue of unsent changes and the requests that the scripted server counted.
class TestWorkOrdersScreen : public QObject {
    Q_OBJECT

    HomeRig m_rig;

    // The screen loads while it is constructed, so a test stores its rows before calling this. The
    // model tester checks the list model on every later change and reports a broken rule as a
    // failure of the running test. It is a child of the screen and goes away with it.
    std::unique_ptr<WorkOrdersScreen> openScreen()
    {
        auto screen = std::make_unique<WorkOrdersScreen>();
        new QAbstractItemModelTester(screen->orders(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     screen.get());
        return screen;
    }

    // Returns the sheet shown last, so two calls can be told apart by comparing the pointers.
    WorkOrderDetailSheet *openSheet(WorkOrdersScreen &screen, int row)
    {
        screen.showDetail(row);
        return m_rig.ui->lastShownAs<WorkOrderDetailSheet>();
    }

private slots:
    void init()
    {
        m_rig.setUp();
        addAsset();
    }
    // Limits and routes are shared by the whole process and would leak into the next test. The
    // route matters most: assetButton() registers a handler that refers to one of its local
    // variables, which is gone once the test returns. Cleaning up here also covers tests that stop
    // at a failed check.
    void cleanup()
    {
        ApiClient::resetLimits();
        RowRoutes::registerRoute(RowRoutes::assetDetail, {});
        m_rig.tearDown();
    }

    // The filters come from the screen itself, so a newly added one is tested without a change
    // here.
    void newestTwoHundredUnderEveryFilter_data()
    {
        QTest::addColumn<QString>("filter");
        for (const QString &filter : WorkOrdersScreen::filters())
            QTest::newRow(qPrintable(filter)) << filter;
    }

    // 250 work orders stored oldest-last in a shuffled order: the 50 oldest never show, whatever the filter.
    void newestTwoHundredUnderEveryFilter()
    {
        QFETCH(QString, filter);
        const QStringList statuses = WorkOrderStore::statuses();
        QList<QVariantMap> rows;
        for (int i = 0; i < 250; ++i) {
            // 97 and 250 share no factor, so the products run through every number from 0 to 249:
            // 0, 97, 194, 41 and so on. The order of storing therefore says nothing about age.
            const int n = (i * 97) % 250; // every number once, out of order
            // The number n fixes everything about a row: its id, its status in rotation and its
            // age, n hours after 1 January 08:00. wo-249 is the newest, at 17:00 on 11 January.
            // The timestamps all have the same width, so they sort as text just as they do as
            // times.
            rows << workOrder(QStringLiteral("wo-%1").arg(n, 3, 10, QLatin1Char('0')),
                              {{"status", statuses.at(n % statuses.size())},
                               {"created_at", QDateTime(QDate(2026, 1, 1), QTime(8, 0))
                                                  .addSecs(3600LL * n)
                                                  .toString(Qt::ISODateWithMs)}});
        }
        addWorkOrders(rows);
        auto screen = openScreen();
        // The first load is already over when the constructor returns, so there is nothing to wait
        // for.
        QVERIFY(!screen->loading());
        QCOMPARE(screen->workOrders().size(), 200);
        screen->selectFilter(filter);

        QStringList expected;
        // Counting down from 249 to 50 gives the 200 newest, newest first, and the status is
        // tested only within them. This pins the order of the two steps: the limit applies before
        // the filter, so wo-049 stays out even when its status is the chosen one and few rows
        // match.
        for (int n = 249; n >= 50; --n)
            if (filter == WorkOrdersScreen::kAll || statuses.at(n % statuses.size()) == filter)
                expected << QStringLiteral("wo-%1").arg(n, 3, 10, QLatin1Char('0'));
        QStringList shown;
        for (const QVariantMap &row : screen->filteredWorkOrders())
            shown << row.value("id").toString();
        QCOMPARE(shown, expected);
        // The list model has to agree with filteredWorkOrders(), in its count and in its first
        // row.
        QCOMPARE(screen->orders()->rowCount(), expected.size());
        QCOMPARE(screen->orders()->rowAt(0).value("id").toString(), expected.first());
    }

    // An empty filter and back to "All" work on what was loaded: a row stored meanwhile stays unseen.
    void filtersNeverReadAgain()
    {
        addWorkOrders({workOrder("wo-1", {{"status", "Open"}}), workOrder("wo-2", {{"status", "Closed"}})});
        auto screen = openScreen();
        // Written straight to the table behind the screen's back. Had selectFilter() queried the
        // database, the next check would find one Resolved row instead of none.
        addWorkOrders({workOrder("wo-3", {{"status", "Resolved"}})});
        screen->selectFilter("Resolved");
        QCOMPARE(screen->filter(), QString("Resolved"));
        QCOMPARE(screen->orders()->rowCount(), 0);
        screen->selectFilter("All");
        QCOMPARE(screen->orders()->rowCount(), 2);
        screen->selectFilter("Closed");
        QCOMPARE(screen->orders()->rowAt(0).value("id").toString(), QString("wo-2"));
        // Reloading brings in wo-3, so three orders are loaded, but the kept filter still shows
        // only the Closed one. workOrders() counts what was loaded, the model what passes the
        // filter.
        screen->load(); // pull-to-refresh keeps the filter
        QCOMPARE(screen->filter(), QString("Closed"));
        QCOMPARE(screen->workOrders().size(), 3);
        QCOMPARE(screen->orders()->rowCount(), 1);
    }

    // The time is dropped from a full timestamp. A value too short for a date gives an empty date
    // rather than a partial one: "2026-12" leaves just the name and the bullet.
    void cardTexts_data()
    {
        QTest::addColumn<QVariant>("createdAt");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("ISO time") << QVariant("2026-12-01T08:00:00.000") << "Chiller pump • 2026-12-01";
        QTest::newRow("date only") << QVariant("2026-12-01") << "Chiller pump • 2026-12-01";
        QTest::newRow("shorter than a date") << QVariant("2026-12") << "Chiller pump • ";
        QTest::newRow("empty") << QVariant("") << "Chiller pump • ";
    }

    void cardTexts()
    {
        QFETCH(QVariant, createdAt);
        QFETCH(QString, subtitle);
        addWorkOrders({workOrder("wo-1", {{"created_at", createdAt}, {"title", "Fix it"}})});
        auto screen = openScreen();
        const QModelIndex index = screen->orders()->index(0);
        QCOMPARE(index.data(WorkOrderListModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(index.data(WorkOrderListModel::TitleRole).toString(), QString("Fix it"));
        // An invalid QVariant is what a NULL column looks like. It is passed directly, as the data
        // rows contain only strings.
        QCOMPARE(WorkOrdersScreen::formatDate(QVariant()), QString(""));
    }

    // Every value goes through both colour functions, so the status rows also check what
    // priorityColor() does with a word it does not know, and the other way round. Grey is the
    // answer for unknown words as well as for Closed and Low. Case matters: "open" is grey, not
    // blue.
    void colours_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("statusColour");
        QTest::addColumn<QString>("priorityColour");
        QTest::newRow("Open") << "Open"
                              << "blue"
                              << "grey";
        QTest::newRow("In Progress") << "In Progress"
                                     << "orange"
                                     << "grey";
        QTest::newRow("Awaiting Parts") << "Awaiting Parts"
                                        << "amber"
                                        << "grey";
        QTest::newRow("Completed") << "Completed"
                                   << "green"
                                   << "grey";
        QTest::newRow("Resolved") << "Resolved"
                                  << "teal"
                                  << "grey";
        QTest::newRow("Closed") << "Closed"
                                << "grey"
                                << "grey";
        QTest::newRow("Critical") << "Critical"
                                  << "grey"
                                  << "red";
        QTest::newRow("High") << "High"
                              << "grey"
                              << "orange";
        QTest::newRow("Medium") << "Medium"
                                << "grey"
                                << "amber";
        QTest::newRow("Low") << "Low"
                             << "grey"
                             << "grey";
        QTest::newRow("lower case") << "open"
                                    << "grey"
                                    << "grey";
    }

    void colours()
    {
        QFETCH(QString, value);
        QFETCH(QString, statusColour);
        QFETCH(QString, priorityColour);
        QCOMPARE(WorkOrdersScreen::statusColor(value), statusColour);
        QCOMPARE(WorkOrdersScreen::priorityColor(value), priorityColour);
    }

    // The `sent` column says whether the change counts as delivered, not whether a request went
    // out. A 200 reply with broken JSON counts as undelivered, because the client cannot read a
    // success from it.
    void statusChange_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::addColumn<bool>("sent");
        QTest::newRow("accepted") << true << ScriptedResponse::json(QJsonObject{{"success", true}}) << true;
        // Without a login no request is made, so this reply is never used.
        QTest::newRow("no login stored") << false << ScriptedResponse::json(QJsonObject{}) << false;
        QTest::newRow("server error")
            << true << ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 500) << false;
        QTest::newRow("malformed JSON")
            << true << ScriptedResponse::text(200, "{\"success\": tr", "application/json") << false;
        // A good reply that comes too late: its head is held back for five seconds, while the test
        // allows 300 ms.
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"success", true}});
        slow.delayBeforeHead = std::chrono::seconds(5);
        QTest::newRow("time-out") << true << slow << false;
        QTest::newRow("connection dropped") << true << ScriptedResponse::dropped() << false;
    }

    // Local status changed in every case; a queue row exactly when the server did not take it.
    void statusChange()
    {
        QFETCH(bool, signedIn);
        QFETCH(ScriptedResponse, reply);
        QFETCH(bool, sent);
        // Shortened before any request starts, so the time-out case ends quickly. cleanup() puts
        // the normal limits back.
        ApiClient::Limits limits;
        limits.head = std::chrono::milliseconds(300);
        ApiClient::setLimits(limits);
        if (signedIn) m_rig.signIn();
        m_rig.server->on("POST", kStatusPath, reply);
        // A full-length id, so that the check of the queue id below can tell its first eight
        // characters from the whole.
        const QString id = QStringLiteral("3f2a9c71-5b1e-4d2a-9e0f-1a2b3c4d5e6f");
        addWorkOrders({workOrder(id)});
        auto screen = openScreen();

        // Waits for the whole change, including a failed request and the queueing after it, so the
        // checks below see the final state.
        QVERIFY(runToEnd(screen->updateStatus(id, "In Progress").finished()));
        // Exactly one request, even when it fails: the change is not retried on the spot but left
        // to the queue.
        QCOMPARE(m_rig.requestsTo(kStatusPath), signedIn ? 1 : 0);
        if (signedIn) {
            QCOMPARE(m_rig.server->lastRequest().json().toObject(),
                     (QJsonObject{{"id", id}, {"status", "In Progress"}}));
            QCOMPARE(m_rig.server->lastRequest().header("Authorization"), QString("Bearer tok"));
        }
        QCOMPARE(statusOf(id), QString("In Progress"));
        // The loaded list is updated too, without a call to load(), so the card does not wait for
        // a refresh.
        QCOMPARE(screen->workOrders().first().value("status").toString(), QString("In Progress"));
        const QList<QVariantMap> rows = queued();
        QCOMPARE(rows.size(), sent ? 0 : 1);
        if (!sent) {
            // The queue id is "wo-", thirteen digits and the first eight characters of the work
            // order's id. The closing anchor makes the test fail if the rest of the id were added.
            // The full id is kept in work_order_id.
            QVERIFY2(QRegularExpression("^wo-\\d{13}-3f2a9c71$")
                         .match(rows.first().value("id").toString())
                         .hasMatch(),
                     qPrintable(rows.first().value("id").toString()));
            QCOMPARE(rows.first().value("work_order_id").toString(), id);
            QCOMPARE(rows.first().value("new_status").toString(), QString("In Progress"));
            QVERIFY(QDateTime::fromString(rows.first().value("created_at").toString(), Qt::ISODateWithMs)
                        .isValid());
        }
    }

    // Ids shorter than eight characters go into the queue id whole; each change is a row of its own.
    void shortIdQueuedWhole()
    {
        // Nobody is signed in here, so both changes go to the queue.
        addWorkOrders({workOrder("wo-7")});
        auto screen = openScreen();
        QVERIFY(runToEnd(screen->updateStatus("wo-7", "Completed").finished()));
        QVERIFY(runToEnd(screen->updateStatus("wo-7", "Closed").finished()));
        const QList<QVariantMap> rows = queued();
        // Changes to the same order are not merged: Completed and Closed stay two rows, while the
        // local row holds only the later status.
        QCOMPARE(rows.size(), 2);
        for (const QVariantMap &row : rows)
            QVERIFY2(QRegularExpression("^wo-\\d{13}-wo-7$").match(row.value("id").toString()).hasMatch(),
                     qPrintable(row.value("id").toString()));
        QCOMPARE(rows.last().value("new_status").toString(), QString("Closed"));
        QCOMPARE(statusOf("wo-7"), QString("Closed"));
    }

    // The same taps must leave exactly one trace: a request when online, a queue row when offline.
    void sheetStatusChoices_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }

    // The current status's chip does nothing; another one closes the sheet and counts once, however
    // often it is tapped before the sheet is gone.
    void sheetStatusChoices()
    {
        QFETCH(bool, online);
        if (online) m_rig.signIn();
        ScriptedResponse accepted = ScriptedResponse::json(QJsonObject{{"success", true}});
        // The delay keeps the first change under way while the second sheet is opened and used.
        // With an immediate reply the online case could miss an overlap.
        accepted.delayBeforeHead = std::chrono::milliseconds(100);
        m_rig.server->on("POST", kStatusPath, accepted);
        addWorkOrders({workOrder("wo-1", {{"status", "Awaiting Parts"}})});
        auto screen = openScreen();
        WorkOrderDetailSheet *sheet = openSheet(*screen, 0);
        QVERIFY(sheet);
        QCOMPARE(sheet->statusColor(), QString("amber"));
        QCOMPARE(sheet->priorityText(), QString("High Priority"));
        int current = 0;
        // Counted over all choices, so that two marked chips would fail as well as none.
        for (const QVariant &choice : sheet->statusChoices())
            current += choice.toMap().value("current").toBool() ? 1 : 0;
        QCOMPARE(current, 1);

        sheet->chooseStatus("Awaiting Parts");
        QVERIFY(!sheet->isClosed());
        QCOMPARE(statusOf("wo-1"), QString("Awaiting Parts"));

        // The first choice wins. The repeated "Completed" is ignored, and so is the different
        // "Closed", which would otherwise show up in the final status or as a second request.
        sheet->chooseStatus("Completed");
        sheet->chooseStatus("Completed");
        sheet->chooseStatus("Closed");
        QVERIFY(sheet->isClosed());
        // A second sheet on the same card while the first change is still on its way.
        WorkOrderDetailSheet *again = openSheet(*screen, 0);
        // The new pointer shows that a fresh sheet was opened, one that knows nothing of the
        // choice made on the first. Its "Completed" must still not add a request or a queue row.
        QVERIFY(again && again != sheet);
        again->chooseStatus("Completed");
        QTRY_COMPARE(statusOf("wo-1"), QString("Completed"));
        // Longer than the 100 ms reply delay, so a surplus request or queue row has time to appear
        // before the counts are taken.
        QTest::qWait(300);
        QCOMPARE(m_rig.requestsTo(kStatusPath), online ? 1 : 0);
        QCOMPARE(queued().size(), online ? 0 : 1);
        QCOMPARE(screen->workOrders().first().value("status").toString(), QString("Completed"));
    }

    void assetButton_data()
    {
        QTest::addColumn<QString>("assetId");
        QTest::addColumn<bool>("opens");
        QTest::newRow("asset in the register") << "a1" << true;
        QTest::newRow("asset not here") << "a-missing" << false;
    }

    // The asset button closes the sheet and opens the asset's page, or nothing without the asset.
    void assetButton()
    {
        QFETCH(QString, assetId);
        QFETCH(bool, opens);
        QVariantMap opened;
        // Takes the place of the real asset page and keeps the row it was opened with. `opened` is
        // captured by reference, so the handler must not be called after this test; cleanup()
        // replaces it.
        RowRoutes::registerRoute(RowRoutes::assetDetail, [&opened](const QVariantMap &row) {
            opened = row;
            return new PlaceholderScreen(row.value("name").toString());
        });
        addWorkOrders({workOrder("wo-1")});
        auto screen = openScreen();
        QVariantMap order = screen->workOrders().first();
        // The asset id is changed in a copy of the row, and showDetailFor() takes that copy. The
        // stored order still points to "a1", so the missing asset needs no inconsistent data in
        // the table.
        order.insert("asset_id", assetId);
        screen->showDetailFor(order);
        auto *sheet = m_rig.ui->lastShownAs<WorkOrderDetailSheet>();
        QVERIFY(sheet);
        sheet->viewAsset();
        // The sheet closes in both cases, even when no page follows.
        QVERIFY(sheet->isClosed());
        QCOMPARE(m_rig.ui->openScreens("page").size(), opens ? 1 : 0);
        // The page must receive the asset's own row: "name" is a column of the asset, whereas the
        // work order has "asset_name". When nothing opens, the map stays empty and the name
        // compares equal to an empty string.
        QCOMPARE(opened.value("name").toString(), opens ? QString("Chiller pump") : QString());
    }
};

QTEST_MAIN(TestWorkOrdersScreen)
#include "tst_work_orders_screen.moc"
