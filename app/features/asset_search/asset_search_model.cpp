/*
 * Holds search results as variant maps and serves them to a list view by role. setRows() keeps the
 * equal rows at the top, removes the old ones from the first difference on and inserts the
 * remaining new ones, so the view never sees a full reset.
 */
#include "features/asset_search/asset_search_model.h"

AssetSearchModel::AssetSearchModel(QObject *parent) : QAbstractListModel(parent) {}

int AssetSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AssetSearchModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const QVariantMap &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.value(QStringLiteral("name")).toString();
    case PlaceRole:
        return row.value(QStringLiteral("property_code")).toString() + QStringLiteral(" — ") +
               row.value(QStringLiteral("space_name")).toString();
    case StatusRole:
        return row.value(QStringLiteral("status")).toString();
    case AssetIdRole:
        return row.value(QStringLiteral("id")).toString();
    default:
        return {};
    }
}

QHash<int, QByteArray> AssetSearchModel::roleNames() const
{
    return {{NameRole, "name"}, {PlaceRole, "place"}, {StatusRole, "status"}, {AssetIdRole, "assetId"}};
}

void AssetSearchModel::setRows(const QList<QVariantMap> &rows)
{
    // Typing one more letter usually keeps a prefix of the list; only the rest changes.
    qsizetype kept = 0;
    while (kept < m_rows.size() && kept < rows.size() && m_rows.at(kept) == rows.at(kept))
        ++kept;
    // With A, B, C shown and A, B, D, E arriving, kept is 2: C is removed, then D and E are
    // inserted at row 2. Equal lists emit nothing.
    if (kept < m_rows.size()) {
        beginRemoveRows({}, int(kept), int(m_rows.size() - 1));
        m_rows.resize(kept);
        endRemoveRows();
    }
    if (kept < rows.size()) {
        beginInsertRows({}, int(kept), int(rows.size() - 1));
        m_rows.append(rows.mid(kept));
        endInsertRows();
    }
}
