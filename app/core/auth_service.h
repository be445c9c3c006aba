#pragma once

#include "core/api_client.h"
#include "models/user.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <QVariantMap>
#include <optional>

// Sign-in, online and offline.
Q_DECLARE_LOGGING_CATEGORY(lcVelquinAuth)

// A successful online login.
struct AuthResult {
    QString token;
    User user;
};

// Signs in against the asset server through its client.
class AuthService {
public:
    explicit AuthService(ApiClient client);

    // POSTs the identifier (e-mail address or user name) and password to "/api/auth/login". The reply
    // must be an object with a text "token" and an object "user", or TypeError is thrown; on success
    // the client carries the token from then on. Request failures reach the caller.
    QCoro::Task<AuthResult> login(QString identifier, QString password);

    // The user of the last synchronisation whose e-mail address or user name is the identifier, for
    // signing in offline: its id, username and role.
    static std::optional<QVariantMap> findLocalUser(const QString &identifier);

    ApiClient &client() { return m_client; }
    const ApiClient &client() const { return m_client; }

private:
    ApiClient m_client;
};
