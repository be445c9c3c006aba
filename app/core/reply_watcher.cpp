#include "core/reply_watcher.h"

#include "core/api_client.h"
#include "core/errors.h"

#include <QUrl>

ReplyWatcher::ReplyWatcher(QNetworkReply *reply, qint64 maxBodyBytes, bool followRedirects)
    : m_reply(reply), m_maxBodyBytes(maxBodyBytes), m_followRedirects(followRedirects)
{
    // Without a bound, Qt's network thread reads the socket as fast as the server sends, whatever the
    // body limit says, and queues it all for this thread; with one, the server is held back until the
    // body has been taken, and a refused body stops arriving soon after the limit.
    constexpr qint64 readBufferBytes = 1024 * 1024;
    reply->setReadBufferSize(qMin(readBufferBytes, qMax<qint64>(maxBodyBytes, 1)));
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { wake(); });
    connect(reply, &QNetworkReply::requestSent, this, [this] { mark(Sent); });
    connect(reply, &QNetworkReply::encrypted, this, [this] { mark(Sent); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 bytesSent, qint64) {
        if (bytesSent > 0) mark(Sent);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBodyBytes) refuseBody();
        mark(Head);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        take();
        mark(Head);
    });
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        if (redirectAllowed(m_reply->url().resolved(target))) {
            emit m_reply->redirectAllowed();
        } else {
            m_refusedRedirect = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_reply->abort();
        }
        mark(Head);
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        take();
        mark(Done);
    });
}

void ReplyWatcher::suspend(std::coroutine_handle<> waiter, Stage stage, Millis limit)
{
    m_waiter = waiter;
    m_awaited = stage;
    m_deadline.start(limit);
}

void ReplyWatcher::mark(Stage stage)
{
    if (stage > m_stage) m_stage = stage;
    if (m_waiter && reached(m_awaited)) wake();
}

// The coroutine resumes on a fresh turn of the event loop, never inside a reply's or a timer's signal:
// it may go on to delete both. The token drops the wake-up when the watcher is gone by then.
void ReplyWatcher::wake()
{
    m_deadline.stop();
    if (m_wakePosted) return;
    m_wakePosted = true;
    QTimer::singleShot(0, [this, token = std::weak_ptr<int>(m_alive)] {
        if (token.expired()) return;
        m_wakePosted = false;
        if (auto waiter = std::exchange(m_waiter, {})) waiter.resume();
    });
}

// Drains the reply as data arrives so that the size limit holds for what is kept in memory.
void ReplyWatcher::take()
{
    if (m_tooLarge) return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0) return;
    if (m_body.size() + available > m_maxBodyBytes) {
        refuseBody();
        return;
    }
    m_body += m_reply->read(available);
}

void ReplyWatcher::refuseBody()
{
    m_tooLarge = true;
    m_body.clear();
    m_reply->abort();
}

// Only a GET is followed (a body is never sent twice). The Authorization header travels with a
// followed redirect: follow only within the same origin (scheme, host and port).
bool ReplyWatcher::redirectAllowed(const QUrl &target) const
{
    if (!m_followRedirects) return false;
    const QUrl origin = m_reply->request().url();
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    };
    return target.scheme() == origin.scheme() &&
           target.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && port(target) == port(origin);
}

bool ReplyErrors::isStatusOutcome(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError ||
           (error >= 201 && error <= 299 && error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError || (error >= 401 && error <= 499);
}

void ReplyErrors::throwTransportError(QNetworkReply *reply, bool headReceived)
{
    const QUrl url = reply->url();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        throw SocketException(
            QStringLiteral("Connection refused, host: %1, port: %2").arg(url.host()).arg(url.port(-1)));
    case QNetworkReply::HostNotFoundError:
        throw SocketException(QStringLiteral("Failed host lookup: '%1'").arg(url.host()));
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
        throw HttpException(headReceived
                                ? QStringLiteral("Connection closed while receiving data")
                                : QStringLiteral("Connection closed before full header was received"));
    case QNetworkReply::SslHandshakeFailedError:
        throw HttpException(QStringLiteral("TLS handshake failed: ") + reply->errorString());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        throw SocketException(reply->errorString());
    default:
        throw HttpException(reply->errorString());
    }
}
