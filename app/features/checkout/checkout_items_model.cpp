/*
 * Serves the items of a borrowed CheckoutInspection as list rows, with no copy of its own. Every
 * read looks the value up in the inspection, so a view learns of a change when assetsChanged()
 * announces the ids concerned.
 */
#include "features/checkout/checkout_items_model.h"

CheckoutItemsModel::CheckoutItemsModel(const CheckoutInspection *inspection, QObject *parent)
    : QAbstractListModel(parent), m_inspection(inspection)
{}

int CheckoutItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_inspection->items().size());
}

QVariant CheckoutItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_inspection->items().size()) return {};
    const CheckoutItem &item = m_inspection->items().at(index.row());
    switch (role) {
    case AssetIdRole:
        return item.assetId;
    case NameRole:
        return item.name;
    case TagRole:
        // Stands in for an absent tag only; a tag that is present but empty is shown as it is.
        return item.tag.value_or(QStringLiteral("No RFID"));
    case StatusRole:
        return m_inspection->status(item.assetId);
    case NotesRole:
        return m_inspection->notes(item.assetId);
    default:
        return {};
    }
}

QHash<int, QByteArray> CheckoutItemsModel::roleNames() const
{
    return {{AssetIdRole, "assetId"},
            {NameRole, "name"},
            {TagRole, "tag"},
            {StatusRole, "status"},
            {NotesRole, "notes"}};
}

void CheckoutItemsModel::assetsChanged(const QStringList &assetIds)
{
    if (assetIds.isEmpty()) return;
    const QList<CheckoutItem> &items = m_inspection->items();
    // The loop goes on after a match, so an id that sits on two rows refreshes both.
    for (int row = 0; row < items.size(); ++row)
        if (assetIds.contains(items.at(row).assetId))
            emit dataChanged(index(row), index(row), {StatusRole, NotesRole});
}
