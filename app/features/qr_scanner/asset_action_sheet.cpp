/*
 * Presents one scanned asset and carries out what the user picks for it. The getters read the
 * asset map and the decoded tag kept since construction, with fallbacks for missing values. The
 * follow-up steps are static and work on their own copy of the asset, so they do not need the
 * sheet: followUp() dispatches the choice, and a status change goes from the picker in
 * onStatusUpdate() to applyStatusUpdate().
 */
#include "features/qr_scanner/asset_action_sheet.h"

#include "core/asset_register.h"
#include "core/errors.h"
#include "core/settings_service.h"
#include "features/qr_scanner/report_issue_dialog.h"
#include "features/qr_scanner/status_picker.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

namespace {

QString textOf(const QVariantMap &asset, const char *column)
{
    const QVariant value = asset.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

AssetActionSheet::AssetActionSheet(QVariantMap asset, std::optional<DecodedEpc> epc, QObject *parent)
    : Screen(parent), m_asset(std::move(asset)), m_epc(std::move(epc))
{
    // name() reads m_asset; the asset parameter has been moved from by now.
    setTitle(name());
}

QString AssetActionSheet::name() const
{
    const QVariant value = m_asset.value(QStringLiteral("name"));
    // Only a missing or null name falls back; an empty string is returned as it is.
    return value.isNull() ? QStringLiteral("Unknown") : value.toString();
}

QString AssetActionSheet::status() const
{
    const QVariant value = m_asset.value(QStringLiteral("status"));
    return value.isNull() ? QStringLiteral("-") : value.toString();
}

QString AssetActionSheet::qrCode() const
{
    return textOf(m_asset, "qr_code");
}

QString AssetActionSheet::location() const
{
    return m_epc ? m_epc->hyphenated : QString();
}

QString AssetActionSheet::rfidTag() const
{
    return textOf(m_asset, "rfid_tag");
}

QCoro::Task<> AssetActionSheet::followUp(QVariant choice, QVariantMap asset)
{
    // No choice, no follow-up. Choice starts at 1, so a value that converts to 0 matches no case
    // either.
    if (!choice.isValid()) co_return;
    switch (Choice(choice.toInt())) {
    case Choice::Details:
        if (Screen *details = RowRoutes::create(RowRoutes::assetDetail, asset))
            co_await UiServices::instance().push(details);
        break;
    case Choice::Status:
        co_await onStatusUpdate(asset);
        break;
    case Choice::ReportIssue:
        co_await showReportIssueForm(asset);
        break;
    }
}

QCoro::Task<> AssetActionSheet::onStatusUpdate(QVariantMap asset)
{
    Screen *picker = new StatusPicker(asset.value(QStringLiteral("status")));
    const QVariant chosen = co_await UiServices::instance().showSheet(picker);
    // Any result but a string leaves the status alone.
    if (chosen.typeId() != QMetaType::QString) co_return;
    const QString status = chosen.toString();
    co_await applyStatusUpdate(asset, status);
}

QCoro::Task<> AssetActionSheet::applyStatusUpdate(QVariantMap asset, QString status)
{
    // Without a known user the change still goes ahead, with an empty user id.
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    try {
        // Success is reported only if this returns; a throw shows the error and ends the update.
        AssetRegister::setStatusFromQr(asset, status, userId.value_or(QString()));
    } catch (const std::exception &error) {
        UiServices::instance().showMessage(QStringLiteral("Failed to update status: ") + errorText(error),
                                           Tone::Error);
        co_return;
    }
    UiServices::instance().showMessage(QStringLiteral("Status updated to ") + status, Tone::Success, 2000);
}

QCoro::Task<> AssetActionSheet::showReportIssueForm(QVariantMap asset)
{
    Screen *dialog = new ReportIssueDialog(asset);
    // The dialog's result is not used; awaiting it keeps followUp() from finishing before the
    // dialog is over.
    co_await UiServices::instance().showDialog(dialog);
}
