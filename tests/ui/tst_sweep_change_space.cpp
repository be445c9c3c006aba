/*
 * Runs the sweep screen against a real database to check what survives when the user leaves a
 * space. Tests choose a space, collect findings by reads, codes or by hand, and then call
 * changeSpace() or submitSweep(). The dialogs show what the user was told, the database what was
 * kept. Answers to a dialog are queued before the call that asks, because the call runs through to
 * its end. The last test covers the picker alone, which has to fill up when locations arrive while
 * it is already on show.
 */
#include "core/database.h"
#include "core/rfid_service.h"
#include "core/sync_runner.h"
#include "features/sweep/sweep_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "ui/sweep_test_data.h"

#include <QtTest>

using namespace SweepTestData;

// Leaving a space: what is kept, what is asked first, and where the picker starts again.
class TestSweepChangeSpace : public QObject {
    Q_OBJECT

private slots:
    // The rig is rebuilt on a fresh sandbox for each test, so no finding or picker selection
    // carries over.
    void init() { m_rig = freshSweep(m_sandbox); }
    void cleanup() { m_rig.reset(); }

    void unsubmittedFindingsAreDiscardedOnlyWhenConfirmed()
    {
        // One asset for each number in the question: a1 is read, a2 is verified by hand, a3 is
        // left over as missing.
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3))});
        SweepScreen *screen = m_rig->openRunning();
        m_rig->read(tag(1));
        m_rig->stopAndWait();
        screen->toggleVerified("a2");

        m_rig->ui->answerNext(false);
        QVERIFY(runToEnd(screen->changeSpace().finished()));
        const auto &dialog = m_rig->ui->dialogs().constLast();
        QCOMPARE(dialog.kind, QString("confirm"));
        QCOMPARE(dialog.args.value("title").toString(), QString("Discard this sweep?"));
        QCOMPARE(dialog.args.value("text").toString(),
                 QString("1 found, 1 verified by hand and 1 missing will not be submitted."));
        QCOMPARE(dialog.args.value("confirmLabel").toString(), QString("Discard"));
        QCOMPARE(dialog.args.value("cancelLabel").toString(), QString("Keep Sweeping"));
        QVERIFY(dialog.args.value("destructive").toBool());
        // Kept: the sweep is as it was.
        QVERIFY(screen->sweepView());
        // 1 + 1 + 1: declining must not lose or reclassify a finding.
        QCOMPARE(screen->foundCount() + screen->manualCount() + screen->missingCount(), 3);

        m_rig->ui->answerNext(true);
        QVERIFY(runToEnd(screen->changeSpace().finished()));
        QVERIFY(!screen->sweepView());
        QVERIFY(records().isEmpty());
        // a3 was missing when the sweep was thrown away, yet its stored status is untouched,
        // because only a submission writes it.
        QCOMPARE(statusOf("a3"), QString("Operational"));
    }

    void nothingToLoseAsksNothing()
    {
        addAssets({asset("a1", tag(1))});
        SweepScreen *screen = m_rig->open();
        m_rig->choose();
        // Two toggles cancel each other out. The question depends on what is there now and not on
        // whether something was ever touched.
        screen->toggleVerified("a1");
        screen->toggleVerified("a1");
        QVERIFY(runToEnd(screen->changeSpace().finished()));
        QVERIFY(m_rig->ui->dialogs().isEmpty());
        QVERIFY(!screen->sweepView());
    }

    void aReassignmentStaysAndTheQuestionSaysSo()
    {
        addAssets(
            {asset("a1", tag(1)),
             asset("far", tag(8), {{"space_id", "s4"}, {"space_name", "Store"}, {"qr_code", "QR-far"}})});
        SweepScreen *screen = m_rig->open();
        m_rig->choose();
        m_rig->ui->answerNext(true);
        const QString code = "QR-far";
        QVERIFY(runToEnd(screen->handleScannedCode(code)));
        // The scanned code moved the asset here and verified it by hand in one go.
        QCOMPARE(screen->manualCount(), 1);

        m_rig->ui->answerNext(true);
        QVERIFY(runToEnd(screen->changeSpace().finished()));
        // a1 was neither read nor verified, but no scan was started, so the text counts 0 missing.
        // The second paragraph is there because the move was written when it was confirmed and
        // discarding does not undo it.
        QCOMPARE(m_rig->ui->dialogs().constLast().args.value("text").toString(),
                 QString("0 found, 1 verified by hand and 0 missing will not be submitted.\n\nThe asset "
                         "reassigned to this space during the sweep is already recorded and stays."));
        QVERIFY(!screen->sweepView());
        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().value("id").toString().startsWith("reassign-"));
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT space_id FROM assets WHERE id = 'far'")
                     ->value("space_id")
                     .toString(),
                 QString("s1"));
    }

    void afterASubmissionThePickerKeepsPropertyAndFloor()
    {
        addAssets({asset("a1", tag(1))});
        SweepScreen *screen = m_rig->open();
        LocationPicker *picker = screen->picker();
        // Each level fills the next, so the property has to be loaded before the floor is chosen,
        // and the floor before the space.
        QVERIFY(runToEnd(picker->selectProperty("p1")));
        QVERIFY(runToEnd(picker->selectFloor("f1")));
        picker->onSpaceSelected("s1");
        QVERIFY(screen->sweepView());
        m_rig->startAndWait();
        m_rig->read(tag(1));
        m_rig->ui->answerNext(true);
        QVERIFY(runToEnd(screen->submitSweep().finished()));

        QVERIFY(!screen->sweepView());
        // Asked for again, since the screen may have a new picker after the submission and the
        // earlier pointer could be stale.
        picker = screen->picker();
        QVERIFY(picker);
        // The old choice is restored while the picker loads, so floor and rooms are waited for.
        // The space stays empty: it has just been done.
        QTRY_COMPARE(picker->selectedFloorId(), QString("f1"));
        QCOMPARE(picker->selectedPropertyId(), QString("p1"));
        QCOMPARE(picker->selectedSpaceId(), QString());
        QTRY_COMPARE(picker->spaces().size(), 2);

        // The next room on that floor is one choice away; "Change Space" starts from the beginning.
        picker->onSpaceSelected("s2");
        QCOMPARE(screen->spaceId(), QString("s2"));
        QVERIFY(runToEnd(screen->changeSpace().finished()));
        QCOMPARE(screen->picker()->selectedPropertyId(), QString());
    }

    void thePickerReloadsWhenASynchronisationBringsLocations_data()
    {
        QTest::addColumn<bool>("reported");
        QTest::newRow("a run reported on the status") << true;
        QTest::newRow("a run of the sync runner") << false;
    }

    void thePickerReloadsWhenASynchronisationBringsLocations()
    {
        QFETCH(bool, reported);
        AppDatabase &db = AppDatabase::instance();
        // Rooms go before floors and floors before properties, so no row is left pointing at a
        // deleted one. The picker then opens with nothing to offer.
        for (const char *table : {"spaces", "floors", "properties"})
            db.execute(QString("DELETE FROM %1").arg(table));
        SweepScreen *screen = m_rig->open();
        QVERIFY(!screen->picker()->hasLocations());
        addLocations();
        if (reported) {
            // A complete run as the status reports it, from syncing to done. The locations are
            // already stored by then, so the picker only has to notice the end of the run.
            AppState::instance().setSyncStatus(SyncStatus::syncing());
            AppState::instance().setSyncStatus(SyncStatus::done(QDateTime::currentDateTime()));
        } else {
            SyncRunner::Request push;
            // Even a run that only pushes must lead to a reload; the status is not set by hand
            // here.
            push.steps = SyncRunner::Push;
            QVERIFY(runToEnd(pushOnce(push)));
        }
        QTRY_VERIFY(screen->picker()->hasLocations());
    }

private:
    // Wraps the awaited request in a task that runToEnd() can drive. The request is taken by
    // value, so it lives in the coroutine for as long as the run takes.
    static QCoro::Task<> pushOnce(SyncRunner::Request request)
    {
        co_await SyncRunner::instance().request(request);
    }

    AppSandbox m_sandbox;
    std::unique_ptr<SweepRig> m_rig;
};

QTEST_MAIN(TestSweepChangeSpace)
#include "tst_sweep_change_space.moc"
