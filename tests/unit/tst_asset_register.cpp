// The asset register on a real database file: its look-ups, and its changes written together with their
// queue rows or not at all.
#include "core/asset_register.h"
#include "core/database.h"
#include "core/time_util.h"
#include "support/app_sandbox.h"
#include "support/test_locations.h"

#include <QDateTime>
#include <QtTest>

namespace {

// Runs the register's look-ups and its three kinds of change against a database that init fills
// afresh with five assets. The tests pass asset rows to AssetRegister, then read the assets and
// offline_sweeps tables directly to see what was written. Time stands still at this moment, which
// makes record ids and timestamps predictable. Triggers that refuse queue rows force failures, to
// show that an asset's change and its record are kept or undone together.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 11, 12, 345));

using TestLocations::asset;

// Keeps the order of the rows, so a comparison with a list of ids checks the order of a result
// along with its content.
QStringList ids(const QList<AssetRow> &rows)
{
    QStringList result;
    for (const AssetRow &row : rows)
        result.append(AssetRegister::assetId(row));
    return result;
}

// Rowid order lets a test address records by the order in which they were inserted; the findings
// test relies on it for rows[0] to rows[2].
QList<QVariantMap> records()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
}

// An unknown id gives an empty map, whose values are all invalid, so a later comparison with a
// real value fails instead of the test crashing on a missing row. The tests also use the result as
// the row they pass to the register.
QVariantMap stored(const QString &assetId)
{
    return AppDatabase::instance()
        .queryOne("SELECT * FROM assets WHERE id = ?", {assetId})
        .value_or(QVariantMap());
}

// RAISE(ABORT) makes the insert itself fail, which reaches the caller as a DatabaseException.
// Nothing here drops the trigger: later tests can write records again only because init resets the
// database.
void refuseQueueRows()
{
    AppDatabase::instance().execute("CREATE TRIGGER refuse BEFORE INSERT ON offline_sweeps "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
}

} // namespace

class TstAssetRegister : public QObject {
    Q_OBJECT

private:
    AppSandbox m_sandbox;
    // kNow in the text form the register stores; init sets it, and the tests compare it with
    // scanned_at, created_at and updated_at.
    QString m_time;

private slots:
    void init()
    {
        m_sandbox.reset();
        TestLocations::addLocations();
        // Must come before any change to the register, because the record ids and the timestamps
        // are taken from this clock.
        TimeUtil::setClock([] { return kNow; });
        m_time = TimeUtil::isoLocal(kNow);
        // a1, b2 and d4 are in s1, c3 and e5 in s2. b2 has no tag, d4 has one in lower case with
        // white space around it, and "SHARED" is the serial number of d4 and the QR code of e5.
        // The look-up tests depend on these particulars, so a change here shifts their expected
        // results.
        AppDatabase::instance().bulkInsert(
            "assets", {asset("a1", "E200AA"), asset("b2", QVariant()),
                       asset("c3", "0001", {{"space_id", "s2"}, {"space_name", "Room 102"}}),
                       asset("d4", "  e200bb\t", {{"serial_number", "SHARED"}}),
                       asset("e5", "E200CC", {{"qr_code", "SHARED"}, {"space_id", "s2"}})});
    }

    // Qt Test calls this after each test function and each data row, failed ones included, so the
    // fixed clock does not outlive the test that needed it.
    void cleanup() { TimeUtil::setClock({}); }

    void assetsOfASpaceInDatabaseOrder()
    {
        QCOMPARE(ids(AssetRegister::assetsInSpace("s1")), (QStringList{"a1", "b2", "d4"}));
        // Compares whole rows: the look-up must return the same columns and values as SELECT *,
        // because callers hand such rows back to the register for changes.
        QCOMPARE(stored("a1"), AssetRegister::assetsInSpace("s1").first());
        QVERIFY(AssetRegister::assetsInSpace("s4").isEmpty());
    }

    // Each code is looked up twice, within s1 and across all spaces, so a row carries two expected
    // lists. They differ where the asset, or one of several, lies in s2.
    void findByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("inS1");
        QTest::addColumn<QStringList>("anywhere");
        QTest::newRow("QR code") << "QR-a1" << QStringList{"a1"} << QStringList{"a1"};
        QTest::newRow("serial number") << "SN-b2" << QStringList{"b2"} << QStringList{"b2"};
        QTest::newRow("tag") << "E200AA" << QStringList{"a1"} << QStringList{"a1"};
        QTest::newRow("other room") << "QR-c3" << QStringList{} << QStringList{"c3"};
        // The same text as one asset's serial number and another's QR code.
        QTest::newRow("several columns") << "SHARED" << QStringList{"d4"} << QStringList{"d4", "e5"};
        QTest::newRow("codes match exactly") << "qr-a1" << QStringList{} << QStringList{};
        QTest::newRow("no match") << "nothing" << QStringList{} << QStringList{};
    }

    void findByCode()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, inS1);
        QFETCH(QStringList, anywhere);
        QCOMPARE(ids(AssetRegister::findByCodeInSpace("s1", code)), inS1);
        QCOMPARE(ids(AssetRegister::findByCode(code)), anywhere);
    }

    // White space and case are ignored on both sides: " e200aa " finds the stored "E200AA", and
    // "E200BB" finds the stored "  e200bb\t". Beyond that the whole tag must match, so "E200"
    // finds nothing although three tags begin with it.
    void findByTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("found");
        QTest::newRow("exact") << "E200AA"
                               << "a1";
        QTest::newRow("read in lower case with spaces") << " e200aa "
                                                        << "a1";
        QTest::newRow("stored in lower case with white space") << "E200BB"
                                                               << "d4";
        QTest::newRow("no match") << "E200FF"
                                  << "";
        QTest::newRow("a prefix is no match") << "E200"
                                              << "";
        QTest::newRow("blank never matches") << "   "
                                             << "";
    }

    void findByTag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, found);
        // An untagged asset with an empty text must not answer a blank read.
        AppDatabase::instance().execute("UPDATE assets SET rfid_tag = '' WHERE id = 'b2'");
        const std::optional<AssetRow> row = AssetRegister::findByTag(tag);
        // No match is turned into an empty text, which is what the data rows expect where nothing
        // may be found.
        QCOMPARE(row ? AssetRegister::assetId(*row) : QString(), found);
    }

    void moveToSpaceWritesTheMoveAndItsRecord_data()
    {
        QTest::addColumn<QString>("assetId");
        QTest::addColumn<QVariant>("recordedTag");
        QTest::newRow("tagged") << "c3" << QVariant("0001");
        QTest::newRow("untagged records an empty tag") << "b2" << QVariant("");
    }

    void moveToSpaceWritesTheMoveAndItsRecord()
    {
        QFETCH(QString, assetId);
        QFETCH(QVariant, recordedTag);
        // The scanned code differs on purpose from the asset's own QR code, so the check of
        // qr_code below can tell which of the two was recorded.
        AssetRegister::moveToSpace(stored(assetId), "s4", "Store", "QR-scanned", "user-1");
        QCOMPARE(stored(assetId).value("space_id"), QVariant("s4"));
        QCOMPARE(stored(assetId).value("space_name"), QVariant("Store"));
        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 1);
        const QVariantMap record = rows.first();
        // The id joins the kind of change, the clock in milliseconds since the epoch and the
        // asset's id. The milliseconds are computed from kNow, since a local time gives another
        // number in each time zone.
        QCOMPARE(record.value("id").toString(),
                 QString("reassign-%1-%2").arg(kNow.toMSecsSinceEpoch()).arg(assetId));
        QCOMPARE(record.value("asset_id"), QVariant(assetId));
        QCOMPARE(record.value("rfid_tag"), recordedTag);
        QCOMPARE(record.value("qr_code"), QVariant("QR-scanned"));
        QCOMPARE(record.value("status"), QVariant("Operational"));
        // The record names the space the asset moved to, not the one it left.
        QCOMPARE(record.value("space_id"), QVariant("s4"));
        QCOMPARE(record.value("scanned_by"), QVariant("user-1"));
        QCOMPARE(record.value("scanned_at"), QVariant(m_time));
        QCOMPARE(record.value("created_at"), QVariant(m_time));
        QCOMPARE(record.value("synced"), QVariant(qint64(0)));
    }

    void aRefusedRecordUndoesTheMove()
    {
        refuseQueueRows();
        // stored("c3") is read before the move begins, so the row passed in is complete and only
        // the refused queue row can make the call fail.
        QVERIFY_THROWS_EXCEPTION(DatabaseException,
                                 AssetRegister::moveToSpace(stored("c3"), "s1", "Room 101", "QR-c3", "u"));
        QCOMPARE(stored("c3").value("space_id"), QVariant("s2"));
        QCOMPARE(stored("c3").value("space_name"), QVariant("Room 102"));
        QVERIFY(records().isEmpty());
    }

    // The second row holds nothing but an id and a null tag. The change must still reach a1 in the
    // database, while its record gets empty texts and not the tag and space stored there.
    void changeStatusWritesTheStatusAndItsRecord_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QVariant>("recordedTag");
        QTest::addColumn<QVariant>("recordedSpace");
        QTest::newRow("tagged") << asset("a1", "E200AA") << QVariant("E200AA") << QVariant("s1");
        // A row read without its tag or space (as the asset page may hold it) records empty texts.
        QTest::newRow("no tag, no space")
            << QVariantMap{{"id", "a1"}, {"rfid_tag", QVariant()}} << QVariant("") << QVariant("");
    }

    void changeStatusWritesTheStatusAndItsRecord()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QVariant, recordedTag);
        QFETCH(QVariant, recordedSpace);
        AssetRegister::changeStatus(row, "Under Maintenance", "user-7");
        QCOMPARE(stored("a1").value("status"), QVariant("Under Maintenance"));
        QCOMPARE(stored("a1").value("updated_at"), QVariant(m_time));
        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 1);
        const QVariantMap record = rows.first();
        QCOMPARE(record.value("id").toString(), QString("status-%1-a1").arg(kNow.toMSecsSinceEpoch()));
        QCOMPARE(record.value("asset_id"), QVariant("a1"));
        QCOMPARE(record.value("rfid_tag"), recordedTag);
        // No code is scanned for a status change, so the column stays NULL, whereas a move records
        // the scanned code.
        QCOMPARE(record.value("qr_code"), QVariant());
        QCOMPARE(record.value("status"), QVariant("Under Maintenance"));
        QCOMPARE(record.value("space_id"), recordedSpace);
        QCOMPARE(record.value("scanned_by"), QVariant("user-7"));
        QCOMPARE(record.value("scanned_at"), QVariant(m_time));
        QCOMPARE(record.value("created_at"), QVariant(m_time));
        QCOMPARE(record.value("synced"), QVariant(qint64(0)));
        QCOMPARE(record.value("photo_url"), QVariant());
    }

    void aRefusedRecordUndoesTheStatusChange()
    {
        refuseQueueRows();
        QVERIFY_THROWS_EXCEPTION(DatabaseException,
                                 AssetRegister::changeStatus(stored("a1"), "Disposed", "u"));
        QCOMPARE(stored("a1").value("status"), QVariant("Operational"));
        // The timestamp must go back too: this is the value the asset had before the call, not the
        // fixed time that a completed change writes.
        QCOMPARE(stored("a1").value("updated_at"), QVariant("2024-01-01T00:00:00"));
    }

    void recordFindingsWritesEveryRecordAndStatus()
    {
        // The first text of a finding becomes the prefix of its record's id, and the last is the
        // status written to both the record and the asset.
        const QList<AssetFinding> findings{{"rfid", stored("a1"), "Operational"},
                                           {"manual", stored("b2"), "Operational"},
                                           {"missing", stored("d4"), "Missing"}};
        // The time passed in is 09:00 while the clock stands at 10:11:12.345. The records must
        // carry the passed time, but their ids take their milliseconds from the clock.
        AssetRegister::recordFindings(findings, "s1", "user-2", "2026-03-04T09:00:00.000");
        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 3);
        const qint64 ms = kNow.toMSecsSinceEpoch();
        QCOMPARE(rows[0].value("id").toString(), QString("rfid-%1-a1").arg(ms));
        QCOMPARE(rows[1].value("id").toString(), QString("manual-%1-b2").arg(ms));
        QCOMPARE(rows[2].value("id").toString(), QString("missing-%1-d4").arg(ms));
        // The tag and QR code as the rows carry them, NULL included.
        QCOMPARE(rows[0].value("rfid_tag"), QVariant("E200AA"));
        // A missing tag stays NULL here, unlike in moveToSpace and changeStatus, which record an
        // empty text for it.
        QCOMPARE(rows[1].value("rfid_tag"), QVariant());
        QCOMPARE(rows[2].value("qr_code"), QVariant("QR-d4"));
        for (const QVariantMap &row : rows) {
            QCOMPARE(row.value("space_id"), QVariant("s1"));
            QCOMPARE(row.value("scanned_by"), QVariant("user-2"));
            QCOMPARE(row.value("scanned_at"), QVariant("2026-03-04T09:00:00.000"));
            QCOMPARE(row.value("created_at"), QVariant("2026-03-04T09:00:00.000"));
        }
        QCOMPARE(rows[2].value("status"), QVariant("Missing"));
        QCOMPARE(stored("d4").value("status"), QVariant("Missing"));
        QCOMPARE(stored("a1").value("status"), QVariant("Operational"));
    }

    void aFailingFindingLeavesNone()
    {
        // Refuses only ids that begin with "missing-", so the first finding is written and the
        // second fails. That puts the failure in the middle of the list, where a partial result
        // could be left behind.
        AppDatabase::instance().execute(
            "CREATE TRIGGER refuse_missing BEFORE INSERT ON offline_sweeps WHEN NEW.id LIKE 'missing-%' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // a1 is given "Lost" because its stored status is "Operational": with an unchanged status,
        // the check below could not tell an undone update from one that was kept.
        const QList<AssetFinding> findings{{"rfid", stored("a1"), "Lost"},
                                           {"missing", stored("d4"), "Missing"}};
        QVERIFY_THROWS_EXCEPTION(DatabaseException,
                                 AssetRegister::recordFindings(findings, "s1", "u", m_time));
        QVERIFY(records().isEmpty());
        QCOMPARE(stored("a1").value("status"), QVariant("Operational"));
    }

    // A null status and an absent one count the same, so rows read without that column can be
    // passed as well.
    void statusOfDefaultsToOperational()
    {
        QCOMPARE(AssetRegister::statusOf({{"status", "Disposed"}}), QString("Disposed"));
        QCOMPARE(AssetRegister::statusOf({{"status", QVariant()}}), QString("Operational"));
        QCOMPARE(AssetRegister::statusOf({}), QString("Operational"));
    }
};

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TstAssetRegister)
#include "tst_asset_register.moc"
