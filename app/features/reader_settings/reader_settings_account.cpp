// The settings tab's account side: push notifications and the reset of the local database.
#include "app_routes.h"
#include "core/api_client.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/outbox_count.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "features/reader_settings/reader_settings_screen.h"
#include "platform/permissions.h"
#include "platform/push_messaging.h"
#include "providers/app_state.h"
#include "ui/ui_services.h"

#include <QJsonObject>
#include <QLoggingCategory>

// device_address.cpp uses the same category name, so one logging rule covers both.
Q_LOGGING_CATEGORY(lcSettingsAccount, "velquin.settings")

namespace {

const QString kTokenPath = QStringLiteral("/api/users/fcm-token");

// Sends the device's push token to the server ("" removes it); failures only reach the log.
QCoro::Task<> sendDeviceToken(QString deviceToken)
{
    // The catch-all keeps a failed update from reaching toggleFcmTask(), which goes on to refresh
    // the switch either way.
    try {
        const std::optional<ApiClient> client = co_await SyncRunner::storedClient();
        // With no stored client there is no server to tell, and the update is dropped without a
        // log line.
        if (!client) co_return;
        ApiClient api = *client;
        const QJsonObject body{{QStringLiteral("token"), deviceToken}};
        const QJsonValue payload(body);
        co_await api.post(kTokenPath, payload);
    } catch (...) {
        qCDebug(lcSettingsAccount).noquote()
            << "push token update failed:" << errorText(std::current_exception());
    }
}

// What a reset throws away that the server does not have yet.
QString unsentWarning()
{
    // Stays 0 when the count fails, so the reset is still offered, just without this extra
    // paragraph.
    int unsent = 0;
    try {
        unsent = Outbox::unsentCount();
    } catch (const std::exception &error) {
        qCWarning(lcSettingsAccount) << "could not count the unsent records:" << error.what();
    }
    if (unsent == 0) return {};
    // The text starts with a blank line because it is appended to the dialog's question: 1 gives
    // "1 record has", 5 gives "5 records have".
    return unsent == 1 ? QStringLiteral("\n\n1 record has not reached the server yet and will be lost.")
                       : QStringLiteral("\n\n%1 records have not reached the server yet and will be lost.")
                             .arg(unsent);
}

} // namespace

QCoro::Task<> ReaderSettingsScreen::checkFcmStatusTask()
{
    const Guard guard(this);
    const PermissionStatus status = co_await Permissions::instance().notificationStatus();
    if (!guard) co_return;
    m_pushEnabled = status == PermissionStatus::Granted;
    // Emitted even when the value is the same: a switch the user has just moved must read the
    // property again to return to the real permission.
    emit pushEnabledChanged();
}

QCoro::Task<> ReaderSettingsScreen::toggleFcmTask(bool on)
{
    const Guard guard(this);
    if (on) {
        std::optional<QString> deviceToken;
        try {
            // The token is fetched before the permission is requested, so a device without push
            // messaging fails here and the user is never asked.
            PushMessaging::instance().initialize();
            deviceToken = PushMessaging::instance().deviceToken();
        } catch (const std::exception &error) {
            qCDebug(lcSettingsAccount) << "push messaging unavailable:" << error.what();
            if (guard) {
                // m_pushEnabled has not changed; the signal only makes the tapped switch fall back
                // to it.
                emit pushEnabledChanged();
                UiServices::instance().showMessage(
                    QStringLiteral("Push notifications are not available on this device"), Tone::Info, 3000);
            }
            co_return;
        }
        co_await Permissions::instance().requestNotifications();
        // The token is sent whatever the user answered to the permission request, since that
        // result is not looked at here.
        if (deviceToken) co_await sendDeviceToken(*deviceToken);
    } else {
        const QString none;
        // Turning push off clears the token on the server only; the system permission stays, so
        // the refresh below can show the switch as on again.
        co_await sendDeviceToken(none);
    }
    if (!guard) co_return;
    // The switch follows the notification permission, not the user's tap.
    co_await checkFcmStatusTask();
}

void ReaderSettingsScreen::setResetting(bool resetting)
{
    if (m_resetting == resetting) return;
    m_resetting = resetting;
    emit resettingChanged();
}

QCoro::Task<> ReaderSettingsScreen::confirmResetDatabaseTask()
{
    // The flag is set in resetDatabase(), after the confirmation, so this refuses a new request
    // while a reset is running.
    if (m_resetting) co_return;
    const Guard guard(this);
    const QString title = QStringLiteral("Reset Database?");
    const QString text =
        QStringLiteral("This will delete all local cached assets, work orders, and local offline "
                       "sweeps. You will need to re-authenticate and perform a fresh sync.") +
        unsentWarning();
    const QString reset = QStringLiteral("Reset");
    const QString cancel = QStringLiteral("Cancel");
    const bool confirmed = co_await UiServices::instance().confirm(title, text, reset, cancel, true);
    // Nothing has been deleted up to here; a declined dialog or a tab that is gone leaves all data
    // in place.
    if (!guard || !confirmed) co_return;
    co_await resetDatabase();
}

QCoro::Task<> ReaderSettingsScreen::resetDatabase()
{
    const Guard guard(this);
    UiServices &ui = UiServices::instance();
    setResetting(true);
    ui.showMessage(QStringLiteral("Resetting database..."), Tone::Info, 0);
    std::exception_ptr failure;
    try {
        // The stored login and sync state go first. If that throws, the database is not touched,
        // and both failures end in the same message below.
        co_await SettingsService::clearAllSyncAndAuth();
        AppDatabase::instance().resetDatabase();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only a failed reset clears the flag, so that it can be tried again; a successful one
        // leaves this screen for the start route.
        if (guard) setResetting(false);
        ui.showMessage(QStringLiteral("Reset failed: ") + errorText(failure), Tone::Error);
        co_return;
    }
    // The login and the data are gone whether or not this tab is still shown: leave for the first screen.
    // The stored server address stays, so the address page offers it again.
    AppState &state = AppState::instance();
    // The session held in memory is separate from the stored settings cleared above, so it is
    // emptied too, before the first screen opens.
    state.setAuthState(AuthState{});
    state.setServerUrl(std::nullopt);
    ui.showMessage(QStringLiteral("Database reset successfully!"), Tone::Success);
    ui.replaceWithRoute(Routes::start);
}
