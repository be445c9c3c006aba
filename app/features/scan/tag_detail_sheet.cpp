/*
 * Builds what the sheet of a read tag shows and runs what can be started from it. The constructor
 * decodes the tag once and fills the rows, which the shown code never changes afterwards. Linking
 * the tag is a coroutine that waits for a picked asset and a confirmation before it writes, with
 * `m_busy` blocking a second run. The other actions close the sheet and hand the asset's row to
 * another screen.
 */
#include "features/scan/tag_detail_sheet.h"

#include "core/asset_record.h"
#include "core/epc_codec.h"
#include "core/errors.h"
#include "core/gs1_epc.h"
#include "core/settings_service.h"
#include "core/tag_commissioning.h"
#include "features/scan/scan_log.h"
#include "ui/asset_picker.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

namespace {

// The width is a minimum, filled up with zeros: 26 at width 4 gives "001A". A number with more
// digits is not cut.
QString hex(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TagDetailSheet::TagDetailSheet(QString rawTag, std::optional<QVariantMap> asset, QObject *parent)
    : Screen(parent), m_rawTag(std::move(rawTag)), m_asset(std::move(asset))
{
    setTitle(QStringLiteral("Tag Detail"));
    // The asset's column after the code, where an asset is known and the column is not null.
    const auto named = [this](qint64 value, int width, const char *column) {
        // A property of 26 with the name "Annex" reads "001A - Annex". Without an asset, or with
        // the column missing or null, `name` is null and the number stands alone.
        QString text = hex(value, width);
        const QVariant name = m_asset ? m_asset->value(QLatin1String(column)) : QVariant();
        if (!name.isNull()) text += QStringLiteral(" - ") + name.toString();
        return text;
    };
    // This system's code is tried first and GS1 only when that fails. When neither decodes,
    // `m_unencoded` keeps its initial true and the raw hex is the only row.
    if (const std::optional<DecodedEpc> decoded = EpcCodec::decode(m_rawTag)) {
        m_unencoded = false;
        addRow(QStringLiteral("Location"), decoded->hyphenated, true);
        addRow(QStringLiteral("Property"), named(decoded->property, 4, "property_name"), true);
        addRow(QStringLiteral("Floor"), named(decoded->level, 4, "floor_name"), true);
        addRow(QStringLiteral("Space"), named(decoded->space, 4, "space_name"), true);
        addRow(QStringLiteral("Category"), named(decoded->category, 4, "category"), true);
        addRow(QStringLiteral("Asset #"), hex(decoded->assetNumber, 8), true);
        const QVariant qr = m_asset ? m_asset->value(QStringLiteral("qr_code")) : QVariant();
        // Only a non-empty text makes a row; a missing column has no string type and is skipped.
        if (qr.typeId() == QMetaType::QString && !qr.toString().isEmpty())
            addRow(QStringLiteral("QR Code"), qr.toString(), true);
    } else if (const std::optional<Gs1Identity> foreign = Gs1Epc::decode(m_rawTag)) {
        m_unencoded = false;
        addRow(QStringLiteral("GS1"), foreign->label);
        addRow(QStringLiteral("EPC URI"), foreign->uri, true);
    }
    // addRow() recognises this row by its label to draw the divider, so the text here and the
    // comparison there have to change together.
    addRow(QStringLiteral("Raw Hex"), m_rawTag, true, true);
}

void TagDetailSheet::addRow(const QString &label, const QString &value, bool mono, bool small)
{
    m_rows.append(QVariantMap{{QStringLiteral("label"), label},
                              {QStringLiteral("value"), value},
                              {QStringLiteral("mono"), mono},
                              {QStringLiteral("small"), small},
                              {QStringLiteral("divider"), label == QLatin1String("Raw Hex")}});
}

QString TagDetailSheet::assetName() const
{
    return m_asset ? m_asset->value(QStringLiteral("name")).toString() : QString();
}

// One null test covers no asset, no status column and a null status.
QString TagDetailSheet::statusText() const
{
    const QVariant status = m_asset ? m_asset->value(QStringLiteral("status")) : QVariant();
    return status.isNull() ? QStringLiteral("-") : status.toString();
}

QString TagDetailSheet::category() const
{
    return m_asset ? m_asset->value(QStringLiteral("category")).toString() : QString();
}

// The comparison is exact, including case: "Active" is green but "active" falls through to grey,
// as do null and any status not named here.
QString TagDetailSheet::statusColorOf(const QVariant &status)
{
    const QString text = status.isNull() ? QString() : status.toString();
    if (text == QLatin1String("Operational") || text == QLatin1String("Active"))
        return QStringLiteral("green");
    if (text == QLatin1String("Out-of-Order") || text == QLatin1String("In Repair"))
        return QStringLiteral("orange");
    if (text == QLatin1String("Disposed")) return QStringLiteral("red");
    return QStringLiteral("grey");
}

void TagDetailSheet::setBusy(bool busy)
{
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

// `m_busy` is set before the first suspension, so a second tap finds it already true. Cancelling
// and failing release it again; success leaves it set, because the sheet then closes. A tag that
// already has an asset is turned away here.
QCoro::Task<> TagDetailSheet::assignToAssetTask()
{
    if (m_busy || isClosed() || m_asset) co_return;
    setBusy(true);
    // The sheet can go away while a dialog is open, so the guard is tested after each dialog
    // before a member is touched.
    const Guard guard(this);
    const std::optional<QVariantMap> picked = co_await SearchableAssetPicker::show(true);
    if (!guard) co_return;
    if (!picked) {
        guard->setBusy(false);
        co_return;
    }
    const QString name = picked->value(QStringLiteral("name")).toString();
    const QString title = QStringLiteral("Assign RFID Tag");
    const QString question =
        QStringLiteral("Do you want to assign this tag to \"%1\"? This will update the asset record.")
            .arg(name);
    const QString confirmLabel = QStringLiteral("Confirm");
    const QString cancelLabel = QStringLiteral("Cancel");
    const bool yes =
        co_await UiServices::instance().confirm(title, question, confirmLabel, cancelLabel, false);
    if (!guard) co_return;
    if (!yes) {
        guard->setBusy(false);
        co_return;
    }

    // Copied while the sheet is known to exist. From here on the link is written from locals alone
    // and completes even if the sheet disappears during the waits below.
    const QString tag = guard->m_rawTag;
    try {
        const std::optional<QString> userId = co_await SettingsService::getUserId();
        AssetRecord::recordTagWritten(*picked, tag, userId.value_or(QStringLiteral("")));
        co_await SettingsService::confirmTag(picked->value(QStringLiteral("id")).toString());
    } catch (const std::exception &error) {
        qCWarning(lcScan) << "Linking a tag to an asset failed:" << error.what();
        // Only the busy flag needs the sheet; the error message is shown with or without it.
        if (guard) guard->setBusy(false);
        UiServices::instance().showMessage(QStringLiteral("Could not assign the tag: ") + errorText(error),
                                           Tone::Error);
        co_return;
    }
    // On its way in the background; a failure leaves the row queued for the next synchronisation.
    TagCommissioning::pushQueued();
    UiServices::instance().showMessage(QStringLiteral("Tag assigned to \"%1\" successfully!").arg(name),
                                       Tone::Success);
    if (guard) guard->close(true);
}

// The closed test makes a second tap harmless. close() passes no result here, unlike the true
// after linking. If no screen can be created for the route, the sheet still closes and nothing
// opens.
void TagDetailSheet::closeAndOpen(const QString &route, const QVariantMap &row)
{
    if (isClosed()) return;
    close();
    if (Screen *screen = RowRoutes::create(route, row)) UiServices::instance().push(screen);
}

void TagDetailSheet::viewFullDetails()
{
    if (m_asset) closeAndOpen(RowRoutes::assetDetail, *m_asset);
}

// The tag as read is added to a copy of the row under "old_tag", so the next screen knows which
// tag is being replaced and `m_asset` stays as it was.
void TagDetailSheet::retag()
{
    if (!m_asset) return;
    QVariantMap row = *m_asset;
    row.insert(QStringLiteral("old_tag"), m_rawTag);
    closeAndOpen(RowRoutes::retagAsset, row);
}
