/*
 * Checks how the sweep screen and the RFID reader act on each other: connecting, starting and
 * stopping a scan, the hardware trigger, register reloads, a change of space and disposal. A test
 * stores assets in the database, opens the screen through the rig, then plays reads or trigger
 * presses on the rig's reader. It compares the screen's counts, lists and messages, and at times
 * the number of calls the reader received. Assets and planned failures have to be in place before
 * the step that should meet them, since opening the screen already connects and starting a sweep
 * already calls the reader.
 */
#include "core/rfid_service.h"
#include "features/sweep/sweep_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/queued_calls.h"
#include "ui/sweep_test_data.h"

#include <QtTest>

using namespace SweepTestData;

class TestSweepReaderLink : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = freshSweep(m_sandbox); }

    // The old rig goes here and not in init(), because the assignment there would build the new
    // rig while the old one was still alive.
    void cleanup() { m_rig.reset(); }

    void creationConnectsTheReader()
    {
        SweepScreen *screen = m_rig->open();
        QVERIFY(screen->connected());
        QCOMPARE(m_rig->reader->callCount("connect"), 1);
        QVERIFY(!screen->sweepView());
        QVERIFY(screen->picker());
    }

    void connectFailureShowsTheReaderMessage()
    {
        m_rig->reader->setConnectFailure(PlatformException("CONNECT_FAILED", "no link"));
        SweepScreen *screen = m_rig->open();
        QVERIFY(!screen->connected());
        QVERIFY(!screen->errorMessage().isEmpty());
        // A space is chosen first, so the missing connection is what refuses the start, with a
        // message of its own.
        m_rig->choose();
        m_rig->startAndWait();
        QCOMPARE(screen->errorMessage(), QString("Connect the RFID reader first"));
        QVERIFY(!screen->running());

        // An empty failure lets the next attempt succeed. The same screen connects without being
        // reopened, and success also clears the old message.
        m_rig->reader->setConnectFailure(std::nullopt);
        QVERIFY(runToEnd(screen->connectReader().finished()));
        QVERIFY(screen->connected());
        QCOMPARE(screen->errorMessage(), QString());
    }

    void stopScanFailureStillStops()
    {
        addAssets({asset("a1", tag(1))});
        SweepScreen *screen = m_rig->openRunning();
        // Planned only once the sweep runs, so the stop is the call that meets it. The one unread
        // asset still moves to missing, and the reader's failure isn't shown.
        m_rig->reader->setFailure("stopScan", PlatformException("ERR", "stuck"));
        m_rig->stopAndWait();
        QVERIFY(!screen->running());
        QCOMPARE(screen->missingCount(), 1);
        QCOMPARE(screen->errorMessage(), QString());
    }

    void startScanFailureKeepsTheSweepRunning()
    {
        addAssets({asset("a1", tag(1))});
        // This has to come before openRunning(), which starts the scan. Unlike a failed stop, a
        // failed start does show a message, yet reads that arrive are still counted.
        m_rig->reader->setFailure("startScan", PlatformException("ERR", "busy"));
        SweepScreen *screen = m_rig->openRunning();
        QVERIFY(screen->running());
        QVERIFY(!screen->errorMessage().isEmpty());
        m_rig->read(tag(1));
        QCOMPARE(screen->foundCount(), 1);
        m_rig->stopAndWait();
        QVERIFY(!screen->running());
    }

    // The trigger acts only when the view is uncovered, a space is chosen and the reader is
    // connected. The first row meets all three, and each other row breaks exactly one.
    void trigger_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("acts");
        QTest::newRow("topmost sweep view") << false << true << true << true;
        QTest::newRow("another page on top") << true << true << true << false;
        QTest::newRow("picker view") << false << false << true << false;
        QTest::newRow("reader not connected") << false << true << false << false;
    }

    void trigger()
    {
        QFETCH(bool, covered);
        QFETCH(bool, chosen);
        QFETCH(bool, connected);
        QFETCH(bool, acts);
        addAssets({asset("a1", tag(1))});
        // Opening the screen connects the reader, so the failure must be planned before open().
        if (!connected) m_rig->reader->setConnectFailure(PlatformException("ERR", "off"));
        SweepScreen *screen = m_rig->open();
        if (chosen) m_rig->choose();
        m_rig->ui->setCovered(covered);
        QVERIFY(runToEnd(RFIDService::enableTriggerScan()));

        m_rig->reader->pressTrigger();
        // When nothing should happen this holds at once, as no sweep runs yet. The proof for those
        // rows comes below, after the queued calls have settled.
        QTRY_COMPARE(screen->running(), acts);
        m_rig->read(tag(1));
        m_rig->reader->releaseTrigger();
        if (acts) {
            QTRY_VERIFY(!screen->running());
            QCOMPARE(m_rig->tiles("found"), QStringList{"a1"});
        } else {
            QVERIFY(settleQueuedCalls());
            QVERIFY(!screen->running());
            QCOMPARE(screen->foundCount(), 0);
        }
    }

    // The first press comes while the host is covered and must be ignored; the second, with the
    // cover gone, starts the sweep.
    void triggerOfAHostedTabFollowsItsHost()
    {
        addAssets({asset("a1", tag(1))});
        Screen host;
        SweepScreen *screen = m_rig->open();
        screen->setHostScreen(&host);
        m_rig->choose();
        QVERIFY(runToEnd(RFIDService::enableTriggerScan()));
        m_rig->ui->setCovered(true);
        m_rig->reader->pressTrigger();
        QVERIFY(settleQueuedCalls());
        QVERIFY(!screen->running());
        // Ends the ignored press, so that the next one counts as a new press.
        m_rig->reader->releaseTrigger();
        m_rig->ui->setCovered(false);
        m_rig->reader->pressTrigger();
        QTRY_VERIFY(screen->running());
    }

    void reloadKeepsEachAssetInOnePlace()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3))});
        SweepScreen *screen = m_rig->openRunning();
        m_rig->read(tag(1));
        // A synchronisation ends while the sweep runs: the register may have changed meanwhile.
        addAssets({asset("a4", tag(4))});
        AppState::instance().setSyncStatus(SyncStatus::syncing());
        AppState::instance().setSyncStatus(SyncStatus::done(QDateTime::currentDateTime()));
        // The tag of a1 was already read, so a1 stays in found and doesn't return to expected. The
        // new a4 joins the two unread assets, which gives tags 2, 3 and 4.
        QCOMPARE(screen->session().expected.keys(), (QStringList{tag(2), tag(3), tag(4)}));
        QCOMPARE(m_rig->tiles("found"), QStringList{"a1"});

        m_rig->stopAndWait();
        // After the stop, a2 gets another name and tag. The reload must keep it once in missing
        // and not add it to expected under its new tag, so the count stays at 3.
        AppDatabase::instance().execute("UPDATE assets SET name = 'Renamed', rfid_tag = ? WHERE id = 'a2'",
                                        {tag(20)});
        screen->reloadSpaceAssets();
        QVERIFY(screen->session().expected.isEmpty());
        QCOMPARE(m_rig->tiles("missing"), (QStringList{"a2", "a3", "a4"}));
        QCOMPARE(screen->missingCount(), 3);
    }

    void reloadWithoutASpaceDoesNothing()
    {
        addAssets({asset("a1", tag(1))});
        SweepScreen *screen = m_rig->open();
        screen->reloadSpaceAssets();
        QVERIFY(screen->session().expected.isEmpty());
        QCOMPARE(screen->results()->rowCount(), 0);
    }

    void changeSpaceEmptiesEverything()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2))});
        SweepScreen *screen = m_rig->openRunning();
        m_rig->read(tag(1));
        m_rig->read("AB");
        // Only the difference to this number is checked, so stops sent earlier don't matter.
        const int stopsBefore = m_rig->reader->callCount("stopScan");
        screen->reset();
        QVERIFY(!screen->sweepView());
        QVERIFY(!screen->running());
        QCOMPARE(screen->locationTitle(), QString());
        QCOMPARE(screen->spaceId(), QString());
        QCOMPARE(screen->foundCount() + screen->unexpectedCount() + screen->missingCount(), 0);
        QCOMPARE(screen->results()->rowCount(), 0);
        QVERIFY(screen->connected());
        QVERIFY(screen->picker());
        // The handheld stops scanning with the sweep it served.
        QCOMPARE(m_rig->reader->callCount("stopScan"), stopsBefore + 1);
        // No sweep is left to end, so a second reset sends the reader nothing.
        screen->reset();
        QCOMPARE(m_rig->reader->callCount("stopScan"), stopsBefore + 1);
    }

    void databaseFailureKeepsTheScreenAsItWas()
    {
        addAssets({asset("a1", tag(1))});
        SweepScreen *screen = m_rig->open();
        m_rig->choose();
        // Broken only after s1 has loaded, so the choice of s2 is what fails. The screen must keep
        // s1 and its list, not end up half changed.
        m_sandbox.breakDatabase();
        m_rig->choose("s2", "Room 102");
        QCOMPARE(screen->spaceId(), QString("s1"));
        m_rig->startAndWait();
        QVERIFY(!screen->running());
        QCOMPARE(m_rig->tiles("expected"), QStringList{"a1"});
    }

    void disposalStopsTheReaderAndIgnoresLateReads()
    {
        addAssets({asset("a1", tag(1))});
        SweepScreen *screen = m_rig->openRunning();
        const int stopsBefore = m_rig->reader->callCount("stopScan");
        // Closing comes before deletion, so the first late read meets a screen that still exists
        // but no longer counts.
        screen->notifyClosed();
        QTRY_COMPARE(m_rig->reader->callCount("stopScan"), stopsBefore + 1);
        m_rig->read(tag(1));
        QCOMPARE(screen->foundCount(), 0);
        delete screen;
        m_rig->read(tag(1)); // nothing is left to receive it
    }

private:
    // Declared before the rig and so destroyed after it, which matters because the rig is built on
    // the sandbox.
    AppSandbox m_sandbox;
    std::unique_ptr<SweepRig> m_rig;
};

// The moc file is included below because the Q_OBJECT class is defined in a .cpp file; without it
// the class would lack its meta-object code.
QTEST_MAIN(TestSweepReaderLink)
#include "tst_sweep_reader_link.moc"
