/*
 * Checks the two lists on the way to a room audit, the campaigns and the rooms of one campaign,
 * through their controllers and without a view. Each test starts from the database that freshAudit
 * prepares and changes rows with SQL, mostly before it builds a screen, because the screens read
 * their data while they are constructed. Screens opened from a list are fetched from the rig's UI
 * by type. Actions that take time are kept and run to their end with AuditRig::run, which lets a
 * test look at the state in between.
 */
#include "core/settings_service.h"
#include "features/campaigns/campaign_space_list_screen.h"
#include "features/campaigns/inventory_campaign_list_screen.h"
#include "support/test_http_server.h"
#include "ui/campaign_test_data.h"

#include <QtTest>

using namespace CampaignTestData;

namespace {

// "title | subtitle" per card, with "| progress complete" for rooms.
QStringList cards(const QVariantList &list)
{
    // Only room cards have a "progress" entry, so its presence decides the form of the line. A
    // finished room reads "Room 102 | Head Office • Ground | 1 / 1 Audited done".
    QStringList lines;
    for (const QVariant &card : list) {
        const QVariantMap map = card.toMap();
        QString line = map.value("title").toString() + " | " + map.value("subtitle").toString();
        if (map.contains("progress"))
            line +=
                " | " + map.value("progress").toString() + (map.value("complete").toBool() ? " done" : "");
        lines << line;
    }
    return lines;
}

// A signed-in technician whose server address is a port nothing listens on.
bool signInToAClosedPort()
{
    // A connection to a closed port on the same machine is normally refused at once, so the
    // refresh fails quickly and needs no outside network.
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort());
    return runToEnd(SettingsService::setServerUrl(url)) && runToEnd(SettingsService::setToken("token")) &&
           runToEnd(SettingsService::saveUser("u-tech", "tech", "velquin_technician", {}));
}

} // namespace

class TestCampaignLists : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = freshAudit(m_sandbox); }
    void cleanup() { m_rig.reset(); }

    void campaignCards_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("card");
        QTest::newRow("as synced") << QVariantMap() << "Annual Count | Year 2025 • Ends 2025-12-19";
        QTest::newRow("date without time")
            << QVariantMap{{"end_date", "2026-01-31"}} << "Annual Count | Year 2025 • Ends 2026-01-31";
        // Without a date the label stays and the line ends in a blank, so the expected text has to
        // keep it.
        QTest::newRow("empty date") << QVariantMap{{"end_date", ""}} << "Annual Count | Year 2025 • Ends ";
    }

    void campaignCards()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, card);
        // Only the value of each entry is used and it goes to end_date in every campaign, which is
        // enough because the test data has just one. It must happen before the screen is built.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            AppDatabase::instance().execute("UPDATE inventory_campaigns SET end_date = ?", {it.value()});
        InventoryCampaignListScreen screen;
        QCOMPARE(screen.title(), QString("Inventory Campaigns"));
        // The first load is over when the constructor returns, so the cards can be compared
        // without waiting.
        QVERIFY(!screen.loading());
        QCOMPARE(screen.errorMessage(), QString());
        QCOMPARE(cards(screen.campaigns()), QStringList{card});
    }

    void aCampaignOpensItsRooms()
    {
        InventoryCampaignListScreen screen;
        screen.openCampaign(0);
        auto *rooms = m_rig->ui->lastShownAs<CampaignSpaceListScreen>();
        QVERIFY(rooms);
        QCOMPARE(rooms->title(), QString("Annual Count"));
    }

    void refreshWithoutASignInReadsWhatIsHeld()
    {
        InventoryCampaignListScreen screen;
        // The rows go after the screen has read them, so the list can only become empty if the
        // refresh reads the database again.
        AppDatabase::instance().execute("DELETE FROM inventory_assignments");
        AppDatabase::instance().execute("DELETE FROM inventory_campaigns");
        AuditRig::run(screen.refresh());
        QCOMPARE(screen.errorMessage(), QString());
        QVERIFY(screen.campaigns().isEmpty());
    }

    void aFailedRefreshShowsTheFailureInstead()
    {
        QVERIFY(signInToAClosedPort());
        InventoryCampaignListScreen screen;
        // Shows that a card was there before the refresh; otherwise the empty list at the end
        // would prove nothing.
        QCOMPARE(screen.campaigns().size(), 1);
        // The action is kept and not run to its end, so loading() can be seen while the refresh is
        // under way.
        const ScreenAction first = screen.refresh();
        QVERIFY(screen.loading());
        const ScreenAction second = screen.refresh(); // a double tap starts no second run
        AuditRig::run(first);
        // The second action has to come to an end as well, although it has no work of its own.
        AuditRig::run(second);
        // Only the start of the message is fixed; the rest describes the network failure and can
        // differ between systems.
        QVERIFY2(screen.errorMessage().startsWith("Failed to load campaigns: "),
                 qPrintable(screen.errorMessage()));
        QVERIFY(!screen.loading());
        QVERIFY(screen.campaigns().isEmpty());
    }

    void leavingDuringARefresh()
    {
        QVERIFY(signInToAClosedPort());
        // Created on the heap so that it can be deleted in the middle of the refresh, as happens
        // when the user leaves the page.
        auto *screen = new InventoryCampaignListScreen;
        const ScreenAction refreshing = screen->refresh();
        QVERIFY(screen->loading());
        screen->notifyClosed();
        delete screen;
        // The refresh resumes after its screen is gone. It has to end without using the screen and
        // without showing a failure that nobody is waiting for.
        AuditRig::run(refreshing);
        QVERIFY(m_rig->ui->messages().isEmpty());
    }

    void roomsWithTheirProgress()
    {
        AppDatabase &db = AppDatabase::instance();
        // Not held locally: an assignment of an unknown asset is left out.
        db.bulkInsert("inventory_assignments", {assignment("as-x", "gone", "s1")});
        db.execute("UPDATE inventory_assignments SET checked_at = '2026-01-01T00:00:00' WHERE id = 'as-b1'");
        // An empty time counts as not audited, just like a missing one. Of the four assignments in
        // Room 101 only as-a2 has a real time, which gives 1 / 4; counting the unknown asset would
        // make it 1 / 5.
        db.execute("UPDATE inventory_assignments SET checked_at = '' WHERE id = 'as-a1'");
        db.execute("UPDATE inventory_assignments SET checked_at = '2026-01-01T00:00:00' WHERE id = 'as-a2'");
        CampaignSpaceListScreen screen(campaignRow());
        QCOMPARE(screen.title(), QString("Annual Count"));
        QStringList lines = cards(screen.rooms());
        // Sorted so that the test does not depend on the order in which the screen lists the
        // rooms.
        lines.sort();
        QCOMPARE(lines, (QStringList{"Room 101 | Head Office • Ground | 1 / 4 Audited",
                                     "Room 102 | Head Office • Ground | 1 / 1 Audited done"}));
    }

    void aSavedAuditRefreshesTheRooms()
    {
        CampaignSpaceListScreen screen(campaignRow());
        // The position of the room is looked up by its id, since the order of the list is not
        // assumed; -1 means that it was not found.
        int room101 = -1;
        for (int i = 0; i < screen.rows().size(); ++i)
            if (screen.rows().at(i).value("space_id") == "s1") room101 = i;
        QVERIFY(room101 >= 0);
        // This action stays open as long as the audit page does and updates the rooms afterwards,
        // so it is kept here and finished only after the save.
        const ScreenAction opening = screen.openRoom(room101);
        screen.openRoom(room101); // a double tap opens it once
        QCOMPARE(m_rig->ui->openScreens().size(), 1);
        auto *audit = m_rig->ui->lastShownAs<CampaignSweepScreen>();
        QVERIFY(audit);
        QCOMPARE(audit->title(), QString("Room 101 Audit"));
        QCOMPARE(audit->spaceId(), QString("s1"));
        // Saving without a sweep or any change still marks all the room's assignments as audited,
        // hence 4 / 4 below. It also closes the audit, which lets the waiting openRoom go on.
        AuditRig::run(audit->saveAuditReport());
        AuditRig::run(opening);
        QVERIFY(cards(screen.rooms()).contains("Room 101 | Head Office • Ground | 4 / 4 Audited done"));
    }

    void backWithoutSavingChangesNothing()
    {
        CampaignSpaceListScreen screen(campaignRow());
        const ScreenAction opening = screen.openRoom(0);
        auto *audit = m_rig->ui->lastShownAs<CampaignSweepScreen>();
        QVERIFY(audit);
        // Makes a change that exists only on the audit page, so there is something to lose when
        // the page is closed.
        audit->setVariance(audit->expected()->items().value(0).assetId, "Missing");
        // Closes the page without a result, as the back button would, so openRoom has to end
        // without a save.
        m_rig->ui->complete(audit);
        AuditRig::run(opening);
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT COUNT(*) AS n FROM inventory_assignments WHERE synced = 0")
                     ->value("n")
                     .toInt(),
                 0);
    }

    void emptyAndFailingRoomLists()
    {
        AppDatabase::instance().execute("DELETE FROM inventory_assignments");
        // A campaign without assignments is a normal state: no rooms and no error text.
        CampaignSpaceListScreen empty(campaignRow());
        QVERIFY(empty.rooms().isEmpty());
        QCOMPARE(empty.errorMessage(), QString());
        // With the table gone the query itself fails, which separates a failed load from an empty
        // one.
        AppDatabase::instance().execute("DROP TABLE inventory_assignments");
        CampaignSpaceListScreen failing(campaignRow());
        QVERIFY(failing.errorMessage().startsWith("Failed to load spaces: "));
    }

private:
    AppSandbox m_sandbox;
    // Declared after the sandbox, so it is destroyed first, and cleanup() already releases it
    // after each test.
    std::unique_ptr<AuditRig> m_rig;
};

QTEST_MAIN(TestCampaignLists)
#include "tst_campaign_lists.moc"
