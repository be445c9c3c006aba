/*
 * Tests the room audit screen without its QML page: the rig opens the controller on a seeded room,
 * feeds it tag reads and runs its asynchronous actions to their end. Reads and hand decisions
 * change the expected and misplaced models, a stop settles what is still undecided, and a save
 * writes the result to the assignment table and closes the screen. The tests then look at the
 * models, the database rows, the simulated reader's calls and the messages and pops recorded by
 * the fake UI. Faults are planted before the step that should meet them.
 */
#include "core/settings_service.h"
#include "core/time_util.h"
#include "ui/campaign_test_data.h"

#include <QtTest>

using namespace CampaignTestData;

class TestCampaignSweep : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = freshAudit(m_sandbox); }
    void cleanup()
    {
        // The rig goes first, then the fixed clock that the report test may have set. Doing it
        // here rather than in that test also covers a check that fails halfway.
        m_rig.reset();
        TimeUtil::setClock({});
    }

    void opensOnTheRoomsAssignments()
    {
        CampaignSweepScreen *screen = m_rig->open();
        QCOMPARE(screen->title(), QString("Room 101 Audit"));
        QVERIFY(!screen->loading());
        QCOMPARE(screen->loadError(), QString());
        // a3 is expected here through its asset's room; b1 belongs to Room 102.
        QCOMPARE(AuditRig::decisions(screen->expected()),
                 (QStringList{"a1 Pending", "a2 Pending", "a3 Pending", "a4 Pending"}));
        QCOMPARE(screen->misplaced()->rowCount(), 0);
        // Rows follow the order a1 to a4, so index 3 is a4, the asset without a tag. No read can
        // ever decide it; a stop, a save or a hand must.
        const QModelIndex untagged = screen->expected()->index(3);
        QCOMPARE(untagged.data(AuditItemsModel::RfidRole).toString(), QString("No RFID"));
        QCOMPARE(screen->expected()->index(0).data(AuditItemsModel::RfidRole).toString(),
                 "RFID: " + tagOf("a1"));
        // Opening alone prepares the reader: the trigger has to work before a sweep runs, since
        // pressing it starts one, and the barcode scanner is off.
        QVERIFY(m_rig->reader->isTriggerEnabled());
        QVERIFY(m_rig->reader->isBarcodeScannerDisabled());
    }

    // A read decides an undecided or missing asset; a hand decision of misplaced or present stands.
    void readOfAnExpectedAsset_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // An empty "before" means that no decision is made by hand, so the asset is still pending
        // when the read arrives.
        QTest::newRow("pending") << ""
                                 << "None";
        QTest::newRow("missing by hand") << "Missing"
                                         << "None";
        QTest::newRow("misplaced by hand") << "Misplaced"
                                           << "Misplaced";
        QTest::newRow("present by hand") << "None"
                                         << "None";
    }

    void readOfAnExpectedAsset()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        CampaignSweepScreen *screen = m_rig->openScanning();
        if (!before.isEmpty()) screen->setVariance("a2", before);
        // The read comes in lower case with a space before and a newline after it. The last
        // scanned tag must still equal the plain one, so the text is normalized before it is
        // matched and shown.
        m_rig->read(" " + tagOf("a2").toLower() + "\n");
        QCOMPARE(screen->varianceOf("a2"), after);
        QCOMPARE(screen->lastScannedTag(), tagOf("a2"));
        QCOMPARE(screen->varianceOf("a1"), QString("Pending"));
    }

    void stopTurnsTheUndecidedMissing()
    {
        CampaignSweepScreen *screen = m_rig->openScanning();
        // Decided by hand and not read in this sweep, so the stop must leave both the decision and
        // the note alone.
        screen->setVariance("a3", "Misplaced");
        screen->setNote("a3", "In the corridor");
        m_rig->read(tagOf("a1"));
        AuditRig::run(screen->stopSweep());
        QVERIFY(!screen->scanning());
        QVERIFY(!m_rig->reader->isScanning());
        // a1 was read, a3 was decided by hand, and a2 and a4 were neither, so just those two turn
        // missing. a4 has no tag and ends up here in any sweep unless a hand decides it.
        QCOMPARE(AuditRig::decisions(screen->expected()),
                 (QStringList{"a1 None", "a2 Missing", "a3 Misplaced", "a4 Missing"}));
        QCOMPARE(screen->noteOf("a2"), QString("Undetected during room RFID sweep."));
        QCOMPARE(screen->noteOf("a3"), QString("In the corridor"));
        // A missing asset read in a later sweep is present after all.
        AuditRig::run(screen->startSweep());
        m_rig->read(tagOf("a2"));
        QCOMPARE(screen->varianceOf("a2"), QString("None"));
    }

    void readsOfOtherAssets_data()
    {
        QTest::addColumn<QVariantMap>("storedTags"); // asset id → tag stored instead of its own
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("misplaced");
        // The second read of the same tag must not add a second row.
        QTest::newRow("asset of another room, read twice")
            << QVariantMap() << QStringList{tagOf("b1"), tagOf("b1")} << QStringList{"b1 Misplaced"};
        // b2 is in no assignment of the campaign, so it can be recognised only through the assets
        // table.
        QTest::newRow("unlisted asset of another room")
            << QVariantMap() << QStringList{tagOf("b2")} << QStringList{"b2 Misplaced"};
        // c1 is where it belongs and the campaign does not ask for it, so there is nothing to
        // report.
        QTest::newRow("unlisted asset of this room")
            << QVariantMap() << QStringList{tagOf("c1")} << QStringList{};
        QTest::newRow("unknown tag") << QVariantMap() << QStringList{"E2FFFF"} << QStringList{};
        // Case is ignored on the stored side as well, so a lower-case tag still finds its asset.
        QTest::newRow("tag stored in lower case") << QVariantMap{{"b2", tagOf("b2").toLower()}}
                                                  << QStringList{tagOf("b2")} << QStringList{"b2 Misplaced"};
        // Blanks are trimmed from the read but not from the stored tag, so this one stays unknown.
        // Compare the lower-case row above, which is found.
        QTest::newRow("tag stored with spaces")
            << QVariantMap{{"b2", " " + tagOf("b2") + " "}} << QStringList{tagOf("b2")} << QStringList{};
        // Progress markers arrive on the same path as tags and must not be looked up as one; a
        // blank read is dropped too.
        QTest::newRow("progress markers and blanks")
            << QVariantMap() << QStringList{"__BATCH_PROGRESS__:3", "  "} << QStringList{};
    }

    void readsOfOtherAssets()
    {
        QFETCH(QVariantMap, storedTags);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, misplaced);
        // The stored tags are changed before the screen opens, so it meets them both while loading
        // and when looking up a read.
        for (auto it = storedTags.cbegin(); it != storedTags.cend(); ++it)
            AppDatabase::instance().execute("UPDATE assets SET rfid_tag = ? WHERE id = ?",
                                            {it.value(), it.key()});
        CampaignSweepScreen *screen = m_rig->openScanning();
        for (const QString &read : reads)
            m_rig->read(read);
        QCOMPARE(AuditRig::decisions(screen->misplaced()), misplaced);
        // None of these reads belongs to an expected asset, so the list must be untouched in each
        // case.
        QCOMPARE(AuditRig::decisions(screen->expected()),
                 (QStringList{"a1 Pending", "a2 Pending", "a3 Pending", "a4 Pending"}));
        // Row 0 is enough: each case that lists something lists a single asset, and that asset
        // belongs to Room 102.
        if (!misplaced.isEmpty()) {
            const QModelIndex item = screen->misplaced()->index(0);
            QCOMPARE(item.data(AuditItemsModel::ExpectedInRole).toString(), QString("Expected in: Room 102"));
            QCOMPARE(item.data(AuditItemsModel::NoteRole).toString(),
                     QString("Detected in sweep at Room 101."));
        }
    }

    void readsOutsideASweepAreIgnored()
    {
        CampaignSweepScreen *screen = m_rig->open();
        m_rig->read(tagOf("a1"));
        m_rig->read(tagOf("b1"));
        QCOMPARE(screen->varianceOf("a1"), QString("Pending"));
        QCOMPARE(screen->misplaced()->rowCount(), 0);
        // The read is dropped before anything is recorded, so not even the last scanned tag
        // changes.
        QCOMPARE(screen->lastScannedTag(), QString());
    }

    void droppingAMisplacedAssetForgetsIt()
    {
        CampaignSweepScreen *screen = m_rig->openScanning();
        m_rig->read(tagOf("b1"));
        m_rig->read(tagOf("b2"));
        screen->setNote("b1", "Borrowed");
        screen->dropMisplaced("b1");
        QCOMPARE(AuditRig::decisions(screen->misplaced()), QStringList{"b2 Misplaced"});
        // An asset in neither list has an empty variance, which is different from Pending.
        QCOMPARE(screen->varianceOf("b1"), QString());
        // Read again, it comes back with the sweep's own note.
        m_rig->read(tagOf("b1"));
        QCOMPARE(screen->noteOf("b1"), QString("Detected in sweep at Room 101."));
    }

    void saveWritesTheReport()
    {
        // With a fixed clock, down to the millisecond, the checked_at text and the generated row
        // id can be compared exactly.
        TimeUtil::setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345)); });
        // The signed-in user is stored before the save, which takes the auditor id from it.
        QVERIFY(runToEnd(SettingsService::saveUser("u-tech", "tech", "velquin_technician", {})));
        CampaignSweepScreen *screen = m_rig->openScanning();
        m_rig->read(tagOf("a1"));
        m_rig->read(tagOf("b1")); // assigned in Room 102
        m_rig->read(tagOf("b2")); // in no assignment
        screen->setVariance("a3", "Missing");
        screen->setNote("a3", "Taken home");
        screen->setNote("b2", "On the shelf");
        AuditRig::run(screen->saveAuditReport());

        const QString at = "2026-03-04T10:11:12.345";
        // Compares the columns that a save fills in for updated and added rows alike. The actual
        // space is s1 for whatever was found in this room, misplaced assets included, and null for
        // a missing one. synced is 0, which leaves the row waiting to be sent.
        const auto check = [&](const QString &id, const QVariant &actual, const QString &variance,
                               const QString &notes) {
            const QVariantMap row = assignmentRow(id);
            QCOMPARE(row.value("actual_space"), actual);
            QCOMPARE(row.value("variance").toString(), variance);
            QCOMPARE(row.value("notes").toString(), notes);
            QCOMPARE(row.value("checked_at").toString(), at);
            QCOMPARE(row.value("auditor_id").toString(), QString("u-tech"));
            QCOMPARE(row.value("synced").toInt(), 0);
        };
        check("as-a1", "s1", "None", "");
        // A save without a stop treats pending differently from a stop: here a2 becomes None,
        // whereas stopSweep would have made it Missing.
        check("as-a2", "s1", "None", ""); // undecided counts as present
        check("as-a3", QVariant(), "Missing", "Taken home");
        // b1 already has an assignment in Room 102, so that row is updated and no new one is added
        // for it.
        check("as-b1", "s1", "Misplaced", "Detected in sweep at Room 101.");
        // An underscore in LIKE matches any character, so it is escaped to match literally. The
        // doubled backslashes are for C++; SQLite sees temp\_% with a single backslash as the
        // escape character.
        const QList<QVariantMap> added = AppDatabase::instance().query(
            "SELECT * FROM inventory_assignments WHERE id LIKE 'temp\\_%' ESCAPE '\\'");
        QCOMPARE(added.size(), 1);
        // The id is made of temp_, the clock's milliseconds since the epoch, and the asset id.
        // Both sides start from the same local time, so the comparison holds in any time zone.
        QCOMPARE(added.first().value("id").toString(),
                 QString("temp_%1_b2")
                     .arg(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345)).toMSecsSinceEpoch()));
        QCOMPARE(added.first().value("campaign_id").toString(), kCampaign);
        // The added row keeps b2's own room as the expected space, while the check below finds s1
        // as the actual one.
        QCOMPARE(added.first().value("expected_space").toString(), QString("s2"));
        check(added.first().value("id").toString(), "s1", "Misplaced", "On the shelf");

        QCOMPARE(m_rig->ui->lastMessage().text,
                 QString("Audit checked and saved locally. Will sync automatically."));
        QCOMPARE(m_rig->ui->lastMessage().durationMs, 4000);
        QCOMPARE(m_rig->ui->pops().size(), 1);
        // The page closes with true, so whoever opened it can tell a saved audit from a page that
        // was just left.
        QCOMPARE(m_rig->ui->pops().first().second, QVariant(true));
    }

    void doubleTapSavesOnce()
    {
        CampaignSweepScreen *screen = m_rig->open();
        const ScreenAction first = screen->saveAuditReport();
        // Called before the first action has been run to its end, so it meets a save already under
        // way. It must still finish, without a second pop or message.
        const ScreenAction second = screen->saveAuditReport();
        AuditRig::run(first);
        AuditRig::run(second);
        QCOMPARE(m_rig->ui->pops().size(), 1);
        QCOMPARE(m_rig->ui->messages().size(), 1);
    }

    void aFailedSaveKeepsNothingAndTheDecisions()
    {
        // Makes the update of a3 fail inside SQLite. ABORT undoes just the failing statement and
        // keeps earlier ones of the same transaction, so a1's row can be clean afterwards only if
        // the save rolls the whole transaction back.
        AppDatabase::instance().execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON inventory_assignments "
            "WHEN NEW.asset_id = 'a3' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        CampaignSweepScreen *screen = m_rig->open();
        screen->setVariance("a1", "Missing");
        AuditRig::run(screen->saveAuditReport());
        QVERIFY(screen->readerMessage().startsWith("Failed to save locally: "));
        QVERIFY(screen->readerMessage().contains("disk full"));
        // The saving flag has to fall after a failure, or the retry below would be taken for a
        // double tap.
        QVERIFY(!screen->saving());
        QVERIFY(m_rig->ui->pops().isEmpty());
        // a1 came before the failing row: its update went back with the rest.
        QVERIFY(assignmentRow("as-a1").value("variance").isNull());
        QCOMPARE(screen->varianceOf("a1"), QString("Missing"));

        AppDatabase::instance().execute("DROP TRIGGER refuse");
        // The same screen saves again from the decisions it kept; nothing is entered a second
        // time.
        AuditRig::run(screen->saveAuditReport());
        QCOMPARE(assignmentRow("as-a1").value("variance").toString(), QString("Missing"));
        QCOMPARE(m_rig->ui->pops().size(), 1);
    }

    void reopeningShowsTheSavedAudit()
    {
        CampaignSweepScreen *screen = m_rig->openScanning();
        m_rig->read(tagOf("b2"));
        screen->setVariance("a2", "Missing");
        screen->setNote("a2", "Gone");
        AuditRig::run(screen->saveAuditReport());
        // The first screen is gone before the second opens, so what the second shows comes from
        // the database.
        delete screen;

        CampaignSweepScreen *again = m_rig->open();
        // a3 and a4 were undecided at the save and were stored as None, so they come back decided
        // rather than pending.
        QCOMPARE(AuditRig::decisions(again->expected()),
                 (QStringList{"a1 None", "a2 Missing", "a3 None", "a4 None"}));
        QCOMPARE(again->noteOf("a2"), QString("Gone"));
        // b2 returns from the row that the save added, and its expected room still resolves to a
        // name.
        QCOMPARE(AuditRig::decisions(again->misplaced()), QStringList{"b2 Misplaced"});
        QCOMPARE(again->misplaced()->index(0).data(AuditItemsModel::ExpectedInRole).toString(),
                 QString("Expected in: Room 102"));
    }

    void readerFailures()
    {
        // Set before opening because the screen connects by itself when it opens.
        m_rig->reader->setConnectFailure(PlatformException("UNAVAILABLE", "reader asleep"));
        CampaignSweepScreen *screen = m_rig->open("s1", "Room 101", false);
        QTRY_VERIFY(!screen->readerMessage().isEmpty());
        QVERIFY(!screen->connected());
        AuditRig::run(screen->startSweep());
        // A start without a connection puts its own hint in place of the connect error and does
        // not enter the sweep.
        QCOMPARE(screen->readerMessage(), QString("Connect the RFID reader first"));
        QVERIFY(!screen->scanning());
    }

    void aFailedStartLeavesTheSweepToStop()
    {
        m_rig->reader->setFailure("startScan", PlatformException("BUSY", "radio busy"));
        CampaignSweepScreen *screen = m_rig->openScanning();
        // The screen stays in the sweep although the reader refused to start, so the user still
        // has a stop to press.
        QVERIFY(screen->scanning());
        QVERIFY(!screen->readerMessage().isEmpty());
        // The stop is refused by the reader as well. It must end the sweep all the same and settle
        // the undecided assets, as a1 shows.
        m_rig->reader->setFailure("stopScan", PlatformException("BUSY", "radio busy"));
        AuditRig::run(screen->stopSweep());
        QVERIFY(!screen->scanning());
        QCOMPARE(screen->varianceOf("a1"), QString("Missing"));
    }

    void aSilentReaderLeavesTheScreenUsable()
    {
        // An hour in milliseconds, so the connection is still pending for the whole test. Deciding
        // by hand and saving must not wait for it.
        m_rig->reader->setLatency(60 * 60 * 1000, "connect");
        CampaignSweepScreen *screen = m_rig->open("s1", "Room 101", false);
        QVERIFY(!screen->connected());
        screen->setVariance("a1", "Missing");
        AuditRig::run(screen->saveAuditReport());
        QCOMPARE(assignmentRow("as-a1").value("variance").toString(), QString("Missing"));
    }

    void trigger_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::newRow("topmost") << false;
        QTest::newRow("covered by another page") << true;
    }

    // On the topmost page a press gives one startScan and the release one stopScan, after which
    // the unread a1 is missing. Under another page both counts stay 0 and a1 stays pending, so a
    // hidden audit is not changed by a trigger meant for the page above.
    void trigger()
    {
        QFETCH(bool, covered);
        CampaignSweepScreen *screen = m_rig->open();
        m_rig->ui->setCovered(covered);
        m_rig->reader->pressTrigger();
        QTRY_COMPARE(m_rig->reader->callCount("startScan"), covered ? 0 : 1);
        QCOMPARE(screen->scanning(), !covered);
        m_rig->reader->releaseTrigger();
        QTRY_COMPARE(m_rig->reader->callCount("stopScan"), covered ? 0 : 1);
        QVERIFY(!screen->scanning());
        QCOMPARE(screen->varianceOf("a1"), QString(covered ? "Pending" : "Missing"));
    }

    void closingDuringASweepStopsIt()
    {
        CampaignSweepScreen *screen = m_rig->openScanning();
        QVERIFY(m_rig->reader->isScanning());
        screen->notifyClosed();
        // Closing only begins the stop, hence the wait until the reader reports it.
        QTRY_VERIFY(!m_rig->reader->isScanning());
        // Its subscriptions are gone: reads and trigger presses reach it no more.
        m_rig->read(tagOf("a1"));
        m_rig->reader->pressTrigger();
        // Gives a start that slipped through time to reach the reader. The one startScan counted
        // below is that of openScanning.
        QTest::qWait(50);
        QVERIFY(!screen->scanning());
        QCOMPARE(m_rig->reader->callCount("startScan"), 1);
        // Closing stops the reader without settling the audit: unlike stopSweep, it leaves a1
        // pending.
        QCOMPARE(screen->varianceOf("a1"), QString("Pending"));
    }

    void loadFailureShowsAlone()
    {
        // Without the table the load itself fails, and the error text is the way to tell that from
        // an empty room.
        AppDatabase::instance().execute("DROP TABLE inventory_assignments");
        CampaignSweepScreen *screen = m_rig->open("s1", "Room 101", false);
        QVERIFY(screen->loadError().startsWith("Failed to load items: "));
        QVERIFY(!screen->loading());
        // Compared with the count from before, so the check is about the save alone: after a
        // failed load it must not close the page as if a report had been written.
        const int pops = int(m_rig->ui->pops().size());
        AuditRig::run(screen->saveAuditReport());
        QCOMPARE(m_rig->ui->pops().size(), pops);
    }

private:
    // Declared before the rig, so it is destroyed after it and outlasts the screens that use its
    // data.
    AppSandbox m_sandbox;
    std::unique_ptr<AuditRig> m_rig;
};

QTEST_MAIN(TestCampaignSweep)
#include "tst_campaign_sweep.moc"
