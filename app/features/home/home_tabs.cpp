/*
 * Holds the fixed table of tabs, turns a table entry into a live screen, and offers the same table
 * to QML as a list model. A tab screen goes through three steps here: createScreen builds it under
 * its host, view pairs it with the QML page to load, and retire closes and deletes it once another
 * has taken its place. A tab is known by its position in the table, so an index should pass
 * isValid before it reaches at.
 */
#include "features/home/home_tabs.h"

#include "app_routes.h"
#include "features/home/velquin_home.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"

namespace HomeTabs {

const QList<HomeTab> &all()
{
    // The row order must match VelquinHome::Tab, where ScanTab is 0 and SettingsTab is 3.
    static const QList<HomeTab> tabs = {
        {Routes::scanTab, QStringLiteral("Scan"), QStringLiteral("nfc"), true},
        {Routes::sweepTab, QStringLiteral("Sweep"), QStringLiteral("room"), true},
        {Routes::workOrdersTab, QStringLiteral("Orders"), QStringLiteral("assignment"), false},
        {Routes::readerSettingsTab, QStringLiteral("Settings"), QStringLiteral("settings"), false},
    };
    return tabs;
}

bool isValid(int index)
{
    return index >= 0 && index < all().size();
}

const HomeTab &at(int index)
{
    // Like the check inside QList::at, this one exists only in debug builds, so the index must
    // already be valid.
    Q_ASSERT(isValid(index));
    return all().at(index);
}

Screen *createScreen(const HomeTab &tab, Screen *host)
{
    UiServices *services = UiServices::installed();
    Screen *screen =
        services && services->hasRoute(tab.route) ? services->createRouteScreen(tab.route) : nullptr;
    // Covers three cases: no UI services installed, a route nobody registered, and a route that
    // built no screen.
    if (!screen) screen = new PendingTabScreen(tab.label);
    screen->setParent(host);
    screen->setHostScreen(host);
    return screen;
}

QVariantMap view(Screen *screen)
{
    QUrl page;
    if (screen) {
        const QString name = screen->pageName();
        // A page name without a QML type falls back to the placeholder page; a null screen leaves
        // the URL empty.
        page = Ui::typeUrl(Ui::hasType(name) ? name : QStringLiteral("PendingTabPage"));
    }
    return {{QStringLiteral("screen"), QVariant::fromValue(static_cast<QObject *>(screen))},
            {QStringLiteral("page"), page}};
}

void retire(QPointer<Screen> screen)
{
    // Null on the first tab selection, when nothing is being replaced.
    if (!screen) return;
    screen->notifyClosed();
    screen->deleteLater();
}

} // namespace HomeTabs

HomeTabModel::HomeTabModel(QObject *parent) : HomeTabModel(HomeTabs::all(), parent) {}

HomeTabModel::HomeTabModel(QList<HomeTab> tabs, QObject *parent)
    : QAbstractListModel(parent), m_tabs(std::move(tabs))
{}

int HomeTabModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tabs.size());
}

QVariant HomeTabModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const HomeTab &tab = m_tabs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return tab.label;
    case RouteRole:
        return tab.route;
    case IconRole:
        return tab.icon;
    case TriggerOnRole:
        return tab.triggerOn;
    }
    return {};
}

QHash<int, QByteArray> HomeTabModel::roleNames() const
{
    return {{RouteRole, "route"}, {LabelRole, "label"}, {IconRole, "iconName"}, {TriggerOnRole, "triggerOn"}};
}
