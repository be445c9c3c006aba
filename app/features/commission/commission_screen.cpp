/*
 * Writes issued codes onto tags and keeps the pending and done lists in step. Both ways of writing
 * take assets from m_split, write the tag, record the success, reload the list and finally push
 * what was queued. m_writing locks out a second write from the first tag until the reloaded list
 * is in place. Recording and pushing work on local copies, so they go on even after the page has
 * closed.
 */
#include "features/commission/commission_screen.h"

#include "core/errors.h"
#include "core/rfid_service.h"
#include "features/commission/tag_asset_rows.h"
#include "features/commission/tag_write.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommission, "velquin.commission")

CommissionScreen::CommissionScreen(QObject *parent) : Screen(parent), m_list(new TagAssetListModel(this))
{
    setTitle(QStringLiteral("Bulk Tag Assign"));
    RFIDService::disableTriggerScan();
    RFIDService::disableBarcodeScanner();
    reload();
}

double CommissionScreen::progress() const
{
    // The zero test also keeps the division below defined. With 10 assets in the run, 6 written
    // and 1 failed, the result is 7 / 10 = 0.7.
    if (m_currentIndex < 0 || m_runTotal == 0) return 0;
    return double(m_written + m_failed) / m_runTotal;
}

void CommissionScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    emit progressChanged();
}

void CommissionScreen::setWriting(bool writing)
{
    m_writing = writing;
    emit progressChanged();
}

QCoro::Task<> CommissionScreen::reloadTask()
{
    const Guard guard(this);
    TagCommissioning::Split split = co_await TagCommissioning::loadSplit();
    if (!guard) co_return;
    guard->m_split = std::move(split);
    guard->m_list->setEntries(
        TagAssetRows::build(guard->m_split, QStringLiteral("PENDING (%1)"), QStringLiteral("DONE (%1)")));
    guard->m_loaded = true;
    // Ends the display of a run: the index returns to -1 and both counters to zero, so whoever
    // needs the figures has to take them before reloading.
    guard->m_currentIndex = -1;
    guard->m_written = 0;
    guard->m_failed = 0;
    emit guard->listChanged();
    emit guard->progressChanged();
}

QCoro::Task<> CommissionScreen::writeSingleTask(QString assetId)
{
    if (isClosed() || m_writing) co_return;
    const auto found =
        std::find_if(m_split.pending.cbegin(), m_split.pending.cend(),
                     [&](const AssetRow &row) { return AssetRegister::assetId(row) == assetId; });
    if (found == m_split.pending.cend()) co_return;
    // Copied, because the iterator points into m_split, which a reload during the waits below
    // would replace.
    const AssetRow asset = *found;
    const QString code = TagCommissioning::codeOf(asset);
    if (code.isEmpty()) co_return;

    const Guard guard(this);
    setWriting(true);
    setMessage(QStringLiteral("Writing..."));
    const TagWrite::Result result = co_await TagWrite::write(code);
    if (result.readerError) {
        // The reader could not be reached: nothing was written, nothing to record or send.
        if (!guard) co_return;
        // Set directly, as setMessage() sends the signal that covers both values.
        guard->m_writing = false;
        guard->setMessage(result.readerError);
        co_return;
    }
    // Holds the reader's complaint for a failed write; after a successful one it is replaced by
    // the recording error or "Written!".
    std::optional<QString> message = TagWrite::failureMessage(result.reply);
    if (result.ok()) {
        // The tag carries the code now: record it even when the page was left meanwhile.
        const std::optional<QString> recordError = co_await TagWrite::record(asset, code, false);
        message = recordError.value_or(QStringLiteral("Written!"));
    }
    // The list shows the outcome before another write can start, so no asset is written twice.
    if (guard) co_await guard->reloadTask();
    // Tested again because the reload was another wait in which the page may have closed.
    if (guard) {
        guard->m_writing = false;
        guard->setMessage(message);
    }
    co_await TagCommissioning::pushQueued();
}

QCoro::Task<> CommissionScreen::writeAllTask()
{
    if (isClosed() || m_writing) co_return;
    // The run walks its own copy, so its positions stay valid when m_split is replaced and the
    // loop can test the page after it has closed.
    const QList<AssetRow> pending = m_split.pending;
    if (pending.isEmpty()) {
        setMessage(QStringLiteral("No pending assets to tag"));
        co_return;
    }

    const Guard guard(this);
    m_writing = true;
    m_currentIndex = 0;
    m_runTotal = int(pending.size());
    m_written = 0;
    m_failed = 0;
    // Its signal also announces the fields set just above.
    setMessage(std::nullopt);
    for (int i = 0; i < pending.size(); ++i) {
        // Leaving the page ends the run after the write under way.
        if (!guard) break;
        guard->m_currentIndex = i;
        emit guard->progressChanged();
        const AssetRow asset = pending.at(i);
        const QString code = TagCommissioning::codeOf(asset);
        // An asset without a code is passed over and counts as neither written nor failed.
        if (code.isEmpty()) continue;

        const TagWrite::Result result = co_await TagWrite::write(code);
        bool ok = result.ok();
        if (ok) {
            // Comes before the page is tested, so a tag that already carries its code is recorded
            // even if the user has left. A tag that was written but could not be recorded counts
            // as failed.
            const std::optional<QString> recordError = co_await TagWrite::record(asset, code, false);
            if (recordError) qCWarning(lcCommission).noquote() << *recordError;
            ok = !recordError;
        }
        if (!guard) break;
        ++(ok ? guard->m_written : guard->m_failed);
        // An unreachable reader does not end the run: the asset counts as failed and the next one
        // is tried.
        if (result.readerError) {
            guard->setMessage(result.readerError);
            continue;
        }
        guard->setMessage(QStringLiteral("%1/%2").arg(i + 1).arg(pending.size()));
    }

    if (guard) {
        // Put together before the reload, which sets both counters back to zero.
        const QString summary =
            guard->m_failed == 0
                ? QStringLiteral("All %1 tags written!").arg(guard->m_written)
                : QStringLiteral("%1 written, %2 failed").arg(guard->m_written).arg(guard->m_failed);
        co_await guard->reloadTask();
        if (guard) {
            guard->m_writing = false;
            guard->setMessage(summary);
        }
    }
    // One push covers the whole run, also when it was cut short by leaving the page.
    co_await TagCommissioning::pushQueued();
}
