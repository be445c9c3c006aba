/*
 * Runs the HTTP server around the router: it prepares the store and demo logins, binds the
 * address, and passes requests from httplib's worker threads through size checks and injected
 * faults to the registered routes. Routes are added on construction, but nothing is opened until
 * start(), which binds, prepares state and only then begins to accept. For each request the
 * connection guard is told when handling begins, when the reply is due and when it has been
 * written. Stopping joins the listening thread before the server object is released.
 */
#include "server.h"

#include "connection_guard.h"
#include "demo_data.h"
#include "passwords.h"
#include "routes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcDevServer, "velquin.devserver")

namespace {

// A photo (at most 20 MB) and its form around it; a JSON body is far smaller.
constexpr size_t kMaxPayloadBytes = 24 * 1024 * 1024;
// Applied in handle(), because httplib has a single payload limit for all paths and that one must
// leave room for uploads.
constexpr size_t kMaxJsonBodyBytes = 8 * 1024 * 1024;
// More workers than slow clients usually come at once; the connection guard ends the slow ones.
constexpr size_t kWorkers = 32;
// Bounds a single wait on the socket, not the whole request: a client sending a byte now and then
// stays within it, which is why the guard is needed too.
constexpr std::chrono::seconds kIoTimeout{5};
// Set on dropped requests so that the logger can tell them from answered ones.
const char *const kFaultHeader = "X-Velquin-Fault";

// A peer that hangs up mid-reply (or a dropped connection) must not kill the whole server.
void ignoreSigpipe()
{
    // The signal setting belongs to the whole process, so once is enough for several servers in
    // it.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// httplib gives handlers no socket, so the request's connection is found among the process's
// descriptors by its two endpoints and shut down: the client sees it close without a reply.
bool closeRequestConnection(const httplib::Request &request)
{
    // Relies on Linux's /proc; where it cannot be opened the result is false and the caller needs
    // another way.
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return false;
    bool closed = false;
    while (const dirent *entry = readdir(dir)) {
        // Passes over "." and ".."; descriptors are listed as plain numbers.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Fails for plain files, and for the listening socket, which has no peer.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        std::string localHost, peerHost;
        int localPort = 0, peerPort = 0;
        if (!endpointOf(local, &localHost, &localPort) || !endpointOf(peer, &peerHost, &peerPort)) continue;
        // With a client in the same process both ends of the connection are in the list. The
        // client's end has the ports the other way round, so only the server's end matches.
        if (localPort != request.local_port || peerPort != request.remote_port ||
            peerHost != request.remote_addr)
            continue;
        // Shut down but not closed: httplib still owns the descriptor and closes it. Closing it
        // here could free the number for another connection, which httplib would then close by
        // mistake.
        closed = ::shutdown(fd, SHUT_RDWR) == 0;
        break;
    }
    closedir(dir);
    return closed;
}

// Texts for errors raised outside the routes; a status not listed, such as 416, reads "HTTP 416".
QString reasonText(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad request");
    case 404:
        return QStringLiteral("Not found");
    case 405:
        return QStringLiteral("Method not allowed");
    case 411:
        return QStringLiteral("A request body must state its length");
    case 413:
        return QStringLiteral("Payload too large");
    case 414:
        return QStringLiteral("URI too long");
    default:
        return QStringLiteral("HTTP %1").arg(status);
    }
}

} // namespace

// Members are initialised in the order the class declares them, so m_options must stay ahead of
// the store, faults, page size and guard that are built from it. A page size of 0 or less becomes
// 1.
DevServer::DevServer(ServerOptions options)
    : m_options(std::move(options)), m_store(m_options.dataDir), m_faults(m_options.faults),
      m_pageSize(std::max(1, m_options.pageSize)), m_router(m_store),
      m_guard(std::make_unique<ConnectionGuard>(m_options.requestTimeout))
{
    m_store.setTokenLifetime(m_options.tokenLifetime);
    addAuthRoutes(m_router, m_store);
    addSyncRoutes(m_router, m_store, m_pageSize);
    addPushRoutes(m_router, m_store);
    addActionRoutes(m_router, m_store);
    addApprovalRoutes(m_router, m_store);
    addCustodyRoutes(m_router, m_store);
    addRfidRoutes(m_router, m_store);
    addAssetRoutes(m_router, m_store);
    addCheckoutRoutes(m_router, m_store);
    addWorkOrderRoutes(m_router, m_store);
    addCustodianRoutes(m_router, m_store);
    addDemoQrRoutes(m_router, m_store);
    // Passed as a call, not as a text, because m_port is still 0 here and is set by start().
    addUploadRoutes(m_router, uploadsDir(), [this] { return baseUrl(); });
    if (m_options.enableFaults) addFaultRoutes(m_router, m_faults);
}

// Needed even if the owner never calls stop(): destroying a thread that is still joinable ends the
// program.
DevServer::~DevServer()
{
    stop();
}

// Fills m_http only after the last step that can fail. A failed start therefore leaves it null:
// stop() has nothing to do, and another call is not refused as already started.
bool DevServer::start(QString *error)
{
    if (m_http) {
        *error = QStringLiteral("already started");
        return false;
    }
    ignoreSigpipe();
    try {
        Passwords::ensureInitialised();
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    if (!m_store.open(error)) return false;

    auto http = std::make_unique<httplib::Server>();
    const httplib::Server::Handler handler =
        [this](const httplib::Request &request, httplib::Response &response) { handle(request, response); };
    // One handler takes any path for these methods; choosing the route, or finding none, is left
    // to the router.
    http->Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler);
    http->Delete(".*", handler).Options(".*", handler);
    http->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &request, httplib::Response &response) {
            // httplib also calls this for error replies the routes wrote themselves. Those have a
            // body and are left alone; only bare errors, such as its own 413, get a JSON text
            // here.
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const bool upload = request.path == "/api/uploads";
            sendError(response, response.status,
                      upload && response.status == 413 ? QStringLiteral("File too large")
                                                       : reasonText(response.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    http->set_exception_handler(
        [](const httplib::Request &request, httplib::Response &response, std::exception_ptr exception) {
            // Rethrowing is the way to look inside an exception_ptr. The text goes to the log
            // only, the client gets a general message; anything not derived from std::exception
            // stays "unknown error".
            QString what = QStringLiteral("unknown error");
            try {
                std::rethrow_exception(exception);
            } catch (const std::exception &e) {
                what = QString::fromLocal8Bit(e.what());
            } catch (...) {
            }
            qCWarning(lcDevServer).noquote()
                << request.method.c_str() << request.path.c_str() << "failed:" << what;
            sendError(response, 500, QStringLiteral("Internal server error"));
        });
    http->set_logger([this](const httplib::Request &request, const httplib::Response &response) {
        // httplib calls the logger after writing the reply, so the guard can let go of the
        // connection here, and the shutdown below does not cut off the 411 itself.
        m_guard->finished(request.remote_addr, request.remote_port);
        // The refused body was never read; it must not be taken for the next request.
        if (response.status == 411) closeRequestConnection(request);
        const bool dropped = response.get_header_value(kFaultHeader) == "drop";
        qCInfo(lcDevServer).noquote()
            << request.method.c_str() << request.path.c_str()
            << (dropped ? QStringLiteral("dropped") : QString::number(response.status));
    });
    http->set_payload_max_length(kMaxPayloadBytes);
    // httplib holds the size limit against a stated length only; a chunked body would be read whole.
    http->set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
        if (!request.has_header("Transfer-Encoding")) return httplib::Server::HandlerResponse::Unhandled;
        sendError(response, 411, reasonText(411));
        // Tells the client not to reuse the connection; the logger then shuts it down from this
        // side.
        response.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    http->set_read_timeout(kIoTimeout);
    http->set_write_timeout(kIoTimeout);
    // An idle connection is closed before the guard would take it for a slow request.
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(m_options.requestTimeout);
    // A request timeout of 3 s gives 3, one of 30 s gives 5, and one under a second is cut to 0
    // and raised to 1.
    http->set_keep_alive_timeout(std::clamp<time_t>(limit.count(), 1, kIoTimeout.count()));
    // httplib takes ownership of the pool and deletes it when listening ends.
    http->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // httplib's default adds SO_REUSEPORT, which lets a second server share a busy port unnoticed.
    http->set_socket_options([](socket_t sock) {
        // Allows a restart on the same port while old connections are still in TIME_WAIT.
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    const std::string host = m_options.host.toStdString();
    // Port 0 lets the system pick a free one and returns its number. A fixed port only reports
    // success or failure, so both cases are brought to one form, with -1 for failure.
    const int port = m_options.port == 0 ? http->bind_to_any_port(host)
                                         : (http->bind_to_port(host, m_options.port) ? m_options.port : -1);
    if (port <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(m_options.host).arg(m_options.port);
        return false;
    }
    // After the bind, so a taken address fails before any demo data is written; before the
    // listening thread starts, so no request is handled on half-prepared state.
    try {
        prepareState();
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }

    // Set before the thread starts, because upload replies may read it through baseUrl().
    m_port = port;
    m_http = std::move(http);
    m_thread = std::thread([server = m_http.get()] { server->listen_after_bind(); });
    // stop() is a no-op until the loop runs, so do not hand out a server that could not be stopped.
    while (!m_http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_guard->start(m_port);
    return true;
}

// The order matters: the listening thread uses the server through a plain pointer, so it must be
// joined before m_http is reset. A second call finds m_http empty and returns.
void DevServer::stop()
{
    if (!m_http) return;
    m_guard->stop();
    m_http->stop();
    if (m_thread.joinable()) m_thread.join();
    m_http.reset();
}

// An IPv6 host needs brackets, or its colons would run into the one before the port. Until start()
// has succeeded the port reads 0.
QString DevServer::baseUrl() const
{
    const QString host = m_options.host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(m_options.host)
                             : m_options.host;
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

// Meant for after start(), which fills in the port, users and password. A password given by option
// is not printed, only a generated one.
QString DevServer::banner() const
{
    QString text = QStringLiteral("velquin-devserver listening on %1\n").arg(baseUrl());
    for (const UserRecord &user : m_demoUsers)
        text += QStringLiteral("demo login: %1 (user name %2, role %3)\n")
                    .arg(user.email, user.username, user.role);
    for (const QString &code : custodyDemoCodes(m_store))
        text += QStringLiteral("custody demo QR code: %1\n").arg(code);
    text += QStringLiteral("printable demo QR codes: %1%2\n").arg(baseUrl(), QLatin1String(kDemoQrPath));
    text += demoPasswordGenerated()
                ? QStringLiteral("demo password: %1 (generated at start-up)\n").arg(m_demoPassword)
                : QStringLiteral("demo password: as given with --demo-password\n");
    return text;
}

QString DevServer::uploadsDir() const
{
    return QDir(m_options.dataDir).filePath(QStringLiteral("uploads"));
}

void DevServer::prepareState()
{
    // The leading "::" picks the free function; without it the name would find the member
    // demoUsers().
    QList<UserRecord> users = ::demoUsers(m_options.seed);
    // With no password given, each start makes a new one and the previous one stops working once
    // the hashes are replaced below.
    m_demoPassword = m_options.demoPassword.isEmpty() ? Passwords::randomPassword() : m_options.demoPassword;
    // The demo users share one password, so one hash (and its salt) serves them all and keeps the
    // start-up to a single Argon2id run.
    const QString hash = Passwords::hash(m_demoPassword);
    for (UserRecord &user : users)
        user.passwordHash = hash;

    // The register is generated once per seed and size; later starts keep what clients changed.
    if (m_store.seed() != m_options.seed || m_store.generatedAssets() != m_options.assets) {
        QElapsedTimer timer;
        timer.start();
        m_store.reset(m_options.seed, m_options.assets, users, [this](const RecordSink &sink) {
            generateDemoRecords(m_options.seed, m_options.assets, sink);
        });
        qCInfo(lcDevServer).noquote() << QStringLiteral("generated a register of %1 assets in %2 ms")
                                             .arg(m_options.assets)
                                             .arg(timer.elapsed());
    } else {
        // The records stay, but the logins are still written, or the password shown in the banner
        // would not fit the stored hash.
        m_store.upsertUsers(users);
    }
    m_demoUsers = users;
}

// Runs on a worker thread. Size check, fault, refusal and routing follow in that order, so a
// request stopped early does not reach a route and changes no records.
void DevServer::handle(const httplib::Request &request, httplib::Response &response)
{
    m_guard->handling(request.remote_addr, request.remote_port);
    // Tells the guard on each way out, early returns and exceptions included, that handling is
    // over.
    const auto replying = qScopeGuard([&] { m_guard->replying(request.remote_addr, request.remote_port); });
    const QString path = QString::fromStdString(request.path);
    // Exactly 8 MiB still passes. Uploads are exempt because their route has its own, larger
    // limit.
    if (request.body.size() > kMaxJsonBodyBytes && path != QLatin1String("/api/uploads")) {
        sendError(response, 413, reasonText(413));
        return;
    }
    // The control path is spared from faults, so a client can still change them while they are
    // active, and its own calls do not use one up.
    const bool control = m_options.enableFaults && path == QLatin1String("/__faults");
    const FaultDecision fault = control ? FaultDecision{} : m_faults.take(path);
    // The delay comes before the kind is looked at, so it can go with a drop, a failure or a
    // normal reply. It holds one of the 32 workers meanwhile.
    if (fault.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.latencyMs));

    switch (fault.kind) {
    case FaultKind::Drop:
        response.set_header(kFaultHeader, "drop");
        if (!closeRequestConnection(request)) {
            // Without the socket, break the reply off after its head instead.
            response.set_chunked_content_provider("application/json",
                                                  [](size_t, httplib::DataSink &) { return false; });
        }
        return;
    case FaultKind::Fail:
        sendError(response, fault.status, QStringLiteral("Injected failure"));
        return;
    // Unlike the two cases above, a malformed reply still goes through the router: the change is
    // made and only the answer is damaged.
    case FaultKind::Malformed:
    case FaultKind::None:
        break;
    }
    if (const std::optional<QString> refused =
            control ? std::nullopt : m_faults.refusal(QByteArray::fromStdString(request.body))) {
        sendError(response, 422, *refused);
        return;
    }
    m_router.dispatch(request, response);
    // Cuts 100 bytes to 50. At least one byte is kept, since an error reply with an empty body
    // would be given a proper JSON text by the error handler.
    if (fault.kind == FaultKind::Malformed)
        response.body.resize(std::max<size_t>(1, response.body.size() / 2));
}
