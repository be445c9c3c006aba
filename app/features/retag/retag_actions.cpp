/*
 * Takes a re-tag from a linked asset to a saved new tag in three coroutines that run in order.
 * Each starts only in the state the one before it left: generating stores the new code and moves
 * to Step::Write, writing sets m_writtenOk, and confirming needs both before it saves the record
 * and moves to Step::Done. After a wait, members are reached only through the guard, once it is
 * known to hold.
 */
#include "core/errors.h"
#include "core/replacement_code.h"
#include "core/retag_record.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "features/retag/retag_log.h"
#include "features/retag/retag_screen.h"
#include "ui/ui_services.h"

namespace {

// What the user reads for a write the reader did not confirm.
QString writeFailureText(const QString &reply)
{
    if (reply == RFIDService::kWriteTimeout) return QStringLiteral("Write timed out");
    // The write sequence names a null reply "null"; for the user both that and nothing are no response.
    const bool noReply = reply.isEmpty() || reply == QLatin1String("null");
    // A reply of "null" reads "Write failed: no response", while any other text is shown to the
    // user as it came.
    return QStringLiteral("Write failed: ") + (noReply ? QStringLiteral("no response") : reply);
}

} // namespace

QCoro::Task<> RetagScreen::generateNewEpcTask()
{
    if (isClosed() || m_generating) co_return;
    if (!hasAsset()) {
        setMessage(QStringLiteral("Please link an asset from the database first"));
        co_return;
    }
    setBusy(&m_generating, true);
    setMessage(QStringLiteral("Generating EPC..."));
    const Guard guard(this);
    const int round = m_round;
    // Copied before the wait, so the request works with the asset and old code as they were at the
    // tap, whatever the members hold later.
    const QVariantMap asset = m_asset;
    const std::optional<DecodedEpc> oldCode = m_oldCode;
    const ReplacementCode code = co_await ReplacementCodes::obtain(asset, oldCode);
    // If reset() ran during the wait, m_round went from, say, 0 to 1 while round is still 0. The
    // late code is then dropped, and the busy flag is left alone because reset() already cleared
    // it.
    if (!guard || guard->m_round != round) co_return;
    qCDebug(lcRetag) << "Replacement code" << code.code
                     << (code.issuedByServer ? "issued by the server" : "built on the device");
    guard->setBusy(&guard->m_generating, false);
    guard->setMessage(std::nullopt);
    guard->setNewCode(code.code);
    guard->setStep(Step::Write);
}

QCoro::Task<> RetagScreen::writeAndVerifyTask()
{
    if (isClosed() || !m_newCode || m_writing || m_writtenOk) co_return;
    setBusy(&m_writing, true);
    setMessage(std::nullopt);
    setWrittenOk(false);
    const Guard guard(this);
    const int round = m_round;
    const QString code = *m_newCode;
    std::optional<QString> reply;
    // The failure is held here until the guard and the round are checked, because the handler runs
    // after the wait and must not touch the screen.
    std::optional<QString> failure;
    try {
        reply = co_await RFIDService::writeEpc(code);
    } catch (const std::exception &error) {
        qCDebug(lcRetag) << "Writing the replacement tag failed:" << error.what();
        failure = getFriendlyRfidErrorMessage(error);
    }
    if (!guard || guard->m_round != round) co_return;
    guard->setBusy(&guard->m_writing, false);
    if (failure) {
        guard->setMessage(failure);
        co_return;
    }
    // Anything but kWriteOk leaves m_writtenOk false, so confirming stays barred and the user can
    // write again.
    const bool ok = reply == RFIDService::kWriteOk;
    guard->setWrittenOk(ok);
    if (!ok) guard->setMessage(writeFailureText(reply.value_or(QString())));
}

QCoro::Task<> RetagScreen::confirmTask()
{
    // Once only: a second tap while the first is being saved, or after it, changes nothing.
    if (isClosed() || m_confirming || m_step != Step::Write || !hasAsset() || !m_newCode || !m_writtenOk)
        co_return;
    setBusy(&m_confirming, true);
    const Guard guard(this);
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    if (!guard) co_return;
    try {
        RetagRecord::record(guard->m_asset, *guard->m_newCode, userId.value_or(QString()));
    } catch (const std::exception &error) {
        qCWarning(lcRetag) << "Saving the new tag failed:" << error.what();
        // The step and m_writtenOk stay as they are, so the user can confirm again without
        // rewriting the tag.
        guard->setBusy(&guard->m_confirming, false);
        UiServices::instance().showMessage(QStringLiteral("The new tag could not be saved: ") +
                                               QString::fromUtf8(error.what()),
                                           Tone::Error, 6000);
        co_return;
    }
    guard->m_asset.insert(QStringLiteral("rfid_tag"), *guard->m_newCode);
    guard->m_asset.insert(QStringLiteral("status"), QStringLiteral("Active"));
    guard->setBusy(&guard->m_confirming, false);
    guard->setMessage(std::nullopt);
    guard->setStep(Step::Done);
    // Last, so the user sees Step::Done without waiting for the push. No member is used after it,
    // so no guard check follows.
    co_await SyncRunner::instance().pushQuietly("the new tag");
}
