#pragma once

#include "store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <httplib.h>
#include <optional>

// Every reply is JSON; these set the body and "Content-Type: application/json".
void sendJson(httplib::Response &response, int status, const QJsonValue &body);
void sendError(httplib::Response &response, int status, const QString &message);

// The text after "Bearer " in the Authorization header, or empty.
QString bearerToken(const httplib::Request &request);
// The user behind the request's bearer token; every protected endpoint goes through this.
std::optional<UserRecord> authenticate(const httplib::Request &request, const Store &store);

enum class Access {
    Public,
    User, // a valid bearer token is required; otherwise 401 {"error": "Unauthorized"}
};

// One request as a handler sees it.
class RequestContext {
public:
    RequestContext(const httplib::Request &request, httplib::Response &response, QStringList params,
                   std::optional<UserRecord> user);

    const httplib::Request &request;
    httplib::Response &response;
    const QStringList params; // the route pattern's captures, in order

    // The signed-in user; only valid in Access::User routes.
    const UserRecord &user() const { return *m_user; }
    QString query(const QString &key) const;

    // The body as a JSON object; otherwise replies 400 with the reason and returns nothing.
    std::optional<QJsonObject> jsonObject();
    // The body as a JSON list; otherwise replies 400 with the reason and returns nothing.
    std::optional<QJsonArray> jsonArray();
    void reply(int status, const QJsonValue &body) { sendJson(response, status, body); }
    // A body already encoded as JSON, gzipped when the client takes gzip (large bodies: pull pages).
    void replyEncoded(int status, const QByteArray &json);
    void error(int status, const QString &message) { sendError(response, status, message); }

private:
    std::optional<QJsonDocument> document();

    std::optional<UserRecord> m_user;
};

// Maps method and path to handlers. Patterns are regular expressions matched against the whole path;
// their capture groups become RequestContext::params (e.g. "/api/assets/([^/]+)").
class Router {
public:
    using Handler = std::function<void(RequestContext &)>;

    explicit Router(const Store &store) : m_store(store) {}
    void add(const QString &method, const QString &pattern, Access access, Handler handler);
    void get(const QString &pattern, Access access, Handler handler);
    void post(const QString &pattern, Access access, Handler handler);
    void patch(const QString &pattern, Access access, Handler handler);

    // Runs the matching handler; an unknown path gets 404, a known path with another method 405.
    void dispatch(const httplib::Request &request, httplib::Response &response) const;

private:
    struct Route {
        QString method;
        QRegularExpression pattern;
        Access access;
        Handler handler;
    };

    const Store &m_store;
    QList<Route> m_routes;
};
