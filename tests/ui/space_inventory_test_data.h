/*
 * Seeds and reads back rows through the shared AppDatabase instance, with no service or screen in
 * between. The add functions write the state a test starts from, and the lookups query again on
 * each call, so they show the database as it is at that moment. Everything goes to the one current
 * database, so rows from earlier calls stay visible to later ones until something clears them.
 */
#pragma once

#include "core/database.h"
#include "support/test_locations.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Rows around one room for the space inventory's tests: the shared locations (room s1 "Room 101" on
// floor "Ground" of "Head Office"), its assets, and the tasks that may wait on them.
namespace SpaceInventoryTestData {

using TestLocations::addLocations;
using TestLocations::asset;

inline void addAssets(const QList<QVariantMap> &rows)
{
    AppDatabase::instance().bulkInsert("assets", rows);
}

// Leaving out variance passes an invalid QVariant, Qt's way to say NULL. Each assignment expects
// its asset in room s1 and starts with synced at 1.
inline void addAssignment(const QString &id, const QString &assetId, const QString &campaignId,
                          const QVariant &variance = QVariant())
{
    AppDatabase::instance().bulkInsert("inventory_assignments", {{{"id", id},
                                                                  {"campaign_id", campaignId},
                                                                  {"asset_id", assetId},
                                                                  {"expected_space", "s1"},
                                                                  {"variance", variance},
                                                                  {"synced", 1}}});
}

// The row names its asset by QR code alone, so the caller passes the code and not the asset id.
inline void addCustody(const QString &qrCode, const QString &action = "ACCEPT")
{
    AppDatabase::instance().execute("INSERT INTO pending_custody_actions (qr_code, action, timestamp) VALUES "
                                    "(?, ?, '2026-01-01T00:00:00')",
                                    {qrCode, action});
}

// The texts derive from the ids: id "w1" with asset "a1" gives title "Fix w1", name "Asset a1" and
// code "QR-a1".
inline void addWorkOrder(const QString &id, const QString &assetId, const QString &status)
{
    AppDatabase::instance().bulkInsert("work_orders", {{{"id", id},
                                                        {"asset_id", assetId},
                                                        {"asset_name", "Asset " + assetId},
                                                        {"asset_qr_code", "QR-" + assetId},
                                                        {"title", "Fix " + id},
                                                        {"description", ""},
                                                        {"priority", "Medium"},
                                                        {"status", status},
                                                        {"assigned_to", "u1"},
                                                        {"created_at", "2026-01-01T00:00:00"},
                                                        {"updated_at", "2026-01-01T00:00:00"}}});
}

// Sorting by rowid keeps the rows in insertion order, which SQL doesn't promise without it.
inline QList<QVariantMap> records()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
}

// An unknown asset and a NULL status both give an empty string.
inline QString statusOf(const QString &assetId)
{
    const auto row = AppDatabase::instance().queryOne("SELECT status FROM assets WHERE id = ?", {assetId});
    return row ? row->value("status").toString() : QString();
}

// An unknown id gives an empty map, so each value read from it is invalid.
inline QVariantMap assignment(const QString &id)
{
    return AppDatabase::instance()
        .queryOne("SELECT * FROM inventory_assignments WHERE id = ?", {id})
        .value_or(QVariantMap());
}

// COUNT(*) yields one row even for an empty table, so the result is read without checking for a
// missing row.
inline int custodyCount()
{
    return AppDatabase::instance()
        .queryOne("SELECT COUNT(*) AS n FROM pending_custody_actions")
        ->value("n")
        .toInt();
}

} // namespace SpaceInventoryTestData
