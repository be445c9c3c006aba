#include "core/asset_record.h"
#include "core/time_util.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"
#include "ui/asset_detail_rig.h"
#include "ui/photo_picker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;
using TestLocations::asset;

// Lets whole replies travel as a test-data column; codeRequestFailuresChangeNothing() fetches them
// back by this type.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// The milliseconds matter: queue ids are built from toMSecsSinceEpoch(), so a clock cut to whole
// seconds would fail the id comparisons.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 11, 12, 130), Qt::LocalTime);
// The tag an asset holds before an action. It must differ from kIssued, or a test could not tell
// an untouched tag from a newly written one.
const QString kTag = QStringLiteral("000120000005000400000001");
const QString kIssued = QStringLiteral("000120000005000100000042");
// What an erase is expected to write to the tag: a full-length EPC of zeros rather than an empty
// string.
const QString kZeros = QStringLiteral("000000000000000000000000");

// A reply is a list with one object per code. The asset number stays 42 whatever EPC is passed in.
ScriptedResponse codeReply(const QString &epc)
{
    return ScriptedResponse::json(QJsonArray{QJsonObject{{"epc_hex", epc}, {"asset_number", 42}}});
}

// Turns the awaited value into a plain task that runToEnd() can drive. The set is filled after the
// await resumes, so the caller must keep it alive until the task has finished.
QCoro::Task<> confirmedTagsInto(QSet<QString> *out)
{
    *out = co_await SettingsService::getConfirmedTagIds();
}

} // namespace

class TestAssetDetailScreen : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole class, so these reader settings hold for each test below and are not
    // restored in cleanup().
    void initTestCase()
    {
        RFIDService::initialize();
        // The "reader silent" row waits out this whole timeout. It must stay well below the five
        // seconds after which QTRY_VERIFY gives up by default.
        RFIDService::setWriteTimeout(150ms);
        RFIDService::setConnectSettleDelay(0ms);
    }

    // Qt Test calls this before each test function and again before each data row, so rows of one
    // table do not build on each other's assets, requests or messages.
    void init()
    {
        m_sandbox.reset();
        // The clock stands at the same instant in each test, so id state left by an earlier one
        // must not leak into the exact ids compared below.
        TimeUtil::resetQueueIdsForTesting();
        TimeUtil::setClock([] { return kNow; });
        TestLocations::addLocations();
        m_rig = std::make_unique<AssetDetailRig>();
        m_server = std::make_unique<TestHttpServer>();
        // Default replies that let a signed-in test fetch a code, push its rows and pull an empty
        // page. A test that needs another answer registers the same route again.
        m_server->on("POST", "/api/rfid/generate-codes", codeReply(kIssued));
        m_server->on("POST", "/api/sync/mobile-upload", ScriptedResponse::json(QJsonObject{}));
        m_server->on("GET", "/api/sync/mobile-pull",
                     ScriptedResponse::json(SyncPages::page({}, "2026-03-04T10:00:00Z", false)));
    }

    // Undoes what outlives a single test: the rig and server go in the reverse order of their
    // creation, then the process-wide limits, chooser, sign-in state and clock return to their
    // defaults.
    void cleanup()
    {
        m_rig.reset();
        m_server.reset();
        // codeRequestFailuresChangeNothing() shortens the header limit for the whole process; left
        // in place, it would also cut off slow replies in later tests.
        ApiClient::resetLimits();
        PhotoPicker::setChooserForTesting({});
        AppState::instance().setServerUrl(std::nullopt);
        AppState::instance().setAuthState({});
        TimeUtil::setClock({});
    }

    void statusChangeQueuesItsRow_data()
    {
        QTest::addColumn<QString>("assetId");
        QTest::addColumn<QString>("idSuffix");
        QTest::newRow("long id: first eight characters") << "0123456789abcdef"
                                                         << "01234567";
        QTest::newRow("short id: whole") << "a1"
                                         << "a1";
    }

    // A status change is written to the asset and queued as one row in the same action. The row
    // repeats the asset's tag and space, so it describes the sweep by itself.
    void statusChangeQueuesItsRow()
    {
        QFETCH(QString, assetId);
        QFETCH(QString, idSuffix);
        AssetDetailRig::signIn("http://127.0.0.1:1");
        AssetDetailRig::addAsset(asset(assetId, kTag));
        AssetDetailScreen *screen = m_rig->open(assetId);
        QCOMPARE(screen->statusTone(), QString("green"));

        QVERIFY(runToEnd(screen->changeStatus("Under Maintenance").finished()));
        QCOMPARE(AssetDetailRig::stored(assetId).value("status").toString(), QString("Under Maintenance"));
        QCOMPARE(AssetDetailRig::stored(assetId).value("updated_at").toString(), TimeUtil::isoLocal(kNow));
        const QList<QVariantMap> rows = AssetDetailRig::queued();
        QCOMPARE(rows.size(), 1);
        // The id is the kind, the frozen time in milliseconds and at most eight characters of the
        // asset id: "0123456789abcdef" ends the id with "-01234567", while "a1" is used whole.
        QCOMPARE(rows[0].value("id").toString(),
                 QString("status-%1-%2").arg(kNow.toMSecsSinceEpoch()).arg(idSuffix));
        QCOMPARE(rows[0].value("asset_id").toString(), assetId);
        QCOMPARE(rows[0].value("rfid_tag").toString(), kTag);
        QCOMPARE(rows[0].value("status").toString(), QString("Under Maintenance"));
        QCOMPARE(rows[0].value("space_id").toString(), QString("s1"));
        QCOMPARE(rows[0].value("scanned_by").toString(), QString("user-7"));
        QCOMPARE(rows[0].value("synced").toInt(), 0);
        QCOMPARE(screen->currentStatus(), QString("Under Maintenance"));
        QCOMPARE(screen->statusTone(), QString("orange"));
        QCOMPARE(m_rig->ui->lastMessage().text, QString("Status → Under Maintenance"));
        QCOMPARE(m_server->requestCount(), 0); // the row waits for the next synchronisation
    }

    // Follows one assignment from end to end: the code is requested, shown in a dialog, written on
    // the trigger, stored with the asset, queued, and finally uploaded by the synchronisation that
    // starts in the background.
    void assignWritesTheServersCodeOnTrigger()
    {
        AssetDetailRig::signIn(m_server->baseUrl());
        // Starting from "In Storage" makes the later "Active" meaningful: assigning a tag changes
        // the status, whereas unassigning leaves it alone.
        AssetDetailRig::addAsset(asset("a1", QVariant(), {{"status", "In Storage"}}));
        AssetDetailScreen *screen = m_rig->open("a1");
        QVERIFY(!screen->hasTag());
        bool done = false;
        // assignTag() waits for the dialog, so running it to its end here would block the test.
        // The flag is set once the coroutine finishes, and is polled after the trigger pulls.
        startAndFlag(screen->assignTag().finished(), &done);

        AssetTagDialogScreen *dialog = m_rig->tagDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString("Write Tag"));
        QVERIFY(dialog->lines().at(2).toMap().value("text").toString() == kIssued);
        // The request body is a list like the reply. Its first entry must describe where the asset
        // stands and what it is, as the server builds the code from that request.
        const QJsonObject body = m_server->lastRequest().json().toArray().first().toObject();
        QCOMPARE(body.value("property_id").toString(), QString("p1"));
        QCOMPARE(body.value("space_id").toString(), QString("s1"));
        QCOMPARE(body.value("floor").toInt(), 2000);
        QCOMPARE(body.value("category").toString(), QString("Furniture"));
        QVERIFY(m_rig->reader->isTriggerEnabled());

        // The trigger writes, once: a second pull finds the dialog gone.
        m_rig->reader->pressTrigger();
        // Released in between, so that the second press is a pull of its own and not a
        // continuation of the first.
        m_rig->reader->releaseTrigger();
        m_rig->reader->pressTrigger();
        QTRY_VERIFY(done);
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 1);
        // Looks at the last call the reader recorded, so a reader call added after the write would
        // make this line fail.
        QCOMPARE(m_rig->reader->calls().last().arguments.value("epc").toString(), kIssued);
        QVERIFY(m_rig->reader->tagsInRange().contains(kIssued));

        const QVariantMap stored = AssetDetailRig::stored("a1");
        QCOMPARE(stored.value("rfid_tag").toString(), kIssued);
        QCOMPARE(stored.value("status").toString(), QString("Active"));
        const QList<QVariantMap> rows = AssetDetailRig::queued();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].value("id").toString().startsWith("tag-"));
        QCOMPARE(rows[0].value("rfid_tag").toString(), kIssued);
        // The asset itself became "Active", but the queued row carries just the tag and leaves the
        // status null.
        QVERIFY(rows[0].value("status").isNull());
        QSet<QString> confirmed;
        QVERIFY(runToEnd(confirmedTagsInto(&confirmed)));
        // The confirmed set holds asset ids, not EPCs.
        QVERIFY(confirmed.contains("a1"));
        QVERIFY(m_rig->ui->messageTexts().contains("Tag written and assigned successfully!"));
        QVERIFY(screen->hasTag());
        // These are the last eight digits of kIssued, 000120000005000100000042, with their leading
        // zeros kept.
        QCOMPARE(screen->epc().value("assetNumber").toString(), QString("00000042"));

        // The background synchronisation sends the row.
        QTRY_VERIFY(m_rig->ui->messageTexts().contains("Sync complete!"));
        // Searches all recorded requests, because the synchronisation may send others after the
        // upload and the last one need not be the push.
        bool pushed = false;
        for (const RecordedRequest &request : m_server->requests())
            pushed |= request.path == "/api/sync/mobile-upload" && request.body.contains(kIssued.toUtf8());
        QVERIFY(pushed);
        // A sent row is kept in the queue and marked, not deleted, so first() still finds it. The
        // mark is polled since the synchronisation runs on its own.
        QTRY_COMPARE(AssetDetailRig::queued().first().value("synced").toInt(), 1);
        QVERIFY(m_rig->reader->isTriggerEnabled());
    }

    void codeRequestFailuresChangeNothing_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::addColumn<QString>("message");
        // The reply in this row is a filler: without a sign-in the client has no server address,
        // so the request is not sent.
        QTest::newRow("not signed in")
            << false << codeReply(kIssued)
            << "Failed to generate tag code: Not logged in or server not configured";
        QTest::newRow("server refuses")
            << true << ScriptedResponse::json(QJsonObject{{"error", "No property or space \"p1\""}}, 404)
            << "Failed to generate tag code: ApiException(404): No property or space \"p1\"";
        ScriptedResponse slow = codeReply(kIssued);
        // Ten times the 300 ms header limit set in the test body. The 408 in the message therefore
        // comes from the client giving up, not from a status the server sent.
        slow.delayBeforeHead = 3s;
        QTest::newRow("server times out") << true << slow << "Failed to generate tag code: ApiException(408)";
        // Status and content type are those of a good reply, so the failure can come only from
        // parsing the cut-off list.
        QTest::newRow("malformed JSON")
            << true << ScriptedResponse::text(200, "[{\"epc_hex\": ", "application/json")
            << "Failed to generate tag code: FormatException";
        // This reply and the next are valid JSON but hold no code. They get a message of their
        // own, without the colon and exception text of the rows above.
        QTest::newRow("empty list") << true << ScriptedResponse::json(QJsonArray{})
                                    << "Failed to generate tag code from server response";
        QTest::newRow("no epc_hex") << true
                                    << ScriptedResponse::json(QJsonArray{QJsonObject{{"epc", kIssued}}})
                                    << "Failed to generate tag code from server response";
    }

    // Whatever goes wrong before a code arrives, the action must end with an error message and
    // without a tag dialog, a write, a changed asset or a queued row.
    void codeRequestFailuresChangeNothing()
    {
        QFETCH(bool, signedIn);
        QFETCH(ScriptedResponse, reply);
        QFETCH(QString, message);
        // Starts from a copy of the current limits, so that only the header wait changes.
        ApiClient::Limits limits = ApiClient::limits();
        limits.head = 300ms;
        ApiClient::setLimits(limits);
        m_server->on("POST", "/api/rfid/generate-codes", reply);
        if (signedIn) AssetDetailRig::signIn(m_server->baseUrl());
        AssetDetailRig::addAsset(asset("a1", kTag));
        AssetDetailScreen *screen = m_rig->open("a1");

        QVERIFY(runToEnd(screen->assignTag().finished()));
        // Compares the beginning only, since some messages go on with details that the table
        // leaves out; on failure the actual text is printed.
        QVERIFY2(m_rig->ui->lastMessage().text.startsWith(message),
                 qPrintable(m_rig->ui->lastMessage().text));
        QCOMPARE(m_rig->ui->lastMessage().tone, Tone::Error);
        QVERIFY(m_rig->ui->openScreens("dialog").isEmpty()); // the progress dialog is gone too
        // The check above covers dialogs that are still open; this one also rules out a tag dialog
        // that was shown and closed again.
        QVERIFY(!m_rig->ui->lastShownAs<AssetTagDialogScreen>());
        QCOMPARE(m_rig->reader->callCount("writeEpc"), 0);
        QCOMPARE(AssetDetailRig::stored("a1").value("rfid_tag").toString(), kTag);
        QVERIFY(AssetDetailRig::queued().isEmpty());
    }

    // The first column is a keyword that the test body turns into a reader setup. An empty message
    // means that nothing may be shown at all.
    void readerFailuresChangeNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("connect fails") << "connect"
                                       << "UHF RFID connection failed: ";
        QTest::newRow("tag refuses") << "reply"
                                     << "Write failed: TAG_LOCKED";
        QTest::newRow("reader silent") << "silence"
                                       << "Write failed: TIMEOUT";
        QTest::newRow("write raises") << "raise"
                                      << "Error: ";
        QTest::newRow("user cancels") << "cancel"
                                      << "";
    }

    void readerFailuresChangeNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        AssetDetailRig::signIn(m_server->baseUrl());
        AssetDetailRig::addAsset(asset("a1", kTag));
        // Both settings are needed: the reader must start out disconnected for a connection to be
        // attempted, and that attempt must then fail.
        if (failure == "connect") {
            m_rig->reader->setConnected(false);
            m_rig->reader->setConnectFailure(PlatformException("CONNECT_FAILED", "no link"));
        }
        if (failure == "reply") m_rig->reader->setWriteReply(QString("TAG_LOCKED"));
        // No reply at all, unlike the refusal above, which is an answer. The write ends through
        // the 150 ms timeout set in initTestCase().
        if (failure == "silence") m_rig->reader->setWriteReply(std::nullopt);
        if (failure == "raise")
            m_rig->reader->setFailure("writeEpc", PlatformException("WRITE_ERROR", "antenna"));
        AssetDetailScreen *screen = m_rig->open("a1");
        // Counted after the screen has opened, so that messages from opening it do not blur the
        // check that a cancelled assignment stays silent.
        const qsizetype shownBefore = m_rig->ui->messages().size();

        bool done = false;
        startAndFlag(screen->assignTag().finished(), &done);
        // A failed connection ends the action without a dialog to answer. In the other rows the
        // dialog is confirmed, or declined for "cancel".
        if (failure != "connect") {
            AssetTagDialogScreen *dialog = m_rig->tagDialog();
            QVERIFY(dialog);
            m_rig->ui->complete(dialog, failure != "cancel");
        }
        QTRY_VERIFY(done);
        if (message.isEmpty()) {
            QCOMPARE(m_rig->ui->messages().size(), shownBefore);
        } else {
            QVERIFY2(m_rig->ui->lastMessage().text.startsWith(message),
                     qPrintable(m_rig->ui->lastMessage().text));
            QCOMPARE(m_rig->ui->lastMessage().tone, Tone::Error);
        }
        // The conditional applies to the whole "or": connect and cancel expect 0 writes, while
        // reply, silence and raise expect exactly 1, so a failed write is not repeated.
        QCOMPARE(m_rig->reader->callCount("writeEpc"), failure == "connect" || failure == "cancel" ? 0 : 1);
        QVERIFY(m_rig->ui->openScreens("dialog").isEmpty());
        QCOMPARE(AssetDetailRig::stored("a1").value("rfid_tag").toString(), kTag);
        QVERIFY(AssetDetailRig::queued().isEmpty());
    }

    // "db_only" must leave the reader alone; "erase_write" must write once before the database
    // changes.
    void unassignClearsTheTag_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("writes");
        QTest::newRow("database only") << "db_only" << 0;
        QTest::newRow("erase, then unassign") << "erase_write" << 1;
    }

    // Both ways of unassigning must leave the same database state; they differ in the second
    // dialog and the write that come with an erase.
    void unassignClearsTheTag()
    {
        QFETCH(QString, choice);
        QFETCH(int, writes);
        AssetDetailRig::addAsset(asset("a1", kTag, {{"status", "Out-of-Order"}}));
        AssetDetailScreen *screen = m_rig->open("a1");
        bool done = false;
        startAndFlag(screen->unassignTag().finished(), &done);
        AssetTagDialogScreen *question = m_rig->tagDialog();
        QVERIFY(question);
        QCOMPARE(question->title(), QString("Unassign / Erase RFID Tag"));
        QCOMPARE(question->buttons().size(), 3);
        m_rig->ui->complete(question, choice);
        if (choice == "erase_write") {
            // Answering the question leads to another dialog. Comparing with the first pointer
            // keeps the test from taking the question for the erase dialog.
            QTRY_VERIFY(m_rig->tagDialog() && m_rig->tagDialog() != question);
            AssetTagDialogScreen *erase = m_rig->tagDialog();
            QCOMPARE(erase->title(), QString("Erase Tag"));
            m_rig->ui->complete(erase, true);
        }
        QTRY_VERIFY(done);

        QCOMPARE(m_rig->reader->callCount("writeEpc"), writes);
        if (writes) QCOMPARE(m_rig->reader->calls().last().arguments.value("epc").toString(), kZeros);
        const QVariantMap stored = AssetDetailRig::stored("a1");
        QVERIFY(stored.value("rfid_tag").isNull());
        // Unassigning keeps the status as it was, even an unusual one.
        QCOMPARE(stored.value("status").toString(), QString("Out-of-Order"));
        const QList<QVariantMap> rows = AssetDetailRig::queued();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("id").toString(), QString("unassign-%1-a1").arg(kNow.toMSecsSinceEpoch()));
        // The asset's own column becomes null, but the queued row spells the removal out as
        // "CLEAR", so it cannot be mistaken for a row that merely has no tag.
        QCOMPARE(rows[0].value("rfid_tag").toString(), QString("CLEAR"));
        QVERIFY(m_rig->ui->messageTexts().contains("Tag unassigned successfully!"));
        // Not signed in: the change waits on the device.
        QVERIFY(m_rig->ui->messageTexts().contains("Not connected to server. Changes saved offline."));
        QVERIFY(!screen->hasTag());
        QVERIFY(m_rig->ui->openScreens("dialog").isEmpty());
    }

    // The database part of "erase, then unassign" depends on the erase: when the reader answers
    // with an error, the asset keeps its tag and nothing is queued.
    void eraseRefusedLeavesTheTag()
    {
        m_rig->reader->setWriteReply(QString("NO_TAG"));
        AssetDetailRig::addAsset(asset("a1", kTag));
        AssetDetailScreen *screen = m_rig->open("a1");
        m_rig->ui->answerNext(QVariant());
        bool done = false;
        startAndFlag(screen->unassignTag().finished(), &done);
        m_rig->ui->complete(m_rig->tagDialog(), "erase_write");
        // Waits by title, because the first dialog may still be the current one just after it was
        // answered.
        QTRY_VERIFY(m_rig->tagDialog() && m_rig->tagDialog()->title() == "Erase Tag");
        m_rig->ui->complete(m_rig->tagDialog(), true);
        QTRY_VERIFY(done);
        QCOMPARE(m_rig->ui->lastMessage().text, QString("Erase failed: NO_TAG"));
        QCOMPARE(AssetDetailRig::stored("a1").value("rfid_tag").toString(), kTag);
        QVERIFY(AssetDetailRig::queued().isEmpty());
    }

    // RAISE(ABORT) in SQLite undoes the failing INSERT but not earlier statements of the same
    // transaction. A tag update made before the queue row must therefore be rolled back explicitly
    // for these checks to hold.
    void tagAndQueueRowFailTogether()
    {
        AssetDetailRig::addAsset(asset("a1", kTag));
        // The queue refuses the row: the asset keeps its tag, as after a crash between the two writes.
        AppDatabase::instance().execute("CREATE TRIGGER refuse BEFORE INSERT ON offline_sweeps "
                                        "BEGIN SELECT RAISE(ABORT, 'queue full'); END");
        AssetDetailScreen *screen = m_rig->open("a1");
        bool done = false;
        startAndFlag(screen->unassignTag().finished(), &done);
        m_rig->ui->complete(m_rig->tagDialog(), "db_only");
        QTRY_VERIFY(done);
        QVERIFY(m_rig->ui->lastMessage().text.startsWith("Database error: "));
        QVERIFY(m_rig->ui->lastMessage().text.contains("queue full"));
        QCOMPARE(AssetDetailRig::stored("a1").value("rfid_tag").toString(), kTag);
        // The same rule for the assigning side, called directly so that no reader or server is
        // involved: the exception reaches the caller and the old tag stays.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, AssetRecord::recordTagWritten(
                                                        AssetDetailRig::stored("a1"), kIssued, "user-7"));
        QCOMPARE(AssetDetailRig::stored("a1").value("rfid_tag").toString(), kTag);
    }

    // An upload takes two requests: the file goes to the server, which answers with a path, and
    // that path is then stored in the asset's custom attributes and sent as a PATCH.
    void photoUploadStoresAndTellsTheServer()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("chair.jpg");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file, "JPEG"));
        PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
        m_server->on("POST", "/api/uploads",
                     ScriptedResponse::json(QJsonObject{{"url", "/uploads/assets/chair-1.jpg"}}));
        m_server->on("PATCH", "/api/assets/a1", ScriptedResponse::json(QJsonObject{{"ok", true}}));
        AssetDetailRig::signIn(m_server->baseUrl());
        // The existing colour must survive: the image path is merged into the attributes and does
        // not replace them.
        AssetDetailRig::addAsset(asset("a1", kTag, {{"custom_attributes", R"({"colour": "red"})"}}));
        AssetDetailScreen *screen = m_rig->open("a1");

        QVERIFY(runToEnd(screen->uploadPhoto().finished()));
        QCOMPARE(m_rig->ui->lastMessage().text, QString("Asset photo uploaded successfully"));
        QVERIFY(!screen->busy());
        const QJsonObject stored =
            QJsonDocument::fromJson(AssetDetailRig::stored("a1").value("custom_attributes").toByteArray())
                .object();
        QCOMPARE(stored.value("image_url").toString(), QString("/uploads/assets/chair-1.jpg"));
        QCOMPARE(stored.value("colour").toString(), QString("red"));
        const RecordedRequest patch = m_server->lastRequest();
        QCOMPARE(patch.method, QString("PATCH"));
        // The PATCH carries the whole merged object, identical to the stored one, and not just the
        // new image path.
        QCOMPARE(patch.json().toObject().value("custom_attributes").toObject(), stored);
        // The path is stored relative to the server; the screen puts the base address in front
        // when it shows the photo.
        QTRY_COMPARE(screen->photoUrl(), m_server->baseUrl() + "/uploads/assets/chair-1.jpg");
    }

    void photoUploadFailures_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("status");
        // The 200 plays no part here, as a cancelled choice sends no request.
        QTest::newRow("cancelled") << true << 200;
        QTest::newRow("server fails") << false << 500;
    }

    void photoUploadFailures()
    {
        QFETCH(bool, cancel);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString file = dir.filePath("chair.jpg");
        QImage(4, 4, QImage::Format_RGB32).save(file, "JPEG");
        PhotoPicker::setChooserForTesting(
            [file, cancel] { return cancel ? std::nullopt : std::optional(file); });
        m_server->on("POST", "/api/uploads",
                     ScriptedResponse::json(QJsonObject{{"error", "disk full"}}, status));
        AssetDetailRig::signIn(m_server->baseUrl());
        AssetDetailRig::addAsset(asset("a1", kTag));
        AssetDetailScreen *screen = m_rig->open("a1");
        const qsizetype shownBefore = m_rig->ui->messages().size();
        // The raw column value is kept and compared as it is, so even a rewrite of the same
        // attributes in another form would be noticed.
        const QVariant attributes = AssetDetailRig::stored("a1").value("custom_attributes");
        QVERIFY(runToEnd(screen->uploadPhoto().finished()));
        QVERIFY(!screen->busy());
        QCOMPARE(AssetDetailRig::stored("a1").value("custom_attributes"), attributes);
        if (cancel) {
            QCOMPARE(m_rig->ui->messages().size(), shownBefore);
            QCOMPARE(m_server->requestCount(), 0);
        } else {
            QCOMPARE(m_rig->ui->lastMessage().text, QString("Upload failed: Exception: disk full"));
        }
    }

private:
    // Declared first and so destroyed last, after the server and the rig.
    AppSandbox m_sandbox;
    std::unique_ptr<AssetDetailRig> m_rig;
    std::unique_ptr<TestHttpServer> m_server;
};

QTEST_MAIN(TestAssetDetailScreen)
#include "tst_asset_detail_screen.moc"
