#pragma once

#include "core/asset_register.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>

// What the asset page reads and writes for one asset beyond the register's shared calls: the fresh row,
// its tag (written or cleared, each with its queue row in the same transaction) and its photo reference.
// Every call throws DatabaseException when the database fails and belongs to the UI thread.
class AssetRecord {
public:
    static std::optional<AssetRow> load(const QString &assetId);

    // The new code on the asset (its status becomes "Active") and a "tag" row carrying it.
    static void recordTagWritten(const AssetRow &asset, const QString &epc, const QString &userId);
    // No tag on the asset any more (its status stays) and an "unassign" row with the tag "CLEAR".
    static void recordTagCleared(const AssetRow &asset, const QString &userId);

    // The custom-attributes object of the row: empty when the text is empty, null, not JSON or not an object.
    static QJsonObject customAttributes(const AssetRow &asset);
    static void saveCustomAttributes(const QString &assetId, const QJsonObject &attributes);

    // The photo's absolute URL from "image_url" of the custom attributes: as stored when it begins with
    // "http", else the server address immediately followed by it. Nothing when there is no photo.
    static std::optional<QString> photoUrl(const AssetRow &asset, const QString &serverUrl);

    static inline const QString kClearedTag = QStringLiteral("CLEAR");
};

// The straight-line net book value shown on the asset page, computed for a day (only its month counts).
struct NetBookValue {
    bool shown = false;
    double cost = 0;
    double salvage = 0;
    int lifeMonths = 60;
    int elapsedMonths = 0;
    double accumulated = 0;
    double value = 0;
    // Salvage above cost leaves no range to depreciate in: the cost stands as the value.
    bool salvageExceedsCost = false;
    bool fullyDepreciated = false;

    static NetBookValue of(const AssetRow &asset, const QDate &today);
};
