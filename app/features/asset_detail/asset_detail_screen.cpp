/*
 * Shows one asset from its local database row and runs the actions that need no tag write. The
 * display, epc, netBookValue and hasTag views are computed on demand from m_record, which
 * setRecord alone replaces before sending the change signals. Actions that change data finish by
 * calling loadAssetData, which reads the row again, then the maintenance history, then the photo
 * address. Because these tasks are coroutines, each holds a Guard and tests it after a wait before
 * touching the page again.
 */
#include "features/asset_detail/asset_detail_screen.h"

#include "core/asset_record.h"
#include "core/epc_codec.h"
#include "core/errors.h"
#include "core/pm_checks.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/time_util.h"
#include "features/asset_detail/tag_finder_screen.h"
#include "providers/app_state.h"
#include "ui/cached_image.h"
#include "ui/photo_picker.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>

Q_LOGGING_CATEGORY(lcAssetDetail, "velquin.asset")

namespace {

// Uses a fixed US English format whatever the device's locale, so 1234.5 becomes "1,234.50".
QString money(double value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'f', 2);
}

// A read that throws is logged and yields the rows gathered so far, none if historyOf itself
// threw, so a history problem does not stop loadAssetData.
QVariantList pmHistoryOf(const QString &assetId)
{
    QVariantList list;
    try {
        for (const PmCheckEntry &entry : PmChecks::historyOf(assetId)) {
            // A time that does not parse is shown exactly as stored instead of being dropped; one
            // that parses loses its seconds and milliseconds.
            const QDateTime at = QDateTime::fromString(entry.checkedAt, Qt::ISODateWithMs);
            // 5 passed of 7 gives "5 of 7 passed"; a total of zero leaves the summary empty
            // instead of "0 of 0 passed".
            const QString summary = entry.total > 0
                                        ? QStringLiteral("%1 of %2 passed").arg(entry.passed).arg(entry.total)
                                        : QString();
            list.append(QVariantMap{
                {QStringLiteral("checkedAt"),
                 at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : entry.checkedAt},
                {QStringLiteral("status"), entry.status},
                {QStringLiteral("passed"), entry.status == QLatin1String("Passed")},
                {QStringLiteral("summary"), summary},
                {QStringLiteral("failedItems"), entry.failedItems},
                {QStringLiteral("notes"), entry.notes}});
        }
    } catch (const std::exception &error) {
        qCWarning(lcAssetDetail).noquote() << "Reading the maintenance history failed:" << errorText(error);
    }
    return list;
}

} // namespace

AssetDetailScreen::AssetDetailScreen(const AssetRow &asset, QObject *parent) : Screen(parent)
{
    // This must come first: loadAssetData finds its asset through id(), which reads m_record. It
    // also gives the page something to show if the reload finds no row.
    setRecord(asset);
    // Neither this task nor the probe is awaited. A QCoro task starts running at the call and
    // carries on after the returned Task object is dropped.
    loadAssetData();
    probeReader();
}

// The order matters beyond the menu: toneOf pairs these entries with its colours by position, so a
// status added or moved here needs the same change there.
const QStringList &AssetDetailScreen::statuses()
{
    static const QStringList list{QStringLiteral("In Storage"),   QStringLiteral("Operational"),
                                  QStringLiteral("Active"),       QStringLiteral("Under Maintenance"),
                                  QStringLiteral("Out-of-Order"), QStringLiteral("Disposed")};
    return list;
}

QString AssetDetailScreen::toneOf(const QString &status)
{
    static const QStringList tones{QStringLiteral("blue"),   QStringLiteral("green"),  QStringLiteral("teal"),
                                   QStringLiteral("orange"), QStringLiteral("orange"), QStringLiteral("red")};
    // "Under Maintenance" is at index 3 and gets the fourth tone, orange. A status outside the
    // list gives -1 and falls back to grey, which also keeps tones.at from being called out of
    // range.
    const qsizetype index = statuses().indexOf(status);
    return index < 0 ? QStringLiteral("grey") : tones.at(index);
}

// Title and status are derived before any signal goes out, so a listener reading the page during
// recordChanged already sees values that belong together.
void AssetDetailScreen::setRecord(const AssetRow &row)
{
    m_record = row;
    const QVariant name = row.value(QStringLiteral("name"));
    // Only a null or absent name is replaced by "Asset"; an empty string stays an empty title.
    setTitle(name.isNull() || !name.isValid() ? QStringLiteral("Asset") : name.toString());
    const QVariant status = row.value(QStringLiteral("status"));
    m_status = status.isNull() || !status.isValid() ? QStringLiteral("In Storage") : status.toString();
    emit recordChanged();
    emit statusChanged();
    // canLocate combines hasTag with the reader state but is notified by readerChanged, so a row
    // that gains or loses its tag has to send this signal too.
    emit readerChanged();
}

// The fallback stands in for a null or absent column only. An empty string in the row is returned
// as it is, so such a field shows blank, not its dash.
QString AssetDetailScreen::text(const QString &column, const QString &fallback) const
{
    const QVariant value = m_record.value(column);
    return value.isNull() || !value.isValid() ? fallback : value.toString();
}

// A missing cost with no currency reads "PHP 0.00". The three location parts are joined without
// checks, so a missing floor still leaves both separators in the text.
QVariantMap AssetDetailScreen::display() const
{
    const QString dash = QStringLiteral("—");
    const QVariant cost = m_record.value(QStringLiteral("acquisition_cost"));
    // Kept in a variable because isOpex below must judge the same text that is shown: a missing
    // value counts as "CAPEX", so isOpex is then false.
    const QString capex = text(QStringLiteral("capex_opex"), QStringLiteral("CAPEX"));
    QVariantMap shown{
        {QStringLiteral("category"), text(QStringLiteral("category"))},
        {QStringLiteral("location"), text(QStringLiteral("property_name")) + QStringLiteral(" — ") +
                                         text(QStringLiteral("floor_name")) + QStringLiteral(" — ") +
                                         text(QStringLiteral("space_name"))},
        {QStringLiteral("qrCode"), text(QStringLiteral("qr_code"))},
        {QStringLiteral("rfidTag"), text(QStringLiteral("rfid_tag"))},
        {QStringLiteral("template"), text(QStringLiteral("template_name"), QStringLiteral("-"))},
        {QStringLiteral("supplier"), text(QStringLiteral("supplier_name"))},
        {QStringLiteral("invoice"), text(QStringLiteral("invoice_number"))},
        {QStringLiteral("cost"),
         text(QStringLiteral("currency_base"), QStringLiteral("PHP")) + QLatin1Char(' ') +
             (cost.isNull() || !cost.isValid() ? QStringLiteral("0.00") : money(cost.toDouble()))},
        {QStringLiteral("date"), text(QStringLiteral("acquisition_date"))},
        {QStringLiteral("warranty"), text(QStringLiteral("warranty_expiration"), QStringLiteral("None"))},
        {QStringLiteral("capexOpex"), capex},
        {QStringLiteral("isOpex"), capex == QLatin1String("OPEX")},
        {QStringLiteral("legacyTag"), text(QStringLiteral("legacy_rfid_tag"))},
        {QStringLiteral("remarks"), text(QStringLiteral("remarks"))},
    };
    // Pairs of display key and database column that share one rule: a null or absent column shows
    // as a dash. A further plain field only needs a row here.
    const QList<std::pair<QString, QString>> ledger{
        {QStringLiteral("poNumber"), QStringLiteral("po_number")},
        {QStringLiteral("rrNumber"), QStringLiteral("rr_number")},
        {QStringLiteral("heosCode"), QStringLiteral("heos_code")},
        {QStringLiteral("carNumber"), QStringLiteral("car_number")},
        {QStringLiteral("glAccount"), QStringLiteral("account_code")},
        {QStringLiteral("serial"), QStringLiteral("serial_number")},
        {QStringLiteral("manufacturer"), QStringLiteral("manufacturer")},
        {QStringLiteral("model"), QStringLiteral("model_number")},
        {QStringLiteral("department"), QStringLiteral("department")}};
    for (const auto &[key, column] : ledger)
        shown.insert(key, text(column, dash));
    return shown;
}

QVariantMap AssetDetailScreen::epc() const
{
    const std::optional<DecodedEpc> decoded = EpcCodec::decode(text(QStringLiteral("rfid_tag")));
    if (!decoded) return {};
    return {{QStringLiteral("property"), EpcCodec::dec4(decoded->property)},
            {QStringLiteral("floor"), EpcCodec::dec4(decoded->level) + QStringLiteral(" (") +
                                          EpcCodec::formatFloorLevel(decoded->level) + QLatin1Char(')')},
            {QStringLiteral("space"), EpcCodec::dec4(decoded->space)},
            {QStringLiteral("category"), EpcCodec::dec4(decoded->category)},
            {QStringLiteral("assetNumber"), EpcCodec::dec8(decoded->assetNumber)},
            {QStringLiteral("hyphenated"), decoded->hyphenated}};
}

// Without a date from setToday the clock's current day is used, read at each call, so the amount
// can move on without the record changing.
QVariantMap AssetDetailScreen::netBookValue() const
{
    const QDate today = m_today.isValid() ? m_today : TimeUtil::now().date();
    const NetBookValue nbv = NetBookValue::of(m_record, today);
    // When there is no value to show, the map holds "shown" alone; the other keys must not be
    // relied on before testing it.
    if (!nbv.shown) return {{QStringLiteral("shown"), false}};
    QString caption;
    // The order sets the priority: a salvage value above cost is reported even if the asset is
    // also fully depreciated. Otherwise 14 months of a 60-month life reads "SL · 14 of 60 mos
    // elapsed".
    if (nbv.salvageExceedsCost)
        caption = QStringLiteral("Salvage value exceeds cost");
    else if (nbv.fullyDepreciated)
        caption = QStringLiteral("Fully Depreciated (Salvage)");
    else
        caption = QStringLiteral("SL · %1 of %2 mos elapsed").arg(nbv.elapsedMonths).arg(nbv.lifeMonths);
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("amount"), text(QStringLiteral("currency_base"), QStringLiteral("PHP")) +
                                           QLatin1Char(' ') + money(nbv.value)},
            {QStringLiteral("salvageExceedsCost"), nbv.salvageExceedsCost}};
}

bool AssetDetailScreen::hasTag() const
{
    return !text(QStringLiteral("rfid_tag")).isEmpty();
}

QString AssetDetailScreen::photoSource() const
{
    if (!m_photoUrl) return {};
    // The last argument joins the address and m_photoVersion, so after one refresh it ends in "-1"
    // instead of "-0" and the source differs although the address is the same.
    return CachedImages::source(kPhotoCache, *m_photoUrl,
                                *m_photoUrl + QLatin1Char('-') + QString::number(m_photoVersion));
}

bool AssetDetailScreen::checklistAvailable() const
{
    return RowRoutes::hasRoute(RowRoutes::maintenanceChecklist);
}

void AssetDetailScreen::setBusy(bool busy)
{
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

// Reads the row by id and publishes it. If the read throws or finds nothing, the function returns
// early and the page keeps the record and photo it already has.
QCoro::Task<> AssetDetailScreen::loadAssetData()
{
    const Guard guard(this);
    std::optional<AssetRow> row;
    try {
        row = AssetRecord::load(id());
    } catch (const std::exception &error) {
        qCWarning(lcAssetDetail).noquote() << "Reading the asset failed:" << errorText(error);
    }
    if (!row || !guard) co_return;
    // The history is stored before setRecord because pmHistory has no signal of its own; it is
    // announced by the recordChanged that setRecord emits.
    m_pmHistory = pmHistoryOf(AssetRegister::assetId(*row));
    setRecord(*row);
    // A successful reload is what ends the busy state begun by uploadPhotoTask, and it does so
    // before the photo address is looked up.
    setBusy(false);
    co_await loadAssetPhoto();
}

QCoro::Task<> AssetDetailScreen::loadAssetPhoto()
{
    const Guard guard(this);
    // The row is copied before the wait, so the photo address is worked out from the record this
    // call started with even if m_record is replaced meanwhile.
    const AssetRow record = m_record;
    std::optional<QString> serverUrl;
    try {
        serverUrl = co_await SettingsService::getServerUrl();
    } catch (const std::exception &error) {
        qCDebug(lcAssetDetail).noquote() << "No server address for the photo:" << errorText(error);
    }
    if (!guard) co_return;
    // Without a server address an empty string is passed, leaving photoUrl to decide what it can
    // make of the record alone.
    const std::optional<QString> url = AssetRecord::photoUrl(record, serverUrl.value_or(QString()));
    // A record without a photo reference keeps whatever was shown, as a failed parse does.
    if (!url || url == m_photoUrl) co_return;
    m_photoUrl = url;
    emit photoChanged();
}

// Only asks whether the reader answers and never tries to connect, unlike ensureReader. A null
// firmware version and any exception both count as not connected, and nothing is shown to the
// user.
QCoro::Task<> AssetDetailScreen::probeReader()
{
    const Guard guard(this);
    bool connected = false;
    try {
        const QString probe = QStringLiteral("getFirmwareVersion");
        const QVariant firmware = co_await RFIDService::invoke(probe);
        connected = !firmware.isNull();
    } catch (...) {
        connected = false;
    }
    if (!guard) co_return;
    if (connected == m_readerConnected) co_return;
    m_readerConnected = connected;
    emit readerChanged();
}

// The status is taken by value because the coroutine still needs it after its waits, when a
// caller's reference might no longer be valid.
QCoro::Task<> AssetDetailScreen::changeStatusTask(QString status)
{
    if (isClosed()) co_return;
    const Guard guard(this);
    // The new status is shown at once, before it is stored. m_record still carries the old one, so
    // changeStatus below receives the unchanged row together with the new value.
    m_status = status;
    emit statusChanged();
    const AssetRow record = m_record;
    std::optional<QString> failure;
    try {
        const std::optional<QString> userId = co_await SettingsService::getUserId();
        if (!guard) co_return;
        AssetRegister::changeStatus(record, status, userId.value_or(QString()));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!guard) co_return;
    // The reload runs after success and failure alike. After a failure, setRecord puts the stored
    // status back over the one shown early; the failure text was kept aside so the message can
    // follow the reload.
    co_await guard->loadAssetData();
    if (!guard) co_return;
    if (failure)
        UiServices::instance().showMessage(QStringLiteral("Failed to change status: ") + *failure,
                                           Tone::Error, 3000);
    else
        UiServices::instance().showMessage(QStringLiteral("Status → ") + status, Tone::Info, 1000);
}

// Uploads the file first, then stores its address locally, then sends it to the server if signed
// in, and finally reloads the page.
QCoro::Task<> AssetDetailScreen::uploadPhotoTask()
{
    if (isClosed() || m_busy) co_return;
    const Guard guard(this);
    try {
        const std::optional<QString> file = co_await PhotoPicker::takePhoto();
        // No file means the user took no photo, so the task ends without a message and before the
        // busy state is set.
        if (!guard || !file) co_return;
        guard->setBusy(true);
        const QString folder = QStringLiteral("assets");
        const QString path = *file;
        UploadService uploads = AppState::instance().uploadService();
        const QString url = co_await uploads.uploadPhoto(path, folder);
        if (!guard) co_return;

        const QString assetId = guard->id();
        // Starts from the attributes already on the record so that the other keys survive; only
        // image_url is added or replaced.
        QJsonObject attributes = AssetRecord::customAttributes(guard->m_record);
        attributes.insert(QStringLiteral("image_url"), url);
        AssetRecord::saveCustomAttributes(assetId, attributes);

        const AppState &state = AppState::instance();
        // Without a server address or a token the patch is skipped and the local save above stands
        // alone; the reload and success message still follow.
        if (!state.serverUrlText().isEmpty() && !state.authState().token.value_or(QString()).isEmpty()) {
            ApiClient client = state.apiClient();
            // The body carries the full attribute object and not just image_url, matching what was
            // saved locally.
            const std::optional<QJsonValue> body =
                QJsonValue(QJsonObject{{QStringLiteral("custom_attributes"), attributes}});
            const QString patchPath = QStringLiteral("/api/assets/") + assetId;
            co_await client.patch(patchPath, body);
            if (!guard) co_return;
        }
        co_await guard->loadAssetData();
        if (!guard) co_return;
        UiServices::instance().showMessage(QStringLiteral("Asset photo uploaded successfully"), Tone::Success,
                                           3000);
    } catch (const std::exception &error) {
        if (!guard) co_return;
        // The failure path does not reload, so it has to end the busy state itself.
        guard->setBusy(false);
        UiServices::instance().showMessage(QStringLiteral("Upload failed: ") + errorText(error), Tone::Error,
                                           4000);
    }
}

QCoro::Task<> AssetDetailScreen::refreshTask()
{
    if (isClosed()) co_return;
    // Raising the version changes photoSource even for the same address. The signal is sent here
    // because loadAssetPhoto stays silent when the address has not changed.
    ++m_photoVersion;
    emit photoChanged();
    co_await loadAssetData();
}

QCoro::Task<> AssetDetailScreen::openChecklistTask()
{
    if (isClosed()) co_return;
    Screen *checklist = RowRoutes::create(RowRoutes::maintenanceChecklist, m_record);
    if (!checklist) co_return;
    const Guard guard(this);
    co_await UiServices::instance().push(checklist);
    if (!guard) co_return;
    // The checklist may have added a maintenance check, so the row and history are read again once
    // the push completes.
    co_await guard->loadAssetData();
}

QCoro::Task<> AssetDetailScreen::locateTask()
{
    if (isClosed() || !hasTag()) co_return;
    auto *finder = new TagFinderScreen(text(QStringLiteral("rfid_tag")), title());
    const Guard guard(this);
    co_await UiServices::instance().push(finder);
    if (!guard) co_return;
    // The reader may have been connected or lost while the finder was open, so the state behind
    // canLocate is probed again.
    co_await guard->probeReader();
}
