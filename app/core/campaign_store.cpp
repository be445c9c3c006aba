/*
 * Reads and writes the local inventory tables for room audits through the shared AppDatabase
 * instance. The room lists and the expected and misplaced queries share one SQL expression for the
 * expected room, so they agree on where an asset belongs. saveReport writes the audit back, and
 * what it stores in actual_space and checked_at is what misplacedFindings and rooms read later.
 */
#include "core/campaign_store.h"

#include "core/database.h"
#include "core/time_util.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace CampaignStore {

namespace {

// The room an assignment expects its asset in.
const auto kExpectedSpace = u"COALESCE(ia.expected_space, a.space_id)"_s;

// An unset text becomes an invalid QVariant, which keeps it distinct from an empty string.
QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

QList<QVariantMap> campaigns()
{
    return AppDatabase::instance().query(u"SELECT * FROM inventory_campaigns"_s);
}

// The room is joined through the expected room, so a room without assignments gives no row. Both
// NULL and '' in checked_at count as unchecked: three assignments holding NULL, '' and a time give
// total_count 3 and checked_count 1.
QList<QVariantMap> rooms(const QString &campaignId)
{
    const QString sql =
        u"SELECT s.id AS space_id, s.name AS space_name, f.name AS floor_name, p.name AS property_name, "
        "COUNT(*) AS total_count, "
        "SUM(CASE WHEN ia.checked_at IS NOT NULL AND ia.checked_at != '' THEN 1 ELSE 0 END) "
        "AS checked_count "
        "FROM inventory_assignments ia "
        "JOIN assets a ON a.id = ia.asset_id "
        "JOIN spaces s ON s.id = "_s +
        kExpectedSpace +
        u" JOIN floors f ON f.id = s.floor_id "
        "JOIN properties p ON p.id = f.property_id "
        "WHERE ia.campaign_id = ? "
        "GROUP BY s.id, s.name, f.name, p.name"_s;
    return AppDatabase::instance().query(sql, {campaignId});
}

QList<QVariantMap> expectedItems(const QString &campaignId, const QString &spaceId)
{
    const QString sql = u"SELECT ia.id AS assignment_id, ia.variance, ia.notes, a.id AS asset_id, "
                        "a.name AS asset_name, a.rfid_tag, a.qr_code "
                        "FROM inventory_assignments ia JOIN assets a ON a.id = ia.asset_id "
                        "WHERE ia.campaign_id = ? AND "_s +
                        kExpectedSpace + u" = ? ORDER BY ia.rowid"_s;
    return AppDatabase::instance().query(sql, {campaignId, spaceId});
}

// The room is bound twice: once as the place found, once to leave out assets that belong there.
// The LEFT JOIN keeps a finding whose asset's current room is not held locally, with the original_
// columns null.
QList<QVariantMap> misplacedFindings(const QString &campaignId, const QString &spaceId)
{
    const QString sql = u"SELECT ia.id AS assignment_id, ia.variance, ia.notes, a.id AS asset_id, "
                        "a.name AS asset_name, a.rfid_tag, s.id AS original_space_id, "
                        "s.name AS original_space_name "
                        "FROM inventory_assignments ia JOIN assets a ON a.id = ia.asset_id "
                        "LEFT JOIN spaces s ON s.id = a.space_id "
                        "WHERE ia.campaign_id = ? AND ia.actual_space = ? AND "_s +
                        kExpectedSpace + u" != ? ORDER BY ia.rowid"_s;
    return AppDatabase::instance().query(sql, {campaignId, spaceId, spaceId});
}

// The key must already be upper-cased, as only the stored side is folded here. The campaign is
// tested in the join condition, not in WHERE, so an asset without an assignment in it is still
// found. The inner join on spaces leaves out assets whose room is not held locally.
std::optional<QVariantMap> assetByTagKey(const QString &campaignId, const QString &key)
{
    // The stored tag is upper-cased but not trimmed: a tag stored with spaces around it does not match.
    return AppDatabase::instance().queryOne(
        u"SELECT a.id AS asset_id, a.name AS asset_name, s.id AS original_space_id, "
        "s.name AS original_space_name, ia.id AS assignment_id, ia.variance, ia.notes "
        "FROM assets a JOIN spaces s ON s.id = a.space_id "
        "LEFT JOIN inventory_assignments ia ON ia.asset_id = a.id AND ia.campaign_id = ? "
        "WHERE UPPER(a.rfid_tag) = ? LIMIT 1"_s,
        {campaignId, key});
}

QStringList saveReport(const AuditReport &report)
{
    AppDatabase &db = AppDatabase::instance();
    QStringList created;
    db.transaction([&] {
        QSet<QString> taken;
        for (const AuditLine &line : report.lines) {
            const QString checkedAt = TimeUtil::nowIso();
            // A missing asset was seen nowhere, so its actual room is null; any other variance
            // records the audited room.
            const QVariant actualSpace =
                line.variance == u"Missing"_s ? QVariant() : QVariant(report.spaceId);
            if (!line.assignmentId.isEmpty()) {
                db.execute(u"UPDATE inventory_assignments SET actual_space = ?, variance = ?, notes = ?, "
                           "checked_at = ?, auditor_id = ?, synced = 0 WHERE id = ?"_s,
                           {actualSpace, line.variance, line.notes, checkedAt, orNull(report.auditorId),
                            line.assignmentId});
                continue;
            }
            // Two assets whose ids share their first eight characters, found in one millisecond,
            // would otherwise get the same id.
            qint64 ms = TimeUtil::now().toMSecsSinceEpoch();
            // For example, asset "a1b2c3d4-77" at millisecond 1700000000000 gets
            // "temp_1700000000000_a1b2c3d4"; if that id is taken, the next try ends its number in
            // 001.
            QString id;
            do {
                id = u"temp_%1_%2"_s.arg(ms++).arg(line.assetId.left(8));
            } while (taken.contains(id) ||
                     db.queryOne(u"SELECT 1 FROM inventory_assignments WHERE id = ?"_s, {id}));
            taken.insert(id);
            // An empty expected room is stored as NULL, so that COALESCE falls back to the asset's
            // own room when the row is read.
            db.execute(u"INSERT INTO inventory_assignments (id, campaign_id, asset_id, auditor_id, "
                       "expected_space, actual_space, variance, notes, checked_at, synced) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"_s,
                       {id, report.campaignId, line.assetId, orNull(report.auditorId),
                        line.expectedSpace.isEmpty() ? QVariant() : QVariant(line.expectedSpace), actualSpace,
                        line.variance, line.notes, checkedAt});
            created.append(id);
        }
    });
    return created;
}

} // namespace CampaignStore
