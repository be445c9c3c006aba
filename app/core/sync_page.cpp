#include "core/sync_page.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/last_pull_mark.h"
#include "core/reply_json.h"
#include "models/asset.h"
#include "models/json_fields.h"
#include "models/user.h"
#include "models/work_order.h"

#include <QHash>
#include <QJsonArray>
#include <type_traits>

using namespace Qt::StringLiterals;
using JsonFields::optionalText;
using JsonFields::orNull;
using JsonFields::requiredInteger;
using JsonFields::requiredText;

namespace {

// Location rows in the order their ids first appear, so that a page is written the same way every time.
// Each row is built from one asset of the page, and only once the page is converted: most assets
// repeat a location already seen.
class LocationRows {
public:
    // The first asset for an id is kept, unless `replace` asks for the latest one.
    void add(const QString &id, qsizetype asset, bool replace)
    {
        const auto found = m_index.constFind(id);
        if (found == m_index.cend()) {
            m_index.insert(id, m_assets.size());
            m_assets.append(asset);
        } else if (replace) {
            m_assets[*found] = asset;
        }
    }
    template <typename ToRow> QList<QVariantMap> rows(const QList<Asset> &assets, ToRow toRow) const
    {
        QList<QVariantMap> rows;
        rows.reserve(m_assets.size());
        for (const qsizetype asset : m_assets)
            rows.append(toRow(assets.at(asset)));
        return rows;
    }

private:
    QHash<QString, qsizetype> m_index;
    QList<qsizetype> m_assets;
};

QVariantMap propertyRow(const Asset &asset)
{
    return {{u"id"_s, asset.propertyId()},
            {u"name"_s, asset.propertyName()},
            {u"code"_s, asset.propertyCode()},
            {u"epc_code"_s, asset.propertyEpcCode()},
            {u"created_at"_s, asset.createdAt()}};
}

QVariantMap floorRow(const Asset &asset)
{
    return {{u"id"_s, asset.floorId()},
            {u"property_id"_s, asset.propertyId()},
            {u"name"_s, asset.floorName()},
            {u"level"_s, asset.floorLevel()}};
}

QVariantMap spaceRow(const Asset &asset)
{
    return {{u"id"_s, asset.spaceId()},
            {u"floor_id"_s, asset.floorId()},
            {u"name"_s, asset.spaceName()},
            {u"space_type"_s, asset.spaceType()},
            {u"epc_code"_s, asset.spaceEpcCode()}};
}

QJsonArray requiredList(const QJsonObject &reply, QLatin1String key)
{
    const QJsonValue value = reply.value(key);
    if (!value.isArray()) JsonFields::throwTypeError(key, u"a list"_s, value);
    return value.toArray();
}

// Optional lists: missing or null is an empty list; anything else must be a list.
QJsonArray optionalList(const QJsonObject &reply, QLatin1String key)
{
    const QJsonValue value = reply.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    return requiredList(reply, key);
}

// Runs `toRow` on each element of a list, naming the element in any error.
template <typename ToRow> auto convertList(const QJsonArray &list, QLatin1String key, ToRow toRow)
{
    QList<std::invoke_result_t<ToRow, const QJsonObject &>> rows;
    rows.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue element = list.at(i);
        try {
            if (!element.isObject())
                throw TypeError(u"expected an object, got %1"_s.arg(JsonFields::describe(element)));
            rows.append(toRow(element.toObject()));
        } catch (const TypeError &error) {
            throw TypeError(u"%1[%2]: %3"_s.arg(key).arg(i).arg(error.message()));
        }
    }
    return rows;
}

QVariantMap templateRow(const QJsonObject &json)
{
    return {{u"id"_s, requiredText(json, "id"_L1)},
            {u"canonical_name"_s, requiredText(json, "canonical_name"_L1)},
            {u"category"_s, requiredText(json, "category"_L1)},
            {u"description"_s, JsonFields::textOr(json, "description"_L1, QString(u""_s))}};
}

QVariantMap campaignRow(const QJsonObject &json)
{
    return {{u"id"_s, requiredText(json, "id"_L1)},
            {u"name"_s, requiredText(json, "name"_L1)},
            {u"year"_s, requiredInteger(json, "year"_L1)},
            {u"start_date"_s, requiredText(json, "start_date"_L1)},
            {u"end_date"_s, requiredText(json, "end_date"_L1)},
            {u"status"_s, requiredText(json, "status"_L1)},
            {u"created_at"_s, requiredText(json, "created_at"_L1)},
            {u"created_by"_s, requiredText(json, "created_by"_L1)}};
}

QVariantMap assignmentRow(const QJsonObject &json)
{
    return {{u"id"_s, requiredText(json, "id"_L1)},
            {u"campaign_id"_s, requiredText(json, "campaign_id"_L1)},
            {u"asset_id"_s, requiredText(json, "asset_id"_L1)},
            {u"auditor_id"_s, orNull(optionalText(json, "auditor_id"_L1))},
            {u"expected_space"_s, orNull(optionalText(json, "expected_space"_L1))},
            {u"actual_space"_s, orNull(optionalText(json, "actual_space"_L1))},
            {u"variance"_s, orNull(optionalText(json, "variance"_L1))},
            {u"notes"_s, orNull(optionalText(json, "notes"_L1))},
            {u"checked_at"_s, orNull(optionalText(json, "checked_at"_L1))},
            {u"synced"_s, 1}};
}

// Replaces both campaign tables with the page's lists. Audit results recorded here and not yet pushed
// (synced = 0) are put back, winning over the server's row of the same id, together with their
// campaigns when the page no longer lists them. Inside the page's transaction: they are never absent
// on disk.
void replaceCampaigns(AppDatabase &db, const PulledPage &page)
{
    const QList<QVariantMap> pending =
        db.query(u"SELECT * FROM inventory_assignments WHERE synced = 0 ORDER BY rowid"_s);
    const QList<QVariantMap> pendingCampaigns =
        db.query(u"SELECT * FROM inventory_campaigns WHERE id IN "
                 "(SELECT campaign_id FROM inventory_assignments WHERE synced = 0) ORDER BY rowid"_s);
    db.clearTable(u"inventory_campaigns"_s);
    db.clearTable(u"inventory_assignments"_s);
    db.insertRows(u"inventory_campaigns"_s, pendingCampaigns);
    db.insertRows(u"inventory_campaigns"_s, page.campaigns);
    db.insertRows(u"inventory_assignments"_s, page.assignments);
    db.insertRows(u"inventory_assignments"_s, pending);
}

// A page that claims more yet cannot move the pull on: it is empty, or it hands back the cursor it was
// asked with. Following it would request the same page for ever.
bool repeatsItself(const QJsonObject &reply, const std::optional<QString> &cursor)
{
    if (reply.value("hasMore"_L1) != QJsonValue(true)) return false;
    const QJsonValue timestamp = reply.value("serverTimestamp"_L1);
    if (cursor && timestamp.isString() && timestamp.toString() == *cursor) return true;
    for (const QLatin1String key : {"assets"_L1, "workOrders"_L1, "users"_L1}) {
        const QJsonValue list = reply.value(key);
        if (!list.isArray() || !list.toArray().isEmpty()) return false;
    }
    return true;
}

} // namespace

namespace SyncPage {

QJsonObject decodeReply(const QByteArray &body, const std::optional<QString> &cursor)
{
    const QJsonValue reply = ReplyJson::decodeReply(body);
    if (!reply.isObject())
        throw TypeError(u"the pull reply must be an object, got %1"_s.arg(JsonFields::describe(reply)));
    if (repeatsItself(reply.toObject(), cursor))
        throw FormatException(u"The server repeated a page; synchronisation stopped"_s);
    return reply.toObject();
}

PulledPage convert(const QJsonObject &reply)
{
    PulledPage page;
    // The shape of the reply first, so that a broken reply is refused before any record work.
    const QJsonArray assets = requiredList(reply, "assets"_L1);
    const QJsonArray workOrders = requiredList(reply, "workOrders"_L1);
    const QJsonArray users = requiredList(reply, "users"_L1);
    page.serverTimestamp = requiredText(reply, "serverTimestamp"_L1);
    const QJsonValue hasMore = reply.value("hasMore"_L1);
    if (!hasMore.isBool()) JsonFields::throwTypeError("hasMore"_L1, u"a boolean"_s, hasMore);
    page.hasMore = hasMore.toBool();
    const QJsonArray templates = optionalList(reply, "templates"_L1);
    const QJsonArray campaigns = optionalList(reply, "campaigns"_L1);
    const QJsonArray assignments = optionalList(reply, "assignments"_L1);

    LocationRows properties, floors, spaces;
    page.assets =
        convertList(assets, "assets"_L1, [](const QJsonObject &json) { return Asset::fromJson(json); });
    for (qsizetype i = 0; i < page.assets.size(); ++i) {
        const Asset &asset = page.assets.at(i);
        properties.add(asset.propertyId(), i, true);
        floors.add(asset.floorId(), i, false);
        spaces.add(asset.spaceId(), i, false);
    }
    page.properties = properties.rows(page.assets, propertyRow);
    page.floors = floors.rows(page.assets, floorRow);
    page.spaces = spaces.rows(page.assets, spaceRow);
    page.workOrders = convertList(workOrders, "workOrders"_L1,
                                  [](const QJsonObject &json) { return WorkOrder::fromJson(json).toRow(); });
    page.users =
        convertList(users, "users"_L1, [](const QJsonObject &json) { return User::fromJson(json).toRow(); });
    page.templates = convertList(templates, "templates"_L1, templateRow);
    page.campaigns = convertList(campaigns, "campaigns"_L1, campaignRow);
    page.assignments = convertList(assignments, "assignments"_L1, assignmentRow);
    return page;
}

void store(AppDatabase &db, const PulledPage &page, const QString &user)
{
    // One commit per page: a page is on disk whole or not at all, and a commit (a sync of the log) is
    // the dearest part of a small write.
    db.transaction([&] {
        // Most locations repeat from earlier pages: written only where they changed.
        db.updateOrInsertRows(u"properties"_s, page.properties);
        db.updateOrInsertRows(u"floors"_s, page.floors);
        db.updateOrInsertRows(u"spaces"_s, page.spaces);
        db.insertAssets(page.assets);
        db.insertRows(u"work_orders"_s, page.workOrders);
        db.insertRows(u"users"_s, page.users);
        // An absent or empty list leaves the templates as they are.
        if (!page.templates.isEmpty()) db.insertRows(u"asset_templates"_s, page.templates);
        replaceCampaigns(db, page);
        LastPullMark::write(db, page.serverTimestamp, user);
    });
}

void store(const PulledPage &page, const QString &user)
{
    store(AppDatabase::instance(), page, user);
}

} // namespace SyncPage
