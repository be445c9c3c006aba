// The re-tag flow's controller: capturing the old tag, the replacement code from the server or built
// locally, the write and its outcomes, confirmation into the register and the queue, reset.
#include "core/api_client.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/time_util.h"
#include "features/retag/retag_screen.h"
#include "support/home_rig.h"
#include "ui/asset_picker.h"
#include "ui/retag_test_data.h"
#include "ui/row_routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

Q_DECLARE_METATYPE(ScriptedResponse)

using namespace RetagTestData;
using namespace std::chrono_literals;

namespace {
const QString kNotConnected = QStringLiteral("RFID reader is not connected or initialized. Please ensure the "
                                             "reader hardware is turned on and connected.");
const QString kServerCode = QStringLiteral("000720000005000450000001");
} // namespace

class TestRetagScreen : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    QPointer<RetagScreen> m_screen;

    RetagScreen *open(QVariantMap asset = {}, std::optional<QString> tag = std::nullopt)
    {
        m_screen = new RetagScreen(asset, tag);
        return m_screen;
    }

    // At the write step with the given code source already answered.
    RetagScreen *openAtWrite()
    {
        RetagScreen *screen = open(assetRow("a1"), oldTag(1));
        if (!runToEnd(screen->generateNewEpc().finished())) return nullptr;
        return screen;
    }

    QStringList readerMethods() const { return m_rig.readerMethods(); }

private slots:
    void initTestCase() { RFIDService::initialize(); }

    void init()
    {
        m_rig.setUp();
        TestLocations::addLocations();
        addAssets({taggedAsset("a1", "Office chair", oldTag(1)), taggedAsset("a2", "Desk", oldTag(2))});
        TimeUtil::setClock([] { return fixedNow(); });
        RFIDService::setConnectSettleDelay(0ms);
        m_rig.reader->setConnected(true);
        m_rig.reader->addTag(QStringLiteral("E28011700000020000000001"), -40);
    }

    void cleanup()
    {
        delete m_screen.data();
        TimeUtil::setClock({});
        RFIDService::setWriteTimeout(5000ms);
        RFIDService::setConnectSettleDelay(300ms);
        ApiClient::resetLimits();
        RowRoutes::registerRoute(RowRoutes::retagAsset, {});
        m_rig.tearDown();
    }

    void fromTheDrawerItWaitsForTheOldTag()
    {
        RetagScreen *screen = open();
        QCOMPARE(screen->title(), QString("Re-tag Asset"));
        QCOMPARE(screen->step(), RetagScreen::Step::ScanOld);
        QCOMPARE(screen->reason(), QString("Damaged"));
        QTRY_VERIFY(m_rig.reader->isTriggerEnabled());
        QVERIFY(m_rig.reader->isBarcodeScannerDisabled());
        // Reads before "Scan Old Tag" count too: the trigger may have started them.
        emit m_rig.reader->tagRead("__BATCH_PROGRESS__:1");
        QCOMPARE(screen->step(), RetagScreen::Step::ScanOld);
    }

    void openedForATagStartsAtTheReason_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<bool>("hasAsset");
        QTest::addColumn<QString>("hyphenated");
        QTest::newRow("asset and tag")
            << QVariantMap{{"id", "a1"}, {"name", "Office chair"}, {"old_tag", oldTag(1)}} << true
            << "0007-2000-0005-0004-00000001";
        QTest::newRow("tag of no asset") << QVariantMap{{"old_tag", "E2801170AB"}} << false << "";
    }

    void openedForATagStartsAtTheReason()
    {
        QFETCH(QVariantMap, row);
        QFETCH(bool, hasAsset);
        QFETCH(QString, hyphenated);
        RowRoutes::registerRoute(RowRoutes::retagAsset,
                                 [](const QVariantMap &r) { return RetagScreen::forRow(r); });
        m_screen = qobject_cast<RetagScreen *>(RowRoutes::create(RowRoutes::retagAsset, row));
        QVERIFY(m_screen);
        QCOMPARE(m_screen->step(), RetagScreen::Step::SelectReason);
        QCOMPARE(m_screen->oldTag(), row.value("old_tag").toString());
        QCOMPARE(m_screen->hasAsset(), hasAsset);
        QCOMPARE(m_screen->hasOldCode(), !hyphenated.isEmpty());
        QCOMPARE(m_screen->oldCodeHyphenated(), hyphenated);
        QVERIFY(!m_screen->asset().contains("old_tag"));
    }

    void readingTheOldTag_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("asset");
        QTest::newRow("stored tag, read in lower case with blanks") << " " + oldTag(2).toLower() + " "
                                                                    << "a2";
        QTest::newRow("tag of no asset") << "000720000005000400000099"
                                         << "";
    }

    void readingTheOldTag()
    {
        QFETCH(QString, read);
        QFETCH(QString, asset);
        RetagScreen *screen = open();
        QVERIFY(runToEnd(screen->startScanOld().finished()));
        QVERIFY(screen->scanning());
        QCOMPARE(m_rig.reader->callCount("startScan"), 1);
        QCOMPARE(m_rig.reader->callCount("connect"), 0);

        emit m_rig.reader->tagRead(read);
        emit m_rig.reader->tagRead(oldTag(1)); // a second tag in the same round is not wanted
        QTRY_COMPARE(screen->step(), RetagScreen::Step::SelectReason);
        QVERIFY(!screen->scanning());
        QCOMPARE(screen->oldTag(), read);
        QCOMPARE(screen->asset().value("id").toString(), asset);
        QCOMPARE(screen->hasOldCode(), true);
        QVERIFY(m_rig.reader->callCount("stopScan") >= 1);

        if (asset.isEmpty()) {
            QVERIFY(runToEnd(screen->generateNewEpc().finished()));
            QCOMPARE(screen->message(), QString("Please link an asset from the database first"));
            QCOMPARE(screen->step(), RetagScreen::Step::SelectReason);
            QCOMPARE(m_rig.server->requestCount(), 0);
        }
    }

    void aReaderThatIsNotConnectedSaysSo()
    {
        m_rig.reader->setConnected(false);
        RetagScreen *screen = open();
        QVERIFY(runToEnd(screen->startScanOld().finished()));
        QVERIFY(!screen->scanning());
        QCOMPARE(screen->message(), kNotConnected);
        QCOMPARE(screen->step(), RetagScreen::Step::ScanOld);
    }

    void theTriggerReadsOnlyOnTop()
    {
        RetagScreen *screen = open();
        QTRY_VERIFY(m_rig.reader->isTriggerEnabled());
        m_rig.ui->setCovered(true);
        m_rig.reader->pressTrigger();
        QTest::qWait(20);
        QVERIFY(!screen->scanning());
        QCOMPARE(m_rig.reader->callCount("startScan"), 0);
        m_rig.reader->releaseTrigger();

        m_rig.ui->setCovered(false);
        m_rig.reader->pressTrigger();
        QTRY_VERIFY(screen->scanning());
        QCOMPARE(m_rig.reader->callCount("startScan"), 1);
        m_rig.reader->releaseTrigger();
        QTRY_VERIFY(!screen->scanning());
        QTRY_COMPARE(m_rig.reader->callCount("stopScan"), 1);
    }

    void choosingFromTheRegister()
    {
        addAssets({taggedAsset("u1", "Untagged lamp", QVariant())});
        RetagScreen *screen = open();
        bool chosen = false;
        startAndFlag(screen->selectFromDb().finished(), &chosen);
        SearchableAssetPicker *picker = m_rig.ui->lastShownAs<SearchableAssetPicker>();
        QVERIFY(picker);
        // Only tagged assets can have their tag replaced.
        QCOMPARE(picker->assets()->rowCount(), 2);
        m_rig.ui->complete(picker, assetRow("a2"));
        QTRY_VERIFY(chosen);
        QCOMPARE(screen->step(), RetagScreen::Step::SelectReason);
        QCOMPARE(screen->oldTag(), oldTag(2));
        QVERIFY(!screen->hasOldCode());
        QCOMPARE(screen->assetName(), QString("Desk"));

        // Dismissing the sheet keeps what was chosen.
        bool done = false;
        startAndFlag(screen->selectFromDb().finished(), &done);
        m_rig.ui->complete(m_rig.ui->lastShownAs<SearchableAssetPicker>());
        QTRY_VERIFY(done);
        QCOMPARE(screen->assetName(), QString("Desk"));
    }

    void replacementCode_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("code");

        const QString local = QStringLiteral("000720000005000400000042");
        const auto list = [](QJsonValue first) { return ScriptedResponse::json(QJsonArray{first}); };
        QTest::newRow("server code") << true << list(QJsonObject{{"epc_hex", kServerCode}}) << true
                                     << kServerCode;
        QTest::newRow("server down: local code") << true << list({}) << false << local;
        QTest::newRow("422") << true << ScriptedResponse::json(QJsonObject{{"error", "Unknown space"}}, 422)
                             << true << local;
        QTest::newRow("malformed JSON")
            << true << ScriptedResponse::text(200, "[{\"epc_hex\": ", "application/json") << true << local;
        QTest::newRow("empty list") << true << ScriptedResponse::json(QJsonArray{}) << true << local;
        QTest::newRow("no code in the element")
            << true << list(QJsonObject{{"epc", kServerCode}}) << true << local;
        QTest::newRow("code not text") << true << list(QJsonObject{{"epc_hex", 7}}) << true << local;
        ScriptedResponse slow = list(QJsonObject{{"epc_hex", kServerCode}});
        slow.delayBeforeHead = 3000ms;
        QTest::newRow("server too slow") << true << slow << true << local;
        QTest::newRow("no login: nothing asked")
            << false << list(QJsonObject{{"epc_hex", kServerCode}}) << true << local;
    }

    void replacementCode()
    {
        QFETCH(bool, signedIn);
        QFETCH(ScriptedResponse, reply);
        QFETCH(bool, reachable);
        QFETCH(QString, code);
        m_rig.server->on("POST", "/api/rfid/generate-codes", reply);
        if (signedIn) m_rig.signIn();
        if (!reachable)
            QVERIFY(runToEnd(SettingsService::setServerUrl(
                QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort()))));
        ApiClient::Limits limits = ApiClient::limits();
        limits.head = 300ms;
        ApiClient::setLimits(limits);

        RetagScreen *screen = open(assetRow("a1"), oldTag(1));
        const bool asks = signedIn && reachable;
        QStringList messages;
        connect(screen, &RetagScreen::messageChanged, this, [&] { messages << screen->message(); });
        const ScreenAction generating = screen->generateNewEpc();
        if (asks) {
            QVERIFY(screen->generating());
            // A second tap while the first waits asks nothing more.
            QVERIFY(runToEnd(screen->generateNewEpc().finished()));
        }
        QVERIFY(runToEnd(generating.finished()));
        QCOMPARE(messages, (QStringList{"Generating EPC...", ""}));

        QCOMPARE(screen->newCode(), code);
        QCOMPARE(screen->step(), RetagScreen::Step::Write);
        QCOMPARE(screen->message(), QString());
        QVERIFY(!screen->generating());
        QCOMPARE(m_rig.requestsTo("/api/rfid/generate-codes"), asks ? 1 : 0);
        if (!asks) return;
        const RecordedRequest request = m_rig.server->requests().constFirst();
        QCOMPARE(request.header("Authorization"), QString("Bearer tok"));
        QCOMPARE(request.json(), QJsonValue(QJsonArray{QJsonObject{{"property_code", "HQ"},
                                                                   {"property_id", "p1"},
                                                                   {"floor", 2000},
                                                                   {"space_name", "Room 101"},
                                                                   {"space_id", "s1"},
                                                                   {"category", "Furniture"},
                                                                   {"count", 1}}}));
    }

    // Without an old code the local code is built from the asset's own columns.
    void localCodeFromTheAsset_data()
    {
        QTest::addColumn<QVariantMap>("asset");
        QTest::addColumn<QString>("code");
        const QVariantMap base{{"id", "x1"},           {"name", "Fridge"},
                               {"floor_level", 2003},  {"property_epc_code", 12},
                               {"space_epc_code", 40}, {"category", "Kitchen"}};
        QTest::newRow("asset columns") << base << "001220030040000500000042";
        QVariantMap bare = base;
        bare.remove("property_epc_code");
        bare.remove("space_epc_code");
        bare.insert("floor_level", QVariant());
        bare.insert("category", QVariant());
        QTest::newRow("no EPC numbers, level or category") << bare << "000100000001001000000042";
        QVariantMap unknown = base;
        unknown.insert("category", "Gadgets");
        QTest::newRow("category not in the list") << unknown << "001220030040000100000042";
    }

    void localCodeFromTheAsset()
    {
        QFETCH(QVariantMap, asset);
        QFETCH(QString, code);
        RetagScreen *screen = open(asset);
        QVERIFY(!screen->hasOldCode());
        QVERIFY(runToEnd(screen->generateNewEpc().finished()));
        QCOMPARE(screen->newCode(), code);
    }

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
        QTest::newRow("connect fails") << 6 << false << kNotConnected;
        QTest::newRow("write raises") << 7 << false << "RFID Hardware Error: Antenna fault";
    }

    void writeOutcomes()
    {
        QFETCH(int, fault);
        QFETCH(bool, written);
        QFETCH(QString, message);
        RetagScreen *screen = openAtWrite();
        QVERIFY(screen);
        RFIDService::setWriteTimeout(100ms);
        SimulatedReader &reader = *m_rig.reader;
        switch (fault) {
        case 1:
            reader.setWriteReply(QStringLiteral("TAG_LOCKED"));
            break;
        case 2:
            reader.clear();
            break;
        case 3:
            reader.setReply("writeEpc", QVariant(QString()));
            break;
        case 4:
            reader.setReply("writeEpc", QVariant());
            break;
        case 5:
            reader.setWriteReply(std::nullopt);
            break;
        case 6:
            reader.setConnected(false);
            reader.setConnectFailure(PlatformException("CONNECT_FAILED", "Failed to connect to reader"));
            break;
        case 7:
            reader.setFailure("writeEpc", PlatformException("WRITE_ERROR", "Antenna fault"));
            break;
        }

        const ScreenAction writing = screen->writeAndVerify();
        if (fault != 6) QVERIFY(screen->writing());
        QVERIFY(runToEnd(writing.finished()));
        QVERIFY(!screen->writing());
        QCOMPARE(screen->writtenOk(), written);
        QCOMPARE(screen->message(), message);
        QCOMPARE(screen->step(), RetagScreen::Step::Write);
        if (fault == 0) {
            QCOMPARE(reader.tagsInRange(), QStringList{screen->newCode()});
            QCOMPARE(reader.calls().last().arguments.value("epc").toString(), screen->newCode());
        }
        if (written) return;
        // Another try once the reader behaves clears the message.
        reader.setWriteReply(QStringLiteral("OK"));
        reader.setReply("writeEpc", std::nullopt);
        reader.setFailure("writeEpc", std::nullopt);
        reader.setConnectFailure(std::nullopt);
        reader.addTag(QStringLiteral("E28011700000020000000002"));
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(screen->writtenOk());
        QCOMPARE(screen->message(), QString());
    }

    void confirmingStoresTheTagAndQueuesOneRow()
    {
        m_rig.signIn();
        m_rig.server->on("POST", "/api/rfid/generate-codes",
                         ScriptedResponse::json(QJsonArray{QJsonObject{{"epc_hex", kServerCode}}}));
        m_rig.server->on("POST", "/api/sync/mobile-upload",
                         ScriptedResponse::json(QJsonObject{{"ok", true}}));
        RetagScreen *screen = openAtWrite();
        QVERIFY(screen);
        // Not before the write.
        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(queued().size(), 0);
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(screen->writtenOk());

        // A double tap.
        bool first = false;
        bool second = false;
        startAndFlag(screen->confirm().finished(), &first);
        startAndFlag(screen->confirm().finished(), &second);
        QTRY_VERIFY(first && second);
        QCOMPARE(screen->step(), RetagScreen::Step::Done);
        QCOMPARE(screen->message(), QString());

        const QString now = TimeUtil::isoLocal(fixedNow());
        const QList<QVariantMap> rows = queued();
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.constFirst();
        QCOMPARE(row.value("id").toString(), QString("retag-%1-a1").arg(fixedNow().toMSecsSinceEpoch()));
        QCOMPARE(row.value("asset_id").toString(), QString("a1"));
        QCOMPARE(row.value("rfid_tag").toString(), kServerCode);
        QCOMPARE(row.value("space_id").toString(), QString("s1"));
        QCOMPARE(row.value("scanned_by").toString(), QString("u-1"));
        QCOMPARE(row.value("scanned_at").toString(), now);
        QCOMPARE(row.value("created_at").toString(), now);
        QVERIFY(row.value("qr_code").isNull());
        const QVariantMap asset = assetRow("a1");
        QCOMPARE(asset.value("rfid_tag").toString(), kServerCode);
        QCOMPARE(asset.value("status").toString(), QString("Active"));
        QCOMPARE(asset.value("updated_at").toString(), now);
        // The other asset is untouched.
        QCOMPARE(assetRow("a2").value("rfid_tag").toString(), oldTag(2));

        // Pushed at once: the server received the new code.
        QCOMPARE(m_rig.requestsTo("/api/sync/mobile-upload"), 1);
        const QJsonArray sent = m_rig.server->requests().last().json().toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first()["rfid_tag"].toString(), kServerCode);
        QCOMPARE(sent.first()["asset_id"].toString(), QString("a1"));
        QCOMPARE(queued().constFirst().value("synced").toInt(), 1);
    }

    void withoutLoginTheRowWaits()
    {
        RetagScreen *screen = openAtWrite();
        QVERIFY(screen);
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(screen->step(), RetagScreen::Step::Done);
        QCOMPARE(queued().size(), 1);
        QCOMPARE(queued().constFirst().value("synced").toInt(), 0);
        QCOMPARE(queued().constFirst().value("scanned_by").toString(), QString(""));
        QCOMPARE(m_rig.server->requestCount(), 0);
    }

    // The tag and its queue row are kept together or not at all; the user may try again.
    void aFailedSaveKeepsNeither()
    {
        const QString takenId = QString("retag-%1-a1").arg(fixedNow().toMSecsSinceEpoch());
        AppDatabase::instance().execute("INSERT INTO offline_sweeps (id, asset_id, scanned_at, space_id, "
                                        "scanned_by, created_at) VALUES (?, 'a1', 'x', 's1', '', 'x')",
                                        {takenId});
        RetagScreen *screen = openAtWrite();
        QVERIFY(screen);
        QVERIFY(runToEnd(screen->writeAndVerify().finished()));
        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(screen->step(), RetagScreen::Step::Write);
        QVERIFY(!screen->confirming());
        QVERIFY(m_rig.ui->lastMessage().text.startsWith("The new tag could not be saved: "));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Error);
        QCOMPARE(assetRow("a1").value("rfid_tag").toString(), oldTag(1));
        QCOMPARE(queued().size(), 1);

        QVERIFY(runToEnd(screen->confirm().finished()));
        QCOMPARE(screen->step(), RetagScreen::Step::Done);
        QCOMPARE(assetRow("a1").value("rfid_tag").toString(), screen->newCode());
        QCOMPARE(queued().size(), 2);
    }

    void reTagAnotherStartsOver()
    {
        RetagScreen *screen = openAtWrite();
        QVERIFY(screen);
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
        emit m_rig.reader->tagRead(oldTag(2));
        QTRY_COMPARE(screen->step(), RetagScreen::Step::SelectReason);
        QCOMPARE(screen->assetName(), QString("Desk"));
    }

    void reasonsInOrder()
    {
        RetagScreen *screen = open(assetRow("a1"), oldTag(1));
        QCOMPARE(screen->reasons(), (QStringList{"Damaged", "Lost / Missing", "Illegible", "Other"}));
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
        m_rig.signIn();
        ScriptedResponse slow = ScriptedResponse::json(QJsonArray{QJsonObject{{"epc_hex", kServerCode}}});
        slow.delayBeforeHead = 300ms;
        m_rig.server->on("POST", "/api/rfid/generate-codes", slow);
        RetagScreen *screen = open(assetRow("a1"), oldTag(1));
        if (duringWrite) {
            QVERIFY(runToEnd(screen->generateNewEpc().finished()));
            m_rig.reader->setLatency(300, "writeEpc");
        }
        bool done = false;
        startAndFlag(duringWrite ? screen->writeAndVerify().finished() : screen->generateNewEpc().finished(),
                     &done);
        QVERIFY(!done);
        delete screen;
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(queued().size(), 0);
        // Leaving also let go of the reader.
        QVERIFY(!m_rig.reader->isTriggerEnabled());
    }
};

QTEST_MAIN(TestRetagScreen)
#include "tst_retag_screen.moc"
