// The scanned asset's sheet, the status picker and the issue report: what they show, what they write
// locally and what they send, against a scripted server.
#include "core/api_client.h"
#include "core/issue_reports.h"
#include "core/outbox_store.h"
#include "core/settings_service.h"
#include "core/time_util.h"
#include "core/upload_service.h"
#include "features/qr_scanner/asset_action_sheet.h"
#include "features/qr_scanner/report_issue_dialog.h"
#include "features/qr_scanner/status_picker.h"
#include "qr_test_data.h"
#include "support/home_rig.h"
#include "ui/photo_picker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Lets a whole scripted reply be a data column, so each failure mode is one row of the same test.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

using namespace std::chrono_literals;

// Plays two parts: it is the address the scripted upload returns, and the one expected in the work
// order's attachments.
const QString kPhotoUrl = QStringLiteral("/uploads/work-orders/leak.jpg");
const QString kQueuedText = QStringLiteral("Work order saved offline. It will be sent with the next sync.");

// The requests waiting for the next push, by work order id.
QMap<QString, QJsonObject> queuedReports()
{
    // A body that does not parse becomes an empty object rather than an error, so a comparison
    // with the expected request exposes it.
    QMap<QString, QJsonObject> reports;
    for (const QVariantMap &row : AppDatabase::instance().query("SELECT * FROM pending_issue_reports"))
        reports.insert(row.value("work_order_id").toString(),
                       QJsonDocument::fromJson(row.value("body").toString().toUtf8()).object());
    return reports;
}

// The attachments column holds JSON as text. Parsing it makes the comparison independent of key
// order and spacing.
QJsonObject attachmentsOf(const QVariantMap &row)
{
    return QJsonDocument::fromJson(row.value("attachments").toString().toUtf8()).object();
}

} // namespace

// Each test starts from the same assets, a fixed clock and a scripted server, all provided by the
// rig. The tests call the sheet, picker and dialog objects directly, with no page loaded, and then
// look at three places: the local tables, the requests the server recorded, and the messages and
// closings the fake UI recorded.
class TestQrAssetSheets : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    // Shared by all test functions of the run and removed with the test object. The photo file is
    // simply written again each time it is needed.
    QTemporaryDir m_files;

    QString photoFile()
    {
        const QString path = m_files.filePath("photo.jpg");
        QFile file(path);
        // The length is given explicitly: four marker bytes plus twelve characters of text make
        // 16. The space after \xE0 also ends the hex escape, which would otherwise swallow a
        // following hex digit such as "a".
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("\xFF\xD8\xFF\xE0 a tiny jpeg", 16));
        return path;
    }

    // A dialog for the projector with the title and, when asked, a photo taken.
    std::unique_ptr<ReportIssueDialog> reportDialog(const QString &title, bool withPhoto = false)
    {
        auto dialog = std::make_unique<ReportIssueDialog>(QrTestData::assetById("asset-0001-long-id"));
        dialog->setIssueTitle(title);
        // Padded with spaces and a line break on purpose; the tests expect "Water on the floor" in
        // the stored order and in the request.
        dialog->setDescription("  Water on the floor \n");
        if (withPhoto) {
            const QString file = photoFile();
            // The path is captured by value because the chooser stays installed after this
            // function has returned, until cleanup or another test step replaces it.
            PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
            // QVERIFY cannot be used in a function that returns a value, so a capture that does
            // not finish is reported as null. Tests that ask for a photo check the pointer before
            // using it.
            if (!runToEnd(dialog->takePhoto().finished())) return nullptr;
        }
        return dialog;
    }

    // The dialog under test closed itself, with true (an order stored).
    bool dialogClosed() const
    {
        // The size is compared first, so first() is not called on an empty list. A second closing
        // of the dialog also makes this false.
        const auto pops = m_rig.ui->pops();
        return pops.size() == 1 &&
               pops.first() == qMakePair(QStringLiteral("ReportIssueDialog"), QVariant(true));
    }

private slots:
    void init()
    {
        // The rig comes first, as the assets are added to the database it prepares.
        m_rig.setUp();
        QrTestData::addAssets();
        // Ids and timestamps are derived from the clock. Fixed at 5:06:07.089 on 4 March 2026, it
        // lets the tests compute the expected ids themselves and compare times as exact strings.
        TimeUtil::setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)); });
        // The id state outlives a test, and with a clock that stands still the next test would ask
        // for an id at the very same millisecond. Resetting it keeps the expected ids independent
        // of the order in which tests run.
        TimeUtil::resetQueueIdsForTesting();
    }

    void cleanup()
    {
        // The chooser, the limits and the clock are static settings, so what one test changes
        // would carry over into the next if it were not undone here. This also runs after a failed
        // check has left the test early.
        PhotoPicker::setChooserForTesting({});
        UploadService::resetReplyLimit();
        ApiClient::resetLimits();
        TimeUtil::setClock({});
        m_rig.tearDown();
    }

    void sheetShowsTheAssetInBrief_data()
    {
        QTest::addColumn<QVariantMap>("asset");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QStringList>("shown"); // name, status, QR, location, RFID
        QTest::newRow("everything") << TestLocations::asset("asset-0001-long-id", QrTestData::kTag,
                                                            {{"name", "Projector"},
                                                             {"qr_code", "QR-HQ-000001"},
                                                             {"status", "Active"}})
                                    << true
                                    << QStringList{"Projector", "Active", "QR-HQ-000001",
                                                   "0001-2000-0005-0004-00000007", QrTestData::kTag};
        // A tag that does not decode leaves the location empty, but the raw tag is still shown.
        QTest::newRow("tag that is no code")
            << TestLocations::asset("a-3", "LEGACY-77", {{"name", "Pump"}, {"qr_code", "QR-HQ-000003"}})
            << false << QStringList{"Pump", "Operational", "QR-HQ-000003", "", "LEGACY-77"};
        // Here the keys exist with null values. The name falls back to "Unknown" and the status to
        // "-", while the code, location and tag become empty strings.
        QTest::newRow("nothing known") << QVariantMap{{"id", "x"},
                                                      {"name", QVariant()},
                                                      {"status", QVariant()},
                                                      {"qr_code", QVariant()},
                                                      {"rfid_tag", QVariant()}}
                                       << false << QStringList{"Unknown", "-", "", "", ""};
    }

    void sheetShowsTheAssetInBrief()
    {
        QFETCH(QVariantMap, asset);
        QFETCH(bool, decoded);
        QFETCH(QStringList, shown);
        // Decoded here and passed in, because the sheet takes the decoded tag as a second
        // argument. The check on has_value separates a wrong decoding from a wrong display.
        const std::optional<DecodedEpc> epc = EpcCodec::decode(asset.value("rfid_tag").toString());
        QCOMPARE(epc.has_value(), decoded);
        AssetActionSheet sheet(asset, epc);
        QCOMPARE(
            (QStringList{sheet.name(), sheet.status(), sheet.qrCode(), sheet.location(), sheet.rfidTag()}),
            shown);
    }

    void pickerOffersFiveStatuses_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("current");
        // An asset without a status counts as "Operational" in the picker.
        QTest::newRow("none") << QVariant() << "Operational";
        QTest::newRow("in storage") << QVariant("In Storage") << "In Storage";
        // "Disposed" is not among the five choices, yet it is still reported as the current
        // status, so current() need not be found in statuses().
        QTest::newRow("disposed") << QVariant("Disposed") << "Disposed";
    }

    void pickerOffersFiveStatuses()
    {
        QFETCH(QVariant, status);
        QFETCH(QString, current);
        StatusPicker picker(status);
        QCOMPARE(picker.title(), QStringLiteral("Set Status"));
        QCOMPARE(picker.statuses(),
                 (QStringList{"Operational", "Out-of-Order", "Under Maintenance", "In Storage", "Active"}));
        QCOMPARE(picker.current(), current);
    }

    // A status is written with its queue row; the message shows on the screen below the closed sheet.
    void statusChangeIsQueued_data()
    {
        QTest::addColumn<QString>("assetId");
        QTest::addColumn<QString>("queueId");
        QTest::addColumn<QVariant>("tag");
        QTest::addColumn<bool>("signedIn");
        const QString ms =
            QString::number(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)).toMSecsSinceEpoch());
        // The queue id is "qr-", the clock's milliseconds, and at most eight characters of the
        // asset id: "asset-0001-long-id" is cut to "asset-00", while "a-2" in the next row is used
        // whole.
        QTest::newRow("long id, tagged") << "asset-0001-long-id"
                                         << "qr-" + ms + "-asset-00" << QVariant(QrTestData::kTag) << true;
        QTest::newRow("short id, untagged, signed out") << "a-2"
                                                        << "qr-" + ms + "-a-2" << QVariant("") << false;
    }

    void statusChangeIsQueued()
    {
        QFETCH(QString, assetId);
        QFETCH(QString, queueId);
        QFETCH(QVariant, tag);
        QFETCH(bool, signedIn);
        if (signedIn) m_rig.signIn();
        const QVariantMap asset = QrTestData::assetById(assetId);
        // Read before the change, so that the test can show a status change leaves updated_at as
        // it was.
        const QVariant updatedAt = asset.value("updated_at");
        const QVariant choice = int(AssetActionSheet::Choice::Status);
        bool done = false;
        // followUp stays suspended until the picker is answered, so it is started with a flag
        // rather than awaited; waiting for its end here would block before the picker could be
        // used.
        startAndFlag(AssetActionSheet::followUp(choice, asset), &done);
        QTRY_VERIFY(m_rig.ui->lastShownAs<StatusPicker>());
        StatusPicker *picker = m_rig.ui->lastShownAs<StatusPicker>();
        // Index 1 in the picker's list, where "Operational" is 0, is "Out-of-Order".
        picker->choose(1);
        QTRY_VERIFY(done);

        const QVariantMap stored = QrTestData::assetById(assetId);
        QCOMPARE(stored.value("status"), QVariant("Out-of-Order"));
        QCOMPARE(stored.value("updated_at"), updatedAt);
        const QList<QVariantMap> rows = QrTestData::queued();
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        QCOMPARE(row.value("id"), QVariant(queueId));
        QCOMPARE(row.value("asset_id"), QVariant(assetId));
        // The untagged asset must give an empty string, not null.
        QCOMPARE(row.value("rfid_tag"), tag);
        QCOMPARE(row.value("status"), QVariant("Out-of-Order"));
        QCOMPARE(row.value("space_id"), QVariant("s1"));
        // A signed-out change is still queued, with an empty user instead of being refused.
        QCOMPARE(row.value("scanned_by"), QVariant(signedIn ? "u-1" : ""));
        QCOMPARE(row.value("synced"), QVariant(0));
        // Local time with milliseconds padded to three digits, 89 becoming 089, and no zone
        // suffix.
        QCOMPARE(row.value("scanned_at"), QVariant("2026-03-04T05:06:07.089"));
        QCOMPARE(row.value("created_at"), QVariant("2026-03-04T05:06:07.089"));
        // The asset has a QR code, but the queue row leaves the column null; a status change
        // identifies the asset by asset_id and the tag.
        QVERIFY(row.value("qr_code").isNull());
        QCOMPARE(m_rig.ui->lastMessage().text, QStringLiteral("Status updated to Out-of-Order"));
        QCOMPARE(m_rig.ui->lastMessage().durationMs, 2000);
        QCOMPARE(m_rig.server->requestCount(), 0); // it goes with the next synchronisation
    }

    void dismissedPickerChangesNothing()
    {
        const QVariantMap asset = QrTestData::assetById("a-2");
        bool done = false;
        startAndFlag(AssetActionSheet::followUp(int(AssetActionSheet::Choice::Status), asset), &done);
        QTRY_VERIFY(m_rig.ui->lastShownAs<StatusPicker>());
        // Completes the picker without a value, which stands for closing it with no choice made.
        // followUp must still finish, and must not take the missing result for index 0.
        m_rig.ui->complete(m_rig.ui->lastShownAs<StatusPicker>());
        QTRY_VERIFY(done);
        QCOMPARE(QrTestData::assetById("a-2").value("status"), QVariant("Operational"));
        QVERIFY(QrTestData::queued().isEmpty());
        QVERIFY(m_rig.ui->messages().isEmpty());
    }

    void blankTitleDoesNothing()
    {
        // Signed in, so that the absence of requests can only be due to the title and not to a
        // missing session.
        m_rig.signIn();
        auto dialog = reportDialog(" \t ");
        // The title is blank after trimming. submit must still end its coroutine and leave busy
        // false, so the user can type a title and try again.
        QVERIFY(runToEnd(dialog->submit().finished()));
        QVERIFY(m_rig.ui->pops().isEmpty());
        QVERIFY(!dialog->busy());
        QVERIFY(QrTestData::workOrders().isEmpty());
        QCOMPARE(m_rig.server->requestCount(), 0);
    }

    void reportBecomesAWorkOrder_data()
    {
        QTest::addColumn<bool>("withPhoto");
        QTest::addColumn<QJsonArray>("photos");
        QTest::newRow("without a photo") << false << QJsonArray();
        QTest::newRow("with a photo")
            << true << QJsonArray{QJsonObject{{"url", kPhotoUrl}, {"name", "Photo.webp"}}};
    }

    void reportBecomesAWorkOrder()
    {
        QFETCH(bool, withPhoto);
        QFETCH(QJsonArray, photos);
        m_rig.signIn();
        // The upload is scripted for both rows; the count of upload requests further down proves
        // that it is used only when there is a photo.
        m_rig.server->on("POST", "/api/uploads", ScriptedResponse::json(QJsonObject{{"url", kPhotoUrl}}));
        m_rig.server->on("POST", "/api/work-orders",
                         ScriptedResponse::json(QJsonObject{{"success", true}}, 201));
        auto dialog = reportDialog("  Leaking pipe ", withPhoto);
        QVERIFY(dialog);
        QCOMPARE(dialog->hasPhoto(), withPhoto);
        QVERIFY(runToEnd(dialog->submit().finished()));

        const QString ms =
            QString::number(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)).toMSecsSinceEpoch());
        // Both lists are always present. Without a photo, "photos" is an empty array rather than a
        // missing key.
        const QJsonObject attachments{{"photos", photos}, {"documents", QJsonArray()}};
        const QList<QVariantMap> orders = QrTestData::workOrders();
        QCOMPARE(orders.size(), 1);
        QVariantMap row = orders.first();
        QCOMPARE(attachmentsOf(row), attachments);
        // The table of stored values. The title loses its surrounding spaces, priority and status
        // are the fixed starting values, and the order is assigned to the signed-in user. The id
        // is "qrwo-" followed by the clock's milliseconds.
        QVariantMap expected{{"id", "qrwo-" + ms},
                             {"asset_id", "asset-0001-long-id"},
                             {"asset_name", "Projector"},
                             {"asset_rfid_tag", QrTestData::kTag},
                             {"asset_qr_code", "QR-HQ-000001"},
                             {"title", "Leaking pipe"},
                             {"description", "Water on the floor"},
                             {"priority", "Medium"},
                             {"status", "Open"},
                             {"assigned_to", "u-1"},
                             {"created_at", "2026-03-04T05:06:07.089"},
                             {"updated_at", "2026-03-04T05:06:07.089"}};
        // Iterates over the expected values, so columns not listed above are not compared.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(row.value(it.key()), it.value());

        // The order is the last request even with a photo, since the upload has to return its
        // address before the attachments can be built. That is also why the upload is looked up as
        // the first request below.
        const RecordedRequest post = m_rig.server->lastRequest();
        QCOMPARE(post.path, QStringLiteral("/api/work-orders"));
        QCOMPARE(post.header("Authorization"), QStringLiteral("Bearer tok"));
        // The whole body is compared, so an extra key fails the test. The asset's name, tag and QR
        // code, the status and the timestamps are stored locally but not sent.
        QCOMPARE(post.json().toObject(), (QJsonObject{{"id", "qrwo-" + ms},
                                                      {"asset_id", "asset-0001-long-id"},
                                                      {"title", "Leaking pipe"},
                                                      {"description", "Water on the floor"},
                                                      {"priority", "Medium"},
                                                      {"assigned_to", "u-1"},
                                                      {"attachments", attachments}}));
        QCOMPARE(m_rig.requestsTo("/api/uploads"), withPhoto ? 1 : 0);
        if (withPhoto)
            QCOMPARE(m_rig.server->requests().first().fields.value("subdir"), QStringLiteral("work-orders"));
        QVERIFY(dialogClosed());
        QVERIFY(!dialog->busy());
        QCOMPARE(m_rig.ui->lastMessage().text, QStringLiteral("Work order created successfully"));
        QCOMPARE(m_rig.ui->lastMessage().durationMs, 4000);
        // After an accepted order nothing may stay queued; a leftover row would send the same
        // order again with the next push.
        QVERIFY(queuedReports().isEmpty());
        QCOMPARE(OutboxStore::itemCount(), 0);
    }

    // However the server fails the order, it stays in the local database with its request queued for
    // the next sync, and the user is told so; a refusal keeps it out of automatic pushes.
    void serverFailureKeepsTheLocalOrder_data()
    {
        // The rows differ in how the server fails, and the second column tells whether that counts
        // as a refusal. Among these, only the 404 does; the 500, the cut-off reply, the timeout
        // and the dropped connection leave the request open for another attempt.
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << ScriptedResponse::json(QJsonObject{{"error", "No asset"}}, 404) << true;
        QTest::newRow("server error") << ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 500) << false;
        // A success code is not enough: with status 201 but a body that breaks off, the order is
        // treated as unsent.
        QTest::newRow("malformed JSON")
            << ScriptedResponse::text(201, "{\"success\": tr", "application/json") << false;
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"success", true}});
        // Ten times the 300 ms that the test allows for the reply's head, so the client gives up
        // well before the answer comes.
        slow.delayBeforeHead = 3s;
        QTest::newRow("times out") << slow << false;
        QTest::newRow("connection dropped") << ScriptedResponse::dropped() << false;
    }

    void serverFailureKeepsTheLocalOrder()
    {
        QFETCH(ScriptedResponse, reply);
        QFETCH(bool, refused);
        ApiClient::Limits limits;
        // Shortened so the timeout row ends quickly. The limit applies to all ApiClient requests
        // until cleanup resets it.
        limits.head = 300ms;
        ApiClient::setLimits(limits);
        m_rig.signIn();
        m_rig.server->on("POST", "/api/work-orders", reply);
        auto dialog = reportDialog("Leaking pipe");
        QVERIFY(runToEnd(dialog->submit().finished()));
        QCOMPARE(QrTestData::workOrders().size(), 1);
        // Exactly one attempt is made during submit; further ones are left to the sync.
        QCOMPARE(m_rig.requestsTo("/api/work-orders"), 1);
        QVERIFY(dialogClosed());
        QCOMPARE(m_rig.ui->lastMessage().text, kQueuedText);

        const QVariantMap row = QrTestData::workOrders().first();
        const QMap<QString, QJsonObject> queued = queuedReports();
        QCOMPARE(queued.keys(), QStringList{row.value("id").toString()});
        // The queued body must match what the stored row would produce and also what was just
        // sent, so that a later push repeats the same request with the same id.
        QCOMPARE(queued.first(), IssueReports::requestBody(row));
        QCOMPARE(queued.first(), m_rig.server->lastRequest().json().toObject());
        const QList<OutboxItem> items = OutboxStore::items();
        QCOMPARE(items.size(), 1);
        // The failed attempt made by submit is already counted in the outbox.
        QCOMPARE(items.first().tries, 1);
        QCOMPARE(items.first().refused, refused);
        // The refused order is still among the outbox items, but IssueReports::queued leaves it
        // out. The outbox therefore holds one item in every row, while this list holds none for
        // the 404 and one for the others.
        QCOMPARE(IssueReports::queued().size(), refused ? 0 : 1);
    }

    void signedOutStoresWithoutSending()
    {
        // No session is set up. submit succeeds locally and skips the network, so the item waits
        // with 0 tries, unlike a failed attempt, which counts as 1.
        auto dialog = reportDialog("Leaking pipe");
        QVERIFY(runToEnd(dialog->submit().finished()));
        QCOMPARE(QrTestData::workOrders().size(), 1);
        QCOMPARE(QrTestData::workOrders().first().value("assigned_to"), QVariant(""));
        QCOMPARE(m_rig.server->requestCount(), 0);
        QCOMPARE(m_rig.ui->lastMessage().text, kQueuedText);
        QCOMPARE(queuedReports().size(), 1);
        QCOMPARE(OutboxStore::items().first().tries, 0);
    }

    // The order and its queued request are written together: when the second cannot be written, the
    // first is not kept either, and nothing is sent.
    void failedQueueKeepsNoOrder()
    {
        m_rig.signIn();
        // The fixed clock makes the next order id predictable. A row with that id is put into the
        // queue table beforehand, so the dialog's own insert collides and the second half of its
        // write fails.
        const QString ms =
            QString::number(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)).toMSecsSinceEpoch());
        AppDatabase::instance().execute(
            "INSERT INTO pending_issue_reports (work_order_id, body, created_at) VALUES (?, '{}', 'then')",
            {"qrwo-" + ms});
        auto dialog = reportDialog("Leaking pipe");
        QVERIFY(runToEnd(dialog->submit().finished()));
        QVERIFY(QrTestData::workOrders().isEmpty());
        QCOMPARE(queuedReports().value("qrwo-" + ms), QJsonObject());
        QCOMPARE(m_rig.server->requestCount(), 0);
        // The dialog stays open and usable, since nothing was saved and closing it would lose the
        // user's text.
        QVERIFY(m_rig.ui->pops().isEmpty());
        QVERIFY(!dialog->busy());
        QVERIFY(m_rig.ui->lastMessage().text.startsWith("Failed to save the work order: "));
    }

    void failedPhotoUploadKeepsTheDialogOpen()
    {
        m_rig.signIn();
        // The upload comes before anything is written locally, so its failure leaves neither an
        // order nor a queued request behind.
        m_rig.server->on("POST", "/api/uploads",
                         ScriptedResponse::json(QJsonObject{{"error", "Disk full"}}, 500));
        auto dialog = reportDialog("Leaking pipe", true);
        QVERIFY(dialog);
        QVERIFY(runToEnd(dialog->submit().finished()));
        QVERIFY(m_rig.ui->pops().isEmpty());
        QVERIFY(!dialog->busy());
        // The input survives the failure, so the user can submit again without retyping or
        // retaking the photo.
        QCOMPARE(dialog->issueTitle(), QStringLiteral("Leaking pipe"));
        QVERIFY(dialog->hasPhoto());
        QVERIFY(m_rig.ui->lastMessage().text.startsWith("Photo upload failed: "));
        // The server's own reason has to appear in the message. QVERIFY2 prints the actual text
        // when it does not.
        QVERIFY2(m_rig.ui->lastMessage().text.contains("Disk full"),
                 qPrintable(m_rig.ui->lastMessage().text));
        QVERIFY(QrTestData::workOrders().isEmpty());
        QVERIFY(queuedReports().isEmpty());
        QCOMPARE(m_rig.requestsTo("/api/work-orders"), 0);
    }

    // While the photo goes up, a second submit and the other controls do nothing.
    void busyBlocksASecondSubmit()
    {
        m_rig.signIn();
        ScriptedResponse slowUpload = ScriptedResponse::json(QJsonObject{{"url", kPhotoUrl}});
        // Keeps the first submit in its upload long enough for the calls below to arrive while it
        // is running.
        slowUpload.delayBeforeHead = 400ms;
        m_rig.server->on("POST", "/api/uploads", slowUpload);
        m_rig.server->on("POST", "/api/work-orders",
                         ScriptedResponse::json(QJsonObject{{"success", true}}, 201));
        auto dialog = reportDialog("Leaking pipe", true);
        QVERIFY(dialog);
        bool first = false;
        startAndFlag(dialog->submit().finished(), &first);
        // busy is already set when submit returns to its caller, before the reply arrives, which
        // leaves no gap for a second tap.
        QVERIFY(dialog->busy());
        // The second submit ends at once without starting an upload, rather than waiting for the
        // first.
        QVERIFY(runToEnd(dialog->submit().finished()));
        dialog->cancel();
        QVERIFY(m_rig.ui->pops().isEmpty());
        // Only once the first submit has finished do the counts mean anything: one upload, one
        // order sent and one stored, despite two submits.
        QTRY_VERIFY(first);
        QCOMPARE(m_rig.requestsTo("/api/uploads"), 1);
        QCOMPARE(m_rig.requestsTo("/api/work-orders"), 1);
        QCOMPARE(QrTestData::workOrders().size(), 1);
    }

    void cancelledCaptureKeepsThePhoto()
    {
        auto dialog = reportDialog("Leaking pipe", true);
        QVERIFY(dialog);
        const QString before = dialog->photoPath();
        // An empty optional is how the chooser reports that no picture was taken. takePhoto must
        // end normally and keep the earlier path instead of clearing it.
        PhotoPicker::setChooserForTesting([] { return std::optional<QString>(); });
        QVERIFY(runToEnd(dialog->takePhoto().finished()));
        QCOMPARE(dialog->photoPath(), before);
        QVERIFY(dialog->hasPhoto());
    }
};

QTEST_MAIN(TestQrAssetSheets)
#include "tst_qr_asset_sheets.moc"
