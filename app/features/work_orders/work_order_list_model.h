#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The cards of the work-orders tab: every loaded work order, of which those with the chosen status are
// shown. A new filter removes and inserts the rows that change rather than rebuilding the list.
class WorkOrderListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the work-orders screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        StatusRole,
        StatusColorRole,
        PriorityRole,
        PriorityColorRole,
    };
    Q_ENUM(Role)

    explicit WorkOrderListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // New work orders, all shown until the next filter().
    void setWorkOrders(QList<QVariantMap> workOrders);
    // Shows the work orders whose status is exactly `status`, or all of them for an empty one.
    void filter(const QString &status);
    QVariantMap rowAt(int row) const;
    QList<QVariantMap> visibleRows() const;

signals:
    void countChanged();

private:
    friend struct VisibleRows;

    QList<QVariantMap> m_workOrders;
    QList<int> m_visible; // indexes into m_workOrders, ascending
};
