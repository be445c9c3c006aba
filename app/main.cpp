/*
 * Prepares the shared application state and tells the UI which screen belongs to which route.
 * startUp() collects the stored settings first and writes them to AppState only after the last
 * read, so an exception on the way leaves that state untouched. registerRoutes() hands over
 * factories, not screens, and finishes with the start route, whose target depends on AppState at
 * the moment it is asked for. Start-up should therefore have finished before the start route is
 * opened.
 */
#include "main.h"

#include "app_routes.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "features/approvals/approvals_screen.h"
#include "features/asset_detail/asset_detail_screen.h"
#include "features/asset_search/asset_search_screen.h"
#include "features/campaigns/inventory_campaign_list_screen.h"
#include "features/checklist/maintenance_checklist_screen.h"
#include "features/checkout/checkout_list_screen.h"
#include "features/commission/commission_screen.h"
#include "features/custodian/custodian_alerts_tab.h"
#include "features/custodian/custodian_assets_tab.h"
#include "features/custodian/custodian_handover_tab.h"
#include "features/custodian/custodian_home.h"
#include "features/custodian/custodian_loans_tab.h"
#include "features/custodian/custodian_profile_tab.h"
#include "features/custodian/custodian_scan_tab.h"
#include "features/home/velquin_home.h"
#include "features/login/login_screen.h"
#include "features/outbox/outbox_screen.h"
#include "features/qr_scanner/qr_scanner_screen.h"
#include "features/reader_settings/reader_settings_screen.h"
#include "features/retag/retag_screen.h"
#include "features/scan/scan_screen.h"
#include "features/settings/server_url_screen.h"
#include "features/space_inventory/space_inventory_screen.h"
#include "features/sweep/sweep_screen.h"
#include "features/tag_assign/tag_assign_screen.h"
#include "features/work_orders/work_orders_screen.h"
#include "platform/push_messaging.h"
#include "providers/app_state.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartUp, "velquin.startup")

namespace App {

QCoro::Task<> startUp(QStringList arguments)
{
    Q_UNUSED(arguments); // the host hands them over; the app has no use for them

    // Push messaging is optional: a failure is logged at debug level and start-up goes on.
    // Exceptions from the steps outside this block do leave startUp().
    try {
        PushMessaging::instance().initialize();
    } catch (const std::exception &error) {
        qCDebug(lcStartUp).noquote() << "Firebase init failed:" << errorText(error);
    }

    RFIDService::initialize();

    // The reads run one after another, each waiting for the one before. They stay in local
    // variables until all have succeeded.
    const auto serverUrl = co_await SettingsService::getServerUrl();
    const auto token = co_await SettingsService::getToken();
    const auto username = co_await SettingsService::getUsername();
    const auto userId = co_await SettingsService::getUserId();
    const auto role = co_await SettingsService::getUserRole();
    const auto roles = co_await SettingsService::getUserRoles();

    // Stays at its default unless both the token and the user id are stored; one without the other
    // does not count as a login. A missing user name or role only becomes empty text.
    AuthState auth;
    if (token && userId)
        auth = AuthState::authenticated(*token, *userId, username.value_or(QString()),
                                        role.value_or(QString()), roles);

    AppState &state = AppState::instance();
    const QString installed = QCoreApplication::applicationVersion();
    // Keeps the part before the build number: "1.4.2+37" becomes "1.4.2", and a version without a
    // plus is kept whole. An empty version leaves the value AppState already has.
    if (!installed.isEmpty()) state.setAppVersion(installed.section(QLatin1Char('+'), 0, 0));
    state.setServerUrl(serverUrl);
    state.setAuthState(auth);
}

// Registering builds no screen; a factory creates one when it is called. The routes that need a
// database row go to RowRoutes, whose factories receive that row, while the plain ones go to
// `services`.
void registerRoutes(UiServices &services)
{
    services.registerRoute(Routes::serverUrl, [] { return new ServerUrlScreen; });
    services.registerRoute(Routes::login, [] { return new LoginScreen; });
    services.registerRoute(Routes::home, [] { return new VelquinHome; });
    services.registerRoute(Routes::scanTab, [] { return new ScanScreen; });
    services.registerRoute(Routes::sweepTab, [] { return new SweepScreen; });
    services.registerRoute(Routes::readerSettingsTab, [] { return new ReaderSettingsScreen; });
    services.registerRoute(Routes::workOrdersTab, [] { return new WorkOrdersScreen; });
    services.registerRoute(Routes::retag, [] { return new RetagScreen; });
    // Retagging is reachable in two ways: the plain route above starts without an asset, and this
    // one goes through forRow() to begin with a given row.
    RowRoutes::registerRoute(RowRoutes::retagAsset,
                             [](const QVariantMap &row) { return RetagScreen::forRow(row); });
    services.registerRoute(Routes::tagAssign, [] { return new TagAssignScreen; });
    services.registerRoute(Routes::commission, [] { return new CommissionScreen; });
    // The page WorkOrdersScreen opens for the asset of a work order; without this entry that
    // lookup has no factory to find.
    RowRoutes::registerRoute(RowRoutes::assetDetail,
                             [](const QVariantMap &row) { return new AssetDetailScreen(row); });
    RowRoutes::registerRoute(RowRoutes::maintenanceChecklist,
                             [](const QVariantMap &row) { return new MaintenanceChecklistScreen(row); });
    // This screen takes just the id and not the row; a row without an "id" column gives it an
    // empty string.
    RowRoutes::registerRoute(RowRoutes::spaceInventory, [](const QVariantMap &row) {
        return new SpaceInventoryScreen(row.value(QStringLiteral("id")).toString());
    });
    services.registerRoute(Routes::approvals, [] { return new ApprovalsScreen; });
    services.registerRoute(Routes::inventoryCampaigns, [] { return new InventoryCampaignListScreen; });
    services.registerRoute(Routes::checkoutList, [] { return new CheckoutListScreen; });
    services.registerRoute(Routes::custodianHome, [] { return new CustodianHome; });
    services.registerRoute(Routes::custodianScanTab, [] { return new CustodianScanTab; });
    services.registerRoute(Routes::custodianAssetsTab, [] { return new CustodianAssetsTab; });
    services.registerRoute(Routes::custodianLoansTab, [] { return new CustodianLoansTab; });
    services.registerRoute(Routes::custodianHandoverTab, [] { return new CustodianShiftHandoverTab; });
    services.registerRoute(Routes::custodianAlertsTab, [] { return new CustodianNotificationsTab; });
    // The login is read inside the factory, so the tab gets the one current when it is created and
    // not the one at registration.
    services.registerRoute(Routes::custodianProfileTab,
                           [] { return new CustodianProfileTab(AppState::instance().authState()); });
    services.registerRoute(Routes::outbox, [] { return new OutboxScreen; });
    services.registerRoute(Routes::qrScanner, [] { return new QrScannerScreen; });
    services.registerRoute(Routes::assetSearch, [] { return new AssetSearchScreen; });
    // The start route is registered by its own function, so it can also be set up without the full
    // table of screens.
    registerStartRoute(services);
}

void registerStartRoute(UiServices &services)
{
    // An alias resolves to another route's name and creates no screen itself. firstRoute() is
    // called inside the lambda, so the answer follows the server address and login held at that
    // time; the route it names must be registered as well.
    services.registerRouteAlias(Routes::start, [] { return AppState::instance().firstRoute(); });
}

} // namespace App
