/*
 * Starts one server on generated demo data, sends it HTTP requests the way clients do, and
 * compares each reply with the server's store, which the test reads directly in the same process.
 * The cases share that server, so whatever one of them uploads stays there for those that follow.
 * Cases that need an asset of their own therefore get it from taggedAsset(), and sweep and
 * assignment counts are compared with a value taken just before the request. initTestCase() has to
 * run first, because it starts the server and collects the tagged assets that the helper deals
 * out.
 */
#include "server.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("actions password 5");

} // namespace

// What the server does with what clients push: offline records, audit results, custody calls,
// disposals and work-order status changes.
class TestDevServerActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to come before the server starts: from here on QStandardPaths answers with test
        // locations, so files placed through it stay away from the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(m_server.start(demoOptions("actions-seed", kPassword, 80),
                                {"technician", "manager", "custodian"}, &error),
                 qPrintable(error));
        // isString() leaves out assets whose tag is null or absent. The upload cases need an old
        // tag to keep, replace or remove, so only tagged assets are of use to them.
        for (const QJsonObject &asset : m_server->store().records(Collection::Assets))
            if (asset.value("rfid_tag").isString()) m_tagged.append(asset.value("id").toString());
    }

    void cleanupTestCase() { m_server.stop(); }

    // Gives eleven rows, two GET and nine POST. The pull path appears with and without its query,
    // so that the check=1 form is shown to need a token too.
    void everyEndpointNeedsToken_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        for (const char *path : {"/api/sync/mobile-pull", "/api/sync/mobile-pull?check=1"})
            QTest::addRow("GET %s", path) << "GET" << path;
        for (const char *path :
             {"/api/sync/mobile-upload", "/api/inventory/assignments", "/api/custody/accept",
              "/api/custody/reject", "/api/custody/return", "/api/custody/transfer", "/api/approvals/request",
              "/api/assets/batch-dispose", "/api/work-orders/update-status"})
            QTest::addRow("POST %s", path) << "POST" << path;
    }

    // Tries each endpoint twice: with no Authorization header, and with a bearer token of 64 f
    // characters that no login handed out. Both have to end in 401.
    void everyEndpointNeedsToken()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        const qsizetype before = m_server->store().uploadedSweeps().size();
        const Reply reply = call(m_server.port(), method, path, "[]");
        QCOMPARE(reply.status, 401);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the comma inside the braces.
        QCOMPARE(reply.json(), (QJsonObject{{"error", "Unauthorized"}}));
        QCOMPARE(call(m_server.port(), method, path, "[]", "Bearer " + QString(64, 'f')).status, 401);
        QCOMPARE(m_server->store().uploadedSweeps().size(), before);
    }

    // Each record changes its asset as the device recorded it; the change is then pulled by others.
    void uploadAppliesRecords_data()
    {
        QTest::addColumn<QJsonObject>("record"); // asset_id is filled in
        QTest::addColumn<QString>("status");     // expected afterwards; "{old}" = unchanged
        QTest::addColumn<QString>("tag");        // "{old}", "{null}" or the text
        QTest::addColumn<bool>("pulledAgain");
        // Has to differ from the old tag of the asset used, or the row would show no change and no
        // legacy tag.
        const QString tag = QStringLiteral("000120010003000400000777");
        QTest::newRow("status") << QJsonObject{{"status", "Missing"}, {"rfid_tag", "{old}"}} << "Missing"
                                << "{old}" << true;
        QTest::newRow("new tag") << QJsonObject{{"rfid_tag", tag}} << "{old}" << tag << true;
        // Removal is asked for by unassign_tag. This row sends the text CLEAR along with it and
        // the next one an empty text; in both the stored tag must become null, not that text.
        QTest::newRow("tag removed") << QJsonObject{{"rfid_tag", "CLEAR"}, {"unassign_tag", true}} << "{old}"
                                     << "{null}" << true;
        QTest::newRow("unassign with empty tag")
            << QJsonObject{{"rfid_tag", ""}, {"unassign_tag", true}} << "{old}"
            << "{null}" << true;
        // Sends the tag the asset already has and a null status. Neither counts as a change, so
        // the asset must not turn up in the next pull.
        QTest::newRow("nothing new") << QJsonObject{{"rfid_tag", "{old}"}, {"status", QJsonValue::Null}}
                                     << "{old}"
                                     << "{old}" << false;
    }

    // Uploads one record and follows it through four places: the reply, the list of stored sweeps,
    // the asset in the store, and a pull from the position held before the upload.
    void uploadAppliesRecords()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, status);
        QFETCH(QString, tag);
        QFETCH(bool, pulledAgain);
        // The row name serves as the key, so each row works on a different asset and still sees it
        // as generated.
        const QJsonObject asset = taggedAsset(QTest::currentDataTag());
        const QString oldTag = asset.value("rfid_tag").toString();
        record.insert("asset_id", asset.value("id"));
        record.insert("space_id", asset.value("space_id"));
        // The data function runs without knowing which asset a row will get, so the placeholder is
        // replaced by the real tag here.
        if (record.value("rfid_tag") == QJsonValue("{old}")) record.insert("rfid_tag", oldTag);
        // Has to be read before the upload. The later pull asks for what changed after this
        // position, which leaves out the changes of earlier rows.
        const QString before = m_server->store().position().text();

        const Reply reply = m_server.post("technician", "/api/sync/mobile-upload", QJsonArray{record});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("count").toInt(), 1);
        // The sweep is kept as it was sent, with a null status or the text CLEAR still in it, even
        // though the asset itself is given other values.
        QCOMPARE(m_server->store().uploadedSweeps().last(), record);

        const QJsonObject after = *m_server->store().record(Collection::Assets, asset.value("id").toString());
        QCOMPARE(after.value("status"), status == "{old}" ? asset.value("status") : QJsonValue(status));
        const QJsonValue expectedTag = tag == "{old}"    ? QJsonValue(oldTag)
                                       : tag == "{null}" ? QJsonValue()
                                                         : tag;
        // toString() gives an empty text for null as well as for "", so this line alone could not
        // tell a removed tag from an empty one. The isNull() check after it settles that.
        QCOMPARE(after.value("rfid_tag").toString(), expectedTag.toString());
        QCOMPARE(after.value("rfid_tag").isNull(), tag == "{null}");
        // A tag that is replaced or removed moves to legacy_rfid_tag. For example, the "new tag"
        // row ends with the new text in rfid_tag and the generated one in legacy_rfid_tag.
        if (tag != "{old}") QCOMPARE(after.value("legacy_rfid_tag").toString(), oldTag);
        const QJsonArray pulled = m_server.pullSince("technician", before).value("assets").toArray();
        // The upload names one asset, so the pull holds exactly that one if it changed and none if
        // it did not.
        QCOMPARE(pulled.size(), pulledAgain ? 1 : 0);
        if (pulledAgain) QCOMPARE(pulled.first().toObject(), after);
    }

    // A record from another room moves the asset there, with every location member.
    void uploadMovesAsset()
    {
        const QJsonObject asset = taggedAsset("move");
        const QList<QJsonObject> spaces = m_server->store().records(Collection::Spaces);
        // Takes the last room unless the asset is already there, then the first. With two or more
        // rooms the target differs from the asset's present one, so the upload is a real move.
        const QJsonObject target =
            spaces.last().value("id") != asset.value("space_id") ? spaces.last() : spaces.first();
        QCOMPARE(m_server
                     .post("technician", "/api/sync/mobile-upload",
                           QJsonArray{QJsonObject{{"asset_id", asset.value("id")},
                                                  {"space_id", target.value("id")}}})
                     .status,
                 200);
        const QJsonObject moved = *m_server->store().record(Collection::Assets, asset.value("id").toString());
        // The record carries only the room's id. The floor is looked up through the room to get
        // the values the server has to work out for itself.
        const QJsonObject floor =
            *m_server->store().record(Collection::Floors, target.value("floor_id").toString());
        QCOMPARE(moved.value("space_id"), target.value("id"));
        QCOMPARE(moved.value("space_name"), target.value("name"));
        QCOMPARE(moved.value("space_epc_code"), target.value("epc_code"));
        QCOMPARE(moved.value("floor_id"), floor.value("id"));
        QCOMPARE(moved.value("floor_level"), floor.value("level"));
        QCOMPARE(moved.value("property_id"), floor.value("property_id"));
    }

    // An unknown asset id does not make the upload fail. The record is stored and counted like the
    // others and its id is reported back, while the known asset in the same upload is still
    // updated.
    void uploadKeepsUnknownAssets()
    {
        const QJsonObject asset = taggedAsset("unknown");
        const QJsonArray records{QJsonObject{{"asset_id", "no-such-asset"}, {"status", "Missing"}},
                                 QJsonObject{{"asset_id", asset.value("id")}, {"status", "In Storage"}}};
        const Reply reply = m_server.post("technician", "/api/sync/mobile-upload", records);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("count").toInt(), 2);
        QCOMPARE(reply.json().value("unknownAssetIds").toArray(), QJsonArray{"no-such-asset"});
        // Earlier cases have added sweeps of their own, so only the last two are compared, in the
        // order in which they were sent.
        const QList<QJsonObject> stored = m_server->store().uploadedSweeps();
        QCOMPARE(stored.mid(stored.size() - 2),
                 (QList<QJsonObject>{records[0].toObject(), records[1].toObject()}));
        QCOMPARE(m_server->store().record(Collection::Assets, asset.value("id").toString())->value("status"),
                 QJsonValue("In Storage"));
    }

    // The text {id} stands for a real asset id, so that a row fails for the one thing its name
    // says and not for an unknown asset.
    void uploadRefusesMalformed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object, not a list") << QByteArray(R"({"asset_id": "a"})");
        QTest::newRow("not JSON") << QByteArray("asset_id=a");
        // The first element is well formed and the second is not, which shows that a good record
        // is not stored ahead of a bad one.
        QTest::newRow("element not an object") << QByteArray(R"([{"asset_id": "{id}"}, 5])");
        QTest::newRow("asset id missing") << QByteArray(R"([{"status": "Missing"}])");
        QTest::newRow("asset id a number") << QByteArray(R"([{"asset_id": 12}])");
        QTest::newRow("status a number") << QByteArray(R"([{"asset_id": "{id}", "status": 3}])");
        QTest::newRow("unassign as text") << QByteArray(R"([{"asset_id": "{id}", "unassign_tag": "yes"}])");
        // Written as an ordinary literal because a raw one would keep \xff and \xfe as typed
        // characters. Those two bytes never occur in valid UTF-8.
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"asset_id\": \"{id}\", \"status\": \"\xff\xfe\"}]");
    }

    void uploadRefusesMalformed()
    {
        QFETCH(QByteArray, body);
        const QJsonObject asset = taggedAsset(QTest::currentDataTag());
        body.replace("{id}", asset.value("id").toString().toUtf8());
        const qsizetype before = m_server->store().uploadedSweeps().size();
        // Goes through call() with a bearer header because the body must reach the server as these
        // exact bytes; some rows are not JSON at all.
        const Reply reply =
            call(m_server.port(), "POST", "/api/sync/mobile-upload", body, m_server.bearer("technician"));
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.error().isEmpty());
        QCOMPARE(m_server->store().uploadedSweeps().size(), before); // all or nothing
        // Compares the whole asset with the copy taken before the request, so a change to any
        // member would show.
        QCOMPARE(*m_server->store().record(Collection::Assets, asset.value("id").toString()), asset);
    }

    // Audit results update the campaign's assignment, or add one for an asset found unexpectedly.
    void auditResultsStored()
    {
        const QJsonObject assigned = m_server->store().records(Collection::InventoryAssignments).first();
        const QString campaign = assigned.value("campaign_id").toString();
        QSet<QString> assignedAssets;
        // Gathers the assets of all assignments, whatever their campaign, so that the stray asset
        // chosen next has no assignment anywhere.
        for (const QJsonObject &assignment : m_server->store().records(Collection::InventoryAssignments))
            assignedAssets.insert(assignment.value("asset_id").toString());
        QJsonObject stray;
        // There is no break, so the last asset without an assignment is the one kept.
        for (const QJsonObject &asset : m_server->store().records(Collection::Assets))
            if (!assignedAssets.contains(asset.value("id").toString())) stray = asset;
        const QString auditor = m_server->demoUsers().at(0).id;
        // One result for each outcome: an assignment that exists and is updated, an asset with no
        // assignment, for which one is added, and a campaign that does not exist, which is only
        // reported.
        const QJsonArray results{QJsonObject{{"campaign_id", campaign},
                                             {"asset_id", assigned.value("asset_id")},
                                             {"auditor_id", auditor},
                                             {"actual_space", assigned.value("expected_space")},
                                             {"variance", "None"},
                                             {"notes", QJsonValue::Null}},
                                 QJsonObject{{"campaign_id", campaign},
                                             {"asset_id", stray.value("id")},
                                             {"auditor_id", auditor},
                                             {"actual_space", "room-x"},
                                             {"variance", "Misplaced"},
                                             {"notes", "Found in hallway."}},
                                 QJsonObject{{"campaign_id", "no-such-campaign"},
                                             {"asset_id", stray.value("id")},
                                             {"variance", "None"}}};
        const int before = m_server->store().recordCount(Collection::InventoryAssignments);
        const Reply reply = m_server.post("technician", "/api/inventory/assignments", results);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("unknownCampaignIds").toArray(), QJsonArray{"no-such-campaign"});
        // Three results make the count grow by one: the first updates in place, the second adds,
        // and the third stores no assignment.
        QCOMPARE(m_server->store().recordCount(Collection::InventoryAssignments), before + 1);

        const QJsonObject updated =
            *m_server->store().record(Collection::InventoryAssignments, assigned.value("id").toString());
        QCOMPARE(updated.value("variance").toString(), QStringLiteral("None"));
        QCOMPARE(updated.value("auditor_id").toString(), auditor);
        // The uploaded result has no checked_at, so the value cannot have come from the client.
        QVERIFY(!updated.value("checked_at").toString().isEmpty());
        QJsonObject added;
        // The stray asset had no assignment before the upload, so a match here is the added one.
        for (const QJsonObject &assignment : m_server->store().records(Collection::InventoryAssignments))
            if (assignment.value("asset_id") == stray.value("id")) added = assignment;
        // The result did not name an expected room. It has to be the room the register holds for
        // the asset, while actual_space keeps what the auditor sent.
        QCOMPARE(added.value("expected_space"), stray.value("space_id"));
        QCOMPARE(added.value("actual_space").toString(), QStringLiteral("room-x"));
        QCOMPARE(added.value("notes").toString(), QStringLiteral("Found in hallway."));

        // A single object is refused even with a campaign id, since the endpoint takes a list. The
        // request after it sends a list whose element lacks campaign_id, which is refused too.
        QCOMPARE(
            m_server.post("technician", "/api/inventory/assignments", QJsonObject{{"campaign_id", campaign}})
                .status,
            400);
        QCOMPARE(
            m_server
                .post("technician", "/api/inventory/assignments", QJsonArray{QJsonObject{{"asset_id", "a"}}})
                .status,
            400);
    }

private:
    // A tagged asset of its own for each use, so that the cases do not see each other's changes.
    QJsonObject taggedAsset(const QString &use)
    {
        // The number of uses so far is the index of the next free asset: the first use gets index
        // 0, the second index 1. A known use gets its earlier asset again. The cases have fifteen
        // different uses, so the generated data must hold at least that many tagged assets,
        // because at() does not allow an index past the end.
        if (!m_assetFor.contains(use)) m_assetFor.insert(use, m_tagged.at(m_assetFor.size()));
        return *m_server->store().record(Collection::Assets, m_assetFor.value(use));
    }

    ServerFixture m_server;
    QStringList m_tagged; // ids of the assets generated with a tag
    // Maps the name of a use to an asset id. It holds ids and not objects, so taggedAsset()
    // returns the asset as it is in the store at that moment.
    QHash<QString, QString> m_assetFor;
};

// Runs the slots with a QCoreApplication and no GUI. The .moc include that follows is needed
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDevServerActions)
#include "tst_devserver_actions.moc"
