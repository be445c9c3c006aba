/*
 * Posts one local file with its target folder as a multipart form and turns the server's answer
 * into a URL or a typed exception. Settings and file are checked first, then the request is sent
 * and the coroutine waits for the head and the body in turn. The finished reply is judged in a
 * fixed order: size, transport, status, charset, then JSON content. The reply limit is shared by
 * the whole process, while address and token belong to each service value.
 */
#include "core/upload_service.h"

#include "core/api_client.h"
#include "core/reply_watcher.h"
#include "models/json_fields.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QStringDecoder>
#include <memory>

Q_LOGGING_CATEGORY(lcUpload, "velquin.upload")

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kDefaultReplyLimit = 30s;
// Shared by every service value. An upload copies it at its start, so a later change affects only
// uploads begun after it.
std::chrono::milliseconds g_replyLimit = kDefaultReplyLimit;

// A file name inside the quoted filename parameter: line breaks and quotes would end the header or the
// parameter early, so they are percent-encoded, as browsers do.
QByteArray quotedFileName(const QString &name)
{
    QByteArray encoded = name.toUtf8();
    // The pair "\r\n" has to be replaced first: handled singly, its two characters would become
    // two encoded line breaks instead of one.
    encoded.replace("\r\n", "%0D%0A").replace('\r', "%0D%0A").replace('\n', "%0D%0A").replace('"', "%22");
    return '"' + encoded + '"';
}

// The body as text in the charset the reply declares (UTF-8 when it declares none, as JSON is);
// absent when the charset is unknown or the bytes are not valid in it.
std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset = "utf-8";
    const QList<QByteArray> parameters = contentType.split(';');
    // Starts at 1 because part 0 is the media type itself. From text/plain; charset="utf-8" the
    // loop takes utf-8 without its quotes; if charset is given twice, the last one wins.
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray &parameter = parameters.at(i);
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
        charset = parameter.mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
    }
    // Stateless makes a character cut off at the end of the body count as an error; otherwise the
    // decoder would hold it back for a next chunk that never comes.
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Prefers the server's own "error" string. Undecodable text, a body that is not a JSON object and
// an "error" that is not a string all fall back to the status number.
QString failureMessage(int status, const std::optional<QString> &text)
{
    if (text) {
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        const QJsonValue error = document.object().value(QLatin1String("error"));
        if (document.isObject() && error.isString()) return error.toString();
    }
    return QStringLiteral("Upload failed: HTTP %1").arg(status);
}

QString urlOfReply(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Wrapping in brackets tells a lone scalar from broken JSON: 42 becomes [42], one element, and
    // is reported as a wrong type. An empty body becomes [], and 1,2 becomes two elements, so both
    // remain format errors.
    if (error.error != QJsonParseError::NoError) {
        // A bare scalar is JSON too, just not the object the reply must be.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']');
        if (wrapped.isArray() && wrapped.array().size() == 1)
            throw TypeError(QStringLiteral("The upload reply must be an object, found ") +
                            JsonFields::describe(wrapped.array().first()));
        throw FormatException(QStringLiteral("The upload reply is not JSON: %1 (at offset %2)")
                                  .arg(error.errorString())
                                  .arg(error.offset));
    }
    if (!document.isObject())
        throw TypeError(QStringLiteral("The upload reply must be an object, found a list"));
    return JsonFields::requiredText(document.object(), QLatin1String("url"));
}

} // namespace

// The base class is initialised before the members, so the full text is built while the three
// strings still hold their values; only then are they moved. Passing them to a single arg() call
// keeps a "%1" inside a path from being replaced.
FileSystemException::FileSystemException(QString message, QString path, QString osError)
    : VelquinError(
          QStringLiteral("FileSystemException: %1, path = '%2' (OS Error: %3)").arg(message, path, osError)),
      m_message(std::move(message)), m_path(std::move(path)), m_osError(std::move(osError))
{}

UploadService::UploadService(QString baseUrl, std::optional<QString> token)
    : m_baseUrl(ApiClient::normalize(std::move(baseUrl))), m_token(std::move(token))
{}

std::chrono::milliseconds UploadService::replyLimit()
{
    return g_replyLimit;
}

void UploadService::setReplyLimit(std::chrono::milliseconds limit)
{
    g_replyLimit = limit;
}

void UploadService::resetReplyLimit()
{
    g_replyLimit = kDefaultReplyLimit;
}

// Only the text after the last dot counts: "plan.v2.PDF" is sent as application/pdf. A name
// without a dot, or with an extension not listed here, is sent as image/jpeg.
QByteArray UploadService::contentTypeFor(const QString &fileName)
{
    const QString name = fileName.toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension == QLatin1String("png")) return "image/png";
    if (extension == QLatin1String("webp")) return "image/webp";
    if (extension == QLatin1String("gif")) return "image/gif";
    if (extension == QLatin1String("pdf")) return "application/pdf";
    if (extension == QLatin1String("doc")) return "application/msword";
    if (extension == QLatin1String("docx"))
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (extension == QLatin1String("txt")) return "text/plain";
    return "image/jpeg";
}

// Everything that reads the service happens before the first suspension, so the task does not depend
// on the value outliving it.
QCoro::Task<QString> UploadService::uploadPhoto(QString filePath, QString subfolder)
{
    if (m_baseUrl.isEmpty()) throw UploadException(QStringLiteral("Server URL is not set"));
    const QUrl url = ApiClient(m_baseUrl).buildUrl(QStringLiteral("/api/uploads"));
    // Copied once so that both waits below use the same limit. With the default of 30 s, a reply
    // may take up to 60 s in total.
    const std::chrono::milliseconds limit = g_replyLimit;
    const qint64 maxBodyBytes = ApiClient::limits().maxBodyBytes;

    const QFileInfo info(filePath);
    // Tested before opening, so a directory gets the same reason text on every platform.
    if (info.isDir())
        throw FileSystemException(QStringLiteral("Cannot open file"), filePath,
                                  QStringLiteral("Is a directory"));
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), filePath, file->errorString());
    const QString fileName = info.fileName();

    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setRawHeader("Content-Disposition", "form-data; name=\"subdir\"");
    field.setBody(subfolder.toUtf8());
    form->append(field);
    QHttpPart filePart;
    filePart.setRawHeader("Content-Type", contentTypeFor(fileName));
    filePart.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=" + quotedFileName(fileName));
    // The part only borrows the device, which must stay open until the body has been sent. Making
    // the file a child of the form ties their lifetimes together, and release() leaves the form as
    // its single owner.
    filePart.setBodyDevice(file.get());
    file.release()->setParent(form.get());
    form->append(filePart);

    QNetworkRequest request(url);
    request.setRawHeader("ngrok-skip-browser-warning", "true");
    // Without a token the header is left out altogether, not sent empty.
    if (m_token) request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirected upload is not sent again, and the token never follows a redirect.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // Declared after the form: the reply (and its manager) must go before the body it reads from.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply *reply = manager->post(request, form.get());
    ReplyWatcher watcher(reply, maxBodyBytes, false);
    // Runs on every way out, exceptions included, and before the watcher, the manager and the form
    // are destroyed, so a timed-out transfer is stopped while all it uses still exists.
    const auto close = qScopeGuard([reply] {
        if (reply->isRunning()) reply->abort();
    });
    // The limit holds for the head (sending the file included) and then again for the body.
    if (!co_await watcher.until(ReplyWatcher::Head, limit) ||
        !co_await watcher.until(ReplyWatcher::Done, limit))
        throw UploadException(QStringLiteral("Upload timed out"));

    // Comes before the status and transport checks, so an oversized reply is reported by its size
    // whatever else it carries.
    if (watcher.tooLarge())
        throw HttpException(QStringLiteral("The response is larger than %1 bytes").arg(maxBodyBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also sets a network error for statuses such as 404. Those have to pass through here, so
    // that the server's own error text can be used below.
    if (!status.isValid() || !ReplyErrors::isStatusOutcome(reply->error()))
        ReplyErrors::throwTransportError(reply, watcher.reached(ReplyWatcher::Head));

    const int statusCode = status.toInt();
    qCDebug(lcUpload) << "upload to" << subfolder << "answered" << statusCode;
    // Decoded before the status is judged because the failure message needs the text. A body that
    // cannot be decoded is an error of its own only for a 2xx status.
    const std::optional<QString> text = decodeBody(watcher.body(), reply->rawHeader("Content-Type"));
    // Redirects end here too, since they are not followed: a 302 without an "error" text gives
    // "Upload failed: HTTP 302".
    if (statusCode < 200 || statusCode > 299) throw UploadException(failureMessage(statusCode, text));
    if (!text) throw FormatException(QStringLiteral("The upload reply is not text in its declared charset"));
    co_return urlOfReply(*text);
}
