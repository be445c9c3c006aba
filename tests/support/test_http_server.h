#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One part of a multipart/form-data upload as the server received it.
struct UploadedFile {
    QString filename;
    QString contentType;
    QByteArray content;
};

// A request as it arrived on the wire.
struct RecordedRequest {
    QString method;
    QString path;                          // percent-decoded path
    QString target;                        // raw request target: path and query exactly as sent
    QString rawQuery;                      // the part of the target after "?", still percent-encoded
    QList<QPair<QString, QString>> params; // decoded query parameters, in order
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QMap<QString, UploadedFile> files; // multipart parts by field name
    QMap<QString, QString> fields;     // multipart parts without a file name, as text

    bool hasHeader(const QByteArray &name) const;
    QString header(const QByteArray &name) const; // case-insensitive; empty when absent
    QString param(const QString &name) const;
    QJsonValue json() const; // the body parsed as JSON (undefined when it is not JSON)
};

// What the server answers. The body goes out as given (any bytes, invalid UTF-8 included).
struct ScriptedResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool chunked = false; // chunked transfer coding, no Content-Length (not with stall or drop)
    std::chrono::milliseconds delayBeforeHead{0}; // wait before answering at all
    qsizetype stallAfterBytes = -1;               // send this many body bytes, then wait `stall`
    std::chrono::milliseconds stall{0};
    qsizetype dropAfterBytes = -1; // send the head and this many body bytes, then close the connection
    bool dropBeforeHead = false;   // close the connection without any reply

    static ScriptedResponse json(const QJsonValue &value, int status = 200);
    static ScriptedResponse text(int status, QByteArray body,
                                 QByteArray contentType = "text/plain; charset=utf-8");
    static ScriptedResponse empty(int status = 204);
    static ScriptedResponse dropped();
};

// A scripted HTTP/1.1 server on 127.0.0.1 and a free port, for tests that need a real server.
//
// Register routes with on(); unregistered routes answer 404 {"error": "No route for METHOD PATH"}.
// Handlers run on the server's worker threads: they must only touch thread-safe state (the recorded
// requests are). Delays end early when the server stops, so a stalled route never holds a test up.
// Destroy client-side QNetworkAccessManagers before the server: an idle keep-alive connection holds
// stop() for the server's keep-alive time-out otherwise.
class TestHttpServer {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:{port}", no trailing slash

    // `path` is matched exactly against the decoded path; a trailing "*" matches any rest. Later
    // registrations of the same method and path replace earlier ones.
    void on(const QString &method, const QString &path, Handler handler);
    void on(const QString &method, const QString &path, ScriptedResponse response);

    QList<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const; // default-constructed when nothing arrived
    int requestCount() const;
    void clearRequests();

    void stop();

    // A loopback port with nothing listening on it (bound and released).
    static int unusedPort();

private:
    class Server;

    ScriptedResponse dispatch(const RecordedRequest &request);
    bool waitUnlessStopped(std::chrono::milliseconds duration);

    std::unique_ptr<Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    QList<QPair<QPair<QString, QString>, Handler>> m_routes;
    QList<RecordedRequest> m_requests;
};

// A loopback port whose accept queue is full: the kernel drops a new client's SYN, so connecting to it
// hangs until the client gives up. Used to exercise connection time-outs without leaving the machine.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener &) = delete;
    StalledListener &operator=(const StalledListener &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const;

private:
    int m_listener = -1;
    QList<int> m_fillers;
    int m_port = 0;
};
