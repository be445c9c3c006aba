#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// A reply outside 200–299, or the client's own time-out (408).
class ApiException : public VelquinError {
public:
    ApiException(int statusCode, QString message);
    int statusCode() const { return m_statusCode; }
    QString message() const { return m_message; }

private:
    int m_statusCode;
    QString m_message;
};

// The connection was made but the exchange broke off: closed before or during the reply, a failed TLS
// handshake, a refused redirect loop, a reply too large to hold.
class HttpException : public VelquinError {
public:
    explicit HttpException(QString message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Calls the asset server's REST interface. Cheap to copy; every request opens and closes its own
// connection client, so any number of requests may be in flight.
//
// Failures: SocketException (no connection: refused, name not resolved, connect time-out),
// HttpException (connection broke off), ApiException (non-2xx status, or 408 for the head/body time-outs),
// FormatException (reply not UTF-8, 2xx reply not JSON, unusable base address).
class ApiClient {
public:
    ApiClient(QString baseUrl, std::optional<QString> token = std::nullopt);

    QString baseUrl() const { return m_baseUrl; }
    std::optional<QString> token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    QCoro::Task<QJsonValue> get(QString path, std::optional<QMap<QString, QString>> query = std::nullopt);
    // The same GET with the body of its 2xx reply left undecoded, for a caller that decodes it elsewhere
    // with decodeReply: a large reply's parse then stays off the calling thread.
    QCoro::Task<QByteArray> getBody(QString path, std::optional<QMap<QString, QString>> query = std::nullopt);
    // A 2xx body as get() returns it (an empty body is an empty object); throws FormatException. Safe on
    // any thread.
    static QJsonValue decodeReply(const QByteArray &body);
    // An undefined body sends no body; anything else, scalars included, is sent as its JSON text.
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body);
    QCoro::Task<QJsonValue> patch(QString path, std::optional<QJsonValue> body = std::nullopt);

    // Drops one trailing "/" and upgrades the built-in cloud host from plain HTTP to HTTPS.
    static QString normalize(QString url);
    // The built-in cloud server's host (a build setting).
    static QString cloudHost();
    // Base address + path (which may carry its own query); a given query replaces the path's, every
    // key and value percent-encoded. Throws FormatException when the result is not an http(s) URL.
    QUrl buildUrl(const QString &path,
                  const std::optional<QMap<QString, QString>> &query = std::nullopt) const;

    // Time limits of every request. Production uses the defaults; tests shorten them with setLimits()
    // so that time-out paths run in milliseconds (restore with resetLimits()).
    struct Limits {
        std::chrono::milliseconds connect{15000}; // until the request is on the wire
        std::chrono::milliseconds head{20000};    // from then until the response head
        std::chrono::milliseconds body{20000};    // from the head until the whole body
        // A pull page of 40,000 assets fits; a phone cannot hold much more once it is parsed.
        qint64 maxBodyBytes = 64LL * 1024 * 1024;
    };
    static Limits limits();
    static void setLimits(const Limits &limits);
    static void resetLimits();

private:
    QCoro::Task<QJsonValue> request(QByteArray method, QString path, std::optional<QByteArray> body,
                                    std::optional<QMap<QString, QString>> query);
    // The body of a 2xx reply; every failure before it is thrown here.
    QCoro::Task<QByteArray> requestBody(QByteArray method, QString path, std::optional<QByteArray> body,
                                        std::optional<QMap<QString, QString>> query);

    QString m_baseUrl;
    std::optional<QString> m_token;
};
