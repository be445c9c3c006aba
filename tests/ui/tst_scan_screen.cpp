// The scan tab's controller: distinct tags and their names, the reader's state, leaving, and the
// feedback each read gives.
#include "core/errors.h"
#include "features/scan/tag_detail_sheet.h"
#include "ui/asset_picker.h"
#include "ui/scan_test_data.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ScanTestData;

class TestScanScreen : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = freshScan(m_sandbox); }

    void cleanup() { m_rig.reset(); }

    void reads_data()
    {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<bool>>("encoded");

        QTest::newRow("repeats listed once")
            << QStringList{tag(1), tag(1), tag(2), tag(1)} << QStringList{"Asset a1", "Asset a2"}
            << QList<bool>{true, true};
        // Three of the four reads are dropped before they reach the list, so one row is expected:
        // the marker by its prefix, the empty string, and the string of spaces, which is blank
        // once trimmed.
        QTest::newRow("progress markers and blanks ignored")
            << QStringList{"__BATCH_PROGRESS__:12", "", "   ", tag(2)} << QStringList{"Asset a2"}
            << QList<bool>{true};
        QTest::newRow("code of no asset hyphenated")
            << QStringList{tag(9)} << QStringList{hyphenated(9)} << QList<bool>{true};
        // An empty name does not count as a name: the asset a3 is found, yet its row shows the
        // code instead of a blank title.
        QTest::newRow("asset without a name keeps the code")
            << QStringList{tag(3)} << QStringList{hyphenated(3)} << QList<bool>{true};
        QTest::newRow("foreign GS1 tag by its label")
            << QStringList{kForeignTag} << QStringList{kForeignLabel} << QList<bool>{false};
        QTest::newRow("anything else unencoded")
            << QStringList{"E28011606000", "3074257BF7194E40"} << QStringList{"Unencoded", "Unencoded"}
            << QList<bool>{false, false};
        // The read differs from the stored "E200AB12CD" in case and in the spaces around it, and
        // must still find k1. Its row is named but not encoded: the two are independent, since an
        // asset may carry a tag whose code is not in this system's layout.
        QTest::newRow("stored tag found by the read's key")
            << QStringList{" e200ab12cd "} << QStringList{"Asset k1"} << QList<bool>{false};
    }

    void reads()
    {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, titles);
        QFETCH(QList<bool>, encoded);
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3), {{"name", ""}}),
                   asset("k1", "E200AB12CD")});
        ScanScreen *screen = m_rig->open();
        for (const QString &read : reads)
            m_rig->read(read);
        // titles() has to come first, as the reads may still be pending and tagCount() would then
        // be too low.
        QCOMPARE(m_rig->titles(), titles);
        QCOMPARE(screen->tagCount(), titles.size());
        for (int row = 0; row < encoded.size(); ++row)
            QCOMPARE(screen->tags()->index(row).data(ScanTagsModel::EncodedRole).toBool(), encoded.at(row));
    }

    void nameReplacesTheCodeWhenItsLookupEnds()
    {
        addAssets({asset("a1", tag(1))});
        ScanScreen *screen = m_rig->open();
        QSignalSpy inserted(screen->tags(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(screen->tags(), &QAbstractItemModel::dataChanged);
        m_rig->read(tag(1));
        // Puts the row in the list but leaves its lookup open, which makes the state between the
        // two visible: the code is the title until finishLookups() brings the name.
        screen->flushPendingReads();
        const QModelIndex row = screen->tags()->index(0);
        QCOMPARE(row.data(ScanTagsModel::TitleRole).toString(), hyphenated(1));
        QCOMPARE(row.data(ScanTagsModel::TitleStyleRole).toInt(), int(ScanTagsModel::CodeTitle));
        screen->finishLookups();
        QCOMPARE(row.data(ScanTagsModel::TitleRole).toString(), QString("Asset a1"));
        QCOMPARE(row.data(ScanTagsModel::TitleStyleRole).toInt(), int(ScanTagsModel::NameTitle));
        // One insertion and one change: the name updates the existing row, which is also why the
        // index taken above can still be used.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);
    }

    // Thousands of reads a second: one insertion per event-loop turn, never a reset, and the feedback
    // throttled to one sound of each kind.
    void burstOfReadsStaysIncremental()
    {
        QList<QVariantMap> assets;
        for (int n = 1; n <= 40; ++n)
            assets.append(asset(QString("a%1").arg(n), tag(n)));
        addAssets(assets);
        ScanScreen *screen = m_rig->open();
        QSignalSpy inserted(screen->tags(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(screen->tags(), &QAbstractItemModel::modelReset);
        // 100 rounds of 50 tags make 5000 reads without a return to the event loop, so all of them
        // fall in one turn and give one insertion. Tags 1 to 40 belong to assets and 41 to 50 to
        // none. Row 39 thus ends as "Asset a40", and row 40 keeps the code of tag 41.
        for (int round = 0; round < 100; ++round) {
            for (int n = 1; n <= 50; ++n)
                m_rig->read(tag(n));
        }
        QTRY_COMPARE(screen->tagCount(), 50);
        QTRY_COMPARE(screen->tags()->titleAt(39), QString("Asset a40"));
        QCOMPARE(screen->tags()->titleAt(40), hyphenated(41));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 0);
        const ReadFeedback *feedback = screen->readFeedback();
        // The test does not move clockMs, so no throttle runs out: 4950 repeats, 40 new assets and
        // 10 unknown tags come down to one sound and one pulse per kind.
        QCOMPARE(feedback->soundRequests(ReadKind::Repeat), 1);
        QCOMPARE(feedback->soundRequests(ReadKind::NewAsset), 1);
        QCOMPARE(feedback->soundRequests(ReadKind::Unknown), 1);
        QCOMPARE(m_rig->haptics.fake->pulses.size(), 3);
    }

    void eachReadGivesItsFeedback()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2))});
        ScanScreen *screen = m_rig->open();
        // In order: a new asset, its repeat, an unknown tag, a second new asset, and the unknown
        // tag again. The last counts as a repeat, since the kind depends first on whether the tag
        // is already listed and then on whether it has an asset.
        const QStringList reads{tag(1), tag(1), "E2FF01", tag(2), "E2FF01"};
        for (const QString &read : reads) {
            m_rig->clockMs += 1000; // past every throttle
            m_rig->read(read);
            // Called to finish this read and its lookup before the next one, so that each read is
            // judged by itself and the pulses come in the order of the reads.
            m_rig->titles();
        }
        QCOMPARE(m_rig->haptics.fake->pulses,
                 (QList<HapticPattern>{HapticPattern::ReadNewAsset, HapticPattern::ReadRepeat,
                                       HapticPattern::ReadUnknown, HapticPattern::ReadNewAsset,
                                       HapticPattern::ReadRepeat}));
        const ReadFeedback *feedback = screen->readFeedback();
        QCOMPARE(feedback->soundRequests(ReadKind::NewAsset), 2);
        QCOMPARE(feedback->soundRequests(ReadKind::Repeat), 2);
        QCOMPARE(feedback->soundRequests(ReadKind::Unknown), 1);
    }

    void clearStartsTheListOver()
    {
        addAssets({asset("a1", tag(1))});
        ScanScreen *screen = m_rig->open();
        m_rig->read(tag(1));
        m_rig->read(tag(2));
        QCOMPARE(m_rig->titles().size(), 2);
        screen->clearList();
        QCOMPARE(screen->tagCount(), 0);
        // The same tag was read before the clear. It must be listed again, so clearing has to
        // forget which tags were seen as well as remove the rows.
        m_rig->read(tag(2));
        QCOMPARE(m_rig->titles(), QStringList{hyphenated(2)});
    }

    void connectFailureShowsTheFriendlyError()
    {
        m_rig->reader->setConnectFailure(PlatformException("CONNECT_FAILED", "No reader found"));
        ScanScreen *screen = m_rig->open();
        QVERIFY(!screen->connected());
        QVERIFY(!screen->connecting());
        QCOMPARE(screen->errorMessage(),
                 getFriendlyRfidErrorMessage(PlatformException("CONNECT_FAILED", "No reader found")));
        QVERIFY(screen->errorMessage().startsWith("RFID reader is not connected"));

        m_rig->reader->setConnectFailure(std::nullopt);
        // The same screen connects on a second try, and success must also clear the message left
        // by the first.
        QVERIFY(runToEnd(screen->connectReader().finished()));
        QVERIFY(screen->connected());
        QCOMPARE(screen->errorMessage(), QString());
    }

    void startAndStopFollowTheReader()
    {
        ScanScreen *screen = m_rig->open();
        QVERIFY(screen->connected());
        QVERIFY(runToEnd(screen->startScan().finished()));
        QVERIFY(screen->scanning());
        QVERIFY(m_rig->reader->isScanning());
        QVERIFY(runToEnd(screen->stopScan().finished()));
        QVERIFY(!screen->scanning());
        QVERIFY(!m_rig->reader->isScanning());

        // The trigger's events set the state as well.
        emit RFIDService::events().scanStateChanged(true);
        QVERIFY(screen->scanning());
        emit RFIDService::events().scanStateChanged(false);
        QVERIFY(!screen->scanning());

        // A start the reader refuses must leave the screen not scanning, with the reader's own
        // message after the fixed prefix.
        m_rig->reader->setFailure("startScan", PlatformException("ERR", "Reader busy"));
        QVERIFY(runToEnd(screen->startScan().finished()));
        QVERIFY(!screen->scanning());
        QCOMPARE(screen->errorMessage(), QString("RFID Hardware Error: Reader busy"));
    }

    // A reader that never answers "connect": the tab says it is connecting and can still be left.
    void silentReaderKeepsConnecting()
    {
        m_rig->reader->setLatency(60000, "connect");
        // Made directly and not with open(), which returns a screen whose connect attempt has
        // ended; here the answer would take 60000 ms.
        m_rig->screen = new ScanScreen;
        QTest::qWait(100);
        QVERIFY(m_rig->screen->connecting());
        QVERIFY(!m_rig->screen->connected());
        QCOMPARE(m_rig->screen->errorMessage(), QString());
        m_rig->screen->notifyClosed();
        // Closing sends "stopScan" even though the reader never finished connecting.
        QCOMPARE(m_rig->reader->callCount("stopScan"), 1);
    }

    void leavingStopsTheScanWithoutWaiting()
    {
        ScanScreen *screen = m_rig->open();
        QVERIFY(runToEnd(screen->startScan().finished()));
        m_rig->reader->setLatency(60000, "stopScan"); // its answer does not come while the test runs
        // Not flushed before the screen closes: this read must still end up in the list, while the
        // one that comes after notifyClosed() must be ignored.
        m_rig->read(tag(1));
        screen->notifyClosed();
        // Checked with no wait in between, so the call must have gone out within notifyClosed()
        // itself, without its answer.
        QCOMPARE(m_rig->reader->callCount("stopScan"), 1);
        m_rig->read(tag(2));
        QCOMPARE(m_rig->titles(), QStringList{hyphenated(1)});
        QCOMPARE(screen->tagCount(), 1);
    }

    // A tap on an unregistered tag, linked to an asset from its sheet: the list names it.
    void linkedTagGetsItsName()
    {
        addAssets({asset("a1", QVariant(), {{"name", "Ladder"}})});
        ScanScreen *screen = m_rig->open();
        m_rig->read(tag(7));
        QCOMPARE(m_rig->titles(), QStringList{hyphenated(7)});

        // This action stays open as long as the sheet does. It ends once the tag is assigned, and
        // the title is checked after that.
        const ScreenAction tap = screen->showTagDetail(tag(7));
        auto *sheet = m_rig->ui->lastShownAs<TagDetailSheet>();
        QVERIFY(sheet);
        QVERIFY(!sheet->hasAsset());
        // Queued ahead of time, because the confirmation is asked while the assignment runs and
        // nothing here could answer it then.
        m_rig->ui->answerNext(true);
        const ScreenAction assign = sheet->assignToAsset();
        auto *picker = m_rig->ui->lastShownAs<SearchableAssetPicker>();
        QVERIFY(picker);
        // The picker fills its list later, and choose(0) needs a row to choose.
        QTRY_COMPARE(picker->assets()->rowCount(), 1);
        picker->choose(0);
        QVERIFY(runToEnd(tap.finished()));
        QCOMPARE(m_rig->titles(), QStringList{"Ladder"});
    }

private:
    AppSandbox m_sandbox;
    std::unique_ptr<ScanRig> m_rig;
};

QTEST_MAIN(TestScanScreen)
#include "tst_scan_screen.moc"
