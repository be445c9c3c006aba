/*
 * Runs the audit of one room: rows loaded from CampaignStore fill an expected and a misplaced
 * list, tag reads and hand edits change them, and saving turns both into one report. Tags pass
 * from the reader session through onTagDetected to processScannedTag, which settles an expected
 * asset or adds a finding from another room. m_scanning gates that path, so reads count only while
 * a sweep is running. The reader and save actions are coroutines sharing the connection, scanning
 * and saving flags; they check their guard after a wait before touching the screen again.
 */
#include "features/campaigns/campaign_sweep_screen.h"

#include "core/campaign_store.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "features/campaigns/campaigns_log.h"
#include "ui/ui_services.h"

Q_LOGGING_CATEGORY(lcCampaigns, "velquin.campaigns")

namespace {

QString text(const QVariantMap &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

} // namespace

// loadItems finishes before listen registers the callbacks, so the first tag already meets the
// loaded rows.
CampaignSweepScreen::CampaignSweepScreen(QVariantMap campaign, QString spaceId, QString spaceName,
                                         QObject *parent)
    : Screen(parent), m_campaign(std::move(campaign)), m_spaceId(std::move(spaceId)),
      m_spaceName(std::move(spaceName)), m_expected(new AuditItemsModel(this)),
      m_misplaced(new AuditItemsModel(this))
{
    setTitle(m_spaceName + QStringLiteral(" Audit"));
    RFIDService::enableTriggerScan();
    RFIDService::disableBarcodeScanner();
    loadItems();
    connectReader();
    m_reader.listen(
        this, [this](const QString &tag) { onTagDetected(tag); },
        [this](bool pressed) { onScanStateChanged(pressed); });
}

// By the time Screen's own destructor runs, m_reader and the other members are gone and a virtual
// call no longer reaches closed() here, so the notification has to be sent from this destructor.
CampaignSweepScreen::~CampaignSweepScreen()
{
    notifyClosed();
}

void CampaignSweepScreen::closed()
{
    m_reader.release();
    // Left scanning, the handheld would go on reading for a page that is gone.
    if (m_scanning) {
        // With the flag down, onTagDetected ignores late reads. The stop call is not awaited, so
        // closing does not wait for the reader to answer.
        m_scanning = false;
        const QString method = QStringLiteral("stopScan");
        ReaderSession::call(method, lcCampaigns);
    }
}

QString CampaignSweepScreen::campaignId() const
{
    return text(m_campaign, "id");
}

// Both queries run before either model is reset, so a failing query leaves the lists as they were.
// The error text then also blocks saveAuditReport, which would otherwise report on rows that were
// not read.
void CampaignSweepScreen::loadItems()
{
    try {
        const QList<QVariantMap> expectedRows = CampaignStore::expectedItems(campaignId(), m_spaceId);
        const QList<QVariantMap> misplacedRows = CampaignStore::misplacedFindings(campaignId(), m_spaceId);
        QList<AuditItem> expected;
        for (const QVariantMap &row : expectedRows) {
            AuditItem item{text(row, "asset_id"),
                           text(row, "assignment_id"),
                           text(row, "asset_name"),
                           text(row, "rfid_tag"),
                           {},
                           {},
                           text(row, "variance"),
                           text(row, "notes")};
            // A row without a stored variance starts undecided, while one stored as Missing comes
            // back as Missing.
            if (item.variance.isEmpty()) item.variance = kPending;
            expected.append(item);
        }
        QList<AuditItem> misplaced;
        for (const QVariantMap &row : misplacedRows)
            misplaced.append({text(row, "asset_id"), text(row, "assignment_id"), text(row, "asset_name"),
                              text(row, "rfid_tag"), text(row, "original_space_id"),
                              text(row, "original_space_name"), kMisplaced, text(row, "notes")});
        m_expected->reset(expected);
        m_misplaced->reset(misplaced);
        m_loadError.clear();
    } catch (const std::exception &error) {
        m_loadError = QStringLiteral("Failed to load items: ") + QString::fromUtf8(error.what());
    }
    m_loading = false;
    emit loadChanged();
}

// The three values share one change signal, so callers pass the current value for whatever they do
// not mean to change.
void CampaignSweepScreen::setReaderState(bool connected, bool scanning, QString message)
{
    if (connected == m_connected && scanning == m_scanning && message == m_readerMessage) return;
    m_connected = connected;
    m_scanning = scanning;
    m_readerMessage = std::move(message);
    emit readerChanged();
}

void CampaignSweepScreen::setSaving(bool saving)
{
    if (saving == m_saving) return;
    m_saving = saving;
    emit savingChanged();
}

QCoro::Task<> CampaignSweepScreen::connectReaderTask()
{
    if (isClosed()) co_return;
    // Clears the message of an earlier failure before the new attempt.
    setReaderState(m_connected, m_scanning, {});
    const Guard guard(this);
    const QString method = QStringLiteral("connect");
    const std::optional<QString> failure = co_await ReaderSession::call(method, lcCampaigns);
    if (!guard) co_return;
    // The call yields a text only on failure. The flags are read again here rather than kept from
    // before the wait, because a tap or the trigger may have changed them meanwhile.
    if (failure)
        guard->setReaderState(guard->m_connected, guard->m_scanning, *failure);
    else
        guard->setReaderState(true, guard->m_scanning, guard->m_readerMessage);
}

QCoro::Task<> CampaignSweepScreen::startSweepTask()
{
    if (isClosed() || m_scanning) co_return;
    if (!m_connected) {
        setReaderState(false, false, QStringLiteral("Connect the RFID reader first"));
        co_return;
    }
    // Set before the call is awaited, so tags arriving while startScan is still under way count
    // and a second start returns early.
    setReaderState(true, true, m_readerMessage);
    const Guard guard(this);
    const QString method = QStringLiteral("startScan");
    const std::optional<QString> failure = co_await ReaderSession::call(method, lcCampaigns);
    // The sweep stays marked running: "Stop Sweep" ends it.
    if (guard && failure) guard->setReaderState(guard->m_connected, guard->m_scanning, *failure);
}

QCoro::Task<> CampaignSweepScreen::stopSweepTask()
{
    if (isClosed() || !m_scanning) co_return;
    // Settled at once, so reads still arriving and a second stop (button and trigger) change nothing.
    setReaderState(m_connected, false, m_readerMessage);
    // The loop reads its own copy of the list, since setDecision changes the model meanwhile. With
    // assets at None, Misplaced and Pending, only the third becomes Missing.
    const QList<AuditItem> items = m_expected->items();
    for (int row = 0; row < items.size(); ++row)
        if (items.at(row).variance == kPending)
            m_expected->setDecision(row, kMissing, QStringLiteral("Undetected during room RFID sweep."));
    const QString method = QStringLiteral("stopScan");
    co_await ReaderSession::call(method, lcCampaigns);
}

// Events that match the current state are ignored: a press during a sweep started by button does
// nothing, but the release that follows ends that sweep.
void CampaignSweepScreen::onScanStateChanged(bool pressed)
{
    if (!m_connected) return;
    if (pressed && !m_scanning)
        startSweep();
    else if (!pressed && m_scanning)
        stopSweep();
}

void CampaignSweepScreen::onTagDetected(const QString &tag)
{
    if (isClosed() || !m_scanning) return;
    const QString key = RFIDService::tagKey(tag);
    if (key.isEmpty()) return;
    // Only the displayed tag is filtered for repeats. Every read is still processed, so an asset
    // marked Missing by hand after its first read turns present on the next one.
    if (key != m_lastScannedTag) {
        m_lastScannedTag = key;
        emit lastScannedTagChanged();
    }
    processScannedTag(key);
}

// Looks for the tag among the room's expected assets first and asks the store only when none
// carries it. A tag the campaign does not know changes nothing.
void CampaignSweepScreen::processScannedTag(const QString &key)
{
    const QList<AuditItem> &items = m_expected->items();
    for (int row = 0; row < items.size(); ++row) {
        const QString itemKey = RFIDService::tagKey(items.at(row).rfidTag);
        if (itemKey.isEmpty() || itemKey != key) continue;
        // A hand decision of "misplaced" stands; a read proves a missing asset present.
        const QString variance = items.at(row).variance;
        if (variance == kPending || variance == kMissing)
            m_expected->setDecision(row, kPresent, items.at(row).note);
        // An expected asset ends the search even when its decision stays, so it cannot also be
        // listed as a finding from another room.
        return;
    }
    std::optional<QVariantMap> row;
    try {
        // A failed lookup loses just this read; the next read of the same tag tries again.
        row = CampaignStore::assetByTagKey(campaignId(), key);
    } catch (const std::exception &error) {
        qCDebug(lcCampaigns) << "Error searching for misplaced tag:" << error.what();
        return;
    }
    if (!row) return;
    const QString assetId = text(*row, "asset_id");
    const QString roomId = text(*row, "original_space_id");
    // An asset registered to this room is no finding, and one already listed is not added twice. A
    // finding removed with dropMisplaced returns if its tag is read again during a sweep.
    if (roomId == m_spaceId || m_misplaced->indexOf(assetId) >= 0) return;
    m_misplaced->append({assetId, text(*row, "assignment_id"), text(*row, "asset_name"), key, roomId,
                         text(*row, "original_space_name"), kMisplaced,
                         QStringLiteral("Detected in sweep at %1.").arg(m_spaceName)});
}

// The expected list is searched first, so it wins if an asset is in both.
AuditItemsModel *CampaignSweepScreen::modelOf(const QString &assetId, int *row) const
{
    for (AuditItemsModel *model : {m_expected, m_misplaced}) {
        *row = model->indexOf(assetId);
        if (*row >= 0) return model;
    }
    return nullptr;
}

QString CampaignSweepScreen::varianceOf(const QString &assetId) const
{
    int row = -1;
    const AuditItemsModel *model = modelOf(assetId, &row);
    return model ? model->items().at(row).variance : QString();
}

QString CampaignSweepScreen::noteOf(const QString &assetId) const
{
    int row = -1;
    const AuditItemsModel *model = modelOf(assetId, &row);
    return model ? model->items().at(row).note : QString();
}

// Pending is refused like any unknown value, so a decided asset cannot be made undecided by hand.
// Misplaced findings are not reachable here, as their variance is fixed.
void CampaignSweepScreen::setVariance(const QString &assetId, const QString &variance)
{
    if (variance != kPresent && variance != kMissing && variance != kMisplaced) return;
    const int row = m_expected->indexOf(assetId);
    if (row < 0) return;
    m_expected->setDecision(row, variance, m_expected->items().at(row).note);
}

// setDecision takes variance and note together, so the current variance is handed back unchanged.
// A pending asset with a note therefore stays pending.
void CampaignSweepScreen::setNote(const QString &assetId, const QString &note)
{
    int row = -1;
    AuditItemsModel *model = modelOf(assetId, &row);
    if (model) model->setDecision(row, model->items().at(row).variance, note);
}

void CampaignSweepScreen::dropMisplaced(const QString &assetId)
{
    m_misplaced->removeAt(m_misplaced->indexOf(assetId));
}

QCoro::Task<> CampaignSweepScreen::saveAuditReportTask()
{
    if (isClosed() || m_saving || m_loading || !m_loadError.isEmpty()) co_return;
    // Raised before the wait for the user id, so a second tap returns at the check above.
    setSaving(true);
    const Guard guard(this);
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    // Gone back meanwhile: the decisions were discarded with the page.
    if (!guard) co_return;

    // The lists are read after the wait and saved without another one, so edits made while the
    // user id was fetched are included.
    CampaignStore::AuditReport report{guard->campaignId(), guard->m_spaceId, userId, {}};
    for (const AuditItem &item : guard->m_expected->items()) {
        // An undecided asset counts as present.
        const QString variance = item.variance == kPending ? kPresent : item.variance;
        report.lines.append({item.assetId, item.assignmentId, variance, item.note, {}});
    }
    // Only these lines carry an original room. Expected assets at None, Missing and Pending plus
    // one finding give four lines: None, Missing, None and Misplaced.
    for (const AuditItem &item : guard->m_misplaced->items())
        report.lines.append({item.assetId, item.assignmentId, kMisplaced, item.note, item.originalSpaceId});
    try {
        CampaignStore::saveReport(report);
    } catch (const std::exception &error) {
        qCWarning(lcCampaigns) << "Saving the audit failed:" << error.what();
        // The failure is shown through the reader message. The screen stays open with its
        // decisions, and saving is released so the user can try again.
        guard->setReaderState(guard->m_connected, guard->m_scanning,
                              QStringLiteral("Failed to save locally: ") + QString::fromUtf8(error.what()));
        guard->setSaving(false);
        co_return;
    }
    UiServices::instance().showMessage(
        QStringLiteral("Audit checked and saved locally. Will sync automatically."), Tone::Success, 4000);
    guard->close(true);
}
