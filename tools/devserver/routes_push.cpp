/*
 * Takes in two kinds of JSON lists, scan records and inventory audit results, and applies them to
 * the store. Both handlers work alike: the whole list is parsed first, and one malformed entry
 * ends the request with a 400 before anything is written. Then a single store batch logs the body
 * and applies the entries in list order. A scan of an unknown asset or an audit for an unknown
 * campaign does not stop the rest; its id goes back in the reply.
 */
#include "asset_location.h"
#include "request_fields.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QJsonArray>
#include <QUuid>
#include <algorithm>

using namespace RequestFields;

namespace {

const QJsonValue kNull = QJsonValue(QJsonValue::Null);

// Turns an absent value into JSON null, so the key is still written instead of being left out.
QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : kNull;
}

// One record of the device's offline queue.
struct SweepRecord {
    QString assetId;
    // For status, tag and space, absent means the device said nothing about them, and applySweep()
    // leaves the asset's value alone.
    std::optional<QString> scannedAt, rfidTag, qrCode, status, spaceId, scannedBy, photoUrl;
    bool unassignTag = false;
    // A maintenance check's notes and items, when the record is one.
    std::optional<QString> notes;
    std::optional<QJsonArray> checklist;
};

// [{"item": text, "passed": bool}, ...], or absent.
bool optionalChecklist(const QJsonObject &json, std::optional<QJsonArray> *out, QString *error)
{
    const QJsonValue value = json.value("checklist");
    if (value.isUndefined() || value.isNull()) return true;
    const auto valid = [](const QJsonValue &entry) {
        return entry.isObject() && entry.toObject().value("item").isString() &&
               entry.toObject().value("passed").isBool();
    };
    // toArray() gives an empty array for any other type, and all_of() accepts an empty one, so the
    // isArray() test below is what rejects a text or a number.
    const QJsonArray items = value.toArray();
    if (!value.isArray() || !std::all_of(items.begin(), items.end(), valid)) {
        *error = QStringLiteral("Field \"checklist\" must be a list of {\"item\": text, \"passed\": bool}");
        return false;
    }
    *out = items;
    return true;
}

// Builds the body of a log entry; none of it is stored on the asset. A record with notes but no
// checklist gets an empty list.
QJsonObject maintenanceCheck(const SweepRecord &record)
{
    return {{"asset_id", record.assetId},
            {"scanned_at", orNull(record.scannedAt)},
            {"status", orNull(record.status)},
            {"photo_url", orNull(record.photoUrl)},
            {"scanned_by", orNull(record.scannedBy)},
            {"notes", orNull(record.notes)},
            {"checklist", record.checklist.value_or(QJsonArray())}};
}

std::optional<SweepRecord> readSweep(const QJsonValue &value, QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("must be an object");
        return std::nullopt;
    }
    const QJsonObject json = value.toObject();
    SweepRecord record;
    // The chain stops at the first field that fails, so the error describes that one and the
    // half-filled record is dropped.
    if (!requiredText(json, "asset_id", &record.assetId, error) ||
        !optionalText(json, "scanned_at", &record.scannedAt, error) ||
        !optionalText(json, "rfid_tag", &record.rfidTag, error) ||
        !optionalText(json, "qr_code", &record.qrCode, error) ||
        !optionalText(json, "status", &record.status, error) ||
        !optionalText(json, "space_id", &record.spaceId, error) ||
        !optionalText(json, "scanned_by", &record.scannedBy, error) ||
        !optionalText(json, "photo_url", &record.photoUrl, error) ||
        !optionalBool(json, "unassign_tag", &record.unassignTag, error) ||
        !optionalText(json, "notes", &record.notes, error) ||
        !optionalChecklist(json, &record.checklist, error))
        return std::nullopt;
    return record;
}

// Places the asset in another known space; false when the space (or its floor or property) is unknown.
bool moveAsset(RecordTables &tables, QJsonObject &asset, const QString &spaceId)
{
    // All three lookups come before setAssetLocation(), so a failed move leaves the asset as it
    // was.
    const auto space = tables.record(Collection::Spaces, spaceId);
    if (!space) return false;
    const auto floor = tables.record(Collection::Floors, space->value("floor_id").toString());
    if (!floor) return false;
    const auto property = tables.record(Collection::Properties, floor->value("property_id").toString());
    if (!property) return false;
    setAssetLocation(asset, *property, *floor, *space);
    return true;
}

// Applies what the record says about its asset; false when the asset is unknown.
bool applySweep(RecordTables &tables, const SweepRecord &record)
{
    auto found = tables.record(Collection::Assets, record.assetId);
    if (!found) return false;
    QJsonObject asset = *found;
    // Collects whether the status, tag or move step altered the copy. The move step calls
    // moveAsset() ahead of "|| changed", since the other way round a new status or tag would skip
    // the move.
    bool changed = false;

    // An absent or blank status does not clear the one the asset has.
    if (record.status && !record.status->trimmed().isEmpty() &&
        asset.value("status").toString() != *record.status) {
        asset.insert("status", *record.status);
        changed = true;
    }

    // "CLEAR" is how the device writes down a removed tag; the old tag is kept as the previous one.
    const QJsonValue current = asset.value("rfid_tag");
    const bool hasTag = current.isString() && !current.toString().isEmpty();
    std::optional<QString> newTag;
    bool tagChanged = false;
    if (record.unassignTag || record.rfidTag == QLatin1String("CLEAR")) {
        // Removing a tag from an asset that has none is no change, so a repeated "CLEAR" leaves
        // the previous tag in place.
        tagChanged = hasTag;
    } else if (record.rfidTag && !record.rfidTag->trimmed().isEmpty() &&
               *record.rfidTag != current.toString()) {
        newTag = record.rfidTag;
        tagChanged = true;
    }
    if (tagChanged) {
        // With T1 on the asset, a record with T2 stores T1 as the legacy tag and T2 as the current
        // one, while "CLEAR" stores T1 and null. An asset without a tag keeps the legacy value it
        // had.
        if (hasTag) asset.insert("legacy_rfid_tag", current);
        asset.insert("rfid_tag", orNull(newTag));
        changed = true;
    }

    // A record from another room than the asset's means the device moved the asset there.
    if (record.spaceId && !record.spaceId->isEmpty() && *record.spaceId != asset.value("space_id").toString())
        changed = moveAsset(tables, asset, *record.spaceId) || changed;

    // The asset is known, so this is a success, but a record that was already applied does not
    // write the asset again.
    if (!changed) return true;
    // This is the time of the upload and not scanned_at, which can be much older when the record
    // waited in the offline queue.
    asset.insert("updated_at", RecordTables::nowText());
    tables.put(Collection::Assets, asset);
    if (tagChanged) {
        // Work orders carry their own copy of the asset's tag, so they have to follow a new or
        // cleared one.
        for (QJsonObject order :
             tables.findBy(Collection::WorkOrders, QStringLiteral("asset_id"), record.assetId)) {
            order.insert("asset_rfid_tag", asset.value("rfid_tag"));
            tables.put(Collection::WorkOrders, order);
        }
    }
    return true;
}

void mobileUpload(RequestContext &context, Store &store)
{
    const auto body = context.jsonArray();
    if (!body) return;
    QList<SweepRecord> records;
    for (qsizetype i = 0; i < body->size(); ++i) {
        QString error;
        const auto record = readSweep(body->at(i), &error);
        if (!record) {
            // The index counts from 0, so the first entry is reported as "Record 0".
            context.error(400, QStringLiteral("Record %1: %2").arg(i).arg(error));
            return;
        }
        records.append(*record);
    }
    QJsonArray unknown;
    store.batch([&](RecordTables &tables) {
        // Logs the whole body as received, including entries whose asset turns out to be unknown.
        tables.log(QStringLiteral("mobile-upload"), context.user().id, *body);
        for (const SweepRecord &record : records) {
            if (!applySweep(tables, record) && !unknown.contains(record.assetId))
                unknown.append(record.assetId);
            // Does not depend on applySweep(): a check of an unknown asset is logged too, and so
            // is one with an empty checklist.
            if (record.checklist || record.notes)
                tables.log(QStringLiteral("maintenance-check"), context.user().id, maintenanceCheck(record));
        }
    });
    // The count covers all parsed records, also those whose asset is listed as unknown.
    context.reply(200, QJsonObject{{"success", true},
                                   {"count", static_cast<int>(records.size())},
                                   {"unknownAssetIds", unknown}});
}

struct AuditResult {
    QString campaignId, assetId;
    std::optional<QString> auditorId, actualSpace, variance, notes;
};

std::optional<AuditResult> readAudit(const QJsonValue &value, QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("must be an object");
        return std::nullopt;
    }
    const QJsonObject json = value.toObject();
    AuditResult result;
    if (!requiredText(json, "campaign_id", &result.campaignId, error) ||
        !requiredText(json, "asset_id", &result.assetId, error) ||
        !optionalText(json, "auditor_id", &result.auditorId, error) ||
        !optionalText(json, "actual_space", &result.actualSpace, error) ||
        !optionalText(json, "variance", &result.variance, error) ||
        !optionalText(json, "notes", &result.notes, error))
        return std::nullopt;
    return result;
}

// Updates the campaign's assignment for the asset, or adds one for an asset found where the campaign
// did not expect it. False when the campaign is unknown.
bool applyAudit(RecordTables &tables, const AuditResult &result)
{
    if (!tables.record(Collection::InventoryCampaigns, result.campaignId)) return false;
    std::optional<QJsonObject> assignment;
    // An asset can have assignments in several campaigns, so the campaign is compared as well. If
    // more than one matches, the last one found is updated.
    for (const QJsonObject &existing :
         tables.findBy(Collection::InventoryAssignments, QStringLiteral("asset_id"), result.assetId))
        if (existing.value("campaign_id").toString() == result.campaignId) assignment = existing;
    if (!assignment) {
        // An unknown asset does not stop the audit: the new assignment then has null as its
        // expected space.
        const auto asset = tables.record(Collection::Assets, result.assetId);
        assignment = QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"campaign_id", result.campaignId},
                                 {"asset_id", result.assetId},
                                 {"expected_space", asset ? asset->value("space_id") : kNull}};
    }
    // These inserts overwrite what an earlier audit stored, and a field left out of the new result
    // becomes null. The expected space of an existing assignment is not touched.
    assignment->insert("auditor_id", orNull(result.auditorId));
    assignment->insert("actual_space", orNull(result.actualSpace));
    assignment->insert("variance", orNull(result.variance));
    assignment->insert("notes", orNull(result.notes));
    assignment->insert("checked_at", RecordTables::nowText());
    tables.put(Collection::InventoryAssignments, *assignment);
    return true;
}

void auditResults(RequestContext &context, Store &store)
{
    const auto body = context.jsonArray();
    if (!body) return;
    QList<AuditResult> results;
    for (qsizetype i = 0; i < body->size(); ++i) {
        QString error;
        const auto result = readAudit(body->at(i), &error);
        if (!result) {
            context.error(400, QStringLiteral("Record %1: %2").arg(i).arg(error));
            return;
        }
        results.append(*result);
    }
    // Each campaign id is listed once, however many results name it.
    QJsonArray unknown;
    store.batch([&](RecordTables &tables) {
        tables.log(QStringLiteral("inventory/assignments"), context.user().id, *body);
        for (const AuditResult &result : results)
            if (!applyAudit(tables, result) && !unknown.contains(result.campaignId))
                unknown.append(result.campaignId);
    });
    context.reply(200, QJsonObject{{"success", true},
                                   {"count", static_cast<int>(results.size())},
                                   {"unknownCampaignIds", unknown}});
}

} // namespace

void addPushRoutes(Router &router, Store &store)
{
    router.post(QStringLiteral("/api/sync/mobile-upload"), Access::User,
                [&store](RequestContext &context) { mobileUpload(context, store); });
    router.post(QStringLiteral("/api/inventory/assignments"), Access::User,
                [&store](RequestContext &context) { auditResults(context, store); });
}
