/*
 * Provokes the ways a request can fail and pins down which exception comes out, with its status
 * and exact wording, since those texts can reach the user. The scripted server is told to answer
 * with an error, wait, stall, hang up, send too much or redirect, and awaitTask() hands back the
 * exception the coroutine ended with. Limits are set before the request and are shared by all
 * clients, so cleanup() restores them after every row.
 */
#include "core/api_client.h"
#include "support/await_task.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Only the limit under test is short; the others stay generous so that a slow machine cannot trip them.
ApiClient::Limits limitsWith(std::chrono::milliseconds connect, std::chrono::milliseconds head,
                             std::chrono::milliseconds body)
{
    // Starts from the defaults, so the size limit stays as it is while the three times are
    // replaced.
    ApiClient::Limits limits;
    limits.connect = connect;
    limits.head = head;
    limits.body = body;
    return limits;
}

} // namespace

// How ApiClient fails: error statuses, connections that cannot be made or break off, time limits,
// oversized replies and redirects.
class TestApiFailures : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void raisesForFailureStatus_data();
    void raisesForFailureStatus();
    void refusedConnection();
    void connectionTimeout();
    void headTimeout();
    void bodyTimeout();
    void slowHeadWithinLimitIsNotAConnectTimeout();
    void droppedBeforeHead_data();
    void droppedBeforeHead();
    void droppedMidBody();
    void rejectsOversizedBody_data();
    void rejectsOversizedBody();
    void followsSameHostRedirect();
    void refusesRedirect_data();
    void refusesRedirect();

private:
    std::unique_ptr<TestHttpServer> m_server;
};

void TestApiFailures::init()
{
    m_server = std::make_unique<TestHttpServer>();
}

void TestApiFailures::cleanup()
{
    m_server.reset();
    // Needed after the tests that set 300 ms limits; left in place, these would make later tests
    // fail at random on a slow machine.
    ApiClient::resetLimits();
}

void TestApiFailures::raisesForFailureStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QByteArray html = "<html><body>" + QByteArray(124, 'x') + "</body></html>"; // 150 characters
    // These 99 characters take 198 bytes in UTF-8, so their row fails if the length is measured in
    // bytes.
    const QString accents(99, QChar(0x00e9));
    // clang-format off
    QTest::newRow("404 json error") << 404 << QByteArray(R"({"error":"Asset not found"})")
        << "Asset not found";
    // A short plain body is appended to the status; only an "error" text inside a JSON object
    // replaces the whole message.
    QTest::newRow("404 short text") << 404 << QByteArray("Not Found") << "HTTP 404: Not Found";
    // At 150 characters the page is too long to show, so the message is the status alone.
    QTest::newRow("404 html page") << 404 << html << "HTTP 404";
    // This row and the next mark the boundary: 99 characters are still quoted, 100 are not.
    QTest::newRow("404 99 characters") << 404 << QByteArray(99, 'a') << "HTTP 404: " + QString(99, 'a');
    QTest::newRow("404 100 characters") << 404 << QByteArray(100, 'a') << "HTTP 404";
    QTest::newRow("404 99 non-ascii characters") << 404 << accents.toUtf8() << "HTTP 404: " + accents;
    // Short enough to quote, yet left out: a JSON object without an "error" entry adds nothing to
    // the status.
    QTest::newRow("404 object without error") << 404 << QByteArray(R"({"message":"nope"})") << "HTTP 404";
    // An "error" that isn't text can't be the message, so the raw body is quoted as if it were
    // plain text.
    QTest::newRow("404 error not text") << 404 << QByteArray(R"({"error":42})")
        << R"(HTTP 404: {"error":42})";
    // Only an object at the top level is searched for "error"; an array counts as plain text.
    QTest::newRow("404 json array") << 404 << QByteArray(R"([{"error":"x"}])")
        << R"(HTTP 404: [{"error":"x"}])";
    QTest::newRow("404 empty") << 404 << QByteArray() << "HTTP 404";
    QTest::newRow("400 non-ascii error") << 400 << QString::fromUtf8(R"({"error":"Ungültig – 東京"})").toUtf8()
                                         << QString::fromUtf8("Ungültig – 東京");
    QTest::newRow("401 json error") << 401 << QByteArray(R"({"error":"Invalid token"})") << "Invalid token";
    QTest::newRow("409 plain") << 409 << QByteArray("conflict") << "HTTP 409: conflict";
    QTest::newRow("500 json error") << 500 << QByteArray(R"({"error":"db down"})") << "db down";
    QTest::newRow("500 empty") << 500 << QByteArray() << "HTTP 500";
    // The body has 11 + 200 + 2 = 213 characters.
    QTest::newRow("503 long object") << 503 << R"({"detail":")" + QByteArray(200, 'd') + R"("})"
        << "HTTP 503";
    // clang-format on
}

void TestApiFailures::raisesForFailureStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Even the JSON bodies are labelled text/html, so the message has to come from the content and
    // not from the declared type.
    m_server->on("POST", "/api/f", ScriptedResponse::text(status, body, "text/html"));

    const auto outcome = awaitTask(ApiClient(m_server->baseUrl(), "t").post("/api/f", QJsonObject{}));
    const auto error = outcome.errorAs<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->statusCode(), status);
    QCOMPARE(error->message(), message);
    QCOMPARE(error->toString(), QStringLiteral("ApiException(%1): ").arg(status) + message);
    // An error status is an answer, so the request must not be repeated.
    QCOMPARE(m_server->requestCount(), 1);
}

void TestApiFailures::refusedConnection()
{
    // Nothing listens on this port, so the system refuses the connection at once and no time limit
    // is involved.
    const int port = TestHttpServer::unusedPort();
    const auto outcome =
        awaitTask(ApiClient(QStringLiteral("http://127.0.0.1:%1").arg(port)).get("/api/settings"));
    const auto error = outcome.errorAs<SocketException>();
    QVERIFY(error);
    // The message names host and port, which tells the user which address was tried.
    QCOMPARE(error->message(), QStringLiteral("Connection refused, host: 127.0.0.1, port: %1").arg(port));
    QCOMPARE(
        getFriendlyNetErrorMessage(*error),
        "Could not connect to the server. Please verify the server is running, the URL is correct, and both "
        "devices are on the same network.");
}

void TestApiFailures::connectionTimeout()
{
    // With the other limits at 10 s, a failure after 300 ms can only come from the connect limit.
    ApiClient::setLimits(limitsWith(300ms, 10s, 10s));
    StalledListener listener;
    const auto outcome =
        awaitTask(ApiClient(listener.baseUrl()).post("/api/auth/login", QJsonObject{{"a", 1}}));
    // Running out of time while connecting is a socket error; the head and body limits give an
    // ApiException with status 408 instead.
    const auto error = outcome.errorAs<SocketException>();
    QVERIFY(error);
    QVERIFY2(error->message().startsWith("HTTP connection timed out"), qPrintable(error->message()));
}

void TestApiFailures::headTimeout()
{
    // The connection itself succeeds here, so only the wait for the reply's head can run out.
    ApiClient::setLimits(limitsWith(10s, 300ms, 10s));
    ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
    slow.delayBeforeHead = 30s; // released when the server stops
    m_server->on("GET", "/api/slow", slow);

    const auto error = awaitTask(ApiClient(m_server->baseUrl()).get("/api/slow")).errorAs<ApiException>();
    QVERIFY(error);
    // The client makes up this 408 itself; the server has sent no status at all.
    QCOMPARE(error->statusCode(), 408);
    QCOMPARE(error->message(), "Request timed out");
    // The server did receive the request, and the timeout must not cause a second one.
    QCOMPARE(m_server->requestCount(), 1);
}

void TestApiFailures::bodyTimeout()
{
    ApiClient::setLimits(limitsWith(10s, 10s, 300ms));
    ScriptedResponse stalled = ScriptedResponse::text(200, R"({"items":[)" + QByteArray(100, ' ') + "]}");
    // The first 10 bytes are exactly {"items":[ and the other 102 are held back, so the head has
    // arrived and the body has begun when the 300 ms run out.
    stalled.stallAfterBytes = 10;
    stalled.stall = 30s;
    m_server->on("GET", "/api/stall", stalled);

    const auto error = awaitTask(ApiClient(m_server->baseUrl()).get("/api/stall")).errorAs<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->statusCode(), 408);
    // The wording differs from the head timeout, although the status is the same.
    QCOMPARE(error->message(), "Response timed out");
}

// The connect limit ends once the request is on the wire; a slow server is the head limit's business.
void TestApiFailures::slowHeadWithinLimitIsNotAConnectTimeout()
{
    ApiClient::setLimits(limitsWith(1s, 10s, 10s));
    ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"late", true}});
    // The 1.5 s wait is longer than the 1 s connect limit and far below the 10 s head limit, so
    // the request succeeds only if the connect limit has stopped counting by then.
    slow.delayBeforeHead = 1500ms;
    m_server->on("POST", "/api/slow", slow);

    const auto outcome = awaitTask(ApiClient(m_server->baseUrl()).post("/api/slow", QJsonObject{}));
    AWAIT_COMPARE(outcome, QJsonValue(QJsonObject{{"late", true}}));
}

void TestApiFailures::droppedBeforeHead_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("get") << "GET";
    QTest::newRow("post") << "POST";
    QTest::newRow("patch") << "PATCH";
}

void TestApiFailures::droppedBeforeHead()
{
    QFETCH(QString, method);
    m_server->on(method, "/api/drop", ScriptedResponse::dropped());

    ApiClient client(m_server->baseUrl());
    // A connection closed without an answer must give the same error for all three methods.
    auto task = method == "GET"    ? client.get("/api/drop")
                : method == "POST" ? client.post("/api/drop", QJsonObject{{"sweep", 1}})
                                   : client.patch("/api/drop", QJsonObject{{"sweep", 1}});
    const auto error = awaitTask(std::move(task)).errorAs<HttpException>();
    QVERIFY(error);
    QCOMPARE(error->message(), "Connection closed before full header was received");
    QCOMPARE(getFriendlyNetErrorMessage(*error),
             "Connection failed: HttpException: Connection closed before full header was received");
    // A request the server may already have acted on is never sent twice.
    if (method != "GET") QCOMPARE(m_server->requestCount(), 1);
}

void TestApiFailures::droppedMidBody()
{
    ScriptedResponse cut = ScriptedResponse::text(200, R"({"items":[)" + QByteArray(500, ' ') + "]}");
    // The whole body is 512 bytes. Cutting after 20 leaves the head and a valid beginning, and
    // that part must not be passed on as a result.
    cut.dropAfterBytes = 20;
    m_server->on("GET", "/api/cut", cut);

    const auto error = awaitTask(ApiClient(m_server->baseUrl()).get("/api/cut")).errorAs<HttpException>();
    QVERIFY(error);
    // Different from the text for a connection lost before the head, which shows how far the reply
    // got.
    QCOMPARE(error->message(), "Connection closed while receiving data");
}

void TestApiFailures::rejectsOversizedBody_data()
{
    QTest::addColumn<bool>("chunked");
    // A declared length can be refused before the body is read. A chunked reply announces no
    // total, so its bytes have to be counted as they arrive.
    QTest::newRow("content length") << false;
    QTest::newRow("chunked") << true;
}

void TestApiFailures::rejectsOversizedBody()
{
    QFETCH(bool, chunked);
    ApiClient::Limits limits;
    // 65536 bytes. The big reply has 204802 and must fail; the other has 61442 and must pass, so
    // the limit is tested from both sides.
    limits.maxBodyBytes = 64 * 1024;
    ApiClient::setLimits(limits);
    // Blanks inside the array keep it valid JSON at any size, so only its length can be the reason
    // for refusing it.
    ScriptedResponse big = ScriptedResponse::text(200, "[" + QByteArray(200 * 1024, ' ') + "]");
    big.chunked = chunked;
    m_server->on("GET", "/api/big", big);
    ScriptedResponse fits = ScriptedResponse::text(200, "[" + QByteArray(60 * 1024, ' ') + "]");
    fits.chunked = chunked;
    m_server->on("GET", "/api/fits", fits);

    const auto error = awaitTask(ApiClient(m_server->baseUrl()).get("/api/big")).errorAs<HttpException>();
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("The response is larger than 65536 bytes"));
    // The padding vanishes in parsing, which leaves an empty array.
    AWAIT_COMPARE(awaitTask(ApiClient(m_server->baseUrl()).get("/api/fits")), QJsonValue(QJsonArray{}));
}

void TestApiFailures::followsSameHostRedirect()
{
    ScriptedResponse moved = ScriptedResponse::empty(302);
    // A relative location stays on the same host and port, the case in which a GET is followed.
    moved.headers = {{"Location", "/api/new"}};
    m_server->on("GET", "/api/old", moved);
    m_server->on("GET", "/api/new", ScriptedResponse::json(QJsonObject{{"moved", true}}));

    const auto outcome = awaitTask(ApiClient(m_server->baseUrl(), "tok").get("/api/old"));
    AWAIT_COMPARE(outcome, QJsonValue(QJsonObject{{"moved", true}}));
    // Under load Qt sometimes sends the first request once more on its own connection after following the
    // redirect (a GET, and its answer is dropped): look for the followed request rather than the last one.
    const QList<RecordedRequest> requests = m_server->requests();
    const auto followed =
        std::find_if(requests.cbegin(), requests.cend(),
                     [](const RecordedRequest &request) { return request.path == "/api/new"; });
    QVERIFY(followed != requests.cend());
    // The token has to go along, or the new address would answer a signed-in user as a stranger.
    QCOMPARE(followed->header("Authorization"), "Bearer tok");
    QCOMPARE(requests.first().path, "/api/old");
}

void TestApiFailures::refusesRedirect_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("otherHost");
    // Qt would carry the Authorization header to another host.
    QTest::newRow("get to another host") << "GET" << 302 << true;
    // A body is never sent twice, and a redirected POST is not turned into a GET.
    QTest::newRow("post") << "POST" << 307 << false;
    QTest::newRow("patch") << "PATCH" << 302 << false;
}

void TestApiFailures::refusesRedirect()
{
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(bool, otherHost);
    // Started for all rows, though only the first points at it; the count at the end then holds
    // for any of them.
    TestHttpServer other;
    // A different host name and port from the first server's address make this a foreign host,
    // even though both servers run on one machine.
    const QString target = otherHost ? QStringLiteral("http://localhost:%1/api/new").arg(other.port())
                                     : QStringLiteral("/api/new");
    ScriptedResponse moved = ScriptedResponse::empty(status);
    // Every row has a working target address, so a refusal is the client's decision and not a
    // broken redirect.
    moved.headers = {{"Location", target.toUtf8()}};
    m_server->on(method, "/api/old", moved);

    ApiClient client(m_server->baseUrl(), "tok");
    auto task = method == "GET"    ? client.get("/api/old")
                : method == "POST" ? client.post("/api/old", QJsonObject{})
                                   : client.patch("/api/old");
    const auto outcome = awaitTask(std::move(task));
    const auto error = outcome.errorAs<ApiException>();
    QVERIFY2(error, qPrintable(outcome.describe()));
    QCOMPARE(error->statusCode(), status);
    // A refused redirect is reported like any other failure status: the reply has no body, so the
    // text is "HTTP 302" or "HTTP 307".
    QCOMPARE(error->message(), QStringLiteral("HTTP %1").arg(status));
    QCOMPARE(m_server->requestCount(), 1);
    // Proves that the token never left for the other server, not merely that the caller saw an
    // error.
    QCOMPARE(other.requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestApiFailures)
#include "tst_api_failures.moc"
