/*
 * Stores three assets for the QR scanner's tests and reads back the assets, queued records and
 * work orders found afterwards. addAssets() comes first and needs a database without these ids,
 * since it also writes the shared locations.
 */
#pragma once

#include "core/database.h"
#include "support/test_locations.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// A small register for the QR scanner's tests: the shared locations and three assets with QR codes.
namespace QrTestData {

// Property 1, level 2000, space 5, category 4, asset number 7.
inline const QString kTag = QStringLiteral("000120000005000400000007");

inline void addAssets()
{
    TestLocations::addLocations();
    // The rows cover three kinds of tag: a full 24-digit one, none at all, and a short text that
    // is not a digit string.
    AppDatabase::instance().bulkInsert(
        "assets",
        {TestLocations::asset("asset-0001-long-id", kTag,
                              {{"name", "Projector"},
                               {"qr_code", "QR-HQ-000001"},
                               {"status", "Active"},
                               {"updated_at", "2025-01-01T00:00:00.000"}}),
         TestLocations::asset("a-2", QVariant(), {{"name", "Desk"}, {"qr_code", "QR-HQ-000002"}}),
         TestLocations::asset("a-3", "LEGACY-77", {{"name", "Pump"}, {"qr_code", "QR-HQ-000003"}})});
}

inline QVariantMap assetById(const QString &id)
{
    // An unknown id gives an empty map, so a test can check isEmpty() for a missing asset.
    return AppDatabase::instance()
        .queryOne("SELECT * FROM assets WHERE id = ?", {id})
        .value_or(QVariantMap());
}

inline QList<QVariantMap> queued()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
}

inline QList<QVariantMap> workOrders()
{
    // Work orders whose id does not begin with "qrwo-" are left out.
    return AppDatabase::instance().query("SELECT * FROM work_orders WHERE id LIKE 'qrwo-%' ORDER BY rowid");
}

} // namespace QrTestData
