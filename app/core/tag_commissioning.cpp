/*
 * Tracks which tagged assets have had their tag written, and queues a record for each one written.
 * loadSplit() divides the assets by the confirmed ids in the settings. recordWritten() inserts an
 * offline_sweeps row and then confirms the id, which moves the asset to the done side at the next
 * load; pushQueued() has SyncRunner send the waiting rows. readBack() works apart from the
 * database and only asks the reader what tag it sees.
 */
#include "core/tag_commissioning.h"

#include "core/database.h"
#include "core/epc_codec.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "core/time_util.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTagCommissioning, "velquin.tags")

namespace {

// An empty code counts as no tag, just like NULL.
const QString kTagged =
    QStringLiteral("SELECT * FROM assets WHERE rfid_tag IS NOT NULL AND rfid_tag <> '' ORDER BY rowid");
const QString kById = QStringLiteral("SELECT * FROM assets WHERE id = ?");
const QString kActivate = QStringLiteral("UPDATE assets SET status = ? WHERE id = ?");
// The fixed 0 is synced, which marks the row for the next push. The seven placeholders are bound
// by position, so recordWritten() must keep this column order.
const QString kInsertTagRecord = QStringLiteral("INSERT INTO offline_sweeps (id, asset_id, scanned_at, "
                                                "rfid_tag, space_id, scanned_by, synced, created_at) "
                                                "VALUES (?, ?, ?, ?, ?, ?, 0, ?)");

// How long readBack() lets the scan run before it asks for the tags.
std::chrono::milliseconds g_readBackWindow{400};

// Assets whose record is being written right now: a second write of the same asset must not queue twice.
QSet<QString> &recording()
{
    static QSet<QString> ids;
    return ids;
}

QCoro::Task<> callQuietly(QString method)
{
    try {
        co_await RFIDService::invoke(method);
    } catch (const std::exception &error) {
        qCDebug(lcTagCommissioning) << method << "failed:" << error.what();
    }
}

} // namespace

QList<AssetRow> TagCommissioning::taggedAssets()
{
    return AppDatabase::instance().query(kTagged);
}

TagCommissioning::Split TagCommissioning::split(const QList<AssetRow> &assets,
                                                const QSet<QString> &confirmedIds)
{
    Split result;
    for (const AssetRow &asset : assets) {
        if (confirmedIds.contains(AssetRegister::assetId(asset)))
            result.done.append(asset);
        else
            result.pending.append(asset);
    }
    return result;
}

// A failed read is logged and gives two empty lists, not an exception.
QCoro::Task<TagCommissioning::Split> TagCommissioning::loadSplit()
{
    QSet<QString> confirmed;
    QList<AssetRow> assets;
    try {
        confirmed = co_await SettingsService::getConfirmedTagIds();
        assets = taggedAssets();
    } catch (const std::exception &error) {
        qCWarning(lcTagCommissioning) << "Reading the tagged assets failed:" << error.what();
    }
    co_return split(assets, confirmed);
}

// The same key form that readBack() returns, so the two can be compared directly.
QString TagCommissioning::codeOf(const AssetRow &asset)
{
    return RFIDService::tagKey(asset.value(QStringLiteral("rfid_tag")).toString());
}

// A code that cannot be decoded is shown unchanged.
QString TagCommissioning::displayCode(const QString &code)
{
    const std::optional<DecodedEpc> decoded = EpcCodec::decode(code);
    return decoded ? decoded->hyphenated : code;
}

std::optional<AssetRow> TagCommissioning::findAsset(const QString &id)
{
    return AppDatabase::instance().queryOne(kById, {id});
}

// False when the asset is already confirmed or another call is recording it; true once the row is
// stored and the id confirmed. Failures are thrown to the caller.
QCoro::Task<bool> TagCommissioning::recordWritten(AssetRow asset, QString code, bool activate)
{
    const QString id = AssetRegister::assetId(asset);
    if (recording().contains(id)) co_return false;
    // Nothing suspends between the check and this insert, so two calls on one thread cannot both
    // get through.
    recording().insert(id);
    // Frees the id on every way out, exceptions included, so that a failed write can be tried
    // again.
    struct Release {
        QString id;
        ~Release() { recording().remove(id); }
    } release{id};

    const QSet<QString> confirmed = co_await SettingsService::getConfirmedTagIds();
    // Checked after claiming the id, so a call that starts once an earlier one has finished finds
    // its confirmation here.
    if (confirmed.contains(id)) co_return false;
    const std::optional<QString> userId = co_await SettingsService::getUserId();

    const QString time = TimeUtil::nowIso();
    const QVariant space = asset.value(QStringLiteral("space_id"));
    const QString spaceId = space.isNull() ? QStringLiteral("") : space.toString();
    AppDatabase &db = AppDatabase::instance();
    // One transaction, so the asset does not become Active without its record in the queue.
    db.transaction([&] {
        if (activate) db.execute(kActivate, {QStringLiteral("Active"), id});
        db.execute(kInsertTagRecord, {TimeUtil::queueId(QStringLiteral("tag"), id), id, time, code, spaceId,
                                      userId.value_or(QStringLiteral("")), time});
    });
    // Confirmed after the row is safe: a failure here leaves the asset pending, never done without a row.
    co_await SettingsService::confirmTag(id);
    co_return true;
}

// Absent when no tag was seen, the first one has an empty key, or the reader failed.
QCoro::Task<std::optional<QString>> TagCommissioning::readBack()
{
    std::optional<QString> read;
    try {
        co_await RFIDService::invoke(QStringLiteral("startScan"));
        co_await QCoro::sleepFor(g_readBackWindow);
        const QVariant list = co_await RFIDService::invoke(QStringLiteral("getTagList"));
        const QVariantList tags = list.toList();
        if (!tags.isEmpty()) {
            // Only the first tag listed counts, even when several are in range.
            const QString first = RFIDService::tagKey(tags.constFirst().toString());
            if (!first.isEmpty()) read = first;
        }
    } catch (const std::exception &error) {
        qCDebug(lcTagCommissioning) << "Reading the tag back failed:" << error.what();
    }
    const QString stop = QStringLiteral("stopScan");
    // Sent after success and failure alike; it stands outside the handler because C++ allows no
    // co_await in a catch block. A failed stop is only logged and keeps the code read.
    co_await callQuietly(stop);
    co_return read;
}

// Holds for the whole process; a read-back already waiting keeps its old window.
void TagCommissioning::setReadBackWindow(std::chrono::milliseconds window)
{
    g_readBackWindow = window;
}

// Returns when the run covering the push has ended; a failure is logged and the rows stay queued.
QCoro::Task<> TagCommissioning::pushQueued()
{
    co_await SyncRunner::instance().pushQuietly("the tag records");
}
