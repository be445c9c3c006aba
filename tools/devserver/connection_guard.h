#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

struct sockaddr_storage;

// The numeric host and port of a socket address; false for a family other than IPv4 and IPv6.
bool endpointOf(const sockaddr_storage &address, std::string *host, int *port);

// httplib bounds every single read and write, but not a whole request: a client that trickles a byte
// now and then keeps a worker for as long as it likes, and a few such clients take every worker. The
// guard watches the server's connections and ends one that takes longer than the limit to send its
// request (it gets a 408) or to take its reply. Time spent in a route's handler does not count.
class ConnectionGuard {
public:
    explicit ConnectionGuard(std::chrono::milliseconds limit) : m_limit(limit) {}
    ~ConnectionGuard() { stop(); }
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

    void start(int port); // watches connections accepted on this local port
    void stop();

    // Called by the server around each request of a connection, named by its peer's address and port.
    void handling(const std::string &peer, int peerPort); // the request has arrived in full
    void replying(const std::string &peer, int peerPort); // the reply is being written
    void finished(const std::string &peer, int peerPort); // written; the next request may follow

private:
    enum class Stage { Receiving, Handling, Replying };
    struct Connection {
        std::chrono::steady_clock::time_point since;
        Stage stage = Stage::Receiving;
        bool ended = false;
    };
    using Peer = std::pair<std::string, int>;

    void run();
    void scan();
    void enter(const Peer &peer, Stage stage);

    const std::chrono::milliseconds m_limit;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::map<Peer, Connection> m_connections;
    std::thread m_thread;
};
