/*
 * Runs logout as one coroutine: count the unsent records, ask what to do with them, send them if
 * wanted, clear the stored login, then empty the shared login state and go to the start route. The
 * stored login goes first, so a failure there leaves the shared state untouched. The screen can
 * disappear during a wait, which is why the guard is tested again before the flow goes on.
 */
#include "features/home/sign_out.h"

#include "app_routes.h"
#include "core/errors.h"
#include "core/outbox_count.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "providers/app_state.h"
#include "ui/screen.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSignOut, "velquin.signout")

namespace {

// The values are positions in unsentChoices, so both must change together. Cancel, at 2, needs no
// name because an answer other than these two stops the logout.
enum Choice { SyncNow = 0, LogoutAnyway = 1 };

QString recordsText(int count)
{
    return count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(count);
}

// An unreadable database cannot say what is queued; the logout itself does not depend on it.
int unsentOrZero()
{
    try {
        return Outbox::unsentCount();
    } catch (const std::exception &error) {
        qCWarning(lcSignOut).noquote() << "Could not count the unsent records:" << errorText(error);
    }
    // Zero makes run skip its question and go straight to clearing the login.
    return 0;
}

// Pushes the queues through the runner; true when nothing is left to send, else says why and stays.
QCoro::Task<bool> sendUnsent()
{
    UiServices &ui = UiServices::instance();
    ui.showMessage(QStringLiteral("Sending unsent records…"), Tone::Info, 0);
    std::exception_ptr failure;
    try {
        SyncRunner::Request request;
        // There is no Pull step: logout only needs the local work sent.
        request.steps = SyncRunner::Push | SyncRunner::ReplayWorkOrders;
        co_await SyncRunner::instance().request(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ui.showMessage(QStringLiteral("Sync failed: %1 You are still signed in.")
                           .arg(getFriendlyNetErrorMessage(failure)),
                       Tone::Error);
        co_return false;
    }
    // A run can end without throwing and still leave records queued, so they are counted again.
    const int left = unsentOrZero();
    if (left > 0) {
        ui.showMessage(QStringLiteral("%1 still not sent: check the connection and try again. You are still "
                                      "signed in.")
                           .arg(recordsText(left)),
                       Tone::Error);
        co_return false;
    }
    ui.hideMessage();
    co_return true;
}

// A keychain that fails once often answers the second time.
QCoro::Task<bool> clearStoredLogin()
{
    for (int attempt = 1;; ++attempt) {
        try {
            co_await SettingsService::clearAuth();
            co_return true;
        } catch (const std::exception &error) {
            qCWarning(lcSignOut).noquote()
                << "Logout could not clear the stored login, attempt" << attempt << ":" << errorText(error);
        }
        // A first failure goes round the loop once more; a second one gives up.
        if (attempt == 2) co_return false;
    }
}

} // namespace

namespace SignOut {

QString unsentTitle(int count)
{
    // A count of 1 gives "1 record has not reached the server yet", a count of 4 "4 records have
    // not reached the server yet".
    return QStringLiteral("%1 %2 not reached the server yet")
        .arg(recordsText(count), count == 1 ? QStringLiteral("has") : QStringLiteral("have"));
}

QStringList unsentChoices()
{
    return {QStringLiteral("Sync now"), QStringLiteral("Logout anyway"), QStringLiteral("Cancel")};
}

QCoro::Task<bool> run(Screen::Guard<Screen> guard)
{
    UiServices &ui = UiServices::instance();
    const int unsent = unsentOrZero();
    if (unsent > 0) {
        const QString title = unsentTitle(unsent);
        const QStringList choices = unsentChoices();
        const std::optional<int> choice = co_await ui.choose(title, choices);
        if (!guard) co_return false;
        if (choice == SyncNow) {
            const bool sent = co_await sendUnsent();
            if (!sent || !guard) co_return false;
        } else if (choice != LogoutAnyway) {
            // An empty answer also lands here, since an empty optional is unequal to LogoutAnyway.
            co_return false;
        }
    }
    const bool cleared = co_await clearStoredLogin();
    if (!cleared) {
        ui.showMessage(QStringLiteral("Logout failed: the saved login could not be removed. You are still "
                                      "signed in; try again."),
                       Tone::Error);
        co_return false;
    }
    if (!guard) co_return true;
    // Must come before the route change, because the start route picks its screen from the shared
    // login state.
    AppState::instance().setAuthState(AuthState{});
    ui.replaceWithRoute(Routes::start);
    co_return true;
}

} // namespace SignOut
