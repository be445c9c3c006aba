// The custodian workspace's list tabs against a scripted server: failures that keep the list, the
// changes (resolve, accept, mark all read) with their messages and reloads, and the profile.
#include "core/api_client.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "features/custodian/custodian_profile_tab.h"
#include "providers/app_state.h"
#include "ui/custodian_test_data.h"

#include <QTest>

using namespace CustodianTestData;
using namespace std::chrono_literals;

// Drives the tab objects directly, with no page rendered, and checks what they send, show and
// report. A test scripts the server's answers first, opens a tab so that its first load becomes
// request 0, then starts one change and runs the returned action to its end. The outcome is read
// from three places: the server's request log, the messages recorded by the rig's UI services, and
// the tab's cards. HomeRig and the tab pointer are shared by the tests, so init() and cleanup()
// rebuild them around each data row. The two metatypes let scripted responses and auth states
// serve as data columns.
Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(AuthState)

class TestCustodianLists : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    // A QPointer turns null when its screen is deleted, so cleanup() can delete through it whether
    // the test left a tab, deleted it itself or never made one.
    QPointer<Screen> m_tab;

private slots:
    void init()
    {
        m_rig.setUp();
        m_rig.signIn({}, {"velquin_custodian"}, "velquin_custodian");
    }

    // The tab goes first, while the rig it talks to still stands. The limits are static state of
    // ApiClient, so the short one set by the timed-out rows would otherwise carry over into later
    // tests.
    void cleanup()
    {
        delete m_tab.data();
        ApiClient::resetLimits();
        m_rig.tearDown();
    }

    // A failed reload says why in a message and leaves the list that was shown.
    void failedLoadKeepsTheList_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        // Four kinds times three failures give twelve rows, named after the JSON key of their
        // list.
        for (int kind : {Assets, Loans, Handovers, Alerts}) {
            const QString key = sourceOf(kind).key;
            QTest::addRow("%s: refused", qPrintable(key)) << kind << "refused"
                                                          << "ApiException(503): Down for repair";
            // The expected error is matched as a prefix, so the exception's name is enough here
            // and the parser's own wording stays out of the test.
            QTest::addRow("%s: malformed", qPrintable(key)) << kind << "malformed"
                                                            << "FormatException";
            QTest::addRow("%s: timed out", qPrintable(key)) << kind << "slow"
                                                            << "ApiException(408)";
        }
    }

    void failedLoadKeepsTheList()
    {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        QFETCH(QString, error);
        const TabSource source = sourceOf(kind);
        // One element serves the four kinds alike. It has to yield exactly one card in whichever
        // tab the row opens.
        const QJsonObject element{{"id", "e-1"}, {"status", "Pending"}, {"title", "T"}};
        m_rig.server->on("GET", source.path,
                         ScriptedResponse::json(QJsonObject{{source.key, QJsonArray{element}}}));
        CustodianListTab *tab = open(kind);
        // Taken by value before the failing reload, so the later comparison covers the card's
        // contents and not just the number of cards.
        const QVariantList shown = tab->cards();
        QCOMPARE(shown.size(), 1);

        // This is the answer for the refused rows; the other two kinds of failure replace it
        // below.
        ScriptedResponse broken = ScriptedResponse::json(QJsonObject{{"error", "Down for repair"}}, 503);
        // The body breaks off inside the array. With status 200 and a JSON content type the
        // request itself succeeds, so the failure comes from parsing.
        if (failure == "malformed")
            broken = ScriptedResponse::text(200, "{\"" + source.key.toUtf8() + "\": [", "application/json");
        // The head limit of 200 ms runs out long before the answer's 2 s delay, so the client
        // gives up first and reports 408. The limit is lowered after the first load, which keeps
        // the default.
        if (failure == "slow") {
            ApiClient::Limits limits = ApiClient::limits();
            limits.head = 200ms;
            ApiClient::setLimits(limits);
            broken = ScriptedResponse::json(QJsonObject{});
            broken.delayBeforeHead = 2s;
        }
        // Scripting the same method and path again puts the failure in place of the good list for
        // the next load.
        m_rig.server->on("GET", source.path, broken);
        QVERIFY(runToEnd(tab->load().finished()));
        QVERIFY(!tab->loading());
        QCOMPARE(tab->cards(), shown);
        // The first load was silent, so the single message belongs to the failed reload.
        QCOMPARE(m_rig.ui->messages().size(), 1);
        const FakeUiServices::Message message = m_rig.ui->lastMessage();
        QVERIFY2(message.text.startsWith(source.failure + error), qPrintable(message.text));
        QCOMPARE(message.tone, Tone::Error);
    }

    void resolveLoanThroughTheSheet_data()
    {
        // A QVariant can also be invalid, which here means that the sheet was closed without a
        // choice.
        QTest::addColumn<QVariant>("choice");
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("returned") << QVariant("Returned")
                                  << ScriptedResponse::json(QJsonObject{{"success", true}})
                                  << "Loan marked as Returned." << true;
        QTest::newRow("lost") << QVariant("Lost") << ScriptedResponse::json(QJsonObject{{"success", true}})
                              << "Loan marked as Lost." << true;
        // A refusal is reported with the server's own text and does not fetch the list again, so
        // one GET is expected in place of two.
        QTest::newRow("already resolved")
            << QVariant("Damaged")
            << ScriptedResponse::json(QJsonObject{{"error", "Guest loan \"loan-1\" is already Lost"}}, 409)
            << "Failed to resolve loan: ApiException(409): Guest loan \"loan-1\" is already Lost" << false;
        // With no choice made nothing may be posted, and neither a message nor a reload follows.
        // The scripted answer is there only to fill the column.
        QTest::newRow("sheet dismissed")
            << QVariant() << ScriptedResponse::json(QJsonObject{}) << "" << false;
    }

    void resolveLoanThroughTheSheet()
    {
        QFETCH(QVariant, choice);
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, message);
        QFETCH(bool, reloads);
        m_rig.server->on(
            "GET", "/api/guest-loans/list",
            ScriptedResponse::json(QJsonObject{{"loans", QJsonArray{loan("loan-1", isoIn(-1))}}}));
        m_rig.server->on("POST", "/api/guest-loans/resolve", response);
        auto *tab = static_cast<CustodianLoansTab *>(open(Loans));
        // The argument is the position of the card. The action stays unfinished while the sheet is
        // open, so the test must answer the sheet before it waits for the action.
        const ScreenAction action = tab->showResolveDialog(0);
        auto *sheet = m_rig.ui->lastShownAs<LoanResolveSheet>();
        QVERIFY(sheet);
        QCOMPARE(m_rig.ui->openScreens("sheet").size(), 1);
        QCOMPARE(sheet->assetName(), QString("Folding Bed"));
        QCOMPARE(sheet->guestLine(), QString("Guest: Amelia Hart · Room 204"));
        // Completing the screen without a result is the dismissal; choosing passes the status on
        // to the tab.
        if (choice.isValid())
            sheet->choose(choice.toString());
        else
            m_rig.ui->complete(sheet);
        QVERIFY(runToEnd(action.finished()));

        const int gets = m_rig.requestsTo("/api/guest-loans/list");
        // Opening the tab accounts for one GET, and a successful change adds the second.
        QCOMPARE(gets, reloads ? 2 : 1);
        QCOMPARE(m_rig.requestsTo("/api/guest-loans/resolve"), choice.isValid() ? 1 : 0);
        if (choice.isValid()) {
            // Request 0 is the opening GET and request 1 the change. A reload comes after it, so
            // the index holds for success and refusal alike.
            const RecordedRequest sent = m_rig.server->requests().at(1);
            QCOMPARE(sent.json().toObject(),
                     (QJsonObject{{"loanId", "loan-1"}, {"status", choice.toString()}}));
        }
        QCOMPARE(m_rig.ui->messageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (!message.isEmpty()) QCOMPARE(m_rig.ui->lastMessage().tone, reloads ? Tone::Success : Tone::Error);
        // The scripted list never changes, so the loan is still there after a reload as well. What
        // counts is that no outcome empties the list.
        QCOMPARE(tab->cards().size(), 1);
        QVERIFY(!tab->changing());
    }

    // A second tap while the first acceptance is on its way sends nothing.
    void acceptHandoverSendsOnce_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("gets");
        ScriptedResponse accepted = ScriptedResponse::json(QJsonObject{{"success", true}});
        // The delay keeps the first acceptance under way while the second tap arrives and is
        // turned away.
        accepted.delayBeforeHead = 300ms;
        ScriptedResponse refused = ScriptedResponse::json(
            QJsonObject{{"error", "Only the receiving user may accept this handover"}}, 403);
        refused.delayBeforeHead = 300ms;
        QTest::newRow("accepted") << accepted << "Shift handover accepted." << 2;
        QTest::newRow("refused") << refused
                                 << "Failed to accept handover: ApiException(403): Only the receiving user "
                                    "may accept this handover"
                                 << 1;
        // Only the start of this message is given, since the rest describes the connection error.
        // The prefix comparison in the test allows for that.
        QTest::newRow("connection dropped")
            << ScriptedResponse::dropped() << "Failed to accept handover: " << 1;
    }

    void acceptHandoverSendsOnce()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, message);
        QFETCH(int, gets);
        m_rig.server->on("GET", "/api/shift-handovers/list",
                         ScriptedResponse::json(
                             QJsonObject{{"handovers", QJsonArray{handover("h-1", "Pending", "u-1", 5)}}}));
        m_rig.server->on("POST", "/api/shift-handovers/accept", response);
        auto *tab = static_cast<CustodianShiftHandoverTab *>(open(Handovers));
        const ScreenAction first = tab->acceptHandover("h-1");
        // Checked before the event loop runs again: the tab must be marked as changing as soon as
        // the call returns, because that mark is what stops the second tap.
        QVERIFY(tab->changing());
        QCOMPARE(tab->changingId(), QString("h-1"));
        const ScreenAction second = tab->acceptHandover("h-1");
        QVERIFY(runToEnd(first.finished()));
        // The ignored tap still returns an action that has to finish, or whoever awaits it would
        // hang.
        QVERIFY(runToEnd(second.finished()));
        QCOMPARE(m_rig.requestsTo("/api/shift-handovers/accept"), 1);
        QCOMPARE(m_rig.server->requests().at(1).json().toObject(), (QJsonObject{{"handoverId", "h-1"}}));
        // Two GETs after an acceptance, the opening one and the reload; one after a failure.
        QCOMPARE(m_rig.requestsTo("/api/shift-handovers/list"), gets);
        QCOMPARE(m_rig.ui->messages().size(), 1);
        QVERIFY2(m_rig.ui->lastMessage().text.startsWith(message), qPrintable(m_rig.ui->lastMessage().text));
        QVERIFY(!tab->changing());
        QCOMPARE(tab->cards().size(), 1);
    }

    void markAllRead_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("gets");
        // Success is silent here, unlike for loans and handovers: the reloaded list is the only
        // sign, hence no message but two GETs.
        QTest::newRow("marked") << ScriptedResponse::json(QJsonObject{{"success", true}}) << QStringList{}
                                << 2;
        QTest::newRow("refused") << ScriptedResponse::json(QJsonObject{{"error", "Unauthorized"}}, 401)
                                 << QStringList{"Failed to mark all as read: ApiException(401): Unauthorized"}
                                 << 1;
    }

    void markAllRead()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QStringList, messages);
        QFETCH(int, gets);
        m_rig.server->on(
            "GET", "/api/notifications",
            ScriptedResponse::json(QJsonObject{{"notifications", QJsonArray{QJsonObject{{"title", "A"}}}}}));
        m_rig.server->on("PATCH", "/api/notifications/read-all", response);
        auto *tab = static_cast<CustodianNotificationsTab *>(open(Alerts));
        QVERIFY(runToEnd(tab->markAllRead().finished()));
        QCOMPARE(m_rig.requestsTo("/api/notifications/read-all"), 1);
        // The PATCH names no notification and carries no body; the path alone says what to do.
        QVERIFY(m_rig.server->requests().at(1).body.isEmpty());
        QCOMPARE(m_rig.requestsTo("/api/notifications"), gets);
        QCOMPARE(m_rig.ui->messageTexts(), messages);
        QCOMPARE(tab->cards().size(), 1);
    }

    void leavingWhileItLoads()
    {
        // The late answer is an error on purpose. A load that outlived its tab would have
        // something to report, and the test would see the message.
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"error", "late"}}, 500);
        slow.delayBeforeHead = 200ms;
        m_rig.server->on("GET", "/api/guest-loans/list", slow);
        m_tab = new CustodianLoansTab;
        // Waits until the request has reached the server, so that the tab is closed during the
        // load and not before it.
        QTRY_COMPARE(m_rig.server->requestCount(), 1);
        m_tab->notifyClosed();
        delete m_tab.data();
        // Twice the answer's delay, so the late error has had time to arrive before the messages
        // are checked.
        QTest::qWait(400);
        QVERIFY(m_rig.ui->messages().isEmpty());
    }

    void profile_data()
    {
        QTest::addColumn<AuthState>("auth");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<bool>("mayApprove");
        // The last argument is the list shown as roles, and the one before it the primary role.
        QTest::newRow("custodian") << AuthState::authenticated("tok", "u-1", "kim", "velquin_custodian",
                                                               {"velquin_custodian"})
                                   << "kim"
                                   << "velquin_custodian" << false;
        QTest::newRow("with manager role")
            << AuthState::authenticated("tok", "u-1", "kim", "velquin_custodian",
                                        {"velquin_custodian", "velquin_manager"})
            << "kim"
            << "velquin_custodian, velquin_manager" << true;
        // Two rules in one row: the primary role alone is enough to approve even when the list is
        // empty, and an empty user name falls back to a fixed label.
        QTest::newRow("admin by role only")
            << AuthState::authenticated("tok", "u-1", "", "velquin_admin", {}) << "Custodian User"
            << "" << true;
        QTest::newRow("signed out") << AuthState{} << "Custodian User"
                                    << "" << false;
    }

    void profile()
    {
        QFETCH(AuthState, auth);
        QFETCH(QString, username);
        QFETCH(QString, roles);
        QFETCH(bool, mayApprove);
        auto *tab = new CustodianProfileTab(auth);
        m_tab = tab;
        QCOMPARE(tab->username(), username);
        QCOMPARE(tab->rolesText(), roles);
        QCOMPARE(tab->mayApprove(), mayApprove);
        // No users have been pulled in these rows, so the address falls back to N/A.
        QCOMPARE(tab->email(), QString("N/A"));
        // Called for users without the right too: the tab itself must refuse to open the route,
        // not just leave out a button.
        tab->openApprovals();
        QCOMPARE(m_rig.ui->pushedRoutes(), mayApprove ? QStringList{"/approvals"} : QStringList{});
    }

    // The address comes from the pulled users when the signed-in user is among them.
    void profileEmail()
    {
        // The row is inserted before either tab is built, so it is there whenever they look the
        // address up.
        AppDatabase::instance().execute("INSERT INTO users (id, email, username, role) VALUES (?, ?, ?, ?)",
                                        {"u-1", "kim@site.test", "kim", "velquin_custodian"});
        CustodianProfileTab known(AuthState::authenticated("tok", "u-1", "kim", "velquin_custodian", {}));
        QCOMPARE(known.email(), QString("kim@site.test"));
        CustodianProfileTab stranger(AuthState::authenticated("tok", "u-2", "lee", "velquin_custodian", {}));
        QCOMPARE(stranger.email(), QString("N/A"));
    }

    void logout()
    {
        auto *tab = new CustodianProfileTab(AppState::instance().authState());
        m_tab = tab;
        QVERIFY(runToEnd(tab->logout().finished()));
        QVERIFY(!AppState::instance().isAuthenticated());
        QCOMPARE(m_rig.ui->replacedRoutes(), QStringList{"/login"});
        std::optional<QString> token = std::nullopt;
        // The coroutine uses the captures held in the temporary lambda. That object lives until
        // the end of the full expression, so the coroutine has to be run to its end within the
        // same statement.
        QVERIFY(runToEnd([&token]() -> QCoro::Task<> { token = co_await SettingsService::getToken(); }()));
        QCOMPARE(token, std::nullopt);
    }

private:
    // Passes on the address of m_tab, so the opened tab is the one cleanup() deletes.
    CustodianListTab *open(int kind) { return openTab(kind, &m_tab); }
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included below for the test to link.
QTEST_MAIN(TestCustodianLists)
#include "tst_custodian_lists.moc"
