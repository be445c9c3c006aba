/*
 * Loads the stored server address into the field, and on request tests what the user typed, saves
 * it and leaves the screen. The test only decides which message is shown: the address is saved
 * even when the server cannot be reached. Saving compares with the stored address first, because
 * the old server's data has to go before a new address takes its place. `m_testing` keeps a second
 * test from starting.
 */
#include "features/settings/server_url_screen.h"

#include "app_routes.h"
#include "core/api_client.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/settings_service.h"
#include "providers/app_state.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVelquinServerSetup, "velquin.server_setup")

ServerUrlScreen::ServerUrlScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Server Setup"));
    loadStoredAddress(Guard(this));
}

// Being static, the coroutine has no `this` to misuse after the wait; the guard, taken by value,
// lives in the coroutine's own frame. A failed read is only logged and leaves the field as it is.
QCoro::Task<> ServerUrlScreen::loadStoredAddress(Guard<ServerUrlScreen> guard)
{
    std::optional<QString> stored;
    try {
        stored = co_await SettingsService::getServerUrl();
    } catch (const std::exception &error) {
        qCWarning(lcVelquinServerSetup).noquote()
            << QStringLiteral("Could not read the stored server URL: ") + ::errorText(error);
    }
    if (ServerUrlScreen *screen = guard.get(); stored && screen) screen->setAddress(*stored);
}

// The field both reads and writes this property; returning on an equal text stops a change from
// echoing back and forth.
void ServerUrlScreen::setAddress(const QString &address)
{
    if (address == m_address) return;
    m_address = address;
    emit addressChanged();
}

void ServerUrlScreen::setTesting(bool testing)
{
    if (testing == m_testing) return;
    m_testing = testing;
    emit testingChanged();
}

void ServerUrlScreen::setErrorText(const QString &text)
{
    if (text == m_errorText) return;
    m_errorText = text;
    emit errorTextChanged();
}

ScreenAction ServerUrlScreen::testConnection()
{
    return testConnectionTask();
}

QCoro::Task<> ServerUrlScreen::testConnectionTask()
{
    // Nothing suspends between this test and setTesting(true), so two quick taps cannot both get
    // through. The early returns in between have no flag to reset.
    if (m_testing) co_return;
    QString address = m_address.trimmed();
    // Checked before the scheme is added, since afterwards even blank input would no longer be
    // empty.
    if (address.isEmpty()) {
        setErrorText(QStringLiteral("Enter a server URL"));
        co_return;
    }
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        address.prepend(QLatin1String("http://"));
    setTesting(true);
    setErrorText({});
    const Guard guard(this);

    // What the user is told once the address is saved; only `guard` is used after the first suspension.
    QString message = QStringLiteral("Successfully connected to server!");
    Tone tone = Tone::Success;
    // A normal answer, 401 and 403 all keep the success message. A status such as 500 turns it
    // into a warning, and any other exception into a caution. Each of these paths goes on to the
    // saving below.
    try {
        ApiClient client(address);
        co_await client.get(QStringLiteral("/api/settings"));
    } catch (const ApiException &error) {
        // Any status proves a server answered; 401/403 only means it wants a login first.
        if (error.statusCode() != 401 && error.statusCode() != 403) {
            message = getFriendlyNetErrorMessage(error);
            tone = Tone::Warning;
        }
    } catch (const std::exception &error) {
        const QString text = ::errorText(error);
        qCDebug(lcVelquinServerSetup).noquote() << QStringLiteral("Connection test failed: ") + text;
        message =
            QStringLiteral("Connection failed: ") + text + QStringLiteral(". Saved URL for offline use.");
        tone = Tone::Caution;
    }

    bool saved = false;
    QString saveError;
    try {
        co_await saveNewUrl(address);
        saved = true;
    } catch (const std::exception &error) {
        saveError = QStringLiteral("Failed to save: ") + ::errorText(error);
    }
    if (!saved) {
        if (ServerUrlScreen *screen = guard.get()) screen->setErrorText(saveError);
    } else if (guard) {
        UiServices::instance().showMessage(message, tone);
        guard->finish();
    }
    // The guard is asked again because finish() may just have taken this screen off the stack.
    if (ServerUrlScreen *screen = guard.get()) screen->setTesting(false);
}

QCoro::Task<> ServerUrlScreen::saveNewUrl(QString address)
{
    const std::optional<QString> stored = co_await SettingsService::getServerUrl();
    // With nothing stored yet the optional is empty and differs from every address, so a first
    // setup clears the local data too.
    if (stored != address) {
        co_await SettingsService::clearAllSyncAndAuth();
        AppDatabase::instance().resetDatabase();
        AppState::instance().setAuthState(AuthState());
    }
    // Stored only after the clearing: if that throws, the old address stays in place and the next
    // attempt sees the difference and clears again.
    co_await SettingsService::setServerUrl(address);
    AppState::instance().setServerUrl(address);
}

// Passing `this` names the page to take off; with nothing below it, the start route replaces it
// instead.
void ServerUrlScreen::finish()
{
    UiServices &ui = UiServices::instance();
    if (ui.canPop())
        ui.pop(this);
    else
        ui.replaceWithRoute(Routes::start);
}
