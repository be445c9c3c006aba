/*
 * Presents a fixed list of drawer entries to a view, leaving out those whose screen is unavailable
 * or not permitted. layout() owns the entries and sets their order, while m_rows holds pointers to
 * the ones now shown. The setters store a new state first and then signal just the affected rows,
 * because data() computes highlight, sync label and availability from that state when the view
 * reads again. Tapping is not handled here: the action, tab and route roles tell the user of the
 * model what to do.
 */
#include "features/home/home_drawer_model.h"

#include "app_identity.h"
#include "app_routes.h"
#include "features/home/home_tabs.h"
#include "features/home/velquin_home.h"

namespace {

using Entry = HomeDrawerModel::Entry;

// The icon comes from HomeTabs, so the drawer and the tab itself share one. The route stays empty,
// which isShown takes as always shown.
Entry tabEntry(const char *name, const char *label, const QString &section, int tab,
               HomeDrawerModel::Action action = HomeDrawerModel::SelectTab)
{
    return {QString::fromLatin1(name),
            QString::fromUtf8(label),
            HomeTabs::at(tab).icon,
            section,
            action,
            tab,
            {}};
}

// The tab is -1 because the entry leads to a route.
Entry screenEntry(const char *name, const char *label, const char *icon, const QString &section,
                  const QString &route)
{
    return {QString::fromLatin1(name),
            QString::fromUtf8(label),
            QString::fromLatin1(icon),
            section,
            HomeDrawerModel::OpenScreen,
            -1,
            route};
}

// Takes a QString label, unlike its siblings, because the about entry's text is put together at
// run time.
Entry actionEntry(const char *name, const QString &label, const char *icon, const QString &section,
                  HomeDrawerModel::Action action)
{
    return {QString::fromLatin1(name), label, QString::fromLatin1(icon), section, action, -1, {}};
}

// Built once and kept for the life of the program. The model stores addresses of these entries and
// compares them, so the list must stay unchanged. Its order is the order on screen.
const QList<Entry> &layout()
{
    static const QString scans = QStringLiteral("SCANS & SEARCH");
    static const QString operations = QStringLiteral("OPERATIONS & AUDITS");
    static const QString tags = QStringLiteral("TAG MANAGEMENT");
    static const QString system = QStringLiteral("SYSTEM");
    static const QList<Entry> entries = {
        tabEntry("scan", "Scan Tags", scans, VelquinHome::ScanTab),
        tabEntry("sweep", "Room Sweep", scans, VelquinHome::SweepTab),
        screenEntry("search", "Asset Search", "search", scans, Routes::assetSearch),
        screenEntry("qr", "QR Scanner", "qr_code_scanner", scans, Routes::qrScanner),
        tabEntry("orders", "Work Orders", operations, VelquinHome::OrdersTab),
        screenEntry("checkout", "Checkout Inspections", "checklist", operations, Routes::checkoutList),
        screenEntry("campaigns", "Inventory Campaigns", "inventory", operations, Routes::inventoryCampaigns),
        screenEntry("tagAssign", "Tag Assign / Verify", "label", tags, Routes::tagAssign),
        screenEntry("commission", "Bulk Tag Assign", "sell", tags, Routes::commission),
        screenEntry("retag", "Re-tag Asset", "new_label", tags, Routes::retag),
        actionEntry("sync", QStringLiteral("Sync Data"), "sync", system, HomeDrawerModel::Sync),
        screenEntry("outbox", "Outbox", "outbox", system, Routes::outbox),
        tabEntry("settings", "Settings", system, VelquinHome::SettingsTab, HomeDrawerModel::ShowTab),
        screenEntry("approvals", "Pending Approvals", "approval", system, Routes::approvals),
        actionEntry("logout", QStringLiteral("Logout"), "logout", system, HomeDrawerModel::Logout),
        // The standard about entry, set apart below the sections.
        actionEntry("about", QStringLiteral("About ") + AppIdentity::name(), "info", {},
                    HomeDrawerModel::About),
    };
    return entries;
}

bool isTabEntry(const Entry &entry)
{
    return entry.action == HomeDrawerModel::SelectTab || entry.action == HomeDrawerModel::ShowTab;
}

} // namespace

HomeDrawerModel::HomeDrawerModel(RouteCheck routeAvailable, QObject *parent)
    : QAbstractListModel(parent), m_routeAvailable(std::move(routeAvailable))
{
    // Filled without insert signals, as no view can be attached during construction.
    for (const Entry &entry : layout())
        if (isShown(entry)) m_rows.append(&entry);
}

bool HomeDrawerModel::isShown(const Entry &entry) const
{
    // Tabs and plain actions have no route and need no check.
    if (entry.route.isEmpty()) return true;
    if (entry.route == Routes::approvals && !m_mayApprove) return false;
    // Without a check function no screen entry is shown.
    return m_routeAvailable && m_routeAvailable(entry.route);
}

int HomeDrawerModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

const HomeDrawerModel::Entry *HomeDrawerModel::entry(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

// Gives -1 for an unknown name and also for an entry that is hidden at the moment.
int HomeDrawerModel::rowOf(const QString &name) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row)->name == name) return row;
    return -1;
}

QVariant HomeDrawerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Entry &entry = *m_rows.at(index.row());
    // Only the sync row changes while syncing: it reads "Syncing..." and becomes unavailable.
    const bool busySync = entry.action == Sync && m_syncing;
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return busySync ? QStringLiteral("Syncing...") : entry.label;
    case ActionRole:
        return entry.action;
    case NameRole:
        return entry.name;
    case IconRole:
        return entry.icon;
    case SectionRole:
        return entry.section;
    case TabRole:
        return entry.tab;
    case RouteRole:
        return entry.route;
    case HighlightedRole:
        // The tab test keeps the other entries, whose tab is -1, from matching a selection of -1.
        return isTabEntry(entry) && entry.tab == m_selectedTab;
    case EnabledRole:
        return !busySync;
    }
    return {};
}

QHash<int, QByteArray> HomeDrawerModel::roleNames() const
{
    // Named apart from the properties of a button delegate (action, icon, highlighted, enabled).
    return {{ActionRole, "kind"},   {NameRole, "name"},           {LabelRole, "label"},
            {IconRole, "iconName"}, {SectionRole, "section"},     {TabRole, "tab"},
            {RouteRole, "route"},   {HighlightedRole, "current"}, {EnabledRole, "available"}};
}

void HomeDrawerModel::setSelectedTab(int tab)
{
    if (tab == m_selectedTab) return;
    const int old = m_selectedTab;
    m_selectedTab = tab;
    // Both the row that loses the highlight and the one that gains it must be redrawn: going from
    // tab 0 to tab 2 signals the entries of 0 and 2.
    for (const Entry *entry : std::as_const(m_rows))
        if (isTabEntry(*entry) && (entry->tab == old || entry->tab == tab))
            changed(*entry, {HighlightedRole});
}

void HomeDrawerModel::setSyncing(bool syncing)
{
    if (syncing == m_syncing) return;
    m_syncing = syncing;
    // The label is served under two roles, so both are reported along with the availability.
    for (const Entry *entry : std::as_const(m_rows))
        if (entry->action == Sync) changed(*entry, {LabelRole, Qt::DisplayRole, EnabledRole});
}

void HomeDrawerModel::setMayApprove(bool mayApprove)
{
    if (mayApprove == m_mayApprove) return;
    m_mayApprove = mayApprove;
    updateRows();
}

// Rows come and go one by one, in layout order, so a view keeps the rest of its delegates.
void HomeDrawerModel::updateRows()
{
    // m_rows is always a subsequence of the layout, so one pass with a single position suffices.
    // With layout A, B, C and rows A, C, when B becomes wanted: A moves row to 1, B is not found
    // there and is inserted at 1, and C is then met at 2.
    int row = 0;
    for (const Entry &entry : layout()) {
        const bool present = row < m_rows.size() && m_rows.at(row) == &entry;
        const bool wanted = isShown(entry);
        if (wanted && !present) {
            // The model must announce the change before touching m_rows and confirm it afterwards,
            // or attached views lose track of their rows.
            beginInsertRows({}, row, row);
            m_rows.insert(row, &entry);
            endInsertRows();
        } else if (!wanted && present) {
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
            // The next shown entry has moved into this position, so row stays put.
            continue;
        }
        if (wanted) ++row;
    }
}

void HomeDrawerModel::changed(const Entry &entry, const QList<int> &roles)
{
    // Searches by address, so the entry must be one of those in m_rows and not a copy.
    const QModelIndex at = index(int(m_rows.indexOf(&entry)));
    emit dataChanged(at, at, roles);
}
