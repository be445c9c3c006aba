/*
 * Checks what happens to the findings when a sweep is submitted: the confirmation, the rows
 * written to offline_sweeps, the new asset statuses, and the upload that follows. The helper
 * sweep() opens a running sweep, feeds the reads and stops it; submit() confirms the dialog and
 * waits until the submission is over. The upload is not part of that wait: SyncRunner carries it
 * on afterwards, so tests with a server wait for it separately, and cleanup() does so before it
 * takes the server down. The clock is fixed, which makes record ids and timestamps predictable to
 * the millisecond.
 */
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "core/time_util.h"
#include "features/sweep/sweep_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/test_http_server.h"
#include "ui/sweep_test_data.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace SweepTestData;

namespace {

// The clock handed to each rig. The milliseconds are set on purpose, because they go into the ids
// and the stored text; kSubmitIso is the same moment in local time without an offset.
const QDateTime kSubmitTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::LocalTime);
const QString kSubmitIso = "2026-03-14T09:26:53.589";
const QString kSuccess = "Sweep submitted successfully and queued for sync.";

} // namespace

class TestSweepSubmission : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = freshSweep(m_sandbox, kSubmitTime); }

    void cleanup()
    {
        // A push started by a submission ends before the next test's sandbox.
        QTRY_VERIFY_WITH_TIMEOUT(!SyncRunner::instance().isRunning(), 15000);
        m_rig.reset();
        // The server goes after the runner has come to rest, so no upload is cut off halfway.
        m_server.reset();
    }

    void confirmationShowsTheCounts()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("a3", tag(3)), asset("u1", QVariant())});
        // a1 is found and the stop makes a2 and a3 missing. Verifying u1 and a2 then gives 1
        // found, 2 verified and 1 missing. The unknown tag E200FF does not appear in the dialog's
        // figures.
        SweepScreen *screen = sweep({tag(1), "E200FF"});
        screen->toggleVerified("u1");
        screen->toggleVerified("a2");
        // Prepares a "Cancel" for the coming dialog, so the submission ends without writing.
        m_rig->ui->answerNext(false);
        QVERIFY(runToEnd(screen->submitSweep().finished()));

        const auto &dialog = m_rig->ui->dialogs().constLast();
        QCOMPARE(dialog.kind, QString("confirm"));
        QCOMPARE(dialog.args.value("title").toString(), QString("Submit Sweep Results"));
        QCOMPARE(dialog.args.value("text").toString(),
                 QString("This will submit findings for this space:\n\n• RFID Found: 1\n• Manually Verified: "
                         "2\n• Missing: 1\n\nAre you sure you want to proceed?"));
        QCOMPARE(dialog.args.value("confirmLabel").toString(), QString("Submit"));
        QCOMPARE(dialog.args.value("cancelLabel").toString(), QString("Cancel"));
        // Cancelled: nothing written, nothing changed.
        QVERIFY(records().isEmpty());
        // a3 is the asset that a confirmed submission would have set to Missing.
        QCOMPARE(statusOf("a3"), QString("Operational"));
        QVERIFY(screen->sweepView());
        QCOMPARE(screen->foundCount(), 1);
    }

    void recordsAreWrittenExactly()
    {
        const QString id = "user-7", name = "jo", role = "technician";
        const QStringList roles{role};
        // The stored user is where scanned_by comes from; the rows below must carry its id,
        // user-7.
        QVERIFY(runToEnd(SettingsService::saveUser(id, name, role, roles)));
        addAssets({asset("found-asset-1", tag(1), {{"status", "In Use"}}),
                   asset("missing-then-verified", tag(2), {{"status", "Damaged"}}),
                   asset("missing-asset-3", tag(3), {{"qr_code", "QR-three"}}),
                   asset("untagged-null", QVariant()), asset("untagged-blank", "  ")});
        SweepScreen *screen = sweep({tag(1), "E200FF"});
        screen->toggleVerified("missing-then-verified");
        // Marked in the reverse of the order in which the two were added, to show that the records
        // follow the marking and not the asset list.
        screen->toggleVerified("untagged-blank");
        screen->toggleVerified("untagged-null");
        submit(screen);

        const QString ms = QString::number(kSubmitTime.toMSecsSinceEpoch());
        // Used for the one id that has to step aside: both untagged assets shorten to "untagged"
        // and would otherwise share an id.
        const QString nextMs = QString::number(kSubmitTime.toMSecsSinceEpoch() + 1);
        const QList<QVariantMap> rows = records();
        // An id is made of the kind, the time in milliseconds and the first eight characters of
        // the asset id, so "found-asset-1" ends in "found-as" and "missing-then-verified" in
        // "missing-".
        struct Expected {
            QString id, assetId;
            QVariant rfidTag, qrCode;
            QString status;
        };
        // Found in read order, hand verifications in the order of marking, then the missing.
        const QList<Expected> expected{
            {"rfid-" + ms + "-found-as", "found-asset-1", tag(1), "QR-found-asset-1", "In Use"},
            {"manual-" + ms + "-missing-", "missing-then-verified", tag(2), "QR-missing-then-verified",
             "Damaged"},
            {"manual-" + ms + "-untagged", "untagged-blank", "  ", "QR-untagged-blank", "Operational"},
            // Its id would repeat the one before in the same millisecond: it moves on by one.
            {"manual-" + nextMs + "-untagged", "untagged-null", QVariant(), "QR-untagged-null",
             "Operational"},
            {"missing-" + ms + "-missing-", "missing-asset-3", tag(3), "QR-three", "Missing"},
        };
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap &row = rows.at(i);
            QCOMPARE(row.value("id").toString(), expected.at(i).id);
            QCOMPARE(row.value("asset_id").toString(), expected.at(i).assetId);
            // Compared as variants, since toString() would turn a null tag into empty text. The
            // blank tag is recorded as stored, two spaces, and not in a cleaned form.
            QCOMPARE(row.value("rfid_tag"), expected.at(i).rfidTag);
            QCOMPARE(row.value("qr_code"), expected.at(i).qrCode);
            QCOMPARE(row.value("status").toString(), expected.at(i).status);
        }
        for (const QVariantMap &row : rows) {
            // Also holds for the record whose id moved on by one millisecond: the shift affects
            // the id and leaves the timestamps alone.
            QCOMPARE(row.value("scanned_at").toString(), kSubmitIso);
            QCOMPARE(row.value("created_at").toString(), kSubmitIso);
            QCOMPARE(row.value("space_id").toString(), QString("s1"));
            QCOMPARE(row.value("scanned_by").toString(), QString("user-7"));
            // This test does not call signIn(), and the rows stay marked as not uploaded.
            QCOMPARE(row.value("synced").toInt(), 0);
            QVERIFY(row.value("photo_url").isNull());
        }

        // A found or verified asset keeps its own status. A missing one is changed in the assets
        // table as well as in its record.
        QCOMPARE(statusOf("found-asset-1"), QString("In Use"));
        QCOMPARE(statusOf("missing-then-verified"), QString("Damaged"));
        QCOMPARE(statusOf("missing-asset-3"), QString("Missing"));
        QCOMPARE(m_rig->ui->lastMessage().text, kSuccess);
        QCOMPARE(m_rig->ui->lastMessage().tone, Tone::Success);
        QCOMPARE(m_rig->ui->lastMessage().durationMs, 4000);
        // A successful submission closes the sweep view and clears the findings, ready for the
        // next space.
        QVERIFY(!screen->sweepView());
        QCOMPARE(screen->foundCount() + screen->manualCount() + screen->missingCount(), 0);
    }

    void idCollisionGuardHoldsAcrossOneSubmission()
    {
        // With the clock standing still every record shares one millisecond.
        addAssets({asset("room-101-a", tag(1)), asset("room-101-b", tag(2)), asset("room-101-c", tag(3))});
        SweepScreen *screen = sweep({});
        submit(screen);
        QStringList ids;
        for (const QVariantMap &row : records())
            ids.append(row.value("id").toString());
        const qint64 ms = kSubmitTime.toMSecsSinceEpoch();
        // The guard must look past the record just before: the third id may repeat neither the
        // first nor the second, and therefore ends up at ms + 2.
        QCOMPARE(ids, (QStringList{QString("missing-%1-room-101").arg(ms),
                                   QString("missing-%1-room-101").arg(ms + 1),
                                   QString("missing-%1-room-101").arg(ms + 2)}));
    }

    void stopWithNoReadsSubmitsEveryAssetAsMissing()
    {
        addAssets(
            {asset("a1", tag(1)), asset("a2", tag(2), {{"status", "In Use"}}), asset("u1", QVariant())});
        SweepScreen *screen = sweep({});
        submit(screen);
        const QList<QVariantMap> rows = records();
        // u1 gets no record. Without a tag it cannot be missing, and nobody verified it by hand.
        QCOMPARE(rows.size(), 2);
        for (const QVariantMap &row : rows) {
            QVERIFY(row.value("id").toString().startsWith("missing-"));
            QCOMPARE(row.value("status").toString(), QString("Missing"));
            // No user was saved in this test, so scanned_by reads as empty text and the submission
            // still goes through.
            QCOMPARE(row.value("scanned_by").toString(), QString(""));
        }
        QCOMPARE(statusOf("a1"), QString("Missing"));
        // Missing replaces whatever status the asset had, here "In Use".
        QCOMPARE(statusOf("a2"), QString("Missing"));
        QCOMPARE(statusOf("u1"), QString("Operational"));
    }

    void submittingWhileScanningStopsTheReaderFirst()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2))});
        SweepScreen *screen = m_rig->openRunning();
        m_rig->read(tag(1));
        m_rig->read("E200FF");
        // Taken as a baseline, so that a stop made while opening the sweep would not spoil the
        // comparison.
        const int stopsBefore = m_rig->reader->callCount("stopScan");
        // Submitted without "Stop RFID": the reader stops, and a2 is missing as after a stop.
        submit(screen);
        QCOMPARE(m_rig->reader->callCount("stopScan"), stopsBefore + 1);
        // The dialog already counts a2 as missing, which shows that the stop comes before the
        // question and not after the answer.
        QVERIFY(m_rig->ui->dialogs().constLast().args.value("text").toString().contains("• Missing: 1"));
        const QList<QVariantMap> rows = records();
        // Two rows for three different reads and assets: a1 found and a2 missing, with none for
        // E200FF.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().value("asset_id").toString(), QString("a1"));
        QCOMPARE(rows.last().value("asset_id").toString(), QString("a2"));
        QCOMPARE(statusOf("a2"), QString("Missing"));
        // The unexpected tag produced nothing.
        QVERIFY(!screen->running());
    }

    void aFailedWriteLeavesNothingAndKeepsTheFindings()
    {
        addAssets({asset("a1", tag(1)), asset("a2", tag(2))});
        // Refuses just the records of missing assets. The found record for a1 comes first and is
        // accepted, and SQLite's ABORT undoes only the failing statement, so an empty table
        // afterwards proves that the whole submission was rolled back.
        AppDatabase::instance().execute(
            "CREATE TRIGGER refuse_missing BEFORE INSERT ON offline_sweeps WHEN NEW.id LIKE 'missing-%' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        SweepScreen *screen = sweep({tag(1)});
        const int messagesBefore = int(m_rig->ui->messages().size());
        submit(screen);
        QVERIFY(records().isEmpty());
        QCOMPARE(statusOf("a1"), QString("Operational"));
        QCOMPARE(statusOf("a2"), QString("Operational"));
        // The failure is told, with the database's own words.
        QCOMPARE(m_rig->ui->messages().size(), messagesBefore + 1);
        QCOMPARE(m_rig->ui->lastMessage().tone, Tone::Error);
        QVERIFY2(m_rig->ui->lastMessage().text.startsWith("The sweep could not be saved: "),
                 qPrintable(m_rig->ui->lastMessage().text));
        QVERIFY(m_rig->ui->lastMessage().text.contains("refused"));
        // The busy state has to end on failure too, or the second submission below would be turned
        // away.
        QVERIFY(!screen->submitting());
        QVERIFY(screen->sweepView());
        QCOMPARE(screen->foundCount(), 1);
        QCOMPARE(screen->missingCount(), 1);

        // Once the fault is gone the same findings go through.
        AppDatabase::instance().execute("DROP TRIGGER refuse_missing");
        submit(screen);
        // One found and one missing record. Nothing of the failed attempt remains to collide with
        // them or to double them.
        QCOMPARE(records().size(), 2);
    }

    void pushAfterCommit()
    {
        m_server = std::make_unique<TestHttpServer>();
        m_server->on("POST", "/api/sync/mobile-upload",
                     ScriptedResponse::json(QJsonObject{{"success", true}}));
        // Comes after the server is created, as the login needs its address.
        signIn(m_server->baseUrl());
        addAssets({asset("a1", tag(1)), asset("a2", tag(2))});
        // Only a2 is read, so it is uploaded first as found and a1 follows as missing, the reverse
        // of the order in which they were added.
        SweepScreen *screen = sweep({tag(2)});
        submit(screen);

        // The push runs on its own after the screen has moved on.
        QTRY_COMPARE(m_server->requestCount(), 1);
        QTRY_VERIFY(!SyncRunner::instance().isRunning());
        const QJsonArray sent = m_server->lastRequest().json().toArray();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0)["asset_id"].toString(), QString("a2"));
        QCOMPARE(sent.at(1)["asset_id"].toString(), QString("a1"));
        QCOMPARE(sent.at(1)["status"].toString(), QString("Missing"));
        // The flag turns to 1 once the server has answered with success.
        for (const QVariantMap &row : records())
            QCOMPARE(row.value("synced").toInt(), 1);
        QCOMPARE(m_rig->ui->lastMessage().text, kSuccess);
    }

    // The records are committed before the push: the screen is free at once, and what the user does
    // while the upload is still open is neither doubled nor wiped.
    void theScreenMovesOnWhileThePushIsOpen()
    {
        m_server = std::make_unique<TestHttpServer>();
        // Held by a shared pointer that the handler copies, so the flag lives as long as either
        // side may look at it.
        const auto open = std::make_shared<std::atomic<bool>>(true);
        // Holds the reply until the test clears the flag. The loop ends by itself after 1000 waits
        // of 10 ms, about 10 seconds, so a test that fails early does not leave the upload
        // hanging.
        m_server->on("POST", "/api/sync/mobile-upload", [open](const RecordedRequest &) {
            for (int i = 0; i < 1000 && *open; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return ScriptedResponse::json(QJsonObject{{"success", true}});
        });
        signIn(m_server->baseUrl());
        // b1 lies in the second space and is there for the sweep that begins while the first
        // upload is still open.
        addAssets({asset("a1", tag(1)), asset("a2", tag(2)), asset("b1", tag(3), {{"space_id", "s2"}})});
        SweepScreen *screen = sweep({tag(1)});

        // Busy from "Submit" on: a second tap while the question is up asks nothing more.
        bool done = false;
        // Started without waiting for its end, because the submission cannot finish until the
        // dialog is answered further down.
        startAndFlag(screen->submitSweep().finished(), &done);
        QTRY_COMPARE(m_rig->ui->pendingDialogCount(), 1);
        QVERIFY(screen->submitting());
        // Both calls must return at once while the question is up; the dialog count of 1 shows
        // that neither asked anything.
        QVERIFY(runToEnd(screen->submitSweep().finished()));
        QVERIFY(runToEnd(screen->changeSpace().finished()));
        QCOMPARE(m_rig->ui->dialogs().size(), 1);
        // Answers the dialog that is already open, whereas answerNext() prepares the reply to a
        // later one.
        QVERIFY(m_rig->ui->answerPending(true));
        QTRY_VERIFY(done);

        QTRY_COMPARE(m_server->requestCount(), 1);
        // The request has arrived and its reply is being held, yet the submission is over: the
        // screen does not wait for the server.
        QVERIFY(SyncRunner::instance().isRunning());
        QVERIFY(!screen->submitting());
        QVERIFY(!screen->sweepView());
        QCOMPARE(m_rig->ui->lastMessage().text, kSuccess);
        QCOMPARE(records().size(), 2);

        // Another tap has nothing left to write.
        QVERIFY(runToEnd(screen->submitSweep().finished()));
        // The findings were cleared by the first submission, so the tap ends before a dialog opens
        // and adds no rows.
        QCOMPARE(m_rig->ui->dialogs().size(), 1);
        QCOMPARE(records().size(), 2);

        // The next room, begun before the upload returns, stays when it does.
        m_rig->choose("s2", "Room 102");
        m_rig->startAndWait();
        // Gives the new sweep a finding of its own, which has to survive the end of the upload.
        m_rig->read(tag(3));
        *open = false;
        QTRY_VERIFY(!SyncRunner::instance().isRunning());
        // These are the two records of the first space; the sweep in s2 has not been submitted and
        // has no rows.
        for (const QVariantMap &row : records())
            QCOMPARE(row.value("synced").toInt(), 1);
        QVERIFY(screen->sweepView());
        // The end of a synchronisation may reload the assets, but it must neither close the new
        // sweep nor stop its reader nor drop its finding.
        QCOMPARE(screen->spaceId(), QString("s2"));
        QVERIFY(screen->running());
        QCOMPARE(screen->foundCount(), 1);
    }

    void serverDownLeavesTheRecordsQueued()
    {
        // Nothing listens on this port, so the upload fails while the login itself is complete.
        signIn(QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort()));
        addAssets({asset("a1", tag(1))});
        SweepScreen *screen = sweep({tag(1)});
        submit(screen);
        QTRY_VERIFY(!SyncRunner::instance().isRunning());
        const QList<QVariantMap> rows = records();
        QCOMPARE(rows.size(), 1);
        // The failed upload leaves the flag at 0, which keeps the record in the queue.
        QCOMPARE(rows.first().value("synced").toInt(), 0);
        // The user is told of success all the same, since the message speaks of saving and
        // queueing and not of the upload.
        QCOMPARE(m_rig->ui->lastMessage().text, kSuccess);
        QVERIFY(!screen->sweepView());
    }

private:
    // Signed in to this server, in the stored login the sync runner reads and in the shared state.
    void signIn(const QString &serverUrl)
    {
        // The stored settings are written to the end before the shared state is set, so both hold
        // the same server and token when a submission starts the upload.
        QVERIFY(runToEnd(SettingsService::setServerUrl(serverUrl)));
        QVERIFY(runToEnd(SettingsService::setToken("tok")));
        AppState::instance().setServerUrl(serverUrl);
        AppState::instance().setAuthState(AuthState::authenticated("tok", "user-7", "jo", "technician", {}));
    }

    // Room s1 swept with these reads and stopped.
    SweepScreen *sweep(const QStringList &reads)
    {
        // openRunning() comes first because reads outside a running sweep are ignored. After the
        // stop, assets that were not read count as missing.
        SweepScreen *screen = m_rig->openRunning();
        for (const QString &read : reads)
            m_rig->read(read);
        m_rig->stopAndWait();
        return screen;
    }

    void submit(SweepScreen *screen)
    {
        // Must precede submitSweep(): the wait on the next line ends only once the confirmation
        // has been answered.
        m_rig->ui->answerNext(true);
        QVERIFY(runToEnd(screen->submitSweep().finished()));
    }

    AppSandbox m_sandbox;
    std::unique_ptr<SweepRig> m_rig;
    // Stays empty in tests that need no server. It is created before signIn() and released in
    // cleanup() once the upload has ended.
    std::unique_ptr<TestHttpServer> m_server;
};

QTEST_MAIN(TestSweepSubmission)
#include "tst_sweep_submission.moc"
