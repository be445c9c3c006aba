/*
 * Runs a real HTTP server whose one catch-all handler records each request, looks up a scripted
 * route and plays out the answer, with its delays, stalls and broken connections. The accept loop
 * has its own thread and handlers run on worker threads, so routes, recorded requests and the stop
 * flag share one mutex. Stopping raises the flag first to wake waiting handlers, then ends the
 * loop and joins the thread. A separate listener never accepts, for connection attempts that must
 * hang.
 */
#include "support/test_http_server.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <httplib.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Keeps the bytes undecoded, so a body with invalid UTF-8 or embedded zeros is recorded exactly.
QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Converts to host byte order so the result compares with plain port numbers. Other address
// families give -1, which matches no real port.
int port(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return -1;
}

// The server-side socket of the connection from clientPort to serverPort. httplib hands handlers no
// socket, so it is looked up among the process's open descriptors.
int findConnection(int serverPort, int clientPort)
{
    // Descriptors of sockets are links without an ordinary file behind them; QDir::System keeps
    // them in the listing.
    const QStringList descriptors =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : descriptors) {
        const int fd = name.toInt();
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof(local);
        socklen_t peerLength = sizeof(peer);
        // Client and server usually share the test process, so both ends of the connection are
        // open here. Requiring the server port on the local side picks the server's end.
        // Descriptors that are no connected socket fail one of the calls and are skipped.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0 &&
            port(local) == serverPort && port(peer) == clientPort)
            return fd;
    }
    return -1;
}

bool routeMatches(const QString &pattern, const QString &path)
{
    if (pattern.endsWith(QLatin1Char('*'))) return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

} // namespace

// Being a nested class, it can be declared in the header without including httplib there.
class TestHttpServer::Server : public httplib::Server {};

// Tells a header sent with an empty value from one that is absent, which header() cannot.
bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QString RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return QString::fromUtf8(value);
    }
    return {};
}

// Names are case-sensitive, unlike headers, and the first of several equal names wins.
QString RecordedRequest::param(const QString &name) const
{
    for (const auto &[key, value] : params) {
        if (key == name) return value;
    }
    return {};
}

// An empty body is a parse error too, so it gives undefined rather than an empty object.
QJsonValue RecordedRequest::json() const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// A document holds an object or an array, so a plain string or number passed here goes out as {}.
ScriptedResponse ScriptedResponse::json(const QJsonValue &value, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                    : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return response;
}

ScriptedResponse ScriptedResponse::text(int status, QByteArray body, QByteArray contentType)
{
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

ScriptedResponse ScriptedResponse::empty(int status)
{
    ScriptedResponse response;
    response.status = status;
    return response;
}

ScriptedResponse ScriptedResponse::dropped()
{
    ScriptedResponse response;
    response.dropBeforeHead = true;
    return response;
}

TestHttpServer::TestHttpServer() : m_server(std::make_unique<Server>())
{
    // A client that goes away mid-reply must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // Runs on a worker thread, possibly several at once. The request is recorded before any delay
    // or drop, so a test can see that it arrived while the reply is still pending.
    const auto handle = [this](const httplib::Request &in, httplib::Response &out) {
        RecordedRequest request;
        request.method = fromStd(in.method);
        request.path = fromStd(in.path);
        request.target = fromStd(in.target);
        const qsizetype mark = request.target.indexOf(QLatin1Char('?'));
        request.rawQuery = mark < 0 ? QString() : request.target.mid(mark + 1);
        for (const auto &[key, value] : in.params)
            request.params.append({fromStd(key), fromStd(value)});
        for (const auto &[key, value] : in.headers)
            request.headers.append({bytes(key), bytes(value)});
        request.body = bytes(in.body);
        // A repeated field name overwrites the earlier entry, since both maps hold one value per
        // name.
        for (const auto &[name, part] : in.files) {
            if (part.filename.empty())
                request.fields.insert(fromStd(name), fromStd(part.content));
            else
                request.files.insert(
                    fromStd(name), {fromStd(part.filename), fromStd(part.content_type), bytes(part.content)});
        }
        {
            // The lock must end with this block: dispatch() takes the same mutex, which is not
            // recursive.
            std::lock_guard lock(m_mutex);
            m_requests.append(request);
        }

        const ScriptedResponse response = dispatch(request);
        if (!waitUnlessStopped(response.delayBeforeHead)) return;
        if (response.dropBeforeHead) {
            // No reply has been written yet, so the client sees its connection end without a
            // status line.
            const int socket = findConnection(m_port, in.remote_port);
            // Shut down, not closed: httplib still owns the descriptor and closes it itself.
            // Closing it here could let its number be reused before that second close.
            if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
            return;
        }
        out.status = response.status;
        for (const auto &[key, value] : response.headers)
            out.set_header(key.toStdString(), value.toStdString());
        const std::string body = response.body.toStdString();
        const std::string type = response.contentType.toStdString();
        if (response.chunked && response.stallAfterBytes < 0 && response.dropAfterBytes < 0) {
            // httplib calls this repeatedly after the handler has returned, hence the body
            // captured by value. A body of 10000 bytes goes out as 4096, 4096 and 1808, and the
            // next call ends the stream.
            out.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink &sink) {
                if (offset < body.size())
                    sink.write(body.data() + offset, std::min<size_t>(4096, body.size() - offset));
                else
                    sink.done();
                return true;
            });
            return;
        }
        if (response.stallAfterBytes < 0 && response.dropAfterBytes < 0) {
            // An empty body sets no content, so the default JSON content type is not applied to
            // it.
            if (!body.empty()) out.set_content(body, type);
            return;
        }
        // The unused setting is -1, so the larger value is the one in use. With both set the
        // larger offset counts and the drop takes precedence over the stall.
        const size_t split = size_t(std::max(response.stallAfterBytes, response.dropAfterBytes));
        const bool drop = response.dropAfterBytes >= 0;
        const auto stall = response.stall;
        // The full body size is announced even when the reply will be cut, so the client can tell
        // that bytes are missing. With 100 bytes and a split at 10, the first call sends 10; the
        // second either fails, ending the connection, or waits and sends the other 90.
        out.set_content_provider(
            body.size(), type,
            [this, body, split, drop, stall](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset < split) {
                    // A split at or beyond the end sends the whole body at once, leaving nothing
                    // to stall or drop.
                    sink.write(body.data(), std::min(split, body.size()));
                    return true;
                }
                if (drop || !waitUnlessStopped(stall)) return false;
                sink.write(body.data() + offset, body.size() - offset);
                return true;
            });
    };
    // Every path reaches the one handler and dispatch() does the matching, so routes can be added
    // or replaced while the server runs.
    m_server->Get(".*", handle);
    m_server->Post(".*", handle);
    m_server->Put(".*", handle);
    m_server->Patch(".*", handle);
    m_server->Delete(".*", handle);
    m_server->Options(".*", handle);

    // Binding happens before the thread starts, so the port is known when the constructor returns
    // and is set before a handler reads it.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) qFatal("TestHttpServer: cannot bind a loopback port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs; it would then block in accept() for good.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The thread must be joined before the members it uses are destroyed.
TestHttpServer::~TestHttpServer()
{
    stop();
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// The newest route goes to the front and the first match wins. An exact path must therefore be
// registered after a wildcard that covers it, or the wildcard answers. Registering a route again
// also moves it to the front.
void TestHttpServer::on(const QString &method, const QString &path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    const QPair<QString, QString> key{method.toUpper(), path};
    m_routes.removeIf([&](const auto &route) { return route.first == key; });
    m_routes.prepend({key, std::move(handler)});
}

void TestHttpServer::on(const QString &method, const QString &path, ScriptedResponse response)
{
    on(method, path, [response](const RecordedRequest &) { return response; });
}

// The handler is copied under the lock but called outside it, so it may use on() or requests()
// without deadlock, and a slow one does not block other requests.
ScriptedResponse TestHttpServer::dispatch(const RecordedRequest &request)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[key, candidate] : m_routes) {
            if (key.first == request.method && routeMatches(key.second, request.path)) {
                handler = candidate;
                break;
            }
        }
    }
    if (handler) return handler(request);
    return ScriptedResponse::json(
        QJsonObject{{"error", QStringLiteral("No route for %1 %2").arg(request.method, request.path)}}, 404);
}

// Returns false once the server is stopping, even for a zero duration. The wait releases the
// mutex, so other requests proceed meanwhile.
bool TestHttpServer::waitUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    if (duration.count() > 0) m_stopSignal.wait_for(lock, duration, [this] { return m_stopping; });
    return !m_stopping;
}

// Returns a snapshot; requests arriving later do not change it.
QList<RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

RecordedRequest TestHttpServer::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last();
}

int TestHttpServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

// Forgets the recorded requests only; the routes stay registered.
void TestHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void TestHttpServer::stop()
{
    {
        // The flag is set under the mutex so that a handler about to wait cannot miss the
        // notification and sleep out its full delay, holding up the join.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    m_server->stop();
    // The check allows an explicit stop() followed by the one in the destructor.
    if (m_thread.joinable()) m_thread.join();
}

// Port 0 lets the system choose a free port. Nothing reserves it after the close, so use it soon.
int TestHttpServer::unusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("TestHttpServer: cannot bind a loopback port");
    const int port = probe.serverPort();
    probe.close();
    return port;
}

StalledListener::StalledListener()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    socklen_t length = sizeof(address);
    // The address is bound with port 0, and getsockname() writes the port the system chose back
    // into it; the fillers below connect to that same address.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("StalledListener: cannot listen on a loopback port");
    m_port = ntohs(address.sin_port);
    // With a backlog of 0 the queue holds one connection that is never accepted; a few non-blocking
    // fillers make sure it is full.
    for (int i = 0; i < 2; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        // Kept open until destruction so that the fillers go on occupying the queue.
        m_fillers.append(filler);
    }
    ::usleep(50 * 1000);
}

StalledListener::~StalledListener()
{
    for (const int filler : std::as_const(m_fillers))
        ::close(filler);
    ::close(m_listener);
}

QString StalledListener::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}
