#include "core/api_client.h"

#include "core/reply_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <coroutine>
#include <memory>

#ifndef VELQUIN_CLOUD_HOST
#error "VELQUIN_CLOUD_HOST must be defined by the build"
#endif

Q_LOGGING_CATEGORY(lcApi, "velquin.api")

ApiException::ApiException(int statusCode, QString message)
    : VelquinError(QStringLiteral("ApiException(%1): ").arg(statusCode) + message), m_statusCode(statusCode),
      m_message(std::move(message))
{}

HttpException::HttpException(QString message)
    : VelquinError(QStringLiteral("HttpException: ") + message), m_message(std::move(message))
{}

namespace {

ApiClient::Limits g_limits;

using Millis = std::chrono::milliseconds;

// Follows the progress of one reply and lets the request coroutine wait for a stage with a time limit.
// The flags are set by direct connections, so nothing is missed while the coroutine is suspended.
class ReplyWatcher : public QObject {
public:
    enum Stage { Sent, Head, Done };

    ReplyWatcher(QNetworkReply *reply, qint64 maxBodyBytes, bool followRedirects)
        : m_reply(reply), m_maxBodyBytes(maxBodyBytes), m_followRedirects(followRedirects)
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { wake(); });
        connect(reply, &QNetworkReply::requestSent, this, [this] { mark(Sent); });
        connect(reply, &QNetworkReply::encrypted, this, [this] { mark(Sent); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 bytesSent, qint64) {
            if (bytesSent > 0) mark(Sent);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_maxBodyBytes) refuseBody();
            mark(Head);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            take();
            mark(Head);
        });
        connect(reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
            if (redirectAllowed(m_reply->url().resolved(target))) {
                emit m_reply->redirectAllowed();
            } else {
                m_refusedRedirect = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                m_reply->abort();
            }
            mark(Head);
        });
        connect(reply, &QNetworkReply::finished, this, [this] {
            take();
            mark(Done);
        });
    }

    bool reached(Stage stage) const { return m_stage >= stage; }
    bool tooLarge() const { return m_tooLarge; }
    std::optional<int> refusedRedirect() const { return m_refusedRedirect; }
    const QByteArray &body() const { return m_body; }

    // co_await watcher.until(stage, limit): resumes once the stage is reached or the limit has passed,
    // and yields whether the stage was reached.
    struct Wait {
        ReplyWatcher *watcher;
        Stage stage;
        Millis limit;
        bool await_ready() const { return watcher->reached(stage) || limit.count() <= 0; }
        void await_suspend(std::coroutine_handle<> waiter) { watcher->suspend(waiter, stage, limit); }
        bool await_resume() const { return watcher->reached(stage); }
    };
    Wait until(Stage stage, Millis limit) { return Wait{this, stage, limit}; }

private:
    void suspend(std::coroutine_handle<> waiter, Stage stage, Millis limit)
    {
        m_waiter = waiter;
        m_awaited = stage;
        m_deadline.start(limit);
    }

    void mark(Stage stage)
    {
        if (stage > m_stage) m_stage = stage;
        if (m_waiter && reached(m_awaited)) wake();
    }

    // The coroutine resumes on a fresh turn of the event loop, never inside a reply's or a timer's signal:
    // it may go on to delete both. The token drops the wake-up when the watcher is gone by then.
    void wake()
    {
        m_deadline.stop();
        if (m_wakePosted) return;
        m_wakePosted = true;
        QTimer::singleShot(0, [this, token = std::weak_ptr<int>(m_alive)] {
            if (token.expired()) return;
            m_wakePosted = false;
            if (auto waiter = std::exchange(m_waiter, {})) waiter.resume();
        });
    }

    // Drains the reply as data arrives so that the size limit holds for what is kept in memory.
    void take()
    {
        if (m_tooLarge) return;
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0) return;
        if (m_body.size() + available > m_maxBodyBytes) {
            refuseBody();
            return;
        }
        m_body += m_reply->read(available);
    }

    void refuseBody()
    {
        m_tooLarge = true;
        m_body.clear();
        m_reply->abort();
    }

    // Only a GET is followed (a body is never sent twice). The Authorization header travels with a
    // followed redirect: follow only within the same host, and never from HTTPS down to plain HTTP.
    bool redirectAllowed(const QUrl &target) const
    {
        if (!m_followRedirects) return false;
        const QUrl origin = m_reply->request().url();
        const bool downgrade =
            origin.scheme() == QLatin1String("https") && target.scheme() != origin.scheme();
        return target.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && !downgrade;
    }

    QNetworkReply *m_reply;
    qint64 m_maxBodyBytes;
    bool m_followRedirects;
    Stage m_stage = Stage(-1);
    bool m_tooLarge = false;
    std::optional<int> m_refusedRedirect;
    QByteArray m_body;
    QTimer m_deadline;
    std::coroutine_handle<> m_waiter;
    Stage m_awaited = Sent;
    bool m_wakePosted = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// A request body that can be read only once. Qt sends a request again when its connection closes before
// the reply head; a server may already have acted on it, so a body that cannot be rewound turns that
// second submission into an error.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_data.size() - m_read);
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
    return wrapped.mid(1, wrapped.size() - 2);
}

QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw FormatException(QStringLiteral("The response body is not valid UTF-8"));
    return text;
}

// Replies may be any JSON value; a document holds only objects and arrays, so a bare scalar is parsed
// inside an array of one.
QJsonValue decodeJson(const QByteArray &bytes)
{
    qsizetype first = 0;
    while (first < bytes.size() && QByteArrayView(" \t\r\n").contains(bytes.at(first)))
        ++first;
    const bool container = first < bytes.size() && (bytes.at(first) == '{' || bytes.at(first) == '[');
    QJsonParseError error{};
    if (container) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::NoError)
            return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    } else {
        const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']', &error);
        if (error.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().first();
        if (error.error == QJsonParseError::NoError)
            error = {qMax(0, int(bytes.size())), QJsonParseError::GarbageAtEnd};
        else
            error.offset = qBound(0, error.offset - 1, int(bytes.size()));
    }
    throw FormatException(QStringLiteral("The response is not JSON: %1 (at offset %2)")
                              .arg(error.errorString())
                              .arg(error.offset));
}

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
    if (url.endsWith(QLatin1Char('/'))) url.chop(1);
    if (url.startsWith(QStringLiteral("http://") + cloudHost()))
        url.replace(0, 7, QStringLiteral("https://"));
    return url;
}

QUrl ApiClient::buildUrl(const QString &path, const std::optional<QMap<QString, QString>> &query) const
{
    QUrl url(m_baseUrl + path);
    if (query) {
        QByteArray encoded;
        for (auto it = query->cbegin(); it != query->cend(); ++it) {
            if (!encoded.isEmpty()) encoded += '&';
            encoded += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        url.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    const QString scheme = url.scheme();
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

QCoro::Task<QJsonValue> ApiClient::post(QString path, QJsonValue body)
{
    std::optional<QByteArray> payload;
    if (!body.isUndefined()) payload = encodeJson(body);
    return request("POST", std::move(path), std::move(payload), std::nullopt);
}

QCoro::Task<QJsonValue> ApiClient::patch(QString path, std::optional<QJsonValue> body)
{
    std::optional<QByteArray> payload;
    if (body && !body->isUndefined()) payload = encodeJson(*body);
    return request("PATCH", std::move(path), std::move(payload), std::nullopt);
}

// Everything that reads the client happens before the first suspension, so the task does not depend on
// the client outliving it.
QCoro::Task<QJsonValue> ApiClient::request(QByteArray method, QString path, std::optional<QByteArray> body,
                                           std::optional<QMap<QString, QString>> query)
{
    const Limits limits = g_limits;
    QNetworkRequest request(buildUrl(path, query));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("ngrok-skip-browser-warning", "true");
    if (m_token) request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    // HTTP/1.1 only, the protocol every limit and failure path here is exercised with.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);

    // A POST or PATCH without a body still states its length (0), as servers expect.
    std::unique_ptr<OneShotBody> upload;
    if (method != "GET" || body) {
        upload = std::make_unique<OneShotBody>(body.value_or(QByteArray()));
        request.setHeader(QNetworkRequest::ContentLengthHeader, upload->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }

    // One connection client per request; the guard closes it on every way out, exceptions included.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply *reply = manager->sendCustomRequest(request, method, upload.get());
    ReplyWatcher watcher(reply, limits.maxBodyBytes, method == "GET");
    const auto close = qScopeGuard([reply] {
        if (reply->isRunning()) reply->abort();
    });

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

    if (watcher.tooLarge())
        throw HttpException(QStringLiteral("The response is larger than %1 bytes").arg(limits.maxBodyBytes));
    if (const auto redirect = watcher.refusedRedirect())
        throw ApiException(*redirect, QStringLiteral("HTTP %1").arg(*redirect));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt gives up on a redirect that would need the one-shot body again before asking whether to follow.
    if (reply->error() == QNetworkReply::ContentReSendError && status.toInt() / 100 == 3)
        throw ApiException(status.toInt(), QStringLiteral("HTTP %1").arg(status.toInt()));
    if (!ReplyErrors::isStatusOutcome(reply->error()) || !status.isValid())
        ReplyErrors::throwTransportError(reply, status.isValid());

    const int statusCode = status.toInt();
    qCDebug(lcApi) << method << request.url().path() << statusCode;
    const QString text = decodeUtf8(watcher.body());
    if (statusCode < 200 || statusCode > 299)
        throw ApiException(statusCode, failureMessage(statusCode, text));
    if (watcher.body().isEmpty()) co_return QJsonObject();
    co_return decodeJson(watcher.body());
}
