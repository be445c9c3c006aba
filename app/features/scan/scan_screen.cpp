/*
 * Turns a stream of reader events into a list of distinct tags with asset names. A new tag passes
 * from onTagRead() to flushPendingReads(), which lists it, and then to finishLookups(), which
 * names it. Each step is queued on the event loop, so a burst of reads costs one model insert and
 * one register query. Reader commands go through callReader(), which turns exceptions into text
 * for the screen's error.
 */
#include "features/scan/scan_screen.h"

#include "core/asset_register.h"
#include "core/errors.h"
#include "core/rfid_service.h"
#include "features/scan/scan_log.h"
#include "features/scan/tag_detail_sheet.h"
#include "ui/ui_services.h"

#include <utility>

Q_LOGGING_CATEGORY(lcScan, "velquin.scan")

ScanScreen::ScanScreen(QObject *parent)
    : Screen(parent), m_tags(new ScanTagsModel(this)), m_feedback(new ReadFeedback(this))
{
    setTitle(QStringLiteral("Scan"));
    RfidEvents &events = RFIDService::events();
    m_tagConnection = QObject::connect(&events, &RfidEvents::tagRead, this, &ScanScreen::onTagRead);
    m_stateConnection =
        QObject::connect(&events, &RfidEvents::scanStateChanged, this, &ScanScreen::setScanning);
    // Called after both signals are connected, so that events caused by connecting are not missed.
    connectReader();
}

ScanScreen::~ScanScreen()
{
    // Deleted without leaving the navigation (a test, the app's end): let go of the reader all the same.
    notifyClosed();
}

void ScanScreen::closed()
{
    QObject::disconnect(m_tagConnection);
    QObject::disconnect(m_stateConnection);
    stopScanQuietly();
}

void ScanScreen::onTagRead(const QString &event)
{
    if (isClosed() || RFIDService::isProgressMarker(event) || event.trimmed().isEmpty()) return;
    // m_seen also holds tags that are still waiting to be listed, so a quick second read counts as
    // a repeat. A new tag gets its feedback later, when the lookup shows whether it has an asset.
    if (m_seen.contains(event)) {
        m_feedback->announce(ReadKind::Repeat);
        return;
    }
    m_seen.insert(event);
    m_toList.append(event);
    schedule(&m_flushScheduled, &ScanScreen::flushPendingReads);
}

// The flag allows one queued call per step: for reads A, B, A in one turn, A and B wait in
// m_toList, the second A is announced as a repeat, and one flush runs. With this as the context
// object, Qt drops the call if the screen is destroyed first.
void ScanScreen::schedule(bool *flag, void (ScanScreen::*step)())
{
    if (*flag) return;
    *flag = true;
    QMetaObject::invokeMethod(
        this, [this, step] { (this->*step)(); }, Qt::QueuedConnection);
}

void ScanScreen::flushPendingReads()
{
    // Cleared first, so reads that arrive from here on can queue another flush. If the step was
    // called directly, the queued call finds an empty list and returns.
    m_flushScheduled = false;
    if (m_toList.isEmpty()) return;
    const QStringList batch = std::exchange(m_toList, {});
    m_tags->append(batch);
    emit tagCountChanged();
    m_toLookUp.append(batch);
    // Left to a later turn, so the tags can appear before the register is queried.
    schedule(&m_lookupScheduled, &ScanScreen::finishLookups);
}

void ScanScreen::finishLookups()
{
    m_lookupScheduled = false;
    if (m_toLookUp.isEmpty() || isClosed()) return;
    const QStringList batch = std::exchange(m_toLookUp, {});
    QHash<QString, AssetRow> assets;
    try {
        assets = AssetRegister::findByTags(batch);
    } catch (const std::exception &error) {
        // The tags stay unnamed; a tap on one tries again.
        qCDebug(lcScan) << "Looking up the read tags failed:" << error.what();
        return;
    }
    const QString nameColumn = QStringLiteral("name");
    for (const QString &tag : batch) {
        if (!m_tags->contains(tag)) continue; // cleared meanwhile
        const auto asset = assets.constFind(tag);
        if (asset == assets.cend()) {
            m_feedback->announce(ReadKind::Unknown);
            continue;
        }
        m_feedback->announce(ReadKind::NewAsset);
        const QVariant name = asset->value(nameColumn);
        // An asset with a null, empty or non-text name still counts as found, but the row keeps
        // its code as the title.
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
            m_tags->setName(tag, name.toString());
    }
}

// Gives no sound or other feedback, unlike finishLookups(), since the tag was announced when it
// was read.
void ScanScreen::lookupAssetName(const QString &tag)
{
    if (isClosed() || !m_tags->contains(tag)) return;
    try {
        const QHash<QString, AssetRow> assets = AssetRegister::findByTags({tag});
        const QVariant name = assets.value(tag).value(QStringLiteral("name"));
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
            m_tags->setName(tag, name.toString());
    } catch (const std::exception &error) {
        qCDebug(lcScan) << "Looking up a tag's asset failed:" << error.what();
    }
}

void ScanScreen::clearList()
{
    // Must be emptied with the lists: a tag left in m_seen would count as a repeat and never be
    // listed again. Steps already queued find nothing to do.
    m_seen.clear();
    m_toList.clear();
    m_toLookUp.clear();
    m_tags->clear();
    emit tagCountChanged();
}

// Returns nullopt on success and the user's text on failure. It is static and takes the name by
// value, so a call still under way needs nothing from the screen.
QCoro::Task<std::optional<QString>> ScanScreen::callReader(QString method)
{
    const QVariantMap noArguments;
    std::optional<QString> failure;
    try {
        co_await RFIDService::invoke(method, noArguments);
    } catch (const std::exception &error) {
        qCDebug(lcScan) << method << "failed:" << error.what();
        failure = getFriendlyRfidErrorMessage(error);
    }
    co_return failure;
}

QCoro::Task<> ScanScreen::stopScanQuietly()
{
    const QString method = QStringLiteral("stopScan");
    co_await callReader(method);
}

void ScanScreen::setReaderState(bool connected, bool connecting, std::optional<QString> error)
{
    if (connected == m_connected && connecting == m_connecting && error == m_error) return;
    m_connected = connected;
    m_connecting = connecting;
    m_error = std::move(error);
    emit readerChanged();
}

void ScanScreen::setScanning(bool scanning)
{
    if (isClosed() || scanning == m_scanning) return;
    m_scanning = scanning;
    emit scanningChanged();
}

QCoro::Task<> ScanScreen::connectReaderTask()
{
    if (isClosed() || m_connecting) co_return;
    // Keeps the known connection state while trying and removes the previous error. m_connecting
    // also turns away a second attempt.
    setReaderState(m_connected, true, std::nullopt);
    const Guard guard(this);
    const QString method = QStringLiteral("connect");
    const std::optional<QString> failure = co_await callReader(method);
    if (!guard) co_return;
    if (failure)
        guard->setReaderState(guard->m_connected, false, failure);
    else
        guard->setReaderState(true, false, std::nullopt);
}

QCoro::Task<> ScanScreen::callScanTask(bool start)
{
    if (isClosed()) co_return;
    const Guard guard(this);
    const QString method = start ? QStringLiteral("startScan") : QStringLiteral("stopScan");
    const std::optional<QString> failure = co_await callReader(method);
    if (!guard) co_return;
    // A failed command leaves m_scanning as it was and shows the error beside an unchanged
    // connection state. On success setScanning() does nothing if the reader's own event already
    // reported the change.
    if (failure)
        guard->setReaderState(guard->m_connected, guard->m_connecting, failure);
    else
        guard->setScanning(start);
}

QCoro::Task<> ScanScreen::showTagDetailTask(QString tag)
{
    if (isClosed()) co_return;
    // Stays empty both for an unregistered tag and for a failed lookup, and the sheet opens either
    // way.
    std::optional<AssetRow> asset;
    try {
        const QHash<QString, AssetRow> found = AssetRegister::findByTags({tag});
        if (const auto row = found.constFind(tag); row != found.cend()) asset = *row;
    } catch (const std::exception &error) {
        qCDebug(lcScan) << "Looking up a tag's asset failed:" << error.what();
    }
    const Guard guard(this);
    auto *sheet = new TagDetailSheet(tag, asset);
    const QVariant result = co_await UiServices::instance().showSheet(sheet);
    if (!guard) co_return;
    // A true result from the sheet means the row's name may be out of date, so it is looked up
    // again.
    if (result.toBool()) guard->lookupAssetName(tag);
}
