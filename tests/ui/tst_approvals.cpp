// The approvals screen against a scripted server: online only and following the connection, the cards
// as the server lists them, decisions with their notes, failures that lose nothing, and the page.
#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "features/approvals/approvals_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The stage id is derived from the request id: "r2" gets the stage "r2-stage", which the decision
// test expects back in the posted body.
QJsonObject request(const QString &id, const QJsonValue &actionType, const QString &assetName = "Chiller 2")
{
    QJsonObject object{
        {"id", id},
        {"active_stage", QJsonObject{{"id", id + "-stage"}}},
        {"created_at", "2026-03-04T09:30:15.250Z"},
        {"subject_asset", QJsonObject{{"name", assetName}, {"qr_code", "QR-0042"}}},
        {"initiated_by_user", QJsonObject{{"username", "custodian"}, {"display_name", "Cora Custodian"}}},
        {"payload", QJsonObject{{"reason", "Beyond repair"}}}};
    // Only an undefined value leaves the key out. A default QJsonValue() is null, not undefined,
    // so the "no action type" row sends action_type as JSON null.
    if (!actionType.isUndefined()) object.insert("action_type", actionType);
    return object;
}

// Wraps the requests in the object the list route answers with; listOf({}) stands for an empty
// list.
QJsonObject listOf(const QJsonArray &requests)
{
    return {{"requests", requests}};
}

} // namespace

// Qt Test runs init before and cleanup after each test function and each data row, so every case
// has its own server, UI services and screen. Tests open the screen themselves, which lets them
// change the connection or the scripted replies first.
class TestApprovals : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        m_ui = std::make_unique<FakeUiServices>();
        m_server = std::make_unique<TestHttpServer>();
        // The default list holds two requests, r1 at index 0 and r2 at index 1; tests wait for a
        // size of 2 before acting on an index.
        m_server->on("GET", "/api/approvals/list",
                     ScriptedResponse::json(
                         listOf({request("r1", "ASSET_DISPOSE"), request("r2", "CUSTODY_TRANSFER")})));
        m_server->on("POST", "/api/approvals/decision",
                     ScriptedResponse::json(QJsonObject{{"success", true}}));
        // Comes after the server is created, because its base URL is needed for the app state.
        signIn(m_server->baseUrl());
    }

    // Runs after a failed check too, so the shared state is restored here and not at the end of a
    // test. The screen goes first, while the UI services and the server still exist.
    void cleanup()
    {
        delete m_screen.data();
        m_ui.reset();
        m_server.reset();
        // Undoes the short time limit that the timeout rows of failuresKeepTheList set; otherwise
        // it would carry over into later tests.
        ApiClient::resetLimits();
        AppState::instance().setServerUrl(std::nullopt);
        AppState::instance().setAuthState({});
    }

    void openedOfflineAsksNothingUntilOnline()
    {
        // Set before the connectivity service starts, so that its first reading is already offline
        // when the screen opens.
        m_monitor->setTypes({ConnectionType::None});
        QVERIFY(runToEnd(ConnectivityService::instance().init([](bool) {}, nullptr)));
        open();
        QVERIFY(!m_screen->online());
        QVERIFY(!m_screen->loading());
        QVERIFY(m_screen->requests().isEmpty());
        // Gives a wrongly sent request time to arrive; a count taken at once could be 0 merely
        // because nothing had been sent yet.
        QTest::qWait(50);
        QCOMPARE(m_server->requestCount(), 0);

        m_monitor->setTypes({ConnectionType::Wifi});
        QTRY_VERIFY(m_screen->online());
        QCOMPARE(m_server->requestCount(), 0); // the refresh button loads from here
        QVERIFY(runToEnd(m_screen->load().finished()));
        QCOMPARE(m_screen->requests().size(), 2);

        m_monitor->setTypes({ConnectionType::None});
        QTRY_VERIFY(!m_screen->online());
        // Loading while offline still finishes, but it empties the list instead of asking the
        // server.
        QVERIFY(runToEnd(m_screen->load().finished()));
        QVERIFY(m_screen->requests().isEmpty());
        // The one request is the load made online; neither opening, reconnecting nor the offline
        // load added another.
        QCOMPARE(m_server->requestCount(), 1);
    }

    void cardsShowTheRequest_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QVariantMap>("card");
        // The card for the plain disposal request; the other full rows copy it and change just the
        // fields their case touches. The action type ASSET_DISPOSE becomes "DISPOSE", and
        // 2026-03-04T09:30:15.250Z becomes "2026-03-04 09:30", without seconds and with the UTC
        // hour kept.
        const QVariantMap full{{"kind", "DISPOSE"},
                               {"createdAt", "2026-03-04 09:30"},
                               {"asset", "Asset: Chiller 2 (QR: QR-0042)"},
                               {"targetUser", ""},
                               {"initiator", "Initiator: Cora Custodian"},
                               {"reason", "Reason: Beyond repair"}};
        QTest::newRow("disposal") << request("r1", "ASSET_DISPOSE") << full;

        QVariantMap custody = full;
        custody["kind"] = "TRANSFER";
        QTest::newRow("custody word") << request("r2", "CUSTODY_TRANSFER") << custody;

        QVariantMap none = full;
        none["kind"] = "N/A";
        QTest::newRow("no action type") << request("r3", QJsonValue()) << none;

        // Numeric ids and absent parts must not break the card: without a date, asset, target or
        // payload the texts are empty, and an initiator without names becomes "System".
        // ASSET_ASSET_MOVE must end as "MOVE", so dropping a single ASSET_ would not be enough.
        QJsonObject bare{{"id", 4},
                         {"active_stage", QJsonObject{{"id", 9}}},
                         {"action_type", "ASSET_ASSET_MOVE"},
                         {"initiated_by_user", QJsonObject{}}};
        QTest::newRow("bare request") << bare << QVariantMap{{"kind", "MOVE"},
                                                             {"createdAt", ""},
                                                             {"asset", ""},
                                                             {"targetUser", ""},
                                                             {"initiator", "Initiator: System"},
                                                             {"reason", ""}};

        QJsonObject target = request("r5", "CUSTODY_ASSIGN");
        target.insert("subject_user", QJsonObject{{"username", "tech1"}});
        // Replaces the initiator that request() filled in. An empty display name counts as none,
        // so the card falls back to the username "mgr".
        target.insert("initiated_by_user", QJsonObject{{"username", "mgr"}, {"display_name", ""}});
        QVariantMap targetCard = full;
        targetCard["kind"] = "ASSIGN";
        targetCard["targetUser"] = "Target User: tech1";
        targetCard["initiator"] = "Initiator: mgr";
        QTest::newRow("target user, initiator without display name") << target << targetCard;
    }

    void cardsShowTheRequest()
    {
        QFETCH(QJsonObject, request);
        QFETCH(QVariantMap, card);
        // Compares whole maps, so a missing or additional key fails as well as a wrong text.
        // cardOf is static and needs no open screen.
        QCOMPARE(ApprovalsScreen::cardOf(request), card);
    }

    void decisionsCarryTheirNotes_data()
    {
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("notes");
        // The blanks and the line break around the typed note must be trimmed before it is sent.
        QTest::newRow("approve with a note") << true << "  seen it myself \n"
                                             << "Approved"
                                             << "seen it myself";
        QTest::newRow("reject without a note") << false << ""
                                               << "Rejected"
                                               << "";
    }

    // Follows one decision from the tap to the reloaded list: the action waits for its dialog,
    // posts the decision once confirmed, shows a message and loads the list again before it
    // finishes.
    void decisionsCarryTheirNotes()
    {
        QFETCH(bool, approve);
        QFETCH(QString, typed);
        QFETCH(QString, decision);
        QFETCH(QString, notes);
        open();
        QTRY_COMPARE(m_screen->requests().size(), 2);
        // Index 1 is r2, so the ids in the body show that the chosen row was used and not simply
        // the first.
        const ScreenAction action = approve ? m_screen->approve(1) : m_screen->reject(1);
        auto *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString(approve ? "Approve Request" : "Reject Request"));
        QCOMPARE(dialog->destructive(), !approve);
        dialog->confirm(typed);
        QVERIFY(runToEnd(action.finished()));

        const QList<RecordedRequest> sent = decisions();
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().json().toObject();
        // The whole body is compared, so an empty note must still be sent as an empty string and
        // no further keys may appear.
        QCOMPARE(
            body,
            (QJsonObject{
                {"requestId", "r2"}, {"stageId", "r2-stage"}, {"decision", decision}, {"notes", notes}}));
        QCOMPARE(m_ui->lastMessage().text, QString("Request successfully %1.").arg(decision));
        QCOMPARE(m_server->requests().last().path, QString("/api/approvals/list")); // loaded again
        QVERIFY(!m_screen->loading());
    }

    // Cancelling must still end the action and clear the deciding state, or the screen would stay
    // blocked for the next decision.
    void cancelledDialogSendsNothing()
    {
        open();
        QTRY_COMPARE(m_screen->requests().size(), 2);
        const ScreenAction action = m_screen->approve(0);
        auto *dialog = waitForDialog();
        QVERIFY(dialog);
        dialog->cancel();
        QVERIFY(runToEnd(action.finished()));
        QVERIFY(decisions().isEmpty());
        QVERIFY(!m_screen->deciding());
    }

    void doubleTapOnApproveSendsOnce()
    {
        open();
        QTRY_COMPARE(m_screen->requests().size(), 2);
        const ScreenAction first = m_screen->approve(0);
        const ScreenAction second = m_screen->approve(0);
        // The second action must finish while the first dialog is still unanswered; had it opened
        // a dialog of its own, it would wait here for an answer.
        QVERIFY(runToEnd(second.finished()));
        auto *dialog = waitForDialog();
        QVERIFY(dialog);
        dialog->confirm("");
        QVERIFY(runToEnd(first.finished()));
        QCOMPARE(decisions().size(), 1);
        int dialogs = 0;
        // The comparison adds 1 for a dialog and 0 for other kinds, so messages shown meanwhile
        // don't count.
        for (const FakeUiServices::Shown &shown : m_ui->shown())
            dialogs += shown.kind == "dialog";
        QCOMPARE(dialogs, 1);
    }

    // Crosses the two routes with three failures, which makes six rows. The message is the
    // expected beginning, not the full text, so the timeout rows check only the prefix for their
    // route.
    void failuresKeepTheList_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        for (const QString route : {"list", "decision"}) {
            const QString prefix =
                route == "list" ? "Failed to load approvals: " : "Failed to submit decision: ";
            QTest::addRow("%s refused", qPrintable(route))
                << route << "refused" << prefix + "ApiException(403): Only managers";
            QTest::addRow("%s timed out", qPrintable(route)) << route << "timeout" << prefix;
            QTest::addRow("%s malformed", qPrintable(route))
                << route << "malformed" << prefix + "FormatException";
        }
    }

    // The list first loads from the good reply set in init, and only then is the route made to
    // fail. This way there are two requests that the failure could lose.
    void failuresKeepTheList()
    {
        QFETCH(QString, route);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        open();
        QTRY_COMPARE(m_screen->requests().size(), 2);
        ScriptedResponse response = ScriptedResponse::json(QJsonObject{{"error", "Only managers"}}, 403);
        if (failure == "timeout") {
            ApiClient::Limits limits = ApiClient::limits();
            // With 200 ms allowed for the response head and a reply held back for 3 s, the client
            // gives up long before the answer comes.
            limits.head = 200ms;
            ApiClient::setLimits(limits);
            // The late reply is itself valid and empty, so if a list load accepted it, the final
            // check for two requests would fail.
            response = ScriptedResponse::json(listOf({}));
            response.delayBeforeHead = 3s;
        } else if (failure == "malformed") {
            // The JSON breaks off inside the array under status 200, so the failure has to come
            // from parsing and not from the status.
            response = ScriptedResponse::text(200, "{\"requests\": [", "application/json");
        }
        const QString method = route == "list" ? "GET" : "POST";
        // Takes the place of the reply scripted in init for this route; the other route keeps
        // answering normally.
        m_server->on(method, "/api/approvals/" + route, response);

        const ScreenAction action = route == "list" ? m_screen->load() : m_screen->approve(0);
        if (route == "decision") {
            auto *dialog = waitForDialog();
            QVERIFY(dialog);
            dialog->confirm("note");
        }
        QVERIFY(runToEnd(action.finished()));
        QVERIFY2(m_ui->lastMessage().text.startsWith(message), qPrintable(m_ui->lastMessage().text));
        QCOMPARE(m_ui->lastMessage().tone, Tone::Error);
        QVERIFY(!m_screen->loading());
        QVERIFY(!m_screen->deciding());
        QCOMPARE(m_screen->requests().size(), 2);
    }

    void pageShowsCardsAndOfflineState()
    {
        // Being local, the harness and its page are destroyed when the test returns, before
        // cleanup deletes the screen the page shows.
        PageHarness harness(QSize(480, 760));
        open();
        harness.loadPage("ApprovalsPage", m_screen);
        QTRY_VERIFY(harness.findByText("Asset: Chiller 2 (QR: QR-0042)"));
        QVERIFY(harness.findByText("DISPOSE"));
        QVERIFY(harness.findByText("TRANSFER"));
        QVERIFY(harness.findByText("Initiator: Cora Custodian"));
        QVERIFY(harness.findByName("refreshButton"));
        QVERIFY(harness.saveScreenshot("approvals.png"));

        QVERIFY(harness.clickText("Approve"));
        QTRY_VERIFY(waitForDialog());
        // Checked while the dialog is still open, since confirming it lets the decision go on and
        // frees the buttons again.
        QVERIFY(!harness.findByName("approveButton")->isEnabled()); // one decision at a time
        waitForDialog()->confirm("");
        QTRY_COMPARE(decisions().size(), 1);
        QTRY_COMPARE(m_ui->lastMessage().text, QString("Request successfully Approved."));
        // The decision reloads the list by itself; a refresh tapped while that runs is not taken.
        QTRY_VERIFY(!m_screen->loading());

        // Scripted only after the automatic reload has ended, so the empty list can come from
        // nothing but the refresh tap.
        m_server->on("GET", "/api/approvals/list", ScriptedResponse::json(listOf({})));
        QVERIFY(harness.clickName("refreshButton"));
        QTRY_VERIFY(harness.findByText("No pending approvals for you."));

        m_monitor->setTypes({ConnectionType::None});
        QTRY_VERIFY(harness.findByText("Approvals are only available online."));
        // Offline, the page must drop both the refresh button and the empty-list text, as an
        // unloaded list doesn't mean that nothing is pending.
        QVERIFY(!harness.findByName("refreshButton"));
        QVERIFY(!harness.findByText("No pending approvals for you."));
        QVERIFY(harness.saveScreenshot("approvals_offline.png"));
    }

    void decisionDialogPage()
    {
        // Declared before the harness, so it is destroyed after it and the page never outlives the
        // object it was loaded with.
        ApprovalDecisionScreen dialog("Reject");
        PageHarness harness(QSize(480, 400));
        harness.loadPage("ApprovalDecisionPage", &dialog);
        QVERIFY(harness.findByText("Are you sure you want to Reject this action?"));
        QVERIFY(harness.typeText(harness.findByName("decisionNotes"), "not convinced"));
        QVERIFY(harness.clickName("decisionConfirm"));
        // Confirming closes the dialog through one pop, whose second part is the result: a map
        // with the typed text under "notes".
        QCOMPARE(m_ui->pops().size(), 1);
        QCOMPARE(m_ui->pops().first().second.toMap().value("notes").toString(), QString("not convinced"));
    }

private:
    // Writes the login straight into the app state without asking the server, so the request
    // counts hold only what the screen sends.
    static void signIn(const QString &serverUrl)
    {
        AppState::instance().setServerUrl(serverUrl);
        AppState::instance().setAuthState(
            AuthState::authenticated("tok", "user-2", "manager", "velquin_manager", {"velquin_manager"}));
    }

    // The screen has no parent and is deleted by cleanup. When online it starts its first load by
    // itself, so no test has to call load() to get the initial list.
    void open() { m_screen = new ApprovalsScreen; }

    // Polls for up to 3 s while events keep running, so a pending action can get as far as opening
    // its dialog. Returns null if none appears, so callers check the result before using it.
    ApprovalDecisionScreen *waitForDialog()
    {
        ApprovalDecisionScreen *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // If several decision dialogs are open, the last one listed is returned; screens
                // of another type are skipped by the cast.
                for (Screen *open : m_ui->openScreens("dialog"))
                    if (auto *dialog = qobject_cast<ApprovalDecisionScreen *>(open)) found = dialog;
                return found != nullptr;
            },
            3000);
        return found;
    }

    // List loads are recorded by the same server, so the decisions are picked out by path, in the
    // order of the record.
    QList<RecordedRequest> decisions() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : m_server->requests())
            if (request.path == "/api/approvals/decision") found.append(request);
        return found;
    }

    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::unique_ptr<FakeUiServices> m_ui;
    std::unique_ptr<TestHttpServer> m_server;
    // Becomes null by itself if the screen is destroyed elsewhere, so the delete in cleanup can't
    // hit it twice and does nothing when no screen was opened.
    QPointer<ApprovalsScreen> m_screen;
};

QTEST_MAIN(TestApprovals)
#include "tst_approvals.moc"
