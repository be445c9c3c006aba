/*
 * Reads one room's inventory from the local database and writes back the outcome of a sweep. load
 * fetches the room and hands its assets, in name order, to three task queries, which share
 * queryInChunks to split long lists. submit takes audit and custody maps of the shape those
 * queries return and works through the assets in one transaction, without looking the tasks up
 * again. The code lookups and moveToRoom are single statements that stand apart from this path.
 */
#include "core/space_inventory_store.h"

#include "core/database.h"
#include "core/time_util.h"

using namespace Qt::StringLiterals;

namespace SpaceInventoryStore {

namespace {

const QString kId = u"id"_s;
const QString kAssetId = u"asset_id"_s;
const QString kQrCode = u"qr_code"_s;
const QString kRfidTag = u"rfid_tag"_s;

// The nine placeholders must stay in the order in which submit lists its values; the submission's
// time fills both scanned_at and created_at.
const QString kInsertRecord =
    u"INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, qr_code, status, space_id, scanned_by, "
    "synced, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"_s;
const QString kSetStatus = u"UPDATE assets SET status = ? WHERE id = ?"_s;
// Setting synced back to 0 marks the row as a result not yet pushed, which replaceCampaigns puts
// back when a pull replaces the table.
const QString kCloseAudit =
    u"UPDATE inventory_assignments SET variance = ?, actual_space = ?, checked_at = ?, auditor_id = ?, "
    "synced = 0 WHERE asset_id = ? AND campaign_id = ?"_s;
const QString kDropCustody = u"DELETE FROM pending_custody_actions WHERE qr_code = ?"_s;

// Runs `sqlBefore` + "(?, ?, …)" + `sqlAfter` once per chunk of values and hands every row read to
// `onRow`, chunks in order.
template <typename OnRow>
void queryInChunks(const QString &sqlBefore, const QString &sqlAfter, const QStringList &values, OnRow onRow)
{
    AppDatabase &db = AppDatabase::instance();
    // 1200 values run as chunks of 500, 500 and 200. An empty list runs no query, so an empty IN
    // list never reaches the database. An ORDER BY in `sqlAfter` sorts within a chunk, not across
    // chunks.
    for (qsizetype start = 0; start < values.size(); start += kChunkSize) {
        const qsizetype count = std::min<qsizetype>(kChunkSize, values.size() - start);
        QString placeholders;
        // Three characters per value are enough: the first takes one, each later one takes three.
        placeholders.reserve(count * 3);
        for (qsizetype i = 0; i < count; ++i)
            placeholders += i == 0 ? u"?"_s : u", ?"_s;
        QVariantList params;
        params.reserve(count);
        for (qsizetype i = start; i < start + count; ++i)
            params.append(values.at(i));
        for (const QVariantMap &row : db.query(sqlBefore + u'(' + placeholders + u')' + sqlAfter, params))
            onRow(row);
    }
}

QString textOrEmpty(const QVariantMap &row, const QString &column)
{
    // A column missing from the row and a NULL column both come back as empty text.
    const QVariant value = row.value(column);
    return value.isNull() ? u""_s : value.toString();
}

QStringList idsOf(const QList<QVariantMap> &assets)
{
    QStringList ids;
    ids.reserve(assets.size());
    for (const QVariantMap &asset : assets)
        ids.append(asset.value(kId).toString());
    return ids;
}

} // namespace

Room load(const QString &spaceId)
{
    AppDatabase &db = AppDatabase::instance();
    Room room;
    room.space = db.queryOne(u"SELECT * FROM spaces WHERE id = ?"_s, {spaceId});
    if (!room.space) return room;
    // A missing floor row leaves the property empty as well, but the assets are still read.
    room.floor = db.queryOne(u"SELECT * FROM floors WHERE id = ?"_s, {room.space->value(u"floor_id"_s)});
    if (room.floor)
        room.property =
            db.queryOne(u"SELECT * FROM properties WHERE id = ?"_s, {room.floor->value(u"property_id"_s)});
    // The rowid settles equal names, so the order is the same on each read; pendingCustody relies
    // on it to choose the owner of a shared code.
    room.assets = db.query(u"SELECT * FROM assets WHERE space_id = ? ORDER BY name ASC, rowid"_s, {spaceId});
    if (room.assets.isEmpty()) return room;
    const QStringList ids = idsOf(room.assets);
    room.pendingAudits = pendingAudits(ids);
    room.pendingCustody = pendingCustody(room.assets);
    room.openWorkOrders = openWorkOrders(ids);
    return room;
}

QHash<QString, QString> pendingAudits(const QStringList &assetIds)
{
    QHash<QString, QString> audits;
    queryInChunks(u"SELECT asset_id, campaign_id FROM inventory_assignments WHERE asset_id IN "_s,
                  u" AND (variance IS NULL OR variance = 'Pending') ORDER BY rowid"_s, assetIds,
                  [&audits](const QVariantMap &row) {
                      // A later row replaces an earlier one: if an asset waits in campaign c1 at
                      // rowid 3 and c2 at rowid 9, the map holds c2, and that is the audit submit
                      // will close.
                      audits.insert(row.value(kAssetId).toString(), row.value(u"campaign_id"_s).toString());
                  });
    return audits;
}

QHash<QString, QString> pendingCustody(const QList<QVariantMap> &assets)
{
    QHash<QString, QString> ownerOfCode; // the first asset in name order with the code
    QStringList codes;
    for (const QVariantMap &asset : assets) {
        const QString code = textOrEmpty(asset, kQrCode);
        // Assets without a code are skipped. If a1 and a2 both carry "Q1", a1 comes first and owns
        // it, and the code is queried once.
        if (code.isEmpty() || ownerOfCode.contains(code)) continue;
        ownerOfCode.insert(code, asset.value(kId).toString());
        codes.append(code);
    }
    QHash<QString, QString> custody;
    queryInChunks(u"SELECT qr_code FROM pending_custody_actions WHERE qr_code IN "_s, u" ORDER BY id"_s,
                  codes, [&](const QVariantMap &row) {
                      const QString code = row.value(kQrCode).toString();
                      // Several queued actions with one code collapse into a single entry; the
                      // delete in submit goes by code and removes them all.
                      custody.insert(ownerOfCode.value(code), code);
                  });
    return custody;
}

QHash<QString, QList<QVariantMap>> openWorkOrders(const QStringList &assetIds)
{
    QHash<QString, QList<QVariantMap>> orders;
    // A NULL status does not satisfy NOT IN, so such a row is left out. Assets without open orders
    // have no entry in the map.
    queryInChunks(u"SELECT * FROM work_orders WHERE asset_id IN "_s,
                  u" AND status NOT IN ('Completed', 'Closed') ORDER BY rowid"_s, assetIds,
                  [&orders](const QVariantMap &row) { orders[row.value(kAssetId).toString()].append(row); });
    return orders;
}

QList<QVariantMap> findByCodeInRoom(const QString &spaceId, const QString &code)
{
    // Scanning "ab12" finds a qr_code "ab12" or an rfid_tag "AB12", but not a qr_code "AB12".
    // Several assets may match, and the rows come in no set order.
    return AppDatabase::instance().query(
        u"SELECT * FROM assets WHERE space_id = ? AND (qr_code = ? OR rfid_tag = ?)"_s,
        {spaceId, code, code.toUpper()});
}

QList<QVariantMap> findByCode(const QString &code)
{
    return AppDatabase::instance().query(u"SELECT * FROM assets WHERE qr_code = ? OR rfid_tag = ?"_s,
                                         {code, code.toUpper()});
}

void moveToRoom(const QString &assetId, const QString &spaceId, const QString &spaceName)
{
    // The asset row holds its own copy of the room's name, so both columns change together and the
    // caller must pass the name that belongs to the id.
    AppDatabase::instance().execute(u"UPDATE assets SET space_id = ?, space_name = ? WHERE id = ?"_s,
                                    {spaceId, spaceName, assetId});
}

void submit(const Submission &submission)
{
    const QString &time = submission.time;
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        // The assets drive the loop: an id in `found` that is not among them has no effect.
        for (const QVariantMap &asset : submission.assets) {
            const QString id = asset.value(kId).toString();
            const bool found = submission.found.contains(id);
            const QVariant storedStatus = asset.value(u"status"_s);
            // An asset not found becomes "Missing"; a found one keeps its stored status, or gets
            // "Operational" if that is NULL. The same value goes into the sweep record and the
            // asset row.
            const QString status = !found                  ? u"Missing"_s
                                   : storedStatus.isNull() ? u"Operational"_s
                                                           : storedStatus.toString();
            const QString recordId = TimeUtil::queueId(found ? u"found"_s : u"missing"_s, id);
            db.execute(kInsertRecord,
                       {recordId, id, time, textOrEmpty(asset, kRfidTag), textOrEmpty(asset, kQrCode), status,
                        submission.spaceId, submission.userId, time});
            db.execute(kSetStatus, {status, id});
            if (const auto audit = submission.pendingAudits.constFind(id);
                audit != submission.pendingAudits.cend())
                db.execute(kCloseAudit, {found ? u"None"_s : u"Missing"_s, submission.spaceId, time,
                                         submission.userId, id, *audit});
            // Queued custody is dropped for missing assets as well as for found ones.
            if (const auto code = submission.pendingCustody.constFind(id);
                code != submission.pendingCustody.cend())
                db.execute(kDropCustody, {*code});
        }
    });
}

} // namespace SpaceInventoryStore
