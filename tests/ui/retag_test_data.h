#pragma once

#include "core/database.h"
#include "core/epc_codec.h"
#include "support/test_locations.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// The re-tag tests' register: the shared locations and a few assets of room s1 with EPC numbers for
// their place, and a clock whose milliseconds give the local asset number 42.
namespace RetagTestData {

// Property 7, level 2000, space 5, category Furniture (4), number n.
inline QString oldTag(int n)
{
    return EpcCodec::generate({7, 2000, 5, 4, n});
}

inline QVariantMap taggedAsset(const QString &id, const QString &name, const QVariant &tag,
                               const QVariantMap &overrides = {})
{
    QVariantMap row = TestLocations::asset(id, tag, overrides);
    row.insert("name", name);
    if (!overrides.contains("property_epc_code")) row.insert("property_epc_code", 7);
    if (!overrides.contains("space_epc_code")) row.insert("space_epc_code", 5);
    return row;
}

inline void addAssets(const QList<QVariantMap> &rows)
{
    AppDatabase::instance().bulkInsert("assets", rows);
}

inline QVariantMap assetRow(const QString &id)
{
    return AppDatabase::instance()
        .queryOne("SELECT * FROM assets WHERE id = ?", {id})
        .value_or(QVariantMap());
}

inline QList<QVariantMap> queued()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
}

// 17 × 99999999 + 41 ms after 1970: the local asset number is 42.
inline QDateTime fixedNow()
{
    return QDateTime::fromMSecsSinceEpoch(Q_INT64_C(99999999) * 17 + 41);
}

} // namespace RetagTestData
