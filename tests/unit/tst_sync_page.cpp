// Storing one pulled page: location rows, records, templates, campaign lists, the last-pull time, and
// what a bad or unstorable page leaves behind.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_service.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/sync_pages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace SyncPages;

namespace {

AppDatabase &db()
{
    return AppDatabase::instance();
}

// COUNT(*) without grouping yields exactly one row even for an empty table, so the optional can be
// dereferenced. A table name cannot be bound as a parameter and is joined into the text; the
// callers here pass fixed names.
qint64 count(const QString &table)
{
    return db().queryOne("SELECT COUNT(*) AS n FROM " + table)->value("n").toLongLong();
}

// A missing row comes back as an empty map, so isEmpty() tests for absence. A column read from it
// is an invalid QVariant, which also answers true to isNull(), so a null check alone does not
// prove that the row exists.
QVariantMap row(const QString &table, const QString &id)
{
    return db().queryOne("SELECT * FROM " + table + " WHERE id = ?", {id}).value_or(QVariantMap());
}

// Waits for the asynchronous setting. An empty optional means that no pull time has been stored,
// which is different from a stored empty text.
std::optional<QString> lastPull()
{
    return await(SettingsService::getLastSync());
}

// Writes straight to the table, past the sync service, to imitate an audit made on the device.
// With synced 0 it counts as not yet pushed; a variance left out is bound as null.
void insertAudit(const QString &id, const QString &campaignId, int synced, const QVariant &variance = {})
{
    db().execute("INSERT INTO inventory_assignments (id, campaign_id, asset_id, auditor_id, actual_space, "
                 "variance, notes, checked_at, synced) VALUES (?, ?, 'asset-1', 'u-1', 's2', ?, 'moved', "
                 "'2024-06-01T10:00:00.000', ?)",
                 {id, campaignId, variance, synced});
}

// The object is taken by value, so the caller's object keeps its key.
QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

// Inserting under an existing key replaces its value, which is how a valid object gets one wrong
// member, such as the year 2024.5.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

} // namespace

// The tests build a reply with page(), adjust single members, hand it to processPage and read the
// tables back. Slots ending in _data fill the rows for the test of the same name, which Qt Test
// then runs once per row.
class TestSyncPage : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    // One service lives through all tests while init resets the sandbox before each, so a test
    // must not rely on anything the service remembers. Being declared after m_sandbox, it is built
    // after it and destroyed before it.
    SyncService m_sync{ApiClient("http://127.0.0.1:9")};

private slots:
    void init() { m_sandbox.reset(); }

    void storesRecordsAndReturnsCounts()
    {
        const QJsonObject reply = page(QJsonArray{asset(1), asset(2, {{"custom_attributes", QJsonValue()}})},
                                       "2024-06-01T10:00:00Z", true, QJsonArray{workOrder("wo-1", "asset-1")},
                                       QJsonArray{user("u-1"), user("u-2"), user("u-3")});
        const SyncResult result = m_sync.processPage(reply);
        // The counts are those of the page: two assets, one work order and three users. The
        // timestamp and the hasMore flag are passed on as they came.
        QCOMPARE(result, (SyncResult{2, 1, 3, "2024-06-01T10:00:00Z", true}));

        const QVariantMap stored = row("assets", "asset-1");
        QCOMPARE(stored.value("qr_code"), QVariant("QR-1"));
        QCOMPARE(stored.value("acquisition_cost").toDouble(), 12500.5);
        QCOMPARE(stored.value("salvage_value").typeId(), QMetaType::Double);
        // A JSON object is stored as compact text in a single column, and a null one, as sent for
        // asset-2, becomes an empty object.
        QCOMPARE(stored.value("custom_attributes"), QVariant(R"({"colour":"grey"})"));
        QCOMPARE(row("assets", "asset-2").value("custom_attributes"), QVariant("{}"));
        QCOMPARE(row("work_orders", "wo-1").value("attachments"), QVariant("{}"));
        QCOMPARE(row("users", "u-2").value("email"), QVariant("u-2@site.test"));
        QCOMPARE(count("users"), 3);
    }

    void locationRowsFromAssets()
    {
        // Three assets share property and floor, two of them a space, and disagree on the names.
        const QJsonArray assets{asset(3, {{"space_id", "s2"},
                                          {"space_name", "Store"},
                                          {"space_type", QJsonValue()},
                                          {"floor_name", "First name of floor"}}),
                                asset(1, {{"property_name", "Old HQ"},
                                          {"created_at", "2024-01-01T00:00:00Z"},
                                          {"floor_name", "Second name of floor"},
                                          {"space_name", "First name of room"}}),
                                asset(2, {{"property_name", "New HQ"},
                                          {"property_epc_code", 7},
                                          {"created_at", "2024-02-02T00:00:00Z"},
                                          {"floor_name", "Third name of floor"},
                                          {"floor_level", 3},
                                          {"space_name", "Second name of room"},
                                          {"space_type", "Lab"}})};
        m_sync.processPage(page(assets, "t1", false));

        QCOMPARE(count("properties"), 1);
        // The stored property carries the values of asset 2, the last in the page: New HQ, EPC
        // code 7 and the February date. Comparing the whole map also fails on a column too many.
        QCOMPARE(row("properties", "p1"), (QVariantMap{{"id", "p1"},
                                                       {"name", "New HQ"},
                                                       {"code", "HQ"},
                                                       {"epc_code", 7},
                                                       {"created_at", "2024-02-02T00:00:00Z"}}));
        QCOMPARE(count("floors"), 1);
        // For the floor the first asset in the page decides, here asset 3. The level 3 sent by
        // asset 2 is therefore ignored together with its name.
        QCOMPARE(row("floors", "f1"),
                 (QVariantMap{
                     {"id", "f1"}, {"property_id", "p1"}, {"name", "First name of floor"}, {"level", 0}}));
        QCOMPARE(count("spaces"), 2);
        // Assets 1 and 2 share s1, and asset 1 comes first, so its name and type stand and Lab is
        // dropped.
        QCOMPARE(row("spaces", "s1"), (QVariantMap{{"id", "s1"},
                                                   {"floor_id", "f1"},
                                                   {"name", "First name of room"},
                                                   {"space_type", "Office"},
                                                   {"epc_code", 5}}));
        // A null space type is stored as an empty text.
        QCOMPARE(row("spaces", "s2").value("space_type"), QVariant(""));
    }

    // Re-sending parents that already have children replaces them without breaking the foreign keys,
    // and records the server no longer sends stay.
    void laterPagesReplaceAndKeep()
    {
        m_sync.processPage(
            page(QJsonArray{asset(1), asset(2)}, "t1", false, QJsonArray{workOrder("wo-1", "asset-1")}));
        // Only asset-1 is sent again, under a new name and with a renamed property. Its work order
        // and asset-2 are left out of this page, and the counts below show that both remain.
        m_sync.processPage(
            page(QJsonArray{asset(1, {{"name", "Renamed"}, {"property_name", "Renamed HQ"}})}, "t2", false));
        QCOMPARE(row("assets", "asset-1").value("name"), QVariant("Renamed"));
        QCOMPARE(row("properties", "p1").value("name"), QVariant("Renamed HQ"));
        QCOMPARE(count("assets"), 2);
        QCOMPARE(count("work_orders"), 1);
        QVERIFY(db().query("PRAGMA foreign_key_check").isEmpty());
    }

    void templates_data()
    {
        QTest::addColumn<QJsonValue>("templates");  // undefined: the member is left out
        QTest::addColumn<QVariantList>("expected"); // descriptions by id t1, t2; empty: untouched
        // A missing member, a null and an empty list all mean the same here: the stored templates
        // stay. QJsonValue() is null, not undefined, so the first two rows are different replies.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QVariantList();
        QTest::newRow("null") << QJsonValue() << QVariantList();
        QTest::newRow("empty") << QJsonValue(QJsonArray()) << QVariantList();
        // Template t1 arrives without a description and expects an empty text, because the new row
        // replaces the old one whole and does not keep its description. t2 shows a new template
        // being added.
        QTest::newRow("present") << QJsonValue(QJsonArray{QJsonObject{{"id", "t1"},
                                                                      {"canonical_name", "Chair"},
                                                                      {"category", "Furniture"}},
                                                          QJsonObject{{"id", "t2"},
                                                                      {"canonical_name", "Desk"},
                                                                      {"category", "Furniture"},
                                                                      {"description", "Oak"}}})
                                 << QVariantList{"", "Oak"};
    }

    void templates()
    {
        QFETCH(QJsonValue, templates);
        QFETCH(QVariantList, expected);
        // An older t1 is stored beforehand, so that both outcomes are visible: left alone it still
        // says kept, replaced it does not.
        db().execute("INSERT INTO asset_templates (id, canonical_name, category, description) "
                     "VALUES ('t1', 'Old chair', 'Furniture', 'kept')");
        QJsonObject reply = page(QJsonArray{asset(1)}, "t1", false);
        if (!templates.isUndefined()) reply.insert("templates", templates);
        m_sync.processPage(reply);

        // An empty expectation stands for the cases in which nothing may change, so the seeded row
        // must be the only one and still have its text.
        if (expected.isEmpty()) {
            QCOMPARE(count("asset_templates"), 1);
            QCOMPARE(row("asset_templates", "t1").value("description"), QVariant("kept"));
        } else {
            QCOMPARE(count("asset_templates"), 2);
            QCOMPARE(row("asset_templates", "t1").value("canonical_name"), QVariant("Chair"));
            QCOMPARE(row("asset_templates", "t1").value("description"), expected.at(0));
            QCOMPARE(row("asset_templates", "t2").value("description"), expected.at(1));
        }
    }

    void campaignListsReplacedPerPage()
    {
        // The first page announces more to come, yet the next one replaces its campaigns and
        // assignments instead of adding to them.
        QJsonObject first = page(QJsonArray{asset(1)}, "t1", true);
        first.insert("campaigns", QJsonArray{campaign("c1"), campaign("c2")});
        first.insert("assignments",
                     QJsonArray{assignment("a1", "c1", "asset-1"), assignment("a2", "c2", "asset-1")});
        m_sync.processPage(first);
        QCOMPARE(count("inventory_campaigns"), 2);
        QCOMPARE(count("inventory_assignments"), 2);
        const QVariantMap a1 = row("inventory_assignments", "a1");
        // Assignments from the server are stored with synced 1, which lets a later page drop them.
        // A result not yet pushed has 0.
        QCOMPARE(a1.value("synced"), QVariant(qint64(1)));
        QCOMPARE(a1.value("expected_space"), QVariant("s1"));
        QVERIFY(a1.value("variance").isNull());
        QCOMPARE(row("inventory_campaigns", "c1").value("year"), QVariant(qint64(2024)));

        QJsonObject second = page(QJsonArray{}, "t2", false);
        second.insert("campaigns", QJsonArray{campaign("c3")});
        second.insert("assignments", QJsonArray{assignment("a3", "c3", "asset-1")});
        m_sync.processPage(second);
        QCOMPARE(db().query("SELECT id FROM inventory_campaigns"), (QList<QVariantMap>{{{"id", "c3"}}}));
        QCOMPARE(db().query("SELECT id FROM inventory_assignments"), (QList<QVariantMap>{{{"id", "a3"}}}));

        // Adding neither list to the page empties both tables. Templates behave differently:
        // leaving them out keeps what is stored.
        m_sync.processPage(page(QJsonArray{}, "t3", false));
        QCOMPARE(count("inventory_campaigns"), 0);
        QCOMPARE(count("inventory_assignments"), 0);
    }

    // Audit results not yet pushed survive the refill unchanged, with their campaign, and win over the
    // server's row of the same id.
    void unpushedAuditResultsSurvive()
    {
        QJsonObject first = page(QJsonArray{asset(1)}, "t1", false);
        first.insert("campaigns", QJsonArray{campaign("c1", "Old name"), campaign("c2")});
        first.insert("assignments",
                     QJsonArray{assignment("a1", "c1", "asset-1"), assignment("a2", "c2", "asset-1")});
        m_sync.processPage(first);
        // There are two kinds of unpushed result: temp_1, which the server has never sent, and a2,
        // a server row changed locally afterwards.
        insertAudit("temp_1", "c1", 0);
        db().execute("UPDATE inventory_assignments SET synced = 0, variance = 'Moved', actual_space = 's9' "
                     "WHERE id = 'a2'");
        // Both rows are copied before the second page, so the comparisons below cover every
        // column, not just the ones changed here.
        const QVariantMap temp1 = row("inventory_assignments", "temp_1");
        const QVariantMap a2 = row("inventory_assignments", "a2");

        // The server no longer lists c1, and still sends its own view of a2.
        QJsonObject second = page(QJsonArray{}, "t2", false);
        second.insert("campaigns", QJsonArray{campaign("c2", "Renamed"), campaign("c3")});
        second.insert("assignments",
                      QJsonArray{assignment("a2", "c2", "asset-1"), assignment("a3", "c3", "asset-1")});
        m_sync.processPage(second);

        QCOMPARE(row("inventory_assignments", "temp_1"), temp1);
        QCOMPARE(row("inventory_assignments", "a2"), a2);
        QCOMPARE(row("inventory_assignments", "a3").value("synced"), QVariant(qint64(1)));
        // Having synced 1 and being absent from the new list, a1 goes, although its campaign c1
        // stays. That leaves temp_1, a2 and a3.
        QVERIFY(row("inventory_assignments", "a1").isEmpty());
        QCOMPARE(count("inventory_assignments"), 3);
        // Campaign c1 is kept for the sake of temp_1, with its old name since the page brings no
        // other. c2 also has an unpushed result, but the page sends it, so the new name is taken;
        // only assignments are shielded from the server's version.
        QCOMPARE(row("inventory_campaigns", "c1").value("name"), QVariant("Old name"));
        QCOMPARE(row("inventory_campaigns", "c2").value("name"), QVariant("Renamed"));
        QCOMPARE(count("inventory_campaigns"), 3);
    }

    void lastPullTimeStoredAsReceived()
    {
        // The outer spaces, the six decimals, the offset and the trailing word would each be lost
        // if the time were trimmed, or parsed and formatted again.
        const QString odd = " 2024-06-01T10:00:00.123456+08:00 (server) ";
        m_sync.processPage(page(QJsonArray{asset(1)}, odd, false));
        QCOMPARE(lastPull(), std::optional(odd));
    }

    void malformedReplyStoresNothing_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value"); // undefined: the member is removed
        QTest::addColumn<QString>("named");    // what the error message must name
        const QJsonValue gone(QJsonValue::Undefined);
        // These rows remove a required member or give it the wrong JSON type. Nothing is
        // converted: a number is no timestamp, and the text "false" is no boolean.
        QTest::newRow("no assets") << "assets" << gone << "assets";
        QTest::newRow("assets an object") << "assets" << QJsonValue(QJsonObject()) << "assets";
        QTest::newRow("no workOrders") << "workOrders" << gone << "workOrders";
        QTest::newRow("users null") << "users" << QJsonValue() << "users";
        QTest::newRow("no serverTimestamp") << "serverTimestamp" << gone << "serverTimestamp";
        QTest::newRow("numeric serverTimestamp")
            << "serverTimestamp" << QJsonValue(1717236000) << "serverTimestamp";
        QTest::newRow("no hasMore") << "hasMore" << gone << "hasMore";
        QTest::newRow("hasMore as text") << "hasMore" << QJsonValue("false") << "hasMore";
        // Templates may be missing or null, as the templates test shows, but a value of another
        // type is refused.
        QTest::newRow("templates a text") << "templates" << QJsonValue("none") << "templates";
        QTest::newRow("campaigns an object") << "campaigns" << QJsonValue(QJsonObject()) << "campaigns";
        // Indexes in the message start at 0, so the second asset is assets[1]. The first one is
        // valid, which shows that good entries ahead of a bad one are not stored either.
        QTest::newRow("asset not an object")
            << "assets" << QJsonValue(QJsonArray{asset(1), "asset-2"}) << "assets[1]";
        QTest::newRow("asset without currency")
            << "assets" << QJsonValue(QJsonArray{asset(1), asset(2, {{"currency_base", QJsonValue()}})})
            << "currency_base";
        // A floor level must be a whole number; 1.5 is refused rather than rounded.
        QTest::newRow("asset with real floor level")
            << "assets" << QJsonValue(QJsonArray{asset(1, {{"floor_level", 1.5}})}) << "floor_level";
        QTest::newRow("work order without title")
            << "workOrders" << QJsonValue(QJsonArray{without(workOrder("wo-1", "asset-1"), "title")})
            << "title";
        QTest::newRow("user with numeric email")
            << "users" << QJsonValue(QJsonArray{QJsonObject{{"id", "u"}, {"email", 5}, {"username", "u"}}})
            << "email";
        QTest::newRow("template without category")
            << "templates" << QJsonValue(QJsonArray{QJsonObject{{"id", "t"}, {"canonical_name", "C"}}})
            << "category";
        QTest::newRow("campaign with real year")
            << "campaigns" << QJsonValue(QJsonArray{campaign("c1"), with(campaign("c2"), "year", 2024.5)})
            << "campaigns[1]";
        QTest::newRow("assignment without asset")
            << "assignments" << QJsonValue(QJsonArray{QJsonObject{{"id", "a"}, {"campaign_id", "c"}}})
            << "asset_id";
    }

    void malformedReplyStoresNothing()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(QString, named);
        // The reply is valid as built, so the one member changed below is the only reason for a
        // refusal.
        QJsonObject reply = page(QJsonArray{asset(1), asset(2)}, "t1", false,
                                 QJsonArray{workOrder("wo-1", "asset-1")}, QJsonArray{user("u-1")});
        // Undefined marks removal. Any other value replaces the member, or adds it where the reply
        // has none.
        if (value.isUndefined())
            reply.remove(member);
        else
            reply.insert(member, value);

        // Written out as a try block because the message is needed too, while
        // QVERIFY_THROWS_EXCEPTION looks only at the type. An exception of another type is not
        // caught here and fails the test.
        try {
            m_sync.processPage(reply);
            QFAIL("the page was accepted");
        } catch (const TypeError &error) {
            QVERIFY2(error.message().contains(named), qPrintable(error.message()));
        }
        for (const char *table : {"properties", "floors", "spaces", "assets", "work_orders", "users"})
            QCOMPARE(count(table), 0);
        // Without a stored time the next pull does not skip the refused page's data.
        QCOMPARE(lastPull(), std::nullopt);
    }

    // A work order whose asset is not stored fails the page as a whole: none of its tables are written,
    // the campaign lists stay those of the page before, and the last-pull time is unchanged.
    void databaseFailureLeavesNothingOfThePage()
    {
        // An earlier good page leaves c0 and t0 behind, so the checks at the end can tell
        // unchanged from merely empty.
        m_sync.processPage(with(page({}, "t0", false), "campaigns", QJsonArray{campaign("c0")}));
        // The work order wo-0 points to an asset of this page and is fine; wo-1 points to
        // asset-404, which is stored nowhere. The page has the right shape, so it passes the type
        // checks and fails in the database, hence DatabaseException and not TypeError.
        QJsonObject reply = page(QJsonArray{asset(1)}, "t1", false,
                                 QJsonArray{workOrder("wo-0", "asset-1"), workOrder("wo-1", "asset-404")},
                                 QJsonArray{user("u-1")});
        reply.insert("campaigns", QJsonArray{campaign("c1")});
        QVERIFY_THROWS_EXCEPTION(DatabaseException, m_sync.processPage(reply));
        for (const char *table : {"properties", "floors", "spaces", "assets", "work_orders", "users"})
            QCOMPARE(count(table), 0);
        // Were the lists replaced outside the page's transaction, c1 would be here instead of c0.
        QCOMPARE(row("inventory_campaigns", "c0").value("id"), QVariant("c0"));
        QCOMPARE(count("inventory_campaigns"), 1);
        QCOMPARE(lastPull(), std::optional<QString>("t0"));
    }
};

// The class is declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included
// below, after the class.
QTEST_GUILESS_MAIN(TestSyncPage)
#include "tst_sync_page.moc"
