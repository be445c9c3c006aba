#include "features/custodian/custodian_home.h"

#include "app_routes.h"
#include "core/connectivity_service.h"
#include "features/home/velquin_home.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"

CustodianHome::CustodianHome(QObject *parent) : Screen(parent), m_tabs(new HomeTabModel(tabTable(), this))
{
    setTitle(QStringLiteral("V.E.L.Q.U.I.N. Portal"));
    ConnectivityService &connectivity = ConnectivityService::instance();
    m_online = connectivity.isOnline();
    connect(connectivity.onConnectivityChanged(this), &ConnectivityStream::changed, this,
            &CustodianHome::setOnline);
    onTabSelected(ScanTab);
    // Queued custody actions leave, and the users a transfer offers arrive, with a synchronisation: one
    // now and one whenever the network comes back. Failures stay silent; the queue waits.
    if (m_online) connectivity.autoSync();
}

CustodianHome::~CustodianHome()
{
    delete m_currentTab.data();
}

const QList<HomeTab> &CustodianHome::tabTable()
{
    static const QList<HomeTab> tabs = {
        {Routes::custodianScanTab, QStringLiteral("Scan"), QStringLiteral("qr_code_scanner")},
        {Routes::custodianAssetsTab, QStringLiteral("My Assets"), QStringLiteral("inventory_2")},
        {Routes::custodianLoansTab, QStringLiteral("Loans"), QStringLiteral("swap_horiz")},
        {Routes::custodianHandoverTab, QStringLiteral("Handover"), QStringLiteral("handshake")},
        {Routes::custodianAlertsTab, QStringLiteral("Alerts"), QStringLiteral("notifications")},
        {Routes::custodianProfileTab, QStringLiteral("Profile"), QStringLiteral("person")},
    };
    return tabs;
}

QVariantMap CustodianHome::currentTabView() const
{
    QUrl page;
    if (m_currentTab) {
        const QString name = m_currentTab->pageName();
        page = Ui::typeUrl(Ui::hasType(name) ? name : QStringLiteral("PendingTabPage"));
    }
    return {{QStringLiteral("screen"), QVariant::fromValue(static_cast<QObject *>(m_currentTab.data()))},
            {QStringLiteral("page"), page}};
}

void CustodianHome::onTabSelected(int index)
{
    if (index < 0 || index >= tabTable().size() || isClosed()) return;
    if (index == m_selectedTab && m_currentTab) return;
    const HomeTab &tab = tabTable().at(index);
    QPointer<Screen> old = m_currentTab;
    m_selectedTab = index;
    UiServices *services = UiServices::installed();
    Screen *screen =
        services && services->hasRoute(tab.route) ? services->createRouteScreen(tab.route) : nullptr;
    if (!screen) screen = new PendingTabScreen(tab.label);
    screen->setParent(this);
    screen->setHostScreen(this);
    m_currentTab = screen;
    emit selectedTabChanged();
    if (old) {
        old->notifyClosed();
        old->deleteLater(); // after its page, which the view let go of while handling the signal
    }
}

void CustodianHome::closed()
{
    if (m_currentTab) m_currentTab->notifyClosed();
}

void CustodianHome::setOnline(bool online)
{
    if (online == m_online) return;
    m_online = online;
    emit onlineChanged();
    if (online && !isClosed()) ConnectivityService::instance().autoSync();
}
