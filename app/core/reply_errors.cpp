/*
 * Separates replies that carry an HTTP answer from those that failed on the way, judging by Qt's
 * error number, and turns the second kind into a SocketException or HttpException with a message.
 */
#include "core/reply_errors.h"

#include "core/api_client.h"
#include "core/errors.h"

#include <QUrl>

bool ReplyErrors::isStatusOutcome(QNetworkReply::NetworkError error)
{
    // Qt numbers content errors 201 to 299 and server errors 401 to 499: a 404 arrives as
    // ContentNotFoundError, 203, and counts as an answer. ContentReSendError, 205, is left out and
    // treated below as a closed connection.
    return error == QNetworkReply::NoError ||
           (error >= 201 && error <= 299 && error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError || (error >= 401 && error <= 499);
}

void ReplyErrors::throwTransportError(QNetworkReply *reply, bool headReceived)
{
    const QUrl url = reply->url();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        // The port reads -1 when the URL names none.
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
    // Throwing here too keeps the promise of [[noreturn]] for every other error value.
    default:
        throw HttpException(reply->errorString());
    }
}
