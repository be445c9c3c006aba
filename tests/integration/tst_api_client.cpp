/*
 * Checks what ApiClient puts on the wire and what it makes of successful replies, by talking to a
 * scripted HTTP server inside the test process. A typical test scripts a route, runs a request
 * through awaitTask() until its coroutine ends, then compares both the decoded outcome and the
 * request the server recorded. The data functions supply the rows, and server and limits are
 * renewed around them so that no row sees another's traffic.
 */
#include "core/api_client.h"
#include "support/await_task.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using Query = std::optional<QMap<QString, QString>>;
// Lets the optional map be a column type for QFETCH. The optional matters because no query and an
// empty query give different URLs.
Q_DECLARE_METATYPE(Query)

class TestApiClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void normalize_data();
    void normalize();
    void joinsUrls_data();
    void joinsUrls();
    void encodesQueryValues_data();
    void encodesQueryValues();
    void rejectsUnusableAddress();
    void sendsHeaders_data();
    void sendsHeaders();
    void roundTripsUtf8();
    void encodesRequestBodies_data();
    void encodesRequestBodies();
    void decodesSuccessBodies_data();
    void decodesSuccessBodies();

private:
    std::unique_ptr<TestHttpServer> m_server;
};

// Qt Test calls this before every data row, so request counts and scripted routes start from
// nothing.
void TestApiClient::init()
{
    m_server = std::make_unique<TestHttpServer>();
}

void TestApiClient::cleanup()
{
    m_server.reset();
    // The limits are static and shared by all clients, so they are put back rather than left to
    // leak into the next row.
    ApiClient::resetLimits();
}

void TestApiClient::normalize_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    // Taken from the client itself, so the rows follow the host name if it changes.
    const QString cloud = ApiClient::cloudHost();
    // clang-format off
    QTest::newRow("plain") << "http://10.0.0.5:3000" << "http://10.0.0.5:3000";
    QTest::newRow("trailing slash") << "http://10.0.0.5:3000/" << "http://10.0.0.5:3000";
    QTest::newRow("two trailing slashes keep one") << "http://h//" << "http://h/";
    QTest::newRow("empty") << "" << "";
    // The cloud host is the one case where http is raised to https; the rows for other hosts keep
    // their scheme.
    QTest::newRow("cloud http") << "http://" + cloud << "https://" + cloud;
    QTest::newRow("cloud http slash") << "http://" + cloud + "/" << "https://" + cloud;
    // The change of scheme must leave an explicit port and path alone.
    QTest::newRow("cloud http port and path") << "http://" + cloud + ":8443/x"
        << "https://" + cloud + ":8443/x";
    QTest::newRow("cloud https") << "https://" + cloud << "https://" + cloud;
    // The host has to match as a whole. A name that merely ends in the cloud host keeps http.
    QTest::newRow("other host, cloud suffix") << "http://x." + cloud << "http://x." + cloud;
    QTest::newRow("on-premises http") << "http://assets.local/" << "http://assets.local";
    // clang-format on
}

void TestApiClient::normalize()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QCOMPARE(ApiClient::normalize(given), expected);
    // The constructor must normalise as well, since callers pass it the address as it was typed.
    QCOMPARE(ApiClient(given).baseUrl(), expected);
}

void TestApiClient::joinsUrls_data()
{
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QString>("target");
    using Map = QMap<QString, QString>;
    // clang-format off
    QTest::newRow("no slash") << "" << "/api/settings" << Query() << "/api/settings";
    QTest::newRow("trailing slash dropped") << "/" << "/api/settings" << Query() << "/api/settings";
    // The base keeps one of two trailing slashes; Qt sends the path with the duplicate separator collapsed.
    QTest::newRow("double slash") << "//" << "/api/settings" << Query() << "/api/settings";
    QTest::newRow("query in path") << "/" << "/api/guest-loans/list?status=Out" << Query()
                                   << "/api/guest-loans/list?status=Out";
    // A query passed separately takes the place of the one in the path and is not merged with it:
    // status=Out disappears and only assigned_to=u1 is sent.
    QTest::newRow("separate query replaces") << "" << "/api/guest-loans/list?status=Out"
                                             << Query(Map{{"assigned_to", "u1"}})
                                             << "/api/guest-loans/list?assigned_to=u1";
    // An empty map still counts as a given query, so it wipes old=1. With no map at all, as in the
    // "query in path" row, the path's own query stays.
    QTest::newRow("empty query removes") << "" << "/api/x?old=1" << Query(Map{}) << "/api/x";
    // The map is written with cursor first, but QMap iterates in key order, so assigned_to leads
    // in the expected target.
    QTest::newRow("several parameters") << "" << "/api/sync/mobile-pull"
                                        << Query(Map{{"cursor", "c1"}, {"assigned_to", "u-7"}})
                                        << "/api/sync/mobile-pull?assigned_to=u-7&cursor=c1";
    // clang-format on
}

void TestApiClient::joinsUrls()
{
    QFETCH(QString, baseSuffix);
    QFETCH(QString, path);
    QFETCH(Query, query);
    QFETCH(QString, target);
    // The wildcard accepts any path, so a wrongly joined URL still gets an answer and shows up in
    // the comparison of targets below.
    m_server->on("GET", "/*", ScriptedResponse::json(QJsonObject{{"ok", true}}));

    // The temporary client lives until the end of the full expression, which includes awaitTask(),
    // so it outlasts the coroutine that uses it.
    const auto outcome = awaitTask(ApiClient(m_server->baseUrl() + baseSuffix).get(path, query));
    AWAIT_COMPARE(outcome, QJsonValue(QJsonObject{{"ok", true}}));
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_server->lastRequest().target, target);
}

void TestApiClient::encodesQueryValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // clang-format off
    QTest::newRow("plus") << "q" << "a+b";
    // Left unescaped, this value would end at the ampersand and start a second parameter named b.
    QTest::newRow("ampersand and equals") << "q" << "a&b=c";
    // An unescaped hash would start the fragment, which is never sent to a server.
    QTest::newRow("hash") << "q" << "#1";
    QTest::newRow("space and slash") << "q" << "Room 1/2";
    // The value is the literal text 100%25, not an encoded 100%. Its percent sign must be escaped
    // again, or the server would read 100%.
    QTest::newRow("percent") << "q" << "100%25";
    QTest::newRow("non-ascii") << "q" << QString::fromUtf8("Zoë 東京 €");
    // Keys need the same escaping as values; this one holds a space and each of the separators & =
    // +.
    QTest::newRow("special key") << QString::fromUtf8("k y&=+é") << "v";
    QTest::newRow("iso time") << "since" << "2024-05-01T10:20:30.123";
    QTest::newRow("empty value") << "q" << "";
    // clang-format on
}

void TestApiClient::encodesQueryValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    m_server->on("GET", "/api/search", ScriptedResponse::json(QJsonArray{}));

    const auto outcome =
        awaitTask(ApiClient(m_server->baseUrl()).get("/api/search", QMap<QString, QString>{{key, value}}));
    AWAIT_COMPARE(outcome, QJsonValue(QJsonArray{}));
    const RecordedRequest request = m_server->lastRequest();
    // Exactly one parameter must arrive; a separator that slipped through would make two.
    QCOMPARE(request.params.size(), 1);
    QCOMPARE(request.params.first().first, key);
    QCOMPARE(request.params.first().second, value);
    // Rules out a plus for either purpose: a space must not be sent as one, and a real one must be
    // escaped.
    QVERIFY2(!request.rawQuery.contains('+'), qPrintable(request.rawQuery));
}

void TestApiClient::rejectsUnusableAddress()
{
    // In turn: no address at all, a host without a scheme, and a scheme that isn't HTTP. They fail
    // as FormatException, not as a network error.
    for (const QString &base : {QString(), QStringLiteral("assets.local"), QStringLiteral("ftp://h")}) {
        const auto error = awaitTask(ApiClient(base).get("/api/settings")).errorAs<FormatException>();
        QVERIFY2(error, qPrintable(base));
    }
}

void TestApiClient::sendsHeaders_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<std::optional<QString>>("token");

    QTest::newRow("get with token") << "GET" << std::optional<QString>("tok-123");
    QTest::newRow("get without token") << "GET" << std::optional<QString>();
    QTest::newRow("post with token") << "POST" << std::optional<QString>("tok-123");
    QTest::newRow("patch without token") << "PATCH" << std::optional<QString>();
}

void TestApiClient::sendsHeaders()
{
    QFETCH(QString, method);
    QFETCH(std::optional<QString>, token);
    m_server->on(method, "/api/x", ScriptedResponse::json(QJsonObject{}));

    ApiClient client(m_server->baseUrl(), token);
    // The patch call passes no body, so its row also shows that the content type is sent without
    // one.
    QCoro::Task<QJsonValue> task = method == "GET"    ? client.get("/api/x")
                                   : method == "POST" ? client.post("/api/x", QJsonObject{{"a", 1}})
                                                      : client.patch("/api/x");
    // A QCoro task can only be moved, and the client is a named variable so that it is still there
    // while the task runs.
    AWAIT_COMPARE(awaitTask(std::move(task)), QJsonValue(QJsonObject{}));

    const RecordedRequest request = m_server->lastRequest();
    QCOMPARE(request.method, method);
    QCOMPARE(request.header("Content-Type"), "application/json");
    QCOMPARE(request.header("ngrok-skip-browser-warning"), "true");
    // Without a token the header must be missing altogether, not present with an empty value.
    QCOMPARE(request.hasHeader("Authorization"), token.has_value());
    if (token) QCOMPARE(request.header("Authorization"), "Bearer " + *token);
}

void TestApiClient::roundTripsUtf8()
{
    const QJsonObject sent{{"name", QString::fromUtf8("Zoë Ångström")},
                           {"city", QString::fromUtf8("東京")},
                           {"note", QString::fromUtf8("Привет 👋 — ok")}};
    // Sends the received bytes back untouched, so a wrong encoding on the way out or a wrong
    // decoding on the way in would both spoil the comparison.
    m_server->on("POST", "/api/echo", [](const RecordedRequest &request) {
        return ScriptedResponse::text(200, request.body, "application/json; charset=utf-8");
    });

    const auto outcome = awaitTask(ApiClient(m_server->baseUrl(), "t").post("/api/echo", sent));
    AWAIT_COMPARE(outcome, QJsonValue(sent));
    const RecordedRequest request = m_server->lastRequest();
    // The body is the compact form, byte for byte, without indentation or line breaks.
    QCOMPARE(request.body, QJsonDocument(sent).toJson(QJsonDocument::Compact));
    QVERIFY(request.body.contains("東京")); // raw UTF-8, not escapes or Latin-1
    QCOMPARE(request.json(), QJsonValue(sent));
}

void TestApiClient::encodesRequestBodies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QByteArray>("wire");
    // clang-format off
    QTest::newRow("post object") << "POST" << QJsonValue(QJsonObject{{"a", 1}}) << QByteArray(R"({"a":1})");
    QTest::newRow("post array") << "POST" << QJsonValue(QJsonArray{1, "x"}) << QByteArray(R"([1,"x"])");
    QTest::newRow("post string") << "POST" << QJsonValue("x") << QByteArray(R"("x")");
    // A default QJsonValue is null, and null is a body of its own: four bytes go out. Compare the
    // patch row below, where nothing is sent.
    QTest::newRow("post null") << "POST" << QJsonValue() << QByteArray("null");
    QTest::newRow("patch object") << "PATCH" << QJsonValue(QJsonObject{{"photo_url", "/u/1.jpg"}})
                                  << QByteArray(R"({"photo_url":"/u/1.jpg"})");
    // Undefined marks the missing body, because the column type has no other way to say "none";
    // the test turns it into nullopt.
    QTest::newRow("patch without body") << "PATCH" << QJsonValue(QJsonValue::Undefined) << QByteArray();
    // clang-format on
}

void TestApiClient::encodesRequestBodies()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, body);
    QFETCH(QByteArray, wire);
    // The reply is empty on purpose: only the request matters here, and an empty success decodes
    // to an empty object.
    m_server->on(method, "/api/b", ScriptedResponse::empty(200));

    ApiClient client(m_server->baseUrl());
    auto task = method == "POST"
                    ? client.post("/api/b", body)
                    : client.patch("/api/b", body.isUndefined() ? std::nullopt : std::optional(body));
    AWAIT_COMPARE(awaitTask(std::move(task)), QJsonValue(QJsonObject{}));
    QCOMPARE(m_server->lastRequest().body, wire);
}

void TestApiClient::decodesSuccessBodies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("expected"); // undefined: a FormatException is expected
    // Undefined can serve as the marker because no JSON text decodes to it, whereas null is a real
    // result with its own row.
    const QJsonValue format(QJsonValue::Undefined);
    // clang-format off
    QTest::newRow("object") << 200 << QByteArray(R"({"a":[1,2]})")
        << QJsonValue(QJsonObject{{"a", QJsonArray{1, 2}}});
    QTest::newRow("array") << 200 << QByteArray("[1,2]") << QJsonValue(QJsonArray{1, 2});
    QTest::newRow("204 empty") << 204 << QByteArray() << QJsonValue(QJsonObject{});
    // An empty body gives an empty object whatever the success status, so callers needn't treat
    // 204 separately.
    QTest::newRow("200 empty") << 200 << QByteArray() << QJsonValue(QJsonObject{});
    QTest::newRow("201 object") << 201 << QByteArray(R"({"id":"w1"})")
        << QJsonValue(QJsonObject{{"id", "w1"}});
    QTest::newRow("whitespace around") << 200 << QByteArray(" \n[true] \n") << QJsonValue(QJsonArray{true});
    QTest::newRow("bare true") << 200 << QByteArray("true") << QJsonValue(true);
    QTest::newRow("bare number") << 200 << QByteArray(" 3 ") << QJsonValue(3);
    QTest::newRow("bare string") << 200 << QByteArray(R"("x")") << QJsonValue("x");
    QTest::newRow("bare null") << 200 << QByteArray("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("html") << 200 << QByteArray("<html>hi</html>") << format;
    // Wrapped in brackets this would pass as the array [1,2]. A decoder that wraps bare values to
    // parse them must still refuse it.
    QTest::newRow("two values") << 200 << QByteArray("1,2") << format;
    // Wrapped in brackets this becomes [1],[2], two arrays in a row, which must not be taken for
    // one value.
    QTest::newRow("bracket trick") << 200 << QByteArray("1],[2") << format;
    QTest::newRow("truncated object") << 200 << QByteArray(R"({"a":)") << format;
    // Unlike a body of zero bytes, blanks alone are not an empty object but malformed JSON.
    QTest::newRow("whitespace only") << 200 << QByteArray("  ") << format;
    // The byte 0xff occurs nowhere in UTF-8, so the text must be refused and not patched with a
    // replacement character.
    QTest::newRow("invalid utf-8") << 200 << QByteArray("{\"a\":\"\xff\"}") << format;
    // These are the first two bytes of a three-byte character, cut off before the third.
    QTest::newRow("truncated utf-8") << 200 << QByteArray("\"ab\xe2\x82") << format;
    // 0xc3 opens a two-byte character, but 0x28 can't continue it. Unreadable text outranks the
    // status here: the result is a FormatException although 404 is a failure.
    QTest::newRow("invalid utf-8 on 404") << 404 << QByteArray("Not \xc3\x28 found") << format;
    // clang-format on
}

void TestApiClient::decodesSuccessBodies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, expected);
    m_server->on("GET", "/api/r", ScriptedResponse::text(status, body, "application/json"));

    const auto outcome = awaitTask(ApiClient(m_server->baseUrl()).get("/api/r"));
    if (expected.isUndefined()) {
        const auto error = outcome.errorAs<FormatException>();
        QVERIFY(error);
        QVERIFY(!error->message().isEmpty());
    } else {
        AWAIT_COMPARE(outcome, expected);
    }
}

// No window is needed, so the test runs on a machine without a display; the core application still
// provides the event loop.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
