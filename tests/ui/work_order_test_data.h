#pragma once

#include "core/database.h"
#include "support/test_locations.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// Work orders for the work-orders tab's tests: asset "a1" of room s1 (see TestLocations) and rows with
// every column the table requires.
namespace WorkOrderTestData {

// The locations and the asset every work order here refers to.
inline void addAsset()
{
    TestLocations::addLocations();
    AppDatabase::instance().bulkInsert(
        "assets", {TestLocations::asset("a1", QVariant(), {{"name", "Chiller pump"}, {"status", "Active"}})});
}

// A work order on asset "a1"; an invalid QVariant in `overrides` stores NULL.
inline QVariantMap workOrder(const QString &id, const QVariantMap &overrides = {})
{
    QVariantMap row{{"id", id},
                    {"asset_id", "a1"},
                    {"asset_name", "Chiller pump"},
                    {"asset_rfid_tag", QVariant()},
                    {"asset_qr_code", "QR-HQ-000001"},
                    {"title", "Replace the seal of " + id},
                    {"description", "Leaks at the flange."},
                    {"priority", "High"},
                    {"status", "Open"},
                    {"assigned_to", "u-1"},
                    {"created_at", "2026-12-01T08:00:00.000"},
                    {"updated_at", "2026-12-01T08:00:00.000"},
                    {"attachments", "{}"}};
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

inline void addWorkOrders(const QList<QVariantMap> &rows)
{
    AppDatabase::instance().bulkInsert("work_orders", rows);
}

inline QString statusOf(const QString &id)
{
    return AppDatabase::instance()
        .queryOne("SELECT status FROM work_orders WHERE id = ?", {id})
        ->value("status")
        .toString();
}

inline QList<QVariantMap> queued()
{
    return AppDatabase::instance().query(
        "SELECT id, work_order_id, new_status, created_at FROM pending_wo_updates ORDER BY created_at, id");
}

} // namespace WorkOrderTestData
