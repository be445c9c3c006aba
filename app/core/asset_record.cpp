/*
 * Reads and changes single asset rows and works out their net book value. Writing or clearing a
 * tag updates the asset and adds an unsynced row to offline_sweeps in one transaction, so the
 * local state and the queued change are stored together. Custom attributes live as JSON text in
 * one column, which also supplies the photo address. NetBookValue::of works only on the row and
 * date it is given and does not touch the database.
 */
#include "core/asset_record.h"

#include "core/database.h"
#include "core/time_util.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

namespace {

const QString kLoad = QStringLiteral("SELECT * FROM assets WHERE id = ?");
const QString kSetTag =
    QStringLiteral("UPDATE assets SET rfid_tag = ?, status = ?, updated_at = ? WHERE id = ?");
const QString kClearTag = QStringLiteral("UPDATE assets SET rfid_tag = NULL, updated_at = ? WHERE id = ?");
const QString kSetAttributes =
    QStringLiteral("UPDATE assets SET custom_attributes = ?, updated_at = ? WHERE id = ?");
const QString kInsertRecord =
    QStringLiteral("INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, space_id, scanned_by, "
                   "synced, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)");

QString textOrEmpty(const AssetRow &asset, const QString &column)
{
    const QVariant value = asset.value(column);
    return value.isNull() ? QStringLiteral("") : value.toString();
}

// Call inside the transaction that changes the asset. The space comes from the caller's row, and
// one time serves as both scanned_at and created_at.
void queueTagRow(const QString &kind, const AssetRow &asset, const QString &tag, const QString &userId,
                 const QString &time)
{
    const QString id = AssetRegister::assetId(asset);
    AppDatabase::instance().execute(kInsertRecord,
                                    {TimeUtil::queueId(kind, id), id, time, tag,
                                     textOrEmpty(asset, QStringLiteral("space_id")), userId, time});
}

// Numeric text such as "12.5" is converted; null or text like "n/a" gives the fallback.
double realOr(const QVariant &value, double fallback)
{
    if (value.isNull() || !value.isValid()) return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : fallback;
}

} // namespace

std::optional<AssetRow> AssetRecord::load(const QString &assetId)
{
    return AppDatabase::instance().queryOne(kLoad, {assetId});
}

void AssetRecord::recordTagWritten(const AssetRow &asset, const QString &epc, const QString &userId)
{
    const QString time = TimeUtil::nowIso();
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        db.execute(kSetTag, {epc, QStringLiteral("Active"), time, AssetRegister::assetId(asset)});
        queueTagRow(QStringLiteral("tag"), asset, epc, userId, time);
    });
}

void AssetRecord::recordTagCleared(const AssetRow &asset, const QString &userId)
{
    const QString time = TimeUtil::nowIso();
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        // Unlike writing a tag, clearing leaves the status as it was.
        db.execute(kClearTag, {time, AssetRegister::assetId(asset)});
        queueTagRow(QStringLiteral("unassign"), asset, kClearedTag, userId, time);
    });
}

QJsonObject AssetRecord::customAttributes(const AssetRow &asset)
{
    const QString text = asset.value(QStringLiteral("custom_attributes")).toString();
    if (text.isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Empty text, broken JSON and a JSON array all give an empty object.
    return document.isObject() ? document.object() : QJsonObject();
}

// Replaces the whole column, so a caller changing one key must start from the object
// customAttributes() returned.
void AssetRecord::saveCustomAttributes(const QString &assetId, const QJsonObject &attributes)
{
    const QString json = QString::fromUtf8(QJsonDocument(attributes).toJson(QJsonDocument::Compact));
    AppDatabase::instance().execute(kSetAttributes, {json, TimeUtil::nowIso(), assetId});
}

std::optional<QString> AssetRecord::photoUrl(const AssetRow &asset, const QString &serverUrl)
{
    const QJsonValue imageUrl = customAttributes(asset).value(QStringLiteral("image_url"));
    const QString url = imageUrl.isString() ? imageUrl.toString() : QString();
    if (url.isEmpty()) return std::nullopt;
    if (url.startsWith(QLatin1String("http"))) return url;
    // The two parts are joined without adding a slash, so a relative "/img/7.png" needs a server
    // address that does not end in one.
    return serverUrl + url;
}

NetBookValue NetBookValue::of(const AssetRow &asset, const QDate &today)
{
    NetBookValue nbv;
    nbv.cost = realOr(asset.value(QStringLiteral("acquisition_cost")), 0);
    nbv.salvage = realOr(asset.value(QStringLiteral("salvage_value")), 0);
    const QVariant life = asset.value(QStringLiteral("useful_life_months"));
    // Only a missing life becomes 60 months; a stored 0 stays 0.
    nbv.lifeMonths = life.isNull() || !life.isValid() ? 60 : life.toInt();

    const QVariant dateValue = asset.value(QStringLiteral("acquisition_date"));
    // Without a date or a cost the result keeps shown unset and carries only cost, salvage and
    // life.
    if (dateValue.isNull() || !dateValue.isValid() || nbv.cost == 0) return nbv;
    const QString dateText = dateValue.toString();
    // A date alone or a full timestamp, as the server may send either.
    QDate acquired = QDate::fromString(dateText, Qt::ISODate);
    if (!acquired.isValid()) acquired = QDateTime::fromString(dateText, Qt::ISODateWithMs).date();
    if (!acquired.isValid()) return nbv;

    nbv.shown = true;
    // Counts calendar months and ignores the day: from 31 January to 1 February is 1.
    nbv.elapsedMonths = (today.year() - acquired.year()) * 12 + (today.month() - acquired.month());
    nbv.salvageExceedsCost = nbv.salvage > nbv.cost;
    const double depreciable = std::max(nbv.cost - nbv.salvage, 0.0);
    // A life below one month means no depreciation, which also avoids dividing by zero.
    const double monthly = nbv.lifeMonths >= 1 ? depreciable / nbv.lifeMonths : 0.0;
    // Cost 1300, salvage 100 and 60 months give 1200 / 60 = 20 a month; after 13 months 260 is
    // written off and the value is 1040. A future purchase date gives negative months, held at 0.
    nbv.accumulated = std::clamp(nbv.elapsedMonths * monthly, 0.0, depreciable);
    // Must return before the clamp below, whose lower bound may not exceed its upper one.
    if (nbv.salvageExceedsCost) {
        nbv.value = nbv.cost;
        return nbv;
    }
    nbv.value = std::clamp(nbv.cost - nbv.accumulated, nbv.salvage, nbv.cost);
    // Also true from the start when salvage equals cost, as there is nothing to write off.
    nbv.fullyDepreciated = !(nbv.value > nbv.salvage);
    return nbv;
}
