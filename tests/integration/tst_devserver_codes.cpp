/*
 * Asks a running demo server over HTTP for new tag codes and checks their layout, their uniqueness
 * and the refusals. One server with one store serves all the tests. The asset picked in
 * initTestCase is the shared input: request() turns it into a request item, and
 * codeFollowsThePlace looks up the same place in the store to compute the code it expects.
 */
#include "demo_catalog.h"
#include "server.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("codes password 3");

QJsonArray arrayOf(const Reply &reply)
{
    return QJsonDocument::fromJson(reply.body).array();
}

} // namespace

// Codes the server issues for new tags: built from the asset's place and category, never repeated.
class TestDevServerCodes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before the start, so that standard paths looked up from then on point to the
        // test locations and not to the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(m_server.start(demoOptions("codes-seed", kPassword, 40), {"technician"}, &error),
                 qPrintable(error));
        m_asset = m_server->store().records(Collection::Assets).first();
    }

    void cleanupTestCase() { m_server.stop(); }

    void codeFollowsThePlace()
    {
        const QJsonObject property =
            *m_server->store().record(Collection::Properties, m_asset.value("property_id").toString());
        const QJsonObject space =
            *m_server->store().record(Collection::Spaces, m_asset.value("space_id").toString());
        const Reply reply = m_server.post("technician", "/api/rfid/generate-codes", QJsonArray{request()});
        QCOMPARE(reply.status, 200);
        const QJsonArray codes = arrayOf(reply);
        QCOMPARE(codes.size(), 1);
        const QString code = codes.first().toObject().value("epc_hex").toString();
        QCOMPARE(code.size(), 24);
        // Both codes are cut to their first 16 of 24 digits, which place and category decide. The
        // 0 passed as last argument therefore doesn't matter, and the other 8 digits may differ
        // from code to code.
        QCOMPARE(code.left(16),
                 DemoCatalog::epcCode(property.value("epc_code").toInt(),
                                      m_asset.value("floor_level").toInt(), space.value("epc_code").toInt(),
                                      DemoCatalog::epcCategoryNumber(m_asset.value("category").toString()), 0)
                     .left(16));
    }

    void codesNeverRepeat()
    {
        // Both items name the same place and category, so the 3 + 1 codes of a round, and the 8 of
        // both rounds, can differ in their last digits alone.
        QJsonObject three = request();
        three.insert("count", 3);
        QSet<QString> seen;
        // Tags already on assets count as used too; an asset whose tag isn't a string is skipped.
        for (const QJsonObject &asset : m_server->store().records(Collection::Assets))
            if (asset.value("rfid_tag").isString()) seen.insert(asset.value("rfid_tag").toString());
        for (int round = 0; round < 2; ++round) {
            const Reply reply =
                m_server.post("technician", "/api/rfid/generate-codes", QJsonArray{three, request()});
            QCOMPARE(reply.status, 200);
            const QJsonArray codes = arrayOf(reply);
            QCOMPARE(codes.size(), 4);
            for (const QJsonValue &code : codes) {
                const QString text = code.toObject().value("epc_hex").toString();
                QVERIFY2(!seen.contains(text), qPrintable(text));
                seen.insert(text);
            }
        }
    }

    void refusesBadRequests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addRow("object, not list") << QByteArray(R"({"property_id":"x"})") << 400;
        QTest::addRow("empty list") << QByteArray("[]") << 400;
        QTest::addRow("item not an object") << QByteArray("[1]") << 400;
        QTest::addRow("no space") << QByteArray(R"([{"property_id":"x"}])") << 400;
        QTest::addRow("floor as text")
            << QByteArray(R"([{"property_id":"x","space_id":"y","floor":"G"}])") << 400;
        // The place doesn't exist here either, yet the answer is 400 and not 404: the form is
        // checked before the lookup.
        QTest::addRow("count too big")
            << QByteArray(R"([{"property_id":"x","space_id":"y","count":501}])") << 400;
        QTest::addRow("unknown place") << QByteArray(R"([{"property_id":"x","space_id":"y"}])") << 404;
    }

    void refusesBadRequests()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Reply reply =
            call(m_server.port(), "POST", "/api/rfid/generate-codes", body, m_server.bearer("technician"));
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.error().isEmpty());
        // Without a login even a malformed body gets 401.
        QCOMPARE(call(m_server.port(), "POST", "/api/rfid/generate-codes", body).status, 401);
    }

private:
    QJsonObject request() const
    {
        // The asset's floor_level travels as "floor". With no count given, one code is expected.
        return {{"property_id", m_asset.value("property_id")},
                {"floor", m_asset.value("floor_level")},
                {"space_id", m_asset.value("space_id")},
                {"category", m_asset.value("category")}};
    }

    ServerFixture m_server;
    QJsonObject m_asset;
};

QTEST_GUILESS_MAIN(TestDevServerCodes)
#include "tst_devserver_codes.moc"
