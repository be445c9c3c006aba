/*
 * Turns a work order from the server's JSON into a checked record and the record into a database
 * row. Members and columns share their names, so a renamed one has to be followed in both
 * fromJson() and toRow().
 */
#include "models/work_order.h"

#include "models/json_fields.h"

using namespace JsonFields;
using namespace Qt::StringLiterals;

namespace {

// Accepts any JSON type, not just an object: an empty list is stored as [] and the text a as "a",
// quotes included.
QString attachmentsText(const QJsonObject &json)
{
    const QJsonValue value = json.value("attachments"_L1);
    if (value.isUndefined() || value.isNull()) return u"{}"_s;
    if (hasLoneSurrogate(value))
        throwTypeError("attachments"_L1, u"JSON without unpaired surrogates"_s, value);
    return compactJson(value);
}

} // namespace

// The first bad member throws, and the half-filled local record is discarded with it, so callers
// get a complete record or none.
WorkOrder WorkOrder::fromJson(const QJsonObject &json)
{
    WorkOrder record;
    record.m_id = requiredText(json, "id"_L1);
    record.m_assetId = requiredText(json, "asset_id"_L1);
    record.m_assetName = requiredText(json, "asset_name"_L1);
    record.m_assetRfidTag = optionalText(json, "asset_rfid_tag"_L1);
    record.m_assetQrCode = requiredText(json, "asset_qr_code"_L1);
    record.m_title = requiredText(json, "title"_L1);
    record.m_description = requiredText(json, "description"_L1);
    record.m_priority = requiredText(json, "priority"_L1);
    record.m_status = requiredText(json, "status"_L1);
    record.m_assignedTo = requiredText(json, "assigned_to"_L1);
    record.m_createdAt = requiredText(json, "created_at"_L1);
    record.m_updatedAt = requiredText(json, "updated_at"_L1);
    record.m_attachments = attachmentsText(json);
    // A missing or null cost counts as 0.0, but a text such as "5" still throws.
    record.m_partsCost = numberOr(json, "parts_cost"_L1, 0.0);
    record.m_laborHours = numberOr(json, "labor_hours"_L1, 0.0);
    return record;
}

QVariantMap WorkOrder::toRow() const
{
    // QVariantMap sorts by key, so iteration starts at asset_id whatever the order of insertion.
    QVariantMap row;
    row.insert(u"id"_s, m_id);
    row.insert(u"asset_id"_s, m_assetId);
    row.insert(u"asset_name"_s, m_assetName);
    // Keeps an absent tag as NULL instead of an empty text.
    row.insert(u"asset_rfid_tag"_s, orNull(m_assetRfidTag));
    row.insert(u"asset_qr_code"_s, m_assetQrCode);
    row.insert(u"title"_s, m_title);
    row.insert(u"description"_s, m_description);
    row.insert(u"priority"_s, m_priority);
    row.insert(u"status"_s, m_status);
    row.insert(u"assigned_to"_s, m_assignedTo);
    row.insert(u"created_at"_s, m_createdAt);
    row.insert(u"updated_at"_s, m_updatedAt);
    row.insert(u"attachments"_s, m_attachments);
    row.insert(u"parts_cost"_s, m_partsCost);
    row.insert(u"labor_hours"_s, m_laborHours);
    return row;
}
