/*
 * Keeps one current tab screen and starts a synchronisation when the network returns. Selecting a
 * tab looks up its row in tabTable, creates the screen, announces it and then retires the previous
 * one. Connectivity changes arrive in setOnline, which also updates the flag behind the offline
 * banner.
 */
#include "features/custodian/custodian_home.h"

#include "app_routes.h"
#include "core/connectivity_service.h"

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
    // Deleting the tab here ends it while this object's members still exist. If the tab has
    // already gone, the QPointer is null and deleting null does nothing.
    delete m_currentTab.data();
}

const QList<HomeTab> &CustodianHome::tabTable()
{
    // The order must match the Tab enum, whose values serve as indexes here: HandoverTab is 3, so
    // it has to be the fourth row.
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
    return HomeTabs::view(m_currentTab);
}

void CustodianHome::onTabSelected(int index)
{
    if (index < 0 || index >= tabTable().size() || isClosed()) return;
    // The selected index is let through when its screen has gone, so that the tab is built again.
    if (index == m_selectedTab && m_currentTab) return;
    const HomeTab &tab = tabTable().at(index);
    QPointer<Screen> old = m_currentTab;
    m_selectedTab = index;
    m_currentTab = HomeTabs::createScreen(tab, this);
    emit selectedTabChanged();
    HomeTabs::retire(old);
}

void CustodianHome::closed()
{
    if (m_currentTab) m_currentTab->notifyClosed();
}

void CustodianHome::setOnline(bool online)
{
    // Repeated reports of the same state stop here and do not start another synchronisation.
    if (online == m_online) return;
    m_online = online;
    emit onlineChanged();
    if (online && !isClosed()) ConnectivityService::instance().autoSync();
}
