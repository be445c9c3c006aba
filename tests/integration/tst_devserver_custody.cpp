/*
 * Sends custody, approval, disposal and work-order calls to a demo server and checks the reply,
 * the stored record and the log of received calls together. One server and store last for the
 * whole class, so changes stay in place between tests. To keep them apart, the tests use different
 * positions in m_assets, and a new test should take a free one. The custody tests first put an
 * asset into a known state with holdAs, then act on it over HTTP. Since the log grows too, the
 * custody tests compare its size with a count taken just before the call.
 */
#include "server.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("custody password 9");

} // namespace

// Custody calls, approval requests, disposals and work-order status changes.
class TestDevServerCustody : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(m_server.start(demoOptions("custody-seed", kPassword, 60),
                                {"technician", "manager", "admin", "custodian"}, &error),
                 qPrintable(error));
        // A snapshot from before any test has run. Later changes in the store don't show up in it,
        // which lets tests use it as the "before" state.
        m_assets = m_server->store().records(Collection::Assets);
    }

    void cleanupTestCase() { m_server.stop(); }

    void custodyActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("before"); // status before, or empty for no custody record
        QTest::addColumn<QString>("heldBy"); // user name holding it before, or empty
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("custodian"); // user name, or empty for none
        QTest::newRow("accept") << "accept"
                                << "custodian"
                                << "Pending Acceptance"
                                << "custodian"
                                << "Active"
                                << "custodian";
        // Rejecting and returning end alike, with the record kept as "Unassigned" and nobody
        // holding it.
        QTest::newRow("reject") << "reject"
                                << "custodian"
                                << "Pending Acceptance"
                                << "custodian"
                                << "Unassigned"
                                << "";
        QTest::newRow("return") << "return"
                                << "custodian"
                                << "Active"
                                << "custodian"
                                << "Unassigned"
                                << "";
        // The manager doesn't hold the asset but may still transfer it. The new holder has to
        // accept first, so the result is "Pending Acceptance" and not "Active".
        QTest::newRow("transfer") << "transfer"
                                  << "manager"
                                  << "Active"
                                  << "custodian"
                                  << "Pending Acceptance"
                                  << "technician";
        QTest::newRow("transfer by the holder") << "transfer"
                                                << "custodian"
                                                << "Active"
                                                << "custodian"
                                                << "Pending Acceptance"
                                                << "technician";
        // With no custody record there is no holder whose permission is needed, so a custodian may
        // assign the asset.
        QTest::newRow("assign an asset nobody holds") << "transfer"
                                                      << "custodian"
                                                      << ""
                                                      << ""
                                                      << "Pending Acceptance"
                                                      << "technician";
        // An admin may redirect an assignment that is still pending; custodyOutOfTurn shows that
        // the custodian it is waiting for may not.
        QTest::newRow("manager reassigns a pending asset") << "transfer"
                                                           << "admin"
                                                           << "Pending Acceptance"
                                                           << "custodian"
                                                           << "Pending Acceptance"
                                                           << "technician";
    }

    void custodyActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, user);
        QFETCH(QString, before);
        QFETCH(QString, heldBy);
        QFETCH(QString, status);
        QFETCH(QString, custodian);
        // Position 7 must have no custody record at the start. One row uses it, since that row's
        // transfer creates a record. "accept" takes 1 and the other rows share 2, which works
        // because holdAs overwrites the record each time.
        const QJsonObject asset = m_assets.at(before.isEmpty()                                     ? 7
                                              : QTest::currentDataTag() == QLatin1String("accept") ? 1
                                                                                                   : 2);
        holdAs(asset, before, heldBy);
        // The call names the asset by its QR code, while the store is read by asset id below.
        QJsonObject body{{"qrCode", asset.value("qr_code")}};
        if (action == "transfer") {
            body.insert("toUserId", m_server.userId("technician"));
            body.insert("notes", "For the night shift");
        }
        // Four rows log under "custody/transfer", so the absolute size depends on the rows that
        // ran before; the growth by one does not.
        const qsizetype logged = m_server->store().received("custody/" + action).size();

        const Reply reply = m_server.post(user, "/api/custody/" + action, body);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json().value("success").toBool());
        // A custody record has the same id as its asset, including one the server has just created
        // for an asset nobody held.
        const QJsonObject record =
            *m_server->store().record(Collection::Custody, asset.value("id").toString());
        QCOMPARE(record.value("status").toString(), status);
        // toString() gives an empty string for a null or missing custodian, so both count as held
        // by nobody.
        QCOMPARE(record.value("custodian_user_id").toString(),
                 custodian.isEmpty() ? QString() : m_server.userId(custodian));
        // The reply must carry the record exactly as stored, not a shortened form.
        QCOMPARE(reply.json().value("custody").toObject(), record);
        if (action == "transfer") { // a new assignment: nothing of the last holder's acceptance stays
            // holdAs writes accepted_at for pending records too, so its absence shows that the
            // transfer removed it. On the asset without a record it shows that none was added.
            QVERIFY(!record.contains("accepted_at"));
            QCOMPARE(record.value("assigned_by").toString(), m_server.userId(user));
        }
        const QList<LogEntry> log = m_server->store().received("custody/" + action);
        QCOMPARE(log.size(), logged + 1);
        // The log keeps the body as it was sent, here with the recipient and the notes of a
        // transfer.
        QCOMPARE(log.last().body.toObject(), body);
        QCOMPARE(log.last().userId, m_server.userId(user));
    }

    // An action that does not fit the record's state, or comes from someone who may not take it.
    void custodyOutOfTurn_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("heldBy");
        QTest::addColumn<int>("status");
        // The rows follow one split: 409 when the record's state doesn't allow the action, 403
        // when the state fits but the caller may not act on it.
        QTest::newRow("accept what is active") << "accept"
                                               << "custodian"
                                               << "Active"
                                               << "custodian" << 409;
        QTest::newRow("accept with no record") << "accept"
                                               << "custodian"
                                               << ""
                                               << "" << 409;
        // Here the state is right for accepting, but the assignment is waiting for the technician.
        QTest::newRow("accept another's assignment") << "accept"
                                                     << "custodian"
                                                     << "Pending Acceptance"
                                                     << "technician" << 403;
        QTest::newRow("reject what was handed back") << "reject"
                                                     << "custodian"
                                                     << "Unassigned"
                                                     << "" << 409;
        QTest::newRow("return before accepting") << "return"
                                                 << "custodian"
                                                 << "Pending Acceptance"
                                                 << "custodian" << 409;
        QTest::newRow("return another's asset") << "return"
                                                << "custodian"
                                                << "Active"
                                                << "technician" << 403;
        // A manager may transfer what another user holds, as custodyActions shows, but may not
        // return it for them.
        QTest::newRow("manager returns another's asset") << "return"
                                                         << "manager"
                                                         << "Active"
                                                         << "technician" << 403;
        QTest::newRow("transfer another's asset") << "transfer"
                                                  << "custodian"
                                                  << "Active"
                                                  << "technician" << 403;
        // Being named on a pending assignment isn't enough to pass it on; it has to be accepted
        // first.
        QTest::newRow("transfer a pending assignment") << "transfer"
                                                       << "custodian"
                                                       << "Pending Acceptance"
                                                       << "custodian" << 409;
    }

    void custodyOutOfTurn()
    {
        QFETCH(QString, action);
        QFETCH(QString, user);
        QFETCH(QString, before);
        QFETCH(QString, heldBy);
        QFETCH(int, status);
        // Refused calls change nothing, so position 8 keeps having no record and can be shared
        // with byQr. Position 4 is set up again by holdAs for each row.
        const QJsonObject asset = m_assets.at(before.isEmpty() ? 8 : 4);
        holdAs(asset, before, heldBy);
        // Kept as an optional so that one comparison covers both cases: an existing record is
        // unchanged, and a missing one has not been created.
        const std::optional<QJsonObject> recordBefore =
            m_server->store().record(Collection::Custody, asset.value("id").toString());
        QJsonObject body{{"qrCode", asset.value("qr_code")}};
        // The recipient is a real user, so a refused transfer can't be blamed on an unknown
        // recipient.
        if (action == "transfer") body.insert("toUserId", m_server.userId("manager"));
        const qsizetype logged = m_server->store().received("custody/" + action).size();

        const Reply reply = m_server.post(user, "/api/custody/" + action, body);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.error().isEmpty());
        QCOMPARE(m_server->store().record(Collection::Custody, asset.value("id").toString()), recordBefore);
        // A refused action must not appear in the log of received calls.
        QCOMPARE(m_server->store().received("custody/" + action).size(), logged);
    }

    // A scanned code: the asset and its custody record, nulls for what is not there.
    void byQr_data()
    {
        QTest::addColumn<QString>("before"); // "-" for an unknown code
        QTest::addColumn<int>("status");
        QTest::newRow("held") << "Active" << 200;
        QTest::newRow("no custody record") << "" << 200;
        QTest::newRow("unknown code") << "-" << 404;
    }

    void byQr()
    {
        QFETCH(QString, before);
        QFETCH(int, status);
        // The unknown-code row lands on position 6 as well, but never uses that asset.
        const QJsonObject asset = m_assets.at(before.isEmpty() ? 8 : 6);
        if (before != "-") holdAs(asset, before, "custodian");
        // The space, "&" and "=" are chosen to test the encoding of the query.
        const QString code =
            before == "-" ? QStringLiteral("QR-NOPE 7&x=1") : asset.value("qr_code").toString();
        // Without percent-encoding the "&" would end the value, and "x=1" would arrive as a
        // parameter of its own.
        const Reply reply = m_server.get("custodian", "/api/assets/by-qr?qrCode=" +
                                                          QString::fromUtf8(QUrl::toPercentEncoding(code)));
        QCOMPARE(reply.status, status);
        if (status != 200) {
            // The message must contain the whole code, which shows that it was decoded back to the
            // original text.
            QVERIFY(reply.error().contains(code));
            return;
        }
        const QJsonObject json = reply.json();
        // Compared with the snapshot, so no earlier test may change the asset records at positions
        // 6 and 8. Custody changes don't matter here, as they are kept in another collection.
        QCOMPARE(json.value("asset").toObject(), asset);
        const QJsonValue custody = json.value("custody");
        if (before.isEmpty()) {
            // An explicit null is required; a member left out would be undefined and fail this
            // check.
            QVERIFY(custody.isNull());
            return;
        }
        QCOMPARE(custody.toObject().value("status").toString(), before);
        QCOMPARE(custody.toObject().value("custodian_user_id").toString(), m_server.userId("custodian"));
        // Reached by the "held" row alone, as the other two have returned by now. Without the
        // parameter the answer is 400, not the 404 of an unknown code.
        QCOMPARE(m_server.get("custodian", "/api/assets/by-qr").status, 400);
    }

    void custodyRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown QR code") << "accept" << QByteArray(R"({"qrCode": "QR-NOPE-1"})") << 404;
        QTest::newRow("QR code missing") << "return" << QByteArray(R"({"code": "x"})") << 400;
        // A single space counts as no code, so the answer is 400 and not 404.
        QTest::newRow("QR code empty") << "reject" << QByteArray(R"({"qrCode": " "})") << 400;
        // The list holds a valid code, so the refusal is about the body not being an object.
        QTest::newRow("body a list") << "accept" << QByteArray(R"(["{qr}"])") << 400;
        // An unknown recipient is answered with 400, unlike an unknown QR code, which gives 404.
        QTest::newRow("transfer to nobody")
            << "transfer" << QByteArray(R"({"qrCode": "{qr}", "toUserId": "x"})") << 400;
        QTest::newRow("transfer without recipient")
            << "transfer" << QByteArray(R"({"qrCode": "{qr}"})") << 400;
    }

    void custodyRefused()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QJsonObject asset = m_assets.at(3);
        // Puts the real code in place of the marker, so that those rows fail for the reason in
        // their name and not for an unknown asset. Rows without the marker stay as they are.
        body.replace("{qr}", asset.value("qr_code").toString().toUtf8());
        const qsizetype logged = m_server->store().received("custody/" + action).size();
        const Reply reply =
            call(m_server.port(), "POST", "/api/custody/" + action, body, m_server.bearer("custodian"));
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.error().isEmpty());
        QCOMPARE(m_server->store().received("custody/" + action).size(), logged);
        // Relies on position 3 having no custody record from the start, so no other test may give
        // it one.
        QVERIFY(!m_server->store().record(Collection::Custody, asset.value("id").toString()));
    }

    // Disposal: the approval request says no policy applies, then a manager disposes in a batch.
    void disposal()
    {
        // These two end up disposed for the rest of the run, so other tests should leave positions
        // 10 and 11 alone.
        const QJsonObject first = m_assets.at(10), second = m_assets.at(11);
        const Reply approval = m_server.post(
            "manager", "/api/approvals/request",
            QJsonObject{{"actionType", "ASSET_DISPOSE"},
                        {"qrCode", first.value("qr_code")},
                        {"payload", QJsonObject{{"reason", "Broken"}, {"physicallyPresent", true}}}});
        QCOMPARE(approval.status, 200);
        // Comparing with a JSON boolean also fails when the member is missing. For the false case
        // below, toBool() would hide that, because it returns false for a missing member.
        QCOMPARE(approval.json().value("noPolicyRequired"), QJsonValue(true));
        QCOMPARE(m_server->store().received("approvals/request").last().body.toObject().value("qrCode"),
                 first.value("qr_code"));
        const Reply other =
            m_server.post("manager", "/api/approvals/request",
                          QJsonObject{{"actionType", "ASSET_TRANSFER"}, {"qrCode", first.value("qr_code")}});
        QCOMPARE(other.json().value("noPolicyRequired"), QJsonValue(false));
        QCOMPARE(m_server
                     .post("manager", "/api/approvals/request",
                           QJsonObject{{"actionType", "ASSET_DISPOSE"}, {"qrCode", "QR-NOPE-2"}})
                     .status,
                 404);

        // The batch names the manager in performedBy whoever sends it. The technician is still
        // refused with 403, so the right to dispose comes from the login and not from this field.
        const QJsonObject batch{{"assetIds", QJsonArray{first.value("id"), second.value("id")}},
                                {"reason", "Broken"},
                                {"performedBy", m_server.userId("manager")}};
        QCOMPARE(m_server.post("technician", "/api/assets/batch-dispose", batch).status, 403);
        // One valid id stands next to an unknown one: the whole batch must fail, and the status
        // check after the refusals shows that the valid asset was not disposed on the way.
        QCOMPARE(m_server
                     .post("manager", "/api/assets/batch-dispose",
                           QJsonObject{{"assetIds", QJsonArray{first.value("id"), "no-such-asset"}}})
                     .status,
                 404);
        QCOMPARE(
            m_server.post("manager", "/api/assets/batch-dispose", QJsonObject{{"assetIds", QJsonArray{}}})
                .status,
            400);
        // An id that is a number is a malformed request and gives 400, unlike a well-formed id
        // that matches nothing.
        QCOMPARE(
            m_server.post("manager", "/api/assets/batch-dispose", QJsonObject{{"assetIds", QJsonArray{7}}})
                .status,
            400);
        QCOMPARE(statusOf(first), first.value("status").toString()); // nothing disposed by the refusals

        // Marks the point in the store's history from which the pull below reads, so that it
        // returns just what the batch changed.
        const QString before = m_server->store().position().text();
        const Reply disposed = m_server.post("admin", "/api/assets/batch-dispose", batch);
        QCOMPARE(disposed.status, 200);
        QCOMPARE(disposed.json().value("count").toInt(), 2);
        QCOMPARE(statusOf(first), QStringLiteral("Disposed"));
        QCOMPARE(statusOf(second), QStringLiteral("Disposed"));
        // The four refused batches above left no entry. The exact count of 1 also relies on no
        // other test sending a batch.
        QCOMPARE(m_server->store().received("assets/batch-dispose").size(), 1);
        // Another user's pull must bring both assets, so the disposal reaches other clients as an
        // ordinary change.
        QCOMPARE(m_server.pullSince("technician", before).value("assets").toArray().size(), 2);
    }

    void workOrderStatus_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // {id} stands for a real order's id, filled in by the test, so the rows that have it
        // differ in their status alone.
        QTest::newRow("changed") << QByteArray(R"({"id": "{id}", "status": "In Progress"})") << 200;
        QTest::newRow("unknown order") << QByteArray(R"({"id": "no-such-order", "status": "Closed"})") << 404;
        QTest::newRow("status missing") << QByteArray(R"({"id": "{id}"})") << 400;
        QTest::newRow("status empty") << QByteArray(R"({"id": "{id}", "status": ""})") << 400;
        QTest::newRow("status a number") << QByteArray(R"({"id": "{id}", "status": 2})") << 400;
        QTest::newRow("id missing") << QByteArray(R"({"status": "Closed"})") << 400;
    }

    void workOrderStatus()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Read from the store for each row and not kept from the start, because the "changed" row
        // alters an order and later rows must compare with the state they find.
        const QJsonObject order = m_server->store().records(Collection::WorkOrders).first();
        body.replace("{id}", order.value("id").toString().toUtf8());
        const QString before = m_server->store().position().text();
        const Reply reply = call(m_server.port(), "POST", "/api/work-orders/update-status", body,
                                 m_server.bearer("technician"));
        QCOMPARE(reply.status, status);
        const QJsonObject after =
            *m_server->store().record(Collection::WorkOrders, order.value("id").toString());
        // Pulled for refused calls as well, where it has to be empty: a refusal must not send
        // other clients a change.
        const QJsonArray pulled = m_server.pullSince("technician", before).value("workOrders").toArray();
        if (status != 200) {
            QVERIFY(!reply.error().isEmpty());
            // The whole record is compared, so even a new updated_at on a refused call would fail.
            QCOMPARE(after, order);
            QVERIFY(pulled.isEmpty());
            return;
        }
        QCOMPARE(after.value("status").toString(), QStringLiteral("In Progress"));
        // Comparing text gives the order in time as long as both timestamps use the same
        // fixed-width ISO form in UTC.
        QVERIFY(after.value("updated_at").toString() > order.value("updated_at").toString());
        QCOMPARE(reply.json().value("workOrder").toObject(), after);
        // Exactly one order may come back, equal to the stored one; a second changed order would
        // fail too.
        QCOMPARE(pulled, QJsonArray{after});
    }

private:
    // Puts the asset in this state: a custody record with the status held by the user, or none.
    void holdAs(const QJsonObject &asset, const QString &status, const QString &user)
    {
        const QString id = asset.value("id").toString();
        // An empty status removes nothing. It only checks that the asset has no record, so the
        // caller must pick one that never got any.
        if (status.isEmpty()) {
            QVERIFY2(!m_server->store().record(Collection::Custody, id),
                     "the asset must be one nobody holds");
            return;
        }
        // Writes straight to the store and overwrites any earlier record, so a state can be set up
        // without passing the rules that the API calls are tested for.
        QVERIFY(m_server->store().upsertRecords(
            Collection::Custody,
            {QJsonObject{
                {"id", id},
                {"asset_id", id},
                {"status", status},
                {"custodian_user_id", user.isEmpty() ? QJsonValue() : QJsonValue(m_server.userId(user))},
                {"accepted_at", "2025-05-01T08:00:00.000Z"}}}));
    }

    QString statusOf(const QJsonObject &asset) const
    {
        // Takes just the id from the object passed in and reads the status from the store, so a
        // snapshot from m_assets gives the current value. The asset must exist there, as the
        // result is dereferenced directly.
        return m_server->store()
            .record(Collection::Assets, asset.value("id").toString())
            ->value("status")
            .toString();
    }

    ServerFixture m_server;
    // Filled once in initTestCase and read by fixed positions up to 11, so the demo data must hold
    // at least 12 assets.
    QList<QJsonObject> m_assets;
};

// A QCoreApplication is enough here, because the tests use no windows.
QTEST_GUILESS_MAIN(TestDevServerCustody)
#include "tst_devserver_custody.moc"
