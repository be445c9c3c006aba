#pragma once

#include "features/checkout/checkout_inspection.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The items of a checkout inspection as the sweep page lists them, one row per item. Rows change in
// place, so a notes field being typed in keeps its cursor.
class CheckoutItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CheckoutSweepScreen")

public:
    enum Role { AssetIdRole = Qt::UserRole + 1, NameRole, TagRole, StatusRole, NotesRole };

    CheckoutItemsModel(const CheckoutInspection *inspection, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row of these assets shows its status and notes anew.
    void assetsChanged(const QStringList &assetIds);

private:
    const CheckoutInspection *m_inspection;
};
