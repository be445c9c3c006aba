/*
 * Drives the campaign pages through a loaded QML scene, finding, clicking and reading controls by
 * their text or object name. The sandbox is reset and a new simulated reader installed before each
 * test, and a test then builds its own services and harness and navigates to the list. The audit
 * test is one long flow from list to rooms, sweep, hand decisions and save, so its steps depend on
 * the ones before. It ends by reading the assignment rows back from the database, which ties what
 * the page showed to what was stored.
 */
#include "features/campaigns/inventory_campaign_list_screen.h"
#include "support/page_harness.h"
#include "ui/campaign_test_data.h"
#include "ui/qml_ui_services.h"

#include <QtTest>

using namespace CampaignTestData;

namespace {

// The named control inside the card that shows this title.
QQuickItem *inCard(PageHarness &harness, const QString &title, const QString &objectName)
{
    // Climbs from the title towards the root and takes the first ancestor that holds the named
    // control. Cards share object names, so starting at the title finds that card's own control
    // before reaching the list around the cards. Null comes back if the title is not shown or no
    // ancestor holds the name.
    for (QQuickItem *item = harness.findByText(title); item; item = item->parentItem())
        if (QQuickItem *found = PageHarness::childNamed(item, objectName)) return found;
    return nullptr;
}

} // namespace

class TestCampaignPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        m_reader = std::make_shared<SimulatedReader>();
        ReaderChannel::install(m_reader);
    }

    // Takes the reader out of the channel; the fixture's own pointer lives on until the next init
    // replaces it.
    void cleanup() { ReaderChannel::install(nullptr); }

    void emptyCampaignList()
    {
        QmlUiServices services;
        PageHarness harness;
        show(services, harness);
        QVERIFY(harness.waitForText("Inventory Campaigns"));
        QVERIFY(harness.waitForText("No active inventory campaigns synced."));
        QVERIFY(harness.findByText("Sync now"));
        QVERIFY(harness.saveScreenshot("campaigns-empty.png"));
    }

    void auditARoomFromTheList()
    {
        addCampaign();
        QmlUiServices services;
        PageHarness harness(QSize(480, 1100));
        show(services, harness);
        QVERIFY(harness.waitForText("Year 2025 • Ends 2025-12-19"));
        QVERIFY(harness.saveScreenshot("campaigns-list.png"));
        // The list page's entry transition is still running when its texts first show.
        QTest::qWait(300);
        QVERIFY(harness.clickText("Annual Count"));
        QVERIFY(harness.waitForText("Head Office • Ground"));
        // This count belongs to Room 101 with its four expected assets and has to read 4 / 4 after
        // the save; the 0 / 1 below is another room's.
        QVERIFY(harness.waitForText("0 / 4 Audited"));
        QVERIFY(harness.findByText("0 / 1 Audited"));
        QVERIFY(harness.clickText("Room 101"));

        QVERIFY(harness.waitForText("Room 101 Audit"));
        QVERIFY(harness.waitForText("EXPECTED ASSETS (4)"));
        QVERIFY(harness.findByText("No RFID"));
        QTRY_VERIFY(harness.findByName("startButton")->isEnabled());
        QVERIFY(!harness.findByName("stopButton")->isEnabled());
        // Of the two tags, a1 is expected here and b2 is not, hence exactly one misplaced asset
        // below.
        m_reader->setTags({{tagOf("a1"), -40}, {tagOf("b2"), -55}});
        QVERIFY(harness.clickName("startButton"));
        QVERIFY(harness.waitForText("MISPLACED / EXTRA ASSETS DETECTED (1)"));
        QVERIFY(harness.findByText("Expected in: Room 102"));
        // Both tags are read in the same sweep in no promised order, so either may be the last.
        QTRY_VERIFY(harness.findByText("Last Scanned Tag: " + tagOf("b2")) ||
                    harness.findByText("Last Scanned Tag: " + tagOf("a1")));
        QVERIFY(harness.findByName("sweepProgress")->isVisible());
        QVERIFY(harness.clickName("stopButton"));
        QTRY_VERIFY(!harness.findByName("sweepProgress"));

        // By hand: Chair was missed but is there after all; Lamp is in another room.
        QVERIFY(harness.click(inCard(harness, "Chair", "decisionNone")));
        // After the stop Chair, Lamp and the fourth asset are missing. Two are changed by hand,
        // the fourth is left alone.
        QVERIFY(harness.click(inCard(harness, "Lamp", "decisionMisplaced")));
        QQuickItem *notes = inCard(harness, "Lamp", "notesField");
        QVERIFY(notes && notes->isVisible());
        // The note written by the stop survives the change from missing to misplaced. Typing then
        // replaces it, as the saved row holds the new words alone.
        QCOMPARE(notes->property("text").toString(), QString("Undetected during room RFID sweep."));
        QVERIFY(harness.typeText(notes, "Seen in Room 102"));
        QVERIFY(harness.saveScreenshot("campaign-audit.png"));

        QVERIFY(harness.clickName("saveButton"));
        QVERIFY(harness.waitForText("Audit checked and saved locally. Will sync automatically."));
        QVERIFY(harness.waitForText("4 / 4 Audited"));
        QVERIFY(harness.saveScreenshot("campaign-rooms-after-save.png"));
        QCOMPARE(assignmentRow("as-a2").value("variance").toString(), QString("None"));
        QCOMPARE(assignmentRow("as-a3").value("variance").toString(), QString("Misplaced"));
        QCOMPARE(assignmentRow("as-a3").value("notes").toString(), QString("Seen in Room 102"));
        QCOMPARE(assignmentRow("as-a4").value("variance").toString(), QString("Missing"));
    }

private:
    void show(QmlUiServices &services, PageHarness &harness)
    {
        // The route has to exist before it is requested, and the root must be loaded before the
        // navigation has a place to show the page.
        services.registerRoute("/campaigns", [] { return new InventoryCampaignListScreen; });
        QVERIFY(harness.loadRoot(&services));
        services.replaceWithRoute("/campaigns");
    }

    AppSandbox m_sandbox;
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestCampaignPage)
#include "tst_campaign_page.moc"
