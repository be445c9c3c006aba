/*
 * Drives the main working screen: it keeps one live tab screen at a time, turns drawer rows into
 * actions, and shows the state of syncing, connectivity and the outbox. Signals and callbacks from
 * shared services end in small private setters that stay silent when the value is unchanged. The
 * slow work runs in coroutines, and those that use the screen after a wait take a Guard
 * beforehand, because the screen may be deleted while they are suspended. Past that point they
 * reach it through the guard, while the shared AppState can still be updated without it.
 */
#include "features/home/velquin_home.h"

#include "app_identity.h"
#include "core/connectivity_service.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/outbox_store.h"
#include "core/outbox_watch.h"
#include "core/rfid_service.h"
#include "core/sync_runner.h"
#include "core/time_util.h"
#include "features/home/about_screen.h"
#include "features/home/sign_out.h"
#include "providers/app_state.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>
#include <utility>

Q_LOGGING_CATEGORY(lcHome, "velquin.home")

namespace {

bool routeExists(const QString &route)
{
    // Without installed UI services the answer is false, so the drawer treats the route as
    // missing.
    UiServices *services = UiServices::installed();
    return services && services->hasRoute(route);
}

bool mayApprove()
{
    const AuthState &auth = AppState::instance().authState();
    // Looks at both the role list and the single role, so a login that carries the role in just
    // one of them still counts.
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
    setTitle(AppIdentity::name());
    m_tabs = new HomeTabModel(this);
    m_drawer = new HomeDrawerModel(routeExists, this);
    m_drawer->setMayApprove(mayApprove());
    // Has to follow the creation of m_drawer, which setTab updates.
    setTab(ScanTab);
    connect(&AppState::instance(), &AppState::authStateChanged, this, [this] {
        m_drawer->setMayApprove(mayApprove());
        emit userChanged();
    });
    connect(this, &VelquinHome::syncingChanged, m_drawer, [this] { m_drawer->setSyncing(m_syncing); });
    followSyncRunner();
    // Whatever a tab, a sheet or a push queues or takes off shows on the badge.
    connect(&OutboxWatch::instance(), &OutboxWatch::changed, this, [this] {
        if (!isClosed()) refreshOutboxCount();
    });
    refreshOutboxCount();

    const Guard guard(this);
    // Named, not a temporary: g++ 12 destroys a temporary handed to a coroutine's by-value parameter twice.
    const std::function<void(bool)> onChange = [guard](bool online) {
        if (!guard) return;
        guard->setOnline(online);
        // The time stays empty until a sync has been recorded on this screen. Until then an online
        // report starts an automatic sync; afterwards it only updates the online flag.
        if (online && guard->m_lastSyncTime.isEmpty()) guard->autoSyncOnReconnect();
    };
    ConnectivityService::instance().init(onChange, this);
    reEnableActiveTabTrigger();
}

VelquinHome::~VelquinHome()
{
    // Deleted here, before the base class would delete its children, so the tab goes while this
    // object's members still exist. If there is no tab the pointer is null and the delete does
    // nothing.
    delete m_currentTab.data();
}

void VelquinHome::closed()
{
    // Passes the closing on to the showing tab, which otherwise hears of it from retire when
    // another tab replaces it.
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

QString VelquinHome::userRole() const
{
    const AppState &state = AppState::instance();
    // The role list wins; the single role is shown only when the list is empty.
    return state.roles().isEmpty() ? state.roleText() : state.roles().join(QStringLiteral(", "));
}

QVariantMap VelquinHome::currentTabView() const
{
    return HomeTabs::view(m_currentTab);
}

// Only the selected tab exists; choosing another one builds its screen afresh. Choosing the one showing
// keeps it, with whatever work is under way in it.
void VelquinHome::setTab(int tab)
{
    if (!HomeTabs::isValid(tab)) return;
    // The second test matters for the first call: m_selectedTab already equals ScanTab, but no
    // screen exists yet, so one must still be built.
    if (tab == m_selectedTab && m_currentTab) return;
    const HomeTab &table = HomeTabs::at(tab);
    QPointer<Screen> old = m_currentTab;
    m_selectedTab = tab;
    m_drawer->setSelectedTab(tab);
    m_currentTab = HomeTabs::createScreen(table, this);
    // Index, drawer highlight and screen must all be new by now, since the selectedTab, currentTab
    // and currentTabView properties share this signal.
    emit selectedTabChanged();
    // Comes after the signal, so the view has moved to the new page before the old screen is
    // closed.
    HomeTabs::retire(old);
}

void VelquinHome::selectTab(int tab)
{
    setTab(tab);
    // Runs even when setTab changed nothing, so choosing the current tab again re-applies its
    // trigger setting.
    reEnableActiveTabTrigger();
}

void VelquinHome::activate(int row)
{
    const HomeDrawerModel::Entry *entry = m_drawer->entry(row);
    // Asks the model for the enabled state, so that a row the drawer shows as disabled does
    // nothing here either.
    if (!entry || !m_drawer->data(m_drawer->index(row), HomeDrawerModel::EnabledRole).toBool()) return;
    emit closeDrawerRequested();
    switch (entry->action) {
    case HomeDrawerModel::SelectTab:
        selectTab(entry->tab);
        break;
    case HomeDrawerModel::ShowTab:
        setTab(entry->tab);
        break;
    case HomeDrawerModel::OpenScreen:
        openRoute(entry->route);
        break;
    case HomeDrawerModel::Sync:
    case HomeDrawerModel::Logout:
    case HomeDrawerModel::About:
        perform(entry->action);
        break;
    }
}

void VelquinHome::perform(HomeDrawerModel::Action action)
{
    switch (action) {
    case HomeDrawerModel::Sync:
        // The start-up sync sets the same flag, so a press during either kind of sync is ignored.
        if (!m_syncing) manualSync();
        break;
    case HomeDrawerModel::Logout:
        logout();
        break;
    case HomeDrawerModel::About:
        UiServices::instance().showDialog(new AboutScreen);
        break;
    case HomeDrawerModel::SelectTab:
    case HomeDrawerModel::ShowTab:
    case HomeDrawerModel::OpenScreen:
        break; // they need a drawer row's tab or route
    }
}

QCoro::Task<> VelquinHome::openRoute(QString route)
{
    const Guard guard(this);
    UiServices &services = UiServices::instance();
    Screen *screen = services.createRouteScreen(route);
    if (!screen) co_return;
    // Resumes when the pushed screen closes. That screen may have queued work or changed the
    // trigger, so the badge and the trigger are both brought up to date.
    co_await services.push(screen);
    if (!guard) co_return;
    guard->refreshOutboxCount();
    co_await guard->reEnableActiveTabTrigger();
}

void VelquinHome::start()
{
    // Keeps the start-up sync to one run per screen, even if the view calls again.
    if (m_started || isClosed()) return;
    m_started = true;
    initialSync();
}

QCoro::Task<> VelquinHome::reEnableActiveTabTrigger()
{
    // The tab is read before the first wait and no member is used after it, so no Guard is needed.
    // Scan and Sweep switch the trigger on, Orders and Settings switch it off; the barcode scanner
    // goes off in either case.
    if (HomeTabs::at(m_selectedTab).triggerOn)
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
        if (!running && !isClosed()) refreshOutboxCount();
    });
    connect(&runner, &SyncRunner::serverReached, this, &VelquinHome::warnUnreachable);
}

void VelquinHome::refreshOutboxCount()
{
    // Returns without waiting for the result, which arrives later through outboxCountChanged.
    countOutbox();
}

// Counted beside the UI thread (a long queue takes a while); when counts overlap the newest one wins.
QCoro::Task<> VelquinHome::countOutbox()
{
    // Never the one to create the database file: until something opened it there is nothing queued.
    if (!AppDatabase::isOpen()) co_return;
    OutboxWatch::instance().follow();
    const Guard guard(this);
    // Serves as a ticket. If count 5 is still waiting when count 6 starts, it finds 6 in
    // m_outboxCounts on resuming and drops its result, so a slow old count cannot replace a newer
    // one.
    const quint64 count = ++m_outboxCounts;
    // Starts from the number now shown, so a failed count leaves the badge as it is.
    int items = m_outboxCount;
    try {
        items = co_await OutboxStore::countItems();
    } catch (const std::exception &error) {
        qCDebug(lcVelquinUi).noquote() << "outbox count unreadable:" << errorText(error);
    }
    if (!guard || count != guard->m_outboxCounts) co_return;
    // Stores the new number and compares it with the old one in a single step: 3 to 3 is silent, 3
    // to 4 signals.
    if (std::exchange(guard->m_outboxCount, items) != items) emit guard->outboxCountChanged();
}

// Once per streak of runs that cannot reach the server, whoever started them: automatic retries stay quiet.
// A login made offline has already said so ("Offline mode active"), which this would cover at once.
void VelquinHome::warnUnreachable(bool reached)
{
    if (reached || isClosed()) {
        m_unreachableWarned = false;
        return;
    }
    // The flag is set before the offline test, so a streak that begins under an offline login
    // stays quiet until the server is reached. For failed, failed, reached, failed, the first and
    // the last run warn.
    if (std::exchange(m_unreachableWarned, true)) return;
    if (AppState::instance().authState().isOffline()) return;
    UiServices::instance().showMessage(
        QStringLiteral("Cannot reach the server at %1. Work is kept on this device; check the connection "
                       "or the server address.")
            .arg(AppState::instance().serverUrlText()),
        Tone::Warning);
}

QCoro::Task<> VelquinHome::initialSync()
{
    const Guard guard(this);
    AppState &state = AppState::instance();
    // Set once the runner starts on it while the screen is shown; until then the run stays silent here.
    auto started = std::make_shared<bool>(false);
    SyncRunner::Request request;
    request.steps = SyncRunner::Push | SyncRunner::Pull;
    request.onlyWhenStale = true;
    request.onStarted = [guard, started] {
        if (!guard) return;
        *started = true;
        guard->setSyncing(true);
        AppState::instance().setSyncStatus(SyncStatus::syncing());
    };
    try {
        co_await SyncRunner::instance().request(request);
    } catch (const std::exception &error) {
        // A failure before the start changed nothing on the screen or in the shared status, so a
        // log line is enough.
        if (!*started) {
            qCDebug(lcHome).noquote() << "Start-up sync skipped:" << errorText(error);
            co_return;
        }
        qCDebug(lcHome).noquote() << "Initial sync failed:" << errorText(error);
        if (guard) {
            guard->setSyncing(false);
            guard->setProgressText({});
        }
        // Done even when the screen is gone: onStarted set the shared status to syncing, and it
        // would otherwise stay there.
        state.setSyncStatus(SyncStatus::failed(QStringLiteral("Initial sync failed")));
        co_return;
    }
    // The run ended without onStarted taking effect, so there is no syncing state to undo and no
    // sync time to record.
    if (!*started) co_return;
    const QDateTime now = TimeUtil::now();
    if (guard) {
        guard->recordSyncTime();
        guard->setSyncing(false);
        guard->setProgressText({});
    }
    state.setSyncStatus(SyncStatus::done(now));
}

QCoro::Task<> VelquinHome::manualSync()
{
    const Guard guard(this);
    UiServices &services = UiServices::instance();
    AppState &state = AppState::instance();
    // Checked before any state is set, so leaving here needs no clean-up.
    if (!m_online) {
        services.showMessage(QStringLiteral("Offline — connect to sync data"), Tone::Warning, 2000);
        co_return;
    }
    // Set before the request, unlike in initialSync, so the user sees a response at once and
    // perform ignores further presses during the wait.
    setSyncing(true);
    state.setSyncStatus(SyncStatus::syncing());

    std::exception_ptr failure;
    try {
        SyncRunner::Request request;
        request.steps = SyncRunner::Push | SyncRunner::Pull | SyncRunner::ReplayWorkOrders;
        const SyncRunner::Outcome outcome = co_await SyncRunner::instance().request(request);
        // A request that did not run is neither a success nor a failure, so the shared status
        // returns to its default and no message appears.
        if (!outcome.ran) {
            if (guard) guard->setSyncing(false);
            state.setSyncStatus(SyncStatus{});
            co_return;
        }
        // If the run brought no pull result, the message takes its counts from a default
        // SyncResult.
        const SyncResult result = outcome.pulled.value_or(SyncResult{});

        const QDateTime now = TimeUtil::now();
        state.setSyncStatus(SyncStatus::done(now));
        if (!guard) co_return;
        guard->recordSyncTime();
        guard->setSyncing(false);
        services.showMessage(
            QStringLiteral("Synced: %1 assets, %2 orders").arg(result.assetCount).arg(result.workOrderCount),
            Tone::Success, 2000);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The shared status keeps the plain error text, while the message on the screen uses the
    // friendlier wording.
    state.setSyncStatus(SyncStatus::failed(errorText(failure)));
    if (!guard) co_return;
    guard->setSyncing(false);
    services.showMessage(getFriendlyNetErrorMessage(failure), Tone::Error);
}

QCoro::Task<> VelquinHome::autoSyncOnReconnect()
{
    const Guard guard(this);
    const auto result = co_await ConnectivityService::instance().autoSync();
    // An empty result leaves the last sync time alone, so if none was recorded yet, the next
    // online report tries again.
    if (result && guard) guard->recordSyncTime();
}

QCoro::Task<> VelquinHome::logout()
{
    // A second request during the question or the sending would otherwise start another logout
    // beside the first.
    if (m_signingOut) co_return;
    const Guard guard(this);
    m_signingOut = true;
    emit signingOutChanged();
    // SignOut::run works for any home screen and so takes a guard of the base type; the one above
    // is still needed to reach this class's members.
    const Screen::Guard<Screen> screen(this);
    co_await SignOut::run(screen);
    // The outcome of the logout makes no difference here: if the screen is still there, after a
    // cancel for instance, the flag must be lowered so that logout can be chosen again.
    VelquinHome *home = guard.get();
    if (!home) co_return;
    home->m_signingOut = false;
    emit home->signingOutChanged();
}

void VelquinHome::setSyncing(bool syncing)
{
    if (syncing == m_syncing) return;
    m_syncing = syncing;
    emit syncingChanged();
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
    // Once this is filled, the connectivity callback no longer starts automatic syncs.
    m_lastSyncTime = TimeUtil::nowIso();
    emit lastSyncTimeChanged();
}
