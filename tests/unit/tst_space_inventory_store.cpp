// One room's reads and its submission on a real database file: the room with its floor and property,
// the three task maps (also for rooms far larger than one statement's parameter limit), and the
// submission's rows written all together or not at all.
#include "core/space_inventory_store.h"
#include "core/time_util.h"
#include "support/app_sandbox.h"
#include "ui/space_inventory_test_data.h"

#include <QDateTime>
#include <QtTest>

using namespace SpaceInventoryTestData;

namespace {

// A QDateTime built from a date and a time alone is in local time, so the expected texts can be
// written out as 10:11:12.345, while the epoch milliseconds depend on the time zone and must be
// computed. The 345 ms show whether the fraction of a second survives.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 11, 12, 345));

// Keeps the order of the rows, so comparing the result checks the sorting too. A row without the
// column adds an empty text instead of being skipped.
QStringList idsOf(const QList<QVariantMap> &rows, const QString &column = "id")
{
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids.append(row.value(column).toString());
    return ids;
}

// QHash iterates in no defined order, so each pair becomes one text and the list is sorted: a3 to
// c2 and a1 to c1 give a1=c1, a3=c2 on every run.
QStringList sortedKeys(const QHash<QString, QString> &map)
{
    QStringList keys;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        keys.append(it.key() + "=" + it.value());
    keys.sort();
    return keys;
}

} // namespace

// Qt Test calls init before and cleanup after each of the other private slots. A test seeds rows
// through the helpers, calls the store, then checks the Room it returned or reads the tables back.
class TstSpaceInventoryStore : public QObject {
    Q_OBJECT

private:
    AppSandbox m_sandbox;

private slots:
    void init()
    {
        // The locations go in after the reset, because the tests expect s1 and its floor and
        // property in the database they start from.
        m_sandbox.reset();
        addLocations();
        TimeUtil::setClock([] { return kNow; });
        TimeUtil::resetQueueIdsForTesting();
    }

    // Qt Test calls this after a failed test as well, so the pinned clock does not stay set.
    void cleanup() { TimeUtil::setClock({}); }

    void loadsTheRoomByNameWithItsPlace()
    {
        // Neither the ids nor the order of insertion give the expected c, b, a; only the names do:
        // Bench, Chair, Desk. Asset x lies in s2 and must not appear.
        addAssets({asset("b", "T2", {{"name", "Chair"}}), asset("a", "T1", {{"name", "Desk"}}),
                   asset("c", "T3", {{"name", "Bench"}}), asset("x", "T4", {{"space_id", "s2"}})});
        const SpaceInventoryStore::Room room = SpaceInventoryStore::load("s1");
        // A failed QVERIFY returns from the test, so the dereferences below run only when all
        // three are set.
        QVERIFY(room.space && room.floor && room.property);
        QCOMPARE(room.space->value("name").toString(), QString("Room 101"));
        QCOMPARE(room.floor->value("name").toString(), QString("Ground"));
        QCOMPARE(room.property->value("name").toString(), QString("Head Office"));
        QCOMPARE(idsOf(room.assets), (QStringList{"c", "b", "a"}));

        // An unknown id is no error: the caller gets a Room without a space and with no assets.
        const SpaceInventoryStore::Room unknown = SpaceInventoryStore::load("nowhere");
        QVERIFY(!unknown.space);
        QVERIFY(unknown.assets.isEmpty());
    }

    void readsTheTasksOfTheRoom()
    {
        addAssets({asset("a1", "T1"), asset("a2", "T2", {{"qr_code", "SHARED"}, {"name", "Asset a2"}}),
                   asset("a3", "T3", {{"qr_code", "SHARED"}, {"name", "Asset a3"}}), asset("a4", "T4"),
                   asset("far", "T9", {{"space_id", "s2"}})});
        // Audits: open ones only, the last open one read wins, other rooms' assets are not asked about.
        addAssignment("as1", "a1", "c1");
        addAssignment("as2", "a2", "c1", "None");
        addAssignment("as3", "a3", "c1", "Pending");
        addAssignment("as4", "a3", "c2");
        addAssignment("as5", "far", "c1");
        // Custody: by code, given to the first asset in name order that carries it.
        addCustody("SHARED");
        addCustody("QR-a4", "RETURN");
        addCustody("QR-far");
        // Work orders: open ones, in the order read.
        addWorkOrder("w1", "a1", "Open");
        addWorkOrder("w2", "a1", "Completed");
        addWorkOrder("w3", "a1", "In Progress");
        addWorkOrder("w4", "a2", "Closed");
        addWorkOrder("w5", "far", "Open");

        const SpaceInventoryStore::Room room = SpaceInventoryStore::load("s1");
        // The variance None closes as2, so a2 is absent. Both as3 (Pending) and as4 are open for
        // a3, and c2 from as4 replaces c1.
        QCOMPARE(sortedKeys(room.pendingAudits), (QStringList{"a1=c1", "a3=c2"}));
        // Asset a2 sorts before Asset a3, so SHARED goes to a2 alone. A RETURN action counts like
        // the others, and QR-far matches no asset of s1.
        QCOMPARE(sortedKeys(room.pendingCustody), (QStringList{"a2=SHARED", "a4=QR-a4"}));
        // An asset whose orders are all closed, like a2 with w4, gets no entry at all rather than
        // an empty list.
        QCOMPARE(room.openWorkOrders.keys(), QStringList{"a1"});
        QCOMPARE(idsOf(room.openWorkOrders.value("a1")), (QStringList{"w1", "w3"}));
    }

    // Far more assets than SQLite takes parameters in one statement (32,766 here).
    void readsARoomOfFortyThousandAssets()
    {
        constexpr int count = 40000;
        QList<QVariantMap> rows;
        rows.reserve(count);
        // Padding to five digits makes text order equal number order, so a00000 and a39999 are the
        // first and the last asset by id and by name.
        for (int i = 0; i < count; ++i)
            rows.append(asset(QString("a%1").arg(i, 5, 10, QLatin1Char('0')), QString("T%1").arg(i),
                              {{"name", QString("Asset %1").arg(i, 5, 10, QLatin1Char('0'))}}));
        addAssets(rows);
        // The task rows sit at both ends and in the middle of the room. A lookup that stopped
        // after 32,766 ids would lose the audit and the work order of a39999.
        addAssignment("first", "a00000", "c1");
        addAssignment("last", "a39999", "c1");
        addCustody("QR-a20000");
        addWorkOrder("w1", "a39999", "Open");

        const SpaceInventoryStore::Room room = SpaceInventoryStore::load("s1");
        QCOMPARE(room.assets.size(), count);
        QCOMPARE(sortedKeys(room.pendingAudits), (QStringList{"a00000=c1", "a39999=c1"}));
        QCOMPARE(sortedKeys(room.pendingCustody), QStringList{"a20000=QR-a20000"});
        QCOMPARE(room.openWorkOrders.value("a39999").size(), 1);
    }

    void findsCodesByQrCodeOrUpperCasedTag()
    {
        addAssets({asset("a1", "E200AB", {{"qr_code", "qr-lower"}}), asset("a2", "e200cd"),
                   asset("o1", "E200EF", {{"space_id", "s2"}})});
        // The code is raised to upper case for the tag, so e200ab finds E200AB, but the QR code is
        // compared exactly: qr-lower matches and QR-LOWER does not.
        QCOMPARE(idsOf(SpaceInventoryStore::findByCodeInRoom("s1", "e200ab")), QStringList{"a1"});
        QCOMPARE(idsOf(SpaceInventoryStore::findByCodeInRoom("s1", "qr-lower")), QStringList{"a1"});
        QCOMPARE(idsOf(SpaceInventoryStore::findByCodeInRoom("s1", "QR-LOWER")), QStringList{});
        // A stored tag in lower case is compared as stored.
        QCOMPARE(idsOf(SpaceInventoryStore::findByCodeInRoom("s1", "e200cd")), QStringList{});
        // Asset o1 carries this tag but lies in s2, so only the search without a room returns it.
        QCOMPARE(idsOf(SpaceInventoryStore::findByCodeInRoom("s1", "e200ef")), QStringList{});
        QCOMPARE(idsOf(SpaceInventoryStore::findByCode("e200ef")), QStringList{"o1"});
    }

    void submissionWritesEveryAssetOfTheRoom()
    {
        // The status of a1 is there to show that a found asset keeps it, and a2 has a null tag to
        // show what its record then holds.
        addAssets({asset("a1", "T1", {{"name", "A"}, {"status", "Under Maintenance"}}),
                   asset("a2", QVariant(), {{"name", "B"}}), asset("a3", "T3", {{"name", "C"}})});
        addAssignment("as1", "a1", "c1");
        addAssignment("as2", "a2", "c1", "Pending");
        addAssignment("other", "a2", "c9", "None");
        addCustody("QR-a1");
        // Two actions wait for the code of a2, and the submission must clear both of them.
        // QR-elsewhere belongs to no asset of the room and must stay.
        addCustody("QR-a2");
        addCustody("QR-a2", "RETURN");
        addCustody("QR-elsewhere");

        SpaceInventoryStore::Room room = SpaceInventoryStore::load("s1");
        SpaceInventoryStore::Submission submission;
        submission.spaceId = "s1";
        submission.userId = "u7";
        submission.time = TimeUtil::isoLocal(kNow);
        submission.assets = room.assets;
        // Assets of the submission that are not listed here count as missing, so a2 and a3 do.
        submission.found = {"a1"};
        submission.pendingAudits = room.pendingAudits;
        submission.pendingCustody = room.pendingCustody;
        SpaceInventoryStore::submit(submission);

        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 3);
        const QString ms = QString::number(kNow.toMSecsSinceEpoch());
        // A record id joins the outcome, the milliseconds of kNow and the asset id, which keeps
        // the three ids distinct although they share one time.
        QCOMPARE(idsOf(rows),
                 (QStringList{"found-" + ms + "-a1", "missing-" + ms + "-a2", "missing-" + ms + "-a3"}));
        const QVariantMap &untagged = rows.at(1);
        QCOMPARE(untagged.value("rfid_tag"), QVariant(QString("")));
        QCOMPARE(untagged.value("qr_code").toString(), QString("QR-a2"));
        QCOMPARE(untagged.value("status").toString(), QString("Missing"));
        QCOMPARE(untagged.value("scanned_by").toString(), QString("u7"));
        QCOMPARE(untagged.value("space_id").toString(), QString("s1"));
        QCOMPARE(untagged.value("scanned_at").toString(), QString("2026-03-04T10:11:12.345"));
        QCOMPARE(untagged.value("created_at").toString(), QString("2026-03-04T10:11:12.345"));
        QCOMPARE(untagged.value("synced").toInt(), 0);
        QCOMPARE(rows.at(0).value("status").toString(), QString("Under Maintenance"));

        // Being found leaves the status alone; being missing overwrites it with Missing.
        QCOMPARE(statusOf("a1"), QString("Under Maintenance"));
        QCOMPARE(statusOf("a2"), QString("Missing"));
        QCOMPARE(statusOf("a3"), QString("Missing"));

        const QVariantMap done = assignment("as1");
        // An open audit of a found asset is closed with the variance None, and that of a missing
        // one with Missing. Both end with synced 0.
        QCOMPARE(done.value("variance").toString(), QString("None"));
        QCOMPARE(done.value("actual_space").toString(), QString("s1"));
        QCOMPARE(done.value("auditor_id").toString(), QString("u7"));
        QCOMPARE(done.value("checked_at").toString(), QString("2026-03-04T10:11:12.345"));
        QCOMPARE(done.value("synced").toInt(), 0);
        QCOMPARE(assignment("as2").value("variance").toString(), QString("Missing"));
        QCOMPARE(assignment("as2").value("synced").toInt(), 0);
        // Another campaign's closed audit of the same asset stays as it was.
        QCOMPARE(assignment("other").value("variance").toString(), QString("None"));
        QCOMPARE(assignment("other").value("synced").toInt(), 1);

        QCOMPARE(
            idsOf(AppDatabase::instance().query("SELECT qr_code FROM pending_custody_actions"), "qr_code"),
            QStringList{"QR-elsewhere"});
    }

    void aFailingSubmissionLeavesNothing()
    {
        addAssets({asset("a1", "T1"), asset("a2", "T2")});
        addAssignment("as1", "a1", "c1");
        addCustody("QR-a1");
        // RAISE(ABORT) undoes just the refused insert and leaves an open transaction open, so
        // anything written before it disappears only if the submission rolls back. The record of
        // a1 is not refused, which would expose a partial write.
        AppDatabase::instance().execute("CREATE TRIGGER refuse BEFORE INSERT ON offline_sweeps "
                                        "WHEN NEW.asset_id = 'a2' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        SpaceInventoryStore::Room room = SpaceInventoryStore::load("s1");
        SpaceInventoryStore::Submission submission;
        submission.spaceId = "s1";
        submission.time = TimeUtil::isoLocal(kNow);
        // The found set stays empty, so a submission that went through would turn a1 from
        // Operational to Missing. That makes the status check below meaningful.
        submission.assets = room.assets;
        submission.pendingAudits = room.pendingAudits;
        submission.pendingCustody = room.pendingCustody;
        QVERIFY_THROWS_EXCEPTION(DatabaseException, SpaceInventoryStore::submit(submission));
        // Each kind of write is checked on its own: no record, no changed status, the audit still
        // open and the custody action still waiting.
        QCOMPARE(records().size(), 0);
        QCOMPARE(statusOf("a1"), QString("Operational"));
        QVERIFY(assignment("as1").value("variance").isNull());
        QCOMPARE(custodyCount(), 1);
    }
};

// This main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstSpaceInventoryStore)
#include "tst_space_inventory_store.moc"
