#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// What the asset picker offers: at most kLimit assets by name, all of them or only the tagged ones.
class AssetPickerQuery {
public:
    static constexpr int kLimit = 500;

    // Throws DatabaseException when the database fails.
    static QList<QVariantMap> load(bool showAllAssets);

    // Whether the lower-cased query is part of the asset's name, property code, space name or tag
    // (lower-cased; a missing value counts as empty). An empty query matches every asset.
    static bool matches(const QVariantMap &asset, const QString &loweredQuery);
};
