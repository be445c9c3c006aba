// The re-tag flow's controller from the replacement code on: the write and its outcomes, confirmation
// into the register and the queue (once, and all or nothing), reset, and leaving while awaiting.
#include "core/database.h"
#include "ui/retag_rig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace RetagTestData;
using namespace std::chrono_literals;

// Takes the controller from a ready replacement code to the end: writing it to a tag, then
// confirming, which stores the tag on the asset and queues a row for upload. Confirming has an
// effect only after a successful write, and a failed write or save leaves the flow on the write
// step for another try. The rig supplies reader, server and register, and most of the tests start
// from openAtWrite(). The last test destroys the screen in the middle of an action, whose future
// still has to finish.
class TestRetagWrite : public QObject {
    Q_OBJECT

    RetagRig m_rig;

private slots:
    // Each data row gets a fresh rig too, so the faults set on one reader do not reach the next
    // row.
    void init() { m_rig.setUp(); }

    void cleanup() { m_rig.tearDown(); }

    // The number picks a case in the switch of the test below; 0 matches none and leaves the
    // reader working. An empty and a null reply give the same message, while no reply at all
    // counts as a timeout.
    void writeOutcomes_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("OK") << 0 << true << "";
        QTest::newRow("failure text") << 1 << false << "Write failed: TAG_LOCKED";
        QTest::newRow("no tag in range") << 2 << false << "Write failed: No tag in range";
        QTest::newRow("empty reply") << 3 << false << "Write failed: no response";
        QTest::newRow("null reply") << 4 << false << "Write failed: no response";
        QTest::newRow("silence") << 5 << false << "Write timed out";
        QTest::newRow("connect fails") << 6 << false << RetagRig::kNotConnected;
        QTest::newRow("write raises") << 7 << false << "RFID Hardware Error: Antenna fault";
    }

    void writeOutcomes()
    {
        QFETCH(int, fault);
        QFETCH(bool, written);
        QFETCH(QString, message);
        RetagScreen *screen = m_rig.openAtWrite();
        QVERIFY(screen);
        // Keeps the silent case short: with no reply coming, the write lasts until this limit.
        RFIDService::setWriteTimeout(100ms);
        SimulatedReader &reader = *m_rig.home.reader;
        switch (fault) {
        case 1:
            reader.setWriteReply(QStringLiteral("TAG_LOCKED"));
            break;
        case 2:
            // Takes the tags out of range, so there is nothing to write to.
            reader.clear();
            break;
        case 3:
            reader.setReply("writeEpc", QVariant(QString()));
            break;
        case 4:
            // A reply that is null, as opposed to case 5, where no reply comes.
            reader.setReply("writeEpc", QVariant());
            break;
        case 5:
            reader.setWriteReply(std::nullopt);
            break;
        case 6:
            // Both settings are needed: disconnected makes the write try to connect, and the
            // failure makes that attempt fail.
            reader.setConnected(false);
            reader.setConnectFailure(PlatformException("CONNECT_FAILED", "Failed to connect to reader"));
            break;
        case 7:
            reader.setFailure("writeEpc", PlatformException("WRITE_ERROR", "Antenna fault"));
            break;
        }

        const ScreenAction writing = screen->writeAndVerify();
        // When connecting fails the write may be over by now, so this case is left out.
        if (fault != 6) QVERIFY(screen->writing());
        QVERIFY(runToEnd(writing.finished()));
        QVERIFY(!screen->writing());
        QCOMPARE(screen->writtenOk(), written);
        QCOMPARE(screen->message(), message);
        QCOMPARE(screen->step(), RetagScreen::Step::Write);
        if (fault == 0) {
            // The tag in range has taken on the new code, so the write changed the tag itself and
            // not just the screen's state.
            QCOMPARE(reader.tagsInRange(), QStringList{screen->newCode()});
            QCOMPARE(reader.calls().last().arguments.value("epc").toString(), screen->newCode());
        }
        if (written) return;
        // Another try once the reader behaves clears the message.
        reader.setWriteReply(QStringLiteral("OK"));
        // An empty optional lifts the scripted reply or failure; a null QVariant would script a
        // null reply instead.
        reader.setReply("writeEpc", std::nullopt);
        reader.setFailure("writeEpc", std::nullopt);
        reader.setConnectFailure(std::nullopt);
        // Needed after case 2, which emptied the range. After case 6 the reader is still
        // disconnected, so this second write also has to connect by itself.
        reader.addTag(QStringLiteral("E28011700000020000000002"));
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(screen->writtenOk());
        QCOMPARE(screen->message(), QString());
    }

    void confirmingStoresTheTagAndQueuesOneRow()
    {
        // Signing in and scripting the server come before openAtWrite(), since the code is
        // requested on the way there and must be the server's for the checks below.
        m_rig.home.signIn();
        m_rig.home.server->on(
            "POST", "/api/rfid/generate-codes",
            ScriptedResponse::json(QJsonArray{QJsonObject{{"epc_hex", RetagRig::kServerCode}}}));
        m_rig.home.server->on("POST", "/api/sync/mobile-upload",
                              ScriptedResponse::json(QJsonObject{{"ok", true}}));
        RetagScreen *screen = m_rig.openAtWrite();
        QVERIFY(screen);
        // Not before the write.
        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(queued().size(), 0);
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(screen->writtenOk());

        // A double tap.
        bool first = false;
        bool second = false;
        // Both calls are made before either is waited for, so the second meets the first still
        // under way or just done. Each must finish, and together they may leave one row.
        startAndFlag(screen->confirm().finished(), &first);
        startAndFlag(screen->confirm().finished(), &second);
        QTRY_VERIFY(first && second);
        QCOMPARE(screen->step(), RetagScreen::Step::Done);
        QCOMPARE(screen->message(), QString());

        const QString now = TimeUtil::isoLocal(fixedNow());
        const QList<QVariantMap> rows = queued();
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.constFirst();
        // The id joins the clock's milliseconds and the asset's id, as in retag-<milliseconds>-a1;
        // the fixed clock makes it predictable.
        QCOMPARE(row.value("id").toString(), QString("retag-%1-a1").arg(fixedNow().toMSecsSinceEpoch()));
        QCOMPARE(row.value("asset_id").toString(), QString("a1"));
        QCOMPARE(row.value("rfid_tag").toString(), RetagRig::kServerCode);
        QCOMPARE(row.value("space_id").toString(), QString("s1"));
        // The signed-in user's id, whereas a row made without login holds an empty text.
        QCOMPARE(row.value("scanned_by").toString(), QString("u-1"));
        QCOMPARE(row.value("scanned_at").toString(), now);
        QCOMPARE(row.value("created_at").toString(), now);
        QVERIFY(row.value("qr_code").isNull());
        const QVariantMap asset = assetRow("a1");
        QCOMPARE(asset.value("rfid_tag").toString(), RetagRig::kServerCode);
        QCOMPARE(asset.value("status").toString(), QString("Active"));
        QCOMPARE(asset.value("updated_at").toString(), now);
        // The other asset is untouched.
        QCOMPARE(assetRow("a2").value("rfid_tag").toString(), oldTag(2));

        // Pushed at once: the server received the new code.
        QCOMPARE(m_rig.home.requestsTo("/api/sync/mobile-upload"), 1);
        // The upload is the latest request, as the code was asked for earlier. It is a list even
        // for one row.
        const QJsonArray sent = m_rig.home.server->requests().last().json().toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first()["rfid_tag"].toString(), RetagRig::kServerCode);
        QCOMPARE(sent.first()["asset_id"].toString(), QString("a1"));
        // The row stays in the queue after the upload and is merely marked as synced.
        QCOMPARE(queued().constFirst().value("synced").toInt(), 1);
    }

    // With no login neither the code nor the upload goes to the server, so the whole flow works
    // offline and the row stays unsynced for later.
    void withoutLoginTheRowWaits()
    {
        RetagScreen *screen = m_rig.openAtWrite();
        QVERIFY(screen);
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(screen->step(), RetagScreen::Step::Done);
        QCOMPARE(queued().size(), 1);
        QCOMPARE(queued().constFirst().value("synced").toInt(), 0);
        QCOMPARE(queued().constFirst().value("scanned_by").toString(), QString(""));
        QCOMPARE(m_rig.home.server->requestCount(), 0);
    }

    // The tag and its queue row are kept together or not at all; the user may try again.
    void aFailedSaveKeepsNeither()
    {
        // Occupies the id that confirm() is about to use, which makes its insert fail. The id can
        // be worked out beforehand because the clock is fixed.
        const QString takenId = QString("retag-%1-a1").arg(fixedNow().toMSecsSinceEpoch());
        AppDatabase::instance().execute("INSERT INTO offline_sweeps (id, asset_id, scanned_at, space_id, "
                                        "scanned_by, created_at) VALUES (?, 'a1', 'x', 's1', '', 'x')",
                                        {takenId});
        RetagScreen *screen = m_rig.openAtWrite();
        QVERIFY(screen);
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(screen->step(), RetagScreen::Step::Write);
        QVERIFY(!screen->confirming());
        QVERIFY(m_rig.home.ui->lastMessage().text.startsWith("The new tag could not be saved: "));
        QCOMPARE(m_rig.home.ui->lastMessage().tone, Tone::Error);
        // The asset still has its old tag, so a change already made to it did not outlive the
        // failed insert.
        QCOMPARE(assetRow("a1").value("rfid_tag").toString(), oldTag(1));
        // This one row is the planted one.
        QCOMPARE(queued().size(), 1);

        // No second write is needed: the tag already carries the new code, and only the saving is
        // repeated. The count of 2 is the planted row plus the new one, which therefore went in
        // under another id.
        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(screen->step(), RetagScreen::Step::Done);
        QCOMPARE(assetRow("a1").value("rfid_tag").toString(), screen->newCode());
        QCOMPARE(queued().size(), 2);
    }

    void reTagAnotherStartsOver()
    {
        RetagScreen *screen = m_rig.openAtWrite();
        QVERIFY(screen);
        // Set to something other than the default, or the check after reset() would prove nothing.
        screen->setReason("Illegible");
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(runToEnd(screen->confirm().finished()));
        screen->reset();
        QCOMPARE(screen->step(), RetagScreen::Step::ScanOld);
        QCOMPARE(screen->reason(), QString("Damaged"));
        QCOMPARE(screen->oldTag(), QString());
        QVERIFY(!screen->hasOldTag());
        QVERIFY(!screen->hasOldCode());
        QVERIFY(!screen->hasAsset());
        QCOMPARE(screen->newCode(), QString());
        QVERIFY(!screen->writtenOk());
        QCOMPARE(screen->message(), QString());
        // The next old tag is read as on opening.
        QVERIFY(runToEnd(screen->startScanOld().finished()));
        emit m_rig.home.reader->tagRead(oldTag(2));
        QTRY_COMPARE(screen->step(), RetagScreen::Step::SelectReason);
        QCOMPARE(screen->assetName(), QString("Desk"));
    }

    void reasonsInOrder()
    {
        RetagScreen *screen = m_rig.open(assetRow("a1"), oldTag(1));
        QCOMPARE(screen->reasons(), (QStringList{"Damaged", "Lost / Missing", "Illegible", "Other"}));
        // A text outside the list is ignored and the former reason stays, so reason() keeps to one
        // of the four.
        screen->setReason("Not a reason");
        QCOMPARE(screen->reason(), QString("Damaged"));
        screen->setReason("Lost / Missing");
        QCOMPARE(screen->reason(), QString("Lost / Missing"));
    }

    // Leaving the page while the server or the reader is awaited: the answer arrives to nobody.
    void leavingWhileAwaiting_data()
    {
        QTest::addColumn<bool>("duringWrite");
        QTest::newRow("code request") << false;
        QTest::newRow("write") << true;
    }

    void leavingWhileAwaiting()
    {
        QFETCH(bool, duringWrite);
        // Without a login no request would be sent, and there would be nothing to wait for in the
        // first case.
        m_rig.home.signIn();
        ScriptedResponse slow =
            ScriptedResponse::json(QJsonArray{QJsonObject{{"epc_hex", RetagRig::kServerCode}}});
        slow.delayBeforeHead = 300ms;
        m_rig.home.server->on("POST", "/api/rfid/generate-codes", slow);
        RetagScreen *screen = m_rig.open(assetRow("a1"), oldTag(1));
        if (duringWrite) {
            // The write needs a code, so this request is waited out, delay included, before the
            // reader is slowed down.
            QVERIFY(runToEnd(screen->generateNewEpc().finished()));
            m_rig.home.reader->setLatency(300, "writeEpc");
        }
        bool done = false;
        startAndFlag(duringWrite ? screen->writeAndVerify().finished() : screen->generateNewEpc().finished(),
                     &done);
        // Guards the test itself: had the action already ended, deleting the screen would no
        // longer interrupt it.
        QVERIFY(!done);
        // Destroyed while its action is suspended. The action must still come to its end without
        // touching the screen, or whoever waits for the future would wait for good.
        delete screen;
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(queued().size(), 0);
        // Leaving also let go of the reader.
        QVERIFY(!m_rig.home.reader->isTriggerEnabled());
    }
};

QTEST_MAIN(TestRetagWrite)
#include "tst_retag_write.moc"
