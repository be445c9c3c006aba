/*
 * Ends connections that stay too long in one stage of a request. The server's calls note each
 * connection's stage under its peer address, while a thread scans the process's sockets and
 * compares the time spent with the limit. A mutex guards the map of connections and the stop flag,
 * which both sides use.
 */
#include "connection_guard.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A connection can outlast its limit by about this much, since the limit is only tested once per
// scan.
constexpr std::chrono::milliseconds kScanInterval{100};

// Content-Length must equal the body's 29 bytes; change both together.
const char kTimedOut[] = "HTTP/1.1 408 Request Timeout\r\n"
                         "Content-Type: application/json\r\n"
                         "Content-Length: 29\r\n"
                         "Connection: close\r\n\r\n"
                         "{\"error\":\"Request timed out\"}";


struct Accepted {
    int fd;
    std::pair<std::string, int> peer;
};

// The server's side of every connection accepted on `port`, found among the process's descriptors
// (httplib does not hand its sockets out).
std::vector<Accepted> acceptedOn(int port)
{
    std::vector<Accepted> found;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return found;
    while (const dirent *entry = readdir(dir)) {
        // Skips the "." and ".." entries, whose names are not descriptor numbers.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        std::string localHost, peerHost;
        int localPort = 0, peerPort = 0;
        // getsockname fails for descriptors that are not sockets, and getpeername fails for the
        // listening socket, which has no peer, so only connected sockets on this port remain.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
            !endpointOf(local, &localHost, &localPort) || localPort != port ||
            getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0 ||
            !endpointOf(peer, &peerHost, &peerPort))
            continue;
        found.push_back({fd, {peerHost, peerPort}});
    }
    closedir(dir);
    return found;
}

} // namespace

void ConnectionGuard::start(int port)
{
    // Assigning to a std::thread that is still running would terminate the program, so an earlier
    // run is joined first.
    stop();
    m_port = port;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void ConnectionGuard::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the thread cannot test the flag, miss the notification and then
        // sleep a full interval.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_connections.clear();
}

void ConnectionGuard::handling(const std::string &peer, int peerPort)
{
    enter({peer, peerPort}, Stage::Handling);
}

void ConnectionGuard::replying(const std::string &peer, int peerPort)
{
    enter({peer, peerPort}, Stage::Replying);
}

void ConnectionGuard::finished(const std::string &peer, int peerPort)
{
    // Waiting for the next request counts as receiving, so an idle kept-alive connection also runs
    // into the limit.
    enter({peer, peerPort}, Stage::Receiving);
}

void ConnectionGuard::enter(const Peer &peer, Stage stage)
{
    std::lock_guard lock(m_mutex);
    // Creates the entry if no scan has seen this connection yet.
    Connection &connection = m_connections[peer];
    connection.stage = stage;
    connection.since = Clock::now();
}

void ConnectionGuard::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // scan() locks the same mutex, which is not recursive, so it must be free here.
        lock.unlock();
        scan();
        lock.lock();
        m_wake.wait_for(lock, kScanInterval, [this] { return m_stopping; });
    }
}

void ConnectionGuard::scan()
{
    const std::vector<Accepted> open = acceptedOn(m_port);
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    std::set<Peer> present;
    for (const Accepted &socket : open) {
        present.insert(socket.peer);
        auto [it, added] = m_connections.try_emplace(socket.peer, Connection{now});
        Connection &connection = it->second;
        if (added || connection.ended || connection.stage == Stage::Handling) continue;
        // A stage entered after the scan read the clock gives a negative time, which is within the
        // limit.
        if (now - connection.since < m_limit) continue;
        // A worker still owns the descriptor: end the connection, and leave closing it to the worker.
        if (connection.stage == Stage::Receiving)
            ::send(socket.fd, kTimedOut, sizeof kTimedOut - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(socket.fd, SHUT_RDWR);
        // The descriptor stays open until its worker closes it, and this flag keeps later scans
        // from sending a second 408.
        connection.ended = true;
    }
    // Forgets peers whose socket is gone, so a later connection from the same address and port
    // starts with a new time.
    for (auto it = m_connections.begin(); it != m_connections.end();)
        it = present.count(it->first) ? std::next(it) : m_connections.erase(it);
}

bool endpointOf(const sockaddr_storage &address, std::string *host, int *port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        *port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        *port = ntohs(in6.sin6_port);
    } else {
        return false;
    }
    *host = text;
    return true;
}
