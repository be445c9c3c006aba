#pragma once

#include "app_routes.h"

#include <QString>
#include <QVariantMap>
#include <functional>

class Screen;

// Routes whose screen is built for one database row (an asset's page opened from a list of assets).
// The feature owning such a screen registers its factory at start-up; until then the route is absent
// and callers leave the tap without effect.
namespace RowRoutes {

using Factory = std::function<Screen *(const QVariantMap &row)>;

inline const QString &assetDetail = Routes::assetDetail;
inline const QString &retagAsset = Routes::retagAsset;
inline const QString &maintenanceChecklist = Routes::maintenanceChecklist;
inline const QString &spaceInventory = Routes::spaceInventory;

void registerRoute(const QString &route, Factory factory); // an empty factory removes the route
bool hasRoute(const QString &route);
// A new screen for the row, or null when the route is not registered.
Screen *create(const QString &route, const QVariantMap &row);

} // namespace RowRoutes
