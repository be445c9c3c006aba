#include "core/database.h"
#include "core/settings_service.h"
#include "features/sweep/sweep_log.h"
#include "features/sweep/sweep_scanner_screen.h"
#include "features/sweep/sweep_screen.h"
#include "features/sweep/sweep_submission.h"
#include "ui/ui_services.h"

namespace {

const QString kMatchInSpace = QStringLiteral(
    "SELECT * FROM assets WHERE space_id = ? AND (qr_code = ? OR serial_number = ? OR rfid_tag = ?)");
const QString kMatchAnywhere =
    QStringLiteral("SELECT * FROM assets WHERE qr_code = ? OR serial_number = ? OR rfid_tag = ?");

std::optional<QList<AssetRow>> lookUp(const QString &sql, const QVariantList &params)
{
    try {
        return AppDatabase::instance().query(sql, params);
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

QCoro::Task<> SweepScreen::scanBarcode()
{
    if (m_disposed) co_return;
    const Self self(this);
    Screen *scanner = new SweepScannerScreen;
    const QVariant result = co_await UiServices::instance().push(scanner);
    if (!isAlive(self)) co_return;
    const QString code = result.toString();
    if (code.isEmpty()) co_return;
    co_await self->handleScannedCode(code);
}

QCoro::Task<> SweepScreen::handleScannedCode(QString code)
{
    if (m_disposed || code.isEmpty()) co_return;
    const std::optional<QList<AssetRow>> inSpace = lookUp(kMatchInSpace, {m_spaceId, code, code, code});
    if (!inSpace) co_return;
    if (!inSpace->isEmpty()) {
        const AssetRow &asset = inSpace->constFirst();
        setVerified(SweepSession::assetId(asset), true);
        UiServices::instance().showMessage(
            QStringLiteral("Verified: ") + nameOr(asset, QStringLiteral("Asset")), Tone::Success, 2000);
        co_return;
    }

    const std::optional<QList<AssetRow>> anywhere = lookUp(kMatchAnywhere, {code, code, code});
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
    const Self self(this);
    const bool reassign =
        co_await UiServices::instance().confirm(title, text, reassignLabel, cancelLabel, false);
    if (!reassign || !isAlive(self)) co_return;

    const QString assetId = SweepSession::assetId(asset);
    const QString spaceId = self->m_spaceId;
    const QString sweptSpaceName = self->m_spaceName;
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    try {
        AppDatabase &db = AppDatabase::instance();
        db.transaction([&] {
            db.execute(QStringLiteral("UPDATE assets SET space_id = ?, space_name = ? WHERE id = ?"),
                       {spaceId, sweptSpaceName, assetId});
            SweepSubmission::writeReassignment(asset, code, spaceId, userId.value_or(QString()));
        });
    } catch (const std::exception &error) {
        qCWarning(lcSweep) << "Reassigning the asset failed:" << error.what();
        co_return;
    }
    if (!isAlive(self)) co_return;
    self->reloadSpaceAssets();
    self->setVerified(assetId, true);
}
