/*
 * Indexes a room's assets for lookup by id and by tag key, and turns an asset row into the texts,
 * colours and chips of its card. The lookups hold positions in the asset list, so list and indexes
 * are replaced together in setAssets(). The card functions keep no state and work from their
 * arguments alone.
 */
#include "features/space_inventory/space_room_state.h"

#include "core/rfid_service.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

void SpaceRoomState::setAssets(QList<AssetRow> rows)
{
    assets = std::move(rows);
    indexById.clear();
    indexByTagKey.clear();
    indexById.reserve(assets.size());
    for (int i = 0; i < assets.size(); ++i) {
        const AssetRow &row = assets.at(i);
        const QString id = row.value(u"id"_s).toString();
        // Rows are visited in order and an id already present is skipped, so with duplicates the
        // earliest row wins.
        if (!indexById.contains(id)) indexById.insert(id, i);
        const QString key = RFIDService::tagKey(row.value(u"rfid_tag"_s).toString());
        // Untagged assets stay out of the index, or they would all share the empty key.
        if (!key.isEmpty() && !indexByTagKey.contains(key)) indexByTagKey.insert(key, i);
    }
}

const AssetRow *SpaceRoomState::asset(const QString &id) const
{
    const int index = indexOf(id);
    // Points into the list, so the result must not be kept across the next setAssets().
    return index < 0 ? nullptr : &assets.at(index);
}

namespace AssetCardFacts {

namespace {

// The fallback replaces null alone; an empty text in the column is returned as it is.
QString textOr(const AssetRow &asset, const QString &column, const QString &fallback)
{
    const QVariant value = asset.value(column);
    return value.isNull() ? fallback : value.toString();
}

QVariantMap chip(const QString &text, const QString &color)
{
    return {{u"text"_s, text}, {u"color"_s, color}};
}

} // namespace

QString name(const AssetRow &asset)
{
    return textOr(asset, u"name"_s, u"Unknown"_s);
}

QString qrCode(const AssetRow &asset)
{
    return textOr(asset, u"qr_code"_s, u""_s);
}

QString status(const AssetRow &asset)
{
    return textOr(asset, u"status"_s, u"-"_s);
}

QString statusColor(const QString &status)
{
    // Letter case is ignored, so "Active" gives green, while the "-" that stands for a null status
    // falls through to grey.
    const QString folded = status.toLower();
    if (folded == u"operational" || folded == u"active") return u"green"_s;
    if (folded == u"out-of-order") return u"red"_s;
    if (folded == u"under maintenance") return u"orange"_s;
    return u"grey"_s;
}

QString imageUrl(const AssetRow &asset)
{
    const QVariant attributes = asset.value(u"custom_attributes"_s);
    if (attributes.isNull()) return {};
    const QJsonDocument document = QJsonDocument::fromJson(attributes.toString().toUtf8());
    // Text that fails to parse yields a document that is not an object, so it ends here with no
    // picture.
    if (!document.isObject()) return {};
    const QJsonValue url = document.object().value(u"image_url"_s);
    return url.isString() ? url.toString() : QString();
}

QVariantList chips(bool found, bool pendingAudit, bool pendingCustody, int openWorkOrders)
{
    QVariantList result;
    if (pendingAudit)
        result.append(found ? chip(u"Audit Done"_s, u"green"_s) : chip(u"Pending Audit"_s, u"purple"_s));
    if (pendingCustody)
        result.append(found ? chip(u"Custody Reconciled"_s, u"green"_s)
                            : chip(u"Custody Pending"_s, u"blue"_s));
    // One order reads "1 Work Order", three read "3 Work Orders" and none adds no chip.
    if (openWorkOrders > 0)
        result.append(chip(u"%1 Work Order%2"_s.arg(openWorkOrders).arg(openWorkOrders == 1 ? u""_s : u"s"_s),
                           u"orange"_s));
    return result;
}

} // namespace AssetCardFacts
