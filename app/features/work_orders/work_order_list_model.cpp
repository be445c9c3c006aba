/*
 * Serves work orders to QML through two lists: m_workOrders holds all the loaded rows, and
 * m_visible holds the indexes of those shown. A view row is looked up in m_visible first and the
 * result in m_workOrders, so filtering changes indexes and never moves the data. setWorkOrders()
 * replaces both lists and shows everything, so a caller with a filter must call filter() again
 * afterwards.
 */
#include "features/work_orders/work_order_list_model.h"

#include "features/work_orders/work_orders_screen.h"
#include "ui/visible_rows.h"

namespace {

QString text(const QVariantMap &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

WorkOrderListModel::WorkOrderListModel(QObject *parent) : QAbstractListModel(parent)
{
    // The count property reads rowCount(), so the signals for inserted, removed and reset rows are
    // passed on as its notification.
    connect(this, &QAbstractItemModel::rowsInserted, this, &WorkOrderListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &WorkOrderListModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &WorkOrderListModel::countChanged);
}

int WorkOrderListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant WorkOrderListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid or out-of-range index before it reaches the unchecked at() lookups below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const QVariantMap &row = m_workOrders.at(m_visible.at(index.row()));
    switch (role) {
    case IdRole:
        return text(row, "id");
    case Qt::DisplayRole:
    case TitleRole:
        return text(row, "title");
    case SubtitleRole:
        // "Pump" created at "2024-03-05T10:00:00Z" reads "Pump • 2024-03-05"; without a date the
        // separator stays at the end.
        return text(row, "asset_name") + QStringLiteral(" • ") +
               WorkOrdersScreen::formatDate(row.value(QStringLiteral("created_at")));
    case StatusRole:
        return text(row, "status");
    case StatusColorRole:
        return WorkOrdersScreen::statusColor(text(row, "status"));
    case PriorityRole:
        return text(row, "priority");
    case PriorityColorRole:
        return WorkOrdersScreen::priorityColor(text(row, "priority"));
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkOrderListModel::roleNames() const
{
    return {{IdRole, "orderId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {StatusRole, "status"},
            {StatusColorRole, "statusColor"},
            {PriorityRole, "priority"},
            {PriorityColorRole, "priorityColor"}};
}

void WorkOrderListModel::setWorkOrders(QList<QVariantMap> workOrders)
{
    // Both lists change inside the reset, so views never see indexes that belong to the previous
    // rows.
    beginResetModel();
    m_workOrders = std::move(workOrders);
    m_visible.resize(m_workOrders.size());
    for (int i = 0; i < m_visible.size(); ++i)
        m_visible[i] = i;
    endResetModel();
}

void WorkOrderListModel::filter(const QString &status)
{
    // Counting upwards keeps the indexes ascending, as m_visible requires. With statuses A, B, A
    // the filter "A" gives {0, 2}.
    QList<int> next;
    for (int i = 0; i < m_workOrders.size(); ++i) {
        if (status.isEmpty() || text(m_workOrders.at(i), "status") == status) next.append(i);
    }
    VisibleRows::merge(*this, m_visible, next);
}

QVariantMap WorkOrderListModel::rowAt(int row) const
{
    // The empty map for a bad row is what WorkOrdersScreen::showDetailTask() takes as nothing to
    // open.
    if (row < 0 || row >= m_visible.size()) return {};
    return m_workOrders.at(m_visible.at(row));
}

QList<QVariantMap> WorkOrderListModel::visibleRows() const
{
    QList<QVariantMap> rows;
    rows.reserve(m_visible.size());
    for (int index : m_visible)
        rows.append(m_workOrders.at(index));
    return rows;
}
