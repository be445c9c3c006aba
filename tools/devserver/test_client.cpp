/*
 * Sends blocking HTTP requests to a server on the loopback address and turns the results into
 * Reply values that do not depend on the HTTP library. call() and upload() open a new client per
 * request, and the login helpers build on call(). ServerFixture runs a server inside the test
 * process, signs its users in and keeps their tokens, which its request methods then send as
 * bearer headers. Its start() has to succeed before the methods that reach the server are used.
 */
#include "test_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <httplib.h>

namespace TestClient {

namespace {

// Without a response the default Reply is returned, with answered false and status 0. An HTTP
// error such as 404 still counts as answered.
Reply toReply(const httplib::Result &result)
{
    Reply reply;
    if (!result) return reply;
    reply.answered = true;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    reply.contentType = QString::fromStdString(result->get_header_value("Content-Type"));
    // Names are lowered so that tests can look them up in one spelling. If a header is repeated,
    // only the last value read is kept.
    for (const auto &[name, value] : result->headers)
        reply.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    return reply;
}

// A client of the local server that waits long enough for slow test machines.
std::unique_ptr<httplib::Client> clientOf(int port)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(5);
    client->set_read_timeout(30);
    return client;
}

httplib::Headers headersWith(const QString &authorization)
{
    httplib::Headers headers;
    if (!authorization.isEmpty()) headers.emplace("Authorization", authorization.toStdString());
    return headers;
}

} // namespace

// An unparsable body or a JSON list gives an empty object, so error() and loginToken() yield an
// empty string instead of failing.
QJsonObject Reply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Any method other than GET and PATCH is sent as POST, and a body given with GET is ignored.
Reply call(int port, const QString &method, const QString &path, const QByteArray &body,
           const QString &authorization)
{
    const auto client = clientOf(port);
    const httplib::Headers headers = headersWith(authorization);
    const std::string target = path.toStdString();
    const httplib::Result result =
        method == QLatin1String("GET") ? client->Get(target.c_str(), headers)
        : method == QLatin1String("PATCH")
            ? client->Patch(target.c_str(), headers, body.toStdString(), "application/json")
            : client->Post(target.c_str(), headers, body.toStdString(), "application/json");
    return toReply(result);
}

Reply upload(int port, const QString &authorization, const QString &subdir, const QString &fileName,
             const QByteArray &content)
{
    httplib::MultipartFormDataItems items;
    // The empty file name makes this an ordinary form field and not a file part.
    if (!subdir.isEmpty()) items.push_back({"subdir", subdir.toStdString(), "", ""});
    if (!fileName.isEmpty())
        items.push_back({"file", content.toStdString(), fileName.toStdString(), "application/octet-stream"});
    const httplib::Result result = clientOf(port)->Post("/api/uploads", headersWith(authorization), items);
    return toReply(result);
}

QByteArray loginBody(const QString &identifier, const QString &password)
{
    return QJsonDocument(QJsonObject{{"email", identifier}, {"password", password}}).toJson();
}

// A refused login and a connection without a reply look the same here: both end as an empty token.
QString loginToken(int port, const QString &identifier, const QString &password)
{
    return call(port, "POST", "/api/auth/login", loginBody(identifier, password))
        .json()
        .value("token")
        .toString();
}

ServerOptions demoOptions(const QString &seed, const QString &password, int assets)
{
    ServerOptions options;
    options.seed = seed;
    options.demoPassword = password;
    options.assets = assets;
    return options;
}

ServerOptions demoOptions(const QString &password)
{
    ServerOptions options;
    options.demoPassword = password;
    return options;
}

// The new server is kept in a local variable until every user is signed in, so a failure destroys
// it and leaves the fixture without a server.
bool ServerFixture::start(ServerOptions options, const QStringList &users, QString *error)
{
    // The old server goes first, because the new one may need the same port and data folder, as in
    // restart().
    m_server.reset();
    m_tokens.clear();
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    // Filled in before the options are remembered, so that restart() finds the same data.
    if (options.dataDir.isEmpty()) options.dataDir = path("data");
    m_options = options;
    m_users = users;
    auto server = std::make_unique<DevServer>(options);
    if (!server->start(error)) return false;
    if (server->port() <= 0) {
        *error = QStringLiteral("the server reports no port");
        return false;
    }
    for (const QString &user : users) {
        const QString token = loginToken(server->port(), user, server->demoPassword());
        if (token.isEmpty()) {
            *error = QStringLiteral("%1 could not sign in").arg(user);
            return false;
        }
        m_tokens.insert(user, token);
    }
    m_server = std::move(server);
    return true;
}

// The port is read before start() destroys the running server. It replaces the one in the original
// options, which may differ from the port actually in use. The users are signed in again and get
// new tokens.
bool ServerFixture::restart(QString *error)
{
    ServerOptions options = m_options;
    if (m_server) options.port = m_server->port();
    const QStringList users = m_users;
    return start(options, users, error);
}

QString ServerFixture::userId(const QString &username) const
{
    for (const UserRecord &user : m_server->demoUsers())
        if (user.username == username) return user.id;
    return {};
}

Reply ServerFixture::get(const QString &user, const QString &path) const
{
    return call(port(), "GET", path, {}, bearer(user));
}

// A value that is neither a list nor an object is sent as an empty object.
Reply ServerFixture::post(const QString &user, const QString &path, const QJsonValue &body) const
{
    const QByteArray json =
        body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson();
    return call(port(), "POST", path, json, bearer(user));
}

// Encoding matters for times with an offset: the plus sign in "+02:00" becomes %2B, since a bare
// plus in a query is commonly read as a space.
QJsonObject ServerFixture::pullSince(const QString &user, const QString &since) const
{
    return get(user, "/api/sync/mobile-pull?since=" + QUrl::toPercentEncoding(since)).json();
}

} // namespace TestClient
