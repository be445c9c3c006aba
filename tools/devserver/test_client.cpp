#include "test_client.h"

#include <QJsonDocument>
#include <httplib.h>

namespace TestClient {

namespace {

Reply toReply(const httplib::Result &result)
{
    Reply reply;
    if (!result) return reply;
    reply.answered = true;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    reply.contentType = QString::fromStdString(result->get_header_value("Content-Type"));
    for (const auto &[name, value] : result->headers)
        reply.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    return reply;
}

} // namespace

QJsonObject Reply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

Reply call(int port, const QString &method, const QString &path, const QByteArray &body,
           const QString &authorization)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    httplib::Headers headers;
    if (!authorization.isEmpty()) headers.emplace("Authorization", authorization.toStdString());
    const std::string target = path.toStdString();
    const httplib::Result result =
        method == QLatin1String("GET")
            ? client.Get(target.c_str(), headers)
            : client.Post(target.c_str(), headers, body.toStdString(), "application/json");
    return toReply(result);
}

Reply upload(int port, const QString &authorization, const QString &subdir, const QString &fileName,
             const QByteArray &content)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    httplib::Headers headers;
    if (!authorization.isEmpty()) headers.emplace("Authorization", authorization.toStdString());
    httplib::MultipartFormDataItems items;
    if (!subdir.isEmpty()) items.push_back({"subdir", subdir.toStdString(), "", ""});
    if (!fileName.isEmpty())
        items.push_back({"file", content.toStdString(), fileName.toStdString(), "application/octet-stream"});
    const httplib::Result result = client.Post("/api/uploads", headers, items);
    return toReply(result);
}

QByteArray loginBody(const QString &identifier, const QString &password)
{
    return QJsonDocument(QJsonObject{{"email", identifier}, {"password", password}}).toJson();
}

QString loginToken(int port, const QString &identifier, const QString &password)
{
    return call(port, "POST", "/api/auth/login", loginBody(identifier, password))
        .json()
        .value("token")
        .toString();
}

} // namespace TestClient
