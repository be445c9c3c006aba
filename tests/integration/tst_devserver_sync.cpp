/*
 * Pulls from a running development server through the app's ApiClient and compares what arrives
 * with the records in the server's own store. One server is started for the whole class, so a
 * change made by one test stays for the next, and init() resets only the faults and the page size.
 * Tests that change data therefore note a position first, from check() or the last page of
 * pullAll(), and then pull from it. pullAll() walks the pages by sending each page's
 * serverTimestamp back as the cursor. The refusal test goes round ApiClient to read the bare
 * status.
 */
#include "core/api_client.h"
#include "core/epc_codec.h"
#include "demo_data.h"
#include "models/asset.h"
#include "models/user.h"
#include "models/work_order.h"
#include "server.h"
#include "support/await_task.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kSeed = QStringLiteral("sync-seed");
const QString kPassword = QStringLiteral("sync password 7");
// At 25 records a page, 120 assets alone need five pages. sinceBringsOnlyChanges() also indexes
// the tagged assets up to 21, so a smaller register must still hold at least 22 of them.
constexpr int kAssets = 120;
constexpr int kPageSize = 25;

ServerOptions syncOptions()
{
    ServerOptions options = demoOptions(kSeed, kPassword, kAssets);
    // faultsOnPull() sets its faults over HTTP at /__faults and expects a 200 there.
    options.enableFaults = true;
    options.pageSize = kPageSize;
    return options;
}

// Returns a set, so order and repeats are lost: a set smaller than its array means a repeated id.
// A record without the key adds an empty string.
QSet<QString> idsOf(const QJsonArray &records, const char *key = "id")
{
    QSet<QString> ids;
    for (const QJsonValue &record : records)
        ids.insert(record.toObject().value(key).toString());
    return ids;
}

// Puts store records in the form a page carries, so that one comparison covers content, count and
// order.
QJsonArray toArray(const QList<QJsonObject> &records)
{
    QJsonArray array;
    for (const QJsonObject &record : records)
        array.append(record);
    return array;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the one it is named after. Helpers stay in the plain private section so that they
// are not run as tests.
class TestDevServerSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before the server starts: from here on Qt's standard writable paths point to
        // test locations instead of the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(m_server.start(syncOptions(), {"technician"}, &error), qPrintable(error));
    }

    // Runs before every row, not just every test. A page size of 1 or a fault left over from a
    // failed row would otherwise reach the next one.
    void init()
    {
        m_server->faults().set({});
        m_server->setPageSize(kPageSize);
    }

    void cleanupTestCase() { m_server.stop(); }

    // The real client walks the pages the way a full pull does: the first without a cursor, each
    // following one with the previous page's serverTimestamp.
    void fullPullPages_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::newRow("one page") << 1000;
        QTest::newRow("several pages") << kPageSize;
        QTest::newRow("pages of one record") << 1;
    }

    void fullPullPages()
    {
        QFETCH(int, pageSize);
        m_server->setPageSize(pageSize);
        const QList<QJsonObject> pages = pullAll({});
        QVERIFY(!pages.isEmpty());

        const int assets = m_server->store().recordCount(Collection::Assets);
        const int orders = m_server->store().recordCount(Collection::WorkOrders);
        // Rounds the division up. With 120 assets and, say, 40 orders at 25 a page, (160 + 24) /
        // 25 gives 7: six full pages and one of ten. Assets and orders share the limit; users,
        // templates and campaign lists are not counted.
        QCOMPARE(pages.size(), (assets + orders + pageSize - 1) / pageSize);
        QJsonArray allAssets, allOrders;
        // Kept across the pages, since an order may come on a later page than its asset.
        QSet<QString> seenAssets;
        for (int i = 0; i < pages.size(); ++i) {
            const QJsonObject &page = pages.at(i);
            const QJsonArray pageAssets = page.value("assets").toArray();
            const QJsonArray pageOrders = page.value("workOrders").toArray();
            QVERIFY(pageAssets.size() + pageOrders.size() <= pageSize);
            // Also catches a walk that pullAll() gave up early, because its last page would still
            // say there is more.
            QCOMPARE(page.value("hasMore").toBool(), i + 1 < pages.size());
            // Enter this page's assets before looking at its orders, so that an order may share a
            // page with its asset.
            for (const QJsonValue &asset : pageAssets)
                seenAssets.insert(asset.toObject().value("id").toString());
            // An order arrives with its asset or after it, never before.
            for (const QJsonValue &order : pageOrders)
                QVERIFY2(seenAssets.contains(order.toObject().value("asset_id").toString()),
                         qPrintable(QStringLiteral("page %1").arg(i)));
            for (const QJsonValue &value : pageAssets)
                allAssets.append(value);
            for (const QJsonValue &value : pageOrders)
                allOrders.append(value);
            // Users and templates come with the first page; campaign lists with every page.
            QCOMPARE(page.value("users").toArray().size(), i == 0 ? 4 : 0);
            QCOMPARE(page.value("templates").toArray().isEmpty(), i > 0);
            QCOMPARE(page.value("campaigns").toArray(),
                     toArray(m_server->store().records(Collection::InventoryCampaigns)));
            QCOMPARE(page.value("assignments").toArray(),
                     toArray(m_server->store().records(Collection::InventoryAssignments)));
        }
        // The count finds missing records and the distinct ids find repeats: 120 assets with one
        // sent twice in place of another would pass the first check but give only 119 ids.
        QCOMPARE(allAssets.size(), assets);
        QCOMPARE(idsOf(allAssets).size(), assets);
        QCOMPARE(allOrders.size(), orders);
        QCOMPARE(idsOf(allOrders).size(), orders);

        // Nothing changed since: the staleness check says what the last page said.
        QCOMPARE(check(), pages.last().value("serverTimestamp").toString());
    }

    // "since" with any earlier serverTimestamp or an ISO time brings exactly what changed after it.
    void sinceBringsOnlyChanges_data()
    {
        QTest::addColumn<QString>("form");
        // Each row changes the assets at pick and pick + 1. The gap of ten leaves room for the
        // list to shift when an earlier row has removed a tag.
        QTest::addColumn<int>("pick"); // which tagged assets to change, so that every row changes others
        QTest::newRow("serverTimestamp") << "token" << 0;
        QTest::newRow("UTC time") << "utc" << 10;
        QTest::newRow("time without zone") << "plain" << 20;
    }

    void sinceBringsOnlyChanges()
    {
        QFETCH(QString, form);
        QFETCH(int, pick);
        const QString before = pullAll({}).last().value("serverTimestamp").toString();
        QThread::msleep(3); // the change must be later than the time taken
        // The sleeps on both sides keep this time apart from the last change and from the next one
        // at millisecond resolution. If the previous change was at .100, this is .103 or later and
        // the upload .106 or later.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QThread::msleep(3);
        // Both time forms print the same UTC moment, one ending in Z and one without a zone. The
        // row without a zone passes only if the server reads such a time as UTC.
        const QString since = form == "token" ? before
                              : form == "utc" ? now.toString(Qt::ISODateWithMs)
                                              : now.toString("yyyy-MM-ddTHH:mm:ss.zzz");

        const QList<QJsonObject> tagged = taggedAssets();
        const QJsonObject first = tagged.at(pick), second = tagged.at(pick + 1);
        // Two ways to send no tag: a null beside a new status, and CLEAR with unassign_tag. Both
        // assets have to turn up in the next pull.
        const QJsonArray sweeps{
            QJsonObject{
                {"asset_id", first.value("id")}, {"status", "Missing"}, {"rfid_tag", QJsonValue::Null}},
            QJsonObject{{"asset_id", second.value("id")}, {"rfid_tag", "CLEAR"}, {"unassign_tag", true}}};
        QCOMPARE(post("/api/sync/mobile-upload", sweeps).status, 200);

        const QList<QJsonObject> pages = pullAll(since);
        // The two assets and any orders that come with them have to fit into one page of 25.
        QCOMPARE(pages.size(), 1);
        const QJsonArray assets = pages.first().value("assets").toArray();
        QCOMPARE(idsOf(assets), (QSet<QString>{first.value("id").toString(), second.value("id").toString()}));
        // How many orders come along is left open, but none may belong to an asset that did not
        // change.
        for (const QJsonValue &order : pages.first().value("workOrders").toArray())
            QVERIFY(idsOf(assets).contains(order.toObject().value("asset_id").toString()));
        QVERIFY(pages.first().value("serverTimestamp").toString() != before);
        QCOMPARE(check(), pages.first().value("serverTimestamp").toString());

        // And after that, nothing.
        const QJsonObject quiet = pullAll(check()).first();
        QVERIFY(quiet.value("assets").toArray().isEmpty());
        QVERIFY(quiet.value("workOrders").toArray().isEmpty());
        QVERIFY(!quiet.value("hasMore").toBool());
    }

    // A work order changed before its asset moves behind it, on a later page if need be.
    void workOrderFollowsItsChangedAsset()
    {
        // Taken before both changes, so that the pull below covers the order and the asset.
        const QString before = check();
        const QJsonObject order = m_server->store().records(Collection::WorkOrders).first();
        QCOMPARE(post("/api/work-orders/update-status",
                      QJsonObject{{"id", order.value("id")}, {"status", "Closed"}})
                     .status,
                 200);
        QCOMPARE(post("/api/sync/mobile-upload",
                      QJsonArray{QJsonObject{{"asset_id", order.value("asset_id")}, {"status", "Loaned"}}})
                     .status,
                 200);
        // One record a page makes the sequence visible. The order was changed first, yet the asset
        // has to fill page 0 and the order page 1; exactly two pages also means that no other
        // asset or order came along.
        m_server->setPageSize(1);
        const QList<QJsonObject> pages = pullAll(before);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).value("assets").toArray().first().toObject().value("id"),
                 order.value("asset_id"));
        const QJsonObject delivered = pages.at(1).value("workOrders").toArray().first().toObject();
        QCOMPARE(delivered.value("id"), order.value("id"));
        QCOMPARE(delivered.value("status").toString(), QStringLiteral("Closed"));
    }

    void assignedToLimitsWorkOrders()
    {
        const QString technician = m_server->demoUsers().at(0).id;
        QJsonArray orders;
        for (const QJsonObject &page : pullAll({}, technician))
            for (const QJsonValue &order : page.value("workOrders").toArray())
                orders.append(order);
        int expected = 0;
        // The comparison counts as 0 or 1.
        for (const QJsonObject &order : m_server->store().records(Collection::WorkOrders))
            expected += order.value("assigned_to").toString() == technician;
        // Without this, a user with no orders would let the count below pass as 0 against 0.
        QVERIFY(expected > 0);
        QCOMPARE(orders.size(), expected);
        QCOMPARE(idsOf(orders, "assigned_to"), QSet<QString>{technician});
    }

    // %23 is an encoded #, which written plainly in a URL would start the fragment. A plain time
    // is accepted as since, as sinceBringsOnlyChanges() shows, but has to be refused as a cursor.
    void positionsRefused_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("since not a time") << "since=yesterday";
        QTest::newRow("since with broken mark") << "since=2025-01-01T00:00:00.000Z%23abc";
        QTest::newRow("cursor a plain time") << "cursor=2025-01-01T00:00:00.000Z";
        QTest::newRow("cursor with negative number") << "cursor=2025-01-01T00:00:00.000Z%23ab.-4";
    }

    void positionsRefused()
    {
        QFETCH(QString, query);
        const Reply reply =
            call(m_server.port(), "GET", "/api/sync/mobile-pull?" + query, {}, m_server.bearer("technician"));
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.error().isEmpty());
    }

    // A position from an earlier generation of the register cannot be compared: everything comes again.
    void foreignPositionBringsEverything()
    {
        // Has the shape of a real position, with a number that is not negative, so it must be
        // accepted where the rows of positionsRefused() get 400. The # stays plain because it goes
        // through the client's query map.
        const QString foreign = QStringLiteral("2025-01-01T00:00:00.000Z#00000000.999999");
        const QList<QJsonObject> pages = pullAll(foreign);
        int assets = 0;
        for (const QJsonObject &page : pages)
            assets += page.value("assets").toArray().size();
        QCOMPARE(assets, m_server->store().recordCount(Collection::Assets));
    }

    // The fault switches apply to the pull as to everything else; the client sees each kind of failure.
    void faultsOnPull_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("expected"); // part of the client's error text
        QTest::newRow("failure") << QByteArray(R"({"fail_next": 1, "fail_status": 503})")
                                 << "ApiException(503)";
        // Qt sends a request again once when the connection closes before any reply: drop both.
        QTest::newRow("dropped") << QByteArray(R"({"drop_next": 2})")
                                 << "HttpException: Connection closed before full header was received";
        QTest::newRow("truncated") << QByteArray(R"({"malformed_next": 1})")
                                   << "FormatException: The response is not JSON: ";
    }

    void faultsOnPull()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, expected);
        QJsonObject settings = QJsonDocument::fromJson(fault).object();
        // Limits the fault to the sync endpoints, so that a request to another path does not meet
        // it.
        settings.insert("path_prefix", "/api/sync/");
        QCOMPARE(call(m_server.port(), "POST", "/__faults", QJsonDocument(settings).toJson()).status, 200);

        ApiClient client(m_server->baseUrl(), m_server.token("technician"));
        // awaitTask() hands back the error for inspection, which the helpers' await() calls do not
        // need.
        const auto failed = awaitTask(client.get("/api/sync/mobile-pull"));
        QVERIFY(failed.error);
        QVERIFY2(failed.describe().contains(expected), qPrintable(failed.describe()));
        // The same client must recover once the fault is used up. In the dropped row the first
        // get() takes both drops, the request and Qt's own repeat, so this one gets through.
        const auto again = awaitTask(client.get("/api/sync/mobile-pull"));
        QVERIFY2(!again.error, qPrintable(again.describe()));
        QVERIFY(again.value->toObject().contains("serverTimestamp"));
    }

private:
    Reply post(const QString &path, const QJsonValue &body)
    {
        return m_server.post("technician", path, body);
    }

    // Asks with check=1 for the current position only. A reply without serverTimestamp gives an
    // empty string, which pullAll() would take as a full pull.
    QString check()
    {
        ApiClient client(m_server->baseUrl(), m_server.token("technician"));
        return await(client.get("/api/sync/mobile-pull", QMap<QString, QString>{{"check", "1"}}))
            .toObject()
            .value("serverTimestamp")
            .toString();
    }

    // Every page of one pull through the app's own client.
    QList<QJsonObject> pullAll(const QString &since, const QString &assignedTo = {})
    {
        ApiClient client(m_server->baseUrl(), m_server.token("technician"));
        QList<QJsonObject> pages;
        QString cursor;
        do {
            // since goes out with every page, and the cursor joins it from the second page on.
            QMap<QString, QString> query;
            if (!since.isEmpty()) query.insert("since", since);
            if (!cursor.isEmpty()) query.insert("cursor", cursor);
            if (!assignedTo.isEmpty()) query.insert("assigned_to", assignedTo);
            const QJsonObject page = await(client.get("/api/sync/mobile-pull", query)).toObject();
            pages.append(page);
            cursor = page.value("serverTimestamp").toString();
            // An empty cursor would ask for the first page again without end. The page limit ends
            // a server that always reports more, and it also bounds the one-record row of
            // fullPullPages(): the register must stay near a thousand records at most.
            if (cursor.isEmpty() || pages.size() > 1000) break;
        } while (pages.last().value("hasMore").toBool());
        return pages;
    }

    // A tag that is null or absent is not a string and is left out.
    QList<QJsonObject> taggedAssets() const
    {
        QList<QJsonObject> tagged;
        for (const QJsonObject &asset : m_server->store().records(Collection::Assets))
            if (asset.value("rfid_tag").isString()) tagged.append(asset);
        return tagged;
    }

    // The dot reaches the fixture's HTTP helpers and tokens, the arrow the running server itself
    // with its store, faults and page size.
    ServerFixture m_server;
};

// Network requests need an application object and its event loop, but nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestDevServerSync)
#include "tst_devserver_sync.moc"
