/*
 * Carries out the actions the user starts on the space inventory screen: scanning a code,
 * submitting the sweep and opening an asset. A scanned code is looked up in this room first and
 * then in the whole database, where a match can be moved here before it is marked found. A
 * submission is copied from the room's state, written locally and then pushed. These are
 * coroutines that wait on dialogs or other screens, so they test a guard before they use the
 * screen again.
 */
#include "core/errors.h"
#include "core/settings_service.h"
#include "core/space_inventory_store.h"
#include "core/sync_runner.h"
#include "core/time_util.h"
#include "features/space_inventory/space_inventory_log.h"
#include "features/space_inventory/space_inventory_screen.h"
#include "features/sweep/sweep_scanner_screen.h"
#include "platform/haptics.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Keeps failure apart from absence: an exception gives nullopt, a search without a match gives an
// empty list. Callers stop silently on the first, while the second leads to a wider search or a
// message. The lookup runs before this returns, so it may capture the caller's locals by
// reference.
template <typename Lookup> std::optional<QList<AssetRow>> lookUp(Lookup lookup)
{
    try {
        return lookup();
    } catch (const std::exception &error) {
        qCWarning(lcSpaceInventory) << "Looking up a scanned code failed:" << error.what();
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<> SpaceInventoryScreen::scanBarcodeOrQrTask()
{
    if (isClosed()) co_return;
    Haptics::instance().pulse(HapticPattern::Light);
    const Guard guard(this);
    Screen *scanner = new SweepQrScannerScreen;
    const QVariant result = co_await UiServices::instance().push(scanner);
    if (!guard) co_return;
    // A scanner closed without a code gives a result that converts to an empty text, which ends
    // the action.
    const QString code = result.toString();
    if (code.isEmpty()) co_return;
    co_await guard->handleScannedCode(code);
}

// The room comes first because a match there needs no question and no move. When several assets
// match, the first of the list is taken, both here and in the wider search.
QCoro::Task<> SpaceInventoryScreen::handleScannedCode(QString code)
{
    if (isClosed() || code.isEmpty()) co_return;
    const std::optional<QList<AssetRow>> inRoom =
        lookUp([&] { return SpaceInventoryStore::findByCodeInRoom(m_spaceId, code); });
    if (!inRoom) co_return;
    if (!inRoom->isEmpty()) {
        markAssetFound(inRoom->constFirst().value(u"id"_s).toString(), u"QR/Barcode"_s);
        co_return;
    }
    const std::optional<QList<AssetRow>> anywhere =
        lookUp([&] { return SpaceInventoryStore::findByCode(code); });
    if (!anywhere) co_return;
    if (anywhere->isEmpty()) {
        UiServices::instance().showMessage(u"No asset in database matching: "_s + code, Tone::Warning, 3000);
        co_return;
    }

    const AssetRow asset = anywhere->constFirst();
    // Null when the asset's row names no space; the question then says "another space".
    const QVariant otherSpace = asset.value(u"space_name"_s);
    const QString title = u"Asset Misplaced"_s;
    const QString text = u"%1 is registered in \"%2\". Reassign to this room?"_s.arg(
        AssetCardFacts::name(asset), otherSpace.isNull() ? u"another space"_s : otherSpace.toString());
    const QString reassignLabel = u"Reassign & Mark Found"_s;
    const QString cancelLabel = u"Cancel"_s;
    const Guard guard(this);
    const bool reassign =
        co_await UiServices::instance().confirm(title, text, reassignLabel, cancelLabel, false);
    // The guard is tested before the answer counts, since the next steps read the room's id and
    // name through it.
    if (!guard || !reassign) co_return;

    const QString assetId = asset.value(u"id"_s).toString();
    try {
        // If the move throws, the action ends here, so an asset that was not moved is not marked
        // found.
        SpaceInventoryStore::moveToRoom(assetId, guard->m_spaceId, guard->spaceName());
    } catch (const std::exception &error) {
        qCWarning(lcSpaceInventory) << "Reassigning the asset failed:" << error.what();
        co_return;
    }
    // The asset was not among this room's matches before the move, so the room is loaded again
    // before it is marked. The load suspends, hence the new guard test.
    co_await guard->loadTask(false);
    if (!guard) co_return;
    guard->markAssetFound(assetId, u"Reassigned"_s);
}

QCoro::Task<> SpaceInventoryScreen::submitSweepTask()
{
    // From the first tap until the end: a second tap meanwhile is not a second submission.
    if (isClosed() || m_submitting) co_return;
    setSubmitting(true);
    // Each way out while the screen still exists has to clear the submitting flag, or no later
    // submission could start. When the guard fails, there is no screen left to clear it on.
    const Guard guard(this);
    const QString title = u"Submit Sweep Results"_s;
    const QString text =
        u"Assets Verified / Found: %1\nAssets Missing: %2\nUnexpected Tags: %3\n\nThis will "
        "reconcile offline sweeps, resolve pending inventory/custody tasks, and sync with the "
        "server."_s.arg(foundCount())
            .arg(missingCount())
            .arg(unexpectedCount());
    const QString submitLabel = u"Submit & Sync"_s;
    const QString cancelLabel = u"Cancel"_s;
    const bool confirmed =
        co_await UiServices::instance().confirm(title, text, submitLabel, cancelLabel, false);
    if (!guard) co_return;
    if (!confirmed) {
        guard->setSubmitting(false);
        co_return;
    }

    // The findings as they stand now; reads arriving from here on belong to a later submission.
    SpaceInventoryStore::Submission submission;
    submission.spaceId = guard->m_spaceId;
    // These copies are taken before the wait for the user id below, so reads that arrive during
    // that wait do not slip into this submission.
    submission.assets = guard->m_state.assets;
    const QStringList found = guard->m_state.found.keys();
    submission.found = QSet<QString>(found.cbegin(), found.cend());
    submission.pendingAudits = guard->m_state.pendingAudits;
    submission.pendingCustody = guard->m_state.pendingCustody;
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    // With no stored user the submission goes ahead under an empty id.
    submission.userId = userId.value_or(QString());
    submission.time = TimeUtil::nowIso();
    try {
        // The local write comes before the push. If it throws, nothing is pushed, sweep mode stays
        // on and the user can submit again.
        SpaceInventoryStore::submit(submission);
    } catch (const std::exception &error) {
        qCWarning(lcSpaceInventory) << "Writing the room's sweep failed:" << error.what();
        if (guard) guard->setSubmitting(false);
        co_return;
    }

    co_await SyncRunner::instance().pushQuietly("the room's sweep");
    // The push is another suspension; if the screen has gone by then, the results are already
    // written and only the message and the exit are skipped.
    if (!guard) co_return;
    UiServices::instance().showMessage(u"Sweep & pending tasks resolved and synced."_s, Tone::Success, 4000);
    guard->setSubmitting(false);
    co_await guard->exitSweepModeTask();
}

// The row is taken by value because a coroutine keeps its own copy, whatever happens to the
// caller's. If no screen can be created for it, nothing opens.
QCoro::Task<> SpaceInventoryScreen::openAssetDetailTask(QVariantMap asset)
{
    if (isClosed()) co_return;
    Screen *detail = RowRoutes::create(RowRoutes::assetDetail, asset);
    if (!detail) co_return;
    co_await UiServices::instance().push(detail);
}
