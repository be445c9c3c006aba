/*
 * Holds the state of the re-tag screen and the ways an old tag or an asset gets into it: a reader
 * event, the register picker or the constructor's arguments. All of them end with a capture and
 * Step::SelectReason. wantsOldTag() decides whether reads and trigger presses count, and turns
 * false as soon as one read is being handled. The setters emit their signal after storing the
 * value, and apart from setCapture() only on a change. The reader is claimed in the constructor
 * and let go in closed().
 */
#include "features/retag/retag_screen.h"

#include "core/asset_register.h"
#include "core/errors.h"
#include "core/rfid_service.h"
#include "features/retag/retag_log.h"
#include "ui/asset_picker.h"
#include "ui/ui_services.h"

Q_LOGGING_CATEGORY(lcRetag, "velquin.retag")

namespace {
const QString kInitialReason = QStringLiteral("Damaged");
}

RetagScreen::RetagScreen(QVariantMap asset, std::optional<QString> oldTag, QObject *parent)
    : Screen(parent), m_reason(kInitialReason)
{
    setTitle(QStringLiteral("Re-tag Asset"));
    RFIDService::enableTriggerScan();
    RFIDService::disableBarcodeScanner();
    if (!asset.isEmpty() || oldTag) {
        // Assigned directly rather than through setCapture() and setStep(), since nothing can be
        // listening to the signals during construction.
        m_oldTag = oldTag;
        m_asset = std::move(asset);
        if (oldTag) m_oldCode = EpcCodec::decode(*oldTag);
        m_step = Step::SelectReason;
    }

    RfidEvents &events = RFIDService::events();
    m_tagConnection = QObject::connect(&events, &RfidEvents::tagRead, this, [this](const QString &event) {
        if (isClosed() || RFIDService::isProgressMarker(event) || !wantsOldTag()) return;
        onOldTagCaptured(event);
    });
    m_triggerConnection =
        QObject::connect(&events, &RfidEvents::scanStateChanged, this, &RetagScreen::onScanStateChanged);
}

RetagScreen::~RetagScreen()
{
    // Deleted without leaving the navigation (a test, the app's end): let go of the reader all the same.
    notifyClosed();
}

RetagScreen *RetagScreen::forRow(const QVariantMap &row)
{
    const QString tagKey = QStringLiteral("old_tag");
    const QVariant tag = row.value(tagKey);
    // A row with "old_tag" but no "id" gives an empty asset and a tag: the screen opens at
    // Step::SelectReason with hasAsset() false, and an asset must be linked before a code can be
    // generated. A null or absent "old_tag" becomes nullopt, not an empty tag.
    QVariantMap asset = row;
    asset.remove(tagKey);
    if (asset.value(QStringLiteral("id")).toString().isEmpty()) asset.clear();
    return new RetagScreen(asset, tag.isNull() ? std::nullopt : std::optional<QString>(tag.toString()));
}

void RetagScreen::closed()
{
    // Disconnected before the scan is stopped, so that a read still on its way no longer reaches
    // this screen.
    QObject::disconnect(m_tagConnection);
    QObject::disconnect(m_triggerConnection);
    RFIDService::disableTriggerScan();
    stopScanQuietly();
}

QString RetagScreen::assetName() const
{
    return m_asset.value(QStringLiteral("name")).toString();
}

QString RetagScreen::assetStatus() const
{
    return m_asset.value(QStringLiteral("status")).toString();
}

QStringList RetagScreen::reasons()
{
    return {QStringLiteral("Damaged"), QStringLiteral("Lost / Missing"), QStringLiteral("Illegible"),
            QStringLiteral("Other")};
}

void RetagScreen::setReason(const QString &reason)
{
    // Text outside reasons() is ignored, so m_reason is one of the offered choices whatever the UI
    // passes in.
    if (reason == m_reason || !reasons().contains(reason)) return;
    m_reason = reason;
    emit reasonChanged();
}

void RetagScreen::setStep(Step step)
{
    if (step == m_step) return;
    m_step = step;
    emit stepChanged();
}

// Replaces all three values before the one signal, so a listener never sees the new tag beside the
// previous asset.
void RetagScreen::setCapture(std::optional<QString> oldTag, std::optional<DecodedEpc> oldCode,
                             QVariantMap asset)
{
    m_oldTag = std::move(oldTag);
    m_oldCode = std::move(oldCode);
    m_asset = std::move(asset);
    emit captureChanged();
}

void RetagScreen::setNewCode(std::optional<QString> code)
{
    if (code == m_newCode) return;
    m_newCode = std::move(code);
    emit newCodeChanged();
}

// Takes the flag's address because the four busy flags share one signal.
void RetagScreen::setBusy(bool *flag, bool value)
{
    if (*flag == value) return;
    *flag = value;
    emit busyChanged();
}

void RetagScreen::setWrittenOk(bool ok)
{
    if (ok == m_writtenOk) return;
    m_writtenOk = ok;
    emit writtenOkChanged();
}

void RetagScreen::setMessage(std::optional<QString> message)
{
    if (message == m_message) return;
    m_message = std::move(message);
    emit messageChanged();
}

// Static and without access to members, so closed() can start it and not wait, even from the
// destructor. A failure is only logged, because the callers have nothing to undo.
QCoro::Task<> RetagScreen::stopScanQuietly()
{
    const QString method = QStringLiteral("stopScan");
    try {
        co_await RFIDService::invoke(method);
    } catch (const std::exception &error) {
        qCDebug(lcRetag) << "stopScan failed and was ignored:" << error.what();
    }
}

void RetagScreen::onScanStateChanged(bool pressed)
{
    if (isClosed() || !wantsOldTag()) return;
    UiServices *services = UiServices::installed();
    // Another screen may lie on top, and the trigger then belongs to that one.
    if (!services || !services->isTopmost(this)) return;
    if (pressed && !m_scanning) {
        startScanOld();
    } else if (!pressed && m_scanning) {
        stopScanQuietly();
        // Cleared without waiting for the reader's answer, so the next press can start a new read
        // at once.
        setBusy(&m_scanning, false);
    }
}

QCoro::Task<> RetagScreen::startScanOldTask()
{
    if (isClosed() || m_scanning || !wantsOldTag()) co_return;
    // Busy at once, so that a second tap cannot start another read.
    setBusy(&m_scanning, true);
    setMessage(std::nullopt);
    const Guard guard(this);
    const QString method = QStringLiteral("startScan");
    std::optional<QString> failure;
    try {
        co_await RFIDService::invoke(method);
    } catch (const std::exception &error) {
        qCDebug(lcRetag) << "startScan failed:" << error.what();
        failure = getFriendlyRfidErrorMessage(error);
    }
    // On success m_scanning stays true: the read goes on until a tag is captured, the trigger is
    // released, an asset is picked or the screen is reset.
    if (!guard || !failure) co_return;
    guard->setBusy(&guard->m_scanning, false);
    guard->setMessage(failure);
}

// Takes the tag by value, because the coroutine outlives the signal call whose reference it was
// given.
QCoro::Task<> RetagScreen::onOldTagCaptured(QString tag)
{
    if (isClosed() || !wantsOldTag()) co_return;
    // Set before the wait, so further reads from the same burst find wantsOldTag() false and are
    // dropped.
    m_capturing = true;
    const Guard guard(this);
    co_await stopScanQuietly();
    if (!guard) co_return;
    guard->m_capturing = false;
    std::optional<AssetRow> asset;
    try {
        asset = AssetRegister::findByTag(tag);
    } catch (const std::exception &error) {
        qCWarning(lcRetag) << "Looking up the old tag failed:" << error.what();
    }
    guard->setBusy(&guard->m_scanning, false);
    guard->setMessage(std::nullopt);
    // A tag that is not registered, or whose lookup failed, is still captured, with an empty
    // asset. The user can then link one through selectFromDb().
    guard->setCapture(tag, EpcCodec::decode(tag), asset.value_or(AssetRow()));
    guard->setStep(Step::SelectReason);
}

QCoro::Task<> RetagScreen::selectFromDbTask()
{
    if (isClosed() || m_generating) co_return;
    const Guard guard(this);
    const bool showAllAssets = false;
    const std::optional<QVariantMap> chosen = co_await SearchableAssetPicker::show(showAllAssets);
    if (!guard || !chosen) co_return;
    if (guard->m_scanning) {
        stopScanQuietly();
        guard->setBusy(&guard->m_scanning, false);
    }
    guard->setMessage(std::nullopt);
    // The tag text is kept but not decoded, so hasOldCode() is false after a pick. A row without
    // "rfid_tag" stores an empty string rather than nullopt, which still counts as an old tag.
    guard->setCapture(chosen->value(QStringLiteral("rfid_tag")).toString(), std::nullopt, *chosen);
    guard->setStep(Step::SelectReason);
}

void RetagScreen::reset()
{
    if (isClosed()) return;
    if (m_scanning) stopScanQuietly();
    // Makes a pending code request or tag write see a different round when it resumes, and drop
    // its result.
    ++m_round;
    m_capturing = false;
    setCapture(std::nullopt, std::nullopt, {});
    setReason(kInitialReason);
    setNewCode(std::nullopt);
    setBusy(&m_writing, false);
    setBusy(&m_scanning, false);
    setBusy(&m_generating, false);
    setBusy(&m_confirming, false);
    setWrittenOk(false);
    setMessage(std::nullopt);
    setStep(Step::ScanOld);
}
