/*
 * Handles a code from the scanner screen by looking for its asset first in the swept space and
 * then in the whole register. A match in the space is verified at once; one elsewhere is moved
 * here and verified if the user agrees. Failed lookups are logged and end the action without a
 * message, while a code that matches nothing is reported.
 */
#include "core/asset_register.h"
#include "core/settings_service.h"
#include "features/sweep/sweep_log.h"
#include "features/sweep/sweep_scanner_screen.h"
#include "features/sweep/sweep_screen.h"
#include "ui/ui_services.h"

namespace {

// Keeps two outcomes apart: nullopt means the lookup failed, an empty list means that it worked
// and found nothing. Callers must test for the first before they read the list.
template <typename Lookup> std::optional<QList<AssetRow>> lookUp(Lookup lookup)
{
    try {
        return lookup();
    } catch (const std::exception &error) {
        qCDebug(lcSweep) << "Looking up a scanned code failed:" << error.what();
    }
    return std::nullopt;
}

QString nameOr(const AssetRow &row, const QString &fallback)
{
    const QVariant name = row.value(QStringLiteral("name"));
    return name.isNull() ? fallback : name.toString();
}

} // namespace

QCoro::Task<> SweepScreen::scanBarcodeTask()
{
    if (isClosed()) co_return;
    const Guard guard(this);
    Screen *scanner = new SweepScannerScreen;
    const QVariant result = co_await UiServices::instance().push(scanner);
    if (!guard) co_return;
    const QString code = result.toString();
    // An empty result, as when the scanner is left without a code, ends the action.
    if (code.isEmpty()) co_return;
    co_await guard->handleScannedCode(code);
}

// Takes the code by value because it is used again after the dialog and the user lookup.
QCoro::Task<> SweepScreen::handleScannedCode(QString code)
{
    if (isClosed() || code.isEmpty()) co_return;
    const std::optional<QList<AssetRow>> inSpace =
        lookUp([&] { return AssetRegister::findByCodeInSpace(m_spaceId, code); });
    // Stopping here matters: going on after a failed lookup could report an asset of this very
    // space as belonging to another.
    if (!inSpace) co_return;
    if (!inSpace->isEmpty()) {
        // When several assets match the code, the first one counts.
        const AssetRow &asset = inSpace->constFirst();
        if (m_session.wasFound(SweepSession::assetId(asset))) {
            // The reader has it already: no second record, nothing to count.
            UiServices::instance().showMessage(
                QStringLiteral("Already found: ") + nameOr(asset, QStringLiteral("Asset")), Tone::Info, 2000);
            co_return;
        }
        setVerified(SweepSession::assetId(asset), true);
        UiServices::instance().showMessage(
            QStringLiteral("Verified: ") + nameOr(asset, QStringLiteral("Asset")), Tone::Success, 2000);
        co_return;
    }

    // Reached just when the space has no match, so a hit here belongs to another space or to none.
    const std::optional<QList<AssetRow>> anywhere = lookUp([&] { return AssetRegister::findByCode(code); });
    if (!anywhere) co_return;
    if (anywhere->isEmpty()) {
        UiServices::instance().showMessage(QStringLiteral("No asset found matching: ") + code, Tone::Error,
                                           3000);
        co_return;
    }

    const AssetRow asset = anywhere->constFirst();
    const QVariant spaceName = asset.value(QStringLiteral("space_name"));
    const QString title = QStringLiteral("Asset Found in Different Space");
    const QString text = QStringLiteral("Found \"") + nameOr(asset, QStringLiteral("Unknown")) +
                         QStringLiteral("\" which is currently assigned to \"") +
                         (spaceName.isNull() ? QStringLiteral("Unknown Space") : spaceName.toString()) +
                         QStringLiteral("\".\n\nDo you want to reassign this asset to the current space and "
                                        "mark it verified?");
    const QString reassignLabel = QStringLiteral("Reassign & Verify");
    const QString cancelLabel = QStringLiteral("Cancel");
    const Guard guard(this);
    const bool reassign =
        co_await UiServices::instance().confirm(title, text, reassignLabel, cancelLabel, false);
    if (!reassign || !guard) co_return;

    const QString assetId = SweepSession::assetId(asset);
    // Space id and name are copied before the wait for the user id. The move the user agreed to is
    // therefore still written if the screen is gone by then, and the guard is checked after it.
    const QString spaceId = guard->m_spaceId;
    const QString sweptSpaceName = guard->m_spaceName;
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    try {
        AssetRegister::moveToSpace(asset, spaceId, sweptSpaceName, code, userId.value_or(QString()));
    } catch (const std::exception &error) {
        qCWarning(lcSweep) << "Reassigning the asset failed:" << error.what();
        // A failed move leaves the count and the session as they were, so the asset is not marked
        // verified.
        co_return;
    }
    if (!guard) co_return;
    // changeSpaceTask() reads this to say which changes remain after a discard.
    ++guard->m_reassignedCount;
    // Comes before the verification, so that the moved asset can be among the space's rows when it
    // is marked.
    guard->reloadSpaceAssets();
    guard->setVerified(assetId, true);
}
