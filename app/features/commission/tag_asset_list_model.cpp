/*
 * Holds the entries of the tag list and turns each new set into small row changes. keyOf() gives
 * every entry an identity that outlasts changes to its title or code. setEntries() uses it to drop
 * rows no longer wanted, then walks the new list to update or insert, and resets the model if the
 * result still differs.
 */
#include "features/commission/tag_asset_list_model.h"

#include <QSet>
#include <QStringList>

TagAssetListModel::TagAssetListModel(QObject *parent) : QAbstractListModel(parent) {}

int TagAssetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TagAssetListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid index, one of another model and a row past the end, so at() below stays
    // in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const QVariantMap entry = m_entries.at(index.row()).toMap();
    switch (role) {
    case KindRole:
        return entry.value(QStringLiteral("kind"));
    case AssetIdRole:
        // The typed default gives the view an empty string where a heading has no such key,
        // instead of an undefined value.
        return entry.value(QStringLiteral("assetId"), QString());
    case TitleRole:
        return entry.value(QStringLiteral("title"));
    case CodeRole:
        return entry.value(QStringLiteral("code"), QString());
    case DoneRole:
        return entry.value(QStringLiteral("done"), false);
    case ToneRole:
        return entry.value(QStringLiteral("tone"), QString());
    }
    return {};
}

QHash<int, QByteArray> TagAssetListModel::roleNames() const
{
    return {{KindRole, "kind"}, {AssetIdRole, "assetId"}, {TitleRole, "title"},
            {CodeRole, "code"}, {DoneRole, "done"},       {ToneRole, "tone"}};
}

QString TagAssetListModel::keyOf(const QVariant &entry)
{
    // A heading by its group, an asset by its id and group: moving to "done" is a removal and an insertion.
    const QVariantMap map = entry.toMap();
    if (map.value(QStringLiteral("kind")) == QLatin1String("heading"))
        return QStringLiteral("#") + map.value(QStringLiteral("tone")).toString();
    // Asset "A1" has the key "pending:A1" before its tag is written and "done:A1" afterwards.
    return (map.value(QStringLiteral("done")).toBool() ? QStringLiteral("done:")
                                                       : QStringLiteral("pending:")) +
           map.value(QStringLiteral("assetId")).toString();
}

void TagAssetListModel::setEntries(const QVariantList &entries)
{
    QSet<QString> wanted;
    QStringList wantedOrder;
    for (const QVariant &entry : entries) {
        wantedOrder << keyOf(entry);
        wanted.insert(wantedOrder.constLast());
    }
    // Runs backwards so that a removal shifts only rows already checked: taking out row 2 of 4
    // moves old row 3 alone.
    for (int row = int(m_entries.size()) - 1; row >= 0; --row) {
        if (wanted.contains(keyOf(m_entries.at(row)))) continue;
        beginRemoveRows({}, row, row);
        m_entries.removeAt(row);
        endRemoveRows();
    }
    // Everything above the current row already matches the new list. With A, C shown and A, B, C
    // wanted, row 0 matches, row 1 finds C and inserts B before it, and row 2 then matches C.
    for (int row = 0; row < entries.size(); ++row) {
        if (row < m_entries.size() && keyOf(m_entries.at(row)) == wantedOrder.at(row)) {
            if (m_entries.at(row) != entries.at(row)) {
                m_entries[row] = entries.at(row);
                // Naming no roles tells the view that any of them may have changed.
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        m_entries.insert(row, entries.at(row));
        endInsertRows();
    }
    // Rows that changed their order (the register was reordered): start over.
    if (m_entries != entries) {
        // Going from A, B to B, A removes nothing, inserts B at the top and leaves B, A, B; the
        // surplus row is what leads here.
        beginResetModel();
        m_entries = entries;
        endResetModel();
    }
}
