#include "features/sweep/sweep_submission.h"

#include "core/database.h"
#include "core/time_util.h"

namespace {

const QString kInsertRecord = QStringLiteral(
    "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, qr_code, status, space_id, scanned_by, "
    "synced, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");
const QString kUpdateStatus = QStringLiteral("UPDATE assets SET status = ? WHERE id = ?");

QString statusOf(const AssetRow &asset)
{
    const QVariant status = asset.value(QStringLiteral("status"));
    return status.isNull() ? QStringLiteral("Operational") : status.toString();
}

// "{kind}-{ms}-{id8}". Two assets whose ids share their first eight characters, recorded within the same
// millisecond, would get the same id and fail the whole submission; the later one moves on by a
// millisecond instead.
QString recordId(const QString &kind, const QString &assetId, QSet<QString> &used)
{
    qint64 ms = TimeUtil::now().toMSecsSinceEpoch();
    QString id;
    do {
        id = kind + QLatin1Char('-') + QString::number(ms++) + QLatin1Char('-') + assetId.left(8);
    } while (used.contains(id));
    used.insert(id);
    return id;
}

void insertRecord(AppDatabase &db, const QString &id, const AssetRow &asset, const QString &time,
                  const QVariant &rfidTag, const QVariant &qrCode, const QString &status,
                  const QString &spaceId, const QString &userId, const QString &createdAt)
{
    db.execute(kInsertRecord,
               {id, SweepSession::assetId(asset), time, rfidTag, qrCode, status, spaceId, userId, createdAt});
}

} // namespace

SweepSubmission SweepSubmission::snapshot(const SweepSession &session, const QString &spaceId)
{
    SweepSubmission submission;
    submission.m_spaceId = spaceId;
    submission.m_found = session.found.values();
    // A verification of an asset that was also found by RFID has no row left to submit.
    session.verified.forEach([&](const QString &assetId, bool) {
        if (std::optional<AssetRow> row = session.verifiableRow(assetId)) submission.m_manual.append(*row);
    });
    submission.m_missing = session.filteredMissing();
    return submission;
}

void SweepSubmission::write(const QString &userId, const QString &submitTime) const
{
    AppDatabase &db = AppDatabase::instance();
    QSet<QString> used;
    const QString tagColumn = QStringLiteral("rfid_tag");
    const QString qrColumn = QStringLiteral("qr_code");
    db.transaction([&] {
        const auto record = [&](const QString &kind, const AssetRow &asset, const QString &status) {
            const QString id = recordId(kind, SweepSession::assetId(asset), used);
            insertRecord(db, id, asset, submitTime, asset.value(tagColumn), asset.value(qrColumn), status,
                         m_spaceId, userId, submitTime);
            db.execute(kUpdateStatus, {status, SweepSession::assetId(asset)});
        };
        for (const AssetRow &asset : m_found)
            record(QStringLiteral("rfid"), asset, statusOf(asset));
        for (const AssetRow &asset : m_manual)
            record(QStringLiteral("manual"), asset, statusOf(asset));
        for (const AssetRow &asset : m_missing)
            record(QStringLiteral("missing"), asset, QStringLiteral("Missing"));
    });
}

void SweepSubmission::writeReassignment(const AssetRow &asset, const QString &code, const QString &spaceId,
                                        const QString &userId)
{
    QSet<QString> used;
    const QString id = recordId(QStringLiteral("reassign"), SweepSession::assetId(asset), used);
    const QString time = TimeUtil::nowIso();
    const QString createdAt = TimeUtil::nowIso();
    const QVariant tag = asset.value(QStringLiteral("rfid_tag"));
    insertRecord(AppDatabase::instance(), id, asset, time, tag.isNull() ? QVariant(QStringLiteral("")) : tag,
                 code, statusOf(asset), spaceId, userId, createdAt);
}
