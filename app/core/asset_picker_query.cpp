/*
 * Loads the picker's assets from the local database and filters them in memory as the user types a
 * query.
 */
#include "core/asset_picker_query.h"

#include "core/database.h"

namespace {

const QString kAll = QStringLiteral("SELECT * FROM assets ORDER BY name LIMIT ?");
const QString kTagged = QStringLiteral(
    "SELECT * FROM assets WHERE rfid_tag IS NOT NULL AND rfid_tag != '' ORDER BY name LIMIT ?");

} // namespace

QList<QVariantMap> AssetPickerQuery::load(bool showAllAssets)
{
    // The limit applies after the tag condition, so untagged assets take none of the 500 places.
    return AppDatabase::instance().query(showAllAssets ? kAll : kTagged, {kLimit});
}

bool AssetPickerQuery::matches(const QVariantMap &asset, const QString &loweredQuery)
{
    // Only the column values are lower-cased below; a query with capitals would miss.
    if (loweredQuery.isEmpty()) return true;
    static const QStringList columns = {QStringLiteral("name"), QStringLiteral("property_code"),
                                        QStringLiteral("space_name"), QStringLiteral("rfid_tag")};
    for (const QString &column : columns) {
        if (asset.value(column).toString().toLower().contains(loweredQuery)) return true;
    }
    return false;
}
