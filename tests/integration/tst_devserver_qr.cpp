// The reference server's side of the QR scanner: work orders created from issue reports, and the page
// of printable demo codes, read back the way the app reads a picture.
#include "core/code_scanning.h"
#include "routes.h"
#include "server.h"
#include "test_client.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("qr codes password 5");

// Draws an SVG of the page's kind (one path of "M{x} {y}h{n}v1h-{n}z" runs) at 6 pixels a module.
QImage pictureOf(const QString &svg)
{
    // The viewBox gives the size in modules: "0 0 33 33" makes a picture of 198 by 198 pixels.
    // Without one the result is a null image.
    const QRegularExpression box(QStringLiteral(R"re(viewBox="0 0 (\d+) (\d+)")re"));
    const QRegularExpressionMatch size = box.match(svg);
    if (!size.hasMatch()) return {};
    constexpr int kScale = 6;
    QImage image(size.captured(1).toInt() * kScale, size.captured(2).toInt() * kScale, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the light modules and the margin have to be painted
    // too.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Each run is a row of dark modules one module high. "M4 2h7v1h-7z" becomes a black box 42 by
    // 6 pixels at (24, 12). A path written in another form would not match and would stay white.
    const QRegularExpression run(QStringLiteral(R"re(M(\d+) (\d+)h(\d+)v1h-\d+z)re"));
    for (const QRegularExpressionMatch &m : run.globalMatch(svg))
        painter.fillRect(m.captured(1).toInt() * kScale, m.captured(2).toInt() * kScale,
                         m.captured(3).toInt() * kScale, kScale, Qt::black);
    return image;
}

QStringList svgsOf(const QString &html)
{
    QStringList svgs;
    // The lazy match stops at the first closing tag, so neighbouring pictures come out separately
    // and in page order. The dot does not match a line break, so each SVG must be on a single
    // line.
    const QRegularExpression element(QStringLiteral("<svg.*?</svg>"));
    for (const QRegularExpressionMatch &m : element.globalMatch(html))
        svgs << m.captured(0);
    return svgs;
}

// The body of an issue report as it is posted. It leaves out status, asset name, asset code and
// creator, which the server has to fill in.
QJsonObject order(const QString &id, const QString &assetId)
{
    return {
        {"id", id},
        {"asset_id", assetId},
        {"title", "Leaking pipe"},
        {"description", "Water on the floor"},
        {"priority", "Medium"},
        {"assigned_to", "u-9"},
        {"attachments", QJsonObject{{"photos", QJsonArray{QJsonObject{{"url", "/uploads/work-orders/a.jpg"},
                                                                      {"name", "Photo.webp"}}}},
                                    {"documents", QJsonArray()}}}};
}

} // namespace

class TestDevServerQr : public QObject {
    Q_OBJECT

    ServerFixture m_server;
    // Set in initTestCase, which Qt runs before the data functions; refusesWhatItCannotStore_data
    // already builds its bodies with it.
    QString m_assetId;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        // The 120 assets must not drop below 40, since demoPageCodesReadBack reads the first 40 by
        // index.
        QVERIFY2(m_server.start(demoOptions("qr-seed", kPassword, 120), {"technician"}, &error),
                 qPrintable(error));
        m_assetId = m_server->store().records(Collection::Assets).first().value("id").toString();
    }

    void cleanupTestCase() { m_server.stop(); }

    void createsAnOrderOnce()
    {
        const QJsonObject body = order("qrwo-1700000000000", m_assetId);
        const Reply created = m_server.post("technician", "/api/work-orders", body);
        QCOMPARE(created.status, 201);
        const QJsonObject stored = *m_server->store().record(Collection::WorkOrders, "qrwo-1700000000000");
        const QJsonObject asset = *m_server->store().record(Collection::Assets, m_assetId);
        // These four members were not in the request: the server sets the status, looks up the
        // asset's name and code, and takes the creator from the signed-in account.
        QCOMPARE(stored.value("status"), QJsonValue("Open"));
        QCOMPARE(stored.value("asset_name"), asset.value("name"));
        QCOMPARE(stored.value("asset_qr_code"), asset.value("qr_code"));
        QCOMPARE(stored.value("created_by"), QJsonValue(m_server.userId("technician")));
        // What the client did send has to be stored unchanged, attachments included.
        for (const char *key : {"asset_id", "title", "description", "priority", "assigned_to", "attachments"})
            QCOMPARE(stored.value(QLatin1String(key)), body.value(QLatin1String(key)));
        QCOMPARE(created.json().value("workOrder").toObject(), stored);

        // A retry of the same report (its reply was lost) gets the first order back, not a second one.
        const int count = m_server->store().recordCount(Collection::WorkOrders);
        // Same id, different title. The reply must still equal the first stored order, so the new
        // title is dropped, and 200 in place of 201 tells the client that nothing was created.
        QJsonObject retry = body;
        retry.insert("title", "Leaking pipe, again");
        const Reply repeated = m_server.post("technician", "/api/work-orders", retry);
        QCOMPARE(repeated.status, 200);
        QCOMPARE(repeated.json().value("workOrder").toObject(), stored);
        QCOMPARE(m_server->store().recordCount(Collection::WorkOrders), count);

        // It reaches the technician's next pull like any other order.
        const Reply list = m_server.get("technician", "/api/work-orders");
        bool listed = false;
        for (const QJsonValue &entry : list.json().value("workOrders").toArray())
            listed = listed || entry.toObject().value("id") == QJsonValue("qrwo-1700000000000");
        QVERIFY(listed);
    }

    void refusesWhatItCannotStore_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Starts from a valid order and makes one change, so a row can fail only for the rule it
        // is named after.
        const auto encoded = [this](const std::function<void(QJsonObject &)> &change) {
            QJsonObject body = order("qrwo-bad", m_assetId);
            change(body);
            return QJsonDocument(body).toJson(QJsonDocument::Compact);
        };
        // An empty error text means that the message is not compared, only the status.
        QTest::newRow("not JSON") << QByteArray("{\"id\":") << 400 << "";
        QTest::newRow("no id") << encoded([](QJsonObject &b) { b.remove("id"); }) << 400
                               << "\"id\" must be a text";
        // A title of two spaces counts as empty.
        QTest::newRow("blank title") << encoded([](QJsonObject &b) { b.insert("title", "  "); }) << 400
                                     << "\"id\", \"title\" and \"priority\" must not be empty";
        QTest::newRow("numeric asset id") << encoded([](QJsonObject &b) { b.insert("asset_id", 7); }) << 400
                                          << "\"asset_id\" must be a text";
        // The text would parse as JSON, but a string in place of the object is still refused.
        QTest::newRow("attachments as text")
            << encoded([](QJsonObject &b) { b.insert("attachments", "{\"photos\":[]}"); }) << 400
            << "\"attachments\" must be an object";
        QTest::newRow("photos not a list") << encoded([](QJsonObject &b) {
            b.insert("attachments", QJsonObject{{"photos", "x"}});
        }) << 400 << "\"attachments.photos\" must be a list";
        QTest::newRow("unknown asset")
            << encoded([](QJsonObject &b) { b.insert("asset_id", "no-such-asset"); }) << 404
            << "No asset \"no-such-asset\"";
    }

    void refusesWhatItCannotStore()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        const int count = m_server->store().recordCount(Collection::WorkOrders);
        // Sent as raw bytes, because the "not JSON" row could not be passed as a JSON value.
        const Reply reply =
            call(m_server.port(), "POST", "/api/work-orders", body, m_server.bearer("technician"));
        QCOMPARE(reply.status, status);
        if (!error.isEmpty()) QCOMPARE(reply.error(), error);
        QCOMPARE(m_server->store().recordCount(Collection::WorkOrders), count);
        // The same body without a token gives 401 in every row, also where a signed-in user gets
        // 400 or 404: the sign-in check comes first.
        QCOMPARE(call(m_server.port(), "POST", "/api/work-orders", body).status, 401);
    }

    // Every space's code and the first assets' (with every custody demo code) are on the page, and each
    // picture reads back as its code.
    void demoPageCodesReadBack()
    {
        // Fetched without a token: the page has to open in a browser that is not signed in.
        const Reply page = call(m_server.port(), "GET", QString::fromLatin1(kDemoQrPath));
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        const QString html = QString::fromUtf8(page.body);

        // Built in the order of the page, because pictures and codes are compared by position:
        // spaces, then the first 40 assets, then custody codes not yet listed. A change to the
        // page's order or to its number of assets has to be made here too.
        QStringList expected;
        for (const QJsonObject &space : m_server->store().records(Collection::Spaces))
            expected << "velquin://space/" + space.value("id").toString();
        const int spaces = int(expected.size());
        const QList<QJsonObject> assets = m_server->store().records(Collection::Assets);
        for (int i = 0; i < 40; ++i)
            expected << assets.at(i).value("qr_code").toString();
        for (const QString &line : custodyDemoCodes(m_server->store())) {
            // Keeps what stands before the first " (", so a line "ABC (note)" gives "ABC". Codes
            // already among the first 40 assets are skipped, as the page shows them once.
            const QString code = line.section(" (", 0, 0);
            if (!expected.contains(code)) expected << code;
        }
        QVERIFY(spaces > 0);

        const QStringList svgs = svgsOf(html);
        // Must come before the loop, which uses one index for both lists.
        QCOMPARE(svgs.size(), expected.size());
        for (int i = 0; i < svgs.size(); ++i) {
            // Exactly one code per picture, so a stray second find fails as well as an unreadable
            // picture.
            const QList<DecodedCode> codes = CodeScanning::decodeImage(pictureOf(svgs.at(i)));
            QCOMPARE(codes.size(), 1);
            QCOMPARE(codes.first().text, expected.at(i));
            // The code must also stand on the page as text, escaped for HTML.
            QVERIFY(html.contains("<code>" + expected.at(i).toHtmlEscaped() + "</code>"));
        }
        QVERIFY(m_server->banner().contains(m_server->baseUrl() + "/demo/qr\n"));
    }
};

// Unlike the other test programs here, this one draws pictures and uses QTEST_MAIN. With Qt GUI
// linked that creates a GUI application, so a machine without a display needs a platform plugin
// such as offscreen.
QTEST_MAIN(TestDevServerQr)
#include "tst_devserver_qr.moc"
