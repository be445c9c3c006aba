/*
 * Announces a change to the address, login or version only when the new value differs, and builds
 * clients and the first route from the current values at each call.
 */
#include "providers/app_state.h"

#include "app_identity.h"
#include "app_routes.h"

AppState::AppState() : m_appVersion(AppIdentity::buildVersion())
{
    connect(&SyncRunner::instance(), &SyncRunner::statusChanged, this, &AppState::syncStatusChanged);
}

AppState &AppState::instance()
{
    static AppState state;
    return state;
}

void AppState::setServerUrl(std::optional<QString> url)
{
    if (url == m_serverUrl)
        return;
    m_serverUrl = std::move(url);
    emit serverUrlChanged();
}

void AppState::setAuthState(AuthState state)
{
    if (state == m_authState)
        return;
    m_authState = std::move(state);
    emit authStateChanged();
}

void AppState::setAppVersion(QString version)
{
    if (version == m_appVersion)
        return;
    m_appVersion = std::move(version);
    emit appVersionChanged();
}

UploadService AppState::uploadService() const
{
    // Reads the address back from an ApiClient, so uploads start from the same normalised form as
    // its requests.
    return UploadService(apiClient().baseUrl(), m_authState.token);
}

ApiClient AppState::apiClient() const
{
    return ApiClient(m_serverUrl.value_or(QString()), m_authState.token);
}

QString AppState::firstRoute() const
{
    // The order is the rule: a missing address wins over the login, so a signed-in user without an
    // address still gets the address screen.
    if (!m_serverUrl || m_serverUrl->isEmpty())
        return Routes::serverUrl;
    if (!m_authState.isAuthenticated)
        return Routes::login;
    if (m_authState.isCustodianOnly())
        return Routes::custodianHome;
    return Routes::home;
}
