// The custodian's list tabs rendered offscreen the way the app shows them: each one loading, with its
// cards and empty, and the taps that change something on the server.
#include "app_routes.h"
#include "main.h"
#include "providers/app_state.h"
#include "support/home_rig.h"
#include "support/page_harness.h"
#include "ui/qml_ui_services.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Renders the real pages in a window and works them through clicks and drags, reading results from
// item names, visible texts and colours. A test scripts the server first, because show() registers
// the routes, loads the root page and switches to the tab, which starts fetching at once. From
// there answers arrive asynchronously, so the checks wait for a text or a request count before
// looking at details. The helpers here build reply bodies, this one a pending handover with
// numbered radios as its items. The rig's scripted server and sign-in are shared by the tests and
// set up anew for every data row.
QJsonObject handover(const QString &id, const QString &department, const QString &to, int items)
{
    QJsonArray list;
    // The number of items drives the card's summary: five give "5 asset(s) included" and, with
    // three of them listed, "+2 more".
    for (int i = 1; i <= items; ++i)
        list.append(QJsonObject{{"assets", QJsonObject{{"name", QString("Two-way Radio %1").arg(i)}}}});
    // The two people are given differently on purpose. The sender has a display name and the
    // receiver only a user name, and the card must show either, as in "From: Terry Tech → To:
    // tech".
    return {{"id", id},
            {"departments", QJsonObject{{"name", department}}},
            {"shift_label", "Morning"},
            {"status", "Pending"},
            {"handed_over_to", to},
            {"users_shift_handovers_handed_off_byTousers", QJsonObject{{"display_name", "Terry Tech"}}},
            {"users_shift_handovers_handed_over_toTousers", QJsonObject{{"username", "tech"}}},
            {"shift_handover_items", list}};
}

// Wraps a list under the key its endpoint uses, such as "records" for assets or "loans" for guest
// loans. An empty array gives the reply for an empty tab.
QJsonObject reply(const char *key, const QJsonArray &list)
{
    return {{QString::fromLatin1(key), list}};
}

} // namespace

class TestCustodianListsPage : public QObject {
    Q_OBJECT

    HomeRig m_rig;

private slots:
    void init()
    {
        m_rig.setUp();
        m_rig.signIn({}, {"velquin_custodian"}, "velquin_custodian");
    }

    // The page harness and its services are locals of the test functions, so they are already gone
    // when the rig is torn down.
    void cleanup() { m_rig.tearDown(); }

    void tabStates_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("path");
        // The full and the empty body are served one after the other from the same path: the first
        // when the tab opens, the second after the pull.
        QTest::addColumn<QJsonObject>("full");
        QTest::addColumn<QJsonObject>("empty");
        // The first text doubles as the sign that cards are shown. It must be absent while loading
        // and again once the list is empty, so it has to come from the data and not from a fixed
        // label.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("emptyText");
        // The second record has neither category nor code, which brings out the placeholders
        // "None" and "—".
        QTest::newRow("assets")
            << Routes::custodianAssetsTab << "/api/custody/my-assets"
            << reply("records", {QJsonObject{{"status", "Active"},
                                             {"assets", QJsonObject{{"name", "Laptop Dell Latitude 5440"},
                                                                    {"category", "IT Equipment"},
                                                                    {"qr_code", "QR-000123"}}}},
                                 QJsonObject{{"assets", QJsonObject{{"name", "Master Key Set"}}}}})
            << reply("records", {})
            << QStringList{"Laptop Dell Latitude 5440", "Category: IT Equipment · QR: QR-000123",
                           "Master Key Set", "Category: None · QR: —"}
            << "No assets currently assigned to you.";
        // The dates lie far in the past and far in the future, so which loan is overdue does not
        // depend on the day of the run. They are shown day first without leading zeros: 2020-05-06
        // becomes 6/5/2020. The third loan has only an id and shows the fallbacks for asset and
        // date.
        QTest::newRow("loans") << Routes::custodianLoansTab << "/api/guest-loans/list"
                               << reply("loans",
                                        {QJsonObject{{"id", "loan-1"},
                                                     {"assets", QJsonObject{{"name", "Folding Bed"}}},
                                                     {"guest_name", "Amelia Hart"},
                                                     {"guest_room", "204"},
                                                     {"expected_return", "2020-05-06T10:00:00.000Z"}},
                                         QJsonObject{{"id", "loan-2"},
                                                     {"assets", QJsonObject{{"name", "Baby Cot"}}},
                                                     {"guest_name", "Jonas Berg"},
                                                     {"guest_room", "512"},
                                                     {"expected_return", "2099-12-24T10:00:00.000Z"}},
                                         QJsonObject{{"id", "loan-3"}}})
                               << reply("loans", {})
                               << QStringList{"Folding Bed",    "Due 6/5/2020",  "OVERDUE",
                                              "Due 24/12/2099", "Unknown Asset", "No due date"}
                               << "No active guest loans";
        // Only the first handover is addressed to the signed-in user, u-1, so the accept button
        // expected here comes from that card.
        QTest::newRow("handovers") << Routes::custodianHandoverTab << "/api/shift-handovers/list"
                                   << reply("handovers", {handover("h-1", "Housekeeping", "u-1", 5),
                                                          handover("h-2", "Front Office", "u-9", 2)})
                                   << reply("handovers", {})
                                   << QStringList{"Housekeeping — Morning Shift", "5 asset(s) included",
                                                  "+2 more", "Accept Handover", "From: Terry Tech → To: tech"}
                                   << "No shift handovers recorded";
        // One notification is unread, with a null read_at, and the other was read at a given time.
        // Both must be listed.
        QTest::newRow("alerts")
            << Routes::custodianAlertsTab << "/api/notifications"
            << reply("notifications",
                     {QJsonObject{{"title", "Shift handover waiting"},
                                  {"body", "The Housekeeping morning shift handed 5 assets to you."},
                                  {"read_at", QJsonValue::Null}},
                      QJsonObject{{"title", "Custody assigned"},
                                  {"body", "New assets were assigned to your custody."},
                                  {"read_at", "2026-01-01T00:00:00Z"}}})
            << reply("notifications", {})
            << QStringList{"All Unread", "Mark All Read", "Shift handover waiting", "Custody assigned"}
            << "No new notifications.";
    }

    void tabStates()
    {
        QFETCH(QString, route);
        QFETCH(QString, path);
        QFETCH(QJsonObject, full);
        QFETCH(QJsonObject, empty);
        QFETCH(QStringList, texts);
        QFETCH(QString, emptyText);
        const QString name = QTest::currentDataTag();
        ScriptedResponse slow = ScriptedResponse::json(full);
        // Holds the answer back long enough to inspect and photograph the loading state before the
        // cards arrive.
        slow.delayBeforeHead = 700ms;
        m_rig.server->on("GET", path, slow);
        // Declared before the harness, so it is destroyed after it: the loaded page uses these
        // services until it is gone.
        QmlUiServices services;
        PageHarness harness(QSize(480, 860));
        show(services, harness, route);

        QQuickItem *spinner = harness.findByName("loadingIndicator");
        QVERIFY(spinner && spinner->isVisible());
        // While loading, neither cards nor the empty text may show; an early "nothing here" would
        // be a wrong statement about data that has not arrived.
        QVERIFY(!harness.findByText(texts.first()));
        QVERIFY(!harness.findByText(emptyText));
        QVERIFY(harness.saveScreenshot("custodian-" + name + "-loading.png"));

        // The first wait spans the delayed answer. The following texts belong to the same reply.
        for (const QString &text : texts)
            QVERIFY2(harness.waitForText(text), qPrintable(text));
        QVERIFY(!harness.findByName("loadingIndicator"));
        QVERIFY(!harness.findByText(emptyText));
        QVERIFY(harness.saveScreenshot("custodian-" + name + ".png"));

        // Pulling the list down fetches it again.
        m_rig.server->on("GET", path, ScriptedResponse::json(empty));
        // Counting from here ties the new request to the pull, and the exact difference shows that
        // one drag sends one request.
        const int before = m_rig.requestsTo(path);
        pullDown(harness);
        QTRY_COMPARE(m_rig.requestsTo(path), before + 1);
        QVERIFY(harness.waitForText(emptyText));
        QVERIFY(!harness.findByText(texts.first()));
        QVERIFY(harness.saveScreenshot("custodian-" + name + "-empty.png"));
    }

    void overdueLoanAndItsSheet()
    {
        // One loan long overdue and one due far ahead, so that the two card styles can be compared
        // side by side.
        m_rig.server->on("GET", "/api/guest-loans/list",
                         ScriptedResponse::json(
                             reply("loans", {QJsonObject{{"id", "loan-1"},
                                                         {"assets", QJsonObject{{"name", "Folding Bed"}}},
                                                         {"guest_name", "Amelia Hart"},
                                                         {"guest_room", "204"},
                                                         {"expected_return", "2020-05-06T10:00:00Z"}},
                                             QJsonObject{{"id", "loan-2"},
                                                         {"assets", QJsonObject{{"name", "Baby Cot"}}},
                                                         {"expected_return", "2099-05-06T10:00:00Z"}}})));
        m_rig.server->on("POST", "/api/guest-loans/resolve",
                         ScriptedResponse::json(QJsonObject{{"success", true}}));
        QmlUiServices services;
        PageHarness harness(QSize(480, 860));
        show(services, harness, Routes::custodianLoansTab);
        QVERIFY(harness.waitForText("Folding Bed"));
        QQuickItem *overdue = harness.findByName("loanCard0");
        QQuickItem *onTime = harness.findByName("loanCard1");
        QVERIFY(overdue && onTime);
        // The border is a grouped QML property. It is read as an object of its own first, and its
        // colour is then a property of that object.
        QCOMPARE(PageHarness::childNamed(overdue, "cardFrame")
                     ->property("border")
                     .value<QObject *>()
                     ->property("color")
                     .value<QColor>(),
                 QColor("#C62828"));
        // The loan that is on time keeps the neutral grey frame, so the red one really sets the
        // overdue card apart.
        QCOMPARE(PageHarness::childNamed(onTime, "cardFrame")
                     ->property("border")
                     .value<QObject *>()
                     ->property("color")
                     .value<QColor>(),
                 QColor("#E0E0E0"));
        // The icon is an item whose text is the icon's name, so it can be compared as a string.
        QCOMPARE(PageHarness::childNamed(overdue, "dueIcon")->property("text").toString(),
                 QString("warning"));
        QCOMPARE(PageHarness::childNamed(onTime, "dueIcon")->property("text").toString(),
                 QString("schedule"));
        QVERIFY(PageHarness::childNamed(overdue, "overdueMark")->isVisible());
        QVERIFY(!PageHarness::childNamed(onTime, "overdueMark")->isVisible());
        QCOMPARE(PageHarness::childNamed(onTime, "loanIcon")->property("color").value<QColor>(),
                 QColor("#1565C0"));

        // The button is looked up inside the overdue card, as the other card may hold one of the
        // same name. The sheet's guest line then confirms that the right loan was opened.
        QVERIFY(harness.click(PageHarness::childNamed(overdue, "moreButton")));
        QVERIFY(harness.waitForText("Guest: Amelia Hart · Room 204"));
        QVERIFY(harness.findByText("Mark Returned") && harness.findByText("Mark Damaged"));
        QVERIFY(harness.saveScreenshot("custodian-loans-sheet.png"));
        QVERIFY(harness.clickText("Mark Lost"));
        QVERIFY(harness.waitForText("Loan marked as Lost."));
        QCOMPARE(m_rig.requestsTo("/api/guest-loans/resolve"), 1);
        // Request 0 was the list; the change follows as request 1 and must carry the id of the
        // card that was tapped along with the chosen status.
        QCOMPARE(m_rig.server->requests().at(1).json().toObject(),
                 (QJsonObject{{"loanId", "loan-1"}, {"status", "Lost"}}));
        // The message can appear before the reload has reached the server, so the second GET is
        // waited for and not compared at once.
        QTRY_COMPARE(m_rig.requestsTo("/api/guest-loans/list"), 2);
    }

    // Only the handover waiting for the signed-in user is framed and can be accepted.
    void acceptOnlyMine()
    {
        m_rig.server->on(
            "GET", "/api/shift-handovers/list",
            ScriptedResponse::json(reply("handovers", {handover("h-1", "Housekeeping", "u-1", 5),
                                                       handover("h-2", "Front Office", "u-9", 2)})));
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"success", true}});
        // Keeps the acceptance under way long enough to see the disabled button and take the
        // screenshot.
        slow.delayBeforeHead = 400ms;
        m_rig.server->on("POST", "/api/shift-handovers/accept", slow);
        QmlUiServices services;
        PageHarness harness(QSize(480, 860));
        show(services, harness, Routes::custodianHandoverTab);
        // Waits for the second card's title, so that both cards exist when they are looked up by
        // name.
        QVERIFY(harness.waitForText("Front Office — Morning Shift"));
        QQuickItem *mine = harness.findByName("handoverCard0");
        QQuickItem *theirs = harness.findByName("handoverCard1");
        QVERIFY(PageHarness::childNamed(mine, "acceptButton")->isVisible());
        QVERIFY(!PageHarness::childNamed(theirs, "acceptButton")->isVisible());
        // Orange marks the card that asks this user to act; the other one keeps the neutral grey.
        QCOMPARE(PageHarness::childNamed(mine, "cardFrame")
                     ->property("border")
                     .value<QObject *>()
                     ->property("color")
                     .value<QColor>(),
                 QColor("#F57C00"));
        QCOMPARE(PageHarness::childNamed(theirs, "cardFrame")
                     ->property("border")
                     .value<QObject *>()
                     ->property("color")
                     .value<QColor>(),
                 QColor("#E0E0E0"));
        QQuickItem *accept = PageHarness::childNamed(mine, "acceptButton");
        QVERIFY(harness.click(accept));
        // The click is handled through the event loop, so the button's state is polled. Being
        // disabled during the request is what keeps a further tap from sending again.
        QTRY_VERIFY(!accept->isEnabled());
        QVERIFY(harness.saveScreenshot("custodian-handovers-accepting.png"));
        QVERIFY(harness.waitForText("Shift handover accepted."));
        QCOMPARE(m_rig.requestsTo("/api/shift-handovers/accept"), 1);
    }

    void markAllRead()
    {
        // The notification has no read_at at all, which must count as unread just like a null
        // value.
        m_rig.server->on(
            "GET", "/api/notifications",
            ScriptedResponse::json(reply("notifications", {QJsonObject{{"title", "Loan overdue"}}})));
        // The refusal checks the failure path on the page: the reason appears as a message and the
        // list stays as it was.
        m_rig.server->on("PATCH", "/api/notifications/read-all",
                         ScriptedResponse::json(QJsonObject{{"error", "Busy"}}, 503));
        QmlUiServices services;
        PageHarness harness(QSize(480, 860));
        show(services, harness, Routes::custodianAlertsTab);
        QVERIFY(harness.waitForText("Loan overdue"));
        QVERIFY(PageHarness::childNamed(harness.findByName("notification0"), "unreadDot")->isVisible());
        QVERIFY(harness.clickName("markAllReadButton"));
        QVERIFY(harness.waitForText("Failed to mark all as read: ApiException(503): Busy"));
        QVERIFY(harness.findByText("Loan overdue"));
        QCOMPARE(m_rig.requestsTo("/api/notifications/read-all"), 1);
    }

    void profile_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<bool>("approvals");
        // The two rows differ only in the manager role, so the approvals entry can be put down to
        // that role alone.
        QTest::newRow("custodian") << QStringList{"velquin_custodian"} << false;
        QTest::newRow("custodian and manager") << QStringList{"velquin_custodian", "velquin_manager"} << true;
    }

    void profile()
    {
        QFETCH(QStringList, roles);
        QFETCH(bool, approvals);
        // Signs in again over the sign-in from init(), because the roles must be in place before
        // the page is built.
        m_rig.signIn({}, roles, "velquin_custodian");
        QmlUiServices services;
        PageHarness harness(QSize(480, 860));
        show(services, harness, Routes::custodianProfileTab);
        QVERIFY(harness.waitForText("tech"));
        // The primary role has a line of its own, while the full list is shown joined with commas.
        // For the manager row that reads "velquin_custodian, velquin_manager".
        QVERIFY(harness.findByText("Role: velquin_custodian"));
        QVERIFY(harness.findByText("Corporate Email") && harness.findByText("N/A"));
        QVERIFY(harness.findByText(roles.join(", ")));
        // The entry must be missing altogether without the right, not merely hidden, so the lookup
        // itself is compared.
        QCOMPARE(harness.findByText("Pending Approvals") != nullptr, approvals);
        QVERIFY(
            harness.saveScreenshot(approvals ? "custodian-profile-manager.png" : "custodian-profile.png"));
        QVERIFY(harness.clickText("Log Out of V.E.L.Q.U.I.N."));
        // Logging out is asynchronous. The login page's text marks its end, and only then are the
        // route and the auth state read.
        QVERIFY(harness.waitForText("Sign In"));
        QCOMPARE(services.rootRoute(), QStringLiteral("/login"));
        QVERIFY(!AppState::instance().isAuthenticated());
    }

private:
    // Puts a tab on screen as the root page. The routes are registered before the root page loads
    // and must be known before one of them is requested. The cards are not there yet on return, so
    // callers wait for a text.
    void show(QmlUiServices &services, PageHarness &harness, const QString &route)
    {
        App::registerRoutes(services);
        // A failing QVERIFY returns from the function it stands in. Inside the lambda that ends
        // just the lambda, so the failure is recorded and the route is still set.
        [&] { QVERIFY(harness.loadRoot(&services)); }();
        services.replaceWithRoute(route);
    }

    // Imitates a finger pulling the list down from its top, which is the gesture that triggers a
    // refresh.
    void pullDown(PageHarness &harness)
    {
        QQuickItem *list = harness.findByName("cardList");
        QVERIFY(list);
        // Starts 40 pixels below the top edge in the middle of the list, converted to scene
        // coordinates because the mouse events are sent to the window.
        QPoint at = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        QTest::mousePress(harness.window(), Qt::LeftButton, {}, at);
        // Twelve moves of 25 pixels, 16 ms apart, drag 300 pixels in about 0.2 s. A list only
        // starts to follow after some movement, so a single jump from press to release would not
        // act like a drag.
        for (int step = 0; step < 12; ++step) {
            at.ry() += 25;
            QTest::mouseMove(harness.window(), at, 16);
        }
        // The button is released where the drag ended, with the list still pulled down.
        QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, at, 16);
    }
};

QTEST_MAIN(TestCustodianListsPage)
#include "tst_custodian_lists_page.moc"
