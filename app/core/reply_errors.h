#pragma once

#include <QNetworkReply>

// How the API client and the upload service read a finished reply that did not simply succeed.
namespace ReplyErrors {

// Qt reports HTTP error statuses as reply errors too; those replies still carry a status and a body.
bool isStatusOutcome(QNetworkReply::NetworkError error);
// The transport failure as the error the rest of the app expects (refused, lookup, closed, TLS, proxy…).
[[noreturn]] void throwTransportError(QNetworkReply *reply, bool headReceived);

} // namespace ReplyErrors
