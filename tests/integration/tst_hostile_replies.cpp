// Replies a hostile or broken server may send: pages that never end, texts with unpaired surrogates,
// redirects off the origin and bodies far over the size limit.
#include "core/database.h"
#include "core/settings_service.h"
#include "core/sync_service.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace SyncPages;
using Pages = QList<QJsonObject>;
// Registers the list with Qt's meta-type system, so that a row can stream it into a QTest data
// column and QFETCH can take it out again under the short name.
Q_DECLARE_METATYPE(Pages)

namespace {

const QString pullPath = QStringLiteral("/api/sync/mobile-pull");
// Errors are compared in the form that describe() gives them: the exception's type, a colon and
// its message. An empty string stands for success throughout these tables.
const QString repeated =
    QStringLiteral("FormatException: The server repeated a page; synchronisation stopped");

qint64 assetCount()
{
    // COUNT(*) without GROUP BY yields one row even for an empty table, so the result is
    // dereferenced without a check.
    return AppDatabase::instance().queryOne("SELECT COUNT(*) AS n FROM assets")->value("n").toLongLong();
}

// Answers one connection with a body far larger than the client accepts, written until the client
// hangs up; counts what it managed to hand to the socket.
class FloodServer {
public:
    // Only DeclaredLength tells the client the size before the body starts. With the other two the
    // client has to count bytes as they come in to notice that the limit is passed.
    enum Framing { DeclaredLength, Chunked, UntilClose };

    // Listens before the thread starts, so a client may connect as soon as the constructor
    // returns; the connection waits in the backlog until serve() accepts it.
    FloodServer(Framing framing, qint64 total) : m_framing(framing), m_total(total)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Not const, because getsockname() takes the length by pointer and writes the actual size
        // back.
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        // The zero-initialised address left the port at 0, which lets the kernel pick a free one
        // at bind(). Only getsockname() can tell which, in network byte order.
        m_port = ntohs(address.sin_port);
        // Started last, since serve() reads the listener, the framing and the total without a
        // lock.
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: shutdown() wakes an accept() that no client ever answered, which would
    // otherwise block the join, and the descriptor is closed only after the thread has stopped
    // using it.
    ~FloodServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        finish();
        ::close(m_listener);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The body bytes written before the client closed; final once the server thread has ended.
    qint64 sent() const { return m_sent; }
    // Waits until serve() returns, which needs the client to have hung up or taken the whole body.
    // The check for joinable lets a test call this first and the destructor again, as joining a
    // finished std::thread twice throws.
    void finish()
    {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    // True only when the kernel took every byte; a short or failed send counts as the client
    // having gone. MSG_NOSIGNAL turns a write to a closed connection into an error, where the
    // default SIGPIPE would kill the test process.
    bool write(int client, const QByteArray &bytes)
    {
        return ::send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    // Runs on m_thread and handles a single connection: it reads the request up to its blank line,
    // sends the head for the chosen framing, then writes blocks until the total is reached or a
    // write fails.
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        // Reached when the destructor shuts the listener down before a client has connected.
        if (client < 0) return;
        QByteArray request;
        char buffer[4096];
        // The request may arrive in several pieces, so they are gathered until the empty line that
        // ends an HTTP header.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, n);
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (m_framing == DeclaredLength) head += "Content-Length: " + QByteArray::number(m_total) + "\r\n";
        if (m_framing == Chunked) head += "Transfer-Encoding: chunked\r\n";
        if (m_framing == UntilClose) head += "Connection: close\r\n";
        // JSON allows white space before a value, so a body of spaces gives a parser no syntax
        // error to stop at before the size limit does.
        const QByteArray chunk(64 * 1024, ' ');
        // A chunk on the wire is its size in hexadecimal, a line end, the data and another line
        // end. For 65536 bytes the size line reads "10000".
        const QByteArray framed = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        bool open = write(client, head + "\r\n");
        // Only body bytes are counted, not the chunk framing, and a block counts once it is
        // written whole. A total of 256 MiB takes 4096 blocks of 64 KiB, so the sum can match the
        // declared length exactly.
        while (open && m_sent < m_total) {
            open = write(client, m_framing == Chunked ? framed : chunk);
            if (open) m_sent += chunk.size();
        }
        ::close(client);
    }

    Framing m_framing;
    qint64 m_total;
    int m_listener = -1;
    int m_port = 0;
    // Atomic because the server thread adds to it while the test thread may read it through
    // sent().
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

} // namespace

// Each test scripts a server's replies, runs the real client or sync service against it and
// compares the outcome's text, the requests counted and, for pulls, what reached the database. The
// tables hold the expected values, so a new hostile reply is usually just a new row.
class TestHostileReplies : public QObject {
    Q_OBJECT

    AppSandbox m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;

private slots:
    // QtTest calls this before each data row, so a row starts with a new server whose request
    // count and last request belong to it alone.
    void init()
    {
        m_sandbox.reset();
        m_server = std::make_unique<TestHttpServer>();
    }
    void cleanup()
    {
        m_server.reset();
        // The limits are set through a static call and outlive the client that used them.
        // Restoring them here works even when a failed comparison has left the test early, so a 1
        // MiB limit cannot leak into the next row.
        ApiClient::resetLimits();
    }

    // The server answers the given pages in turn and then repeats the last one.
    void pagesThatNeverEndStopThePull_data()
    {
        QTest::addColumn<bool>("fullPull");
        QTest::addColumn<Pages>("pages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("lastPull");
        QTest::addColumn<qint64>("assets");
        QTest::addColumn<QString>("error"); // empty: the pull succeeds
        // Both kinds of pull get the same pages and must end the same way.
        for (const bool fullPull : {false, true}) {
            const char *const name = fullPull ? "full pull" : "incremental";
            // The first page is stored and moves the cursor from T0 to T1. The second request
            // brings T1 again with more claimed, so the pull stops after 2 requests and keeps the
            // 2 assets.
            QTest::addRow("%s: same page for ever", name)
                << fullPull << Pages{page(assets(1, 2), "T1", true)} << 2 << "T1" << qint64(2) << repeated;
            // An empty page that claims more is refused at once: its T1 is not stored and the last
            // sync stays at T0.
            QTest::addRow("%s: empty first page claiming more", name)
                << fullPull << Pages{page({}, "T1", true)} << 1 << "T0" << qint64(0) << repeated;
            // The first page's assets and T1 stay, while the empty second page's T2 is not taken
            // over.
            QTest::addRow("%s: empty page claiming more after a full one", name)
                << fullPull << Pages{page(assets(1, 2), "T1", true), page({}, "T2", true)} << 2 << "T1"
                << qint64(2) << repeated;
            // An unchanged cursor is no error when the page says it is the last: its one asset
            // joins the first two and the pull succeeds.
            QTest::addRow("%s: last page keeps the cursor", name)
                << fullPull << Pages{page(assets(1, 2), "T1", true), page(assets(3, 1), "T1", false)} << 2
                << "T1" << qint64(3) << QString();
        }
    }

    void pagesThatNeverEndStopThePull()
    {
        QFETCH(bool, fullPull);
        QFETCH(Pages, pages);
        QFETCH(int, requests);
        QFETCH(QString, lastPull);
        QFETCH(qint64, assets);
        QFETCH(QString, error);
        // A known starting cursor, so that a row where no page was accepted can be told from one
        // where the cursor moved.
        await(SettingsService::setLastSync("T0"));
        // The handler is a non-mutable lambda, so a counter captured by value could not be raised;
        // the shared pointer lets it count across calls.
        auto served = std::make_shared<std::atomic<int>>(0);
        m_server->on("GET", pullPath, [pages, served](const RecordedRequest &) {
            // With two pages, calls 0, 1, 2 and 3 give the indexes 0, 1, 1 and 1, so the script
            // never runs out however often the client asks.
            const int index = qMin(int(served->fetch_add(1)), int(pages.size()) - 1);
            return ScriptedResponse::json(pages.at(index));
        });

        SyncService sync(ApiClient(m_server->baseUrl(), "tok"));
        const auto outcome = awaitTask(fullPull ? sync.fullPull("u-1", {}) : sync.fullSync());
        QCOMPARE(outcome.describe(), error);
        QCOMPARE(m_server->requestCount(), requests);
        QCOMPARE(assetCount(), assets);
        // The setting is read as an optional, so a missing cursor would differ from every expected
        // text.
        QCOMPARE(await(SettingsService::getLastSync()), std::optional<QString>(lastPull));
    }

    void unpairedSurrogateRefusesTheRecord_data()
    {
        QTest::addColumn<QString>("member");     // where the text goes: an asset's name or a nested text
        QTest::addColumn<QByteArray>("escaped"); // JSON string contents as sent
        QTest::addColumn<QString>("error");      // empty: accepted
        const QString name = QStringLiteral(
            "TypeError: assets[0]: member \"name\": expected a text, got a text with an unpaired surrogate");
        // UTF-16 writes a character above U+FFFF as a high surrogate (D800 to DBFF) followed by a
        // low one (DC00 to DFFF). Either half alone, or the two in the wrong order, stands for no
        // character.
        QTest::newRow("high alone") << "name" << QByteArray(R"(\ud800)") << name;
        QTest::newRow("low alone") << "name" << QByteArray(R"(Chair \udc00)") << name;
        QTest::newRow("high at the end") << "name" << QByteArray(R"(Chair \ud83d)") << name;
        QTest::newRow("pair reversed") << "name" << QByteArray(R"(\ude00\ud83d)") << name;
        // The one accepted row: d83d followed by de00 is U+1F600, so surrogates in the right order
        // must still get through.
        QTest::newRow("pair") << "name" << QByteArray(R"(Chair \ud83d\ude00)") << QString();
        // For a nested text the error names the record's outer member, not the inner key "colour".
        QTest::newRow("in custom attributes")
            << "custom_attributes" << QByteArray(R"(\ud800)")
            << QStringLiteral(
                   "TypeError: assets[0]: member \"custom_attributes\": expected an object, got an "
                   "object holding a text with an unpaired surrogate");
        // Here the asset is sound and the work order is not, so the error points to workOrders[0].
        QTest::newRow("in attachments")
            << "attachments" << QByteArray(R"(\udc00)")
            << QStringLiteral(
                   "TypeError: workOrders[0]: member \"attachments\": expected JSON without unpaired "
                   "surrogates, got an object holding a text with an unpaired surrogate");
    }

    void unpairedSurrogateRefusesTheRecord()
    {
        QFETCH(QString, member);
        QFETCH(QByteArray, escaped);
        QFETCH(QString, error);
        // Both records start out valid and the row spoils one member of one of them, so the error
        // can only come from that member.
        QJsonObject order = workOrder("wo-1", "asset-1");
        QJsonObject record = asset(1);
        if (member == "name") record = asset(1, {{"name", "@TEXT@"}});
        if (member == "custom_attributes")
            record = asset(1, {{"custom_attributes", QJsonObject{{"colour", "@TEXT@"}}}});
        if (member == "attachments")
            order.insert("attachments", QJsonObject{{"photos", QJsonArray{"@TEXT@"}}});
        const QJsonObject reply = page(QJsonArray{record}, "T1", false, QJsonArray{order});
        QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        // The escapes are put into the serialised bytes, because a lone surrogate held in a
        // QString would not be written out by QJsonDocument as the escape the row asks for. The
        // placeholder is plain ASCII and passes through the serialiser unchanged.
        body.replace("@TEXT@", escaped);
        m_server->on("GET", pullPath, ScriptedResponse::text(200, body, "application/json"));

        SyncService sync(ApiClient(m_server->baseUrl(), "tok"));
        const auto outcome = awaitTask(sync.fullSync());
        QCOMPARE(outcome.describe(), error);
        // One bad record keeps the whole page out: in the attachments row the asset is valid, yet
        // none is stored.
        QCOMPARE(assetCount(), error.isEmpty() ? 1 : 0);
        if (error.isEmpty())
            QCOMPARE(AppDatabase::instance().queryOne("SELECT name FROM assets")->value("name").toString(),
                     QStringLiteral("Chair \U0001F600"));
    }

    // The bearer token travels with a followed redirect, so only the origin it was sent to may have it.
    void redirectFollowedOnlyWithinTheOrigin_data()
    {
        QTest::addColumn<QString>("location"); // {port}: this server's port, {other}: another server's
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin") << "/api/new" << true;
        QTest::newRow("same origin, absolute") << "http://127.0.0.1:{port}/api/new" << true;
        // An origin is scheme, host and port together. This row and the next two each change just
        // one of them, so a check that forgot one part would fail its own row.
        QTest::newRow("another port") << "http://127.0.0.1:{other}/api/new" << false;
        QTest::newRow("another scheme") << "https://127.0.0.1:{port}/api/new" << false;
        QTest::newRow("another host") << "http://localhost:{port}/api/new" << false;
    }

    void redirectFollowedOnlyWithinTheOrigin()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        TestHttpServer other;
        // The ports are known only once both servers run, so the placeholders are filled in here
        // and not in the table.
        const QByteArray target = QString(location)
                                      .replace("{port}", QString::number(m_server->port()))
                                      .replace("{other}", QString::number(other.port()))
                                      .toUtf8();
        ScriptedResponse moved = ScriptedResponse::empty(302);
        moved.headers = {{"Location", target}};
        m_server->on("GET", "/api/old", moved);
        const auto arrived = ScriptedResponse::json(QJsonObject{{"moved", true}});
        m_server->on("GET", "/api/new", arrived);
        // The other server gives the same good answer, so a redirect wrongly followed there would
        // look like a success and show up in its request count.
        other.on("GET", "/api/new", arrived);

        const auto outcome = awaitTask(ApiClient(m_server->baseUrl(), "tok").get("/api/old"));
        QCOMPARE(other.requestCount(), 0);
        if (followed) {
            AWAIT_COMPARE(outcome, QJsonValue(QJsonObject{{"moved", true}}));
            // The last request is the one to /api/new, so this shows that the token was sent again
            // after the redirect.
            QCOMPARE(m_server->lastRequest().header("Authorization"), "Bearer tok");
        } else {
            const auto error = outcome.errorAs<ApiException>();
            QVERIFY2(error, qPrintable(outcome.describe()));
            // A redirect that is not followed comes back as an error with its own status, and the
            // single counted request is the one to /api/old.
            QCOMPARE(error->statusCode(), 302);
            QCOMPARE(m_server->requestCount(), 1);
        }
    }

    // Long replies are checked for UTF-8 a slice at a time; characters across a slice's end still count
    // as one, and broken ones are refused wherever they fall.
    void longReplyUtf8_data()
    {
        QTest::addColumn<QByteArray>("around"); // placed so that it straddles the first MiB of the body
        QTest::addColumn<bool>("valid");
        QTest::newRow("three-byte character") << QByteArray("\xe6\x9d\xb1") << true;
        QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x98\x80") << true;
        QTest::newRow("two-byte character") << QByteArray("\xc3\xa9") << true;
        QTest::newRow("stray continuation bytes") << QByteArray("\x80\x80\x80\x80\x80") << false;
        QTest::newRow("lead byte without its rest") << QByteArray("\xe6\x9d") << false;
        QTest::newRow("invalid byte") << QByteArray("\xff\xfe") << false;
    }

    void longReplyUtf8()
    {
        QFETCH(QByteArray, around);
        QFETCH(bool, valid);
        const qsizetype MiB = 1024 * 1024;
        // The opening bracket and quote take 2 bytes and the run of a's MiB - 3, so the inserted
        // bytes start at offset MiB - 1. For e6 9d b1 the first byte ends the first MiB and the
        // other two begin the second.
        const QByteArray body = "[\"" + QByteArray(MiB - 3, 'a') + around + QByteArray(1000, 'b') + "\"]";
        m_server->on("GET", "/api/long", ScriptedResponse::text(200, body, "application/json"));
        const auto outcome = awaitTask(ApiClient(m_server->baseUrl(), "tok").get("/api/long"));
        if (valid) {
            QVERIFY2(!outcome.error, qPrintable(outcome.describe()));
            // Cuts the two bytes of punctuation off either end to get the expected text. Sizes are
            // in UTF-16 units: the three-byte character gives 1048573 + 1 + 1000 = 1049574, the
            // four-byte one, a surrogate pair, 1049575.
            QCOMPARE(outcome.value->toArray().at(0).toString().size(),
                     QString::fromUtf8(body.mid(2, body.size() - 4)).size());
        } else {
            QCOMPARE(outcome.describe(),
                     QStringLiteral("FormatException: The response body is not valid UTF-8"));
        }
    }

    // The reply is dropped while it streams in: the client hangs up soon after the limit, long before
    // the server could finish sending.
    void oversizedReplyIsDroppedAsItArrives_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<qint64>("limit"); // 0: the default
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("error");
        // Typed as qint64 so that the products have exactly the type of their columns, which QTest
        // checks for each value.
        const qint64 MiB = 1024 * 1024;
        const QString small = QStringLiteral("HttpException: The response is larger than 1048576 bytes");
        QTest::newRow("declared length") << int(FloodServer::DeclaredLength) << MiB << 256 * MiB << small;
        QTest::newRow("chunked") << int(FloodServer::Chunked) << MiB << 256 * MiB << small;
        QTest::newRow("until close") << int(FloodServer::UntilClose) << MiB << 256 * MiB << small;
        // 67108864 bytes are 64 MiB. The total is raised to 1 GiB so that the default limit, too,
        // is a small part of what the server offers.
        QTest::newRow("default limit")
            << int(FloodServer::UntilClose) << qint64(0) << 1024 * MiB
            << QStringLiteral("HttpException: The response is larger than 67108864 bytes");
    }

    void oversizedReplyIsDroppedAsItArrives()
    {
        QFETCH(int, framing);
        QFETCH(qint64, limit);
        QFETCH(qint64, total);
        QFETCH(QString, error);
        // Zero leaves the limits untouched, so that row tests the client's own default.
        if (limit > 0) {
            ApiClient::Limits limits;
            limits.maxBodyBytes = limit;
            ApiClient::setLimits(limits);
        }
        FloodServer server(FloodServer::Framing(framing), total);
        const auto outcome = awaitTask(ApiClient(server.baseUrl(), "tok").get(pullPath));
        QCOMPARE(outcome.describe(), error);
        // Must come before sent() is read, as the count is final only after the thread has ended.
        server.finish();
        // The server always gets somewhat past the limit, because socket buffers take data the
        // client has not read. A quarter leaves room for that: 64 MiB against a limit of 1 MiB, or
        // 256 MiB against 64 MiB.
        QVERIFY2(server.sent() < total / 4, qPrintable(QStringLiteral("%1 bytes sent").arg(server.sent())));
    }
};

QTEST_GUILESS_MAIN(TestHostileReplies)
#include "tst_hostile_replies.moc"
