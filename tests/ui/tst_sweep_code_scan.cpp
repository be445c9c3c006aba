/*
 * Feeds codes and tags to an open sweep and compares what the screen says with what it stores. A
 * code is looked up in the register: an asset of this space is verified by hand, one of another
 * space is offered for reassignment, and an unknown code only gives a message. The remaining tests
 * open the pages the screen leads to: the camera, the details of an unexpected tag and the asset
 * page. Calls that wait for such a page are started with a flag and finish once the test completes
 * the page. Each test begins with the space already chosen but no scan running.
 */
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/time_util.h"
#include "features/sweep/sweep_scanner_screen.h"
#include "features/sweep/sweep_screen.h"
#include "features/sweep/unexpected_tag_screen.h"
#include "support/app_sandbox.h"
#include "ui/row_routes.h"
#include "ui/sweep_test_data.h"

#include <QtTest>

using namespace SweepTestData;

namespace {

// The 60 milliseconds are there to be seen: they must come out as ".060" in the stored time stamps
// and be part of the record ids.
const QDateTime kNow(QDate(2026, 1, 2), QTime(3, 4, 5, 60), Qt::LocalTime);

// Stands in for the asset page, which arrives with its own feature.
class RowPage : public Screen {
public:
    // Keeps the row it was opened with, so a test can check what the screen passed on.
    explicit RowPage(QVariantMap row) : row(std::move(row)) {}
    QVariantMap row;
};

} // namespace

class TestSweepCodeScan : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_rig = freshSweep(m_sandbox, kNow);
        // a1, a2 and a9 are the tagged assets of this space, which is why later texts expect 3.
        // The ladder u1 has no tag and can only be found by a code. a2 and a9 share a serial
        // number, so a lookup by it is ambiguous, and far-away-1 belongs to the space s4.
        addAssets({asset("a1", tag(1)), asset("a2", tag(2), {{"serial_number", "SN-shared"}}),
                   asset("u1", QVariant(), {{"name", "Ladder"}}),
                   asset("far-away-1", tag(8),
                         {{"space_id", "s4"}, {"space_name", "Store"}, {"floor_id", "f3"}, {"name", "Desk"}}),
                   asset("a9", tag(9), {{"serial_number", "SN-shared"}})});
        m_rig->open();
        // Chooses the rig's default space; tests that need another one choose again.
        m_rig->choose();
    }

    void cleanup()
    {
        m_rig.reset();
        // Routes are registered for the whole process, so the page set by one test would still
        // open in the next. An empty function takes it out again.
        RowRoutes::registerRoute(RowRoutes::assetDetail, {});
    }

    void codeOfThisSpaceVerifies_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("assetId");
        QTest::addColumn<QString>("message");
        QTest::newRow("qr code") << "QR-u1"
                                 << "u1"
                                 << "Verified: Ladder";
        // Both a2 and a9 carry this number. Exactly one of them may be verified, and it has to be
        // the same one every time.
        QTest::newRow("serial number, first row wins") << "SN-shared"
                                                       << "a2"
                                                       << "Verified: Asset a2";
        QTest::newRow("tag as stored") << tag(1) << "a1"
                                       << "Verified: Asset a1";
    }

    void codeOfThisSpaceVerifies()
    {
        QFETCH(QString, code);
        QFETCH(QString, assetId);
        QFETCH(QString, message);
        QVERIFY(runToEnd(m_rig->screen->handleScannedCode(code)));
        QVERIFY(m_rig->screen->session().isVerified(assetId));
        // The whole tile list is compared, so a second asset verified by the same code would fail
        // here.
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{assetId});
        QCOMPARE(m_rig->ui->lastMessage().text, message);
        QCOMPARE(m_rig->ui->lastMessage().tone, Tone::Success);
        QVERIFY(m_rig->ui->dialogs().isEmpty());
    }

    // Codes are matched exactly as they come. A blank in front or another case is enough to miss
    // a1, whose code is "QR-a1".
    void codeWithoutMatch_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown") << "QR-nothing";
        QTest::newRow("not trimmed") << " QR-a1";
        QTest::newRow("case kept") << "qr-a1";
    }

    void codeWithoutMatch()
    {
        QFETCH(QString, code);
        QVERIFY(runToEnd(m_rig->screen->handleScannedCode(code)));
        QCOMPARE(m_rig->screen->manualCount(), 0);
        // The message repeats the code unchanged, including the leading blank of the second row.
        QCOMPARE(m_rig->ui->lastMessage().text, "No asset found matching: " + code);
        QCOMPARE(m_rig->ui->lastMessage().tone, Tone::Error);
    }

    void codeOfAnotherSpaceCanBeReassigned()
    {
        // Someone has to be signed in, because the record names the user who scanned; "user-7" is
        // expected in it below.
        QVERIFY(signIn());
        m_rig->ui->answerNext(true);
        const QString code = "QR-far-away-1";
        QVERIFY(runToEnd(m_rig->screen->handleScannedCode(code)));

        const auto &dialog = m_rig->ui->dialogs().constLast();
        QCOMPARE(dialog.args.value("title").toString(), QString("Asset Found in Different Space"));
        QCOMPARE(
            dialog.args.value("text").toString(),
            QString("Found \"Desk\" which is currently assigned to \"Store\".\n\nDo you want to reassign "
                    "this asset to the current space and mark it verified?"));
        QCOMPARE(dialog.args.value("confirmLabel").toString(), QString("Reassign & Verify"));
        QCOMPARE(dialog.args.value("cancelLabel").toString(), QString("Cancel"));

        const auto moved = AppDatabase::instance().queryOne("SELECT * FROM assets WHERE id = 'far-away-1'");
        QCOMPARE(moved->value("space_id").toString(), QString("s1"));
        QCOMPARE(moved->value("space_name").toString(), QString("Room 101"));
        QCOMPARE(moved->value("floor_id").toString(), QString("f3")); // no other column changes

        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 1);
        const QVariantMap &record = rows.first();
        // The id is made of the kind, the time in milliseconds and the first eight characters of
        // the asset id, which turns "far-away-1" into "far-away".
        QCOMPARE(record.value("id").toString(),
                 QString("reassign-%1-far-away").arg(kNow.toMSecsSinceEpoch()));
        QCOMPARE(record.value("asset_id").toString(), QString("far-away-1"));
        QCOMPARE(record.value("rfid_tag").toString(), tag(8));
        QCOMPARE(record.value("qr_code").toString(), QString("QR-far-away-1"));
        QCOMPARE(record.value("status").toString(), QString("Operational"));
        // The record holds the new space and not s4, where the asset came from. It is unsynced, so
        // it still has to be uploaded.
        QCOMPARE(record.value("space_id").toString(), QString("s1"));
        QCOMPARE(record.value("scanned_by").toString(), QString("user-7"));
        QCOMPARE(record.value("scanned_at").toString(), QString("2026-01-02T03:04:05.060"));
        QCOMPARE(record.value("created_at").toString(), QString("2026-01-02T03:04:05.060"));
        QCOMPARE(record.value("synced").toInt(), 0);

        // Reloaded into the space and verified.
        QVERIFY(m_rig->screen->session().expected.contains(tag(8)));
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{"far-away-1"});
    }

    void reassignedUntaggedAssetRecordsAnEmptyTag()
    {
        addAssets({asset("loose", QVariant(), {{"space_id", "s2"}, {"space_name", "Room 102"}})});
        m_rig->ui->answerNext(true);
        const QString code = "SN-loose";
        QVERIFY(runToEnd(m_rig->screen->handleScannedCode(code)));
        // value(0) gives an empty map if nothing was recorded, so the comparisons fail instead of
        // the access crashing.
        const QVariantMap record = records().value(0);
        // An empty text and not null: the comparison of the variants tells the two apart.
        QCOMPARE(record.value("rfid_tag"), QVariant(QString("")));
        // The column takes the code that was scanned, whichever column it matched. Here that is
        // the serial number, not the asset's own QR code.
        QCOMPARE(record.value("qr_code").toString(), QString("SN-loose"));
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{"loose"});
    }

    void cancelledReassignmentChangesNothing()
    {
        m_rig->ui->answerNext(false);
        // The tag's text works as a code for assets of other spaces too. The question comes up as
        // it does for a QR code, and declining it must leave the asset in s4.
        const QString code = tag(8);
        QVERIFY(runToEnd(m_rig->screen->handleScannedCode(code)));
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT space_id FROM assets WHERE id = 'far-away-1'")
                     ->value("space_id")
                     .toString(),
                 QString("s4"));
        QVERIFY(records().isEmpty());
        QCOMPARE(m_rig->screen->manualCount(), 0);
    }

    // Counters and the question before submitting count only what will be written.
    void codeOfAnAlreadyFoundAssetChangesNothing()
    {
        // The asset has to be found by the reader first, which needs a running scan; only then is
        // the code scanned.
        m_rig->startAndWait();
        m_rig->read(tag(1));
        const QString code = "QR-a1";
        QVERIFY(runToEnd(m_rig->screen->handleScannedCode(code)));
        QCOMPARE(m_rig->screen->manualCount(), 0);
        QCOMPARE(m_rig->ui->lastMessage().text, QString("Already found: Asset a1"));
        QVERIFY(!m_rig->screen->session().isVerified("a1"));
        QCOMPARE(m_rig->tiles("manually_verified"), QStringList{});
        m_rig->stopAndWait();
        m_rig->ui->answerNext(true);
        QVERIFY(runToEnd(m_rig->screen->submitSweep().finished()));
        // Three tagged assets are expected and one was read, so two are missing. The untagged
        // ladder is not among them.
        QVERIFY(m_rig->ui->dialogs().constLast().args.value("text").toString().contains(
            "• RFID Found: 1\n• Manually Verified: 0\n• Missing: 2"));
        QStringList ids;
        // Ids begin with the kind of the record, so the part before the first dash is enough to
        // see what was written. A "manual" entry for a1 would show up here as a fourth item.
        for (const QVariantMap &row : records())
            ids.append(row.value("id").toString().section('-', 0, 0));
        QCOMPARE(ids, (QStringList{"rfid", "missing", "missing"}));
    }

    void scanQrOpensTheCameraPage_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<int>("manual");
        QTest::newRow("a code") << QVariant("QR-a2") << 1;
        QTest::newRow("back without a code") << QVariant() << 0;
        // Empty text is treated like going back: it is not looked up and gives no message about an
        // asset not found.
        QTest::newRow("empty text") << QVariant("") << 0;
    }

    void scanQrOpensTheCameraPage()
    {
        QFETCH(QVariant, result);
        QFETCH(int, manual);
        bool done = false;
        startAndFlag(m_rig->screen->scanBarcode().finished(), &done);
        auto *scanner = m_rig->ui->lastShownAs<SweepScannerScreen>();
        QVERIFY(scanner);
        // Still waiting for the page, so nothing can have been verified yet.
        QVERIFY(!done);
        m_rig->ui->complete(scanner, result);
        QTRY_VERIFY(done);
        QCOMPARE(m_rig->screen->manualCount(), manual);
        QCOMPARE(m_rig->ui->messages().isEmpty(), manual == 0);
    }

    void unexpectedTagDialog_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("text");
        // %1 is the tag read, %2 the whole line with the decoded form or nothing, and %3 the
        // number of tagged assets expected. The text is compared in full, so each line break
        // counts.
        const QString head = "Scanned from this tag:\n%1\n%2---\nExpected assets in this space: %3\n";
        QTest::newRow("tag of an asset elsewhere")
            << "s1" << tag(8)
            << head.arg(tag(8), "Decoded: 0001-2000-0005-0004-00000008\n", "3") +
                   "Database rfid_tag for Asset a2:\n" + tag(2) +
                   "\nMatch: NO ❌\n---\nAsset found by this rfid_tag:\nName: Desk\nSpace: Store\n"
                   "Space ID (DB): s4\nSweep space label: HQ - G - Room 101";
        QTest::newRow("tag nowhere in the register")
            << "s1"
            << "E200ABCD"
            << head.arg("E200ABCD", "", "3") + "Database rfid_tag for Asset a2:\n" + tag(2) +
                   "\nMatch: NO ❌\n---\nThis rfid_tag is NOT in the database at all.\nCheck if the Tag "
                   "Assign "
                   "flow wrote the correct code.";
        // Without an expected asset there is no sample to compare with, so the text ends after the
        // count. chopped(1) removes the line break that otherwise leads on to that section.
        QTest::newRow("space without tagged assets")
            << "s3"
            << "E200ABCD" << head.arg("E200ABCD", "", "0").chopped(1);
        QTest::newRow("another organisation's GS1 tag")
            << "s3"
            << "3474257BF400000000003039"
            << head.arg("3474257BF400000000003039",
                        "Decoded: GIAI: company prefix 0614141, asset 12345\nurn:epc:id:giai:0614141.12345\n",
                        "0")
                   .chopped(1);
    }

    void unexpectedTagDialog()
    {
        QFETCH(QString, space);
        QFETCH(QString, read);
        QFETCH(QString, text);
        // Replaces the space chosen by init(), as two of the four rows use the room s3, where no
        // tagged asset is expected.
        m_rig->choose(space, space == "s1" ? "Room 101" : "Plant Room");
        m_rig->startAndWait();
        m_rig->read(read);
        // In Room 101 this tag is expected and a2 is the sample the text shows. In s3 it is
        // unexpected as well, so the tile of the tag read first has to come first for value(0) to
        // pick the right one.
        m_rig->read(tag(2));
        bool done = false;
        const QString unexpected = m_rig->tiles("unexpected").value(0);
        startAndFlag(m_rig->screen->showUnexpectedDetail(unexpected).finished(), &done);
        auto *dialog = m_rig->ui->lastShownAs<UnexpectedTagScreen>();
        QVERIFY(dialog);
        // Shown as a dialog over the sweep, whereas the camera and the asset are pages.
        QCOMPARE(m_rig->ui->shown().constLast().kind, QString("dialog"));
        QCOMPARE(dialog->title(), QString("Unexpected Tag"));
        QCOMPARE(dialog->plainText(), text);
        m_rig->ui->complete(dialog);
        QTRY_VERIFY(done);
    }

    void unexpectedTagDialogShowsAMatch()
    {
        // The sample carries the very tag read (stored in lower case).
        UnexpectedTagFacts facts;
        // Upper case here and lower case in the sample: the comparison must not depend on it, or a
        // tag stored in lower case would be reported as a mismatch.
        facts.tag = "E200ABCD";
        facts.expectedCount = 1;
        facts.sample = asset("only", "e200abcd");
        UnexpectedTagScreen screen(facts);
        QVERIFY(screen.plainText().contains("Match: YES ✅"));
        // Counted from 0: the heading, the tag, a divider, the expected count, the heading of the
        // sample, its tag and then the match. There is no decoded line for this tag; one would
        // shift the index.
        const QVariantMap match = screen.lines().at(6).toMap();
        QCOMPARE(match.value("tone").toString(), QString("success"));
    }

    void assetTapOpensTheAssetPageWhenThereIsOne()
    {
        const QVariantMap stored = asset("a1", tag(1));
        // With no route registered the tap does nothing, and the call still has to end instead of
        // waiting for a page.
        QVERIFY(runToEnd(m_rig->screen->showAssetDetail(stored).finished()));
        QVERIFY(m_rig->ui->shown().isEmpty());

        RowRoutes::registerRoute(RowRoutes::assetDetail,
                                 [](const QVariantMap &row) { return new RowPage(row); });
        // Switched off by hand, so that finding the trigger on again at the end proves the screen
        // did it.
        QVERIFY(runToEnd(RFIDService::disableTriggerScan()));
        bool done = false;
        // Row 0 is the section's heading, so row 1 is its first asset, a1. The row comes from the
        // list, as it would with a real tap.
        const QVariantMap row = m_rig->screen->results()->index(1).data(SweepResultsModel::RowRole).toMap();
        startAndFlag(m_rig->screen->showAssetDetail(row).finished(), &done);
        QCOMPARE(m_rig->ui->shown().size(), 1);
        // The cast relies on the route registered above, which creates nothing but RowPage. That
        // class has no Q_OBJECT, so qobject_cast cannot be used for it.
        auto *page = static_cast<RowPage *>(m_rig->ui->shown().constFirst().screen.data());
        QCOMPARE(page->row.value("id").toString(), QString("a1"));
        QCOMPARE(page->row.value("qr_code").toString(), QString("QR-a1"));

        // Renamed while the page was open: the list shows the fresh row once it closes.
        AppDatabase::instance().execute("UPDATE assets SET name = 'Renamed' WHERE id = 'a1'");
        m_rig->ui->complete(page);
        QTRY_VERIFY(done);
        // The asset page may use the reader in its own way, so the sweep has to take it back on
        // return: trigger on, barcode scanner off. Both settle a little after the page has closed.
        QTRY_VERIFY(m_rig->reader->isTriggerEnabled());
        QTRY_VERIFY(m_rig->reader->isBarcodeScannerDisabled());
        QVERIFY(m_rig->lines().contains("expected: Renamed"));
    }

private:
    // Named values: g++ 12 destroys temporaries handed to a coroutine's by-value parameters twice.
    static bool signIn()
    {
        const QString id = "user-7", name = "jo", role = "technician";
        const QStringList roles{role};
        // Blocks until the user is stored, so the test can go on to scan at once.
        return runToEnd(SettingsService::saveUser(id, name, role, roles));
    }

    // Declared before the rig, and so destroyed after it: the screen never outlives its database.
    AppSandbox m_sandbox;
    std::unique_ptr<SweepRig> m_rig;
};

// The include below brings in the code moc generates for the class above. It is needed because a
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestSweepCodeScan)
#include "tst_sweep_code_scan.moc"
