// The tag finder behind the asset page's "Locate": the reader scans, the strength of the one tag sought
// follows the simulated reader's RSSI, and stopping, the trigger's release or leaving ends the scan.
#include "core/rfid_service.h"
#include "features/asset_detail/tag_finder_screen.h"
#include "features/asset_detail/tick_sound.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "ui/qml_ui_services.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The two codes differ only in their last digit, so a finder that compared less than the whole
// code would mix up the tags.
const QString kSought = QStringLiteral("000120000005000400000001");
const QString kOther = QStringLiteral("000120000005000400000002");

} // namespace

// Each test gets its own simulated reader, since call counts, scripted failures and signal
// strengths would otherwise carry over from one test to the next.
class TestTagFinder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_sandbox.reset();
        m_reader = std::make_shared<SimulatedReader>();
        m_reader->setConnected(true);
        m_reader->setRoundInterval(20);
        m_reader->addTag(kSought, -75);
        m_reader->addTag(kOther, -30); // read after the sought one, much stronger: never taken for it
        // Installed last, once the reader is connected and holds its tags, so a finder built by a
        // test meets a complete setup.
        ReaderChannel::install(m_reader);
    }

    // Qt Test runs this after a failed test too, so no reader stays installed for the next one.
    void cleanup() { ReaderChannel::install(nullptr); }

    void strengthAndTrendFollowTheTag()
    {
        FakeUiServices ui;
        // The code goes in padded with blanks and must still match the tag in the reader. The
        // QPointer turns null if the finder is deleted elsewhere, which makes the closing delete
        // harmless in that case.
        QPointer<TagFinderScreen> finder = new TagFinderScreen(" " + kSought.toLower() + " ", "Office chair");
        QTRY_VERIFY(finder->scanning());
        QVERIFY(m_reader->isScanning());
        QTRY_COMPARE(finder->rssi().toInt(), -75);
        // The scale gives two points per RSSI step above -80: -75 is 5 steps up, so 10.
        QCOMPARE(finder->strength(), 10);
        const int slowTicks = finder->tickIntervalMs();

        m_reader->setRssi(kSought, -40);
        // -40 is 40 steps above -80, so 80.
        QTRY_COMPARE(finder->strength(), 80);
        QTRY_COMPARE(finder->trend(), 1);
        QCOMPARE(finder->trendText(), QString("Getting closer"));
        QVERIFY(finder->tickIntervalMs() < slowTicks);
        // The spy starts only now, so it counts pulses at the new, faster pace; two of them show
        // that the tick repeats.
        QSignalSpy pulses(finder, &TagFinderScreen::pulsed);
        QTRY_VERIFY(pulses.size() >= 2);

        // -60 stands for strength 40, half of the 80 before, so the trend first turns to -1 and
        // then settles at 0 while the readings stay level.
        m_reader->setRssi(kSought, -60);
        QTRY_COMPARE(finder->trend(), -1);
        QCOMPARE(finder->trendText(), QString("Moving away"));
        QTRY_COMPARE(finder->trend(), 0); // holding there

        // Out of range: nothing heard after a while.
        finder->setLostAfter(100);
        m_reader->removeTag(kSought);
        QTRY_VERIFY(!finder->heard());
        QCOMPARE(finder->strength(), 0);

        // The stop is awaited to its end, so the two checks below need no retrying.
        QVERIFY(runToEnd(finder->stop().finished()));
        QVERIFY(!m_reader->isScanning());
        QVERIFY(!finder->scanning());
        delete finder.data();
    }

    // The rows cover both ends, the middle and a value past each end, which must be clamped: -55
    // is 25 steps above -80, so 50.
    void strengthScale_data()
    {
        QTest::addColumn<int>("rssi");
        QTest::addColumn<int>("strength");
        QTest::newRow("beyond weak") << -95 << 0;
        QTest::newRow("weak") << -80 << 0;
        QTest::newRow("middle") << -55 << 50;
        QTest::newRow("strong") << -30 << 100;
        QTest::newRow("beyond strong") << -10 << 100;
    }

    void strengthScale()
    {
        QFETCH(int, rssi);
        QFETCH(int, strength);
        QCOMPARE(TagFinderScreen::strengthOf(rssi), strength);
        QVERIFY(TagFinderScreen::tickIntervalFor(strength) <= 1000);
        QVERIFY(TagFinderScreen::tickIntervalFor(strength) >= 120);
    }

    void triggerReleaseAndLeavingStopTheScan()
    {
        FakeUiServices ui;
        QPointer<TagFinderScreen> finder = new TagFinderScreen(kSought, "Office chair");
        QTRY_VERIFY(finder->scanning());
        // Scanning may begin before the trigger is enabled, so both are awaited before the trigger
        // is pressed.
        QTRY_VERIFY(m_reader->isTriggerEnabled());

        // The finder is already scanning here, so the press changes nothing lasting and the
        // release ends the scan.
        m_reader->pressTrigger();
        m_reader->releaseTrigger();
        QTRY_VERIFY(!finder->scanning());
        QVERIFY(!m_reader->isScanning());

        // The same finder can scan again after a release and hears the tag anew.
        m_reader->pressTrigger();
        QTRY_VERIFY(finder->scanning());
        QTRY_VERIFY(finder->heard());

        // Leaving the page stops the reader without waiting for it.
        finder->notifyClosed();
        QTRY_VERIFY(!m_reader->isScanning());
        // The count is taken once the scan has ended; a poll still running would raise it during
        // the wait.
        const int reads = m_reader->callCount("getTagRssi");
        QTest::qWait(100);
        QCOMPARE(m_reader->callCount("getTagRssi"), reads);
        delete finder.data();
    }

    void readerFailureIsShown()
    {
        FakeUiServices ui;
        // Set before the finder is built, because the finder starts scanning without being asked.
        m_reader->setFailure("startScan", PlatformException("SCAN_FAILED", "antenna"));
        QPointer<TagFinderScreen> finder = new TagFinderScreen(kSought, "Office chair");
        QTRY_VERIFY(!finder->errorMessage().isEmpty());
        QVERIFY(!finder->scanning());
        delete finder.data();
    }

    void tickIsAWaveFile()
    {
        const QByteArray wav = TickSound::wavBytes();
        QVERIFY(wav.startsWith("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // In whole numbers from left to right: 22050 * 40 / 1000 = 882, times 2 is 1764, plus 44
        // gives 1808 bytes.
        QCOMPARE(qsizetype(44 + 22050 * 40 / 1000 * 2), wav.size());
    }

    void pageShowsTheMeter()
    {
        // Locals are destroyed in reverse order: the harness with its page, then the finder, then
        // these services.
        QmlUiServices services;
        TagFinderScreen finder(kSought, "Office chair"); // outlives its page
        PageHarness harness({420, 760});
        harness.loadPage("TagFinderPage", &finder);
        // -42 is 38 steps above -80, at two points each, so the page must show 76%.
        m_reader->setRssi(kSought, -42);
        QVERIFY(harness.waitForText("76%"));
        QVERIFY(harness.findByText(finder.trendText()));
        QVERIFY(harness.findByText("Stop"));
        QVERIFY(harness.saveScreenshot("tag-finder.png"));
        QVERIFY(harness.clickText("Stop"));
        QTRY_VERIFY(!m_reader->isScanning());
        QVERIFY(harness.waitForText("Start"));
        // The page was loaded without a page stack that could report the closing, so the test does
        // it.
        finder.notifyClosed();
    }

private:
    AppSandbox m_sandbox;
    std::shared_ptr<SimulatedReader> m_reader;
};

QTEST_MAIN(TestTagFinder)
#include "tst_tag_finder.moc"
