#pragma once

#include <QJsonObject>

// Assets carry their location's names and codes along (clients build their location tables from
// them), so placing an asset writes all of them from the space, floor and property records.
void setAssetLocation(QJsonObject &asset, const QJsonObject &property, const QJsonObject &floor,
                      const QJsonObject &space);
