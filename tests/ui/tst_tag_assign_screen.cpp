/*
 * Drives the tag assignment screen against a scripted reader and a database that is reset before
 * each test, from the list through write and read-back to the confirmation. A test stores its
 * assets first and then opens the screen, which loads them before the test goes on. Slow
 * operations return an action that the test runs to its end before it checks results. The cases
 * turn on one boundary: a write changes what the screen shows, while the tag record and the
 * confirmed id wait for the confirm step.
 */
#include "features/commission/commission_screen.h"
#include "features/tag_assign/tag_assign_screen.h"
#include "ui/tag_test_data.h"

#include <QPointer>
#include <QtTest>

using namespace TagTestData;

// Lets the enum travel in a QVariant, which the data table of writeAndVerify needs for its
// readerCase column.
Q_DECLARE_METATYPE(TagTestData::ReaderCase)

class TestTagAssignScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    // Qt Test runs this before each test function and again for each data row, so no row sees the
    // assets, queue ids or reader replies of the one before.
    void init()
    {
        m_sandbox.reset();
        TimeUtil::resetQueueIdsForTesting();
        m_rig = std::make_unique<Rig>();
    }

    // Also runs after a failed check, which leaves the test function early. The screen goes before
    // the rig whose reader it uses. In leavingDuringAWrite the screen is already gone, so the
    // QPointer is null and the delete does nothing.
    void cleanup()
    {
        delete m_screen.data();
        m_rig.reset();
    }

    void listShowsPendingAndDone()
    {
        // Four assets, but the headings add up to three: a4 has no tag code, so it counts neither
        // as pending nor as done.
        addAssets(
            {asset("a1", code(1)), asset("a2", code(2)), asset("a3", "E200abcd"), asset("a4", QVariant())});
        confirm("a2");
        TagAssignScreen *screen = open();
        QCOMPARE(screen->title(), QString("Tag Assignment"));
        QStringList headings;
        for (const QVariant &entry : screen->rows())
            if (entry.toMap().value("kind") == "heading") headings << entry.toMap().value("title").toString();
        QCOMPARE(headings, (QStringList{"PENDING (2) — needs tag write", "DONE (1) — tag already assigned"}));
        QCOMPARE(idsOf(screen->split().pending), (QStringList{"a1", "a3"}));
        QVERIFY(!screen->assignView());

        // Only pending rows open the assign view.
        screen->selectAsset("a2");
        QVERIFY(!screen->assignView());
        screen->selectAsset("a3");
        QVERIFY(screen->assignView());
        // The code is stored in lower case and shown in upper case. With 8 digits instead of the
        // 24 of a full code it has no hyphenated form, so that text stays empty.
        QCOMPARE(screen->targetEpc(), QString("E200ABCD"));
        QCOMPARE(screen->targetHyphenated(), QString());
        QCOMPARE(screen->readBack(), QString("—"));
        screen->cancel();
        screen->selectAsset("a1");
        QCOMPARE(screen->selectedName(), QString("Asset a1"));
        QCOMPARE(screen->targetHyphenated(), QString("0001-2000-0005-0004-00000001"));
    }

    // With no asset selected the write still has to finish, and it must do so before it asks the
    // reader for its firmware version.
    void emptyRegister()
    {
        TagAssignScreen *screen = open();
        QCOMPARE(screen->pendingCount() + screen->doneCount(), 0);
        QVERIFY(finish(screen->writeAndVerify()));
        QCOMPARE(m_rig->reader->callCount("getFirmwareVersion"), 0);
    }

    // Each row pairs one reader behaviour with the exact message the screen must show.
    void writeAndVerify_data()
    {
        QTest::addColumn<ReaderCase>("readerCase");
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << ReaderCase::Ok << "Tag written! Ready to stick.";
        QTest::newRow("refused") << ReaderCase::Refused << "Write failed: Tag locked";
        QTest::newRow("no answer") << ReaderCase::NoAnswer << "Write failed: TIMEOUT";
        QTest::newRow("null reply") << ReaderCase::NullReply << "Write failed: no response";
        QTest::newRow("write error") << ReaderCase::WriteError << "RFID Hardware Error: Antenna fault";
        QTest::newRow("connect fails") << ReaderCase::ConnectFails << kNotConnected;
        QTest::newRow("no reader") << ReaderCase::NoReader << kNotDetected;
    }

    void writeAndVerify()
    {
        QFETCH(ReaderCase, readerCase);
        QFETCH(QString, message);
        addAssets({asset("a1", code(1))});
        arrange(m_rig->reader, readerCase);
        TagAssignScreen *screen = open();
        screen->selectAsset("a1");
        bool wasWriting = false;
        // The writing state is over by the time the action has finished, so it is caught from the
        // change signal while the write runs.
        connect(screen, &TagAssignScreen::assignChanged, this, [&] { wasWriting |= screen->writing(); });
        QVERIFY(finish(screen->writeAndVerify()));
        QVERIFY(wasWriting);
        QVERIFY(!screen->writing());
        QCOMPARE(screen->message(), message);
        const bool ok = readerCase == ReaderCase::Ok;
        QCOMPARE(screen->writtenOk(), ok);
        QCOMPARE(screen->readBack(), ok ? code(1) : QString("—"));
        QCOMPARE(screen->readBackTone(), ok ? QString("success") : QString());
        // Nothing is recorded before the confirmation.
        QVERIFY(tagRecords().isEmpty());
        QVERIFY(confirmedIds().isEmpty());
        // After a failed write, confirming must record nothing either. The successful row skips
        // this call, since there it would create the record that the next check rules out.
        if (!ok) QVERIFY(finish(screen->confirmAssigned()));
        QVERIFY(tagRecords().isEmpty());
    }

    // The read-back shows what the reader's tag list holds after the write; the confirm step still
    // follows the reader's "OK".
    void readBackThatDiffers_data()
    {
        QTest::addColumn<QVariantList>("tagList");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        // The target code is in the list too, but second. The first entry is the one shown, in
        // upper case, so the result counts as another code.
        QTest::newRow("another tag")
            << QVariantList{"e28011700000000000000009", code(1)} << "E28011700000000000000009"
            << "Tag written, but it reads back as another code. Check the tag before "
               "sticking it.";
        QTest::newRow("nothing answered")
            << QVariantList{} << "No tag answered"
            << "Tag written, but no tag answered the read-back. Check the tag before sticking it.";
    }

    void readBackThatDiffers()
    {
        QFETCH(QVariantList, tagList);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        addAssets({asset("a1", code(1))});
        m_rig->reader->setReply("getTagList", tagList);
        TagAssignScreen *screen = open();
        screen->selectAsset("a1");
        QVERIFY(finish(screen->writeAndVerify()));
        QCOMPARE(screen->readBack(), shown);
        QCOMPARE(screen->readBackTone(), QString("error"));
        QCOMPARE(screen->message(), message);
        // A differing read-back is a warning and not a failed write: the write still counts as
        // done, scanning has stopped, and confirming records the asset.
        QVERIFY(screen->writtenOk());
        QVERIFY(!m_rig->reader->isScanning());
        QVERIFY(finish(screen->confirmAssigned()));
        QCOMPARE(recordedAssets(), QStringList{"a1"});
    }

    void confirmRecordsAndActivates()
    {
        QVERIFY(runToEnd(SettingsService::saveUser("u-5", "tech", "velquin_technician", {})));
        addAssets({asset("asset-abcdefgh-1", code(1), {{"status", "In Storage"}}), asset("a2", code(2))});
        TagAssignScreen *screen = open();
        screen->selectAsset("asset-abcdefgh-1");
        QVERIFY(finish(screen->writeAndVerify()));
        // The asset moved room meanwhile: the row names where it is now.
        AppDatabase::instance().execute("UPDATE assets SET space_id = 's2' WHERE id = 'asset-abcdefgh-1'");
        ScreenAction confirmation = screen->confirmAssigned();
        // A second confirmation starts before the first has been waited for. Both must finish, yet
        // just one record may exist.
        ScreenAction again = screen->confirmAssigned();
        QVERIFY(finish(confirmation) && finish(again));
        QVERIFY(!screen->assignView());
        QVERIFY(screen->message().isEmpty());
        QCOMPARE(statusOf("asset-abcdefgh-1"), QString("Active"));
        QCOMPARE(confirmedIds(), QSet<QString>{"asset-abcdefgh-1"});
        const QList<QVariantMap> rows = tagRecords();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().value("id").toString().startsWith("tag-"));
        // The id ends with the first eight characters of the asset id: "asset-abcdefgh-1" gives
        // "asset-ab".
        QVERIFY(rows.first().value("id").toString().endsWith("-asset-ab"));
        QCOMPARE(rows.first().value("rfid_tag").toString(), code(1));
        QCOMPARE(rows.first().value("space_id").toString(), QString("s2"));
        QCOMPARE(rows.first().value("scanned_by").toString(), QString("u-5"));
        QVERIFY(rows.first().value("status").isNull());
        // Polled, because the list may catch up only after the confirm action has finished.
        QTRY_COMPARE(idsOf(screen->split().pending), QStringList{"a2"});

        // Bulk commissioning sees it as done too.
        CommissionScreen commission;
        QTRY_VERIFY(commission.loaded());
        QCOMPARE(idsOf(commission.split().done), QStringList{"asset-abcdefgh-1"});
    }

    // The asset disappears between write and confirmation. The assign view stays open, and neither
    // a tag record nor a confirmed id is left for an asset that no longer exists.
    void confirmingADeletedAssetDoesNothing()
    {
        addAssets({asset("a1", code(1))});
        TagAssignScreen *screen = open();
        screen->selectAsset("a1");
        QVERIFY(finish(screen->writeAndVerify()));
        AppDatabase::instance().execute("DELETE FROM assets WHERE id = 'a1'");
        QVERIFY(finish(screen->confirmAssigned()));
        QVERIFY(screen->assignView());
        QVERIFY(tagRecords().isEmpty());
        QVERIFY(confirmedIds().isEmpty());
    }

    // "Cancel" during a write returns to the list; the write's outcome does not follow to the next asset.
    void cancelDuringAWrite()
    {
        addAssets({asset("a1", code(1)), asset("a2", code(2))});
        // The delay keeps the first write under way while the test cancels, selects a2 and tries
        // to write again.
        m_rig->reader->setLatency(60, "writeEpc");
        TagAssignScreen *screen = open();
        screen->selectAsset("a1");
        ScreenAction write = screen->writeAndVerify();
        screen->cancel();
        QVERIFY(!screen->assignView());
        screen->selectAsset("a2");
        QVERIFY(screen->writing()); // the reader is still busy with the first write
        // This second attempt finishes without reaching the reader, which is why writeEpc is
        // counted once below.
        QVERIFY(finish(screen->writeAndVerify()));
        QVERIFY(finish(write));
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 1);
        QVERIFY(!screen->writing());
        QCOMPARE(screen->selectedId(), QString("a2"));
        QVERIFY(!screen->writtenOk());
        QVERIFY(screen->message().isEmpty());
        QCOMPARE(screen->readBack(), QString("—"));
        // The cancelled write ends without starting the read-back scan.
        QCOMPARE(m_rig->reader->callCount("startScan"), 0);
    }

    void leavingDuringAWrite()
    {
        addAssets({asset("a1", code(1))});
        m_rig->reader->setLatency(60, "writeEpc");
        TagAssignScreen *screen = open();
        screen->selectAsset("a1");
        ScreenAction write = screen->writeAndVerify();
        screen->notifyClosed();
        // The action outlives its screen and must still finish, with no read-back scan and no
        // record.
        delete screen;
        QVERIFY(finish(write));
        QCOMPARE(m_rig->reader->callCount("startScan"), 0);
        QVERIFY(tagRecords().isEmpty());
    }

private:
    TagAssignScreen *open()
    {
        // Stored in the member before the wait, so that cleanup deletes the screen even if loading
        // times out.
        m_screen = new TagAssignScreen;
        // QTRY_VERIFY leaves its function with a bare return, which a function returning a pointer
        // can't contain, hence the lambda. After a timeout the failure is recorded, but the caller
        // still gets the screen and carries on.
        [this] { QTRY_VERIFY(m_screen->loaded()); }();
        return m_screen;
    }

    AppSandbox m_sandbox;
    std::unique_ptr<Rig> m_rig;
    QPointer<TagAssignScreen> m_screen;
};

QTEST_MAIN(TestTagAssignScreen)
#include "tst_tag_assign_screen.moc"
