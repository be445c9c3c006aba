// The reference server against clients that would tie it up: requests trickled in a byte at a time,
// bodies over the size limits, and tokens past their lifetime.
#include "options.h"
#include "server.h"
#include "test_client.h"

#include <QElapsedTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace TestClient;
using namespace std::chrono_literals;

namespace {

const QString kSeed = QStringLiteral("limits-seed");
const QString kPassword = QStringLiteral("limits password 3");

// A raw loopback connection that sends what it is told, when it is told.
class RawClient {
public:
    // Nothing is thrown or asserted here: if socket() or connect() fails, connected() stays false,
    // so a test checks that before it sends.
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    // The object owns its descriptor. Copying is deleted because a second owner would close the
    // same number again, by then perhaps in use for another connection.
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_connected; }
    // True only if the kernel took the whole array; a short write counts as failure. MSG_NOSIGNAL
    // matters because the slow clients keep writing after the server may have hung up: without it,
    // SIGPIPE would end the test process instead of giving false.
    bool send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // What has arrived so far, without waiting; false once the server has closed the connection.
    bool poll()
    {
        char buffer[4096];
        for (;;) {
            // MSG_DONTWAIT applies to this one call, so the socket itself stays blocking for
            // send().
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buffer, n);
                continue;
            }
            // n is 0 after an orderly close and negative on an error. Only "nothing to read yet"
            // counts as still open; a reset gives false just like a close. Bytes read before that
            // stay in m_received.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    const QByteArray &received() const { return m_received; }

private:
    int m_fd = -1;
    bool m_connected = false;
    // Grows over successive polls and is not cleared, so a test can match the start and the end of
    // the whole reply.
    QByteArray m_received;
};

} // namespace

// The tests share one server with a short request limit, except tokensExpire, which needs another
// token lifetime and starts its own. Tests that count stored uploads therefore compare with a
// count taken just before their request.
class TestDevServerLimits : public QObject {
    Q_OBJECT

    ServerFixture m_server;

private slots:
    void initTestCase()
    {
        ServerOptions options = demoOptions(kSeed, kPassword, 20);
        // One second keeps the timeout tests quick and lies far below the 20 second caps on their
        // waiting loops.
        options.requestTimeout = 1s;
        QString error;
        QVERIFY2(m_server.start(options, {"admin"}, &error), qPrintable(error));
    }
    void cleanupTestCase() { m_server.stop(); }

    // More trickling clients than the old worker pool had: others are still served while they
    // trickle, and each of them gets a 408 once its request has taken longer than the limit.
    void tricklingClientsTimeOut()
    {
        constexpr int kSlow = 12;
        // Held by pointer because RawClient can be neither copied nor moved, which a growing
        // vector would need.
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < kSlow; ++i) {
            slow.push_back(std::make_unique<RawClient>(m_server.port()));
            QVERIFY(slow.back()->connected());
            // No blank line follows, so the header section stays unfinished and the server has to
            // go on reading. Each later "a" just lengthens the X-Slow value.
            QVERIFY(slow.back()->send("GET /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
        }
        const auto trickle = [&slow] {
            for (const auto &client : slow) {
                // The result is ignored on purpose: once a client has had its 408, its connection
                // may be closed and the write may fail.
                client->send("a");
                client->poll();
            }
        };
        // Three rounds take about 300 ms, well inside the one second limit, so the ordinary
        // request below should arrive while the twelve are still pending.
        for (int round = 0; round < 3; ++round) {
            trickle();
            std::this_thread::sleep_for(100ms);
        }

        const Reply meanwhile = m_server.get("admin", "/api/settings");
        QCOMPARE(meanwhile.status, 200);

        QElapsedTimer waited;
        waited.start();
        // An empty line ends the headers of a reply, so finding one means the status line and
        // headers are there; the body may still be on its way.
        const auto allAnswered = [&slow] {
            return std::all_of(slow.begin(), slow.end(),
                               [](const auto &client) { return client->received().contains("\r\n\r\n"); });
        };
        // Trickling goes on while waiting. With a byte every 100 ms, a limit on the silence
        // between bytes would not run out, so a 408 shows that the request is timed as a whole.
        // The cap turns a hang into a failure.
        while (!allAnswered() && waited.elapsed() < 20000) {
            trickle();
            std::this_thread::sleep_for(100ms);
        }
        for (const auto &client : slow) {
            // One more read collects a body that came after its headers, which the endsWith check
            // needs.
            client->poll();
            QVERIFY2(client->received().startsWith("HTTP/1.1 408 "), client->received().constData());
            QVERIFY(client->received().endsWith(R"({"error":"Request timed out"})"));
        }
        QCOMPARE(m_server.get("admin", "/api/settings").status, 200);
    }

    // A client that sent nothing after connecting is let go too.
    void silentClientTimesOut()
    {
        RawClient silent(m_server.port());
        QVERIFY(silent.connected());
        QElapsedTimer waited;
        waited.start();
        // Ends when poll() sees the connection closed, or at the cap. The check after it tells the
        // two apart: a closed connection gives false again, one that is still open gives true. No
        // particular reply is required here.
        while (silent.poll() && waited.elapsed() < 20000)
            std::this_thread::sleep_for(50ms);
        QVERIFY(!silent.poll());
        QCOMPARE(m_server.get("admin", "/api/settings").status, 200);
    }

    void oversizedRequestsAreRefused_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("status");
        // The first two rows bracket the JSON limit: 7 MiB is 7,340,032 bytes and must pass, 9 MiB
        // is 9,437,184 bytes and must not.
        QTest::newRow("under the JSON limit") << qsizetype(7 * 1024 * 1024) << 200;
        QTest::newRow("over the JSON limit") << qsizetype(9 * 1024 * 1024) << 413;
        QTest::newRow("over every limit") << qsizetype(46 * 1000 * 1000) << 413;
    }

    void oversizedRequestsAreRefused()
    {
        QFETCH(qsizetype, size);
        QFETCH(int, status);
        const int before = m_server->store().received("mobile-upload").size();
        // A list of no records padded with white space to the size.
        const QByteArray body = '[' + QByteArray(size - 2, ' ') + ']';
        const Reply reply =
            call(m_server.port(), "POST", "/api/sync/mobile-upload", body, m_server.bearer("admin"));
        QCOMPARE(reply.status, status);
        // An accepted upload is logged even though its list is empty, so 200 adds one entry, while
        // a 413 must leave the log as it was.
        QCOMPARE(m_server->store().received("mobile-upload").size(), before + (status == 200 ? 1 : 0));
        QCOMPARE(m_server.get("admin", "/api/settings").status, 200);
    }

    // httplib holds its size limit against a stated length only, so a body without one is refused.
    void chunkedRequestBodyIsRefused()
    {
        const int before = m_server->store().received("mobile-upload").size();
        RawClient client(m_server.port());
        QVERIFY(client.connected());
        // The one chunk holds "[]", which would be a valid empty upload, so the refusal is about
        // the missing length and not the content. The closing zero-length chunk is not sent: the
        // server has to answer without waiting for the end of the body.
        QVERIFY(client.send("POST /api/sync/mobile-upload HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                            m_server.bearer("admin").toUtf8() +
                            "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "2\r\n[]\r\n"));
        QElapsedTimer waited;
        waited.start();
        while (client.poll() && waited.elapsed() < 20000)
            std::this_thread::sleep_for(50ms);
        QVERIFY2(client.received().startsWith("HTTP/1.1 411 "), client.received().constData());
        QCOMPARE(m_server->store().received("mobile-upload").size(), before);
        QCOMPARE(m_server.get("admin", "/api/settings").status, 200);
    }

    void tokensExpire_data()
    {
        QTest::addColumn<int>("lifetimeSeconds");
        QTest::addColumn<int>("status");
        // With a lifetime of 0 the server still starts, but the token is already too old at its
        // first use.
        QTest::newRow("expired") << 0 << 401;
        QTest::newRow("within its lifetime") << 3600 << 200;
    }

    void tokensExpire()
    {
        QFETCH(int, lifetimeSeconds);
        QFETCH(int, status);
        ServerOptions options = demoOptions(kSeed, kPassword, 20);
        options.tokenLifetime = std::chrono::seconds(lifetimeSeconds);
        // A separate server, so the lifetime set here does not reach the shared one.
        ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {"admin"}, &error), qPrintable(error));
        const Reply reply = server.get("admin", "/api/settings");
        QCOMPARE(reply.status, status);
        if (status == 401) QCOMPARE(reply.error(), QStringLiteral("Unauthorized"));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // A refused row sets both number columns to -1, but options() looks at tokenHours alone to
        // choose the error branch, so a new refused row must have -1 there.
        QTest::addColumn<int>("tokenHours");     // -1: refused
        QTest::addColumn<int>("requestSeconds"); // -1: refused
        QTest::newRow("defaults") << QStringList() << 24 << 30;
        QTest::newRow("given") << QStringList{"--token-hours", "2", "--request-seconds", "5"} << 2 << 5;
        QTest::newRow("no hours") << QStringList{"--token-hours", "0"} << -1 << -1;
        QTest::newRow("no seconds") << QStringList{"--request-seconds", "0"} << -1 << -1;
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, tokenHours);
        QFETCH(int, requestSeconds);
        ServerOptions options;
        QString message;
        // Each row's arguments follow a program name and a data directory, so the "defaults" row
        // still passes --data.
        const ParseOutcome outcome = parseServerOptions(
            QStringList{"velquin-devserver", "--data", "d"} + arguments, &options, &message);
        if (tokenHours < 0) {
            QCOMPARE(outcome, ParseOutcome::Error);
            QVERIFY2(message.contains("must be an integer from 1"), qPrintable(message));
            return;
        }
        QCOMPARE(outcome, ParseOutcome::Ok);
        // Both sides are brought to one unit: 24 hours compare as 86,400 seconds, and the 30
        // second request limit below as 30,000 milliseconds.
        QCOMPARE(options.tokenLifetime, std::chrono::seconds(std::chrono::hours(tokenHours)));
        QCOMPARE(options.requestTimeout, std::chrono::milliseconds(std::chrono::seconds(requestSeconds)));
    }
};

QTEST_GUILESS_MAIN(TestDevServerLimits)
#include "tst_devserver_limits.moc"
