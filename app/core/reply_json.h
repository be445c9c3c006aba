#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// Reading a server's reply body, apart from the network so that it runs on any thread. Each throws
// FormatException with the text the app shows.
namespace ReplyJson {

QString decodeUtf8(const QByteArray &bytes);
// The same check without keeping the text.
void requireUtf8(const QByteArray &bytes);
// Any JSON value, a bare scalar included.
QJsonValue decodeJson(const QByteArray &bytes);
// A 2xx body: checked UTF-8, then JSON; an empty body is an empty object.
QJsonValue decodeReply(const QByteArray &body);

} // namespace ReplyJson
