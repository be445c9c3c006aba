/*
 * Looks assets up by space, code or tag, and pairs each change to an asset with the queue row that
 * reports it, both inside one transaction() callback. Changes work from a row read earlier: its id
 * picks the asset to update, and the tag, status or space that a change does not set is copied
 * from that row into the queue, not read again.
 */
#include "core/asset_register.h"

#include "core/database.h"
#include "core/rfid_service.h"
#include "core/time_util.h"

#include <QSet>

namespace {

const QString kInSpace = QStringLiteral("SELECT * FROM assets WHERE space_id = ?");
const QString kCodeInSpace = QStringLiteral(
    "SELECT * FROM assets WHERE space_id = ? AND (qr_code = ? OR serial_number = ? OR rfid_tag = ?)");
const QString kCodeAnywhere =
    QStringLiteral("SELECT * FROM assets WHERE qr_code = ? OR serial_number = ? OR rfid_tag = ?");
// SQLite's trim() takes only spaces by default; the tag key drops every surrounding white space.
const QString kByTagKey =
    QStringLiteral("SELECT * FROM assets WHERE upper(trim(rfid_tag, char(32, 9, 10, 11, 12, 13))) = ? "
                   "LIMIT 1");
const QString kByQrCode = QStringLiteral("SELECT * FROM assets WHERE qr_code = ? LIMIT 1");
const QString kMove = QStringLiteral("UPDATE assets SET space_id = ?, space_name = ? WHERE id = ?");
const QString kSetStatus = QStringLiteral("UPDATE assets SET status = ? WHERE id = ?");
const QString kChangeStatus = QStringLiteral("UPDATE assets SET status = ?, updated_at = ? WHERE id = ?");
// Nine values are bound in column order; synced is the literal 0 and takes no placeholder, so the
// last value lands in created_at. The callers here bind one time to both scanned_at and
// created_at.
const QString kInsertRecord = QStringLiteral(
    "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, qr_code, status, space_id, scanned_by, "
    "synced, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");

// A column's value, or "" where the row has none: the queue's text columns that must not stay null.
QString textOrEmpty(const AssetRow &asset, const QString &column)
{
    const QVariant value = asset.value(column);
    return value.isNull() ? QStringLiteral("") : value.toString();
}

} // namespace

QString AssetRegister::assetId(const AssetRow &asset)
{
    return asset.value(QStringLiteral("id")).toString();
}

QString AssetRegister::statusOf(const AssetRow &asset)
{
    const QVariant status = asset.value(QStringLiteral("status"));
    return status.isNull() ? QStringLiteral("Operational") : status.toString();
}

QList<AssetRow> AssetRegister::assetsInSpace(const QString &spaceId)
{
    return AppDatabase::instance().query(kInSpace, {spaceId});
}

QList<AssetRow> AssetRegister::findByCodeInSpace(const QString &spaceId, const QString &code)
{
    // The code is bound once for each column compared. Several rows can come back, as one asset's
    // serial number may be another's QR code.
    return AppDatabase::instance().query(kCodeInSpace, {spaceId, code, code, code});
}

QList<AssetRow> AssetRegister::findByCode(const QString &code)
{
    return AppDatabase::instance().query(kCodeAnywhere, {code, code, code});
}

std::optional<AssetRow> AssetRegister::findByTag(const QString &tag)
{
    const QString key = RFIDService::tagKey(tag);
    // A blank tag stops here: its empty key would otherwise equal the trimmed tag of an asset
    // stored with a blank one.
    if (key.isEmpty()) return std::nullopt;
    return AppDatabase::instance().queryOne(kByTagKey, {key});
}

std::optional<AssetRow> AssetRegister::findByQrCode(const QString &code)
{
    return AppDatabase::instance().queryOne(kByQrCode, {code});
}

// Works in three passes: gather the spellings to look for, read the rows holding them, then match
// each read tag to a row. Stored tags are compared unaltered, so a stored "ab12" is found by the
// tag "ab12" but not by "AB12", which findByTag would find.
QHash<QString, AssetRow> AssetRegister::findByTags(const QStringList &tags)
{
    // SQLite binds at most 999 values per statement in older builds; stay well below.
    constexpr qsizetype kChunk = 400;
    QStringList candidates;
    QSet<QString> listed;
    for (const QString &tag : tags) {
        // Reading "ab12 " adds both "ab12 " and "AB12"; a tag that is already its own key adds one
        // value.
        for (const QString &value : {tag, RFIDService::tagKey(tag)}) {
            if (value.isEmpty() || listed.contains(value)) continue;
            listed.insert(value);
            candidates.append(value);
        }
    }
    const QString column = QStringLiteral("rfid_tag");
    QList<AssetRow> rows;
    AppDatabase &db = AppDatabase::instance();
    // 900 candidates make statements of 400, 400 and 100 values; the marks follow the real chunk
    // size, so the shorter last one still has matching placeholders.
    for (qsizetype start = 0; start < candidates.size(); start += kChunk) {
        const QStringList chunk = candidates.mid(start, kChunk);
        QStringList marks(chunk.size(), QStringLiteral("?"));
        QVariantList values;
        for (const QString &value : chunk)
            values.append(value);
        const QString sql = QStringLiteral("SELECT * FROM assets WHERE rfid_tag IN (%1) ORDER BY rowid")
                                .arg(marks.join(QLatin1Char(',')));
        rows.append(db.query(sql, values));
    }
    QHash<QString, AssetRow> byStored;
    for (const AssetRow &row : rows) {
        const QString stored = row.value(column).toString();
        // Rows come by rising rowid and a candidate value sits in one chunk only, so a tag stored
        // twice keeps the row with the lower rowid.
        if (!byStored.contains(stored)) byStored.insert(stored, row);
    }
    QHash<QString, AssetRow> found;
    for (const QString &tag : tags) {
        auto match = byStored.constFind(tag);
        if (match == byStored.cend()) match = byStored.constFind(RFIDService::tagKey(tag));
        // The answer is keyed by the tag as read, not by its key, so callers look up with the
        // strings they passed in.
        if (match != byStored.cend()) found.insert(tag, *match);
    }
    return found;
}

void AssetRegister::moveToSpace(const AssetRow &asset, const QString &spaceId, const QString &spaceName,
                                const QString &scannedCode, const QString &userId)
{
    const QString id = assetId(asset);
    const QString time = TimeUtil::nowIso();
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        db.execute(kMove, {spaceId, spaceName, id});
        // The queue row names the new space, while its tag and status are those of the row passed
        // in, as a move changes neither.
        db.execute(kInsertRecord, {TimeUtil::queueId(QStringLiteral("reassign"), id), id, time,
                                   textOrEmpty(asset, QStringLiteral("rfid_tag")), scannedCode,
                                   statusOf(asset), spaceId, userId, time});
    });
}

void AssetRegister::changeStatus(const AssetRow &asset, const QString &status, const QString &userId)
{
    const QString id = assetId(asset);
    const QString time = TimeUtil::nowIso();
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        db.execute(kChangeStatus, {status, time, id});
        // The queue row carries the new status, not the one in the asset row, and QVariant()
        // leaves qr_code NULL.
        db.execute(kInsertRecord, {TimeUtil::queueId(QStringLiteral("status"), id), id, time,
                                   textOrEmpty(asset, QStringLiteral("rfid_tag")), QVariant(), status,
                                   textOrEmpty(asset, QStringLiteral("space_id")), userId, time});
    });
}

void AssetRegister::setStatusFromQr(const AssetRow &asset, const QString &status, const QString &userId)
{
    const QString id = assetId(asset);
    const QString time = TimeUtil::nowIso();
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        db.execute(kSetStatus, {status, id});
        db.execute(kInsertRecord, {TimeUtil::queueId(QStringLiteral("qr"), id), id, time,
                                   textOrEmpty(asset, QStringLiteral("rfid_tag")), QVariant(), status,
                                   textOrEmpty(asset, QStringLiteral("space_id")), userId, time});
    });
}

void AssetRegister::recordFindings(const QList<AssetFinding> &findings, const QString &spaceId,
                                   const QString &userId, const QString &time)
{
    const QString tagColumn = QStringLiteral("rfid_tag");
    const QString qrColumn = QStringLiteral("qr_code");
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        for (const AssetFinding &finding : findings) {
            const QString id = assetId(finding.asset);
            // Tag and QR code are bound as they are, so a NULL tag stays NULL here, where the
            // other changes turn it into "". The space goes into the queue row only; the asset's
            // own space_id is left alone.
            db.execute(kInsertRecord,
                       {TimeUtil::queueId(finding.kind, id), id, time, finding.asset.value(tagColumn),
                        finding.asset.value(qrColumn), finding.status, spaceId, userId, time});
            db.execute(kSetStatus, {finding.status, id});
        }
    });
}
