/*
 * Stores a replacement tag locally by updating the asset row and adding an unsynced row to
 * offline_sweeps. A single clock reading fills updated_at, scanned_at and created_at, so the two
 * rows carry exactly the same time.
 */
#include "core/retag_record.h"

#include "core/database.h"
#include "core/time_util.h"

namespace {

const QString kUpdateAsset =
    QStringLiteral("UPDATE assets SET rfid_tag = ?, status = ?, updated_at = ? WHERE id = ?");
const QString kInsertRecord =
    QStringLiteral("INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, space_id, scanned_by, "
                   "synced, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)");

} // namespace

void RetagRecord::record(const QVariantMap &asset, const QString &newCode, const QString &userId)
{
    const QString id = asset.value(QStringLiteral("id")).toString();
    const QVariant space = asset.value(QStringLiteral("space_id"));
    // A missing key gives an invalid QVariant, which also counts as null; either way an empty
    // string is bound for space_id.
    const QString spaceId = space.isNull() ? QStringLiteral("") : space.toString();
    const QString time = TimeUtil::nowIso();
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        db.execute(kUpdateAsset, {newCode, QStringLiteral("Active"), time, id});
        db.execute(kInsertRecord, {TimeUtil::queueId(QStringLiteral("retag"), id), id, time, newCode, spaceId,
                                   userId, time});
    });
}
