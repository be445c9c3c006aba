// The custodian's Scan tab against a scripted server: the lookup, the action sheet's rules, the online
// calls and the offline queue.
#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "core/custody_queue.h"
#include "core/database.h"
#include "features/custodian/custodian_scan_tab.h"
#include "features/custodian/custody_dialogs.h"
#include "support/fake_camera_source.h"
#include "support/fake_permissions.h"
#include "support/home_rig.h"
#include "support/queued_calls.h"
#include "support/test_locations.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Runs CustodianScanTab with a fake camera, fake UI services and a scripted server, and checks
// which requests, messages and queue rows come out. The usual path is signIn, serveLookup, then
// scan, which feeds a code to the tab and hands back the action sheet; a test then picks a row and
// looks at the server and the last message. Replies must be scripted before the scan or choice
// that asks for them. The offline tests skip the scan and call performAction directly, then read
// CustodyQueue. The tab is shared through m_tab, and m_lookupDone tells when scanning has resumed.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

using namespace std::chrono_literals;

const QString kCode = QStringLiteral("QR-HQ-000042");

// Takes the custodian id as text; u-1 is the signed-in user in these tests, and u-7 is somebody
// who is not in the local user table.
QJsonObject custodyOf(const QString &status, const QString &custodian)
{
    return {{"status", status}, {"custodian_user_id", custodian}};
}

// A default QJsonValue is JSON null, so passing one yields a reply that has an asset and
// "custody": null, the case of an asset without a custody record.
QJsonObject byQrReply(const QJsonValue &custody)
{
    return {{"asset", QJsonObject{{"id", "a-42"}, {"name", "Projector"}, {"category", "AV"}}},
            {"custody", custody}};
}

} // namespace

class TestCustodianScanTab : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    // Held for the length of a test so that the camera permission can be set on the installed
    // fake.
    std::shared_ptr<FakePermissions> m_permissions;
    // Turns null when the tab is deleted, which lets cleanup and the waiting coroutine notice that
    // it is gone.
    QPointer<CustodianScanTab> m_tab;
    // Set through startAndFlag when waitForSheetClosed ends; scan clears it before each new
    // lookup.
    bool m_lookupDone = false;

    // The user signed in with these roles; online unless told otherwise.
    void signIn(const QStringList &roles)
    {
        // value(0) yields the first role, or an empty string for an empty list, where at(0) would
        // assert.
        m_rig.signIn({}, roles, roles.value(0));
        ConnectivityService::instance().onConnectivityChanged(this);
        setOnline(true);
    }

    // Changes the simulated network and confirms that the service has followed at once. A failed
    // QCOMPARE marks the test as failed but returns from this helper alone, not from its caller.
    void setOnline(bool online)
    {
        m_rig.monitor->setTypes({online ? ConnectionType::Wifi : ConnectionType::None});
        QCOMPARE(ConnectivityService::instance().isOnline(), online);
    }

    void serveLookup(ScriptedResponse response)
    {
        m_rig.server->on("GET", "/api/assets/by-qr", std::move(response));
    }

    // Opens the tab, scans the code and waits for the action sheet.
    CustodyActionSheet *scan(const QString &code = kCode)
    {
        // The tab has no parent; cleanup deletes it.
        m_tab = new CustodianScanTab;
        m_lookupDone = false;
        // Detection is fed in after the scanner has started. A timeout gives nullptr, as does the
        // one below, so callers must verify the result before using it.
        if (!QTest::qWaitFor([this] { return m_tab->scanner()->isActive(); }, 5000)) return nullptr;
        m_tab->onDetect({code});
        // Started after the detection: with scanning still enabled and no sheet open, the loop
        // would end at once and report a lookup that had not happened.
        startAndFlag(waitForSheetClosed(), &m_lookupDone);
        if (!QTest::qWaitFor([this] { return m_tab->actionSheet() != nullptr; }, 5000)) return nullptr;
        return m_tab->actionSheet();
    }

    // Two conditions are needed because the action sheet does not exist yet during the lookup,
    // while scanning is already off. Checking m_tab again after every pause ends the loop when the
    // tab has been deleted.
    QCoro::Task<> waitForSheetClosed()
    {
        while (m_tab && (m_tab->actionSheet() || !m_tab->scanEnabled()))
            co_await QCoro::sleepFor(5ms);
    }

    // Reads the action names from the real queue, in the order in which it returns its rows.
    QStringList queuedActions() const
    {
        QStringList actions;
        for (const QVariantMap &row : CustodyQueue::all())
            actions << row.value("action").toString();
        return actions;
    }

private slots:
    void init()
    {
        m_rig.setUp();
        m_permissions = FakePermissions::install();
        // Without the granted permission the scanner would have no leave to start and scan would
        // time out.
        m_permissions->setCameraStatus(PermissionStatus::Granted);
        FakeCameraSource::install({});
        // These two users are the recipients the transfer dialog offers, and their order here is
        // the order the transfer test expects: tech at 0, kim at 1.
        AppDatabase::instance().bulkInsert(
            "users",
            {{{"id", "u-1"}, {"email", "tech@x"}, {"username", "tech"}, {"role", "technician"}},
             {{"id", "u-2"}, {"email", "kim@x"}, {"username", "kim"}, {"role", "velquin_custodian"}}});
    }

    void cleanup()
    {
        // Some tests create no tab or leave early, so the pointer may be null here; deleting null
        // does nothing. The tab goes before the fakes and the rig it works with are taken down.
        if (m_tab) m_tab->notifyClosed();
        delete m_tab.data();
        FakeCameraSource::uninstall();
        Permissions::install(nullptr);
        // The failed lookup test shortens the time limits for the whole process, so they are
        // restored for the tests that follow.
        ApiClient::resetLimits();
        m_rig.tearDown();
    }

    void actionSheetFollowsTheRules_data()
    {
        // The rows vary role, status and holder. subtitles is true where the record is the user's
        // own and rows are offered; locked is true for an active record of somebody else when the
        // user is not a manager.
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QJsonValue>("custody");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("subtitles");
        QTest::addColumn<bool>("locked");
        const QStringList custodian{"velquin_custodian"}, manager{"velquin_manager"};
        QTest::newRow("pending for me")
            << custodian << QJsonValue(custodyOf("Pending Acceptance", "u-1")) << "Pending Acceptance"
            << QStringList{"Accept Custody", "Reject Assignment"} << true << false;
        QTest::newRow("active for me") << custodian << QJsonValue(custodyOf("Active", "u-1")) << "Active"
                                       << QStringList{"Return Asset", "Transfer Custody"} << true << false;
        QTest::newRow("active for another") << custodian << QJsonValue(custodyOf("Active", "u-7")) << "Active"
                                            << QStringList{} << false << true;
        QTest::newRow("manager, active for another")
            << manager << QJsonValue(custodyOf("Active", "u-7")) << "Active"
            << QStringList{"Assign Custody", "Return Asset", "Transfer Custody", "Dispose Asset"} << false
            << false;
        // Being the holder brings subtitles even for an admin, and Dispose Asset is added after
        // the two pending actions.
        QTest::newRow("admin, pending for me")
            << QStringList{"velquin_admin"} << QJsonValue(custodyOf("Pending Acceptance", "u-1"))
            << "Pending Acceptance" << QStringList{"Accept Custody", "Reject Assignment", "Dispose Asset"}
            << true << false;
        // A pending record of somebody else is not locked, unlike an active one: the same two
        // actions are offered, but without subtitles.
        QTest::newRow("pending for another")
            << custodian << QJsonValue(custodyOf("Pending Acceptance", "u-7")) << "Pending Acceptance"
            << QStringList{"Accept Custody", "Reject Assignment"} << false << false;
        QTest::newRow("no custody record")
            << custodian << QJsonValue() << "No Custody" << QStringList{"Assign Custody"} << false << false;
        // Offers the same action as a missing record, while the chip keeps the server's own word
        // instead of "No Custody".
        QTest::newRow("unassigned") << custodian << QJsonValue(custodyOf("Unassigned", "")) << "Unassigned"
                                    << QStringList{"Assign Custody"} << false << false;
        // A status outside the known ones gives no rows and no lock, even though the holder is the
        // user.
        QTest::newRow("another status") << custodian << QJsonValue(custodyOf("In Repair", "u-1"))
                                        << "In Repair" << QStringList{} << false << false;
    }

    void actionSheetFollowsTheRules()
    {
        QFETCH(QStringList, roles);
        QFETCH(QJsonValue, custody);
        QFETCH(QString, chip);
        QFETCH(QStringList, rows);
        QFETCH(bool, subtitles);
        QFETCH(bool, locked);
        signIn(roles);
        serveLookup(ScriptedResponse::json(byQrReply(custody)));

        CustodyActionSheet *sheet = scan();
        QVERIFY(sheet);
        // The lookup is the latest request at this point, so its code and bearer token can be read
        // from lastRequest.
        QCOMPARE(m_rig.server->lastRequest().param("qrCode"), kCode);
        QCOMPARE(m_rig.server->lastRequest().header("Authorization"), QStringLiteral("Bearer tok"));
        QVERIFY(sheet->hasAsset());
        QCOMPARE(sheet->assetName(), QStringLiteral("Projector"));
        QCOMPARE(sheet->assetCaption(), QStringLiteral("AV · QR: ") + kCode);
        QCOMPARE(sheet->statusLabel(), chip);
        QCOMPARE(sheet->rowTitles(), rows);
        QCOMPARE(sheet->locked(), locked);
        for (const QVariant &row : sheet->rows()) {
            // Dispose Asset has no subtitle in any case. For the admin row, subtitles is true:
            // Accept Custody must have one (true && !false), Dispose Asset must not (true &&
            // !true).
            const bool dispose = row.toMap().value("title") == "Dispose Asset";
            QCOMPARE(!row.toMap().value("subtitle").toString().isEmpty(), subtitles && !dispose);
        }
    }

    // Whatever goes wrong with the lookup, the sheet opens without details and offers what an asset
    // nobody holds offers.
    void failedLookupStillOpensTheSheet_data()
    {
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::newRow("server error") << ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 500);
        QTest::newRow("unknown code") << ScriptedResponse::json(QJsonObject{{"error", "No asset"}}, 404);
        QTest::newRow("malformed JSON") << ScriptedResponse::text(200, "{\"asset\": {", "application/json");
        QTest::newRow("a list, not an object") << ScriptedResponse::json(QJsonArray{1, 2});
        // Well-formed JSON with the right keys, but a string and a number where objects are
        // expected.
        QTest::newRow("members of another kind")
            << ScriptedResponse::json(QJsonObject{{"asset", "Projector"}, {"custody", 3}});
        // The delayed reply is a valid one for an asset held by u-7, so if it were used after all,
        // the sheet would show details and a lock and the test would fail.
        ScriptedResponse slow = ScriptedResponse::json(byQrReply(custodyOf("Active", "u-7")));
        slow.delayBeforeHead = 3s;
        QTest::newRow("times out") << slow;
        QTest::newRow("connection dropped") << ScriptedResponse::dropped();
    }

    void failedLookupStillOpensTheSheet()
    {
        QFETCH(ScriptedResponse, reply);
        ApiClient::Limits limits;
        // The slow reply takes 3 s to begin, ten times this limit, so it runs into the timeout
        // while the others answer well inside it.
        limits.head = 300ms;
        ApiClient::setLimits(limits);
        signIn({"velquin_custodian"});
        serveLookup(reply);

        CustodyActionSheet *sheet = scan();
        QVERIFY(sheet);
        QVERIFY(!sheet->hasAsset());
        QCOMPARE(sheet->code(), kCode);
        QCOMPARE(sheet->statusLabel(), QStringLiteral("No Custody"));
        QCOMPARE(sheet->rowTitles(), QStringList{"Assign Custody"});
        // The loading sheet came first and is gone.
        const QList<FakeUiServices::Shown> &shown = m_rig.ui->shown();
        // The fake keeps closed screens in its list, so the loading sheet is still found first,
        // now marked as not open.
        QCOMPARE(shown.first().className, QStringLiteral("CustodyLoadingSheet"));
        QVERIFY(!shown.first().open);
    }

    // From a detection until the sheet closes (however it closes) the camera is off and codes are ignored.
    void scanningPausesWhileTheSheetIsOpen()
    {
        signIn({"velquin_custodian"});
        serveLookup(ScriptedResponse::json(byQrReply(QJsonValue())));
        QVERIFY(scan());
        FakeCameraSource *camera = FakeCameraSource::lastCreated();
        QVERIFY(!m_tab->scanEnabled());
        QVERIFY(!camera->isActive());
        // Remembered so that the restart can be counted as exactly one more, whatever number of
        // starts came before.
        const int starts = camera->starts().size();
        m_tab->onDetect({"QR-OTHER"});
        // Lets pending calls run first; otherwise a lookup wrongly begun for the second code might
        // not have reached the server when the requests are counted.
        QVERIFY(settleQueuedCalls());
        QCOMPARE(m_rig.requestsTo("/api/assets/by-qr"), 1);

        m_rig.ui->complete(m_tab->actionSheet()); // dragged down
        QTRY_VERIFY(m_lookupDone);
        QVERIFY(m_tab->scanEnabled());
        QCOMPARE(camera->starts().size(), starts + 1);
        QVERIFY(camera->isActive());
        // An empty code starts no lookup, so scanning stays enabled.
        m_tab->onDetect({""});
        QVERIFY(m_tab->scanEnabled());
    }

    void onlineActionsCallTheServer_data()
    {
        // row is the position in the sheet's list: a pending record gives accept at 0 and reject
        // at 1, an active one gives return at 0.
        QTest::addColumn<int>("row");
        QTest::addColumn<QJsonValue>("custody");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("accept") << 0 << QJsonValue(custodyOf("Pending Acceptance", "u-1")) << "ACCEPT"
                                << "/api/custody/accept" << QJsonObject{{"qrCode", kCode}};
        QTest::newRow("reject") << 1 << QJsonValue(custodyOf("Pending Acceptance", "u-1")) << "REJECT"
                                << "/api/custody/reject" << QJsonObject{{"qrCode", kCode}};
        QTest::newRow("return") << 0 << QJsonValue(custodyOf("Active", "u-1")) << "RETURN"
                                << "/api/custody/return" << QJsonObject{{"qrCode", kCode}};
    }

    void onlineActionsCallTheServer()
    {
        QFETCH(int, row);
        QFETCH(QJsonValue, custody);
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        signIn({"velquin_custodian"});
        serveLookup(ScriptedResponse::json(byQrReply(custody)));
        m_rig.server->on("POST", path, ScriptedResponse::json(QJsonObject{{"success", true}}));
        CustodyActionSheet *sheet = scan();
        QVERIFY(sheet);

        sheet->choose(row);
        // Waits for the request first, then for the message, which follows the server's reply.
        QTRY_COMPARE(m_rig.requestsTo(path), 1);
        QTRY_COMPARE(m_rig.ui->lastMessage().text,
                     QStringLiteral("✓ %1 action completed successfully.").arg(action));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Success);
        QCOMPARE(m_rig.server->lastRequest().json().toObject(), body);
        QCOMPARE(m_tab->actionSheet(), sheet); // left open
        QVERIFY(queuedActions().isEmpty());
    }

    // The server says no: the reason is shown and nothing is queued for later.
    void refusedActionIsShownNotQueued()
    {
        signIn({"velquin_custodian"});
        serveLookup(ScriptedResponse::json(byQrReply(custodyOf("Pending Acceptance", "u-1"))));
        // The message must carry the status number and the text of the error member, with its
        // inner quotes intact.
        m_rig.server->on("POST", "/api/custody/accept",
                         ScriptedResponse::json(QJsonObject{{"error", "Custody is \"Active\""}}, 409));
        CustodyActionSheet *sheet = scan();
        QVERIFY(sheet);
        sheet->choose(0);
        QTRY_COMPARE(m_rig.ui->lastMessage().text,
                     QStringLiteral("Action failed: ApiException(409): Custody is \"Active\""));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Error);
        // Queueing is for actions taken offline; repeating a refused one later would send the
        // server something it has already declined.
        QVERIFY(queuedActions().isEmpty());
        // The busy mark must be cleared after a failure too, or the sheet would ignore further
        // choices.
        QVERIFY(!sheet->busy());
    }

    // A second tap while the first accept is on its way sends nothing more.
    void doubleTapSendsOnce()
    {
        signIn({"velquin_custodian"});
        serveLookup(ScriptedResponse::json(byQrReply(custodyOf("Pending Acceptance", "u-1"))));
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"success", true}});
        // Keeps the first request open long enough for the second tap to fall while the sheet is
        // still busy.
        slow.delayBeforeHead = 300ms;
        m_rig.server->on("POST", "/api/custody/accept", slow);
        CustodyActionSheet *sheet = scan();
        QVERIFY(sheet);
        sheet->choose(0);
        QTRY_VERIFY(sheet->busy());
        sheet->choose(0);
        QTRY_VERIFY(!sheet->busy());
        // Any second request that had merely been put off gets its chance to run before the count
        // is taken.
        QVERIFY(settleQueuedCalls());
        QCOMPARE(m_rig.requestsTo("/api/custody/accept"), 1);
        // Comparing the whole list also rules out an extra message, which lastMessage alone would
        // not reveal.
        QCOMPARE(m_rig.ui->messageTexts(), QStringList{"✓ ACCEPT action completed successfully."});
    }

    // Transfer: the sheet closes, the dialog lists the local users, and the choice goes to the server.
    void transferThroughTheDialog()
    {
        signIn({"velquin_custodian"});
        serveLookup(ScriptedResponse::json(byQrReply(custodyOf("Active", "u-1"))));
        m_rig.server->on("POST", "/api/custody/transfer", ScriptedResponse::json(QJsonObject{}));
        CustodyActionSheet *sheet = scan();
        QVERIFY(sheet);
        sheet->choose(1);
        // Read without waiting, so choose has to open the dialog before it returns. value(0) gives
        // null when no dialog is open, and the check below catches that.
        auto *dialog = qobject_cast<CustodyTransferDialog *>(m_rig.ui->openScreens("dialog").value(0));
        QVERIFY(dialog);
        QVERIFY(sheet->isClosed()); // deleted once the event loop runs
        QCOMPARE(dialog->title(), QStringLiteral("Transfer / Assign Custody"));
        QCOMPARE(dialog->recipients(), (QStringList{"tech", "kim"}));
        dialog->transfer();
        QVERIFY(!dialog->isClosed()); // nobody chosen yet
        dialog->setChosenIndex(1);
        // The notes are trimmed at both ends before sending, so "  for the audit \n" arrives as
        // "for the audit".
        dialog->setNotes("  for the audit \n");
        dialog->transfer();
        QTRY_COMPARE(m_rig.requestsTo("/api/custody/transfer"), 1);
        QCOMPARE(m_rig.server->lastRequest().json().toObject(),
                 (QJsonObject{{"qrCode", kCode}, {"toUserId", "u-2"}, {"notes", "for the audit"}}));
        QTRY_COMPARE(m_rig.ui->lastMessage().text,
                     QStringLiteral("✓ TRANSFER action completed successfully."));
        // Scanning resumes through the sheet's closing, even though the transfer went on in a
        // dialog of its own.
        QTRY_VERIFY(m_lookupDone);
        QVERIFY(m_tab->scanEnabled());
    }

    // A manager's disposal: the approval request, then batch-dispose of the local asset when no policy
    // applies.
    void disposeThroughTheDialog_data()
    {
        QTest::addColumn<bool>("noPolicy");
        QTest::newRow("no policy") << true;
        QTest::newRow("approval needed") << false;
    }

    void disposeThroughTheDialog()
    {
        QFETCH(bool, noPolicy);
        signIn({"velquin_manager"});
        TestLocations::addLocations();
        // The local row carries the scanned code, which links the code to the id a-42 that
        // batch-dispose is expected to name.
        AppDatabase::instance().bulkInsert("assets",
                                           {TestLocations::asset("a-42", QVariant(), {{"qr_code", kCode}})});
        serveLookup(ScriptedResponse::json(byQrReply(custodyOf("Active", "u-7"))));
        m_rig.server->on("POST", "/api/approvals/request",
                         ScriptedResponse::json(QJsonObject{{"noPolicyRequired", noPolicy}}));
        m_rig.server->on("POST", "/api/assets/batch-dispose", ScriptedResponse::json(QJsonObject{}));
        CustodyActionSheet *sheet = scan();
        QVERIFY(sheet);
        // Looks the row up by title, because its position depends on the rules: 3 for this manager
        // and active record, but 2 for the admin with a pending one.
        sheet->choose(sheet->rowTitles().indexOf("Dispose Asset"));
        auto *dialog = qobject_cast<CustodyDisposeDialog *>(m_rig.ui->openScreens("dialog").value(0));
        QVERIFY(dialog);
        dialog->setReason(" Broken screen ");
        dialog->requestDisposal();
        // The success message is the same for both rows and marks the end of the action, so the
        // request counts below are final.
        QTRY_COMPARE(m_rig.ui->lastMessage().text,
                     QStringLiteral("✓ DISPOSE action completed successfully."));
        QCOMPARE(m_rig.requestsTo("/api/approvals/request"), 1);
        const QJsonObject payload{{"reason", "Broken screen"}, {"physicallyPresent", true}};
        // Request 0 is the lookup and 1 the approval; a batch-dispose, if there is one, comes
        // after them as 2.
        QCOMPARE(m_rig.server->requests().at(1).json().toObject(),
                 (QJsonObject{{"actionType", "ASSET_DISPOSE"}, {"qrCode", kCode}, {"payload", payload}}));
        QCOMPARE(m_rig.requestsTo("/api/assets/batch-dispose"), noPolicy ? 1 : 0);
        // lastRequest is the batch-dispose just in this case; with an approval needed it would
        // still be the approval request.
        if (noPolicy)
            QCOMPARE(m_rig.server->lastRequest().json().toObject(),
                     (QJsonObject{{"assetIds", QJsonArray{"a-42"}},
                                  {"reason", "Broken screen"},
                                  {"performedBy", "u-1"}}));
    }

    // Offline, every action waits in the queue with its payload; nothing goes out.
    void offlineActionsAreQueued_data()
    {
        // The payloads are compared with the stored text, so they are written as compact JSON with
        // sorted keys, the form QJsonObject produces. An invalid QVariant stands for an action
        // without a payload.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("payload");
        QTest::newRow("accept") << "ACCEPT" << QVariant();
        QTest::newRow("transfer") << "TRANSFER" << QVariant(R"({"notes":"x","toUserId":"u-2"})");
        QTest::newRow("dispose") << "DISPOSE" << QVariant(R"({"physicallyPresent":true,"reason":"Old"})");
    }

    void offlineActionsAreQueued()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, payload);
        signIn({"velquin_custodian"});
        // Has to follow signIn, which switches the network on.
        setOnline(false);
        // The tab is created directly, not through scan, since a lookup would reach the server and
        // spoil the count of zero requests below.
        m_tab = new CustodianScanTab;
        std::optional<QJsonObject> object;
        // Left empty for accept, which must come back from the queue as a null payload and not as
        // an empty object.
        if (payload.isValid()) object = QJsonDocument::fromJson(payload.toByteArray()).object();
        QVERIFY(runToEnd(m_tab->performAction(kCode, action, object).finished()));
        QCOMPARE(m_rig.ui->lastMessage().text,
                 QStringLiteral("Offline: custody action queued successfully."));
        const QList<QVariantMap> rows = CustodyQueue::all();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("qr_code").toString(), kCode);
        QCOMPARE(rows.first().value("action").toString(), action);
        QCOMPARE(rows.first().value("payload"), payload);
        QVERIFY(!rows.first().value("timestamp").toString().isEmpty());
        QCOMPARE(m_rig.server->requestCount(), 0);
    }

    void queueFailureIsShown()
    {
        signIn({"velquin_custodian"});
        setOnline(false);
        m_tab = new CustodianScanTab;
        // Removing the table makes the queue's insert fail with a real database error.
        AppDatabase::instance().execute("DROP TABLE pending_custody_actions");
        QVERIFY(runToEnd(m_tab->performAction(kCode, "RETURN").finished()));
        // Just the beginning is compared, because the rest is the database's own error text.
        QVERIFY2(m_rig.ui->lastMessage().text.startsWith("Failed to queue offline: "),
                 qPrintable(m_rig.ui->lastMessage().text));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Error);
    }
};

QTEST_MAIN(TestCustodianScanTab)
#include "tst_custodian_scan_tab.moc"
