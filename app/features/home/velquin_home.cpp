#include "features/home/velquin_home.h"

#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "core/time_util.h"
#include "features/home/about_screen.h"
#include "providers/app_state.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHome, "velquin.home")

namespace {

struct DrawerEntry {
    const char *id;
    const char *label;
    int tab;           // the tab it selects, or -1
    const char *route; // the screen it opens, or nullptr
};

struct DrawerSection {
    const char *title;
    QList<DrawerEntry> entries;
};

const QList<DrawerSection> &drawerLayout()
{
    static const QList<DrawerSection> sections = {
        {"SCANS & SEARCH",
         {{"scan", "Scan Tags", VelquinHome::ScanTab, nullptr},
          {"sweep", "Room Sweep", VelquinHome::SweepTab, nullptr},
          {"search", "Asset Search", -1, "/asset-search"},
          {"qr", "QR Scanner", -1, "/qr-scanner"}}},
        {"OPERATIONS & AUDITS",
         {{"orders", "Work Orders", VelquinHome::OrdersTab, nullptr},
          {"checkout", "Checkout Inspections", -1, "/checkout-list"},
          {"campaigns", "Inventory Campaigns", -1, "/inventory-campaigns"}}},
        {"TAG MANAGEMENT",
         {{"tagAssign", "Tag Assign / Verify", -1, "/tag-assign"},
          {"commission", "Bulk Tag Assign", -1, "/commission"},
          {"retag", "Re-tag Asset", -1, "/retag"}}},
        {"SYSTEM",
         {{"sync", "Sync Data", -1, nullptr},
          {"settings", "Settings", VelquinHome::SettingsTab, nullptr},
          {"approvals", "Pending Approvals", -1, "/approvals"},
          {"logout", "Logout", -1, nullptr}}},
    };
    return sections;
}

std::optional<DrawerEntry> findEntry(const QString &id)
{
    for (const DrawerSection &section : drawerLayout())
        for (const DrawerEntry &entry : section.entries)
            if (id == QLatin1String(entry.id)) return entry;
    return std::nullopt;
}

bool routeExists(const char *route)
{
    UiServices *services = UiServices::installed();
    return route && services && services->hasRoute(QString::fromLatin1(route));
}

bool mayApprove()
{
    const AuthState &auth = AppState::instance().authState();
    return auth.roles.contains(kManagerRole) || auth.roles.contains(kAdminRole) ||
           auth.role == kManagerRole || auth.role == kAdminRole;
}

} // namespace

PendingTabScreen::PendingTabScreen(const QString &title, QObject *parent) : Screen(parent)
{
    setTitle(title);
}

VelquinHome::VelquinHome(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("V.E.L.Q.U.I.N."));
    setTab(ScanTab);
    connect(&AppState::instance(), &AppState::authStateChanged, this, &VelquinHome::drawerChanged);
    connect(&AppState::instance(), &AppState::authStateChanged, this, &VelquinHome::userChanged);
    followSyncRunner();

    Self self(this);
    // Named, not a temporary: g++ 12 destroys a temporary handed to a coroutine's by-value parameter twice.
    const std::function<void(bool)> onChange = [self](bool online) {
        if (!isShown(self)) return;
        self->setOnline(online);
        if (online && self->m_lastSyncTime.isEmpty()) self->autoSyncOnReconnect();
    };
    ConnectivityService::instance().init(onChange, this);
    reEnableActiveTabTrigger();
}

VelquinHome::~VelquinHome()
{
    delete m_currentTab.data();
}

void VelquinHome::closed()
{
    if (m_currentTab) m_currentTab->notifyClosed();
}

bool VelquinHome::authenticated() const
{
    return AppState::instance().isAuthenticated();
}

QString VelquinHome::username() const
{
    return AppState::instance().usernameText();
}

QString VelquinHome::tabRoute(int tab)
{
    switch (tab) {
    case ScanTab:
        return QStringLiteral("/tabs/scan");
    case SweepTab:
        return QStringLiteral("/tabs/sweep");
    case OrdersTab:
        return QStringLiteral("/tabs/work-orders");
    case SettingsTab:
        return QStringLiteral("/tabs/reader-settings");
    }
    return {};
}

QString VelquinHome::tabLabel(int tab)
{
    switch (tab) {
    case ScanTab:
        return QStringLiteral("Scan");
    case SweepTab:
        return QStringLiteral("Sweep");
    case OrdersTab:
        return QStringLiteral("Orders");
    case SettingsTab:
        return QStringLiteral("Settings");
    }
    return {};
}

QUrl VelquinHome::currentTabPage() const
{
    if (!m_currentTab) return {};
    const QString name = m_currentTab->pageName();
    return Ui::typeUrl(Ui::hasType(name) ? name : QStringLiteral("PendingTabPage"));
}

QVariantMap VelquinHome::currentTabView() const
{
    return {{QStringLiteral("screen"), QVariant::fromValue(static_cast<QObject *>(m_currentTab.data()))},
            {QStringLiteral("page"), currentTabPage()}};
}

// Only the selected tab exists; choosing one builds its screen afresh.
void VelquinHome::setTab(int tab)
{
    if (tab < ScanTab || tab > SettingsTab) return;
    QPointer<Screen> old = m_currentTab;
    m_selectedTab = tab;
    Screen *screen = nullptr;
    if (UiServices *services = UiServices::installed(); services && services->hasRoute(tabRoute(tab)))
        screen = services->createRouteScreen(tabRoute(tab));
    if (!screen) screen = new PendingTabScreen(tabLabel(tab));
    screen->setParent(this);
    screen->setHostScreen(this);
    m_currentTab = screen;
    emit selectedTabChanged();
    emit drawerChanged();
    if (old) {
        old->notifyClosed();
        old->deleteLater(); // after its page, which the view let go of while handling the signal
    }
}

void VelquinHome::selectTab(int tab)
{
    setTab(tab);
    reEnableActiveTabTrigger();
}

QVariantList VelquinHome::drawerSections() const
{
    QVariantList sections;
    for (const DrawerSection &section : drawerLayout()) {
        QVariantList entries;
        for (const DrawerEntry &entry : section.entries) {
            const QString id = QString::fromLatin1(entry.id);
            if (entry.route && !routeExists(entry.route)) continue; // its feature is not here yet
            if (id == QLatin1String("approvals") && !mayApprove()) continue;
            const bool isSync = id == QLatin1String("sync");
            entries.append(QVariantMap{
                {QStringLiteral("id"), id},
                {QStringLiteral("label"),
                 isSync && m_syncing ? QStringLiteral("Syncing...") : QString::fromLatin1(entry.label)},
                {QStringLiteral("highlighted"), entry.tab >= 0 && entry.tab == m_selectedTab},
                {QStringLiteral("enabled"), !(isSync && m_syncing)},
            });
        }
        if (!entries.isEmpty())
            sections.append(QVariantMap{{QStringLiteral("title"), QString::fromLatin1(section.title)},
                                        {QStringLiteral("entries"), entries}});
    }
    return sections;
}

void VelquinHome::activateDrawerEntry(const QString &id)
{
    const auto entry = findEntry(id);
    if (!entry) return;
    if (id == QLatin1String("sync") && m_syncing) return;
    emit closeDrawerRequested();
    if (id == QLatin1String("settings")) {
        setTab(SettingsTab); // leaves the trigger as it is
    } else if (entry->tab >= 0) {
        selectTab(entry->tab);
    } else if (id == QLatin1String("sync")) {
        manualSync();
    } else if (id == QLatin1String("logout")) {
        logoutAsync();
    } else if (entry->route) {
        if (id == QLatin1String("approvals") && !mayApprove()) return;
        openRoute(QString::fromLatin1(entry->route));
    }
}

QCoro::Task<> VelquinHome::openRoute(QString route)
{
    Self self(this);
    UiServices &services = UiServices::instance();
    Screen *screen = services.createRouteScreen(route);
    if (!screen) co_return;
    co_await services.push(screen);
    if (isShown(self)) co_await self->reEnableActiveTabTrigger();
}

void VelquinHome::syncNow()
{
    if (!m_syncing) manualSync();
}

void VelquinHome::logout()
{
    logoutAsync();
}

void VelquinHome::showAbout()
{
    UiServices::instance().showDialog(new AboutScreen);
}

void VelquinHome::start()
{
    if (m_started || isClosed()) return;
    m_started = true;
    initialSync();
}

QCoro::Task<> VelquinHome::reEnableActiveTabTrigger()
{
    if (m_selectedTab == ScanTab || m_selectedTab == SweepTab)
        co_await RFIDService::enableTriggerScan();
    else
        co_await RFIDService::disableTriggerScan();
    co_await RFIDService::disableBarcodeScanner();
}

// A pull from scratch shows its count whoever asked for it; the count goes when the runner stops.
void VelquinHome::followSyncRunner()
{
    SyncRunner &runner = SyncRunner::instance();
    connect(&runner, &SyncRunner::pullProgress, this, [this](int pulled, int) {
        if (!isClosed()) setProgressText(QStringLiteral("%1 assets").arg(pulled));
    });
    connect(&runner, &SyncRunner::runningChanged, this, [this](bool running) {
        if (!running) setProgressText({});
    });
}

QCoro::Task<> VelquinHome::initialSync()
{
    Self self(this);
    AppState &state = AppState::instance();
    // Set once the runner starts on it while the screen is shown; until then the run stays silent here.
    auto started = std::make_shared<bool>(false);
    SyncRunner::Request request;
    request.steps = SyncRunner::Push | SyncRunner::Pull;
    request.onlyWhenStale = true;
    request.onStarted = [self, started] {
        if (!isShown(self)) return;
        *started = true;
        self->setSyncing(true);
        AppState::instance().setSyncStatus(SyncStatus::syncing());
    };
    try {
        co_await SyncRunner::instance().request(request);
    } catch (const std::exception &error) {
        if (!*started) {
            qCDebug(lcHome).noquote() << "Start-up sync skipped:" << errorText(error);
            co_return;
        }
        qCDebug(lcHome).noquote() << "Initial sync failed:" << errorText(error);
        if (isShown(self)) {
            self->setSyncing(false);
            self->setProgressText({});
        }
        state.setSyncStatus(SyncStatus::failed(QStringLiteral("Initial sync failed")));
        co_return;
    }
    if (!*started) co_return;
    const QDateTime now = TimeUtil::now();
    if (isShown(self)) {
        self->recordSyncTime();
        self->setSyncing(false);
        self->setProgressText({});
    }
    state.setSyncStatus(SyncStatus::done(now));
}

QCoro::Task<> VelquinHome::manualSync()
{
    Self self(this);
    UiServices &services = UiServices::instance();
    AppState &state = AppState::instance();
    if (!m_online) {
        services.showMessage(QStringLiteral("Offline — connect to sync data"), Tone::Warning, 2000);
        co_return;
    }
    setSyncing(true);
    state.setSyncStatus(SyncStatus::syncing());

    std::exception_ptr failure;
    try {
        SyncRunner::Request request;
        request.steps = SyncRunner::Push | SyncRunner::Pull | SyncRunner::ReplayWorkOrders;
        const SyncRunner::Outcome outcome = co_await SyncRunner::instance().request(request);
        if (!outcome.ran) {
            if (isShown(self)) self->setSyncing(false);
            state.setSyncStatus(SyncStatus{});
            co_return;
        }
        const SyncResult result = outcome.pulled.value_or(SyncResult{});

        const QDateTime now = TimeUtil::now();
        state.setSyncStatus(SyncStatus::done(now));
        if (!isShown(self)) co_return;
        self->recordSyncTime();
        self->setSyncing(false);
        services.showMessage(
            QStringLiteral("Synced: %1 assets, %2 orders").arg(result.assetCount).arg(result.workOrderCount),
            Tone::Success, 2000);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    state.setSyncStatus(SyncStatus::failed(errorText(failure)));
    if (!isShown(self)) co_return;
    self->setSyncing(false);
    services.showMessage(getFriendlyNetErrorMessage(failure), Tone::Error);
}

QCoro::Task<> VelquinHome::autoSyncOnReconnect()
{
    Self self(this);
    const auto result = co_await ConnectivityService::instance().autoSync();
    if (result && isShown(self)) self->recordSyncTime();
}

QCoro::Task<> VelquinHome::logoutAsync()
{
    Self self(this);
    try {
        co_await SettingsService::clearAuth();
    } catch (const std::exception &error) {
        qCWarning(lcHome).noquote() << "Logout could not clear the stored login:" << errorText(error);
    }
    if (!isShown(self)) co_return;
    AppState::instance().setAuthState(AuthState{});
    UiServices::instance().replaceWithRoute(QStringLiteral("/login"));
}

void VelquinHome::setSyncing(bool syncing)
{
    if (syncing == m_syncing) return;
    m_syncing = syncing;
    emit syncingChanged();
    emit drawerChanged();
}

void VelquinHome::setProgressText(const QString &text)
{
    if (text == m_progressText) return;
    m_progressText = text;
    emit progressTextChanged();
}

void VelquinHome::setOnline(bool online)
{
    if (online == m_online) return;
    m_online = online;
    emit onlineChanged();
}

void VelquinHome::recordSyncTime()
{
    m_lastSyncTime = TimeUtil::nowIso();
    emit lastSyncTimeChanged();
}
