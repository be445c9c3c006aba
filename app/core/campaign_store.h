#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// Inventory campaigns and their assignments as the room audits read and write them. An assignment's
// expected room is its `expected_space`, or its asset's own room when the server left that empty.
// Every call belongs to the UI thread and raises DatabaseException on failure.
namespace CampaignStore {

// Every campaign held locally, in table order.
QList<QVariantMap> campaigns();

// The rooms of a campaign with their progress: space_id, space_name, floor_name, property_name,
// total_count and checked_count. Assignments whose asset, room, floor or property is not held locally
// are left out.
QList<QVariantMap> rooms(const QString &campaignId);

// The campaign's assignments expected in the room, with their assets: assignment_id, variance, notes,
// asset_id, asset_name, rfid_tag, qr_code.
QList<QVariantMap> expectedItems(const QString &campaignId, const QString &spaceId);

// Assets of other rooms already recorded as found in this one: assignment_id, variance, notes,
// asset_id, asset_name, rfid_tag, original_space_id, original_space_name (the asset's current room).
QList<QVariantMap> misplacedFindings(const QString &campaignId, const QString &spaceId);

// The first asset whose upper-cased stored tag equals the key, with its current room and its
// assignment in the campaign when it has one (assignment_id, variance, notes absent otherwise).
std::optional<QVariantMap> assetByTagKey(const QString &campaignId, const QString &key);

struct AuditLine {
    QString assetId;
    QString assignmentId; // empty for an asset the campaign did not list
    QString variance;     // "None", "Missing" or "Misplaced"
    QString notes;
    QString expectedSpace; // for a new row only: the room the asset is registered in
};

struct AuditReport {
    QString campaignId;
    QString spaceId;
    std::optional<QString> auditorId;
    QList<AuditLine> lines;
};

// Writes the report in one transaction, every row marked unsynced: assignments are updated, and an
// asset without one gets a new row with a "temp_" id. Returns the ids of the new rows.
QStringList saveReport(const AuditReport &report);

} // namespace CampaignStore
