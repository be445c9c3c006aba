/*
 * Runs a small blocking TCP server on a thread of its own. The constructor listens before it
 * starts the thread, and serve() then handles one client at a time: accept, read the request head,
 * pick a body, send it, close. The destructor ends that loop and waits for the thread.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A loopback HTTP server answering each pull with the body of the page after its cursor ("T<n>"), one
// request per connection. The bodies must outlive the server.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::vector<QByteArray> &bodies) : m_bodies(bodies)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 from this initialisation, so the system picks a free one and
        // getsockname() reads it back for baseUrl().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_socket, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        // The flag ends a loop that is just finishing a reply; the shutdown is there for a thread
        // blocked in accept(), which the flag alone would not wake.
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    void serve()
    {
        while (!m_stopping) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0) return;
            std::string head;
            char buffer[4096];
            // The head may arrive in several pieces, so reading goes on until the blank line that
            // ends it.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                head.append(buffer, size_t(got));
            }
            const size_t cursorAt = head.find("cursor=T");
            // The 8 skips "cursor=T", and atoi stops at the first non-digit. T3 selects index 3,
            // the fourth page, and no cursor selects the first. The index must stay below the
            // number of bodies.
            const int page = cursorAt == std::string::npos ? 0 : std::atoi(head.c_str() + cursorAt + 8);
            const QByteArray &body = m_bodies.at(size_t(page));
            const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            // send() may take only part of the reply, so the rest is offered again. MSG_NOSIGNAL
            // turns a client hanging up into an error instead of a SIGPIPE.
            for (qsizetype sent = 0; sent < reply.size();) {
                const ssize_t n =
                    ::send(client, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            ::close(client);
        }
    }

    const std::vector<QByteArray> &m_bodies;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
