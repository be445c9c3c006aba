// Approvals on the reference server: who has to ask, what a manager is shown, and what a decision does.
#include "server.h"
#include "test_client.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("approvals password 4");

// Builds the body of a disposal request. The asset is named by its QR code and not by its id, and
// physicallyPresent is true in each request made here.
QJsonObject disposal(const QJsonObject &asset, const QString &reason)
{
    return {{"actionType", "ASSET_DISPOSE"},
            {"qrCode", asset.value("qr_code")},
            {"payload", QJsonObject{{"reason", reason}, {"physicallyPresent", true}}}};
}

} // namespace

// The cases share one server, and Qt Test runs them in the order they are declared, so the list of
// pending requests carries over. It starts at 3, whoHasToAsk() raises it to 5, the approved
// disposal adds one and removes it again, and the rejected one brings it to 4.
// badDecisionsAreRefused() needs at least one request still pending, so a new case that decides
// requests has to leave some behind.
class TestDevServerApprovals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The fixture is created only after test mode is on, so its construction as well as its
        // start already sees the test locations.
        m_server = std::make_unique<ServerFixture>();
        QString error;
        QVERIFY2(m_server->start(demoOptions("approvals-seed", kPassword, 60),
                                 {"technician", "manager", "admin", "custodian"}, &error),
                 qPrintable(error));
        // A copy taken once at the start. It serves to pick assets and read their QR codes; a
        // status after a decision has to be read from the store again.
        m_assets = (*m_server)->store().records(Collection::Assets);
    }

    void cleanupTestCase() { m_server.reset(); }

    // Runs first, while the requests are as generated.
    void demoManagerHasPendingDisposals()
    {
        const Reply reply = m_server->get("manager", "/api/approvals/list");
        QCOMPARE(reply.status, 200);
        const QJsonArray requests = reply.json().value("requests").toArray();
        // The generated data comes with three pending disposals. This holds only until another
        // case files or decides a request.
        QCOMPARE(requests.size(), 3);
        for (const QJsonValue &value : requests) {
            const QJsonObject request = value.toObject();
            QCOMPARE(request.value("action_type").toString(), QString("ASSET_DISPOSE"));
            // The stage id matters to clients because a decision has to send it back together with
            // the request id.
            QVERIFY(!request.value("active_stage").toObject().value("id").toString().isEmpty());
            QVERIFY(!request.value("created_at").toString().isEmpty());
            QVERIFY(!request.value("subject_asset").toObject().value("name").toString().isEmpty());
            QVERIFY(!request.value("subject_asset").toObject().value("qr_code").toString().isEmpty());
            QCOMPARE(request.value("initiated_by_user").toObject().value("username").toString(),
                     QString("custodian"));
            QVERIFY(!request.value("payload").toObject().value("reason").toString().isEmpty());
        }
        // Nobody else decides, so nothing waits for them.
        QCOMPARE(m_server->get("custodian", "/api/approvals/list").json().value("requests").toArray().size(),
                 0);
        // The admin has three requests waiting as well, and rejectedDisposalLeavesTheAsset() has
        // the admin decide one.
        QCOMPARE(m_server->get("admin", "/api/approvals/list").json().value("requests").toArray().size(), 3);
    }

    // noPolicy is true for the roles whose own request is approved on the spot and never enters
    // the pending list.
    void whoHasToAsk_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("noPolicy");
        QTest::newRow("custodian waits for a manager") << "custodian" << false;
        QTest::newRow("technician waits for a manager") << "technician" << false;
        QTest::newRow("manager disposes at once") << "manager" << true;
        QTest::newRow("admin disposes at once") << "admin" << true;
    }

    void whoHasToAsk()
    {
        QFETCH(QString, user);
        QFETCH(bool, noPolicy);
        // All four rows ask for the same asset. The technician's request is therefore accepted
        // while the custodian's is still pending, and the manager and admin are answered with both
        // of those open.
        const QJsonObject asset = m_assets.at(20);
        const qsizetype before = pendingCount();
        const Reply reply = m_server->post(user, "/api/approvals/request", disposal(asset, "Cracked casing"));
        QCOMPARE(reply.status, 200);
        // Compared as a JSON value, so a reply without the member fails. With toBool() a missing
        // member would read as false and pass for the custodian and the technician.
        QCOMPARE(reply.json().value("noPolicyRequired"), QJsonValue(noPolicy));
        QCOMPARE(reply.json().value("status").toString(), QString(noPolicy ? "Approved" : "Pending"));

        const QJsonArray pending =
            m_server->get("manager", "/api/approvals/list").json().value("requests").toArray();
        // Over the four rows the list goes from 3 to 4 and 5 and then stays at 5.
        QCOMPARE(pending.size(), noPolicy ? before : before + 1);
        // A request approved at once is not in the list, so there is nothing further to look up.
        if (noPolicy) return;
        // A new request is expected at the end of the list; comparing its id with the one in the
        // reply confirms that the right entry was picked.
        const QJsonObject created = pending.last().toObject();
        QCOMPARE(created.value("id"), reply.json().value("requestId"));
        QCOMPARE(created.value("subject_asset").toObject().value("qr_code"), asset.value("qr_code"));
        QCOMPARE(created.value("initiated_by_user").toObject().value("username").toString(), user);
        QCOMPARE(created.value("payload").toObject().value("reason").toString(), QString("Cracked casing"));
    }

    // Follows one request from filing to approval and checks the asset, the pending list and the
    // stored request. It then tries to reverse the decision.
    void approvedDisposalDisposesTheAsset()
    {
        // A different asset from the one in whoHasToAsk(), so the Disposed status found later can
        // only come from this request.
        const QJsonObject asset = m_assets.at(21);
        // The custodian files it because a manager's own request would be approved at once and
        // leave nothing to decide.
        const QString requestId =
            m_server->post("custodian", "/api/approvals/request", disposal(asset, "Burnt out"))
                .json()
                .value("requestId")
                .toString();
        // The reply to the filing is used only for the request id; the stage id is taken from the
        // manager's list, as a client would do it.
        const QJsonObject request = pendingRequest(requestId);
        const QString stageId = request.value("active_stage").toObject().value("id").toString();

        const Reply decided = m_server->post(
            "manager", "/api/approvals/decision",
            QJsonObject{
                {"requestId", requestId}, {"stageId", stageId}, {"decision", "Approved"}, {"notes", "ok"}});
        QCOMPARE(decided.status, 200);
        const QJsonObject stored =
            *(*m_server)->store().record(Collection::Assets, asset.value("id").toString());
        QCOMPARE(stored.value("status").toString(), QString("Disposed"));
        QVERIFY(pendingRequest(requestId).isEmpty());
        // A decided request leaves the pending list but stays in the store, now with the outcome,
        // the note and the id of the user who decided.
        const auto record = (*m_server)->store().record(Collection::Approvals, requestId);
        QCOMPARE(record->value("status").toString(), QString("Approved"));
        QCOMPARE(record->value("notes").toString(), QString("ok"));
        QCOMPARE(record->value("decided_by").toString(), m_server->userId("manager"));

        // A second decision on the same request is refused and changes nothing.
        const Reply again = m_server->post(
            "admin", "/api/approvals/decision",
            QJsonObject{{"requestId", requestId}, {"stageId", stageId}, {"decision", "Rejected"}});
        // The admin may decide requests and sends the right stage, so the conflict comes from the
        // request having been decided already.
        QCOMPARE(again.status, 409);
        QCOMPARE((*m_server)->store().record(Collection::Approvals, requestId)->value("status").toString(),
                 QString("Approved"));
    }

    // A rejection takes the request off the list and leaves the asset's status alone.
    void rejectedDisposalLeavesTheAsset()
    {
        // New requests go to the end of the list, so the first entry is one of those generated
        // with the demo data.
        const QJsonObject request = m_server->get("manager", "/api/approvals/list")
                                        .json()
                                        .value("requests")
                                        .toArray()
                                        .first()
                                        .toObject();
        const QString assetId = request.value("subject_asset_id").toString();
        // The status is read beforehand and not assumed, since the test did not choose this asset
        // itself.
        const QString statusBefore =
            (*m_server)->store().record(Collection::Assets, assetId)->value("status").toString();
        const qsizetype before = pendingCount();
        const Reply decided =
            m_server->post("admin", "/api/approvals/decision",
                           QJsonObject{{"requestId", request.value("id")},
                                       {"stageId", request.value("active_stage").toObject().value("id")},
                                       {"decision", "Rejected"},
                                       {"notes", ""}});
        QCOMPARE(decided.status, 200);
        QCOMPARE((*m_server)->store().record(Collection::Assets, assetId)->value("status").toString(),
                 statusBefore);
        QCOMPARE(pendingCount(), before - 1);
    }

    // Each row spoils one thing and keeps the rest valid, so the status can be traced to it: 403
    // for a user who may not decide, 404 for an unknown request, 409 for a stage that is not the
    // active one, and 400 for a malformed body.
    void badDecisionsAreRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("requestId"); // "{pending}" for a demo request
        QTest::addColumn<QString>("stageId");   // "{stage}" for its active stage
        // A QJsonValue column lets a row send something other than text, such as the boolean true.
        QTest::addColumn<QJsonValue>("decision");
        QTest::addColumn<int>("status");
        QTest::newRow("custodian") << "custodian"
                                   << "{pending}"
                                   << "{stage}" << QJsonValue("Approved") << 403;
        QTest::newRow("technician") << "technician"
                                    << "{pending}"
                                    << "{stage}" << QJsonValue("Rejected") << 403;
        QTest::newRow("unknown request") << "manager"
                                         << "no-such-request"
                                         << "{stage}" << QJsonValue("Approved") << 404;
        QTest::newRow("other stage") << "manager"
                                     << "{pending}"
                                     << "stage-9" << QJsonValue("Approved") << 409;
        QTest::newRow("decision not known") << "manager"
                                            << "{pending}"
                                            << "{stage}" << QJsonValue("Maybe") << 400;
        QTest::newRow("decision not text") << "manager"
                                           << "{pending}"
                                           << "{stage}" << QJsonValue(true) << 400;
        // An empty text here means that requestId is left out of the body altogether, not that it
        // is sent empty.
        QTest::newRow("no request id") << "manager"
                                       << ""
                                       << "{stage}" << QJsonValue("Approved") << 400;
    }

    void badDecisionsAreRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, requestId);
        QFETCH(QString, stageId);
        QFETCH(QJsonValue, decision);
        QFETCH(int, status);
        // Fetched as the manager whichever user the row is about, because the custodian and
        // technician rows need the ids of a real request to be refused for their role alone.
        const QJsonObject pending = m_server->get("manager", "/api/approvals/list")
                                        .json()
                                        .value("requests")
                                        .toArray()
                                        .first()
                                        .toObject();
        const qsizetype before = pendingCount();
        // Counts the decisions the store has on record. Comparing it afterwards shows that a
        // refused decision is not recorded there, in addition to the request staying pending.
        const qsizetype decided = (*m_server)->store().received("approvals/decision").size();
        QJsonObject body{{"decision", decision}};
        if (!requestId.isEmpty())
            body.insert("requestId", requestId == "{pending}" ? pending.value("id").toString() : requestId);
        // The unknown request row sends the stage of a real request, so only its request id is
        // wrong.
        body.insert("stageId", stageId == "{stage}"
                                   ? pending.value("active_stage").toObject().value("id").toString()
                                   : stageId);

        const Reply reply = m_server->post(user, "/api/approvals/decision", body);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.error().isEmpty());
        QCOMPARE(pendingCount(), before);
        QCOMPARE((*m_server)->store().received("approvals/decision").size(), decided);
    }

private:
    // Counts through the API as the manager and not in the store, so it measures what a person
    // deciding would see. A reply without a requests list counts as 0.
    qsizetype pendingCount() const
    {
        return m_server->get("manager", "/api/approvals/list").json().value("requests").toArray().size();
    }

    // Returns an empty object when the request is not in the manager's list, which is how the
    // approval case checks that a decided request is gone.
    QJsonObject pendingRequest(const QString &id) const
    {
        // toArray() returns an array by value, and the range-for keeps it alive for the whole loop
        // although the reply it came from is gone by then.
        for (const QJsonValue &value :
             m_server->get("manager", "/api/approvals/list").json().value("requests").toArray())
            if (value.toObject().value("id").toString() == id) return value.toObject();
        return {};
    }

    // Held by pointer, so reaching the store takes two steps: (*m_server) gives the fixture, and
    // its own -> leads on to the server.
    std::unique_ptr<ServerFixture> m_server;
    QList<QJsonObject> m_assets;
};

QTEST_GUILESS_MAIN(TestDevServerApprovals)
#include "tst_devserver_approvals.moc"
