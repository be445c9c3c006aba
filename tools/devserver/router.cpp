/*
 * Turns an HTTP request into one handler call and writes the reply as JSON. dispatch tries the
 * routes in the order they were added, checks the bearer token where the route asks for it, and
 * passes the handler a RequestContext that borrows the request and response. Handlers read the
 * body through jsonObject or jsonArray; when these return nothing the 400 reply is already set, so
 * the handler only has to return.
 */
#include "router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <zlib.h>

namespace {

// gzip at zlib's fastest level: a pull page in a few milliseconds, about a seventh of its size.
std::optional<std::string> gzipped(const QByteArray &data)
{
    z_stream stream{};
    // 15 is zlib's largest window; adding 16 makes it write a gzip header and trailer instead of
    // its own, as "Content-Encoding: gzip" requires.
    constexpr int gzipWindow = 15 + 16;
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound gives the worst-case size for this stream's settings, so it needs the
    // initialised stream. With that much room one deflate call with Z_FINISH can complete, and a
    // result other than Z_STREAM_END counts as failure.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

} // namespace

void sendJson(httplib::Response &response, int status, const QJsonValue &body)
{
    // A value that is neither a list nor an object goes through toObject() and is sent as {}.
    const QJsonDocument document =
        body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject());
    response.status = status;
    response.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void sendError(httplib::Response &response, int status, const QString &message)
{
    sendJson(response, status, QJsonObject{{"error", message}});
}

QString bearerToken(const httplib::Request &request)
{
    const QString header = QString::fromStdString(request.get_header_value("Authorization")).trimmed();
    static const QString scheme = QStringLiteral("Bearer ");
    // The scheme matches in any case, so "bearer abc" gives "abc". A header of just "Bearer " has
    // lost its blank to the trimming above, fails this test and gives an empty token.
    if (!header.startsWith(scheme, Qt::CaseInsensitive)) return {};
    return header.mid(scheme.size()).trimmed();
}

std::optional<UserRecord> authenticate(const httplib::Request &request, const Store &store)
{
    return store.userForToken(bearerToken(request));
}

RequestContext::RequestContext(const httplib::Request &request, httplib::Response &response,
                               QStringList params, std::optional<UserRecord> user)
    : request(request), response(response), params(std::move(params)), m_user(std::move(user))
{}

QString RequestContext::query(const QString &key) const
{
    // An absent parameter and an empty one both read as empty text.
    return QString::fromStdString(request.get_param_value(key.toStdString()));
}

std::optional<QJsonDocument> RequestContext::document()
{
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parseError);
    // An empty body is a parse error too, so it gets the 400 here and not the type message of the
    // callers.
    if (parseError.error != QJsonParseError::NoError) {
        error(400, QStringLiteral("Malformed JSON body: %1").arg(parseError.errorString()));
        return std::nullopt;
    }
    return document;
}

std::optional<QJsonObject> RequestContext::jsonObject()
{
    const auto parsed = document();
    if (!parsed) return std::nullopt;
    if (!parsed->isObject()) {
        error(400, QStringLiteral("Request body must be a JSON object"));
        return std::nullopt;
    }
    return parsed->object();
}

std::optional<QJsonArray> RequestContext::jsonArray()
{
    const auto parsed = document();
    if (!parsed) return std::nullopt;
    if (!parsed->isArray()) {
        error(400, QStringLiteral("Request body must be a JSON list"));
        return std::nullopt;
    }
    return parsed->array();
}

void RequestContext::replyEncoded(int status, const QByteArray &json)
{
    response.status = status;
    // httplib compresses "application/json" itself, with Brotli at its slowest quality when the client
    // takes it: over a second for one page of a pull. With the charset named it leaves the body alone.
    const char *type = "application/json; charset=utf-8";
    if (request.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
        // The encoding header is set only once packing has worked; otherwise the plain body below
        // is sent.
        if (std::optional<std::string> packed = gzipped(json)) {
            response.set_header("Content-Encoding", "gzip");
            response.set_content(std::move(*packed), type);
            return;
        }
    }
    response.set_content(json.constData(), static_cast<size_t>(json.size()), type);
}

void Router::add(const QString &method, const QString &pattern, Access access, Handler handler)
{
    // Anchoring makes the pattern cover the whole path: "/api/assets/([^/]+)" takes
    // "/api/assets/7" but not "/api/assets/7/photo".
    m_routes.append({method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), access,
                     std::move(handler)});
}

void Router::get(const QString &pattern, Access access, Handler handler)
{
    add(QStringLiteral("GET"), pattern, access, std::move(handler));
}

void Router::post(const QString &pattern, Access access, Handler handler)
{
    add(QStringLiteral("POST"), pattern, access, std::move(handler));
}

void Router::patch(const QString &pattern, Access access, Handler handler)
{
    add(QStringLiteral("PATCH"), pattern, access, std::move(handler));
}

void Router::dispatch(const httplib::Request &request, httplib::Response &response) const
{
    const QString path = QString::fromStdString(request.path);
    const QString method = QString::fromStdString(request.method);
    // Remembers a path match whose method differed, which separates 405 from 404 at the end. The
    // search goes on after such a match, because the same path may be registered again for another
    // method.
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        const QRegularExpressionMatch match = route.pattern.match(path);
        if (!match.hasMatch()) continue;
        pathKnown = true;
        // HEAD requests are served by the GET route's handler.
        if (route.method != method &&
            !(method == QLatin1String("HEAD") && route.method == QLatin1String("GET")))
            continue;
        std::optional<UserRecord> user;
        // The token is checked only after path and method fit, so a wrong method gets 405 even
        // without a token.
        if (route.access == Access::User) {
            user = authenticate(request, m_store);
            if (!user) {
                sendError(response, 401, QStringLiteral("Unauthorized"));
                return;
            }
        }
        QStringList captures = match.capturedTexts();
        // The first captured text is the whole match; without it params[0] is the pattern's first
        // group.
        captures.removeFirst();
        // The context lives only for this call, so a handler must not keep a reference to it.
        RequestContext context(request, response, captures, std::move(user));
        route.handler(context);
        return;
    }
    if (pathKnown)
        sendError(response, 405, QStringLiteral("Method not allowed"));
    else
        sendError(response, 404, QStringLiteral("Not found"));
}
