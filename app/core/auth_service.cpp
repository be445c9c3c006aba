/*
 * Online sign-in posts the credentials, checks the reply's shape and only then gives the client
 * its token. Offline lookup reads the local users table and needs no AuthService object.
 */
#include "core/auth_service.h"

#include "core/database.h"
#include "core/errors.h"
#include "models/json_fields.h"

#include <QJsonObject>

Q_LOGGING_CATEGORY(lcVelquinAuth, "velquin.auth")

AuthService::AuthService(ApiClient client) : m_client(std::move(client)) {}

// The texts are taken by value so that they outlive the suspension at co_await; the service itself
// must live until the task ends.
QCoro::Task<AuthResult> AuthService::login(QString identifier, QString password)
{
    QJsonObject credentials;
    credentials.insert(QStringLiteral("email"), identifier);
    credentials.insert(QStringLiteral("password"), password);
    const QJsonValue reply = co_await m_client.post(QStringLiteral("/api/auth/login"), credentials);
    if (!reply.isObject())
        throw TypeError(QStringLiteral("The login reply must be an object, found ") +
                        JsonFields::describe(reply));
    const QJsonObject body = reply.toObject();
    const QString token = JsonFields::requiredText(body, QLatin1String("token"));
    const QJsonValue user = body.value(QLatin1String("user"));
    if (!user.isObject())
        JsonFields::throwTypeError(QLatin1String("user"), QStringLiteral("an object"), user);
    AuthResult result{token, User::fromJson(user.toObject())};
    // Set last: a reply without a usable user throws above and leaves the client's token as it
    // was.
    m_client.setToken(token);
    co_return result;
}

std::optional<QVariantMap> AuthService::findLocalUser(const QString &identifier)
{
    return AppDatabase::instance().queryOne(
        QStringLiteral("SELECT id, username, role FROM users WHERE email = ? OR username = ?"),
        {identifier, identifier});
}
