/*
 * Serves the assets of a room audit to a list view, with label, tone and note visibility derived
 * from each item's variance. Items are replaced together by reset(), added at the end, removed by
 * row or changed in place by setDecision(), and each change is announced through the model's
 * signals. The result of indexOf() can be passed straight to removeAt() or setDecision(), which
 * ignore rows out of range, -1 included.
 */
#include "features/campaigns/audit_items_model.h"

AuditItemsModel::AuditItemsModel(QObject *parent) : QAbstractListModel(parent) {}

int AuditItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QString AuditItemsModel::label(const QString &variance)
{
    // "None" means no deviation, so it is the one value that gets another wording; the others are
    // shown as they are.
    if (variance == QLatin1String("None")) return QStringLiteral("Present");
    return variance;
}

QString AuditItemsModel::tone(const QString &variance)
{
    if (variance == QLatin1String("None")) return QStringLiteral("success");
    if (variance == QLatin1String("Missing")) return QStringLiteral("error");
    if (variance == QLatin1String("Misplaced")) return QStringLiteral("warning");
    // "Pending" ends here, as does a value not named above.
    return QStringLiteral("textDisabled");
}

QVariant AuditItemsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const AuditItem &item = m_items.at(index.row());
    switch (role) {
    case AssetIdRole:
        return item.assetId;
    case NameRole:
        return item.assetName.isEmpty() ? QStringLiteral("Unknown") : item.assetName;
    case RfidRole:
        return item.rfidTag.isEmpty() ? QStringLiteral("No RFID") : QStringLiteral("RFID: ") + item.rfidTag;
    case VarianceRole:
        return item.variance;
    case VarianceLabelRole:
        return label(item.variance);
    case ToneRole:
        return tone(item.variance);
    case NoteRole:
        return item.note;
    case NotesShownRole:
        return item.variance != QLatin1String("None") && item.variance != QLatin1String("Pending");
    case ExpectedInRole:
        return QStringLiteral("Expected in: ") +
               (item.originalSpaceName.isEmpty() ? QStringLiteral("Unknown Room") : item.originalSpaceName);
    default:
        return {};
    }
}

QHash<int, QByteArray> AuditItemsModel::roleNames() const
{
    return {{AssetIdRole, "assetId"},
            {NameRole, "name"},
            {RfidRole, "rfid"},
            {VarianceRole, "variance"},
            {VarianceLabelRole, "varianceLabel"},
            {ToneRole, "tone"},
            {NoteRole, "note"},
            {NotesShownRole, "notesShown"},
            {ExpectedInRole, "expectedIn"}};
}

int AuditItemsModel::indexOf(const QString &assetId) const
{
    // If an id occurs twice, the first row is the one found.
    for (int row = 0; row < m_items.size(); ++row)
        if (m_items.at(row).assetId == assetId) return row;
    return -1;
}

void AuditItemsModel::reset(QList<AuditItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    emit countChanged();
}

void AuditItemsModel::append(AuditItem item)
{
    // The size is read before appending, because beginInsertRows needs the row the item is about
    // to take.
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(std::move(item));
    endInsertRows();
    emit countChanged();
}

void AuditItemsModel::removeAt(int row)
{
    if (row < 0 || row >= m_items.size()) return;
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void AuditItemsModel::setDecision(int row, const QString &variance, const QString &note)
{
    if (row < 0 || row >= m_items.size()) return;
    AuditItem &item = m_items[row];
    if (item.variance == variance && item.note == note) return;
    QList<int> roles{NoteRole};
    // These four roles are computed from the variance and have to be announced with it; a new role
    // that depends on the variance belongs here too. Going from "Pending" to "Missing" announces
    // five roles, while editing just the note announces NoteRole alone.
    if (item.variance != variance) roles += {VarianceRole, VarianceLabelRole, ToneRole, NotesShownRole};
    item.variance = variance;
    item.note = note;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, roles);
}
