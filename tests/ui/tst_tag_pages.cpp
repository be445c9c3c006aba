// The bulk commissioning and tag assignment pages rendered offscreen: what they show in each state and
// what a tap does.
#include "features/commission/commission_screen.h"
#include "features/tag_assign/tag_assign_screen.h"
#include "support/page_harness.h"
#include "ui/tag_test_data.h"

#include <QPointer>
#include <QQuickItem>
#include <QtTest>

using namespace TagTestData;

// Each test fills the sandbox with assets, scripts the simulated reader where it needs to, and
// only then builds a screen and loads its page. The checks go through texts and object names on
// the page, and through the stored records where a tap should have changed or spared them.
class TestTagPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        // Built after the sandbox reset, so the rig starts on the emptied sandbox and not on data
        // of the test before.
        m_rig = std::make_unique<Rig>();
    }

    // The rig goes here, so the next init resets the sandbox with no rig alive.
    void cleanup() { m_rig.reset(); }

    void commissionEmpty()
    {
        // The screen is declared before the harness, so the page is destroyed before the
        // controller it shows. The other tests keep the same order.
        CommissionScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("CommissionPage", &screen));
        QVERIFY(harness.waitForText("No assets to tag"));
        QVERIFY(harness.findByText("Sync data from the server first"));
        QVERIFY(harness.findByText("Bulk Tag Assign"));
        QVERIFY(!harness.findByName("writeAllButton"));
        QVERIFY(harness.saveScreenshot("commission-empty.png"));
    }

    void commissionWritesAll()
    {
        // Three assets stay pending and a4, confirmed below, counts as done. The long name is
        // there to strain the row layout.
        addAssets({asset("a1", code(1), {{"name", "Office chair"}}), asset("a2", code(2), {{"name", "Desk"}}),
                   asset("a3", code(3),
                         {{"name", "Height-adjustable standing desk with cable tray and monitor arm, left"}}),
                   asset("a4", "E200abcd", {{"name", "Old laptop"}})});
        confirm("a4");
        // Slows each write, so the run lasts long enough for its progress to be seen.
        m_rig->reader->setLatency(40, "writeEpc");
        CommissionScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("CommissionPage", &screen));
        QVERIFY(harness.waitForText("PENDING (3)"));
        QVERIFY(harness.waitForText("DONE (1)"));
        // A 24-digit code is shown in groups of 4, 4, 4, 4 and 8 digits; the short code of a4
        // below appears as it is stored.
        QVERIFY(harness.findByText("0001-2000-0005-0004-00000002"));
        QVERIFY(harness.findByText("E200abcd"));
        QVERIFY(harness.findByText("Write All (3)"));
        QVERIFY(harness.saveScreenshot("commission-pending.png"));

        QVERIFY(harness.clickName("writeAllButton"));
        QTRY_VERIFY(harness.findByName("runProgress"));
        QVERIFY(!harness.findByName("writeAllButton"));
        // Rows do not react while a run is under way.
        harness.clickText("Desk");
        // Three delayed writes have to finish first, hence the explicit time limit.
        QVERIFY(harness.waitForText("All 3 tags written!", 5000));
        QVERIFY(!harness.findByName("runProgress"));
        QVERIFY(harness.waitForText("DONE (4)"));
        QTRY_VERIFY(!harness.findByText("PENDING (3)"));
        QVERIFY(!harness.findByName("writeAllButton"));
        // One write per pending asset. The tap on "Desk" during the run would have made it four,
        // and writing a4 again would have too.
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 3);
        QVERIFY(harness.saveScreenshot("commission-done.png"));
    }

    void commissionTapWritesOne()
    {
        addAssets(
            {asset("a1", code(1), {{"name", "Office chair"}}), asset("a2", code(2), {{"name", "Desk"}})});
        // A reply other than "OK" counts as a failure, and its text ends up in the message.
        m_rig->reader->setWriteReply(QStringLiteral("Tag locked"));
        CommissionScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("CommissionPage", &screen));
        QVERIFY(harness.waitForText("Desk"));
        QVERIFY(harness.clickText("Desk"));
        QVERIFY(harness.waitForText("Write failed: Tag locked"));
        // Both assets are still pending: a failed write leaves the asset where it was.
        QVERIFY(harness.findByText("PENDING (2)"));
        QVERIFY(harness.saveScreenshot("commission-failed.png"));
        // The same row can be tapped again at once; nothing has to be reset after a failure.
        m_rig->reader->setWriteReply(QStringLiteral("OK"));
        QVERIFY(harness.clickText("Desk"));
        QVERIFY(harness.waitForText("Written!"));
        QVERIFY(harness.waitForText("DONE (1)"));
        // Only the written asset is recorded, once: the failed attempt left no record.
        QCOMPARE(recordedAssets(), QStringList{"a2"});
    }

    void tagAssignEmpty()
    {
        TagAssignScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("TagAssignPage", &screen));
        QVERIFY(harness.waitForText("No pending tag assignments"));
        QVERIFY(harness.findByText("Create assets in the web portal first"));
        QVERIFY(harness.findByText("Tag Assignment"));
    }

    void tagAssignFlow()
    {
        addAssets(
            {asset("a1", code(1), {{"name", "Office chair"}}), asset("a2", code(2), {{"name", "Desk"}})});
        // Puts a2 among the done rows before the screen loads its list.
        confirm("a2");
        TagAssignScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("TagAssignPage", &screen));
        QVERIFY(harness.waitForText("PENDING (1) — needs tag write"));
        QVERIFY(harness.waitForText("DONE (1) — tag already assigned"));
        QVERIFY(harness.saveScreenshot("tag-assign-list.png"));
        // Done rows do not open.
        harness.clickText("Desk");
        QVERIFY(!screen.assignView());

        QVERIFY(harness.clickText("Office chair"));
        QVERIFY(harness.waitForText("Target EPC"));
        QVERIFY(harness.findByText(code(1)));
        QVERIFY(harness.findByText("0001-2000-0005-0004-00000001"));
        QVERIFY(harness.findByText("Read-back"));
        QVERIFY(harness.findByText("—"));
        QVERIFY(harness.findByText("Write & Verify"));
        // Confirming is offered only after a write has gone through; before that, and after a
        // failed write, the button is absent.
        QVERIFY(!harness.findByName("confirmButton"));

        // Without a reply the write stays under way, which lets the test see "Writing...", and
        // then ends as TIMEOUT.
        m_rig->reader->setWriteReply(std::nullopt);
        QVERIFY(harness.clickName("writeButton"));
        QVERIFY(harness.waitForText("Writing..."));
        // The button stays in place but disabled, so a second write cannot be started over the
        // first.
        QVERIFY(!harness.findByName("writeButton")->isEnabled());
        QVERIFY(harness.waitForText("Write failed: TIMEOUT"));
        QVERIFY(!harness.findByName("confirmButton"));
        QVERIFY(harness.saveScreenshot("tag-assign-failed.png"));

        m_rig->reader->setWriteReply(QStringLiteral("OK"));
        QVERIFY(harness.clickName("writeButton"));
        QVERIFY(harness.waitForText("Tag written! Ready to stick."));
        QVERIFY(harness.findByText("Tag Stuck — Confirm"));
        // Read from the named item, because the same code also stands under "Target EPC" and a
        // search by text would find that one.
        QCOMPARE(harness.findByName("readBackText")->property("text").toString(), code(1));
        QVERIFY(!harness.findByName("writeButton"));
        QVERIFY(harness.saveScreenshot("tag-assign-written.png"));

        // The confirmation, not the write, completes the assignment: a1 becomes Active and gets
        // its record.
        QVERIFY(harness.clickName("confirmButton"));
        QVERIFY(harness.waitForText("DONE (2) — tag already assigned"));
        QVERIFY(!harness.findByText("Target EPC"));
        QCOMPARE(statusOf("a1"), QString("Active"));
        QCOMPARE(recordedAssets(), QStringList{"a1"});
    }

    void tagAssignReadBackDiffers()
    {
        addAssets({asset("a1", code(1), {{"name", "Office chair"}})});
        // Makes the read-back return a code other than the one written, while the write itself
        // succeeds.
        m_rig->reader->setReply("getTagList", QVariantList{"E28011700000000000000009"});
        TagAssignScreen screen;
        PageHarness harness;
        QVERIFY(harness.loadPage("TagAssignPage", &screen));
        QVERIFY(harness.waitForText("Office chair"));
        QVERIFY(harness.clickText("Office chair"));
        QVERIFY(harness.clickName("writeButton"));
        QVERIFY(harness.waitForText(
            "Tag written, but it reads back as another code. Check the tag before sticking it."));
        QCOMPARE(harness.findByName("readBackText")->property("text").toString(),
                 QString("E28011700000000000000009"));
        // A differing read-back warns but does not block: the user may still confirm.
        QVERIFY(harness.findByName("confirmButton"));
        QVERIFY(harness.saveScreenshot("tag-assign-read-back-differs.png"));
        QVERIFY(harness.clickText("Cancel"));
        QVERIFY(harness.waitForText("PENDING (1) — needs tag write"));
        // Cancelling after a successful write keeps the asset pending and stores nothing.
        QVERIFY(tagRecords().isEmpty());
    }

private:
    AppSandbox m_sandbox;
    // Declared after the sandbox, so it is also destroyed before it.
    std::unique_ptr<Rig> m_rig;
};

QTEST_MAIN(TestTagPages)
#include "tst_tag_pages.moc"
