/*
 * Turns the server's inspection JSON into per-asset state, applies tag reads and hand decisions to
 * it, and builds the report to send back. fromJson fills the order, the statuses, the notes and
 * the tag index together, and the later methods rely on their sharing the same asset ids. The
 * changing methods return what they changed, so a caller can update just that.
 */
#include "features/checkout/checkout_inspection.h"

#include "core/rfid_service.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// The fallback covers absent, null and non-text values; an empty string is text and is kept.
QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

} // namespace

CheckoutInspection CheckoutInspection::fromJson(const QJsonObject &inspection)
{
    CheckoutInspection result;
    const QJsonValue id = inspection.value("id");
    // Seventeen digits keep a numeric id whole: 1234567 stays "1234567", where the default six
    // would give "1.23457e+06".
    result.m_id = id.isDouble() ? QString::number(id.toDouble(), 'g', 17) : id.toString();
    result.m_spaceName = textOr(inspection.value("space").toObject().value("name"), QStringLiteral("Room"));
    result.m_initialNotes = textOr(inspection.value("notes"), QString());
    for (const QJsonValue &value : inspection.value("items").toArray()) {
        const QJsonObject item = value.toObject();
        const QJsonObject asset = item.value("asset").toObject();
        const QString assetId = asset.value("id").toString();
        if (assetId.isEmpty()) continue;
        CheckoutItem entry{assetId, textOr(asset.value("name"), QStringLiteral("Unknown")), std::nullopt};
        if (asset.value("rfid_tag").isString()) entry.tag = asset.value("rfid_tag").toString();
        result.m_items.append(entry);
        // The first item of an asset decides its status and notes. Items A (Damaged), B, A
        // (Pending) leave three items, the order A, B, and A as Damaged.
        if (!result.m_order.contains(assetId)) {
            result.m_order.append(assetId);
            result.m_statuses.insert(assetId, textOr(item.value("status"), kPending));
            result.m_notes.insert(assetId, textOr(item.value("notes"), QString()));
        }
        if (entry.tag) {
            // One tag may belong to several assets, and a read then marks each of them that is
            // pending.
            QStringList &carriers = result.m_assetsByTag[RFIDService::tagKey(*entry.tag)];
            if (!carriers.contains(assetId)) carriers.append(assetId);
        }
    }
    return result;
}

QStringList CheckoutInspection::markRead(const QString &tag)
{
    QStringList changed;
    const QString key = RFIDService::tagKey(tag);
    // Listed tags that reduce to an empty key are indexed too, so an empty read must stop here or
    // it would mark them.
    if (key.isEmpty()) return changed;
    for (const QString &assetId : m_assetsByTag.value(key)) {
        // Only pending assets change, so one already Missing or Damaged keeps that status on a
        // later read.
        if (m_statuses.value(assetId) != kPending) continue;
        m_statuses.insert(assetId, kPresent);
        changed.append(assetId);
    }
    return changed;
}

QStringList CheckoutInspection::markUnreadMissing()
{
    QStringList changed;
    for (const QString &assetId : std::as_const(m_order)) {
        if (m_statuses.value(assetId) != kPending) continue;
        m_statuses.insert(assetId, kMissing);
        m_notes.insert(assetId, kUndetectedNote);
        changed.append(assetId);
    }
    return changed;
}

bool CheckoutInspection::setStatus(const QString &assetId, const QString &status)
{
    // Pending is not in the list, so a decided asset cannot go back to undecided.
    static const QStringList byHand{kPresent, kMissing, kDamaged};
    if (!m_statuses.contains(assetId) || !byHand.contains(status) || m_statuses.value(assetId) == status)
        return false;
    m_statuses.insert(assetId, status);
    return true;
}

bool CheckoutInspection::setNotes(const QString &assetId, const QString &notes)
{
    if (!m_notes.contains(assetId) || m_notes.value(assetId) == notes) return false;
    m_notes.insert(assetId, notes);
    return true;
}

QJsonObject CheckoutInspection::report(const QString &generalNotes) const
{
    QJsonArray items;
    // Walks the unique ids, so a repeated asset yields one entry. A status the server supplied and
    // nobody changed goes back as it came, except Pending.
    for (const QString &assetId : m_order) {
        const QString status = m_statuses.value(assetId);
        items.append(QJsonObject{{"assetId", assetId},
                                 {"status", status == kPending ? kPresent : status},
                                 {"notes", m_notes.value(assetId)}});
    }
    return {{"inspection_id", m_id}, {"items", items}, {"notes", generalNotes.trimmed()}};
}
