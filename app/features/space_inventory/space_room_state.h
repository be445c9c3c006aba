#pragma once

#include "features/sweep/sweep_session.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

// What the space inventory knows of its room: the assets by name with their lookups and tasks (replaced
// by each load), and the findings (kept for the life of the screen).
struct SpaceRoomState {
    QList<AssetRow> assets;
    QHash<QString, int> indexById;     // first position of each id
    QHash<QString, int> indexByTagKey; // first asset carrying each tag key
    QHash<QString, QString> pendingAudits;
    QHash<QString, QString> pendingCustody;
    QHash<QString, QList<QVariantMap>> openWorkOrders;

    OrderedKeys found;      // asset ids, in the order found
    OrderedKeys unexpected; // tag keys, in the order read

    void setAssets(QList<AssetRow> rows);
    const AssetRow *asset(const QString &id) const;
    int indexOf(const QString &id) const { return indexById.value(id, -1); }
    int taskCount() const { return int(pendingAudits.size() + pendingCustody.size()); }
    int missingCount() const { return std::max(0, int(assets.size() - found.size())); }
};

// How an asset card shows its asset: status chip colours, task chips and picture. Colours are the names
// Theme.colorNamed() knows.
namespace AssetCardFacts {

QString name(const AssetRow &asset);   // "Unknown" when null
QString qrCode(const AssetRow &asset); // "" when null
QString status(const AssetRow &asset); // "-" when null
QString statusColor(const QString &status);
// The custom attributes' image_url when they are a JSON object holding a non-empty text one.
QString imageUrl(const AssetRow &asset);
// {text, color} per chip, in card order.
QVariantList chips(bool found, bool pendingAudit, bool pendingCustody, int openWorkOrders);

} // namespace AssetCardFacts
