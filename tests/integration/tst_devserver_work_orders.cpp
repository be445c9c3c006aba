// The reference server's work orders: the demo technician's share (every status, varied priorities, one
// photo the server itself serves), the list and single-order endpoints, and attachments replaced whole.
#include "demo_data.h"
#include "server.h"
#include "test_client.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("work orders password 3");

// Keeps order and repeats, so list() can still find an order listed twice by turning the result
// into a set.
QStringList idsOf(const QJsonArray &orders)
{
    QStringList ids;
    for (const QJsonValue &order : orders)
        ids << order.toObject().value("id").toString();
    return ids;
}

} // namespace

// All tests share one server and run in the order of declaration. The check of the demo data comes
// first because later tests change statuses and attachments and would spoil its exact counts.
class TestDevServerWorkOrders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(
            m_server.start(demoOptions("orders-seed", kPassword, 300), {"technician", "manager"}, &error),
            qPrintable(error));
        // Only known once the server runs. Orders name their assignee by this id and not by the
        // login name.
        m_technician = m_server.userId("technician");
    }

    void cleanupTestCase() { m_server.stop(); }

    // Every status and more than one priority among the technician's orders; exactly one photo, and the
    // server answers its address with a picture.
    void demoTechnicianHasAHandful()
    {
        QSet<QString> statuses, priorities;
        QJsonObject withPhoto;
        int photos = 0;
        for (const QJsonObject &order : m_server->store().records(Collection::WorkOrders)) {
            if (order.value("assigned_to").toString() != m_technician) continue;
            statuses << order.value("status").toString();
            priorities << order.value("priority").toString();
            const QJsonArray list = order.value("attachments").toObject().value("photos").toArray();
            // Adds up photos over all the technician's orders, so two photos on one order fail the
            // check below just as two orders with one each do.
            photos += int(list.size());
            if (!list.isEmpty()) withPhoto = list.first().toObject();
        }
        // Compared as a whole set: a missing status fails, and so does one that is not listed
        // here.
        QCOMPARE(statuses,
                 (QSet<QString>{"Open", "In Progress", "Awaiting Parts", "Completed", "Resolved", "Closed"}));
        QVERIFY(priorities.size() > 1);
        QCOMPARE(photos, 1);
        // Without a photo this is empty, and the prefix check fails.
        const QString url = withPhoto.value("url").toString();
        QVERIFY2(url.startsWith("/uploads/work-orders/"),
                 qPrintable(url)); // relative: the app adds the server
        // Fetched without a token, as the address of a stored upload.
        const Reply picture = call(m_server.port(), "GET", url);
        QCOMPARE(picture.status, 200);
        QCOMPARE(picture.contentType, QString("image/png"));
        // Decoding proves that the bytes are a picture and not just labelled as one; data that
        // cannot be read gives a null image, whose size is not 160 by 120.
        const QImage image = QImage::fromData(picture.body, "PNG");
        QCOMPARE(image.size(), QSize(160, 120));
    }

    void list_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("status"); // every listed order has it, when set
        QTest::addColumn<bool>("mineOnly");
        QTest::newRow("all") << ""
                             << "" << false;
        QTest::newRow("by status") << "?status=In%20Progress"
                                   << "In Progress" << false;
        // "me" stands for the user whose token comes with the request, here the technician, so the
        // rows need no id that is known only at run time.
        QTest::newRow("mine") << "?assigned_to=me"
                              << "" << true;
        QTest::newRow("mine and closed") << "?assigned_to=me&status=Closed"
                                         << "Closed" << true;
    }

    // Newest first, exactly the orders of the store that match.
    void list()
    {
        QFETCH(QString, query);
        QFETCH(QString, status);
        QFETCH(bool, mineOnly);
        const Reply reply = m_server.get("technician", "/api/work-orders" + query);
        QCOMPARE(reply.status, 200);
        const QJsonArray listed = reply.json().value("workOrders").toArray();
        QCOMPARE(reply.json().value("count").toInt(), listed.size());
        // Applies the row's conditions to the store itself; an empty status or mineOnly unset puts
        // no limit on that part.
        int expected = 0;
        for (const QJsonObject &order : m_server->store().records(Collection::WorkOrders))
            if ((status.isEmpty() || order.value("status").toString() == status) &&
                (!mineOnly || order.value("assigned_to").toString() == m_technician))
                ++expected;
        // Keeps a filter that matches nothing from passing with an empty list.
        QVERIFY(expected > 0);
        QCOMPARE(listed.size(), expected);
        // ISO times sort as text in order of time, and "9999" sorts after any of this era, so the
        // first order always passes. Equal times are allowed, since the check is <=.
        QString previous = "9999";
        for (const QJsonValue &value : listed) {
            const QJsonObject order = value.toObject();
            QVERIFY(order.value("created_at").toString() <= previous);
            previous = order.value("created_at").toString();
            if (!status.isEmpty()) QCOMPARE(order.value("status").toString(), status);
            if (mineOnly) QCOMPARE(order.value("assigned_to").toString(), m_technician);
        }
        // Completes the proof that the list is exact: the count is right, each order fits the
        // filter, and no id appears twice, so none can be missing.
        const QStringList ids = idsOf(listed);
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), listed.size());
    }

    void accessAndUnknown()
    {
        // Sent without a token, unlike the requests below that go through the fixture.
        QCOMPARE(call(m_server.port(), "GET", "/api/work-orders").status, 401);
        QCOMPARE(m_server.get("technician", "/api/work-orders/no-such-order").status, 404);
        const QString id = m_server->store().records(Collection::WorkOrders).first().value("id").toString();
        const Reply one = m_server.get("technician", "/api/work-orders/" + id);
        QCOMPARE(one.status, 200);
        // The single-order endpoint returns the bare record, where the list and the attachment
        // reply wrap theirs in a named member.
        QCOMPARE(one.json(), *m_server->store().record(Collection::WorkOrders, id));
    }

    void attachments_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("photo added")
            << QByteArray(
                   R"({"attachments": {"photos": [{"url": "/uploads/work-orders/a.jpg", "name": "Photo_1.webp"}],)"
                   R"( "documents": [{"url": "/d.pdf", "name": "Report.pdf"}]}})")
            << 200;
        // Accepted, and it leaves the order with no attachments at all.
        QTest::newRow("empty object") << QByteArray(R"({"attachments": {}})") << 200;
        QTest::newRow("attachments missing") << QByteArray(R"({"photos": []})") << 400;
        // The text would parse as an object, but a string in place of one is refused all the same.
        QTest::newRow("attachments a text") << QByteArray(R"({"attachments": "{}"})") << 400;
        QTest::newRow("photos not a list") << QByteArray(R"({"attachments": {"photos": {}}})") << 400;
        QTest::newRow("not JSON") << QByteArray("{attachments") << 400;
    }

    // Accepted bodies replace the whole object and reach the next pull; refused ones change nothing.
    void attachments()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Read afresh for each row, because an accepted row leaves its attachments behind for the
        // next.
        const QJsonObject order = m_server->store().records(Collection::WorkOrders).last();
        const QString id = order.value("id").toString();
        // Must be taken right before the request, so that the pull below holds this one change and
        // nothing from earlier rows.
        const QString before = m_server->store().position().text();
        const Reply reply = call(m_server.port(), "PATCH", "/api/work-orders/" + id + "/attachments", body,
                                 m_server.bearer("technician"));
        QCOMPARE(reply.status, status);
        const QJsonObject after = *m_server->store().record(Collection::WorkOrders, id);
        const QJsonArray pulled = m_server.pullSince("technician", before).value("workOrders").toArray();
        if (status != 200) {
            QVERIFY(!reply.error().isEmpty());
            // The whole record is compared, so a refused body may not touch any other field
            // either.
            QCOMPARE(after, order);
            return;
        }
        // Equality with the sent object shows replacement: anything merged from earlier
        // attachments would make the two differ.
        QCOMPARE(after.value("attachments").toObject(),
                 QJsonDocument::fromJson(body).object().value("attachments").toObject());
        QCOMPARE(after.value("status"), order.value("status"));
        QCOMPARE(reply.json().value("workOrder").toObject(), after);
        // Checked only for the technician's own orders, as the pull is made in that user's name.
        // The array must hold this one order in its new form.
        if (after.value("assigned_to").toString() == m_technician) QCOMPARE(pulled, QJsonArray{after});
    }

    // The body is one that attachments() sees accepted, so the 404 can only come from the id.
    void attachmentsOfUnknownOrder()
    {
        const Reply reply = call(m_server.port(), "PATCH", "/api/work-orders/no-such-order/attachments",
                                 R"({"attachments": {}})", m_server.bearer("technician"));
        QCOMPARE(reply.status, 404);
    }

    // The status endpoint keeps the list in step.
    void statusShowsInTheList()
    {
        // Takes the first order whoever it belongs to, and therefore asks for the list by status
        // alone, without assigned_to.
        const QString id = m_server->store().records(Collection::WorkOrders).first().value("id").toString();
        QCOMPARE(m_server
                     .post("technician", "/api/work-orders/update-status",
                           QJsonObject{{"id", id}, {"status", "Resolved"}})
                     .status,
                 200);
        const Reply reply = m_server.get("technician", "/api/work-orders?status=Resolved");
        QVERIFY(idsOf(reply.json().value("workOrders").toArray()).contains(id));
    }

private:
    ServerFixture m_server;
    // Set once in initTestCase() and only read afterwards.
    QString m_technician;
};

// This test decodes a picture with QtGui and takes the GUI application, unlike tests with the
// guiless main. On a machine without a display it needs a platform plugin such as offscreen.
QTEST_MAIN(TestDevServerWorkOrders)
#include "tst_devserver_work_orders.moc"
