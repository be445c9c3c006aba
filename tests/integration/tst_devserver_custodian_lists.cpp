/*
 * Drives the list calls of a demo server as several logged-in users and checks what they see
 * before and after a change. Replies are compared with the server's own store where it holds the
 * reference, and otherwise with the fixed content of the demo data, such as two open loans or four
 * notifications. Because tests resolve loans, accept handovers and mark notifications read, init
 * builds a new server for each test function and data row, and cleanup drops it.
 */
#include "server.h"
#include "test_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtTest>
#include <httplib.h>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("custodian lists 4");

// Returns an empty object when no entry has the id, so callers use isEmpty() to check that
// something has left a list.
QJsonObject byId(const QJsonArray &list, const QString &id)
{
    for (const QJsonValue &entry : list)
        if (entry.toObject().value("id").toString() == id) return entry.toObject();
    return {};
}

} // namespace

// What the custodian's list tabs read and change: their custody records, guest loans, shift handovers
// and notifications.
class TestDevServerCustodianLists : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row as well. Exact counts and fixed ids such as "loan-3"
    // hold in any test order because no earlier change survives.
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_server = std::make_unique<ServerFixture>();
        QString error;
        QVERIFY2(m_server->start(demoOptions("custodian-lists", kPassword, 60),
                                 {"technician", "manager", "custodian"}, &error),
                 qPrintable(error));
    }

    void cleanup() { m_server.reset(); }

    void listsNeedALogin_data()
    {
        QTest::addColumn<QString>("path");
        // The path serves as both row name and test data.
        for (const char *path : {"/api/custody/my-assets", "/api/guest-loans/list?status=Out",
                                 "/api/shift-handovers/list", "/api/notifications"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void listsNeedALogin()
    {
        QFETCH(QString, path);
        // The call carries no bearer token, so the 401 comes from the missing login.
        QCOMPARE(call(m_server->port(), "GET", path).status, 401);
    }

    void myAssetsAreTheCallersCustodyWithTheirAsset()
    {
        const Reply reply = m_server->get("custodian", "/api/custody/my-assets");
        QCOMPARE(reply.status, 200);
        const QJsonArray records = reply.json().value("records").toArray();
        QVERIFY(!records.isEmpty());
        const QString custodian = m_server->userId("custodian");
        for (const QJsonValue &value : records) {
            const QJsonObject record = value.toObject();
            QCOMPARE(record.value("custodian_user_id").toString(), custodian);
            // The store's asset is the reference for the copy nested under "assets". The optional
            // has to be checked before the loop below dereferences it.
            const auto asset =
                (*m_server)->store().record(Collection::Assets, record.value("asset_id").toString());
            QVERIFY(asset);
            const QJsonObject shown = record.value("assets").toObject();
            for (const char *member : {"name", "category", "qr_code"})
                QCOMPARE(shown.value(member), asset->value(member));
        }
        // Another user sees only what they hold themselves, never the custodian's records.
        const QString technician = m_server->userId("technician");
        // The technician need not hold anything, so an empty list passes; what does come back must
        // be theirs.
        for (const QJsonValue &value :
             m_server->get("technician", "/api/custody/my-assets").json().value("records").toArray())
            QCOMPARE(value.toObject().value("custodian_user_id").toString(), technician);
    }

    // The demo's two open loans, one of them overdue, and a returned one listed only without a filter.
    void loansAndTheirResolution()
    {
        const QJsonArray out =
            m_server->get("custodian", "/api/guest-loans/list?status=Out").json().value("loans").toArray();
        QCOMPARE(out.size(), 2);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int overdue = 0;
        for (const QJsonValue &loan : out) {
            QCOMPARE(loan.toObject().value("status").toString(), QString("Out"));
            QVERIFY(!loan.toObject().value("assets").toObject().value("name").toString().isEmpty());
            const QDateTime due =
                QDateTime::fromString(loan.toObject().value("expected_return").toString(), Qt::ISODateWithMs);
            // An unreadable date has to fail here, before the comparison below could count it on
            // either side.
            QVERIFY(due.isValid());
            if (due < now) ++overdue;
        }
        QCOMPARE(overdue, 1);
        QCOMPARE(m_server->get("custodian", "/api/guest-loans/list").json().value("loans").toArray().size(),
                 3);

        // Resolving one of the two open loans must leave one under "Out" and move this one to
        // "Damaged". The manager reads the second list, so the result doesn't depend on the
        // custodian's own view.
        const QString id = out.at(0).toObject().value("id").toString();
        const Reply resolved = m_server->post("custodian", "/api/guest-loans/resolve",
                                              QJsonObject{{"loanId", id}, {"status", "Damaged"}});
        QCOMPARE(resolved.status, 200);
        const QJsonArray left =
            m_server->get("custodian", "/api/guest-loans/list?status=Out").json().value("loans").toArray();
        QCOMPARE(left.size(), 1);
        QVERIFY(byId(left, id).isEmpty());
        const QJsonArray damaged =
            m_server->get("manager", "/api/guest-loans/list?status=Damaged").json().value("loans").toArray();
        QCOMPARE(damaged.size(), 1);
        QCOMPARE(byId(damaged, id).value("status").toString(), QString("Damaged"));
        QVERIFY(!byId(damaged, id).value("resolved_at").toString().isEmpty());

        // A different status is sent on purpose: the error must name the first outcome, Damaged,
        // and not the requested Lost. The log still holds one entry, so a refused call isn't
        // recorded.
        const Reply again = m_server->post("custodian", "/api/guest-loans/resolve",
                                           QJsonObject{{"loanId", id}, {"status", "Lost"}});
        QCOMPARE(again.status, 409);
        QCOMPARE(again.error(), QString("Guest loan \"%1\" is already Damaged").arg(id));
        QCOMPARE((*m_server)->store().received("guest-loans/resolve").size(), 1);
    }

    void resolveRefused_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown loan") << QJsonObject{{"loanId", "loan-404"}, {"status", "Returned"}} << 404;
        // This loan exists, so the status alone causes the refusal.
        QTest::newRow("bad status") << QJsonObject{{"loanId", "loan-1"}, {"status", "Stolen"}} << 400;
        QTest::newRow("no status") << QJsonObject{{"loanId", "loan-1"}} << 400;
        QTest::newRow("no loan") << QJsonObject{{"status", "Lost"}} << 400;
        // This loan is already resolved in the demo data, which gives 409 without a resolve call
        // beforehand.
        QTest::newRow("resolved before") << QJsonObject{{"loanId", "loan-3"}, {"status", "Lost"}} << 409;
    }

    void resolveRefused()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const Reply reply = m_server->post("custodian", "/api/guest-loans/resolve", body);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.error().isEmpty());
        // Zero is exact because init started a server with no calls logged yet.
        QCOMPARE((*m_server)->store().received("guest-loans/resolve").size(), 0);
    }

    void handovers()
    {
        const QJsonArray list =
            m_server->get("custodian", "/api/shift-handovers/list").json().value("handovers").toArray();
        QCOMPARE(list.size(), 3);
        const QString me = m_server->userId("custodian");
        QJsonObject mine, others;
        for (const QJsonValue &value : list) {
            const QJsonObject handover = value.toObject();
            // The conditional picks which variable to assign: a pending handover addressed to the
            // custodian goes to mine, another one to others. If several match, the last one wins.
            if (handover.value("status") != QJsonValue("Pending")) continue;
            (handover.value("handed_over_to").toString() == me ? mine : others) = handover;
        }
        // This also fails when no handover was found for the custodian, since an empty object
        // gives 0 items, not 5.
        QCOMPARE(mine.value("shift_handover_items").toArray().size(), 5);
        QVERIFY(!mine.value("departments").toObject().value("name").toString().isEmpty());
        QCOMPARE(
            mine.value("users_shift_handovers_handed_over_toTousers").toObject().value("username").toString(),
            QString("custodian"));
        QVERIFY(!others.isEmpty());

        // Only the receiving user accepts, and only once.
        const QJsonObject body{{"handoverId", mine.value("id")}};
        // Both 403 cases run before the successful accept. The handovers are still pending then,
        // so the user alone is the reason for the refusal.
        QCOMPARE(m_server->post("technician", "/api/shift-handovers/accept", body).status, 403);
        QCOMPARE(m_server
                     ->post("custodian", "/api/shift-handovers/accept",
                            QJsonObject{{"handoverId", others.value("id")}})
                     .status,
                 403);
        QCOMPARE(m_server->post("custodian", "/api/shift-handovers/accept", body).status, 200);
        // The same user sends the same body again; now the state is wrong and not the person,
        // hence 409 instead of 403.
        const Reply again = m_server->post("custodian", "/api/shift-handovers/accept", body);
        QCOMPARE(again.status, 409);
        QCOMPARE(
            m_server->post("custodian", "/api/shift-handovers/accept", QJsonObject{{"handoverId", "h-0"}})
                .status,
            404);
        QCOMPARE(m_server->post("custodian", "/api/shift-handovers/accept", QJsonObject{}).status, 400);
        // Read again through the list as another user, to show that the acceptance was stored and
        // not just answered.
        const QJsonObject accepted =
            byId(m_server->get("manager", "/api/shift-handovers/list").json().value("handovers").toArray(),
                 mine.value("id").toString());
        QCOMPARE(accepted.value("status").toString(), QString("Accepted"));
        QVERIFY(!accepted.value("accepted_at").toString().isEmpty());
    }

    // Marking all read is per user: the others keep their unread ones.
    void notificationsMarkedRead()
    {
        // Fetches the list anew on each call, so it counts the state at that moment. A note counts
        // as unread when read_at is an explicit null; a missing member would not count.
        const auto unread = [this](const QString &user) {
            int count = 0;
            for (const QJsonValue &note :
                 m_server->get(user, "/api/notifications").json().value("notifications").toArray())
                if (note.toObject().value("read_at").isNull()) ++count;
            return count;
        };
        QCOMPARE(
            m_server->get("custodian", "/api/notifications").json().value("notifications").toArray().size(),
            4);
        QCOMPARE(unread("custodian"), 2);
        QCOMPARE(unread("manager"), 2);

        httplib::Client client("127.0.0.1", m_server->port());
        const httplib::Headers headers{{"Authorization", m_server->bearer("custodian").toStdString()}};
        // PATCH goes through httplib directly, so the bearer header is built by hand above.
        const httplib::Result result =
            client.Patch("/api/notifications/read-all", headers, "", "application/json");
        // The result is false when no response arrived, and must be checked before it is
        // dereferenced.
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
        // Of the custodian's 4 notes 2 were unread, so the reply counts the notes changed and not
        // all of them.
        QCOMPARE(reply.value("updated").toInt(), 2);
        QCOMPARE(unread("custodian"), 0);
        // The manager's count was 2 before the call as well.
        QCOMPARE(unread("manager"), 2);
        QCOMPARE(
            client.Patch("/api/notifications/read-all", httplib::Headers{}, "", "application/json")->status,
            401);
    }

private:
    // Held by pointer so that init can build a new fixture for each run.
    std::unique_ptr<ServerFixture> m_server;
};

QTEST_MAIN(TestDevServerCustodianLists)
#include "tst_devserver_custodian_lists.moc"
