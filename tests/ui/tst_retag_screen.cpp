// The re-tag flow's controller, up to the replacement code: opening, capturing the old tag (read or
// chosen from the register), and the code from the server or built locally.
#include "core/settings_service.h"
#include "ui/asset_picker.h"
#include "ui/retag_rig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// Tests the controller without a page: a rig supplies reader, server, register and shown sheets,
// and the tests call the screen's actions and wait for their futures to finish. They follow the
// flow from opening, through a tag that is read or an asset that is picked, to the replacement
// code. That code is the server's when a usable answer comes in time, and otherwise one composed
// locally from the old code or the asset's columns. The metatype declaration lets a scripted
// server reply travel as a column of a data table.
Q_DECLARE_METATYPE(ScriptedResponse)

using namespace RetagTestData;
using namespace std::chrono_literals;

class TestRetagScreen : public QObject {
    Q_OBJECT

    RetagRig m_rig;

private slots:
    // Runs before each data row too, so no row sees the reader calls, requests or screen of the
    // one before.
    void init() { m_rig.setUp(); }

    void cleanup() { m_rig.tearDown(); }

    void fromTheDrawerItWaitsForTheOldTag()
    {
        RetagScreen *screen = m_rig.open();
        QCOMPARE(screen->title(), QString("Re-tag Asset"));
        QCOMPARE(screen->step(), RetagScreen::Step::ScanOld);
        QCOMPARE(screen->reason(), QString("Damaged"));
        // The trigger is enabled some time after opening, hence the polling.
        QTRY_VERIFY(m_rig.home.reader->isTriggerEnabled());
        QVERIFY(m_rig.home.reader->isBarcodeScannerDisabled());
        // Reads before "Scan Old Tag" count too: the trigger may have started them.
        emit m_rig.home.reader->tagRead("__BATCH_PROGRESS__:1");
        QCOMPARE(screen->step(), RetagScreen::Step::ScanOld);
    }

    // An empty hyphenated text stands for "no old code": the ten characters of E2801170AB do not
    // make a structured code, while the stored tag splits into 4-4-4-4-8 digits.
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
        // The screen is created through the route table, so the test covers the path from a plain
        // row to an opened screen, not just forRow().
        RowRoutes::registerRoute(RowRoutes::retagAsset,
                                 [](const QVariantMap &r) { return RetagScreen::forRow(r); });
        m_rig.screen = qobject_cast<RetagScreen *>(RowRoutes::create(RowRoutes::retagAsset, row));
        QVERIFY(m_rig.screen);
        QCOMPARE(m_rig.screen->step(), RetagScreen::Step::SelectReason);
        QCOMPARE(m_rig.screen->oldTag(), row.value("old_tag").toString());
        QCOMPARE(m_rig.screen->hasAsset(), hasAsset);
        QCOMPARE(m_rig.screen->hasOldCode(), !hyphenated.isEmpty());
        QCOMPARE(m_rig.screen->oldCodeHyphenated(), hyphenated);
        // The tag travels inside the row but is taken out of it on opening; what remains is the
        // asset alone.
        QVERIFY(!m_rig.screen->asset().contains("old_tag"));
    }

    // An empty asset id means that the register holds no match.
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
        RetagScreen *screen = m_rig.open();
        // The action finishes once scanning has begun, not when a tag arrives, so scanning() is
        // still true after it.
        QVERIFY(runToEnd(screen->startScanOld().finished()));
        QVERIFY(screen->scanning());
        QCOMPARE(m_rig.home.reader->callCount("startScan"), 1);
        // The reader is connected already, and the screen must not connect it again.
        QCOMPARE(m_rig.home.reader->callCount("connect"), 0);

        emit m_rig.home.reader->tagRead(read);
        // If this second read counted, the asset would become a1 and the checks below would fail.
        emit m_rig.home.reader->tagRead(oldTag(1)); // a second tag in the same round is not wanted
        QTRY_COMPARE(screen->step(), RetagScreen::Step::SelectReason);
        QVERIFY(!screen->scanning());
        // The lookup ignores the blanks around the text, yet the tag is kept exactly as it was
        // read.
        QCOMPARE(screen->oldTag(), read);
        QCOMPARE(screen->asset().value("id").toString(), asset);
        QCOMPARE(screen->hasOldCode(), true);
        // A lower bound only: stopping more than once is allowed, leaving the reader scanning is
        // not.
        QVERIFY(m_rig.home.reader->callCount("stopScan") >= 1);

        // Without an asset there is nothing to make a code for, so the request is refused with a
        // message and the step stays where it was.
        if (asset.isEmpty()) {
            QVERIFY(runToEnd(screen->generateNewEpc().finished()));
            QCOMPARE(screen->message(), QString("Please link an asset from the database first"));
            QCOMPARE(screen->step(), RetagScreen::Step::SelectReason);
            QCOMPARE(m_rig.home.server->requestCount(), 0);
        }
    }

    // A failed start must leave the flow as it was: not scanning, still on the first step, with
    // the cause as its message.
    void aReaderThatIsNotConnectedSaysSo()
    {
        m_rig.home.reader->setConnected(false);
        RetagScreen *screen = m_rig.open();
        QVERIFY(runToEnd(screen->startScanOld().finished()));
        QVERIFY(!screen->scanning());
        QCOMPARE(screen->message(), RetagRig::kNotConnected);
        QCOMPARE(screen->step(), RetagScreen::Step::ScanOld);
    }

    void theTriggerReadsOnlyOnTop()
    {
        RetagScreen *screen = m_rig.open();
        QTRY_VERIFY(m_rig.home.reader->isTriggerEnabled());
        m_rig.home.ui->setCovered(true);
        m_rig.home.reader->pressTrigger();
        // That nothing happens cannot be polled for, since such a check would pass at once; the
        // short wait gives a wrongly started scan time to show.
        QTest::qWait(20);
        QVERIFY(!screen->scanning());
        QCOMPARE(m_rig.home.reader->callCount("startScan"), 0);
        // Released while still covered, so that the next press is a fresh one.
        m_rig.home.reader->releaseTrigger();

        m_rig.home.ui->setCovered(false);
        m_rig.home.reader->pressTrigger();
        QTRY_VERIFY(screen->scanning());
        QCOMPARE(m_rig.home.reader->callCount("startScan"), 1);
        // Letting go of the trigger ends the round even though no tag was read.
        m_rig.home.reader->releaseTrigger();
        QTRY_VERIFY(!screen->scanning());
        QTRY_COMPARE(m_rig.home.reader->callCount("stopScan"), 1);
    }

    void choosingFromTheRegister()
    {
        addAssets({taggedAsset("u1", "Untagged lamp", QVariant())});
        RetagScreen *screen = m_rig.open();
        bool chosen = false;
        // The action stays open until the sheet is answered, so it is started without waiting and
        // a flag records its end.
        startAndFlag(screen->selectFromDb().finished(), &chosen);
        SearchableAssetPicker *picker = m_rig.home.ui->lastShownAs<SearchableAssetPicker>();
        QVERIFY(picker);
        // Only tagged assets can have their tag replaced.
        QCOMPARE(picker->assets()->rowCount(), 2);
        m_rig.home.ui->complete(picker, assetRow("a2"));
        QTRY_VERIFY(chosen);
        QCOMPARE(screen->step(), RetagScreen::Step::SelectReason);
        QCOMPARE(screen->oldTag(), oldTag(2));
        // A chosen tag differs from a read one here: the same stored tag gives an old code when
        // scanned, but none when its asset is picked. The local code then comes from the asset's
        // columns.
        QVERIFY(!screen->hasOldCode());
        QCOMPARE(screen->assetName(), QString("Desk"));

        // Dismissing the sheet keeps what was chosen.
        bool done = false;
        startAndFlag(screen->selectFromDb().finished(), &done);
        // Completing without a row is how the sheet reports a dismissal.
        m_rig.home.ui->complete(m_rig.home.ui->lastShownAs<SearchableAssetPicker>());
        QTRY_VERIFY(done);
        QCOMPARE(screen->assetName(), QString("Desk"));
    }

    // The rows that expect the local code cover the ways the server can fail to supply one:
    // unreachable, an error status, broken JSON, an empty list, a missing or non-text field, and
    // an answer that comes too late. None of them may stop the user.
    void replacementCode_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("code");

        // Old code 0007 2000 0005 0004 with the new serial 00000042.
        const QString local = QStringLiteral("000720000005000400000042");
        const auto list = [](QJsonValue first) { return ScriptedResponse::json(QJsonArray{first}); };
        QTest::newRow("server code") << true << list(QJsonObject{{"epc_hex", RetagRig::kServerCode}}) << true
                                     << RetagRig::kServerCode;
        QTest::newRow("server down: local code") << true << list({}) << false << local;
        QTest::newRow("422") << true << ScriptedResponse::json(QJsonObject{{"error", "Unknown space"}}, 422)
                             << true << local;
        QTest::newRow("malformed JSON")
            << true << ScriptedResponse::text(200, "[{\"epc_hex\": ", "application/json") << true << local;
        QTest::newRow("empty list") << true << ScriptedResponse::json(QJsonArray{}) << true << local;
        QTest::newRow("no code in the element")
            << true << list(QJsonObject{{"epc", RetagRig::kServerCode}}) << true << local;
        QTest::newRow("code not text") << true << list(QJsonObject{{"epc_hex", 7}}) << true << local;
        ScriptedResponse slow = list(QJsonObject{{"epc_hex", RetagRig::kServerCode}});
        // Ten times the 300 ms that the test allows for the response head, so the request gives up
        // well before the answer comes.
        slow.delayBeforeHead = 3000ms;
        QTest::newRow("server too slow") << true << slow << true << local;
        QTest::newRow("no login: nothing asked")
            << false << list(QJsonObject{{"epc_hex", RetagRig::kServerCode}}) << true << local;
    }

    void replacementCode()
    {
        QFETCH(bool, signedIn);
        QFETCH(ScriptedResponse, reply);
        QFETCH(bool, reachable);
        QFETCH(QString, code);
        m_rig.home.server->on("POST", "/api/rfid/generate-codes", reply);
        if (signedIn) m_rig.home.signIn();
        // Nothing listens on the unused port, so the request fails at the connection and never
        // reaches the rig's server.
        if (!reachable)
            QVERIFY(runToEnd(SettingsService::setServerUrl(
                QString("http://127.0.0.1:%1").arg(TestHttpServer::unusedPort()))));
        // The limits are read first and changed in one field, which leaves the others at their
        // values.
        ApiClient::Limits limits = ApiClient::limits();
        limits.head = 300ms;
        ApiClient::setLimits(limits);

        RetagScreen *screen = m_rig.open(assetRow("a1"), oldTag(1));
        const bool asks = signedIn && reachable;
        QStringList messages;
        // Connected after opening, so the list holds just the messages of this generation. It must
        // be exactly two: the progress text and its removal.
        connect(screen, &RetagScreen::messageChanged, this, [&] { messages << screen->message(); });
        const ScreenAction generating = screen->generateNewEpc();
        // Checked only where a request is under way; in the other cases the action need not still
        // be running here.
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
        // One request despite two calls. The slow answer counts as well, because the server did
        // receive that request.
        QCOMPARE(m_rig.home.requestsTo("/api/rfid/generate-codes"), asks ? 1 : 0);
        if (!asks) return;
        const RecordedRequest request = m_rig.home.server->requests().constFirst();
        QCOMPARE(request.header("Authorization"), QString("Bearer tok"));
        // The body is a list with one entry, matching the list in the reply, and asks for a single
        // code at the asset's place and category.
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
        // Two columns are absent and two present but null; both kinds must fall back. The result
        // is 0001 0000 0001 0010 and the serial.
        bare.remove("property_epc_code");
        bare.remove("space_epc_code");
        bare.insert("floor_level", QVariant());
        bare.insert("category", QVariant());
        QTest::newRow("no EPC numbers, level or category") << bare << "000100000001001000000042";
        QVariantMap unknown = base;
        unknown.insert("category", "Gadgets");
        // An unknown category becomes 0001, unlike a null one, which becomes 0010.
        QTest::newRow("category not in the list") << unknown << "001220030040000100000042";
    }

    // Opened with an asset but no old tag, which is what forces the code to be built from the
    // columns.
    void localCodeFromTheAsset()
    {
        QFETCH(QVariantMap, asset);
        QFETCH(QString, code);
        RetagScreen *screen = m_rig.open(asset);
        QVERIFY(!screen->hasOldCode());
        QVERIFY(runToEnd(screen->generateNewEpc().finished()));
        QCOMPARE(screen->newCode(), code);
    }
};

QTEST_MAIN(TestRetagScreen)
#include "tst_retag_screen.moc"
