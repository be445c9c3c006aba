/*
 * Drives the checkout pages in a test window against a scripted HTTP server and a simulated
 * reader. Each test signs in, opens the list through its route, then acts by clicks, typed text or
 * emitted reads, and judges the result by visible texts, item properties and the requests the
 * server logged. Sandbox and reader are renewed before a test, while the server lives as long as
 * the test object and has its log cleared. Replies are scripted before the step that fetches them.
 */
#include "core/rfid_service.h"
#include "features/checkout/checkout_list_screen.h"
#include "support/page_harness.h"
#include "ui/checkout_test_data.h"
#include "ui/qml_ui_services.h"

#include <QQuickItem>
#include <QtTest>

using namespace CheckoutTestData;
using namespace std::chrono_literals;

namespace {

const QString kList = QStringLiteral("/api/checkout/inspections");

} // namespace

// The checkout pages rendered offscreen: the list in its states, and a sweep set by reads and by hand.
class TestCheckoutPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        // A new reader per test keeps the state of the previous one out. It is installed before a
        // page opens, so the page works with this one.
        m_reader = std::make_shared<SimulatedReader>();
        ReaderChannel::install(m_reader);
        // The server is shared by the tests; without this the exact request counts below would
        // include those of an earlier test.
        m_server.clearRequests();
    }

    void cleanup() { ReaderChannel::install(nullptr); }

    void listStates()
    {
        m_server.on("GET", kList, ScriptedResponse::json(QJsonArray{}));
        CheckoutRig::signIn(m_server.baseUrl());
        QmlUiServices services;
        PageHarness harness;
        show(services, harness);
        QVERIFY(harness.waitForText("No pending checkout inspections"));
        QVERIFY(harness.findByText("Checkout Inspections"));
        QVERIFY(harness.saveScreenshot("checkout-list-empty.png"));

        // Valid JSON of the wrong shape, an object instead of an array, has to show an error and
        // not pass for an empty list.
        m_server.on("GET", kList, ScriptedResponse::json(QJsonObject{}));
        QVERIFY(harness.clickName("refreshButton"));
        QVERIFY(harness.waitForText("Invalid response format"));
        QVERIFY(!harness.findByText("No pending checkout inspections"));

        // Pulling the list down fetches it again, in the failed state too.
        m_server.on("GET", kList, ScriptedResponse::json(QJsonArray{inspection({})}));
        // Counted once the failed refresh is on screen, so its request is already included and the
        // pull has to add exactly one.
        const int before = m_server.requestCount();
        QQuickItem *list = harness.findByName("inspectionList");
        QVERIFY(list);
        // Starts 40 pixels below the top edge of the list, in scene coordinates because the mouse
        // events go to the window.
        QPoint at = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        QTest::mousePress(harness.window(), Qt::LeftButton, {}, at);
        // Twelve moves of 25 pixels, 16 ms apart, pull the point 300 pixels down as a gradual drag
        // and not as one jump.
        for (int step = 0; step < 12; ++step) {
            at.ry() += 25;
            QTest::mouseMove(harness.window(), at, 16);
        }
        QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, at, 16);
        QTRY_COMPARE(m_server.requestCount(), before + 1);
        QVERIFY(harness.waitForText("Room 101"));
    }

    void sweepPageFollowsReadsAndTaps()
    {
        QJsonObject second = inspection({});
        second.insert("id", "chk-2");
        // The value taken out is a copy, so the renamed space has to be inserted again to take
        // effect.
        QJsonObject lobby = second.value("space").toObject();
        lobby.insert("name", "Lobby");
        second.insert("space", lobby);
        // One item has an explicit null status, one the default status and one no tag; the three
        // cards are expected to start as Pending alike.
        const QJsonObject first = inspection(
            {item("a", "E2000A", QJsonValue::Null), item("b", "E2000B"), item("c", QJsonValue::Null)},
            "Keys at the front desk");
        m_server.on("GET", kList, ScriptedResponse::json(QJsonArray{first, second}));
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
        // Holds the reply back for 600 ms, so that the sealing text and the disabled submit button
        // can be seen before the page closes.
        slow.delayBeforeHead = 600ms;
        m_server.on("POST", "/api/checkout/submit", slow);
        CheckoutRig::signIn(m_server.baseUrl());
        QmlUiServices services;
        PageHarness harness;
        show(services, harness);
        QVERIFY(harness.waitForText("Room 101"));
        QVERIFY(harness.findByText("HQ • Ground"));
        QVERIFY(harness.findByText("3 expected assets to verify"));
        QVERIFY(harness.findByText("Lobby"));
        QVERIFY(harness.saveScreenshot("checkout-list.png"));

        QVERIFY(harness.clickName("inspectionCard0"));
        QVERIFY(harness.waitForText("Room 101 Sweep"));
        QVERIFY(harness.findByText("RFID: E2000A"));
        QVERIFY(harness.findByText("RFID: No RFID"));
        for (const QString card : {"itemCard0", "itemCard1", "itemCard2"})
            QCOMPARE(
                PageHarness::childNamed(harness.findByName(card), "statusBadge")->property("text").toString(),
                QString("Pending"));
        QTRY_VERIFY(harness.findByName("startSweepButton")->isEnabled());
        QVERIFY(!harness.findByName("stopSweepButton")->isEnabled());
        QCOMPARE(harness.findByName("generalNotesField")->property("text").toString(),
                 QString("Keys at the front desk"));

        // A bar that is not found counts as hidden, so the check holds whether the page hides the
        // bar or removes it.
        const auto progressShown = [&harness] {
            QQuickItem *bar = harness.findByName("sweepProgress");
            return bar && bar->isVisible();
        };
        QVERIFY(harness.clickName("startSweepButton"));
        QTRY_VERIFY(harness.findByName("stopSweepButton")->isEnabled());
        QVERIFY(progressShown());
        QQuickItem *cardA = harness.findByName("itemCard0");
        // Lower case with a trailing blank, while the item stores E2000A: the match has to ignore
        // both.
        emit m_reader->tagRead("e2000a ");
        QTRY_COMPARE(PageHarness::childNamed(cardA, "statusBadge")->property("text").toString(),
                     QString("Present"));
        QVERIFY(harness.clickName("stopSweepButton"));
        QTRY_VERIFY(!progressShown());
        QQuickItem *cardB = harness.findByName("itemCard1");
        QCOMPARE(PageHarness::childNamed(cardB, "notesField")->property("text").toString(),
                 QString("Undetected during room RFID sweep."));
        // A present item has no notes field; one set damaged by hand gets it back.
        QVERIFY(!PageHarness::childNamed(cardA, "notesField")->isVisible());
        QVERIFY(harness.click(PageHarness::childNamed(cardA, "statusDamaged")));
        QTRY_VERIFY(PageHarness::childNamed(cardA, "notesField")->isVisible());
        QVERIFY(harness.typeText(PageHarness::childNamed(cardA, "notesField"), "Cracked screen"));
        QCOMPARE(PageHarness::childNamed(cardA, "statusBadge")->property("text").toString(),
                 QString("Damaged"));
        QVERIFY(harness.saveScreenshot("checkout-sweep.png"));

        QVERIFY(harness.clickName("submitButton"));
        QVERIFY(harness.waitForText("Sealing audit trail..."));
        QVERIFY(!harness.findByName("submitButton")->isEnabled());
        QVERIFY(harness.waitForText("Inspection report submitted and sealed successfully!"));
        // Back on the list, fetched again.
        QVERIFY(harness.waitForText("Checkout Inspections"));
        // The list, the report and the list again make three requests, so index 1 below is the
        // report.
        QTRY_COMPARE(m_server.requestCount(), 3);
        const QJsonObject sent = m_server.requests().at(1).json().toObject();
        // Whole objects are compared, so an additional key would fail too. The status set by hand
        // has to replace the Present that came from the read.
        QCOMPARE(sent.value("items").toArray().first().toObject(),
                 (QJsonObject{{"assetId", "a"}, {"status", "Damaged"}, {"notes", "Cracked screen"}}));
    }

private:
    // The callers declare the harness after the services, so it is destroyed first, while the
    // services its root was loaded with still exist.
    void show(QmlUiServices &services, PageHarness &harness)
    {
        services.registerRoute("/checkout", [] { return new CheckoutListScreen; });
        // A failing QVERIFY returns from the function it stands in, here only the lambda: the test
        // is marked failed and the route is still opened.
        [&] { QVERIFY(harness.loadRoot(&services)); }();
        services.replaceWithRoute("/checkout");
    }

    AppSandbox m_sandbox;
    std::shared_ptr<SimulatedReader> m_reader;
    TestHttpServer m_server;
};

QTEST_MAIN(TestCheckoutPage)
#include "tst_checkout_page.moc"
