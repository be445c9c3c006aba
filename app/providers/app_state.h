#pragma once

#include "core/api_client.h"
#include "core/auth_service.h"
#include "core/sync_runner.h"
#include "core/sync_service.h"
#include "core/upload_service.h"
#include "providers/auth_state.h"

#include <QObject>
#include <QString>
#include <optional>

// The shared state of the app: server address, login and version, and the values derived from them.
// One per process; whatever depends on it listens to its change signals and asks for fresh values, so
// a new address or login always yields a new client.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serverUrl READ serverUrlText NOTIFY serverUrlChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY authStateChanged)
    Q_PROPERTY(QString username READ usernameText NOTIFY authStateChanged)
    Q_PROPERTY(QString role READ roleText NOTIFY authStateChanged)
    Q_PROPERTY(QStringList roles READ roles NOTIFY authStateChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY syncStatusChanged)
    Q_PROPERTY(QString syncError READ syncErrorText NOTIFY syncStatusChanged)

public:
    static AppState &instance();

    // serverUrlProvider
    std::optional<QString> serverUrl() const { return m_serverUrl; }
    void setServerUrl(std::optional<QString> url);

    // authStateProvider
    const AuthState &authState() const { return m_authState; }
    void setAuthState(AuthState state);

    // appVersionProvider
    QString appVersion() const { return m_appVersion; }
    void setAppVersion(QString version);

    // syncStatusProvider: what the screens show of the last or current synchronisation. The sync
    // runner holds it; this forwards it and its change signal.
    const SyncStatus &syncStatus() const { return SyncRunner::instance().status(); }
    void setSyncStatus(SyncStatus status) { SyncRunner::instance().setStatus(std::move(status)); }

    // apiClientProvider: the normalised server address (absent counts as empty) and the login's token.
    ApiClient apiClient() const;
    // authServiceProvider: sign-in through that client.
    AuthService authService() const { return AuthService(apiClient()); }
    // uploadServiceProvider: the client's address and the login's token.
    UploadService uploadService() const;

    // The first-screen rule: the route the root of the navigation shows for the current address and login.
    QString firstRoute() const;

    QString serverUrlText() const { return m_serverUrl.value_or(QString()); }
    bool isAuthenticated() const { return m_authState.isAuthenticated; }
    QString usernameText() const { return m_authState.username.value_or(QString()); }
    QString roleText() const { return m_authState.role.value_or(QString()); }
    QStringList roles() const { return m_authState.roles; }
    bool isSyncing() const { return syncStatus().isSyncing; }
    QString syncErrorText() const { return syncStatus().errorMessage.value_or(QString()); }

signals:
    void serverUrlChanged();
    void authStateChanged();
    void appVersionChanged();
    void syncStatusChanged();

private:
    AppState();

    std::optional<QString> m_serverUrl;
    AuthState m_authState;
    QString m_appVersion;
};
