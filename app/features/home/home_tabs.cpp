#include "features/home/home_tabs.h"

#include "app_routes.h"

namespace HomeTabs {

const QList<HomeTab> &all()
{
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
    Q_ASSERT(isValid(index));
    return all().at(index);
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
