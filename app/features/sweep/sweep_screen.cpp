/*
 * Runs the sweep of one space: choosing it loads its assets into a session, the reader's tags are
 * sorted by that session, and the results model shows the outcome. The session holds the findings
 * and the list is derived from them, by a full rebuild in refreshResults() or, for new reads, by a
 * batched append in flushPendingReads(). Reader commands are coroutines, and those that go on to
 * use the screen check a guard after the wait. The end of a synchronisation reloads the space's
 * assets without clearing the findings first.
 */
#include "features/sweep/sweep_screen.h"

#include "core/asset_register.h"
#include "core/epc_codec.h"
#include "core/sync_runner.h"
#include "features/sweep/sweep_log.h"
#include "providers/app_state.h"
#include "ui/location_picker.h"

Q_LOGGING_CATEGORY(lcSweep, "velquin.sweep")

SweepScreen::SweepScreen(QObject *parent)
    : Screen(parent), m_results(new SweepResultsModel(this)), m_feedback(new ReadFeedback(this))
{
    setTitle(QStringLiteral("Sweep"));
    newPicker();

    m_reader.listen(
        this, [this](const QString &tag) { onTagDetected(tag); },
        [this](bool pressed) { onScanStateChanged(pressed); });
    // Taken at the start, so that a synchronisation already under way when the screen opens is
    // noticed when it ends.
    m_wasSyncing = AppState::instance().syncStatus().isSyncing;
    QObject::connect(&AppState::instance(), &AppState::syncStatusChanged, this,
                     &SweepScreen::onSyncStatusChanged);
    // Every run counts for the picker, reported on the status or not.
    QObject::connect(&SyncRunner::instance(), &SyncRunner::runningChanged, this, [this](bool running) {
        if (!running && m_picker) m_picker->reloadIfUnchosen();
    });
    connectReader();
}

SweepScreen::~SweepScreen()
{
    // Deleted without leaving the navigation (a test, the app's end): let go of the reader all the same.
    notifyClosed();
}

void SweepScreen::closed()
{
    m_reader.release();
    stopScanQuietly();
}

// Drops the call's result, so a failed stop puts no error on the screen. Callers such as closed()
// do not wait for it, so nothing after the co_await may touch a member: the screen can be gone by
// then.
QCoro::Task<> SweepScreen::stopScanQuietly()
{
    const QString method = QStringLiteral("stopScan");
    co_await ReaderSession::call(method, lcSweep);
}

void SweepScreen::newPicker(const QString &propertyId, const QString &floorId)
{
    if (m_picker) m_picker->deleteLater();
    m_picker = new LocationPicker(
        [this](const QString &spaceId, const QString &propertyCode, int floorLevel,
               const QString &spaceName) { onSpaceSelected(spaceId, propertyCode, floorLevel, spaceName); },
        this);
    m_picker->restore(propertyId, floorId);
}

// Unexpected tags alone are not enough to submit.
bool SweepScreen::canSubmit() const
{
    return !m_session.found.isEmpty() || !m_session.verified.isEmpty() || !m_session.missing.isEmpty();
}

// Takes all three values together so that one readerChanged covers them, and none is emitted when
// nothing differs. Callers pass the current value for a field they want to keep.
void SweepScreen::setReaderState(bool connected, bool connecting, std::optional<QString> error)
{
    if (connected == m_connected && connecting == m_connecting && error == m_errorMessage) return;
    m_connected = connected;
    m_connecting = connecting;
    m_errorMessage = std::move(error);
    emit readerChanged();
}

void SweepScreen::setRunning(bool running)
{
    if (running == m_session.running) return;
    m_session.running = running;
    emit runningChanged();
}

// No value means the read failed, and callers then return with the session untouched. An empty
// list is a valid answer: a space without assets.
std::optional<QList<AssetRow>> SweepScreen::loadSpaceAssets(const QString &spaceId)
{
    try {
        return AssetRegister::assetsInSpace(spaceId);
    } catch (const std::exception &error) {
        qCDebug(lcSweep) << "Reading the space's assets failed:" << error.what();
    }
    return std::nullopt;
}

void SweepScreen::onSpaceSelected(const QString &spaceId, const QString &propertyCode, int floorLevel,
                                  const QString &spaceName)
{
    if (isClosed()) return;
    // Loaded before anything changes, so a failed read leaves the start view and its picker in
    // place.
    const std::optional<QList<AssetRow>> rows = loadSpaceAssets(spaceId);
    if (!rows) return;
    m_session.clearFindings();
    m_session.installAssets(*rows, false);
    m_sweepView = true;
    m_locationTitle = propertyCode + QStringLiteral(" - ") + EpcCodec::formatFloorLevel(floorLevel) +
                      QStringLiteral(" - ") + spaceName;
    m_spaceId = spaceId;
    m_spaceName = spaceName;
    m_reassignedCount = 0;
    // Remembered while the picker still exists; resetView() can hand both ids to the next one.
    m_propertyId = m_picker ? m_picker->selectedPropertyId() : QString();
    m_floorId = m_picker ? m_picker->selectedFloorId() : QString();
    // The start view goes, and its picker with it; a new one is made when it comes back.
    if (m_picker) m_picker->deleteLater();
    // The picker reached this method through its own callback, so it is deleted later rather than
    // at once. Clearing the pointer now keeps the synchronisation handlers from using it in the
    // meantime.
    m_picker = nullptr;
    refreshResults();
    emit runningChanged();
    emit viewChanged();
}

void SweepScreen::reset()
{
    resetView(false);
}

void SweepScreen::resetView(bool keepPlace)
{
    // Left scanning, the handheld would beep on with nothing on screen to show for it.
    if (m_session.running) stopScanQuietly();
    m_reassignedCount = 0;
    m_session.clearAll();
    m_sweepView = false;
    m_locationTitle.clear();
    m_spaceId.clear();
    m_spaceName.clear();
    // After a submission the next room is most likely on the same floor.
    if (keepPlace)
        newPicker(m_propertyId, m_floorId);
    else
        newPicker();
    // Also drops the reads still waiting for the list, so none of the old room's appear in the
    // next view; a flush already queued then finds nothing to do.
    refreshResults();
    emit runningChanged();
    emit viewChanged();
}

// The session and the sound react to each read at once, while the list waits for the flush, so a
// burst of tags costs one list update.
void SweepScreen::onTagDetected(const QString &tag)
{
    QString key;
    AssetRow row;
    switch (m_session.read(tag, &key, &row)) {
    case SweepSession::ReadOutcome::Found:
        // A hand-verified expected asset leaves the verified list once it is found.
        if (m_session.isVerified(SweepSession::assetId(row))) m_pendingVerifiedFound = true;
        // Moves the row away, so the isVerified() check has to stay ahead of it.
        m_pendingFound.append({SweepResultsModel::Kind::Found, key, std::move(row)});
        scheduleFlush();
        m_feedback->announce(ReadKind::NewAsset);
        break;
    case SweepSession::ReadOutcome::Unexpected:
        m_pendingUnexpected.append({SweepResultsModel::Kind::Unexpected, key, {}});
        scheduleFlush();
        m_feedback->announce(isRegistered(key) ? ReadKind::NewAsset : ReadKind::Unknown);
        break;
    case SweepSession::ReadOutcome::Repeated:
        m_feedback->announce(ReadKind::Repeat);
        break;
    case SweepSession::ReadOutcome::Ignored:
        break;
    }
}

// An asset of another room still sounds as an asset: only a tag of no asset sounds unknown.
bool SweepScreen::isRegistered(const QString &tagKey)
{
    // A failed lookup answers false, so the tag sounds unknown and the read itself still counts.
    try {
        return AssetRegister::findByTags({tagKey}).contains(tagKey);
    } catch (const std::exception &error) {
        qCDebug(lcSweep) << "Looking up an unexpected tag failed:" << error.what();
    }
    return false;
}

void SweepScreen::scheduleFlush()
{
    // Reads that arrive before the queued call runs join the same batch: ten reads in one turn of
    // the event loop give one flush.
    if (m_flushScheduled) return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, &SweepScreen::flushPendingReads, Qt::QueuedConnection);
}

void SweepScreen::flushPendingReads()
{
    m_flushScheduled = false;
    // Appending cannot take an entry out of the Manual section, so this case needs the full
    // rebuild, which also empties the pending lists and resets the flag.
    if (m_pendingVerifiedFound) {
        refreshResults();
        return;
    }
    // A refresh since the flush was scheduled has already shown these reads and emptied the lists.
    if (m_pendingFound.isEmpty() && m_pendingUnexpected.isEmpty()) return;
    m_results->append(SweepResultsModel::Found, m_pendingFound);
    // Only finds lead to this section being replaced; setSection() then emits just the stretch
    // that differs.
    if (!m_pendingFound.isEmpty()) m_results->setSection(SweepResultsModel::StillExpected, stillExpected());
    m_results->append(SweepResultsModel::Unexpected, m_pendingUnexpected);
    m_pendingFound.clear();
    m_pendingUnexpected.clear();
    emit countsChanged();
}

// The trigger works as hold to scan: pressing starts and letting go stops. Comparing with the
// running state makes a repeated press or release do nothing.
void SweepScreen::onScanStateChanged(bool pressed)
{
    if (!m_sweepView || !m_connected) return;
    if (pressed && !m_session.running)
        startSweep();
    else if (!pressed && m_session.running)
        stopSweep();
}

QCoro::Task<> SweepScreen::connectReaderTask()
{
    if (isClosed() || m_connecting) co_return;
    // Set before the wait, so that the check above turns away a second attempt while this one is
    // pending. It also clears the previous error.
    setReaderState(m_connected, true, std::nullopt);
    const Guard guard(this);
    const QString method = QStringLiteral("connect");
    const std::optional<QString> failure = co_await ReaderSession::call(method, lcSweep);
    // The screen may have been deleted during the wait, so members are reached only through the
    // guard from here on.
    if (!guard) co_return;
    if (failure)
        guard->setReaderState(false, false, failure);
    else
        guard->setReaderState(true, false, guard->m_errorMessage);
}

QCoro::Task<> SweepScreen::startSweepTask()
{
    if (isClosed() || !m_sweepView) co_return;
    if (!m_connected) {
        setReaderState(m_connected, m_connecting, QStringLiteral("Connect the RFID reader first"));
        co_return;
    }
    // Read afresh so that the sweep starts from the current register; on failure the earlier
    // findings stay.
    const std::optional<QList<AssetRow>> rows = loadSpaceAssets(m_spaceId);
    if (!rows) co_return;
    m_session.clearFindings();
    m_session.installAssets(*rows, false);
    // Must come before refreshResults(), which uses the running state to show the still expected
    // assets in place of the space's register.
    setRunning(true);
    refreshResults();

    const Guard guard(this);
    const QString method = QStringLiteral("startScan");
    const std::optional<QString> failure = co_await ReaderSession::call(method, lcSweep);
    // The sweep stays marked running: "Stop RFID" ends it.
    if (guard && failure) guard->setReaderState(guard->m_connected, guard->m_connecting, failure);
}

QCoro::Task<> SweepScreen::stopSweepTask()
{
    if (isClosed() || !m_session.running) co_return;
    const Guard guard(this);
    co_await stopScanQuietly();
    // Another stop (button and trigger together) may have got here first.
    if (!guard || !guard->m_session.running) co_return;
    // Stopped first, because refreshResults() chooses its sections by the session's running state.
    guard->m_session.stop();
    guard->refreshResults();
    emit guard->runningChanged();
}

void SweepScreen::reloadSpaceAssets()
{
    if (isClosed() || m_spaceId.isEmpty()) return;
    const std::optional<QList<AssetRow>> rows = loadSpaceAssets(m_spaceId);
    if (!rows) return;
    // The findings are not cleared here, unlike when a sweep starts, since a synchronisation can
    // end in the middle of one.
    m_session.installAssets(*rows, true);
    refreshResults();
}

void SweepScreen::onSyncStatusChanged()
{
    const bool syncing = AppState::instance().syncStatus().isSyncing;
    // Only the step from syncing to idle counts, which is why the previous state is kept.
    const bool ended = m_wasSyncing && !syncing;
    m_wasSyncing = syncing;
    if (!ended) return;
    // Opened during the first pull, the picker had nothing to offer yet.
    if (m_picker) m_picker->reloadIfUnchosen();
    reloadSpaceAssets();
}

void SweepScreen::setSubmitting(bool submitting)
{
    if (submitting == m_submitting) return;
    m_submitting = submitting;
    emit submittingChanged();
}

// Empty unless a sweep is running, which hides the section. Assets verified by hand are left out,
// as they are listed in the Manual section.
QList<SweepEntry> SweepScreen::stillExpected() const
{
    QList<SweepEntry> entries;
    if (!m_session.running) return entries;
    entries.reserve(m_session.expected.size());
    m_session.expected.forEach([&](const QString &key, const AssetRow &row) {
        if (!m_session.isVerified(SweepSession::assetId(row)))
            entries.append({SweepResultsModel::Kind::Expected, key, row});
    });
    return entries;
}

void SweepScreen::setVerified(const QString &assetId, bool verified)
{
    // Returning when the state already matches spares a full rebuild of the list.
    if (assetId.isEmpty() || m_session.isVerified(assetId) == verified) return;
    m_session.setVerified(assetId, verified);
    refreshResults();
}

void SweepScreen::toggleVerified(const QString &assetId)
{
    setVerified(assetId, !m_session.isVerified(assetId));
}

void SweepScreen::refreshResults()
{
    using Model = SweepResultsModel;
    using Kind = SweepResultsModel::Kind;
    // Rebuilt from the findings, which already hold the reads still waiting for the list.
    m_pendingFound.clear();
    m_pendingUnexpected.clear();
    m_pendingVerifiedFound = false;
    // With a session given, assets verified by hand in it are left out. Found assets pass null and
    // are listed regardless; missing and registered ones pass the session, so that they do not
    // appear a second time beside the Manual section.
    const auto byTag = [](Kind kind, const RowsByTag &rows, const SweepSession *unverifiedIn) {
        QList<SweepEntry> entries;
        entries.reserve(rows.size());
        rows.forEach([&](const QString &key, const AssetRow &row) {
            if (!unverifiedIn || !unverifiedIn->isVerified(SweepSession::assetId(row)))
                entries.append({kind, key, row});
        });
        return entries;
    };
    // Keyed by asset id, since an untagged asset has no tag to go by and setSection() matches old
    // and new entries by kind and key.
    const auto byId = [](Kind kind, const QList<AssetRow> &rows) {
        QList<SweepEntry> entries;
        entries.reserve(rows.size());
        for (const AssetRow &row : rows)
            entries.append({kind, SweepSession::assetId(row), row});
        return entries;
    };

    const SweepSession &s = m_session;
    m_results->setSection(Model::Found, byTag(Kind::Found, s.found, nullptr));
    m_results->setSection(Model::StillExpected, stillExpected());
    const QList<SweepEntry> manual = byId(Kind::ManuallyVerified, s.manuallyVerifiedList());
    m_results->setSection(Model::Manual, manual);
    m_manualCount = int(manual.size());
    QList<SweepEntry> unexpected;
    for (const QString &key : s.unexpected.keys())
        unexpected.append({Kind::Unexpected, key, {}});
    m_results->setSection(Model::Unexpected, unexpected);
    const QList<SweepEntry> missing = byTag(Kind::Missing, s.missing, &s);
    m_results->setSection(Model::Missing, missing);
    // Counted after the filtering, so an asset verified by hand no longer counts as missing.
    m_missingCount = int(missing.size());

    // The space's register shows only before anything has been read.
    const bool registerShown = m_sweepView && s.found.isEmpty() && s.unexpected.isEmpty() && !s.running;
    // Passing an empty list makes the section go, heading included.
    const QList<SweepEntry> expected =
        registerShown ? byTag(Kind::Expected, s.expected, &s) : QList<SweepEntry>();
    const QList<SweepEntry> untagged =
        registerShown ? byId(Kind::Untagged, s.filteredUntagged()) : QList<SweepEntry>();
    m_results->setSection(Model::Registered, expected);
    m_results->setSection(Model::Untagged, untagged);
    // The note needs the Manual section to be empty as well: verifying a space's only asset by
    // hand empties the expected list, and the note would otherwise claim there are no assets.
    QList<SweepEntry> empty;
    if (registerShown && expected.isEmpty() && untagged.isEmpty() && manual.isEmpty())
        empty.append({Kind::Empty, QStringLiteral("empty"), {}});
    m_results->setSection(Model::Empty, empty);
    // Emitted last, so that listeners read counts that match the finished list.
    emit countsChanged();
}
