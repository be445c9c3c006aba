#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QTcpServer;
class QTcpSocket;

// Lets a computer on the same network use the handheld's reader over TCP (every IPv4 address, port 8080).
// One command per connection, each received chunk taken as one whole command (strict UTF-8, trimmed):
//   "SCAN"         → the EPC read within the scan window, or an empty line
//   "WRITE:<epc>"  → "SUCCESS", or "ERROR: Write returned <reply>"
// A failing reader call answers "ERROR: <text>". Every reply is one line; the bridge then closes the
// connection. Anything else gets no reply.
//
// Anyone on the network may connect, so the bridge stays off until the user turns it on and bounds what
// a peer can hold: a few connections at a time (more are answered with an error and closed), short
// chunks only (a longer one is not a command), and a connection that sends no command within the idle
// limit is closed. The writes go through the app's shared write sequence, so a reader that never answers
// cannot hold a connection either.
//
// Process-wide, like the reader service; everything runs on the UI thread.
class RfidTcpBridge : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8080;
    // The bounds on what a peer may hold.
    static constexpr int kMaxConnections = 4;
    static constexpr qsizetype kMaxChunkBytes = 256;
    static constexpr std::chrono::milliseconds kIdleTimeout{15000};
    // How long "SCAN" lets the reader look for a tag.
    static constexpr std::chrono::milliseconds kScanWindow{1000};

    // The constants above, as a test may set them.
    struct Limits {
        int maxConnections = kMaxConnections;
        qsizetype maxChunkBytes = kMaxChunkBytes;
        std::chrono::milliseconds idleTimeout = kIdleTimeout;
        std::chrono::milliseconds scanWindow = kScanWindow;
    };

    static RfidTcpBridge &instance();

    // Listens unless already listening; throws SocketException (the bridge stays stopped) when the port
    // cannot be bound.
    static QCoro::Task<> start();
    // Stops listening; connections already accepted finish their command.
    static QCoro::Task<> stop();
    static bool isRunning();

    // The port start() binds; 0 picks a free one (tests), which port() then reports while running.
    static void setPort(quint16 port);
    static quint16 port();

    static void setLimits(Limits limits);
    static Limits limits();
    static Limits defaultLimits() { return Limits{}; }

    // Connections currently open.
    static int connectionCount();

signals:
    // True on every start, false on every stop.
    void statusChanged(bool running);

private:
    RfidTcpBridge() = default;

    QCoro::Task<> listen();
    void shutDown();
    // At the application's end, while the event loop still exists to close sockets properly.
    void closeEverything();
    void accept();
    void onChunk(QTcpSocket *socket);
    static QCoro::Task<> serve(QPointer<QTcpSocket> socket, QString command);
    static QCoro::Task<QByteArray> scanReply();
    static QCoro::Task<QByteArray> writeReply(QString epc);

    QPointer<QTcpServer> m_server;
    quint16 m_port = kDefaultPort;
    Limits m_limits;
    int m_connections = 0;
};
