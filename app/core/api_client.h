#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QMap>
#include <QString>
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

class ApiClient {
public:
    ApiClient(QString baseUrl, std::optional<QString> token = std::nullopt);

    QString baseUrl() const { return m_baseUrl; }
    std::optional<QString> token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    QCoro::Task<QJsonValue> get(QString path, std::optional<QMap<QString, QString>> query = std::nullopt);
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body);
    QCoro::Task<QJsonValue> patch(QString path, std::optional<QJsonValue> body = std::nullopt);

    // Trailing-slash and cloud-host normalisation applied to every base address.
    static QString normalize(QString url);

private:
    QString m_baseUrl;
    std::optional<QString> m_token;
};
