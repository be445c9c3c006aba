#pragma once

#include "server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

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

// GET, or POST or PATCH with a JSON body; `authorization` is the whole header value, e.g. "Bearer <token>".
Reply call(int port, const QString &method, const QString &path, const QByteArray &body = {},
           const QString &authorization = {});

// POST /api/uploads as a multipart form; an empty `subdir` or `fileName` leaves that part out.
Reply upload(int port, const QString &authorization, const QString &subdir, const QString &fileName,
             const QByteArray &content);

QByteArray loginBody(const QString &identifier, const QString &password);
// The token of a successful login, or empty.
QString loginToken(int port, const QString &identifier, const QString &password);

// Options for a small server of demo data: this seed, demo password and register size.
ServerOptions demoOptions(const QString &seed, const QString &password, int assets);
// Options for the default demo register with this demo password.
ServerOptions demoOptions(const QString &password);

// A reference server with its data in a temporary folder of its own and some demo users signed in: the
// common set-up of the tests that talk to the server. Used like a pointer to the server it runs.
class ServerFixture {
public:
    // Starts a server (data in "data" of the folder unless `options` names a folder) and signs each of
    // `users` in with the demo password. False with the reason when any of it fails.
    bool start(ServerOptions options, const QStringList &users, QString *error);
    // Stops it and starts it again on the same port with the same data and users, as after an outage.
    bool restart(QString *error);
    void stop() { m_server.reset(); }

    DevServer *operator->() const { return m_server.get(); }
    DevServer &server() const { return *m_server; }
    int port() const { return m_server->port(); }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString token(const QString &user) const { return m_tokens.value(user); }
    QString bearer(const QString &user) const { return "Bearer " + token(user); }
    QString userId(const QString &username) const; // empty when no such demo user

    // Requests as a signed-in user; a body may be a JSON object or list.
    Reply get(const QString &user, const QString &path) const;
    Reply post(const QString &user, const QString &path, const QJsonValue &body) const;
    // The reply to this user's pull of what changed after `since`.
    QJsonObject pullSince(const QString &user, const QString &since) const;

private:
    QTemporaryDir m_dir;
    ServerOptions m_options;
    QStringList m_users;
    std::unique_ptr<DevServer> m_server;
    QHash<QString, QString> m_tokens;
};

} // namespace TestClient
