/*
 * Copies the ids, names and codes of a property, floor and space onto an asset.
 */
#include "asset_location.h"

void setAssetLocation(QJsonObject &asset, const QJsonObject &property, const QJsonObject &floor,
                      const QJsonObject &space)
{
    // Inserting an undefined value removes the key, so a field missing from a record also
    // disappears from the asset instead of keeping the old location's value.
    asset.insert("property_id", property.value("id"));
    asset.insert("property_name", property.value("name"));
    asset.insert("property_code", property.value("code"));
    asset.insert("property_epc_code", property.value("epc_code"));
    asset.insert("floor_id", floor.value("id"));
    asset.insert("floor_name", floor.value("name"));
    asset.insert("floor_level", floor.value("level"));
    asset.insert("space_id", space.value("id"));
    asset.insert("space_name", space.value("name"));
    asset.insert("space_type", space.value("space_type"));
    asset.insert("space_epc_code", space.value("epc_code"));
}
