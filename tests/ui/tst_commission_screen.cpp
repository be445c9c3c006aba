/*
 * Runs the commissioning screen against a scripted reader and a sandboxed database, then compares
 * what the screen shows with what was written to the tag and what was recorded. A test stores its
 * assets, sets up the reader where the case needs it, gets a loaded screen from open(), and runs
 * the action that a call returns to its end with finish(). Checks then cover the screen's messages
 * and groups, the reader's call counts and the queued tag rows. Sandbox and rig are renewed for
 * every test, so no stored asset or reader setting carries over.
 */
#include "core/time_util.h"
#include "features/commission/commission_screen.h"
#include "ui/tag_test_data.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace TagTestData;

// Test tables hold their cells by meta-type, so the enum is declared before addColumn and QFETCH
// use it. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(TagTestData::ReaderCase)

class TestCommissionScreen : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test; the reader's state is renewed for each test through the
    // rig instead.
    void initTestCase() { RFIDService::initialize(); }

    // Runs before every test and every data row. The sandbox is emptied before the rig is built,
    // so the rig starts on clean storage. Queue ids start over as well, since
    // writtenTagQueuesItsRow compares a whole id.
    void init()
    {
        m_sandbox.reset();
        TimeUtil::resetQueueIdsForTesting();
        m_rig = std::make_unique<Rig>();
    }

    void cleanup()
    {
        // The screen goes before the rig, because it works with the rig's reader. This also runs
        // after a failed test, so nothing is left open for the next one.
        delete m_screen.data();
        m_rig.reset();
    }

    // Pending are the assets with a code not confirmed here, done the confirmed ones; both in database
    // order. A code of white space only is pending too, one that does not decode is shown as stored.
    void listSplitsPendingAndDone()
    {
        // a4 has a null code and a5 an empty one; neither appears in any group. The two blanks of
        // a3 are enough to list it.
        addAssets({asset("a1", code(1)), asset("a2", code(2)), asset("a3", "  "), asset("a4", QVariant()),
                   asset("a5", ""), asset("a6", "E200abcd")});
        confirm("a2");
        CommissionScreen *screen = open();
        QCOMPARE(idsOf(screen->split().pending), (QStringList{"a1", "a3", "a6"}));
        QCOMPARE(idsOf(screen->split().done), QStringList{"a2"});
        // The a3 line has four spaces: one separator on each side of its code, which is itself two
        // blanks.
        QCOMPARE(lines(screen),
                 (QStringList{"# PENDING (3) warning", "a1 0001-2000-0005-0004-00000001 pending",
                              "a3    pending", "a6 E200abcd pending", "# DONE (1) success",
                              "a2 0001-2000-0005-0004-00000002 done"}));
        QCOMPARE(screen->title(), QString("Bulk Tag Assign"));
        QVERIFY(m_rig->reader->isBarcodeScannerDisabled());
    }

    void emptyRegister()
    {
        // The register is not empty here, but its only asset has no code and so belongs to neither
        // group.
        addAssets({asset("a1", QVariant())});
        CommissionScreen *screen = open();
        QCOMPARE(screen->pendingCount() + screen->doneCount(), 0);
        QVERIFY(screen->rows().isEmpty());
        // With nothing pending the action still has to end, leaving a message and not reaching the
        // reader's write.
        QVERIFY(finish(screen->writeAll()));
        QCOMPARE(screen->message(), QString("No pending assets to tag"));
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 0);
    }

    // Pairs a reader behaviour with the last message the user sees. A refused, missing or null
    // reply reads "Write failed", an error from the write call itself reads "RFID Hardware Error",
    // and a reader that cannot be reached has its own two texts.
    void singleWrite_data()
    {
        QTest::addColumn<ReaderCase>("readerCase");
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << ReaderCase::Ok << "Written!";
        QTest::newRow("refused") << ReaderCase::Refused << "Write failed: Tag locked";
        QTest::newRow("no answer") << ReaderCase::NoAnswer << "Write failed: TIMEOUT";
        QTest::newRow("null reply") << ReaderCase::NullReply << "Write failed: null";
        QTest::newRow("write error") << ReaderCase::WriteError << "RFID Hardware Error: Antenna fault";
        QTest::newRow("connect fails") << ReaderCase::ConnectFails << kNotConnected;
        QTest::newRow("no reader") << ReaderCase::NoReader << kNotDetected;
    }

    void singleWrite()
    {
        QFETCH(ReaderCase, readerCase);
        QFETCH(QString, message);
        addAssets({asset("a1", code(1)), asset("a2", code(2))});
        arrange(m_rig->reader, readerCase);
        CommissionScreen *screen = open();
        QStringList shown;
        // The signal can fire without a new message, so empty texts and direct repeats are
        // dropped. What remains is the sequence a user would read.
        connect(screen, &CommissionScreen::progressChanged, this, [&] {
            if (!screen->message().isEmpty() && (shown.isEmpty() || shown.last() != screen->message()))
                shown << screen->message();
        });
        QVERIFY(finish(screen->writeSingle("a2")));
        QCOMPARE(shown, (QStringList{"Writing...", message}));
        QVERIFY(!screen->writing());

        // Only a confirmed write may leave a trace. In the six other cases there must be no queued
        // row and no confirmation, and the asset stays out of the done group.
        const bool written = readerCase == ReaderCase::Ok;
        QCOMPARE(recordedAssets(), written ? QStringList{"a2"} : QStringList{});
        QCOMPARE(confirmedIds(), written ? QSet<QString>{"a2"} : QSet<QString>{});
        // The groups may follow the finished action with a delay, so this check waits where the
        // ones above do not.
        QTRY_COMPARE(idsOf(screen->split().done), written ? QStringList{"a2"} : QStringList{});
        if (written) QCOMPARE(m_rig->reader->tagsInRange(), QStringList{code(2)});
    }

    // The queued row: the written code, the asset's room and the signed-in user, nothing else.
    void writtenTagQueuesItsRow()
    {
        // A fixed clock makes the row's id and both time stamps predictable to the millisecond.
        TimeUtil::setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30, 400)); });
        // Saved before the screen opens, because the row's scanned_by is expected to name this
        // user.
        QVERIFY(runToEnd(SettingsService::saveUser("u-77", "tech", "velquin_technician", {})));
        // The input is chosen to show three conversions: blanks and tab around the code are cut
        // off, its letters become capitals, and only the first eight characters of the asset id go
        // into the row id.
        addAssets({asset("asset-0123456789", "  e2000000000000000000abcd\t", {{"status", "In Repair"}})});
        CommissionScreen *screen = open();
        QVERIFY(finish(screen->writeSingle("asset-0123456789")));
        // Put back before the comparisons, since a failing one returns from the test at once and
        // would leave the fixed clock to the tests that follow.
        TimeUtil::setClock({});
        QCOMPARE(m_rig->reader->calls().last().arguments.value("epc").toString(),
                 QString("E2000000000000000000ABCD"));
        const QList<QVariantMap> rows = tagRecords();
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        // Built from the same local date and time as the clock, so the expected id is right in
        // whatever time zone the test runs.
        const qint64 ms = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30, 400)).toMSecsSinceEpoch();
        // For this asset the id ends in "asset-01", the first eight characters of
        // "asset-0123456789".
        QCOMPARE(row.value("id").toString(), QString("tag-%1-asset-01").arg(ms));
        QCOMPARE(row.value("asset_id").toString(), QString("asset-0123456789"));
        QCOMPARE(row.value("rfid_tag").toString(), QString("E2000000000000000000ABCD"));
        QCOMPARE(row.value("space_id").toString(), QString("s1"));
        QCOMPARE(row.value("scanned_by").toString(), QString("u-77"));
        QCOMPARE(row.value("scanned_at").toString(), QString("2026-03-04T10:20:30.400"));
        QCOMPARE(row.value("created_at").toString(), QString("2026-03-04T10:20:30.400"));
        QCOMPARE(row.value("synced").toInt(), 0);
        // The column name is passed as the message, so a failure tells which of the three was
        // filled.
        for (const char *column : {"status", "qr_code", "photo_url"})
            QVERIFY2(row.value(column).isNull(), column);
        // Bulk commissioning leaves the asset's status alone.
        QCOMPARE(statusOf("asset-0123456789"), QString("In Repair"));
    }

    // An asset with a blank code is listed, yet there is nothing to write. The action ends without
    // a message, and not even the firmware query goes out to the reader.
    void blankCodeDoesNothing()
    {
        addAssets({asset("a1", " \t ")});
        CommissionScreen *screen = open();
        QVERIFY(finish(screen->writeSingle("a1")));
        QVERIFY(screen->message().isEmpty());
        QCOMPARE(m_rig->reader->callCount("getFirmwareVersion"), 0);
    }

    // "Write All" over the pending list; the writes at the positions in `failing` go wrong in the way
    // the case says. Blank codes are skipped without counting.
    void writeAll_data()
    {
        QTest::addColumn<QList<QVariantMap>>("assets");
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<ReaderCase>("failure");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("recorded");

        // Positions in `failing` count from 0, so 1 means a2.
        const QList<QVariantMap> three{asset("a1", code(1)), asset("a2", code(2)), asset("a3", code(3))};
        QTest::newRow("all written") << three << QList<int>{} << ReaderCase::Ok
                                     << QStringList{"1/3", "2/3", "3/3", "All 3 tags written!"}
                                     << QStringList{"a1", "a2", "a3"};
        QTest::newRow("second refused")
            << three << QList<int>{1} << ReaderCase::Refused
            << QStringList{"1/3", "2/3", "3/3", "2 written, 1 failed"} << QStringList{"a1", "a3"};
        QTest::newRow("second unanswered")
            << three << QList<int>{1} << ReaderCase::NoAnswer
            << QStringList{"1/3", "2/3", "3/3", "2 written, 1 failed"} << QStringList{"a1", "a3"};
        // A connection or hardware error takes the place of the counter: "1/3" never shows here,
        // nor "3/4" in the next case. A refused or unanswered write keeps its counter.
        QTest::newRow("reader lost at the first")
            << three << QList<int>{0} << ReaderCase::ConnectFails
            << QStringList{kNotConnected, "2/3", "3/3", "2 written, 1 failed"} << QStringList{"a2", "a3"};
        QTest::newRow("four with one failure")
            << (three + QList<QVariantMap>{asset("a4", code(4))}) << QList<int>{2} << ReaderCase::WriteError
            << QStringList{"1/4", "2/4", "RFID Hardware Error: Antenna fault", "4/4", "3 written, 1 failed"}
            << QStringList{"a1", "a2", "a4"};
        // The blank asset keeps its position, so the counter goes from 1/3 to 3/3, but the closing
        // total leaves it out.
        QTest::newRow("blank code skipped")
            << QList<QVariantMap>{asset("a1", code(1)), asset("blank", "   "), asset("a3", code(3))}
            << QList<int>{} << ReaderCase::Ok << QStringList{"1/3", "3/3", "All 2 tags written!"}
            << QStringList{"a1", "a3"};
    }

    void writeAll()
    {
        QFETCH(QList<QVariantMap>, assets);
        QFETCH(QList<int>, failing);
        QFETCH(ReaderCase, failure);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, recorded);
        addAssets(assets);
        CommissionScreen *screen = open();
        QStringList seen;
        QList<double> progress;
        int lastIndex = -1;
        connect(screen, &CommissionScreen::progressChanged, this, [&] {
            if (!screen->message().isEmpty() && (seen.isEmpty() || seen.last() != screen->message()))
                seen << screen->message();
            // Sampled only while a position is being worked on; the index is back at -1 after the
            // run and would not belong in the series.
            if (screen->writing() && screen->currentIndex() >= 0) progress << screen->progress();
            // The failure is set up while the run moves on to the asset it concerns.
            if (screen->currentIndex() == lastIndex) return;
            // Remembered so that further signals for the same position do not set up the reader
            // again in the middle of a write.
            lastIndex = screen->currentIndex();
            // Every position begins with a working reader, otherwise one failure would spread to
            // the assets after it. With `failing` at 1, a3 must succeed again.
            m_rig->reader->setWriteReply(QStringLiteral("OK"));
            m_rig->reader->setFailure("writeEpc", std::nullopt);
            m_rig->reader->setConnectFailure(std::nullopt);
            if (failing.contains(lastIndex)) {
                // A connection failure can only show when a connection has to be made, so the
                // existing link is dropped first.
                if (failure == ReaderCase::ConnectFails) m_rig->reader->setConnected(false);
                arrange(m_rig->reader, failure);
            }
        });
        QVERIFY(finish(screen->writeAll()));
        QCOMPARE(seen, messages);
        QCOMPARE(screen->currentIndex(), -1);
        QVERIFY(!screen->writing());
        QCOMPARE(recordedAssets(), recorded);
        QCOMPARE(progress.first(), 0.0);
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QTRY_COMPARE(idsOf(screen->split().done), recorded);
        // Failed and blank assets both stay pending: four assets with three recorded leave one.
        QCOMPARE(screen->pendingCount(), assets.size() - recorded.size());
    }

    // A second tap while a write is under way starts nothing: one write, one row.
    void doubleTapsWriteOnce()
    {
        addAssets({asset("a1", code(1)), asset("a2", code(2))});
        // The delay keeps the first write open while the next three calls come in; finish() waits
        // only after all four were made.
        m_rig->reader->setLatency(60, "writeEpc");
        CommissionScreen *screen = open();
        ScreenAction first = screen->writeSingle("a1");
        ScreenAction again = screen->writeSingle("a1");
        ScreenAction other = screen->writeSingle("a2");
        ScreenAction all = screen->writeAll();
        QVERIFY(finish(first) && finish(again) && finish(other) && finish(all));
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 1);
        QCOMPARE(recordedAssets(), QStringList{"a1"});

        // a1 is done by now, so this run covers a2 alone. The write count rises from 1 to 2, and
        // the closing message counts this run only.
        ScreenAction run = screen->writeAll();
        ScreenAction runAgain = screen->writeAll();
        ScreenAction tap = screen->writeSingle("a2");
        QVERIFY(finish(run) && finish(runAgain) && finish(tap));
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 2);
        QCOMPARE(recordedAssets(), (QStringList{"a1", "a2"}));
        QCOMPARE(screen->message(), QString("All 1 tags written!"));
    }

    // Leaving the page while the reader writes: the written tag is still recorded, the run stops there.
    void leavingDuringAWrite_data()
    {
        QTest::addColumn<bool>("bulk");
        QTest::newRow("single") << false;
        QTest::newRow("bulk run") << true;
    }

    void leavingDuringAWrite()
    {
        QFETCH(bool, bulk);
        addAssets({asset("a1", code(1)), asset("a2", code(2)), asset("a3", code(3))});
        m_rig->reader->setLatency(80, "writeEpc");
        CommissionScreen *screen = open();
        ScreenAction write = bulk ? screen->writeAll() : screen->writeSingle("a1");
        // Closing must hit a write that has already reached the reader; closing earlier would test
        // a write that never began.
        QTRY_COMPARE(m_rig->reader->callCount("writeEpc"), 1);
        screen->notifyClosed();
        delete screen;
        // The action outlives its screen and still has to finish, as the tag has been changed and
        // its row must not be lost.
        QVERIFY(finish(write));
        // Still one write: in the bulk run, a2 and a3 are not begun after the screen is gone.
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 1);
        QCOMPARE(recordedAssets(), QStringList{"a1"});
        QCOMPARE(confirmedIds(), QSet<QString>{"a1"});
    }

    // What was confirmed on the other screen (or before a restart) is done here.
    void confirmedElsewhereIsDone()
    {
        addAssets({asset("a1", code(1)), asset("a2", code(2))});
        CommissionScreen *screen = open();
        QCOMPARE(screen->pendingCount(), 2);
        // Confirmed behind the open screen's back, so the screen is told to reload before it is
        // asked again. A write to the asset is then ignored without reaching the reader.
        confirm("a1");
        QVERIFY(finish(screen->reload()));
        QCOMPARE(idsOf(screen->split().done), QStringList{"a1"});
        QVERIFY(finish(screen->writeSingle("a1")));
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 0);
    }

    // A write moves its row from the pending to the done group without starting the list over, so a long
    // list keeps its place.
    void listChangesInPlace()
    {
        addAssets({asset("a1", code(1)), asset("a2", code(2)), asset("a3", code(3))});
        CommissionScreen *screen = open();
        // Checks the model's signals and indexes on every change below and reports an
        // inconsistency as a test failure.
        QAbstractItemModelTester tester(screen->list(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies start after open(), so signals from the first load are not counted.
        QSignalSpy resets(screen->list(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(screen->list(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(finish(screen->writeSingle("a2")));
        QVERIFY(finish(screen->writeSingle("a3")));
        QCOMPARE(resets.size(), 0);
        // a2 and a3 each leave the pending group as one removed row; the heading stays because a1
        // is still under it.
        QCOMPARE(removed.size(), 2);
        QCOMPARE(lines(screen),
                 (QStringList{"# PENDING (1) warning", "a1 0001-2000-0005-0004-00000001 pending",
                              "# DONE (2) success", "a2 0001-2000-0005-0004-00000002 done",
                              "a3 0001-2000-0005-0004-00000003 done"}));
        // Row 0 is the pending heading, so row 1 is the first asset.
        const QModelIndex first = screen->list()->index(1);
        QCOMPARE(first.data(TagAssetListModel::AssetIdRole).toString(), QString("a1"));
        QCOMPARE(first.data(TagAssetListModel::DoneRole).toBool(), false);
        // With the last pending asset written, the pending heading has to disappear too, which
        // puts the done heading first.
        QVERIFY(finish(screen->writeSingle("a1")));
        QCOMPARE(lines(screen).first(), QString("# DONE (3) success"));
    }

private:
    CommissionScreen *open()
    {
        m_screen = new CommissionScreen;
        // QTRY_VERIFY leaves its function with a plain return, which does not compile in one that
        // returns a pointer; the lambda gives it a void function. After a timeout the test is
        // marked as failed, but open() still returns the screen.
        [this] { QTRY_VERIFY(m_screen->loaded()); }();
        return m_screen;
    }

    // One line per entry: "# heading tone" or "id code pending|done".
    static QStringList lines(const CommissionScreen *screen)
    {
        QStringList result;
        for (const QVariant &entry : screen->rows()) {
            const QVariantMap map = entry.toMap();
            if (map.value("kind") == "heading")
                result << "# " + map.value("title").toString() + " " + map.value("tone").toString();
            else
                result << map.value("assetId").toString() + " " + map.value("code").toString() +
                              (map.value("done").toBool() ? " done" : " pending");
        }
        return result;
    }

    // Declared before the rig and therefore destroyed after it.
    AppSandbox m_sandbox;
    std::unique_ptr<Rig> m_rig;
    // Turns null when a test deletes the screen itself, as leavingDuringAWrite does, so the delete
    // in cleanup() then does nothing.
    QPointer<CommissionScreen> m_screen;
};

QTEST_MAIN(TestCommissionScreen)
#include "tst_commission_screen.moc"
