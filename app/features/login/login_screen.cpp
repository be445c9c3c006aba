#include "features/login/login_screen.h"

#include "app_routes.h"
#include "core/auth_service.h"
#include "core/errors.h"
#include "core/password_verifier.h"
#include "core/settings_service.h"
#include "providers/app_state.h"
#include "ui/ui_services.h"

namespace {

// The server itself refused these credentials: its word wins over any verifier kept on the device.
bool serverRefused(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return error.statusCode() == 401 || error.statusCode() == 403;
    } catch (...) {
    }
    return false;
}

// What the login screen says about a refusal: the server's own words when it sent any, else the usual
// reason. Other screens keep the friendly "session expired" text, which fits a token gone stale.
QString refusalText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        const QString plain = QStringLiteral("HTTP %1").arg(error.statusCode());
        const QString message = error.message().trimmed();
        if (!message.startsWith(plain)) return message;
        const QString body = message.mid(plain.size()).section(QStringLiteral(": "), 1).trimmed();
        if (!body.isEmpty()) return body;
    } catch (...) {
    }
    return QStringLiteral("Invalid email or password");
}

} // namespace

LoginScreen::LoginScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Login"));
}

void LoginScreen::setIdentifier(const QString &identifier)
{
    if (identifier == m_identifier) return;
    m_identifier = identifier;
    emit identifierChanged();
}

void LoginScreen::setPassword(const QString &password)
{
    if (password == m_password) return;
    m_password = password;
    emit passwordChanged();
}

void LoginScreen::setLoading(bool loading)
{
    if (loading == m_loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void LoginScreen::setErrorText(const QString &text)
{
    if (text == m_errorText) return;
    m_errorText = text;
    emit errorTextChanged();
}

ScreenAction LoginScreen::signIn()
{
    return signInTask();
}

// Pushed, so that the page has a way back to this one. Not while a sign-in runs: its late reply
// would store the old server's login under the new address.
void LoginScreen::changeServer()
{
    if (m_loading) return;
    UiServices::instance().pushRoute(Routes::serverUrl);
}

// The login is in the shared state by now, so the first-screen rule knows which home fits the roles.
void LoginScreen::leaveSignedIn()
{
    UiServices::instance().replaceWithRoute(Routes::start);
}

QCoro::Task<> LoginScreen::signInTask()
{
    if (m_loading) co_return;
    const QString identifier = m_identifier.trimmed();
    const QString password = m_password.trimmed();
    if (identifier.isEmpty() || password.isEmpty()) {
        setErrorText(QStringLiteral("Enter email and password"));
        co_return;
    }
    setLoading(true);
    setErrorText({});
    const Guard guard(this);
    const QString serverUrl = AppState::instance().serverUrlText();

    // From here on only `guard` is used: the screen may be deleted while a step is suspended.
    std::exception_ptr failure;
    try {
        AuthService service = AppState::instance().authService();
        const AuthResult result = co_await service.login(identifier, password);
        if (!stillWanted(guard, serverUrl)) co_return;
        const User &user = result.user;
        co_await SettingsService::setToken(result.token);
        co_await SettingsService::saveUser(user.id(), user.username(), user.role(), user.roles());
        const QString verifier = co_await PasswordVerifier::createAsync(password);
        co_await SettingsService::setOfflineVerifier(user.id(), verifier);

        const AuthState state =
            AuthState::authenticated(result.token, user.id(), user.username(), user.role(), user.roles());
        AppState::instance().setAuthState(state);
        if (guard) guard->leaveSignedIn();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && stillWanted(guard, serverUrl))
        co_await fallBackOffline(guard, failure, identifier, password);
    if (LoginScreen *screen = guard.get()) screen->setLoading(false);
}

// A reply that arrives after its screen has gone, or after the address changed, signs nobody in.
bool LoginScreen::stillWanted(const Guard<LoginScreen> &guard, const QString &serverUrl)
{
    if (guard && AppState::instance().serverUrlText() == serverUrl) return true;
    qCDebug(lcVelquinAuth) << "a sign-in outlived its screen or server; nothing stored";
    if (LoginScreen *screen = guard.get()) screen->setLoading(false);
    return false;
}

QCoro::Task<> LoginScreen::fallBackOffline(Guard<LoginScreen> guard, std::exception_ptr failure,
                                           QString identifier, QString password)
{
    bool signedIn = false;
    if (!serverRefused(failure)) {
        try {
            signedIn = co_await signInOffline(guard, identifier, password);
        } catch (const std::exception &error) {
            qCDebug(lcVelquinAuth).noquote()
                << QStringLiteral("Offline login DB fallback error: ") + ::errorText(error);
        }
    }
    if (LoginScreen *screen = guard.get(); !signedIn && screen)
        screen->setErrorText(serverRefused(failure) ? refusalText(failure)
                                                    : getFriendlyNetErrorMessage(failure));
}

QCoro::Task<bool> LoginScreen::signInOffline(Guard<LoginScreen> guard, QString identifier, QString password)
{
    const std::optional<QVariantMap> user = AuthService::findLocalUser(identifier);
    if (!user) co_return false;
    const QVariantMap &row = *user;
    const QString userId = row.value(QStringLiteral("id")).toString();
    const QString username = row.value(QStringLiteral("username")).toString();
    const QString role = row.value(QStringLiteral("role")).toString();

    const std::optional<QString> verifier = co_await SettingsService::getOfflineVerifier(userId);
    if (!verifier) co_return false;
    if (!co_await PasswordVerifier::matchesAsync(*verifier, password)) co_return false;
    if (!guard) co_return false;

    const QString token = AuthState::offlineToken(userId);
    const QStringList roles(role);
    co_await SettingsService::setToken(token);
    co_await SettingsService::saveUser(userId, username, role, roles);
    const AuthState state = AuthState::authenticated(token, userId, username, role, roles);
    AppState::instance().setAuthState(state);
    if (guard) {
        UiServices::instance().showMessage(QStringLiteral("Offline mode active. Local credentials verified."),
                                           Tone::Warning);
        guard->leaveSignedIn();
    }
    co_return true;
}
