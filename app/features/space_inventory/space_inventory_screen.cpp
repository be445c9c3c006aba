/*
 * Reads one room from the local store, turns it into two sectioned lists and keeps both in step
 * while its assets are found. Tag reads reach onRfidTagDetected(), which marks a room asset found
 * or records an unexpected tag; a card's toggle comes in through setFound(). Both change m_state
 * first and then let foundChanged() move the one row, while a load replaces the room data and
 * rebuilds the lists whole. Code that touches the screen after a wait goes through a Guard,
 * because the screen may be gone by then.
 */
#include "features/space_inventory/space_inventory_screen.h"

#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/space_inventory_store.h"
#include "core/sync_runner.h"
#include "features/space_inventory/space_inventory_log.h"
#include "platform/haptics.h"
#include "ui/ui_services.h"

#include <QHash>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSpaceInventory, "velquin.space_inventory")

SpaceInventoryScreen::SpaceInventoryScreen(QString spaceId, QObject *parent)
    : Screen(parent), m_spaceId(std::move(spaceId)), m_roomAssets(new SpaceAssetListModel(&m_state, this)),
      m_dashboard(new SpaceAssetListModel(&m_state, this))
{
    setTitle(u"Loading…"_s);
    // Gives the dashboard its three sections, still empty, before any tag read can ask to append
    // to one of them.
    rebuildLists();
    RfidEvents &events = RFIDService::events();
    m_tagConnection = QObject::connect(&events, &RfidEvents::tagRead, this, [this](const QString &event) {
        // Progress markers come over the same signal as tags, so they are dropped here before one
        // can be recorded as an unexpected tag.
        if (isClosed() || RFIDService::isProgressMarker(event)) return;
        onRfidTagDetected(event);
    });
    load();
}

// This has to happen here: in the base destructor a virtual call would no longer reach this
// class's closed(), and the members it uses would be gone.
SpaceInventoryScreen::~SpaceInventoryScreen()
{
    // Deleted without leaving the navigation (a test, the app's end): let go of the reader all the same.
    notifyClosed();
}

void SpaceInventoryScreen::closed()
{
    // A closed screen can exist for a while before it is deleted, so the connection is cut here
    // and not left to the destruction of its context object.
    QObject::disconnect(m_tagConnection);
    // Not awaited: stopScanQuietly() uses no member and catches its own errors, so it may finish
    // after the screen is gone.
    if (m_scanning) stopScanQuietly();
}

QString SpaceInventoryScreen::spaceName() const
{
    return m_space ? m_space->value(u"name"_s).toString() : QString();
}

QString SpaceInventoryScreen::spaceType() const
{
    return m_space ? m_space->value(u"space_type"_s).toString() : QString();
}

// Empty parts are left out along with their separator: property "North" and floor "Level 2" give
// "North › Level 2", and without a floor just "North".
QString SpaceInventoryScreen::locationLine() const
{
    QStringList parts;
    const QString property = m_property ? m_property->value(u"name"_s).toString() : QString();
    const QString floor = m_floor ? m_floor->value(u"name"_s).toString() : QString();
    if (!property.isEmpty()) parts.append(property);
    if (!floor.isEmpty()) parts.append(floor);
    return parts.join(u" › "_s);
}

void SpaceInventoryScreen::setCurrentTab(int tab)
{
    if (tab == m_currentTab) return;
    m_currentTab = tab;
    emit currentTabChanged();
}

void SpaceInventoryScreen::setLoading(bool loading, std::optional<QString> error)
{
    if (loading == m_loading && error == m_errorMessage) return;
    m_loading = loading;
    m_errorMessage = std::move(error);
    emit loadingChanged();
}

// The four reader values change together under one signal. Callers pass the current value for
// whatever they do not mean to change; an identical set emits nothing.
void SpaceInventoryScreen::setReader(bool connected, bool connecting, bool scanning,
                                     std::optional<QString> message)
{
    if (connected == m_connected && connecting == m_connecting && scanning == m_scanning &&
        message == m_readerMessage)
        return;
    m_connected = connected;
    m_connecting = connecting;
    m_scanning = scanning;
    m_readerMessage = std::move(message);
    emit readerChanged();
}

void SpaceInventoryScreen::setSubmitting(bool submitting)
{
    if (submitting == m_submitting) return;
    m_submitting = submitting;
    emit submittingChanged();
}

// With forceSync the sync comes first, and if it throws, the local read is skipped and its error
// is shown. Without it nothing here waits, so the load runs in one go. A failed load leaves the
// previous room and its lists as they were.
QCoro::Task<> SpaceInventoryScreen::loadTask(bool forceSync)
{
    if (isClosed()) co_return;
    setLoading(true, std::nullopt);
    const Guard guard(this);
    // Copied before the wait, because the store is read after it and before the guard is checked.
    const QString spaceId = m_spaceId;
    SpaceInventoryStore::Room room;
    std::optional<QString> failure;
    try {
        if (forceSync) {
            SyncRunner::Request request;
            request.steps = SyncRunner::Push | SyncRunner::Pull | SyncRunner::ReplayWorkOrders;
            co_await SyncRunner::instance().request(request);
        }
        room = SpaceInventoryStore::load(spaceId);
    } catch (const std::exception &error) {
        failure = u"Failed to load room: "_s + errorText(error);
    }
    if (!guard) co_return;
    if (failure) {
        guard->setLoading(false, failure);
        co_return;
    }
    if (!room.space) {
        guard->setLoading(
            false, u"Room not found in local database.\nTap Sync to pull the latest data from the server."_s);
        co_return;
    }
    SpaceInventoryScreen *self = guard.get();
    self->m_space = std::move(room.space);
    self->m_floor = std::move(room.floor);
    self->m_property = std::move(room.property);
    // The room data and its tasks go into m_state before the lists are rebuilt, since both models
    // were given that state. The findings in it are not touched, so a reload keeps what was
    // already found.
    self->m_state.setAssets(std::move(room.assets));
    self->m_state.pendingAudits = std::move(room.pendingAudits);
    self->m_state.pendingCustody = std::move(room.pendingCustody);
    self->m_state.openWorkOrders = std::move(room.openWorkOrders);
    self->setTitle(self->spaceName());
    self->rebuildLists();
    emit self->roomChanged();
    emit self->countsChanged();
    self->setLoading(false, std::nullopt);
}

// Groups the assets by category in order of first appearance and splits them into found and
// missing. Categories HVAC, null, HVAC give "HVAC" with two assets, then "UNCATEGORIZED" with one.
void SpaceInventoryScreen::rebuildLists()
{
    using Section = SpaceAssetListModel::Section;
    using Kind = SpaceAssetListModel::Kind;
    const QString uncategorized = u"Uncategorized"_s;

    QList<Section> groups;
    // Holds positions in groups, not pointers, because appending to the list may move its
    // elements.
    QHash<QString, int> groupOf;
    QStringList missing;
    for (const AssetRow &asset : std::as_const(m_state.assets)) {
        const QString id = asset.value(u"id"_s).toString();
        const QVariant category = asset.value(u"category"_s);
        const QString name = category.isNull() ? uncategorized : category.toString();
        auto group = groupOf.constFind(name);
        if (group == groupOf.cend()) {
            group = groupOf.insert(name, int(groups.size()));
            groups.append({name.toUpper(), false, false, u"grey"_s, Kind::Asset, {}});
        }
        groups[*group].keys.append(id);
        if (!m_state.found.contains(id)) missing.append(id);
    }
    m_roomAssets->setSections(std::move(groups));

    QStringList found;
    m_state.found.forEach([&](const QString &id, bool) {
        // Findings outlive a reload, so an id may no longer belong to the room; such an id stays
        // in the state but gets no row.
        if (m_state.asset(id)) found.append(id);
    });
    // The order must match DashboardSection, whose values foundChanged() and onRfidTagDetected()
    // use to address these sections.
    m_dashboard->setSections({
        {u"FOUND ASSETS (%1)"_s, true, false, u"green"_s, Kind::Asset, found},
        {u"UNEXPECTED TAGS (%1)"_s, true, true, u"orange"_s, Kind::Tag, m_state.unexpected.keys()},
        {u"MISSING / UNVERIFIED (%1)"_s, true, false, u"red"_s, Kind::Asset, missing},
    });
}

// Expects m_state.found to be updated already. An id outside the room has no card to move, so just
// the counts are announced.
void SpaceInventoryScreen::foundChanged(const QString &assetId, bool found)
{
    if (m_state.asset(assetId)) {
        m_roomAssets->refreshAsset(assetId);
        if (found) {
            m_dashboard->remove(MissingSection, assetId, true);
            m_dashboard->append(FoundSection, assetId);
        } else {
            m_dashboard->remove(FoundSection, assetId, false);
            // Rebuilt lists hold missing assets in room order and found ones in the order found,
            // so a row put back goes to its room position while a found one is appended.
            m_dashboard->insertInRoomOrder(MissingSection, assetId);
        }
    }
    emit countsChanged();
}

// A read without a usable key is ignored. A key of the room leads to its asset; another key is
// recorded once, so a tag read ten times makes one row and raises the count by one.
void SpaceInventoryScreen::onRfidTagDetected(const QString &read)
{
    const QString key = RFIDService::tagKey(read);
    if (key.isEmpty()) return;
    const int index = m_state.indexByTagKey.value(key, -1);
    if (index >= 0) {
        markAssetFound(m_state.assets.at(index).value(u"id"_s).toString(), u"RFID"_s);
        return;
    }
    if (m_state.unexpected.contains(key)) return;
    m_state.unexpected.insertOrAssign(key, true);
    m_dashboard->append(UnexpectedSection, key);
    emit countsChanged();
}

// Repeated reads of a found asset stop at the first check, which keeps the vibration and the
// message to one per finding.
void SpaceInventoryScreen::markAssetFound(const QString &assetId, const QString &source)
{
    if (isClosed() || assetId.isEmpty() || m_state.found.contains(assetId)) return;
    Haptics::instance().pulse(HapticPattern::Strong);
    m_state.found.insertOrAssign(assetId, true);
    foundChanged(assetId, true);
    const AssetRow *asset = m_state.asset(assetId);
    const QString name = asset ? asset->value(u"name"_s).toString() : u"Asset"_s;
    // Both values are filled in with a single arg() call, so a "%2" inside an asset name is not
    // taken for the second placeholder.
    UiServices::instance().showMessage(u"✅ %1 marked as Found via %2"_s.arg(name, source), Tone::Success,
                                       1000);
}

void SpaceInventoryScreen::setFound(const QString &assetId, bool found)
{
    // A toggle to the state already held must stop here, or the asset would get a second row in
    // its section.
    if (assetId.isEmpty() || m_state.found.contains(assetId) == found) return;
    if (found)
        m_state.found.insertOrAssign(assetId, true);
    else
        m_state.found.take(assetId);
    foundChanged(assetId, found);
}

// The arguments are named locals of the coroutine, so they live until the awaited call has ended.
QCoro::Task<> SpaceInventoryScreen::invokeReader(QString method)
{
    const QVariantMap noArguments;
    co_await RFIDService::invoke(method, noArguments);
}

QCoro::Task<> SpaceInventoryScreen::stopScanQuietly()
{
    try {
        const QString method = u"stopScan"_s;
        co_await invokeReader(method);
    } catch (const std::exception &error) {
        qCDebug(lcSpaceInventory) << "stopScan failed:" << error.what();
    }
}

QCoro::Task<> SpaceInventoryScreen::connectRfidTask()
{
    if (isClosed()) co_return;
    // Raises the connecting flag and clears the last message before the wait, so a new attempt
    // does not show an old failure.
    setReader(m_connected, true, m_scanning, std::nullopt);
    const Guard guard(this);
    bool failed = false;
    try {
        const QString method = u"connect"_s;
        co_await invokeReader(method);
    } catch (const std::exception &error) {
        qCDebug(lcSpaceInventory) << "connect failed:" << error.what();
        failed = true;
    }
    // The flags are read again through the guard after the wait, because scanning may have started
    // or stopped in the meantime.
    if (!guard) co_return;
    if (failed)
        guard->setReader(guard->m_connected, false, guard->m_scanning, u"RFID reader not available"_s);
    else
        guard->setReader(true, false, guard->m_scanning, guard->m_readerMessage);
}

QCoro::Task<> SpaceInventoryScreen::startRfidSweepTask()
{
    if (isClosed()) co_return;
    // The flag goes up before the call is made, so closing the screen while the scan is still
    // starting also sends a stop.
    setReader(m_connected, m_connecting, true, m_readerMessage);
    const Guard guard(this);
    bool failed = false;
    try {
        const QString method = u"startScan"_s;
        co_await invokeReader(method);
    } catch (const std::exception &error) {
        qCDebug(lcSpaceInventory) << "startScan failed:" << error.what();
        failed = true;
    }
    if (guard && failed)
        guard->setReader(guard->m_connected, guard->m_connecting, guard->m_scanning,
                         u"Failed to start RFID scan"_s);
}

QCoro::Task<> SpaceInventoryScreen::stopRfidSweepTask()
{
    if (isClosed()) co_return;
    const Guard guard(this);
    co_await stopScanQuietly();
    if (guard) guard->setReader(guard->m_connected, guard->m_connecting, false, guard->m_readerMessage);
}

QCoro::Task<> SpaceInventoryScreen::enterSweepModeTask()
{
    // The mode flag is set before the connection is awaited, so a second call returns here without
    // another connect.
    if (isClosed() || m_sweepMode) co_return;
    m_sweepMode = true;
    setCurrentTab(0);
    setReader(m_connected, m_connecting, false, m_readerMessage);
    emit sweepModeChanged();
    co_await connectRfidTask();
}

QCoro::Task<> SpaceInventoryScreen::exitSweepModeTask()
{
    if (isClosed()) co_return;
    // Has to come before setReader() below, which clears the flag that tells whether a scan is to
    // be stopped.
    if (m_scanning) stopScanQuietly();
    setReader(false, m_connecting, false, std::nullopt);
    if (m_sweepMode) {
        m_sweepMode = false;
        emit sweepModeChanged();
    }
    // Reads the room again from the local store, without a sync.
    co_await loadTask(false);
}
