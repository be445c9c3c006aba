/*
 * Builds login values and classifies them from their own fields, telling an offline login solely
 * by its token's prefix.
 */
#include "providers/auth_state.h"

AuthState AuthState::authenticated(QString token, QString userId, QString username, QString role,
                                   QStringList roles)
{
    AuthState state;
    state.isAuthenticated = true;
    state.token = std::move(token);
    state.userId = std::move(userId);
    state.username = std::move(username);
    state.role = std::move(role);
    state.roles = std::move(roles);
    return state;
}

bool AuthState::isCustodianOnly() const
{
    // An empty list or a second role gives false; the size test also keeps first() off an empty
    // list.
    return roles.size() == 1 && roles.first() == kCustodianRole;
}

namespace {
const QString kOfflineTokenPrefix = QStringLiteral("offline_token_");
}

QString AuthState::offlineToken(const QString &userId)
{
    return kOfflineTokenPrefix + userId;
}

bool AuthState::isOffline() const
{
    // No token counts as not offline.
    return token && token->startsWith(kOfflineTokenPrefix);
}
