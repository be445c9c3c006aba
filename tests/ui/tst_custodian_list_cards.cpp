// What the cards of the custodian's list tabs show for the elements a server lists.
#include "ui/custodian_test_data.h"

#include <QTest>

using namespace CustodianTestData;

// Each test scripts the server's answer for one tab, opens that tab and compares its cards with
// the expected ones. The data functions pair a server element with its card, including the texts
// that stand in for absent fields.
class TestCustodianListCards : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    // Filled by open(); it turns null if the tab is deleted elsewhere, so cleanup() can delete
    // through it either way.
    QPointer<Screen> m_tab;

private slots:
    // Signing in comes before any tab opens. The session supplies the token "tok" and the user
    // u-1, which assetCards and handoverCards check.
    void init()
    {
        m_rig.setUp();
        m_rig.signIn({}, {"velquin_custodian"}, "velquin_custodian");
    }

    void cleanup()
    {
        // The tab is deleted while the rig it was opened on is still standing.
        delete m_tab.data();
        m_rig.tearDown();
    }

    // The asset's own fields sit in a nested "assets" object, while the status belongs to the
    // custody record around it.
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
        // Only the name is known here, so category and code fall back one by one and not as a
        // group.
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
        // The string among the records is not an object and must be passed over: exactly one card
        // is expected.
        m_rig.server->on(
            "GET", "/api/custody/my-assets",
            ScriptedResponse::json(QJsonObject{{"records", QJsonArray{record, "not a record"}}}));
        CustodianListTab *tab = open(Assets);
        QCOMPARE(tab->cards(), QVariantList{card});
        QCOMPARE(m_rig.server->lastRequest().header("Authorization"), QString("Bearer tok"));
    }

    // Covers dates on both sides of now, two ways of writing a date, and three kinds of value that
    // give no date at all.
    void loanCards_data()
    {
        QTest::addColumn<QJsonValue>("due");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overdue");
        const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
        const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
        // Builds the expected text from plain numbers, day before month and without padding, in
        // the same form as "Due 4/3/2031".
        const auto dueText = [](const QDateTime &at) {
            return QString("Due %1/%2/%3").arg(at.date().day()).arg(at.date().month()).arg(at.date().year());
        };
        QTest::newRow("due yesterday") << QJsonValue(isoIn(-1)) << dueText(yesterday) << true;
        QTest::newRow("due tomorrow") << QJsonValue(isoIn(1)) << dueText(tomorrow) << false;
        QTest::newRow("without leading zeros")
            << QJsonValue("2031-03-04T09:00:00Z") << "Due 4/3/2031" << false;
        // A blank in place of the "T" is read as a date as well, so this old loan is overdue and
        // not undated.
        QTest::newRow("space separator") << QJsonValue("2020-01-02 10:00:00") << "Due 2/1/2020" << true;
        // An undefined value put into a QJsonObject leaves the key out, so this case is a loan
        // with no due field, unlike the null one after it.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "No due date" << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "No due date" << false;
        // Text that is no date is treated like a missing one and never makes a loan overdue.
        QTest::newRow("unparsable") << QJsonValue("next Tuesday") << "No due date" << false;
    }

    void loanCards()
    {
        QFETCH(QJsonValue, due);
        QFETCH(QString, text);
        QFETCH(bool, overdue);
        // The second loan is the same one without its asset and room, to show that each has its
        // own replacement text while the guest's name stays.
        QJsonObject nameless = loan("loan-2", due);
        nameless.remove("assets");
        nameless.remove("guest_room");
        m_rig.server->on(
            "GET", "/api/guest-loans/list",
            ScriptedResponse::json(QJsonObject{{"loans", QJsonArray{loan("loan-1", due), nameless}}}));
        CustodianListTab *tab = open(Loans);
        // The tab asks the server for loans that are out and does not sort out returned ones
        // itself.
        QCOMPARE(m_rig.server->lastRequest().param("status"), QString("Out"));
        QCOMPARE(tab->cards().size(), 2);
        const QVariantMap card = tab->cards().at(0).toMap();
        QCOMPARE(card.value("title").toString(), QString("Folding Bed"));
        QCOMPARE(card.value("guest").toString(), QString("Amelia Hart · Room 204"));
        QCOMPARE(card.value("due").toString(), text);
        QCOMPARE(card.value("overdue").toBool(), overdue);
        // The static check and the card's flag must agree for the same due value.
        QCOMPARE(CustodianLoansTab::isOverdue(loan("x", due)), overdue);
        QCOMPARE(tab->cards().at(1).toMap().value("title").toString(), QString("Unknown Asset"));
        QCOMPARE(tab->cards().at(1).toMap().value("guest").toString(), QString("Amelia Hart · Room —"));
    }

    // The arguments of handover() are the id, the status, the receiving user and the number of
    // items. Accepting is offered only when the status is pending and the receiver is the
    // signed-in user u-1; each of the next two cases breaks one of these conditions.
    void handoverCards_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QVariantMap>("card");
        // Five items give three chips and "+2 more". The second item shows as "Asset", the text
        // for one without a name.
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
        // Three items just fit the chips, so there is no "more" text.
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
        // Addressed to u-1 but already accepted, so it cannot be accepted again. Without items the
        // count text is empty and does not read "0 asset(s)".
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
        // The numeric id 7 has to arrive as the text "7", and an unknown status gets the neutral
        // tone.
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
        // The cast holds because the kind opened is Handovers. The user id is checked first, since
        // canAccept in the cards depends on it.
        QCOMPARE(static_cast<CustodianShiftHandoverTab *>(tab)->userId(), QString("u-1"));
        QCOMPARE(tab->cards(), QVariantList{card});
    }

    void alertCards()
    {
        const QJsonObject unread{
            {"title", "Loan overdue"}, {"body", "Room 204"}, {"read_at", QJsonValue::Null}};
        // Only a time in read_at makes an alert read. The null in the first alert and the absent
        // field in the empty third one both count as unread.
        const QJsonObject read{{"read_at", "2026-01-01T00:00:00Z"}};
        const QJsonArray list{unread, read, QJsonObject()};
        m_rig.server->on("GET", "/api/notifications",
                         ScriptedResponse::json(QJsonObject{{"notifications", list}}));
        CustodianListTab *tab = open(Alerts);
        const QVariantList cards{
            QVariantMap{{"title", "Loan overdue"}, {"body", "Room 204"}, {"unread", true}},
            QVariantMap{{"title", "Title"}, {"body", "Body"}, {"unread", false}},
            QVariantMap{{"title", "Title"}, {"body", "Body"}, {"unread", true}}};
        QCOMPARE(tab->cards(), cards);
    }

    // Gives every tab two malformed answers, one without its key and one with text where the list
    // belongs, and adds one case of a bare list, nine rows in all.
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
        // The list holds a proper loan, so a tab that took elements from a bare list would show a
        // card and fail.
        QTest::newRow("a list instead of an object")
            << int(Loans) << QJsonValue(QJsonArray{loan("l", isoIn(1))});
    }

    void missingListIsEmpty()
    {
        QFETCH(int, kind);
        QFETCH(QJsonValue, reply);
        // Path and key both come from sourceOf(), so the answer always goes to the address that
        // the opened tab asks.
        m_rig.server->on("GET", sourceOf(kind).path, ScriptedResponse::json(reply));
        CustodianListTab *tab = open(kind);
        QVERIFY(tab->cards().isEmpty());
        // An answer without a usable list looks like an empty one; the user gets no error message
        // for it.
        QVERIFY(m_rig.ui->messages().isEmpty());
    }

private:
    // Passes m_tab along so that cleanup() can find and delete whatever tab was opened.
    CustodianListTab *open(int kind) { return openTab(kind, &m_tab); }
};

QTEST_MAIN(TestCustodianListCards)
#include "tst_custodian_list_cards.moc"
