/*
 * Serves the reader over TCP, from accept, which limits connections and arms an idle timer,
 * through onChunk, which recognises a command, to serve, which awaits the reader and sends the
 * reply. Sockets are children of the bridge and not of the server, so shutDown ends only the
 * listening, whereas closeEverything deletes the sockets too. A null m_server is what marks the
 * bridge as stopped.
 */
#include "core/rfid_tcp_bridge.h"

#include "core/errors.h"
#include "core/rfid_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcVelquinBridge, "velquin.bridge")

namespace {

// Set on a connection once it has sent its command: later chunks are ignored and the idle limit no
// longer applies (the command's own reader calls are bounded).
const char *const kCommandTaken = "velquinBridgeCommandTaken";

const QString kScan = QStringLiteral("SCAN");
const QString kWritePrefix = QStringLiteral("WRITE:");

std::optional<QString> decodeStrictUtf8(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end an error instead of keeping it for a later
    // call, so a chunk ending in a lone 0xC3 byte is refused. The decoding happens in the
    // conversion to QString, so hasError must be asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QByteArray errorLine(const std::exception_ptr &failure)
{
    return (QStringLiteral("ERROR: ") + errorText(failure) + QLatin1Char('\n')).toUtf8();
}

QCoro::Task<> invokeIgnoringFailure(QString method)
{
    try {
        co_await RFIDService::invoke(method);
    } catch (...) {
        qCDebug(lcVelquinBridge).noquote()
            << method << "failed and was ignored:" << errorText(std::current_exception());
    }
}

} // namespace

RfidTcpBridge &RfidTcpBridge::instance()
{
    static RfidTcpBridge bridge;
    return bridge;
}

QCoro::Task<> RfidTcpBridge::start()
{
    return instance().listen();
}

QCoro::Task<> RfidTcpBridge::stop()
{
    instance().shutDown();
    co_return;
}

bool RfidTcpBridge::isRunning()
{
    return !instance().m_server.isNull();
}

void RfidTcpBridge::setPort(quint16 port)
{
    // Takes effect at the next start; a server already listening keeps its port.
    instance().m_port = port;
}

quint16 RfidTcpBridge::port()
{
    const RfidTcpBridge &bridge = instance();
    return bridge.m_server ? bridge.m_server->serverPort() : bridge.m_port;
}

void RfidTcpBridge::setLimits(Limits limits)
{
    instance().m_limits = limits;
}

RfidTcpBridge::Limits RfidTcpBridge::limits()
{
    return instance().m_limits;
}

int RfidTcpBridge::connectionCount()
{
    return instance().m_connections;
}

QCoro::Task<> RfidTcpBridge::listen()
{
    if (m_server) co_return;
    auto *server = new QTcpServer(this);
    if (!server->listen(QHostAddress::AnyIPv4, m_port)) {
        // Copied before the server that holds the text is deleted.
        const QString reason = server->errorString();
        delete server;
        // m_server is still null here, so this only emits statusChanged(false), which tells
        // listeners that the start failed.
        shutDown();
        throw SocketException(
            QStringLiteral("Failed to create server socket (%1), address = 0.0.0.0, port = %2")
                .arg(reason)
                .arg(m_port));
    }
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, &RfidTcpBridge::accept);
    connect(server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qCWarning(lcVelquinBridge) << "the bridge's server socket failed, stopping:" << error;
        shutDown();
    });
    // Each start passes here; the unique connection keeps restarts from stacking up further calls
    // to closeEverything.
    if (const QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &RfidTcpBridge::closeEverything,
                Qt::UniqueConnection);
    qCInfo(lcVelquinBridge) << "listening on port" << server->serverPort();
    emit statusChanged(true);
}

void RfidTcpBridge::shutDown()
{
    if (m_server) {
        m_server->close();
        // Later: this may run inside one of the server's own signals.
        m_server->deleteLater();
        // Cleared by hand because the deletion comes later: until then the QPointer would stay set
        // and isRunning would report true.
        m_server = nullptr;
        qCInfo(lcVelquinBridge) << "stopped";
    }
    emit statusChanged(false);
}

void RfidTcpBridge::closeEverything()
{
    if (m_server) shutDown();
    // A serve coroutine still waiting for the reader then finds its QPointer null and sends
    // nothing.
    qDeleteAll(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
}

void RfidTcpBridge::accept()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // Accepted connections outlive the server socket: stopping does not cut a command short.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, [socket] { socket->close(); });

        // Checked before counting: with the default limit of 4, a fifth connection gets the error
        // line and the count stays at 4. disconnectFromHost waits for the written line to go out.
        if (m_connections >= m_limits.maxConnections) {
            qCWarning(lcVelquinBridge) << "refusing" << socket->peerAddress().toString() << "- already"
                                       << m_connections << "connections";
            socket->write("ERROR: Too many connections\n");
            socket->disconnectFromHost();
            continue;
        }
        ++m_connections;
        // Tied to the socket's destruction, where every way of closing ends, so a place is freed
        // once and only when the object is gone.
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        qCDebug(lcVelquinBridge) << "connection from" << socket->peerAddress().toString();

        // Started once and never restarted by incoming data, so chunks that are not commands do
        // not extend the limit. As a child of the socket it goes away with it.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            if (socket->property(kCommandTaken).toBool()) return;
            qCDebug(lcVelquinBridge) << "closing" << socket->peerAddress().toString() << "- no command";
            socket->abort();
            // abort emits no disconnected signal on a socket that is already unconnected, so
            // deletion is requested here too; asking twice is harmless.
            socket->deleteLater();
        });
        idle->start(m_limits.idleTimeout);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onChunk(socket); });
    }
}

void RfidTcpBridge::onChunk(QTcpSocket *socket)
{
    // Read before any check, so that ignored data does not pile up in the socket's buffer.
    const QByteArray chunk = socket->readAll();
    if (socket->property(kCommandTaken).toBool()) return;
    if (chunk.size() > m_limits.maxChunkBytes) {
        qCDebug(lcVelquinBridge) << "ignoring a chunk of" << chunk.size() << "bytes";
        return;
    }
    const std::optional<QString> text = decodeStrictUtf8(chunk);
    if (!text) {
        qCDebug(lcVelquinBridge) << "ignoring a chunk that is not UTF-8";
        return;
    }
    const QString command = text->trimmed();
    // The match is case-sensitive: " SCAN " is trimmed to a command, while "scan" is ignored and
    // the idle timer keeps running.
    if (command != kScan && !command.startsWith(kWritePrefix)) return;
    // Set before serve, which returns at its first suspension: a chunk arriving during the reader
    // call must not start a second command.
    socket->setProperty(kCommandTaken, true);
    serve(QPointer<QTcpSocket>(socket), command);
}

QCoro::Task<> RfidTcpBridge::serve(QPointer<QTcpSocket> socket, QString command)
{
    QByteArray reply;
    if (command == kScan) {
        reply = co_await scanReply();
    } else {
        // "WRITE: e200 " gives "e200"; the letter case is left as sent.
        const QString epc = command.mid(kWritePrefix.size()).trimmed();
        reply = co_await writeReply(epc);
    }
    // The peer may have gone meanwhile; the reader work is done either way.
    if (!socket) co_return;
    socket->write(reply);
    socket->flush();
    socket->disconnectFromHost();
}

QCoro::Task<QByteArray> RfidTcpBridge::scanReply()
{
    // A failed connect is only logged; startScan is tried regardless, and its own failure becomes
    // the reply.
    co_await invokeIgnoringFailure(QStringLiteral("connect"));

    auto result = std::make_shared<QString>();
    RfidEvents &events = RFIDService::events();
    // Subscribed before startScan, so that a tag reported at once is not missed.
    const QMetaObject::Connection subscription =
        connect(&events, &RfidEvents::tagRead, &events, [result](const QString &event) {
            // The first event with text left after trimming is kept; later ones are ignored.
            if (!result->isEmpty()) return;
            *result = event.trimmed();
        });
    const auto unsubscribe = qScopeGuard([subscription] { QObject::disconnect(subscription); });

    std::exception_ptr failure;
    try {
        co_await RFIDService::invoke(QStringLiteral("startScan"));
        const std::chrono::milliseconds window = instance().m_limits.scanWindow;
        // The window is waited out in full: by default, a tag seen after 50 ms is still answered
        // only after 1000 ms and stopScan.
        co_await QCoro::sleepFor(window);
        co_await RFIDService::invoke(QStringLiteral("stopScan"));
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure outranks a tag already read, even when only stopScan failed.
    if (failure) co_return errorLine(failure);
    co_return (*result + QLatin1Char('\n')).toUtf8();
}

QCoro::Task<QByteArray> RfidTcpBridge::writeReply(QString epc)
{
    std::exception_ptr failure;
    QString reply;
    try {
        reply = co_await RFIDService::writeEpc(epc);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return errorLine(failure);
    // Any other text is passed on, so a timeout reads "ERROR: Write returned TIMEOUT"; a thrown
    // failure lacks the "Write returned" part.
    if (reply == RFIDService::kWriteOk) co_return QByteArrayLiteral("SUCCESS\n");
    co_return (QStringLiteral("ERROR: Write returned ") + reply + QLatin1Char('\n')).toUtf8();
}
