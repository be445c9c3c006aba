#pragma once

#include "features/work_orders/work_order_list_model.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The home screen's "Orders" tab: the newest work orders of the local database, filtered by status, and
// a detail sheet to change a status, attach photos or open the asset. A status change goes to the server
// at once when it can and waits in the queue the manual synchronisation replays when it cannot.
class WorkOrdersScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
    Q_PROPERTY(QStringList filters READ filters CONSTANT)
    Q_PROPERTY(WorkOrderListModel *orders READ orders CONSTANT)

public:
    explicit WorkOrdersScreen(QObject *parent = nullptr);

    // The most work orders the tab lists.
    static constexpr int kLimit = 200;
    static inline const QString kAll = QStringLiteral("All");

    bool loading() const { return m_loading; }
    QString filter() const { return m_filter; }
    // "All", then every status in the order offered.
    static QStringList filters();
    WorkOrderListModel *orders() const { return m_orders; }
    const QList<QVariantMap> &workOrders() const { return m_workOrders; }
    QList<QVariantMap> filteredWorkOrders() const { return m_orders->visibleRows(); }

    // The date of an ISO-8601 time: its first ten characters, or "" for none or a shorter text.
    static QString formatDate(const QVariant &text);
    // Colour names the views map to the theme: "blue", "orange", "amber", "green", "teal", "red", "grey".
    static QString statusColor(const QString &status);
    static QString priorityColor(const QString &priority);

    // Reads the work orders again (on opening and by pull-to-refresh); the filter stays.
    Q_INVOKABLE void load();
    // A chip of the filter row: selects it and filters what is loaded, without reading again.
    Q_INVOKABLE void selectFilter(const QString &filter);
    void applyFilter();

    // A tap on a card: the detail sheet of that work order.
    Q_INVOKABLE ScreenAction showDetail(int row) { return showDetailTask(m_orders->rowAt(row)); }
    ScreenAction showDetailFor(const QVariantMap &workOrder) { return showDetailTask(workOrder); }
    // The asset's page, when the local register has the asset.
    ScreenAction showAssetDetail(const QVariantMap &workOrder) { return showAssetDetailTask(workOrder); }
    // Sends or queues the change, applies it locally and reloads. A second call for the same change
    // while the first is under way does nothing.
    ScreenAction updateStatus(const QString &id, const QString &status)
    {
        return updateStatusTask(id, status);
    }

signals:
    void loadingChanged();
    void filterChanged();

private:
    QCoro::Task<> showDetailTask(QVariantMap workOrder);
    QCoro::Task<> showAssetDetailTask(QVariantMap workOrder);
    QCoro::Task<> updateStatusTask(QString id, QString status);

    void setLoading(bool loading);

    WorkOrderListModel *m_orders;
    QList<QVariantMap> m_workOrders;
    QString m_filter = kAll;
    bool m_loading = true;
    QSet<QString> m_changing; // "id\nstatus" of the changes under way
};
