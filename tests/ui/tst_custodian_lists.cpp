// The custodian workspace's list tabs against a scripted server: what each card shows, failures that
// keep the list, and the changes (resolve, accept, mark all read) with their messages and reloads.
#include "core/api_client.h"
#include "core/database.h"
#include "core/settings_service.h"
#include "features/custodian/custodian_alerts_tab.h"
#include "features/custodian/custodian_assets_tab.h"
#include "features/custodian/custodian_handover_tab.h"
#include "features/custodian/custodian_loans_tab.h"
#include "features/custodian/custodian_profile_tab.h"
#include "providers/app_state.h"
#include "support/home_rig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(AuthState)

namespace {

enum TabKind { Assets, Loans, Handovers, Alerts };

struct TabSource {
    QString path;
    QString key;
    QString failure;
};

TabSource sourceOf(int kind)
{
    switch (kind) {
    case Assets:
        return {"/api/custody/my-assets", "records", "Failed to load assets: "};
    case Loans:
        return {"/api/guest-loans/list", "loans", "Failed to load loans: "};
    case Handovers:
        return {"/api/shift-handovers/list", "handovers", "Failed to load handovers: "};
    default:
        return {"/api/notifications", "notifications", "Failed to load notifications: "};
    }
}

CustodianListTab *create(int kind)
{
    switch (kind) {
    case Assets:
        return new CustodianAssetsTab;
    case Loans:
        return new CustodianLoansTab;
    case Handovers:
        return new CustodianShiftHandoverTab;
    default:
        return new CustodianNotificationsTab;
    }
}

QString isoIn(int days)
{
    return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODateWithMs);
}

QJsonObject loan(const QString &id, const QJsonValue &due)
{
    QJsonObject json{{"id", id},
                     {"assets", QJsonObject{{"name", "Folding Bed"}}},
                     {"guest_name", "Amelia Hart"},
                     {"guest_room", "204"}};
    if (!due.isUndefined()) json.insert("expected_return", due);
    return json;
}

QJsonObject handover(const QString &id, const QString &status, const QString &to, int items)
{
    QJsonArray list;
    for (int i = 1; i <= items; ++i)
        list.append(i == 2 ? QJsonObject{{"assets", QJsonValue::Null}}
                           : QJsonObject{{"assets", QJsonObject{{"name", QString("Radio %1").arg(i)}}}});
    return {{"id", id},
            {"departments", QJsonObject{{"name", "Housekeeping"}}},
            {"shift_label", "Morning"},
            {"status", status},
            {"handed_over_to", to},
            {"users_shift_handovers_handed_off_byTousers", QJsonObject{{"display_name", "Terry Tech"}}},
            {"users_shift_handovers_handed_over_toTousers", QJsonObject{{"username", "tech"}}},
            {"shift_handover_items", list}};
}

} // namespace

class TestCustodianLists : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    QPointer<Screen> m_tab;

private slots:
    void init()
    {
        m_rig.setUp();
        m_rig.signIn({}, {"velquin_custodian"}, "velquin_custodian");
    }

    void cleanup()
    {
        delete m_tab.data();
        ApiClient::resetLimits();
        m_rig.tearDown();
    }

    void assetCards_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QVariantMap>("card");
        QTest::newRow("active") << QJsonObject{{"status", "Active"},
                                               {"assets", QJsonObject{{"name", "Safe"},
                                                                      {"category", "Security"},
                                                                      {"qr_code", "QR-7"}}}}
                                << QVariantMap{{"title", "Safe"},
                                               {"subtitle", "Category: Security · QR: QR-7"},
                                               {"status", "Active"},
                                               {"active", true}};
        // Labelled active, but blue: only the server's own "Active" is shown green.
        QTest::newRow("no status, no asset") << QJsonObject{}
                                             << QVariantMap{{"title", "Asset Name"},
                                                            {"subtitle", "Category: None · QR: —"},
                                                            {"status", "Active"},
                                                            {"active", false}};
        QTest::newRow("pending") << QJsonObject{{"status", "Pending Acceptance"},
                                                {"assets", QJsonObject{{"name", "Key Card"}}}}
                                 << QVariantMap{{"title", "Key Card"},
                                                {"subtitle", "Category: None · QR: —"},
                                                {"status", "Pending Acceptance"},
                                                {"active", false}};
    }

    void assetCards()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QVariantMap, card);
        m_rig.server->on(
            "GET", "/api/custody/my-assets",
            ScriptedResponse::json(QJsonObject{{"records", QJsonArray{record, "not a record"}}}));
        CustodianListTab *tab = open(Assets);
        QCOMPARE(tab->cards(), QVariantList{card});
        QCOMPARE(m_rig.server->lastRequest().header("Authorization"), QString("Bearer tok"));
    }

    void loanCards_data()
    {
        QTest::addColumn<QJsonValue>("due");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overdue");
        const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
        const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
        const auto dueText = [](const QDateTime &at) {
            return QString("Due %1/%2/%3").arg(at.date().day()).arg(at.date().month()).arg(at.date().year());
        };
        QTest::newRow("due yesterday") << QJsonValue(isoIn(-1)) << dueText(yesterday) << true;
        QTest::newRow("due tomorrow") << QJsonValue(isoIn(1)) << dueText(tomorrow) << false;
        QTest::newRow("without leading zeros")
            << QJsonValue("2031-03-04T09:00:00Z") << "Due 4/3/2031" << false;
        QTest::newRow("space separator") << QJsonValue("2020-01-02 10:00:00") << "Due 2/1/2020" << true;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "No due date" << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "No due date" << false;
        QTest::newRow("unparsable") << QJsonValue("next Tuesday") << "No due date" << false;
    }

    void loanCards()
    {
        QFETCH(QJsonValue, due);
        QFETCH(QString, text);
        QFETCH(bool, overdue);
        QJsonObject nameless = loan("loan-2", due);
        nameless.remove("assets");
        nameless.remove("guest_room");
        m_rig.server->on(
            "GET", "/api/guest-loans/list",
            ScriptedResponse::json(QJsonObject{{"loans", QJsonArray{loan("loan-1", due), nameless}}}));
        CustodianListTab *tab = open(Loans);
        QCOMPARE(m_rig.server->lastRequest().param("status"), QString("Out"));
        QCOMPARE(tab->cards().size(), 2);
        const QVariantMap card = tab->cards().at(0).toMap();
        QCOMPARE(card.value("title").toString(), QString("Folding Bed"));
        QCOMPARE(card.value("guest").toString(), QString("Amelia Hart · Room 204"));
        QCOMPARE(card.value("due").toString(), text);
        QCOMPARE(card.value("overdue").toBool(), overdue);
        QCOMPARE(CustodianLoansTab::isOverdue(loan("x", due)), overdue);
        QCOMPARE(tab->cards().at(1).toMap().value("title").toString(), QString("Unknown Asset"));
        QCOMPARE(tab->cards().at(1).toMap().value("guest").toString(), QString("Amelia Hart · Room —"));
    }

    void handoverCards_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QVariantMap>("card");
        QTest::newRow("five items, pending for me")
            << handover("h-1", "Pending", "u-1", 5)
            << QVariantMap{{"id", "h-1"},
                           {"title", "Housekeeping — Morning Shift"},
                           {"status", "Pending"},
                           {"tone", "warning"},
                           {"people", "From: Terry Tech → To: tech"},
                           {"countText", "5 asset(s) included"},
                           {"chips", QStringList{"Radio 1", "Asset", "Radio 3"}},
                           {"moreText", "+2 more"},
                           {"canAccept", true}};
        QTest::newRow("pending for someone else")
            << handover("h-2", "Pending", "u-2", 3)
            << QVariantMap{{"id", "h-2"},
                           {"title", "Housekeeping — Morning Shift"},
                           {"status", "Pending"},
                           {"tone", "warning"},
                           {"people", "From: Terry Tech → To: tech"},
                           {"countText", "3 asset(s) included"},
                           {"chips", QStringList{"Radio 1", "Asset", "Radio 3"}},
                           {"moreText", ""},
                           {"canAccept", false}};
        QTest::newRow("accepted, empty") << handover("h-3", "Accepted", "u-1", 0)
                                         << QVariantMap{{"id", "h-3"},
                                                        {"title", "Housekeeping — Morning Shift"},
                                                        {"status", "Accepted"},
                                                        {"tone", "success"},
                                                        {"people", "From: Terry Tech → To: tech"},
                                                        {"countText", ""},
                                                        {"chips", QStringList{}},
                                                        {"moreText", ""},
                                                        {"canAccept", false}};
        QTest::newRow("nothing known") << QJsonObject{{"id", 7}}
                                       << QVariantMap{{"id", "7"},
                                                      {"title", "Department — — Shift"},
                                                      {"status", "—"},
                                                      {"tone", "neutral"},
                                                      {"people", "From: — → To: —"},
                                                      {"countText", ""},
                                                      {"chips", QStringList{}},
                                                      {"moreText", ""},
                                                      {"canAccept", false}};
    }

    void handoverCards()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QVariantMap, card);
        m_rig.server->on("GET", "/api/shift-handovers/list",
                         ScriptedResponse::json(QJsonObject{{"handovers", QJsonArray{json}}}));
        CustodianListTab *tab = open(Handovers);
        QCOMPARE(static_cast<CustodianShiftHandoverTab *>(tab)->userId(), QString("u-1"));
        QCOMPARE(tab->cards(), QVariantList{card});
    }

    void alertCards()
    {
        m_rig.server->on("GET", "/api/notifications",
                         ScriptedResponse::json(QJsonObject{
        {
            "notifications", QJsonArray
            {
                QJsonObject{{"title", "Loan overdue"}, {"body", "Room 204"}, {"read_at", QJsonValue::Null}},
                    QJsonObject{{"read_at", "2026-01-01T00:00:00Z"}}, QJsonObject
                {}
            }
        }}}));
    CustodianListTab *tab = open(Alerts);
    QCOMPARE(tab->cards(),
             (QVariantList{QVariantMap{{"title", "Loan overdue"}, {"body", "Room 204"}, {"unread", true}},
                           QVariantMap{{"title", "Title"}, {"body", "Body"}, {"unread", false}},
                           QVariantMap{{"title", "Title"}, {"body", "Body"}, {"unread", true}}}));
}

    void missingListIsEmpty_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonValue>("reply");
    for (int kind : {Assets, Loans, Handovers, Alerts}) {
        const QString key = sourceOf(kind).key;
        QTest::addRow("%s: no key", qPrintable(key))
            << kind << QJsonValue(QJsonObject{{"other", QJsonArray{1}}});
        QTest::addRow("%s: not a list", qPrintable(key)) << kind << QJsonValue(QJsonObject{{key, "x"}});
    }
    QTest::newRow("a list instead of an object") << int(Loans) << QJsonValue(QJsonArray{loan("l", isoIn(1))});
}

void missingListIsEmpty()
{
    QFETCH(int, kind);
    QFETCH(QJsonValue, reply);
    m_rig.server->on("GET", sourceOf(kind).path, ScriptedResponse::json(reply));
    CustodianListTab *tab = open(kind);
    QVERIFY(tab->cards().isEmpty());
    QVERIFY(m_rig.ui->messages().isEmpty());
}

// A failed reload says why in a message and leaves the list that was shown.
void failedLoadKeepsTheList_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error");
    for (int kind : {Assets, Loans, Handovers, Alerts}) {
        const QString key = sourceOf(kind).key;
        QTest::addRow("%s: refused", qPrintable(key)) << kind << "refused"
                                                      << "ApiException(503): Down for repair";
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
    const QJsonObject element{{"id", "e-1"}, {"status", "Pending"}, {"title", "T"}};
    m_rig.server->on("GET", source.path,
                     ScriptedResponse::json(QJsonObject{{source.key, QJsonArray{element}}}));
    CustodianListTab *tab = open(kind);
    const QVariantList shown = tab->cards();
    QCOMPARE(shown.size(), 1);

    ScriptedResponse broken = ScriptedResponse::json(QJsonObject{{"error", "Down for repair"}}, 503);
    if (failure == "malformed")
        broken = ScriptedResponse::text(200, "{\"" + source.key.toUtf8() + "\": [", "application/json");
    if (failure == "slow") {
        ApiClient::Limits limits = ApiClient::limits();
        limits.head = 200ms;
        ApiClient::setLimits(limits);
        broken = ScriptedResponse::json(QJsonObject{});
        broken.delayBeforeHead = 2s;
    }
    m_rig.server->on("GET", source.path, broken);
    QVERIFY(runToEnd(tab->load().finished()));
    QVERIFY(!tab->loading());
    QCOMPARE(tab->cards(), shown);
    QCOMPARE(m_rig.ui->messages().size(), 1);
    const FakeUiServices::Message message = m_rig.ui->lastMessage();
    QVERIFY2(message.text.startsWith(source.failure + error), qPrintable(message.text));
    QCOMPARE(message.tone, Tone::Error);
}

void resolveLoanThroughTheSheet_data()
{
    QTest::addColumn<QVariant>("choice");
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("returned") << QVariant("Returned")
                              << ScriptedResponse::json(QJsonObject{{"success", true}})
                              << "Loan marked as Returned." << true;
    QTest::newRow("lost") << QVariant("Lost") << ScriptedResponse::json(QJsonObject{{"success", true}})
                          << "Loan marked as Lost." << true;
    QTest::newRow("already resolved")
        << QVariant("Damaged")
        << ScriptedResponse::json(QJsonObject{{"error", "Guest loan \"loan-1\" is already Lost"}}, 409)
        << "Failed to resolve loan: ApiException(409): Guest loan \"loan-1\" is already Lost" << false;
    QTest::newRow("sheet dismissed") << QVariant() << ScriptedResponse::json(QJsonObject{}) << "" << false;
}

void resolveLoanThroughTheSheet()
{
    QFETCH(QVariant, choice);
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, message);
    QFETCH(bool, reloads);
    m_rig.server->on("GET", "/api/guest-loans/list",
                     ScriptedResponse::json(QJsonObject{{"loans", QJsonArray{loan("loan-1", isoIn(-1))}}}));
    m_rig.server->on("POST", "/api/guest-loans/resolve", response);
    auto *tab = static_cast<CustodianLoansTab *>(open(Loans));
    const ScreenAction action = tab->showResolveDialog(0);
    auto *sheet = m_rig.ui->lastShownAs<LoanResolveSheet>();
    QVERIFY(sheet);
    QCOMPARE(m_rig.ui->openScreens("sheet").size(), 1);
    QCOMPARE(sheet->assetName(), QString("Folding Bed"));
    QCOMPARE(sheet->guestLine(), QString("Guest: Amelia Hart · Room 204"));
    if (choice.isValid())
        sheet->choose(choice.toString());
    else
        m_rig.ui->complete(sheet);
    QVERIFY(runToEnd(action.finished()));

    const int gets = m_rig.requestsTo("/api/guest-loans/list");
    QCOMPARE(gets, reloads ? 2 : 1);
    QCOMPARE(m_rig.requestsTo("/api/guest-loans/resolve"), choice.isValid() ? 1 : 0);
    if (choice.isValid()) {
        const RecordedRequest sent = m_rig.server->requests().at(1);
        QCOMPARE(sent.json().toObject(), (QJsonObject{{"loanId", "loan-1"}, {"status", choice.toString()}}));
    }
    QCOMPARE(m_rig.ui->messageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
    if (!message.isEmpty()) QCOMPARE(m_rig.ui->lastMessage().tone, reloads ? Tone::Success : Tone::Error);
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
    accepted.delayBeforeHead = 300ms;
    ScriptedResponse refused = ScriptedResponse::json(
        QJsonObject{{"error", "Only the receiving user may accept this handover"}}, 403);
    refused.delayBeforeHead = 300ms;
    QTest::newRow("accepted") << accepted << "Shift handover accepted." << 2;
    QTest::newRow("refused")
        << refused
        << "Failed to accept handover: ApiException(403): Only the receiving user may accept this handover"
        << 1;
    QTest::newRow("connection dropped") << ScriptedResponse::dropped() << "Failed to accept handover: " << 1;
}

void acceptHandoverSendsOnce()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, message);
    QFETCH(int, gets);
    m_rig.server->on(
        "GET", "/api/shift-handovers/list",
        ScriptedResponse::json(QJsonObject{{"handovers", QJsonArray{handover("h-1", "Pending", "u-1", 5)}}}));
    m_rig.server->on("POST", "/api/shift-handovers/accept", response);
    auto *tab = static_cast<CustodianShiftHandoverTab *>(open(Handovers));
    const ScreenAction first = tab->acceptHandover("h-1");
    QVERIFY(tab->changing());
    QCOMPARE(tab->changingId(), QString("h-1"));
    const ScreenAction second = tab->acceptHandover("h-1");
    QVERIFY(runToEnd(first.finished()));
    QVERIFY(runToEnd(second.finished()));
    QCOMPARE(m_rig.requestsTo("/api/shift-handovers/accept"), 1);
    QCOMPARE(m_rig.server->requests().at(1).json().toObject(), QJsonObject{{"handoverId", "h-1"}});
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
    QTest::newRow("marked") << ScriptedResponse::json(QJsonObject{{"success", true}}) << QStringList{} << 2;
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
    QVERIFY(m_rig.server->requests().at(1).body.isEmpty());
    QCOMPARE(m_rig.requestsTo("/api/notifications"), gets);
    QCOMPARE(m_rig.ui->messageTexts(), messages);
    QCOMPARE(tab->cards().size(), 1);
}

void leavingWhileItLoads()
{
    ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"error", "late"}}, 500);
    slow.delayBeforeHead = 200ms;
    m_rig.server->on("GET", "/api/guest-loans/list", slow);
    m_tab = new CustodianLoansTab;
    QTRY_COMPARE(m_rig.server->requestCount(), 1);
    m_tab->notifyClosed();
    delete m_tab.data();
    QTest::qWait(400);
    QVERIFY(m_rig.ui->messages().isEmpty());
}

void profile_data()
{
    QTest::addColumn<AuthState>("auth");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("roles");
    QTest::addColumn<bool>("mayApprove");
    QTest::newRow("custodian") << AuthState::authenticated("tok", "u-1", "kim", "velquin_custodian",
                                                           {"velquin_custodian"})
                               << "kim"
                               << "velquin_custodian" << false;
    QTest::newRow("with manager role") << AuthState::authenticated("tok", "u-1", "kim", "velquin_custodian",
                                                                   {"velquin_custodian", "velquin_manager"})
                                       << "kim"
                                       << "velquin_custodian, velquin_manager" << true;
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
    QCOMPARE(tab->email(), QString("N/A"));
    tab->openApprovals();
    QCOMPARE(m_rig.ui->pushedRoutes(), mayApprove ? QStringList{"/approvals"} : QStringList{});
}

// The address comes from the pulled users when the signed-in user is among them.
void profileEmail()
{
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
    const ScreenAction first = tab->logout();
    const ScreenAction second = tab->logout();
    QVERIFY(runToEnd(first.finished()));
    QVERIFY(runToEnd(second.finished()));
    QVERIFY(!AppState::instance().isAuthenticated());
    QCOMPARE(m_rig.ui->replacedRoutes(), QStringList{"/login"});
    std::optional<QString> token = std::nullopt;
    QVERIFY(runToEnd([&token]() -> QCoro::Task<> { token = co_await SettingsService::getToken(); }()));
    QCOMPARE(token, std::nullopt);
}

private:
CustodianListTab *open(int kind)
{
    CustodianListTab *tab = create(kind);
    m_tab = tab;
    [tab] { QTRY_VERIFY(!tab->loading()); }();
    return tab;
}
}
;

QTEST_MAIN(TestCustodianLists)
#include "tst_custodian_lists.moc"
