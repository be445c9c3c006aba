/*
 * Asks the server for the inspections of two demo users, submits reports for them and checks that
 * a report can be sealed once only. Inspections are read over HTTP and compared with the asset
 * records in the server's store. reportFor() turns an inspection into a complete report, and
 * firstOpen() fetches the one to work on. The cases share one server, so the sealing case uses the
 * manager's inspections and the refusal case the technician's, which keeps them out of each
 * other's way.
 */
#include "server.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("checkout password 4");

// Answers for each asset the inspection expects, giving all of them the same status. The status is
// repeated in the notes, as in "note Damaged", so a stored item shows which report it came from.
QJsonObject reportFor(const QJsonObject &inspection, const QString &status)
{
    QJsonArray items;
    for (const QJsonValue &item : inspection.value("items").toArray())
        items.append(QJsonObject{{"assetId", item.toObject().value("asset").toObject().value("id")},
                                 {"status", status},
                                 {"notes", "note " + status}});
    return {{"inspection_id", inspection.value("id")}, {"items", items}, {"notes", "All checked"}};
}

} // namespace

// Checkout inspections dealt out to the demo users, and the sealing of their reports.
class TestDevServerCheckout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before the server starts, so that paths it may ask QStandardPaths for lead to test
        // locations.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(
            m_server.start(demoOptions("checkout-seed", kPassword, 120), {"technician", "manager"}, &error),
            qPrintable(error));
    }

    void cleanupTestCase() { m_server.stop(); }

    void everyUserHasRoomsOfTheirOwn()
    {
        // Shared by both users, so an inspection dealt to the two of them, or listed twice for
        // one, is caught.
        QSet<QString> seen;
        for (const QString user : {"technician", "manager"}) {
            const Reply reply =
                m_server.get(user, "/api/checkout/inspections?assigned_to=" + m_server.userId(user));
            QCOMPARE(reply.status, 200);
            // The reply is a JSON array at the top level, so the body is parsed here instead of
            // going through json(), whose result is used as an object.
            const QJsonArray list = QJsonDocument::fromJson(reply.body).array();
            QVERIFY(!list.isEmpty());
            for (const QJsonValue &value : list) {
                const QJsonObject inspection = value.toObject();
                QVERIFY(!seen.contains(inspection.value("id").toString()));
                seen.insert(inspection.value("id").toString());
                QCOMPARE(inspection.value("assigned_to").toString(), m_server.userId(user));
                QVERIFY(!inspection.value("space").toObject().value("name").toString().isEmpty());
                // A missing link anywhere in space, floor or property ends in an empty text and
                // fails here, so this one check covers the whole nesting.
                QVERIFY(!inspection.value("space")
                             .toObject()
                             .value("floor")
                             .toObject()
                             .value("property")
                             .toObject()
                             .value("name")
                             .toString()
                             .isEmpty());
                const QJsonArray items = inspection.value("items").toArray();
                QVERIFY(!items.isEmpty());
                // Each expected asset is one the register places in that room.
                const QJsonObject asset = items.first().toObject().value("asset").toObject();
                const auto stored =
                    m_server->store().record(Collection::Assets, asset.value("id").toString());
                // Checked before the arrow is used, so an asset the register does not know fails
                // the test instead of being dereferenced.
                QVERIFY(stored);
                QCOMPARE(stored->value("space_id"), inspection.value("space").toObject().value("id"));
                QCOMPARE(asset.value("rfid_tag"), stored->value("rfid_tag"));
            }
        }
    }

    // Submits two different reports for the same inspection, first Damaged and then Present, so
    // that what is stored afterwards tells which one was kept.
    void submitSealsOnce()
    {
        const QJsonObject inspection = firstOpen("manager");
        const QString id = inspection.value("id").toString();
        const QJsonObject report = reportFor(inspection, "Damaged");

        const Reply sealed = m_server.post("manager", "/api/checkout/submit", report);
        QCOMPARE(sealed.status, 200);
        const Reply again =
            m_server.post("manager", "/api/checkout/submit", reportFor(inspection, "Present"));
        QCOMPARE(again.status, 409);
        QVERIFY2(again.error().contains("already sealed"), qPrintable(again.error()));

        // The first report stands, and the inspection leaves the open list.
        const QJsonObject held = m_server.get("manager", "/api/checkout/inspections/" + id).json();
        QCOMPARE(held.value("status").toString(), QString("Sealed"));
        QCOMPARE(held.value("notes").toString(), QString("All checked"));
        for (const QJsonValue &item : held.value("items").toArray()) {
            QCOMPARE(item.toObject().value("status").toString(), QString("Damaged"));
            QCOMPARE(item.toObject().value("notes").toString(), QString("note Damaged"));
        }
        // Asks without assigned_to. The sealed inspection must be missing from this list, although
        // it can still be fetched by its id as above.
        const QJsonArray open =
            QJsonDocument::fromJson(m_server.get("manager", "/api/checkout/inspections").body).array();
        for (const QJsonValue &value : open)
            QVERIFY(value.toObject().value("id").toString() != id);
    }

    // @ID and @ASSET stand for a real inspection and one of its assets. The message column is a
    // piece of text the error has to contain; an empty one matches whatever the error says.
    void malformedReportsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json") << QByteArray("{\"inspection_id\":") << 400 << "";
        QTest::newRow("a list") << QByteArray("[]") << 400 << "";
        QTest::newRow("no id") << QByteArray("{\"items\":[]}") << 400 << "inspection_id";
        QTest::newRow("items not a list")
            << QByteArray("{\"inspection_id\":\"@ID\",\"items\":{}}") << 400 << "items";
        QTest::newRow("item not an object")
            << QByteArray("{\"inspection_id\":\"@ID\",\"items\":[1]}") << 400 << "object";
        // Uses a real inspection and an expected asset, so the status Pending is the only reason
        // left to refuse the report.
        QTest::newRow("pending status")
            << QByteArray(
                   "{\"inspection_id\":\"@ID\",\"items\":[{\"assetId\":\"@ASSET\",\"status\":\"Pending\"}]}")
            << 400 << "Pending";
        QTest::newRow("foreign asset")
            << QByteArray(
                   "{\"inspection_id\":\"@ID\",\"items\":[{\"assetId\":\"nope\",\"status\":\"Present\"}]}")
            << 400 << "not expected";
        QTest::newRow("notes not text")
            << QByteArray("{\"inspection_id\":\"@ID\",\"items\":[],\"notes\":5}") << 400 << "notes";
        // The only row that expects 404: the body is well formed, but no inspection has this id.
        QTest::newRow("unknown inspection")
            << QByteArray("{\"inspection_id\":\"chk-none\",\"items\":[]}") << 404 << "chk-none";
    }

    void malformedReportsAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QJsonObject inspection = firstOpen("technician");
        // Rows without a placeholder pass through both replacements unchanged.
        body.replace("@ID", inspection.value("id").toString().toUtf8());
        body.replace("@ASSET", inspection.value("items")
                                   .toArray()
                                   .first()
                                   .toObject()
                                   .value("asset")
                                   .toObject()
                                   .value("id")
                                   .toString()
                                   .toUtf8());
        // Sent with call() as raw bytes, since the first row is cut off in the middle and cannot
        // be built as a JSON value.
        const Reply reply =
            call(m_server.port(), "POST", "/api/checkout/submit", body, m_server.bearer("technician"));
        QCOMPARE(reply.status, status);
        QVERIFY2(reply.error().contains(message), qPrintable(reply.error()));
        // Nothing was sealed by a refused report.
        QCOMPARE(firstOpen("technician").value("id"), inspection.value("id"));
    }

    // The body {} has no inspection_id, which earns a 400 from a signed-in user. Getting 401 shows
    // that the token is checked first.
    void withoutTokenIsUnauthorized()
    {
        QCOMPARE(call(m_server.port(), "GET", "/api/checkout/inspections").status, 401);
        QCOMPARE(call(m_server.port(), "POST", "/api/checkout/submit", "{}").status, 401);
    }

private:
    // Gives the first inspection of the user's list, or an empty object if the list is empty.
    // Submitting a report takes the inspection off that list, so the same id coming back means it
    // was not sealed.
    QJsonObject firstOpen(const QString &user)
    {
        const Reply reply = m_server.get(user, "/api/checkout/inspections");
        const QJsonArray list = QJsonDocument::fromJson(reply.body).array();
        return list.isEmpty() ? QJsonObject() : list.first().toObject();
    }

    ServerFixture m_server;
};

// The slots need an event loop but no GUI, so a QCoreApplication is enough. The .moc include below
// belongs to the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDevServerCheckout)
#include "tst_devserver_checkout.moc"
