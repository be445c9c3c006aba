/*
 * Sends JSON requests to the server and turns each outcome into a value or a typed exception. get,
 * post and patch go through request, which decodes what requestBody returns; getBody hands over
 * the raw bytes instead. requestBody builds the URL and headers, then waits through three timed
 * phases: sent, head, whole body. After that it sorts out size, redirect, transport and status
 * failures in that order. The limits are shared by the whole process, while address and token
 * belong to each client and are read before the first wait.
 */
#include "core/api_client.h"

#include "core/reply_json.h"
#include "core/reply_watcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringDecoder>
#include <memory>

#ifndef VELQUIN_CLOUD_HOST
#error "VELQUIN_CLOUD_HOST must be defined by the build"
#endif

Q_LOGGING_CATEGORY(lcApi, "velquin.api")

ApiException::ApiException(int statusCode, QString message)
    : VelquinError(QStringLiteral("ApiException(%1): ").arg(statusCode) + message), m_statusCode(statusCode),
      m_message(std::move(message))
{}

// The base is initialised first, so the prefixed text is built from message before message is
// moved into the member.
HttpException::HttpException(QString message)
    : VelquinError(QStringLiteral("HttpException: ") + message), m_message(std::move(message))
{}

namespace {

// Shared by every client. A request copies it when it starts, so a change reaches only requests
// started later.
ApiClient::Limits g_limits;

// A request body that can be read only once. Qt sends a request again when its connection closes before
// the reply head; a server may already have acted on it, so a body that cannot be rewound turns that
// second submission into an error.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 size() const override { return m_data.size(); }
    // m_read counts bytes handed to QIODevice, which may still hold some in its own buffer; the
    // base call adds those back, so none are missed.
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_data.size() - m_read);
        // -1 marks the end of the body; 0 means nothing was asked for while data remains. An empty
        // body gives -1 on the first read.
        if (count <= 0) return m_read >= m_data.size() ? -1 : 0;
        memcpy(data, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

QByteArray encodeJson(const QJsonValue &value)
{
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A document holds only objects and arrays: encode a scalar inside an array and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The number 5 is encoded as "[5]" and leaves as "5"; a JSON null leaves as "null".
    return wrapped.mid(1, wrapped.size() - 2);
}

// Picks the text for a failed reply. {"error":"Tag in use"} gives "Tag in use", and an object
// without "error" gives just "HTTP 409". An "error" that is not a string falls through to the last
// rule, like a body that is no JSON object: under 100 characters it is appended, as in "HTTP 502:
// Bad gateway", otherwise it is dropped.
QString failureMessage(int status, const QString &body)
{
    const QString plain = QStringLiteral("HTTP %1").arg(status);
    if (body.isEmpty()) return plain;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (document.isObject()) {
        const QJsonObject object = document.object();
        if (!object.contains(QLatin1String("error"))) return plain;
        if (object.value(QLatin1String("error")).isString())
            return object.value(QLatin1String("error")).toString();
    }
    return body.size() < 100 ? plain + QStringLiteral(": ") + body : plain;
}

} // namespace

ApiClient::ApiClient(QString baseUrl, std::optional<QString> token)
    : m_baseUrl(normalize(std::move(baseUrl))), m_token(std::move(token))
{}

QString ApiClient::cloudHost()
{
    return QStringLiteral(VELQUIN_CLOUD_HOST);
}

QString ApiClient::normalize(QString url)
{
    // Paths are appended as they are and bring their own leading "/", so a slash kept here would
    // double it.
    if (url.endsWith(QLatin1Char('/'))) url.chop(1);
    if (url.startsWith(QStringLiteral("http://") + cloudHost()))
        url.replace(0, 7, QStringLiteral("https://"));
    return url;
}

QUrl ApiClient::buildUrl(const QString &path, const std::optional<QMap<QString, QString>> &query) const
{
    QUrl url(m_baseUrl + path);
    // An empty map still counts as a given query: the null string removes whatever query the path
    // carried. Keys go out in map order, so {a: "x y", b: "1&2"} becomes a=x%20y&b=1%262.
    if (query) {
        QByteArray encoded;
        for (auto it = query->cbegin(); it != query->cend(); ++it) {
            if (!encoded.isEmpty()) encoded += '&';
            encoded += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        // The pairs are percent-encoded already, so strict mode takes them as they stand.
        url.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    const QString scheme = url.scheme();
    // An address typed without a scheme, or with no host, ends here before a connection is opened.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw FormatException(QStringLiteral("Not a usable server address: '%1'").arg(m_baseUrl + path));
    return url;
}

ApiClient::Limits ApiClient::limits()
{
    return g_limits;
}

void ApiClient::setLimits(const Limits &limits)
{
    g_limits = limits;
}

void ApiClient::resetLimits()
{
    g_limits = Limits{};
}

QCoro::Task<QJsonValue> ApiClient::get(QString path, std::optional<QMap<QString, QString>> query)
{
    return request("GET", std::move(path), std::nullopt, std::move(query));
}

QCoro::Task<QByteArray> ApiClient::getBody(QString path, std::optional<QMap<QString, QString>> query)
{
    return requestBody("GET", std::move(path), std::nullopt, std::move(query));
}

QJsonValue ApiClient::decodeReply(const QByteArray &body)
{
    return ReplyJson::decodeReply(body);
}

QCoro::Task<QJsonValue> ApiClient::post(QString path, QJsonValue body)
{
    std::optional<QByteArray> payload;
    // Undefined and null differ: undefined leaves the payload unset, while null is sent as the
    // text "null".
    if (!body.isUndefined()) payload = encodeJson(body);
    return request("POST", std::move(path), std::move(payload), std::nullopt);
}

QCoro::Task<QJsonValue> ApiClient::patch(QString path, std::optional<QJsonValue> body)
{
    std::optional<QByteArray> payload;
    // A missing argument and an undefined value both mean a PATCH without content.
    if (body && !body->isUndefined()) payload = encodeJson(*body);
    return request("PATCH", std::move(path), std::move(payload), std::nullopt);
}

QCoro::Task<QJsonValue> ApiClient::request(QByteArray method, QString path, std::optional<QByteArray> body,
                                           std::optional<QMap<QString, QString>> query)
{
    // Named before the co_await: g++ 12 frees temporaries made inside it too early.
    QCoro::Task<QByteArray> pending =
        requestBody(std::move(method), std::move(path), std::move(body), std::move(query));
    const QByteArray reply = co_await std::move(pending);
    co_return decodeReply(reply);
}

// Everything that reads the client happens before the first suspension, so the task does not depend on
// the client outliving it.
QCoro::Task<QByteArray> ApiClient::requestBody(QByteArray method, QString path,
                                               std::optional<QByteArray> body,
                                               std::optional<QMap<QString, QString>> query)
{
    // A copy, so that setLimits() during a wait cannot change the limits of a request under way.
    const Limits limits = g_limits;
    QNetworkRequest request(buildUrl(path, query));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("ngrok-skip-browser-warning", "true");
    if (m_token) request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    // HTTP/1.1 only, the protocol every limit and failure path here is exercised with.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Under this policy Qt follows a redirect only once it is allowed through the reply, so a hop
    // can be refused; the refusal is picked up from the watcher below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);

    // A POST or PATCH without a body still states its length (0), as servers expect.
    std::unique_ptr<OneShotBody> upload;
    if (method != "GET" || body) {
        upload = std::make_unique<OneShotBody>(body.value_or(QByteArray()));
        request.setHeader(QNetworkRequest::ContentLengthHeader, upload->size());
        // Without this Qt would buffer the sequential body itself, and that copy could be rewound
        // and sent twice, defeating OneShotBody. Unbuffered sequential data needs the
        // Content-Length set just above.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }

    // One connection client per request; the guard closes it on every way out, exceptions included.
    auto manager = std::make_unique<QNetworkAccessManager>();
    // The reply is a child of the manager and reads from upload. Locals are destroyed in reverse
    // order: the guard aborts a running reply while the watcher still exists, then the manager
    // takes the reply with it, and upload goes last. Keep these declarations in this order.
    QNetworkReply *reply = manager->sendCustomRequest(request, method, upload.get());
    ReplyWatcher watcher(reply, limits.maxBodyBytes, method == "GET");
    const auto close = qScopeGuard([reply] {
        if (reply->isRunning()) reply->abort();
    });

    // Each phase has its own allowance, so with the defaults a request may take up to 15 + 20 + 20
    // = 55 seconds. A time-out here is a SocketException, as no connection was made; the later two
    // are reported as status 408.
    if (!co_await watcher.until(ReplyWatcher::Sent, limits.connect)) {
        const QUrl url = request.url();
        throw SocketException(QStringLiteral("HTTP connection timed out after %1 ms, host: %2, port: %3")
                                  .arg(limits.connect.count())
                                  .arg(url.host())
                                  .arg(url.port(-1)));
    }
    if (!co_await watcher.until(ReplyWatcher::Head, limits.head))
        throw ApiException(408, QStringLiteral("Request timed out"));
    if (!co_await watcher.until(ReplyWatcher::Done, limits.body))
        throw ApiException(408, QStringLiteral("Response timed out"));

    // The specific outcomes come before the general transport check, so each gets its own
    // exception whatever error the reply also carries.
    if (watcher.tooLarge())
        throw HttpException(QStringLiteral("The response is larger than %1 bytes").arg(limits.maxBodyBytes));
    if (const auto redirect = watcher.refusedRedirect())
        throw ApiException(*redirect, QStringLiteral("HTTP %1").arg(*redirect));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt gives up on a redirect that would need the one-shot body again before asking whether to follow.
    if (reply->error() == QNetworkReply::ContentReSendError && status.toInt() / 100 == 3)
        throw ApiException(status.toInt(), QStringLiteral("HTTP %1").arg(status.toInt()));
    // Qt sets an error for statuses such as 404 too, so error() alone does not prove that the
    // transport failed. A missing status attribute means no reply head arrived.
    if (!ReplyErrors::isStatusOutcome(reply->error()) || !status.isValid())
        ReplyErrors::throwTransportError(reply, status.isValid());

    const int statusCode = status.toInt();
    // Only the path is logged; the query and the token stay out of the log.
    qCDebug(lcApi) << method << request.url().path() << statusCode;
    if (statusCode < 200 || statusCode > 299)
        throw ApiException(statusCode, failureMessage(statusCode, ReplyJson::decodeUtf8(watcher.body())));
    co_return watcher.body();
}
