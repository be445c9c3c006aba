// The space inventory's controller on a real database: the load and its lists, reads from the reader
// in and outside sweep mode, codes from the camera, the reassignment of a misplaced asset, the reader
// controls and the submission with what it writes.
#include "core/rfid_service.h"
#include "core/time_util.h"
#include "features/sweep/sweep_scanner_screen.h"
#include "ui/space_inventory_rig.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace SpaceInventoryTestData;

namespace {

// Local time that init() installs as the clock, so that what the screen takes from TimeUtil does
// not depend on when the test runs.
const QDateTime kNow(QDate(2026, 1, 2), QTime(3, 4, 5, 60), Qt::LocalTime);

// Ids of the assets the screen holds as found. The tests compare the whole list, so an asset
// marked by mistake fails a test just as a missed one does.
QStringList foundIds(const SpaceInventoryScreen *screen)
{
    return screen->state().found.keys();
}

} // namespace

// Each test gets an emptied sandbox, the same five assets and a rig that has not opened its screen
// yet. A test that needs more rows adds them before m_rig->open(), because the room is loaded from
// the database there.
class TestSpaceInventoryScreen : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the sandbox is reset before the first row is written, and the rig comes
    // last, when the data and the clock are in place.
    void init()
    {
        RFIDService::initialize();
        m_sandbox.reset();
        addLocations();
        TimeUtil::setClock([] { return kNow; });
        // Four assets belong to the room under test and "far" to s2. The odd values are
        // deliberate: a2 has its tag and its QR code in lower case, to tell normalised from exact
        // matching, and a3 has no tag, so no read can find it. Assets without a "qr_code" of their
        // own answer to "QR-" and their id, as in "QR-a4".
        addAssets({asset("a1", "E200AA01", {{"name", "Desk"}, {"category", "Furniture"}}),
                   asset("a2", "e200aa02", {{"name", "Laptop"}, {"category", "IT"}, {"qr_code", "qr-lower"}}),
                   asset("a3", QVariant(), {{"name", "Chair"}, {"category", "Seating"}}),
                   asset("a4", "E200AA04", {{"name", "Printer"}, {"category", "IT"}}),
                   asset("far", "E200FF01",
                         {{"name", "Projector"}, {"space_id", "s2"}, {"space_name", "Room 102"}})});
        m_rig = std::make_unique<SpaceInventoryRig>();
    }

    void cleanup()
    {
        // The screen goes while the fixed clock is still in place. The empty function then takes
        // the clock away, so it does not leak into whatever runs next.
        m_rig.reset();
        TimeUtil::setClock({});
    }

    void loadShowsTheRoomByCategory()
    {
        addAssignment("as1", "a1", "c1");
        addCustody("QR-a4");
        addWorkOrder("w1", "a4", "Open");
        SpaceInventoryScreen *screen = m_rig->open();
        QCOMPARE(screen->title(), QString("Room 101"));
        QCOMPARE(screen->locationLine(), QString("Head Office › Ground"));
        QCOMPARE(screen->spaceType(), QString("Office"));
        QCOMPARE(screen->totalCount(), 4);
        // The three rows added above fall on two assets: a1 has the assignment, a4 the custody,
        // matched through its QR code, and the work order.
        QCOMPARE(screen->taskCount(), 2);
        QCOMPARE(screen->missingCount(), 4);
        // Groups in the order their first asset comes by name: Chair, Desk, Laptop, Printer.
        QCOMPARE(SpaceInventoryRig::lines(screen->roomAssets()),
                 (QStringList{"# SEATING", "Chair", "# FURNITURE", "Desk", "# IT", "Laptop", "Printer"}));
        // The dashboard is sorted by name alone, without categories. Its found heading stays at a
        // count of 0, whereas the unexpected section has no heading as long as it is empty.
        QCOMPARE(SpaceInventoryRig::lines(screen->dashboard()),
                 (QStringList{"# FOUND ASSETS (0)", "# MISSING / UNVERIFIED (4)", "Chair", "Desk", "Laptop",
                              "Printer"}));
    }

    void unknownRoomSaysSo()
    {
        SpaceInventoryScreen *screen = m_rig->open("nowhere");
        QCOMPARE(
            screen->errorMessage(),
            QString("Room not found in local database.\nTap Sync to pull the latest data from the server."));
        // The title keeps its placeholder, since no row was there to supply a name.
        QCOMPARE(screen->title(), QString("Loading…"));
    }

    void failingDatabaseSaysWhat()
    {
        // The database has to break before open(), because the load that is to fail runs there.
        // Only the start of the message is compared, as the rest is the database's own wording.
        m_sandbox.breakDatabase();
        SpaceInventoryScreen *screen = m_rig->open();
        QVERIFY2(screen->errorMessage().startsWith("Failed to load room: "),
                 qPrintable(screen->errorMessage()));
    }

    // The reads of a row are sent in order to one screen. "messages" is also the number of strong
    // pulses expected, since each asset newly found gives one of both.
    void reads_data()
    {
        QTest::addColumn<bool>("sweepMode");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("unexpected");
        QTest::addColumn<int>("messages");

        QTest::newRow("outside sweep mode, e.g. the trigger")
            << false << QStringList{"E200AA01"} << QStringList{"a1"} << QStringList{} << 1;
        // The read becomes E200AA02 once its blank and line break are gone, and so does the stored
        // e200aa02. Normalising one side only would leave this asset missing.
        QTest::newRow("key trimmed and upper-cased on both sides")
            << true << QStringList{" E200aa02\n"} << QStringList{"a2"} << QStringList{} << 1;
        QTest::newRow("repeat shows nothing and adds no unexpected")
            << true << QStringList{"E200AA01", "E200AA01"} << QStringList{"a1"} << QStringList{} << 1;
        // Both spellings end up as the one key E200FF01. An unexpected tag is counted silently: no
        // message and no pulse.
        QTest::newRow("another room's asset is unexpected")
            << true << QStringList{"E200FF01", "e200ff01"} << QStringList{} << QStringList{"E200FF01"} << 0;
        // Only the third read is a tag. If the marker text were taken for one, it would turn up in
        // the unexpected list, which has to stay empty here.
        QTest::newRow("blanks and progress markers ignored")
            << false << QStringList{"  ", "__BATCH_PROGRESS__:5", "E200AA04"} << QStringList{"a4"}
            << QStringList{} << 1;
    }

    void reads()
    {
        QFETCH(bool, sweepMode);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, found);
        QFETCH(QStringList, unexpected);
        QFETCH(int, messages);
        SpaceInventoryScreen *screen = m_rig->open();
        // Outside sweep mode the reads go to the same screen without this step and must count just
        // the same.
        if (sweepMode) QVERIFY(m_rig->finish(screen->enterSweepMode()));
        for (const QString &read : reads)
            m_rig->read(read);
        QCOMPARE(foundIds(screen), found);
        QCOMPARE(screen->state().unexpected.keys(), unexpected);
        QCOMPARE(m_rig->ui->messages().size(), messages);
        QCOMPARE(m_rig->haptics.fake->pulses.count(HapticPattern::Strong), messages);
        // The dashboard agrees with the counters.
        QCOMPARE(screen->dashboard()->keys(SpaceInventoryScreen::FoundSection), found);
        QCOMPARE(screen->dashboard()->keys(SpaceInventoryScreen::UnexpectedSection), unexpected);
        // Only the size is compared here. With one asset found, three of the room's four remain
        // missing, and the list must hold as many rows as the counter says.
        QCOMPARE(screen->dashboard()->keys(SpaceInventoryScreen::MissingSection).size(),
                 screen->missingCount());
    }

    void foundByReadSaysSoBriefly()
    {
        SpaceInventoryScreen *screen = m_rig->open();
        m_rig->read("E200AA01");
        const FakeUiServices::Message message = m_rig->ui->lastMessage();
        QCOMPARE(message.text, QString("✅ Desk marked as Found via RFID"));
        QCOMPARE(message.tone, Tone::Success);
        QCOMPARE(message.durationMs, 1000);
        QCOMPARE(m_rig->haptics.fake->pulses, QList<HapticPattern>{HapticPattern::Strong});
        // Toggles say nothing and do not vibrate.
        screen->setFound("a1", false);
        // a3 has no tag, so marking it by hand is the only way to find it without a code. The
        // counts below must still be those of the single read.
        screen->setFound("a3", true);
        QCOMPARE(m_rig->ui->messages().size(), 1);
        QCOMPARE(m_rig->haptics.fake->pulses.size(), 1);
        QCOMPARE(foundIds(screen), QStringList{"a3"});
        QCOMPARE(SpaceInventoryRig::lines(screen->dashboard()),
                 (QStringList{"# FOUND ASSETS (1)", "Chair", "# MISSING / UNVERIFIED (3)", "Desk", "Laptop",
                              "Printer"}));
        // Row 0 is the heading "# SEATING", so row 1 is the chair. The room list has to carry the
        // new state as well as the dashboard.
        const QModelIndex chairCard = screen->roomAssets()->index(1);
        QVERIFY(chairCard.data(SpaceAssetListModel::FoundRole).toBool());
    }

    // Thousands of reads arrive in one burst: the lists change row by row, never from scratch.
    void readBurstMovesRowsOnly()
    {
        QList<QVariantMap> rows;
        // Numbers are padded with zeros to a fixed width, for example b0007 with the tag
        // E200BB000007, so that sorting as text and sorting by number agree.
        for (int i = 0; i < 3000; ++i)
            rows.append(asset(QString("b%1").arg(i, 4, 10, QLatin1Char('0')),
                              QString("E200BB%1").arg(i, 6, 10, QLatin1Char('0'))));
        addAssets(rows);
        SpaceInventoryScreen *screen = m_rig->open();
        m_rig->dashboardTester.reset(); // it re-checks the whole list on every change
        m_rig->roomTester.reset();
        // A reset would make a view drop its rows and its scroll position, so none is allowed. The
        // spies are attached after open(), which keeps the initial load out of the counts.
        QSignalSpy roomResets(screen->roomAssets(), &QAbstractItemModel::modelReset);
        QSignalSpy dashboardResets(screen->dashboard(), &QAbstractItemModel::modelReset);
        QSignalSpy moves(screen->dashboard(), &QAbstractItemModel::rowsInserted);
        // The reads run from the highest number down, so rows cannot simply be appended in the
        // order of the load.
        for (int i = 2999; i >= 0; --i)
            m_rig->read(QString("E200BB%1").arg(i, 6, 10, QLatin1Char('0')));
        // These 500 tags belong to no asset. The number is not padded, but E2FFFF0 to E2FFFF499
        // are still all different.
        for (int i = 0; i < 500; ++i)
            m_rig->read(QString("E2FFFF%1").arg(i));
        QCOMPARE(roomResets.size(), 0);
        QCOMPARE(dashboardResets.size(), 0);
        // One insertion for each read: 3000 found and 500 unexpected. The heading of the
        // unexpected section must therefore arrive together with its first tag and not in an
        // insertion of its own.
        QCOMPARE(moves.size(), 3500);
        QCOMPARE(screen->foundCount(), 3000);
        QCOMPARE(screen->unexpectedCount(), 500);
        // The burst found all the added assets, which leaves the four that init() put into this
        // room. They follow in the order of their names: Chair, Desk, Laptop, Printer.
        QCOMPARE(screen->missingCount(), 4);
        QCOMPARE(screen->dashboard()->keys(SpaceInventoryScreen::MissingSection),
                 (QStringList{"a3", "a1", "a2", "a4"}));
        // Three headings and their rows: 3000 found, 500 unexpected and 4 missing, 3507 in all.
        QCOMPARE(screen->dashboard()->rowCount(), 1 + 3000 + 1 + 500 + 1 + 4);
    }

    // A code is compared more strictly than a read from the reader: only the code is upper-cased,
    // only for the tag comparison, and the stored values are taken as they are.
    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("message");

        QTest::newRow("tag text matched after upper-casing")
            << "e200aa01" << QStringList{"a1"} << "✅ Desk marked as Found via QR/Barcode";
        QTest::newRow("lower-case QR code matched exactly")
            << "qr-lower" << QStringList{"a2"} << "✅ Laptop marked as Found via QR/Barcode";
        QTest::newRow("QR code in another case matches nothing")
            << "QR-LOWER" << QStringList{} << "No asset in database matching: QR-LOWER";
        // The code becomes E200AA02, while the register holds e200aa02, so they differ. The same
        // text arriving through the reader would find a2, because there both sides are
        // upper-cased.
        QTest::newRow("stored lower-case tag is not upper-cased")
            << "e200aa02" << QStringList{} << "No asset in database matching: e200aa02";
    }

    void codes()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        QFETCH(QString, message);
        SpaceInventoryScreen *screen = m_rig->open();
        QVERIFY(runToEnd(screen->handleScannedCode(code)));
        QCOMPARE(foundIds(screen), found);
        QCOMPARE(m_rig->ui->lastMessage().text, message);
        // An empty list of found ids stands for the rows without a match, so the tone follows from
        // it and needs no column.
        QCOMPARE(m_rig->ui->lastMessage().tone, found.isEmpty() ? Tone::Warning : Tone::Success);
        // The question about another room belongs to assets registered elsewhere. Neither a match
        // in this room nor an unknown code may open it.
        QVERIFY(m_rig->ui->dialogs().isEmpty());
    }

    void scanCodeOpensTheCameraPage()
    {
        SpaceInventoryScreen *screen = m_rig->open();
        bool done = false;
        // The call stays suspended until the camera page closes, so waiting for it here would
        // never end. It is started with a flag, and the flag is checked after the page has been
        // completed.
        startAndFlag(screen->scanBarcodeOrQr().finished(), &done);
        QCOMPARE(m_rig->haptics.fake->pulses, QList<HapticPattern>{HapticPattern::Light});
        auto *scanner = m_rig->ui->lastShownAs<SweepQrScannerScreen>();
        QVERIFY(scanner);
        // Closes the page with the code as its result. The screen must handle it like any other
        // code, which marks a4.
        m_rig->ui->complete(scanner, QString("QR-a4"));
        QTRY_VERIFY(done);
        QCOMPARE(foundIds(screen), QStringList{"a4"});
    }

    void misplacedAssetIsReassigned_data()
    {
        QTest::addColumn<bool>("reassign");
        QTest::newRow("reassigned") << true;
        QTest::newRow("cancelled") << false;
    }

    void misplacedAssetIsReassigned()
    {
        QFETCH(bool, reassign);
        SpaceInventoryScreen *screen = m_rig->open();
        // The answer is queued beforehand, because the dialog opens and is answered while
        // handleScannedCode() runs.
        m_rig->ui->answerNext(reassign);
        QVERIFY(runToEnd(screen->handleScannedCode("QR-far")));
        QCOMPARE(m_rig->ui->dialogs().size(), 1);
        const QVariantMap args = m_rig->ui->dialogs().first().args;
        QCOMPARE(args.value("title").toString(), QString("Asset Misplaced"));
        QCOMPARE(args.value("text").toString(),
                 QString("Projector is registered in \"Room 102\". Reassign to this room?"));
        QCOMPARE(args.value("confirmLabel").toString(), QString("Reassign & Mark Found"));
        QCOMPARE(args.value("cancelLabel").toString(), QString("Cancel"));
        // Read from the database itself, since a change held only in the screen's lists would be
        // lost on the next load. Id and name of the room have to change together.
        const auto stored =
            AppDatabase::instance().queryOne("SELECT space_id, space_name FROM assets WHERE id = 'far'");
        QCOMPARE(stored->value("space_id").toString(), QString(reassign ? "s1" : "s2"));
        QCOMPARE(stored->value("space_name").toString(), QString(reassign ? "Room 101" : "Room 102"));
        // The reassigned asset joins the room at once, 4 + 1 = 5, and counts as found. After a
        // cancel both the room and the findings are as before.
        QCOMPARE(screen->totalCount(), reassign ? 5 : 4);
        QCOMPARE(foundIds(screen), reassign ? QStringList{"far"} : QStringList{});
        if (reassign)
            QCOMPARE(m_rig->ui->lastMessage().text, QString("✅ Projector marked as Found via Reassigned"));
        // Here even a confirmed reassignment writes no sweep record; records come with the
        // submission.
        QCOMPARE(records().size(), 0);
    }

    void readerControls()
    {
        SpaceInventoryScreen *screen = m_rig->open();
        QVERIFY(m_rig->finish(screen->enterSweepMode()));
        QVERIFY(screen->sweepMode());
        QVERIFY(screen->connected());
        QVERIFY(m_rig->finish(screen->startRfidSweep()));
        QVERIFY(screen->scanning());
        QVERIFY(m_rig->reader->isScanning());
        QVERIFY(m_rig->finish(screen->exitSweepMode()));
        QVERIFY(!screen->sweepMode() && !screen->scanning() && !screen->connected());
        // The screen's own flags are down as soon as the call has ended, but the reader may stop a
        // little later, hence the wait.
        QTRY_VERIFY(!m_rig->reader->isScanning());

        // The connection has to be dropped first. A reader still connected would give
        // enterSweepMode() no reason to connect, and the prepared failure would not show.
        m_rig->reader->setConnected(false);
        m_rig->reader->setConnectFailure(PlatformException("NO_DEVICE", "none"));
        QVERIFY(m_rig->finish(screen->enterSweepMode()));
        QCOMPARE(screen->readerMessage(), QString("RFID reader not available"));
        QVERIFY(!screen->connected() && !screen->connecting());
        QVERIFY(m_rig->finish(screen->startRfidSweep()));
        QCOMPARE(screen->readerMessage(), QString("Failed to start RFID scan"));
        // scanning() stays true after the failed start and is cleared by stopRfidSweep().
        QVERIFY(screen->scanning());
        QVERIFY(m_rig->finish(screen->stopRfidSweep()));
        QVERIFY(!screen->scanning());
    }

    void leavingStopsTheScanAndIgnoresReads()
    {
        SpaceInventoryScreen *screen = m_rig->open();
        QVERIFY(m_rig->finish(screen->enterSweepMode()));
        QVERIFY(m_rig->finish(screen->startRfidSweep()));
        // The screen object still exists after this call, so a late read could reach it. The read
        // below names an asset of this room and would be found if the screen were still listening.
        screen->notifyClosed();
        QTRY_VERIFY(!m_rig->reader->isScanning());
        m_rig->read("E200AA01");
        QVERIFY(screen->state().found.isEmpty());
    }

    void submitWithNothingFound()
    {
        SpaceInventoryScreen *screen = m_rig->open();
        // A tag that no asset has: it shows in the question as unexpected but gets no record, so
        // four rows are written for the four missing assets.
        m_rig->read("E2FFFF01");
        m_rig->ui->answerNext(true);
        QVERIFY(m_rig->finish(screen->submitSweep()));
        const QVariantMap args = m_rig->ui->dialogs().first().args;
        QCOMPARE(args.value("title").toString(), QString("Submit Sweep Results"));
        QCOMPARE(
            args.value("text").toString(),
            QString(
                "Assets Verified / Found: 0\nAssets Missing: 4\nUnexpected Tags: 1\n\nThis will reconcile "
                "offline sweeps, resolve pending inventory/custody tasks, and sync with the server."));
        QCOMPARE(args.value("confirmLabel").toString(), QString("Submit & Sync"));
        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 4);
        for (const QVariantMap &row : rows) {
            QVERIFY2(row.value("id").toString().startsWith("missing-"),
                     qPrintable(row.value("id").toString()));
            QCOMPARE(statusOf(row.value("asset_id").toString()), QString("Missing"));
        }
        QCOMPARE(m_rig->ui->lastMessage().text, QString("Sweep & pending tasks resolved and synced."));
        QCOMPARE(m_rig->ui->lastMessage().durationMs, 4000);
        // The findings stay for a later, deliberate second submission.
        QCOMPARE(screen->unexpectedCount(), 1);
    }

    void submitSettlesAuditsAndCustody()
    {
        addAssignment("as1", "a1", "c1");
        addAssignment("as2", "a2", "c1", "Pending");
        addCustody("QR-a1");
        // This is the QR code of a2, which is not read below. Its custody is settled all the same,
        // and custodyCount() ends at 0.
        addCustody("qr-lower");
        SpaceInventoryScreen *screen = m_rig->open();
        m_rig->read("E200AA01");
        m_rig->ui->answerNext(true);
        QVERIFY(m_rig->finish(screen->submitSweep()));
        QCOMPARE(assignment("as1").value("variance").toString(), QString("None"));
        QCOMPARE(assignment("as2").value("variance").toString(), QString("Missing"));
        // Both assignments go back to unsynced, whichever way the audit went, so that the result
        // is still due for upload.
        QCOMPARE(assignment("as1").value("synced").toInt(), 0);
        QCOMPARE(assignment("as2").value("synced").toInt(), 0);
        QCOMPARE(assignment("as1").value("actual_space").toString(), QString("s1"));
        QCOMPARE(custodyCount(), 0);
        QCOMPARE(statusOf("a1"), QString("Operational"));
        // Reloaded after the submission: nothing is pending any more.
        QCOMPARE(screen->taskCount(), 0);
    }

    void doubleTapSubmitsOnce()
    {
        SpaceInventoryScreen *screen = m_rig->open();
        m_rig->read("E200AA01");
        bool first = false;
        bool second = false;
        startAndFlag(screen->submitSweep().finished(), &first);
        startAndFlag(screen->submitSweep().finished(), &second);
        // The second call ends by itself while the first still waits for its answer, so only one
        // dialog is open and only one set of records can follow.
        QTRY_VERIFY(second);
        QCOMPARE(m_rig->ui->pendingDialogCount(), 1);
        QVERIFY(m_rig->ui->answerPending(true));
        QTRY_VERIFY(first);
        // One record for each asset of the room: one found and three missing. The later submission
        // adds four more and replaces none, which makes eight.
        QCOMPARE(records().size(), 4);
        // Later, a deliberate second submission writes again.
        m_rig->ui->answerNext(true);
        QVERIFY(m_rig->finish(screen->submitSweep()));
        QCOMPARE(records().size(), 8);
    }

    void cancelledSubmissionWritesNothing()
    {
        SpaceInventoryScreen *screen = m_rig->open();
        m_rig->ui->answerNext(false);
        QVERIFY(m_rig->finish(screen->submitSweep()));
        QCOMPARE(records().size(), 0);
        // The flag has to come down after a cancel too, or the guard against double taps would
        // block every later submission.
        QVERIFY(!screen->submitting());
    }

private:
    // Members are destroyed in reverse order, so the sandbox, declared first, outlives a rig that
    // is still there at the end.
    AppSandbox m_sandbox;
    std::unique_ptr<SpaceInventoryRig> m_rig;
};

QTEST_MAIN(TestSpaceInventoryScreen)
#include "tst_space_inventory_screen.moc"
