#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

// A blocking HTTP client for tests that talk to a server on this machine.
namespace TestClient {

struct Reply {
    bool answered = false; // false: the connection ended without a reply
    int status = 0;
    QByteArray body;
    QString contentType;
    QHash<QString, QString> headers; // names in lower case

    QJsonObject json() const; // empty when the body is not a JSON object
    QString error() const { return json().value("error").toString(); }
};

// GET, or POST with a JSON body; `authorization` is the whole header value, e.g. "Bearer <token>".
Reply call(int port, const QString &method, const QString &path, const QByteArray &body = {},
           const QString &authorization = {});

// POST /api/uploads as a multipart form; an empty `subdir` or `fileName` leaves that part out.
Reply upload(int port, const QString &authorization, const QString &subdir, const QString &fileName,
             const QByteArray &content);

QByteArray loginBody(const QString &identifier, const QString &password);
// The token of a successful login, or empty.
QString loginToken(int port, const QString &identifier, const QString &password);

} // namespace TestClient
